#pragma once

#include "form/accountdetailposition.h"
#include "form/standincalls.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvtimecondorderrule.h"

#include <QList>
#include <QWidget>

class AccountDetailCombinationPosition;
class FuturesRurezar;
class SettlementInfoDetail;

// The account list of the "账号" page. Placeholder until the account list is built: it has the
// list's constructor, signals and operations and records what it is asked.
class TabWidgetAccountAccount : public QWidget, public StandInCalls
{
    Q_OBJECT
public:
    TabWidgetAccountAccount(FuturesRurezar *mainWindow, QWidget *parent);

    void setPositionTab(AccountDetailPosition *tab);
    void setCombinationPositionTab(AccountDetailCombinationPosition *tab);
    AccountDetailPosition *positionTab() const { return m_positionTab; }
    AccountDetailCombinationPosition *combinationPositionTab() const { return m_combinationPositionTab; }
    // Marks the rows of the accounts holding the positions tab's selected row; a blank record clears.
    void highlightPositionAccounts(const AccountDetailPosition::PositionTableData &data);

    void startAllAccounts();
    void stopAllAccounts();
    void startSelectedAccounts();
    void stopSelectedAccounts();
    // 0 when the account table has a first row, else -1.
    int firstAccountRow() const;
    MRVHttpAccount getAccountAt(int index) const;
    void setSettlementInfoDetail(SettlementInfoDetail *dialog);
    void clearPendingRatios();

signals:
    void selectedAccountChanged(QList<MRVHttpAccount> accountList);
    void NotifyFlushTimeCondTabSingna(QList<MRVTimeCondOrderRule> rules);

private:
    FuturesRurezar *m_mainWindow = nullptr;
    AccountDetailPosition *m_positionTab = nullptr;
    AccountDetailCombinationPosition *m_combinationPositionTab = nullptr;
    SettlementInfoDetail *m_settlementDialog = nullptr;
};
