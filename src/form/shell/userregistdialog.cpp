/*
 * Takes the three typed fields through local checks, sends the name and password to the user
 * centre, and turns the reply into one message. All of it happens within a single button press,
 * and nothing from one press is kept for the next. The log is written before the request and again
 * after it, so an attempt leaves a trace whatever its outcome.
 */
#include "form/shell/userregistdialog.h"

#include "custom/mrvplainlabels.h"
#include "custom/loadingwidget.h"
#include "service/mrvlogmanager.h"
#include "rest/mrvhttpresulttext.h"
#include "rest/mrvhttpusercenter.h"
#include "ui_userregistdialog.h"

#include <QPushButton>

UserRegistDialog::UserRegistDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::UserRegistDialog)
{
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
    connect(ui->btnRegist, &QPushButton::clicked, this, &UserRegistDialog::registButtonClicked);
    // "结束" ends the dialog as done, not as cancelled: nothing reads the result.
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::accept);
}

UserRegistDialog::~UserRegistDialog()
{
    delete ui;
}

void UserRegistDialog::registButtonClicked()
{
    ui->lblErrorMessage->clear();
    // Spaces around the input are dropped before the checks and the request, so " abcdefg "
    // registers the password "abcdefg".
    const QString userName = ui->edtUserName->text().trimmed();
    const QString password = ui->edtPassword->text().trimmed();
    const QString repeated = ui->edtRePassword->text().trimmed();

    // The first failed check wins, and an empty refusal means the input passed. Six characters are
    // refused, seven are enough.
    QString refusal;
    if (userName.isEmpty())
        refusal = tr("请输入用户名");
    else if (password.isEmpty())
        refusal = tr("请输入密码");
    else if (repeated.isEmpty())
        refusal = tr("请重复输入密码");
    else if (password.size() <= 6)
        refusal = tr("密码长度必须大于6");
    else if (password != repeated)
        refusal = tr("两次输入的密码不一致");
    if (!refusal.isEmpty()) {
        ui->lblErrorMessage->setText(refusal);
        return;
    }

    LoadingWidget *loading = showLoading(this, 100, 100, 8.0f, 2.0f);
    loading->show();
    MRVLogManager::getInstance()->addLog(LogInfo, tr("账户注册，注册的账户名为%1").arg(userName));
    const MRVHttpRegistResult reply = MRVHttpUserCenter::adminRegist(userName, password, maxAccountOfNewUser);
    loading->close();
    delete loading;

    QString message;
    // HTTP status 200 alone is no success: a reply with status 200 and code 5 takes the failure
    // branch.
    if (reply.statusCode == 200 && reply.code == 0) {
        MRVLogManager::getInstance()->addLog(LogInfo, tr("账户注册成功，注册的账户名为%1").arg(userName));
        message = QStringLiteral("注册成功");
    } else {
        message = MRVHttpResultText::failureText(reply);
        // A refusal logs the reply's own message, empty or not.
        MRVLogManager::getInstance()->addLog(
            LogError, tr("账户注册失败。%1").arg(reply.statusCode == 200 ? reply.message : message));
    }
    ui->lblErrorMessage->setText(message);
}
