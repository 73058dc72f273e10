#include "form/account/newaccountgroup.h"

#include "custom/mrvplainlabels.h"
#include "custom/loadingwidget.h"
#include "custom/mrvmessagebox.h"
#include "service/accountgroup/mrvuseraccountgroupmanager.h"
#include "service/mrvusermanager.h"
#include "rest/mrvhttpaccountgroup.h"
#include "rest/mrvhttpresulttext.h"
#include "ui_newaccountgroup.h"

#include <QSet>

NewAccountGroup::NewAccountGroup(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::NewAccountGroupClass>())
{
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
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
        // The failed add may have been stored all the same (a time-out after the user centre stored
        // it): the stored groups tell, before it is sent again and after it fails.
        if (!m_addFailed || !findStoredGroup(name, &result)) {
            const MRVUserManager *users = MRVUserManager::instance();
            result = MRVHttpAccountGroup::addAccountGroup(group, users->getToken(), users->getUserId());
            if (!result.isSuccess())
                findStoredGroup(name, &result);
        }
    }
    if (!result.isSuccess()) {
        m_addFailed = true;
        ui->lblErrorMessage->setText(MRVHttpResultText::failureText(result));
        return;
    }
    MRVUserAccountGroupManager::instance()->addAccountGroupField(result.group);
    accept();
}

bool NewAccountGroup::findStoredGroup(const QString &name, MRVHttpAccountGroupResult *result)
{
    const MRVUserManager *users = MRVUserManager::instance();
    const MRVHttpAccountGroupListResult stored =
        MRVHttpAccountGroup::getAccountGroupField(QString::number(users->getUserId()), users->getToken());
    if (!stored.isSuccess())
        return false;
    QSet<qint64> known;
    for (const MRVAccountGroupField &g : MRVUserAccountGroupManager::instance()->getAccountGroupFieldList())
        known.insert(g.id);
    for (const MRVAccountGroupField &g : stored.groups) {
        if (!known.contains(g.id) && g.accountGroupName == name) {
            result->statusCode = 200;
            result->code = 0;
            result->message.clear();
            result->group = g;
            return true;
        }
    }
    return false;
}
