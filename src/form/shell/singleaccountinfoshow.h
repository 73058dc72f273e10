#pragma once

#include "manager/itraderdatasingleaccountlistener.h"
#include "model/mrvhttpaccount.h"

#include <QList>
#include <QWidget>
#include <memory>

struct AccountValuedFunds;

namespace Ui {
class SingleAccountInfoShowClass;
}

// The one-line funds strip of a single-account login: name, state and funds of the account in use,
// read from the data hub.
class SingleAccountInfoShow : public QWidget, public ITraderDataSingleAccountListener
{
    Q_OBJECT
public:
    explicit SingleAccountInfoShow(QWidget *parent = nullptr);
    ~SingleAccountInfoShow() override;

    // After a user-centre login the strip no longer follows the hub's listener calls; a later
    // single-account login in the same run registers it again (the hub refuses a second entry).
    void addTraderDataListener();
    void removeTraderDataListener();
    void showAccountInfo(const MRVHttpAccount &account, const MRVTraderDataManager::TraderData *data);
    void clearFundsInfo();
    // Shows no account: its name, state and funds empty (the account was stopped by a logout).
    void clear();

    void statusChanged(MRVTraderDataManager::TraderData *data, MRVTraderStatus status) override;
    void accountChanged(MRVTraderDataManager::TraderData *data, const MRVAccountModel &funds,
                        MRVTraderDataManager::AccountChangeType kind) override;

public slots:
    void accountChangedSlot(QList<MRVHttpAccount> accountList, bool initFlag);

private:
    // The funds valued at quotes follow the quote link going and coming.
    void showValuedFundsAgain();
    void showFunds(const AccountValuedFunds &texts);

    std::unique_ptr<Ui::SingleAccountInfoShowClass> ui;
    qint64 m_accountId = 0; // the account whose funds are shown
};
