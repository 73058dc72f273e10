#pragma once

#include "rest/mrvhttpaccountgroup.h"

#include <QDialog>
#include <memory>

namespace Ui {
class NewAccountGroupClass;
}

// Asks for the name of a new account group and stores it in the user centre; Accepted once the group
// is stored there and in the group cache. A refusal shows in the error label and the dialog stays open.
class NewAccountGroup : public QDialog
{
    Q_OBJECT
public:
    explicit NewAccountGroup(QWidget *parent);
    ~NewAccountGroup() override;

    // The dialog over parent; after a store the box "添加账户组名称" / "账户组名称添加成功". True when
    // the group was added.
    static bool runAdd(QWidget *parent);

    Ui::NewAccountGroupClass *form() const { return ui.get(); }

public slots:
    void accountGroupOkButtonClicked();

private:
    std::unique_ptr<Ui::NewAccountGroupClass> ui;
};
