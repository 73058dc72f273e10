/*
 * Takes a group name from the user, sends it through the shared ledger add and files the stored
 * group in the local cache before closing. runAdd drives the modal run, while the OK slot does the
 * work and keeps the dialog open unless the group was stored.
 */
#include "form/account/newaccountgroup.h"

#include "custom/mrvplainlabels.h"
#include "custom/mrvledgeradd.h"
#include "custom/mrvmessagebox.h"
#include "service/accountgroup/mrvuseraccountgroupmanager.h"
#include "service/mrvusermanager.h"
#include "service/mrvwriteledger.h"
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
    // Blanks around the name are dropped before the check and the request, so "  " counts as empty
    // and " A " is sent as "A".
    const QString name = ui->accountGroupName->text().trimmed();
    if (name.isEmpty()) {
        ui->lblErrorMessage->setText(tr("账户组名称不能为空"));
        return;
    }
    MRVAccountGroupField group;
    group.accountGroupName = name;
    const auto asked = MRVLedgerAdd::add(this, MRVUserAccountGroupManager::addPath(), group, tr("添加账户组名称"),
                                         tr("上次添加的账户组“%1”没有收到用户中心的答复，现在还没有保存，但稍后仍可能保存。"
                                            "再次添加，它可能保存两次。仍要再次添加吗？")
                                             .arg(name));
    if (!asked)
        return;
    const MRVWriteLedger::Added<MRVAccountGroupField> &added = *asked;
    // Tested before isStored because this outcome has its own text; the general failure text below
    // would be shown otherwise.
    if (added.outcome == MRVWriteLedger::Unreadable) {
        ui->lblErrorMessage->setText(tr("无法确认上次添加的账户组是否已经保存，请稍后再试"));
        return;
    }
    // Unsure: the next add of the name, from any dialog, reads the stored groups first.
    if (!added.isStored()) {
        ui->lblErrorMessage->setText(MRVLedgerAdd::notStoredText(added, tr("账户组“%1”").arg(name)));
        return;
    }
    MRVHttpAccountGroupResult result;
    // The cast makes this assign just the MRVHttpResult part; the group comes from added.stored,
    // as the local one had only its name filled in.
    static_cast<MRVHttpResult &>(result) = added.head;
    result.group = added.stored;
    // A group an unanswered add stored late, which a read filed already, is filed once.
    if (!MRVUserAccountGroupManager::addPath().isFiled(result.group))
        MRVUserAccountGroupManager::instance()->addAccountGroupField(result.group);
    // Comes last, so that a caller returning from exec finds the group already cached.
    accept();
}
