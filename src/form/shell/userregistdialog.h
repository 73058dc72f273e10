#pragma once

#include <QDialog>

namespace Ui {
class UserRegistDialog;
}

// Registers a new user-centre user: a user name and a password typed twice, checked here, then sent
// to the user centre's registration service. Every outcome goes to the red message line; the dialog
// never closes by itself, so a refused name can be changed and tried again.
class UserRegistDialog : public QDialog
{
    Q_OBJECT
public:
    explicit UserRegistDialog(QWidget *parent = nullptr);
    ~UserRegistDialog() override;

    // How many accounts a user registered here may run.
    static constexpr int maxAccountOfNewUser = 10;

    Ui::UserRegistDialog *form() const { return ui; }

public slots:
    void registButtonClicked();

private:
    Ui::UserRegistDialog *ui = nullptr;
};
