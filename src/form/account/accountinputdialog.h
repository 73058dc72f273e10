#pragma once

#include "service/mrvbrokerinfomanager.h"
#include "model/mrvtradebrokerinfo.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvhttprelayserver.h"

#include <QDialog>
#include <QList>
#include <memory>

namespace Ui {
class AccountInputDialog;
}

// Adds a futures account to the user centre or edits one there: broker and trade-server entry, login
// data, relay server and trading road. Accepted means the user centre stored the record and the data
// hub took it; every refusal shows in the dialog's error label and the dialog stays open.
class AccountInputDialog : public QDialog
{
    Q_OBJECT
public:
    // The add dialog.
    AccountInputDialog(const QList<MRVHttpRelayServer> &relayServers, QWidget *parent);
    // The edit dialog of account.
    AccountInputDialog(const QList<MRVHttpRelayServer> &relayServers, MRVHttpAccount account, QWidget *parent);
    ~AccountInputDialog() override;

    // The add dialog over parent with the user's relay servers; after a store the box "添加账户" /
    // "账户添加成功". True when the account was added.
    static bool runAdd(QWidget *parent);

    void setRelayServers(const QList<MRVHttpRelayServer> &relayServers);
    void setBrokerInfo(const MRVBrokerInfoManager::BrokerInfoByName &broker, const MRVTradeBrokerInfo &entry);
    void selectRelayServer(const MRVHttpAccount &account);
    static bool isRelayServerType(const QString &serverType);
    void clearErrorMessage();
    void showErrorMessage(const QString &text);
    void okButtonClicked();
    void selectBrokerButtonClicked();

    Ui::AccountInputDialog *form() const { return ui.get(); }

private:
    AccountInputDialog(const QList<MRVHttpRelayServer> &servers, int flag, MRVHttpAccount account, QWidget *parent);
    // Edit dialog: the broker and entry the account names, or, when none does, a stand-in entry
    // carrying the stored broker so that 确定 keeps it.
    void findAccountBroker();

    MRVBrokerInfoManager::BrokerInfoByName brokerInfo;
    MRVTradeBrokerInfo brokerEntry;
    int editFlag = 0;
    MRVHttpAccount editAccount;
    QList<MRVHttpRelayServer> relayServers;
    // The edited account's broker matched no entry: 确定 keeps its broker and relay server as stored.
    bool keepStoredBroker = false;
    std::unique_ptr<Ui::AccountInputDialog> ui;
};
