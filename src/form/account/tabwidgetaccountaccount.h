#pragma once

#include "form/detail/accountdetailposition.h"
#include "model/mrvinvestorcombinationpositionmodel.h"
#include "manager/mrvaccountcommandresult.h"
#include "service/mrvusermanager.h"
#include "manager/itraderdatasingleaccountlistener.h"
#include "model/mrvaccountgroupfield.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvtimecondorderrule.h"
#include "model/querysettlementinfotype.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>
#include <memory>

namespace Ui {
class TabWidgetAccountAccount;
}

class AccountDetailCombinationPosition;
class FuturesRurezar;
class MRVAccountRatioUploader;
class MRVCheckBoxTableHeaderView;
class QAction;
class QDoubleSpinBox;
class QMenu;
class QLabel;
class QTableWidget;
class QTableWidgetItem;
class SettlementInfoDetail;

// One row of the account table.
struct AccountTableRow
{
    MRVHttpAccount account;
    bool checked = false;
    int status = 0; // the last connection state reported while the row existed
};

// The account list: one row per account of the logged-in user with its state, permissions, ratio and
// funds. Its check boxes choose the accounts the order windows and the detail tabs work on; from it
// the user starts and stops accounts, changes ratios and reads settlement statements.
class TabWidgetAccountAccount : public QWidget, public ITraderDataSingleAccountListener
{
    Q_OBJECT
public:
    // Inside the daily logout windows no account starts: says so (box and log view) and returns
    // true. Every start the user asks for, on either login, goes through here.
    static bool refuseStartInLogoutWindow();
    // The operations that start or stop accounts; each has its own report texts.
    enum class Operation { MenuStart, MenuStop, StartAll, StopAll, StartChecked, StopChecked };

    // The context-menu entries' enable rule, one function of the hub's status (-1 when the hub has
    // no record of the row's account), the login type, the user id and the account's road.
    struct MenuState
    {
        bool start = false;
        bool stop = false;
        bool deleteAccount = false;
        bool edit = false;
        bool settlement = false;
        bool newAccount = false;
        bool cloudRiskVisible = false;
    };
    static MenuState menuState(int hubStatus, int loginType, qint64 userId, MRVAccountRoad road);

    TabWidgetAccountAccount(FuturesRurezar *mainWindow, QWidget *parent);
    ~TabWidgetAccountAccount() override;

    void setPositionTab(AccountDetailPosition *tab);
    void setCombinationPositionTab(AccountDetailCombinationPosition *tab);
    AccountDetailPosition *positionTab() const { return m_positionTab; }
    AccountDetailCombinationPosition *combinationPositionTab() const { return m_combinationPositionTab; }
    void setSettlementInfoDetail(SettlementInfoDetail *dialog);
    SettlementInfoDetail *settlementInfoDetail() const { return m_settlementDialog; }

    void startAllAccounts();
    void stopAllAccounts();
    void startSelectedAccounts();
    void stopSelectedAccounts();

    // 0 when the account table has a first row, else -1.
    int firstAccountRow() const;
    MRVHttpAccount getAccountAt(int row) const;
    int firstSelectedRow() const;
    // The row of the account the row actions act on: the one the open menu was shown for, else the
    // selected one; -1 when there is none or its account has left the table.
    int actionRow() const;
    int rowOfAccountId(qint64 accountId) const;
    int rowOfTraderData(const MRVTraderDataManager::TraderData *td) const;
    QList<AccountTableRow> rows() const { return m_accountRows; }
    QList<int> markedRows() const { return m_markedRows; }
    int loginType() const { return m_loginType; }
    // Delete and edit: a known account that is idle (state 0, 4, 8 or 9) outside a single-account login.
    bool canDeleteRow(int row) const;
    bool canEditRow(int row) const { return canDeleteRow(row); }
    // The group whose accounts the table shows; empty (id 0, no name) for all accounts.
    MRVAccountGroupField shownGroup() const { return m_shownGroup; }
    QTableWidget *table() const;
    MRVCheckBoxTableHeaderView *checkHeader() const { return m_header; }
    QMenu *contextMenu() const { return m_menu; }
    QMenu *quickStartGroupMenu() const { return m_quickStartMenu; }
    MRVAccountRatioUploader *ratioUploader() const { return m_ratioUploader; }
    // Enables the context menu's entries for a row (what showing the menu does before it runs).
    void updateMenuFor(int row);

