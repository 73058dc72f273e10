#include "form/account/newaccountgroup.h"

#include "custom/loadingwidget.h"
#include "custom/mrvmessagebox.h"
#include "service/accountgroup/mrvuseraccountgroupmanager.h"
#include "service/mrvusermanager.h"
#include "rest/mrvhttpaccountgroup.h"
#include "rest/mrvhttpresulttext.h"
#include "ui_newaccountgroup.h"

NewAccountGroup::NewAccountGroup(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::NewAccountGroupClass>())
{
    ui->setupUi(this);
    setWindowTitle(tr("新增账户组"));
    ui->lblErrorMessage->setText(QString());
    connect(ui->accountGroupOK, &QPushButton::clicked, this, &NewAccountGroup::accountGroupOkButtonClicked);
}

NewAccountGroup::~NewAccountGroup() = default;

bool NewAccountGroup::runAdd(QWidget *parent)
{
    NewAccountGroup dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    MRVMessageBox::information(tr("添加账户组名称"), tr("账户组名称添加成功"));
    return true;
}

void NewAccountGroup::accountGroupOkButtonClicked()
{
    ui->lblErrorMessage->setText(QString());
    const QString name = ui->accountGroupName->text().trimmed();
    if (name.isEmpty()) {
        ui->lblErrorMessage->setText(tr("账户组名称不能为空"));
        return;
    }
    MRVAccountGroupField group;
    group.accountGroupName = name;
    MRVHttpAccountGroupResult result;
    {
        LoadingGuard loading(this);
        const MRVUserManager *users = MRVUserManager::instance();
        result = MRVHttpAccountGroup::addAccountGroup(group, users->getToken(), users->getUserId());
    }
    if (!result.isSuccess()) {
        ui->lblErrorMessage->setText(MRVHttpResultText::failureText(result));
        return;
    }
    MRVUserAccountGroupManager::instance()->addAccountGroupField(result.group);
    accept();
}
