#pragma once

#include <QDialog>

namespace Ui {
class UpdateInfoDialog;
}

// The notice of a newer version: the running and the newest version and the update notes;
// "确定更新" accepts, "取消更新" and Escape reject.
class UpdateInfoDialog : public QDialog
{
    Q_OBJECT
public:
    explicit UpdateInfoDialog(QWidget *parent = nullptr);
    ~UpdateInfoDialog() override;

    void setUpdateInfo(const QString &currentVersion, const QString &latestVersion, const QString &updateContent);

    Ui::UpdateInfoDialog *form() const { return ui; }

private:
    Ui::UpdateInfoDialog *ui;
};