    // Marks the rows of the accounts holding the positions tab's selected row; a blank record clears.
    void highlightPositionAccounts(const AccountDetailPosition::PositionTableData &data);
    // Marks the row of the account holding the combination tab's selected row; an empty instrument
    // clears.
    void highlightCombinationPositionAccounts(const MRVInvestorCombinationPositionModel &data);

    // The dialog's day (0, "yyyyMMdd") or month (1) statement of the account in question.
    void querySettlementInfo(const QString &tradingDay, int type);
    // Before a logout or the program's end: uploads the queued ratios now under the loading
    // indicator; a box names the accounts whose ratios did not reach the user centre.
    void clearPendingRatios();

    // Listener calls of the data hub.
    void statusChanged(MRVTraderDataManager::TraderData *td, MRVTraderStatus status) override;
    void accountChanged(MRVTraderDataManager::TraderData *td, const MRVAccountModel &funds,
                        MRVTraderDataManager::AccountChangeType kind) override;
    void positionChanged(MRVTraderDataManager::TraderData *td, const QList<MRVInvestorPositionModel> &,
                         MRVTraderDataManager::PositionChangeType) override;
    void orderChanged(MRVTraderDataManager::TraderData *, const QList<MRVOrderModel> &,
                      MRVTraderDataManager::OrderChangeType) override
    {
    }
    void tradeChanged(MRVTraderDataManager::TraderData *, const QList<MRVTradeModel> &,
                      MRVTraderDataManager::TradeChangeType) override
    {
    }
    void accountStatusChanged(MRVTraderDataManager::TraderData *td, PushAccountStatusType type, qint64 timestamp,
                              const QList<MRVTradePushAccountStatusMessage::AccountStatusData> &list) override;

signals:
    void selectedAccountChanged(QList<MRVHttpAccount> accountList);
    void NotifyFlushTimeCondTabSingna(QList<MRVTimeCondOrderRule> rules);

public slots:
    // Rebuilds the rows from the list: a listed account keeps its tick, a new one is ticked.
    void accountChangedSlot(QList<MRVHttpAccount> accountList, bool initFlag);
    // The hub's account list changed: in a group view only the group's accounts are shown.
    void hubAccountsChanged(QList<MRVHttpAccount> accountList, bool initFlag);
    void accountUpdatedSlot(MRVHttpAccount account);
    void userAccountContextMenuRequestedSlot(QPoint pos);
    void traderStartActionTriggeredSlot(bool checked);
    void traderStopActionTriggeredSlot(bool checked);
    void SettlementInfoTriggeredSlot(bool checked);
    void traderDeleteActionTriggeredSlot(bool checked);
    void traderEditActionTriggeredSlot(bool checked);
    void traderRiskDataTriggerSlot(bool checked);
    void accountGroupMenuItemTriggered(bool checked);
    void entranceAccountGroupMenuItemTriggered(bool checked);
    void deleteAccountGroupMenuItemTriggered(bool checked);
    void tableItemSelectionChangedSlot();
    void combinationPositionTableItemSelectionChangedSlot();
    void tableCellChangedSlot(int row, int col);
    void accountSelectAllCheckBoxStatusChanged(bool checked);
    void accountDblClicked(QTableWidgetItem *item);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // How a rebuild ticks the accounts: a listed row keeps its tick and an account new to the
    // table comes ticked (KeepTicks); every row ticked (TickAll); or, where a group view ends by
    // itself, an account the table listed before takes the hub's tick and only one it never
    // listed comes ticked (HubTicks).
    enum class Ticks { KeepTicks, TickAll, HubTicks };
    void buildTable();
    void rebuildRows(const QList<MRVHttpAccount> &accountList, Ticks ticks);
    void buildMenus();
    void holdMenuAccount();
    void releaseMenuAccount();
    // The account id a table row's items carry; 0 for no row.
    qint64 accountIdOfTableRow(int row) const;
    void fillAccountRow(const AccountTableRow &row, int index, const MRVTraderDataManager::TraderData *td);
    // The row's funds, every one valued at the held quotes: "--" while one is not live.
    // onlyPositive: a rebuild's rule (no preset, zero or loss until a funds push).
    void showValuedFunds(int row, const MRVTraderDataManager::TraderData *td, bool onlyPositive);
    void showValuedFundsOfAll();
    QDoubleSpinBox *makeRatioBox(const MRVHttpAccount &account, int index,
                                 const MRVTraderDataManager::TraderData *td);
    void multiplierValueChanged(QDoubleSpinBox *box, qint64 accountId, double d);
    void clearAccountFunds(int row);
    void setText(int row, int col, const QString &text);
    QList<MRVHttpAccount> checkedAccounts() const;
    void setRowBackgroundColor(int row, const QColor &colour);
    void clearRowMarks();
    void markSelectedRow(int row);
    void markRows(const QList<int> &rows);
    void connectSelection();
    void disconnectSelection();
    void loginTypeChanged(SingleOrMultipleAccountLoginType type);
    // At a user-centre login: the ratios an earlier run left journalled take effect and go up.
    void resumeJournalledRatios();

