#include "form/account/accountinputdialog.h"

#include "custom/mrvplainlabels.h"
#include "custom/mrvledgeradd.h"
#include "custom/loadingwidget.h"
#include "form/account/brokerselectdialog.h"
#include "custom/mrvmessagebox.h"
#include "custom/mrvstoredtextfield.h"
#include "service/mrvmasterdatamanager.h"
#include "service/mrvrelayservermanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvusermanager.h"
#include "rest/mrvhttpresulttext.h"
#include "rest/mrvhttpusercenter.h"
#include "ui_accountinputdialog.h"

#include <functional>

using BrokerGroups = QList<MRVBrokerInfoManager::BrokerInfoByPinYin>;

namespace {

// The entry an edited account names, searched group by group, broker by broker.
bool findEntry(const BrokerGroups &groups, const std::function<bool(const MRVTradeBrokerInfo &)> &matches,
               MRVBrokerInfoManager::BrokerInfoByName *broker, MRVTradeBrokerInfo *entry)
{
    for (const auto &group : groups) {
        for (const auto &name : group.entries) {
            for (const MRVTradeBrokerInfo &candidate : name.brokers) {
                if (matches(candidate)) {
                    *broker = name;
                    *entry = candidate;
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace

AccountInputDialog::AccountInputDialog(const QList<MRVHttpRelayServer> &servers, QWidget *parent)
    : AccountInputDialog(servers, 0, MRVHttpAccount(), parent)
{
    // Only the widgets show the preselection; the chosen broker stays empty until the picker runs.
    const BrokerGroups groups = MRVBrokerInfoManager::getInstance()->getBrokerInfoByPinYin();
    if (!groups.isEmpty() && !groups.first().entries.isEmpty() && !groups.first().entries.first().brokers.isEmpty()) {
        const MRVBrokerInfoManager::BrokerInfoByName &first = groups.first().entries.first();
        setBrokerInfo(first, first.brokers.first());
    }
}

AccountInputDialog::AccountInputDialog(const QList<MRVHttpRelayServer> &servers, MRVHttpAccount account,
                                       QWidget *parent)
    : AccountInputDialog(servers, 1, std::move(account), parent)
{
    findAccountBroker();
    MRVStoredTextField::fill(ui->edtAccount, editAccount.accountName);
    MRVStoredTextField::fill(ui->edtPassword, editAccount.accountPassword);
    MRVStoredTextField::fill(ui->edtAppID, editAccount.appid);
    MRVStoredTextField::fill(ui->edtAuthCode, editAccount.authcode);
    MRVStoredTextField::fill(ui->edtProductInfo, editAccount.productinfo);
    MRVStoredTextField::fill(ui->edtMemo, editAccount.memo);
    if (editAccount.road() == MRVAccountRoad::Local)
        ui->rdoLocalLogin->setChecked(true);
    else if (editAccount.road() == MRVAccountRoad::Cloud)
        ui->rdoRemoteLogin->setChecked(true);
}

AccountInputDialog::AccountInputDialog(const QList<MRVHttpRelayServer> &servers, int flag, MRVHttpAccount account,
                                       QWidget *parent)
    : QDialog(parent)
    , editFlag(flag)
    , editAccount(std::move(account))
    , ui(std::make_unique<Ui::AccountInputDialog>())
{
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
    clearErrorMessage();
    connect(ui->btnSelectBroker, &QPushButton::clicked, this, &AccountInputDialog::selectBrokerButtonClicked);
    connect(ui->okButton, &QPushButton::clicked, this, &AccountInputDialog::okButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    setRelayServers(servers);
    ui->lblBrokerName->setText(QString());
}

AccountInputDialog::~AccountInputDialog() = default;

bool AccountInputDialog::runAdd(QWidget *parent)
{
    AccountInputDialog dialog(MRVRelayServerManager::instance()->getRelayServers(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    MRVMessageBox::information(tr("添加账户"), tr("账户添加成功"));
    return true;
}

void AccountInputDialog::findAccountBroker()
{
    const bool custom = editAccount.customBrokerId > 0;
    const BrokerGroups groups = custom ? MRVUserManager::instance()->getBrokerInfoByPinYin()
                                       : MRVBrokerInfoManager::getInstance()->getBrokerInfoByPinYin();
    // A custom broker is named by its own id only: several of the user's servers may share a broker
    // ID, and falling back to the ID would move the account to another server once its own is gone.
    const bool found = custom
        ? findEntry(groups, [this](const MRVTradeBrokerInfo &e) { return e.customBrokerId == editAccount.customBrokerId; },
                    &brokerInfo, &brokerEntry)
        : findEntry(groups, [this](const MRVTradeBrokerInfo &e) { return e.brokerId == editAccount.brokerid; },
                    &brokerInfo, &brokerEntry);
    if (found) {
        setBrokerInfo(brokerInfo, brokerEntry);
        selectRelayServer(editAccount);
        return;
    }
    if (editAccount.brokerid.isEmpty()) {
        // Nothing to keep: the user has to pick a server, and is told so before 确定.
        showErrorMessage(tr("账户的交易服务器已不存在，请重新选择交易服务器"));
        return;
    }
    // An unknown broker is kept as stored rather than replaced by the first of the list, which would
    // move the account to another broker on 确定.
    MRVTradeBrokerInfo stored;
    stored.brokerId = editAccount.brokerid;
    stored.brokerName = editAccount.brokerid;
    stored.customBrokerId = editAccount.customBrokerId;
    stored.isCustom = custom;
    ui->cboBrokerDetail->clear();
    ui->cboBrokerDetail->addItem(editAccount.brokerid, QVariant::fromValue(stored));
    selectRelayServer(editAccount);
    ui->cboRelayServer->setEnabled(false);
    keepStoredBroker = true;
}

void AccountInputDialog::setRelayServers(const QList<MRVHttpRelayServer> &servers)
{
    relayServers = servers;
    for (const MRVHttpRelayServer &server : servers)
        ui->cboRelayServer->addItem(tr("%1  【%2】").arg(server.serverName, server.serverAddress),
                                    QVariant::fromValue(server));
    if (!servers.isEmpty())
        ui->cboRelayServer->setCurrentIndex(0);
}

void AccountInputDialog::selectRelayServer(const MRVHttpAccount &account)
{
    for (int i = 0; i < relayServers.size(); ++i) {
        if (relayServers.at(i).id == account.relayServerId) {
            ui->cboRelayServer->setCurrentIndex(i);
            return;
        }
    }
}

void AccountInputDialog::setBrokerInfo(const MRVBrokerInfoManager::BrokerInfoByName &broker,
                                       const MRVTradeBrokerInfo &entry)
{
    keepStoredBroker = false;
    ui->lblBrokerName->setText(broker.name);
    ui->cboBrokerDetail->clear();
    for (const MRVTradeBrokerInfo &b : broker.brokers) {
        ui->cboBrokerDetail->addItem(tr("%1  【%2】").arg(b.brokerName, b.brokerId), QVariant::fromValue(b));
        if (b.brokerId == entry.brokerId && b.brokerName == entry.brokerName)
            ui->cboBrokerDetail->setCurrentIndex(ui->cboBrokerDetail->count() - 1);
    }
    const MRVTradeBrokerInfo current = ui->cboBrokerDetail->currentData().value<MRVTradeBrokerInfo>();
    ui->cboRelayServer->setEnabled(isRelayServerType(current.defGroup));
}

bool AccountInputDialog::isRelayServerType(const QString &serverType)
{
    return MRVMasterDataManager::instance()->isRelayCtpServerType(serverType);
}

void AccountInputDialog::clearErrorMessage()
{
    ui->lblErrorMessage->setText(QString());
}

void AccountInputDialog::showErrorMessage(const QString &text)
{
    ui->lblErrorMessage->setText(text);
}

void AccountInputDialog::selectBrokerButtonClicked()
{
    BrokerSelectDialog picker(this);
    if (picker.exec() != QDialog::Accepted)
        return;
    brokerInfo = picker.selectedBroker;
    brokerEntry = picker.selectedEntry;
    clearErrorMessage();
    setBrokerInfo(brokerInfo, brokerEntry);
}

void AccountInputDialog::okButtonClicked()
{
    clearErrorMessage();
    if (ui->cboBrokerDetail->currentIndex() < 0) {
        showErrorMessage(tr("请选择交易服务器"));
        return;
    }
    const MRVTradeBrokerInfo entry = ui->cboBrokerDetail->currentData().value<MRVTradeBrokerInfo>();
    const QString accountName = ui->edtAccount->text().trimmed();
    if (accountName.isEmpty()) {
        showErrorMessage(tr("请输入资金账号"));
        return;
    }
    // The password goes as typed: blanks at its ends belong to it; only a blank one is refused.
    const QString password = ui->edtPassword->text();
    if (password.trimmed().isEmpty()) {
        showErrorMessage(tr("请输入资金密码"));
        return;
    }
    // The counter's login and order fields hold an investor id of 12 characters: a longer account
    // would be cut there without a word and log in as another.
    constexpr int localAccountMax = 12;
    if (ui->rdoLocalLogin->isChecked() && accountName.size() > localAccountMax) {
        showErrorMessage(tr("本地端的交易账号最长%1个字符").arg(localAccountMax));
        return;
    }
    MRVUserManager *user = MRVUserManager::instance();
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    if (editFlag == 0 && user->exceedsAccountLimit(hub->getAccountCount() + 1)) {
        showErrorMessage(tr("您的账户数已经达到上限"));
        return;
    }

    MRVHttpAccount record;
    if (editFlag == 0) {
        record.userId = user->getUserId();
    } else {
        record.id = editAccount.id;
        record.userId = editAccount.userId;
        record.clientType = editAccount.clientType;
    }
    // A field that still shows its stored value goes back as stored, not trimmed.
    const auto typed = [this](const QLineEdit *field, const QString &stored, const QString &text) {
        return editFlag != 0 && field->text() == stored ? stored : text;
    };
    record.accountName = typed(ui->edtAccount, editAccount.accountName, accountName);
    record.accountPassword = typed(ui->edtPassword, editAccount.accountPassword, password);
    record.brokerid = entry.brokerId;
    record.customBrokerId = entry.customBrokerId;
    record.appid = typed(ui->edtAppID, editAccount.appid, ui->edtAppID->text().trimmed());
    record.authcode = typed(ui->edtAuthCode, editAccount.authcode, ui->edtAuthCode->text().trimmed());
    record.productinfo = typed(ui->edtProductInfo, editAccount.productinfo, ui->edtProductInfo->text().trimmed());
    record.memo = typed(ui->edtMemo, editAccount.memo, ui->edtMemo->text().trimmed());
    if (keepStoredBroker)
        record.relayServerId = editAccount.relayServerId;
    else if (isRelayServerType(entry.defGroup))
        record.relayServerId = ui->cboRelayServer->currentData().value<MRVHttpRelayServer>().id;
    if (ui->rdoLocalLogin->isChecked())
        record.localRemoteType = 1;
    else if (ui->rdoRemoteLogin->isChecked())
        record.localRemoteType = 2;

    // The user centre's add refuses a second record of one real account, and its update may not:
    // two records would both start and every order to them would trade twice.
    if (hub->findOtherRecordOf(record)) {
        showErrorMessage(tr("该账户已存在：期货公司%1的交易账号%2已在账户列表中，同一资金账户只能有一条记录")
                             .arg(record.brokerid, record.accountName));
        return;
    }

    MRVHttpResult result;
    MRVHttpAccount stored;
    if (editFlag == 0) {
        const auto asked = MRVLedgerAdd::add(this, MRVTraderDataManager::accountAddPath(), record, tr("添加账户"),
                                             tr("上次添加的账户%1没有收到用户中心的答复，现在还没有保存，但稍后仍可能保存。"
                                                "仍要再次添加吗？")
                                                 .arg(record.accountName));
        if (!asked)
            return;
        const MRVWriteLedger::Added<MRVHttpAccount> &added = *asked;
        if (added.outcome == MRVWriteLedger::Unreadable) {
            showErrorMessage(tr("无法确认上次添加的账户是否已经保存，请稍后再试"));
            return;
        }
        result = added.head;
        stored = added.stored;
        // Unsure: the next add of the account reads the stored accounts first.
        if (added.outcome == MRVWriteLedger::Unsure) {
            showErrorMessage(MRVLedgerAdd::unsureText(result, tr("账户%1").arg(record.accountName)));
            return;
        }
        if (added.late && result.isSuccess()) {
            // Stored late as first sent: changed to what the form now says (a memo, a password).
            MRVHttpAccount wanted = record;
            wanted.id = stored.id;
            wanted.clientType = stored.clientType;
            bool changed = false;
            {
                LoadingGuard loading(this);
                const MRVHttpResult updated = MRVHttpUserCenter::updateAccount(wanted, user->getToken());
                changed = updated.isSuccess();
                if (!changed)
                    result = updated;
            }
            if (changed)
                stored = wanted;
            else
                hub->addAccount(stored);
        }
    } else {
        LoadingGuard loading(this);
        result = MRVHttpUserCenter::updateAccount(record, user->getToken());
    }
    if (!result.isSuccess()) {
        showErrorMessage(MRVHttpResultText::failureText(result));
        return;
    }
    if (editFlag == 0) {
        // The user centre's record, with the id it gave the account.
        hub->addAccount(stored);
        accept();
        return;
    }
    if (!hub->updateAccount(record)) {
        MRVMessageBox::critical(tr("修改账户"), tr("修改失败"));
        return;
    }
    accept();
}