    // Account maintenance.
    void newAccountTriggered();
    void cloudRiskTriggered();
    void deleteAccountLinks(const MRVHttpAccount &account);

    // Groups.
    using GroupSlot = void (TabWidgetAccountAccount::*)(bool);
    void rebuildGroupPool(QMenu *menu, QList<QAction *> *pool, GroupSlot slot);
    static MRVAccountGroupField groupOf(QObject *sender);
    void setAccountTabTitle(const QString &text);
    // 0: all accounts; else the id of the group whose accounts the table shows.
    void setGroupView(qint64 groupId);
    // Back to all accounts under the tab's own title: TickAll when the user leaves the group,
    // HubTicks when the view ends by itself (its group or its last account gone).
    void showAllAccounts(Ticks ticks);
    void resetGroupView();
    void leaveGroupTriggered();
    void removeFromGroupTriggered();
    void newGroupTriggered();

    void runBulk(Operation op);
    void sendStartStop(Operation op, bool start, const QList<MRVHttpAccount> &accounts);
    void report(Operation op, const MRVAccountCommandResult &result);
    // False, after saying why, when nothing was asked.
    bool sendSettlementQuery(const MRVHttpAccount &account, QuerySettlementInfoType type, const QString &date,
                             bool logFailure);

    std::unique_ptr<Ui::TabWidgetAccountAccount> ui;
    FuturesRurezar *m_mainWindow = nullptr;
    AccountDetailPosition *m_positionTab = nullptr;
    AccountDetailCombinationPosition *m_combinationPositionTab = nullptr;
    SettlementInfoDetail *m_settlementDialog = nullptr;
    MRVCheckBoxTableHeaderView *m_header = nullptr;
    MRVAccountRatioUploader *m_ratioUploader = nullptr;

    // Takes these rows and indexes them.
    void setAccountRows(const QList<AccountTableRow> &rows);

    QList<AccountTableRow> m_accountRows;
    // Row of each account id in m_accountRows: pushes and rebuilds find their row without a walk.
    QHash<qint64, int> m_rowOfAccount;
    QList<int> m_markedRows;
    int m_loginType = 2;
    bool allRowsTicked() const;
    // Set while the tick-all box ticks the rows: the tabs are told once, at its end.
    bool m_tickingAll = false;
    bool m_tickAllChanged = false;
    int m_ratioTimerId = -1;

    QMenu *m_menu = nullptr;
    QMenu *m_quickStartMenu = nullptr;
    QAction *m_startAction = nullptr;
    QAction *m_stopAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_editAction = nullptr;
    QAction *m_settlementAction = nullptr;
    QMenu *m_addToGroupMenu = nullptr;
    QMenu *m_switchGroupMenu = nullptr;
    QAction *m_leaveGroupAction = nullptr;
    QAction *m_removeFromGroupAction = nullptr;
    QAction *m_newGroupAction = nullptr;
    QMenu *m_deleteGroupMenu = nullptr;
    QAction *m_newAccountAction = nullptr;
    QAction *m_cloudRiskAction = nullptr;
    qint64 m_menuAccountId = 0; // the account a shown menu acts on; 0 while none is shown

    // One pool per group list; a pool only grows, surplus actions are hidden.
    QList<QAction *> m_addToGroupPool;
    QList<QAction *> m_switchGroupPool;
    QList<QAction *> m_deleteGroupPool;
    QList<QAction *> m_quickStartPool;
    MRVAccountGroupField m_shownGroup;
    qint64 m_viewGroupId = 0; // the group on show; 0 for all accounts
    QSet<qint64> m_listedAccounts; // the hub's accounts the table has had a row for
    // How many of the table's accounts are up (take requests) and how many are still starting:
    // the accounts already up trade while the others start.
    QLabel *m_startedCount = nullptr;
    void updateStartedCount();
};
