// The account table's maintenance and group entries in the real main window against the simulated
// user centre (a fresh fixture per test) and the simulated trade server: delete, edit and add with
// their refusals, the risk look-ups, and the group lists, adds, switches, removals and deletes.
#include "custom/loadingwidget.h"
#include "form/account/accountinputdialog.h"
#include "form/account/settlementinfodetail.h"
#include "form/shell/futuresrurezar.h"
#include "custom/mrvmessagebox.h"
#include "form/risk/riskaccountdatadialog.h"
#include "form/risk/riskapplymaindialog.h"
#include "form/shell/shellmetatypes.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "service/accountgroup/mrvuseraccountandgroupmanager.h"
#include "service/accountgroup/mrvuseraccountgroupmanager.h"
#include "manager/bothroads.h"
#include "manager/mrvaccountvolumelimits.h"
#include "manager/mrvorderfanout.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvlogmanager.h"
#include "service/mrvusermanager.h"
#include "service/mrvwriteledger.h"
#include "manager/simthread.h"
#include "manager/usercentresession.h"
#include "manager/userlogrecorder.h"
#include "sim/tradeaccounts.h"
#include "support/modaldriver.h"
#include "support/testworkspace.h"
#include "trade/mrvtradermanager.h"
#include "rest/httpclient.h"
#include "rest/mrvhttpaccountgroup.h"
#include "rest/mrvhttprisk.h"
#include "rest/mrvhttpusercenter.h"

#include "ui_accountinputdialog.h"
#include "ui_futuresrurezarmain.h"
#include "ui_riskapplymaindialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>
#include <QTableWidget>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>

using sim::UserCentreFault;
// Makes the fault kind storable in a QVariant, which QTest::addColumn and QFETCH need for the
// "kind" column of deleteFailures and riskLookups. The macro has to stand at global scope and
// before the first use of the type as a column.
Q_DECLARE_METATYPE(UserCentreFault::Kind)

namespace {

// Returns the first action whose text equals the given one exactly, or null when there is none.
// Many callers use the result at once, so the text has to match the menu's letter for letter, and
// a group submenu has to be filled through groupActions before one of its entries is looked up.
QAction *entry(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// Keeps the order of the list, so a comparison with the result checks the order as well as the
// membership.
QList<qint64> idsOf(const QList<MRVHttpAccount> &accounts)
{
    QList<qint64> ids;
    for (const MRVHttpAccount &a : accounts)
        ids << a.id;
    return ids;
}

// Leaves hidden actions out. The group submenus keep their action objects when groups go away and
// merely hide the spare ones, so the plain action list can be longer than what the user sees.
QStringList visibleTexts(const QList<QAction *> &actions)
{
    QStringList out;
    for (QAction *a : actions) {
        if (a->isVisible())
            out << a->text();
    }
    return out;
}

} // namespace

// Drives the account tab of one real main window through its slots and context menu. The window,
// the trade server and the singletons live for the whole run, while init gives each test a new
// user centre and reloads the caches from it. Message boxes never block: the presenter set in
// initTestCase records them in m_boxes and answers with m_answer. Qt Test runs the private slots
// in the order of their declaration, which is why a slot that changes the window for good must
// stay last.
class TestAccountMaintenance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void deleteAndEditRefusals();
    void stoppedCloudAccountIsDeletedAfterItsStop();
    void deleteTakesRulesAndBothGroupLinks();
    void deleteFailures_data();
    void deleteFailures();
    void editAndAddFromTheTable();
    void riskLookups_data();
    void riskLookups();

    void groupPoolsFollowTheCache();
    void addToGroup();
    void addToGroupAtEveryFailure_data();
    void addToGroupAtEveryFailure();
    void switchLeaveAndRemove();
    void groupDeleteWithFailedLinkDelete();
    void ticksSurviveAccountChanges();
    void anEndedGroupViewKeepsTheTicksAtThePeers();
    void logoutEndsTheGroupView();
    void accountMenuCallsLockInput_data();
    void accountMenuCallsLockInput();
    void menuActsOnItsAccountWhateverTheRowsDo_data();
    void menuActsOnItsAccountWhateverTheRowsDo();
    void screenshots();
    // The main window takes its account tab out at a single-account login, after group views too:
    // this runs last.
    void singleAccountLoginRefusesDeleteAndEdit()
    {
        // Counted before refusalCase, because the login signal sent in there is what takes the tab
        // out.
        const int tabs = m_window->form()->tabWidgetAccount->count();
        // State 0 allows delete and edit in deleteAndEditRefusals, so with the same state refused
        // here the login type alone is the reason.
        refusalCase(0, 0, false);
        QCOMPARE(m_window->form()->tabWidgetAccount->count(), tabs - 1);
    }

private:
    void refusalCase(int status, int loginType, bool allowed);
    QTableWidget *table() const { return m_tab->table(); }
    // Expects the title to exist and to carry a submenu; both pointers are used without a test.
    QMenu *submenu(const QString &title) const { return entry(m_tab->contextMenu(), title)->menu(); }
    // The pool actions of a group submenu after it was about to show.
    QList<QAction *> groupActions(const QString &title) const
    {
        // The tests trigger entries without popping the submenu up, so aboutToShow is emitted by
        // hand to make the tab refill the actions from the group cache. Several callers ignore the
        // returned list and call this for the refill alone; without it entry() would search stale
        // actions.
        QMenu *menu = submenu(title);
        emit menu->aboutToShow();
        return menu->actions();
    }
    // Looks the row up by account id at the moment of the call, since rows shift when accounts are
    // added, deleted or filtered by a group view.
    void select(qint64 accountId) const { table()->selectRow(m_tab->rowOfAccountId(accountId)); }
    // Reads the tab's own row list in table order, so comparisons with it also fix the order of
    // the rows.
    QList<qint64> shownIds() const
    {
        QList<qint64> ids;
        for (const AccountTableRow &r : m_tab->rows())
            ids << r.account.id;
        return ids;
    }
    // The account tab is the first tab. Its text is the group's name while a group view is on and
    // "账号" otherwise, so the tests read it as the visible sign of the view.
    QString title() const { return m_window->form()->tabWidgetAccount->tabText(0); }
    // Joins each recorded box as "title/text", in the order shown. Comparing the whole list
    // therefore also proves that no further box appeared since m_boxes was last cleared.
    QStringList boxTexts() const
    {
        QStringList out;
        for (const auto &b : m_boxes)
            out << b.title + QLatin1Char('/') + b.text;
        return out;
    }
    QStringList userCentreCalls(const QString &prefix) const { return m_session->requests(prefix); }
    MRVHttpAccount storedAccount(qint64 id) const;

    TestWorkspace m_workspace;
    SimThread m_sim;
    sim::TradeAccounts *m_tradeAccounts = nullptr; // on the peers' thread
    // Replaced in init and dropped in cleanup, so data, faults and the request log of one test do
    // not reach the next.
    std::unique_ptr<UserCentreSession> m_session;
    std::unique_ptr<FuturesRurezar> m_window;
    TabWidgetAccountAccount *m_tab = nullptr;
    // Filled by the presenter with every box shown. Nothing but init and the tests themselves
    // empties it, so a test clears it between steps before it compares the full list.
    QList<MRVMessageBox::Box> m_boxes;
    // The wanted answer, given only when the box offers that button; other boxes get Ok.
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
    std::function<void()> m_atNextBox; // run once when the next box shows, before it is answered
};

// Sets the process up once, in an order that matters: the presenter first, so that no later step
// can stop at a box, then the peers, then the roads to the port the peers opened, and the main
// window last.
void TestAccountMaintenance::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerShellMetaTypes();
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << box;
        // The hook is taken out of the member before it runs. A box raised by the hook itself then
        // finds it empty and does not run it a second time.
        if (m_atNextBox)
            std::exchange(m_atNextBox, nullptr)();
        // A box that only reports offers no Yes or No, so it is closed with Ok whatever m_answer
        // says. One setting thus serves a confirmation and the result box that follows it.
        return box.buttons.testFlag(m_answer) ? m_answer : QMessageBox::Ok;
    });
    m_sim.startPeers([this](sim::SimPeers &p) {
        // The pointer is kept for anEndedGroupViewKeepsTheTicksAtThePeers, which reads the order
        // books through it. It must be used only inside m_sim.onPeers, because the object belongs
        // to the peers' thread.
        auto *accounts = new sim::TradeAccounts(p.trade(), &p);
        m_tradeAccounts = accounts;
        accounts->addAccount(QStringLiteral("80001001"), QStringLiteral("cloud-1001"));
        accounts->addAccount(QStringLiteral("80001002"), QStringLiteral("cloud-1002"));
        accounts->addAccount(QStringLiteral("80001010"), QStringLiteral("cloud-1010"));
    });
    // Needs the port of the running trade server, so it cannot move above startPeers.
    QVERIFY(startBothRoads(m_sim.tradePort()));
    // One main window for all tests: each test starts from all accounts on show.
    m_window = std::make_unique<FuturesRurezar>();
    // A borrowed pointer to a tab of the main window; it is valid until cleanupTestCase resets
    // m_window.
    m_tab = m_window->accountTab();
}

// Takes the window down before the traders it works with, then stops, clears and shuts down the
// trader manager in that order. The presenter goes last, so a box raised on the way down is still
// answered; it captures this object and must not outlive it.
void TestAccountMaintenance::cleanupTestCase()
{
    m_window.reset();
    MRVTraderManager::getInstance()->stopAllTradingSync();
    MRVTraderManager::getInstance()->clearAllTraders();
    // The cleared traders are deleted later on the manager's thread: ending it runs those
    // deletions now rather than leaving them to race the process's end (a leak under load).
    MRVTraderManager::getInstance()->shutdown();
    MRVMessageBox::setPresenter(nullptr);
}

// Asks the user centre over HTTP rather than the hub, so the result shows what was really stored.
// An unknown id gives a default account, whose id is 0; that is how a test recognises a deleted
// account. The call itself lands in the request log.
MRVHttpAccount TestAccountMaintenance::storedAccount(qint64 id) const
{
    for (const MRVHttpAccount &a :
         MRVHttpUserCenter::getAccount(QString::number(UserCentreSession::userId), m_session->token).data) {
        if (a.id == id)
            return a;
    }
    return MRVHttpAccount();
}

// Brings the shared window to a known start. The session comes first because its token is needed
// by each later load; groups and links are cached before the login signal, and the accounts follow
// it. The row count check makes sure the table shows all accounts before a test relies on that.
void TestAccountMaintenance::init()
{
    m_boxes.clear();
    m_answer = QMessageBox::Yes;
    // A fresh user centre: accounts 1 to 5 and 7 to 9, groups 云端组 (accounts 1, 2) and 本地组 (3).
    m_session = std::make_unique<UserCentreSession>();
    QVERIFY(m_session->started);
    MRVUserManager *users = MRVUserManager::instance();
    users->setMaxAccount(20);
    const QString userId = QString::number(UserCentreSession::userId);
    QVERIFY(MRVUserAccountGroupManager::instance()->refreshAccountGroupField(userId, m_session->token));
    QVERIFY(MRVUserAccountAndGroupManager::instance()->refreshAccountAndGroupField(userId, m_session->token));
    users->setLoginType(MultipleAccountLogin);
    users->emitCustomLogin(MultipleAccountLogin);
    const MRVHttpAccountListResult accounts = MRVHttpUserCenter::getAccount(userId, m_session->token);
    QVERIFY(accounts.isSuccess());
    MRVTraderDataManager::getInstance()->addAccountInit(accounts.data, {});
    QCOMPARE(table()->rowCount(), accounts.data.size());
    // Drops the calls made by the set-up, so a test's request list holds nothing but its own.
    m_session->server.clearRequestLog();
}

// Undoes what outlives a test. The group view is left through its own menu entry while accounts
// and session still exist, then accounts, group cache and link cache are emptied, and only then
// does the user centre go. Without this the single window would carry a view or selection into the
// next test.
void TestAccountMaintenance::cleanup()
{
    entry(m_tab->contextMenu(), QStringLiteral("退出账户组"))->trigger();
    table()->clearSelection();
    MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
    MRVUserAccountGroupManager::instance()->clear();
    MRVUserAccountAndGroupManager::instance()->clear();
    MRVUserManager::instance()->setLoginType(NobodyLoggedIn);
    m_session.reset();
    // Tests that shorten the HTTP time-out leave it so; the default is put back here even when
    // they fail halfway.
    Corvash::Http::HttpClient::setDefaultTimeoutMs(Corvash::Http::HttpClient::defaultTimeoutMs);
}

// ---- maintenance ----

void TestAccountMaintenance::deleteAndEditRefusals()
{
    // Every state on one fixture: only the idle ones (0, 4, 8, 9) allow a delete or an edit.
    for (int status = 0; status <= 9; ++status) {
        const bool idle = status == 0 || status == 4 || status == 8 || status == 9;
        refusalCase(status, 1, idle);
        // A failed QCOMPARE inside refusalCase returns from that function only. The loop therefore
        // asks for the failure itself, stops, and adds the state to the message.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("in state %1").arg(status)));
        // refusalCase compares the complete box list, so the boxes of one state must not remain
        // for the next.
        m_boxes.clear();
    }
}

// Puts account 7 into the given state and login type and checks the same answer at three levels:
// the tab's row tests, the menu entries, and the slots. The slots are called directly because a
// disabled menu entry would not show their own refusal. A refusal has to come as a box, without
// any account call to the user centre and with the account still in the hub.
void TestAccountMaintenance::refusalCase(int status, int loginType, bool allowed)
{
    MRVTraderDataManager::getInstance()->slotTraderStatusChanged(QStringLiteral("7"), MRVTraderStatus(status));
    MRVUserManager::instance()->emitCustomLogin(SingleOrMultipleAccountLoginType(loginType));
    select(7);
    const int row = m_tab->rowOfAccountId(7);
    QCOMPARE(m_tab->canDeleteRow(row), allowed);
    QCOMPARE(m_tab->canEditRow(row), allowed);
    // The menu is not opened here, so its entries are brought up to date for the row by hand
    // before they are read.
    m_tab->updateMenuFor(row);
    QCOMPARE(entry(m_tab->contextMenu(), QStringLiteral("删除"))->isEnabled(), allowed);
    QCOMPARE(entry(m_tab->contextMenu(), QStringLiteral("编辑"))->isEnabled(), allowed);
    // An allowed case ends here, since calling the slots would really delete the account and open
    // the edit dialog.
    if (allowed)
        return;
    m_tab->traderDeleteActionTriggeredSlot(false);
    m_tab->traderEditActionTriggeredSlot(false);
    QCOMPARE(boxTexts(), (QStringList{"删除账户/当前账户状态无法删除", "编辑账户/当前账户状态无法编辑"}));
    QCOMPARE(m_boxes.first().kind, MRVMessageBox::Critical);
    QVERIFY(userCentreCalls(QStringLiteral("account/")).isEmpty());
    QVERIFY(MRVTraderDataManager::getInstance()->findTraderDataByAccountID(7));

    // Nothing selected: the warnings, before any state test.
    m_boxes.clear();
    // With neither a row nor a usable state, the box must speak of the missing selection, which
    // shows that this test comes first.
    table()->clearSelection();
    m_tab->traderDeleteActionTriggeredSlot(false);
    m_tab->traderEditActionTriggeredSlot(false);
    QCOMPARE(boxTexts(), (QStringList{"删除账户/未选中删除对象", "编辑账户/未选中编辑对象"}));
}

void TestAccountMaintenance::stoppedCloudAccountIsDeletedAfterItsStop()
{
    // Account 1 runs at the trade server: no delete while ready; once stopped it goes, trader and all.
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    select(1);
    m_tab->traderStartActionTriggeredSlot(false);
    // The state arrives from the trade server asynchronously, hence the wait of up to 20 seconds.
    // 5 is the running state, in which a delete is refused; 8, awaited further down, is one of the
    // idle states of deleteAndEditRefusals.
    QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(1)->status), 5, 20000);
    m_tab->traderDeleteActionTriggeredSlot(false);
    QCOMPARE(boxTexts(), QStringList{"删除账户/当前账户状态无法删除"});
    m_tab->traderStopActionTriggeredSlot(false);
    QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(1)->status), 8, 20000);
    // The hub's state and the trader's own stopped flag are awaited separately, and the delete
    // starts only when both agree.
    QTRY_VERIFY(MRVTraderManager::getInstance()->findTrader(QStringLiteral("1"))->isStopped());

    m_boxes.clear();
    select(1);
    m_tab->traderDeleteActionTriggeredSlot(false);
    QCOMPARE(boxTexts(), (QStringList{"删除/确定要删除该账户吗?", "删除账户/账户删除成功"}));
    QVERIFY(!hub->findTraderDataByAccountID(1));
    QVERIFY(!MRVTraderManager::getInstance()->findTrader(QStringLiteral("1")));
    QCOMPARE(m_tab->rowOfAccountId(1), -1);
    // Id 0 is the default account of storedAccount: the user centre no longer lists account 1.
    QCOMPARE(storedAccount(1).id, qint64(0));
}

void TestAccountMaintenance::deleteTakesRulesAndBothGroupLinks()
{
    // Account 1 in 云端组 and alone in 组三, with a time-conditional rule; account 2 only in 云端组,
    // no rule. 云端组 is on show.
    MRVAccountGroupField third;
    third.accountGroupName = QStringLiteral("组三");
    // The group and the link below are created by direct calls, which do not touch the session's
    // caches. The records that come back, with the ids the user centre gave them, are therefore
    // filed by hand, so that the tab and the server agree before the delete.
    const MRVHttpAccountGroupResult group =
        MRVHttpAccountGroup::addAccountGroup(third, m_session->token, UserCentreSession::userId);
    QVERIFY(group.isSuccess());
    MRVUserAccountGroupManager::instance()->addAccountGroupField(group.group);
    MRVAccountAndGroupField link;
    link.userId = UserCentreSession::userId;
    link.accountId = 1;
    link.accountGroupId = group.group.id;
    link.accountName = QStringLiteral("80001001");
    link.accountGroupName = QStringLiteral("组三");
    link.valid = 1;
    const MRVHttpAccountAndGroupResult added = MRVHttpAccountGroup::addAccountAndGroup(link, m_session->token);
    QVERIFY(added.isSuccess());
    MRVUserAccountAndGroupManager::instance()->addAccountAndGroupField(added.link);
    m_session->exec(QStringLiteral("INSERT INTO uc_time_rule (userId, accountId, instrumentId) VALUES (1, 1, 'rb2410')"));
    // Refills the submenu, so that it knows 组三 and its entries can be looked up.
    groupActions(QStringLiteral("切换账户组"));
    entry(submenu(QStringLiteral("切换账户组")), QStringLiteral("云端组"))->trigger();
    UserLogRecorder userLog;
    QSignalSpy flushed(m_tab, &TabWidgetAccountAccount::NotifyFlushTimeCondTabSingna);
    // Cleared after the group and link were created and the view was switched, so the No case can
    // demand an entirely empty log.
    m_session->server.clearRequestLog();

    // A No keeps the account.
    m_answer = QMessageBox::No;
    select(1);
    m_tab->traderDeleteActionTriggeredSlot(false);
    QCOMPARE(boxTexts(), QStringList{"删除/确定要删除该账户吗?"});
    QCOMPARE(m_boxes.first().kind, MRVMessageBox::NoIcon);
    QCOMPARE(m_boxes.first().buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(m_session->server.requestLog().isEmpty());

    m_answer = QMessageBox::Yes;
    m_boxes.clear();
    m_tab->traderDeleteActionTriggeredSlot(false);
    // The prefix "account" takes in both account/ and accountandgroup/ paths, so the order across
    // them is checked too: the account goes first, then each of its links, the one from the
    // fixture (id 1) and the one added above.
    QCOMPARE(userCentreCalls(QStringLiteral("account")),
             (QStringList{"DELETE account/delete/1", "DELETE accountandgroup/deletebyid/1",
                          QStringLiteral("DELETE accountandgroup/deletebyid/%1").arg(added.link.id)}));
    QCOMPARE(boxTexts(), (QStringList{"删除/确定要删除该账户吗?", "删除账户/账户删除成功"}));
    QCOMPARE(flushed.size(), 1);
    // The signal carries the rules that went with the account, and it is the one rule inserted
    // above.
    const QList<MRVTimeCondOrderRule> rules = flushed.at(0).at(0).value<QList<MRVTimeCondOrderRule>>();
    QCOMPARE(rules.size(), 1);
    QCOMPARE(rules.first().accountId, qint64(1));
    // 组三 lost its last link, but 云端组 on show still holds account 2: the view and its title stay.
    QCOMPARE(title(), QStringLiteral("云端组"));
    QCOMPARE(shownIds(), QList<qint64>{2});
    QVERIFY(entry(m_tab->contextMenu(), QStringLiteral("退出账户组"))->isEnabled());
    // The fixture has three links (accounts 1, 2 and 3) and the test added a fourth. Deleting
    // account 1 takes two of them, which leaves the links of accounts 2 and 3.
    QCOMPARE(MRVUserAccountAndGroupManager::instance()->getAccountAndGroupFieldList().size(), 2);
    QVERIFY(!MRVTraderDataManager::getInstance()->findTraderDataByAccountID(1));
    QTRY_VERIFY(userLog.contains(QStringLiteral("1:用户demo进行账户删除，删除的账户名为80001001")));
    QTRY_VERIFY(userLog.contains(QStringLiteral("1:用户demo删除账户成功")));

    // The last account of 云端组: no rule, no signal; the view ends under the tab's own title.
    select(2);
    m_tab->traderDeleteActionTriggeredSlot(false);
    // Still the one signal from account 1: a deletion without rules does not emit it.
    QCOMPARE(flushed.size(), 1);
    QCOMPARE(title(), QStringLiteral("账号"));
    QVERIFY(!entry(m_tab->contextMenu(), QStringLiteral("退出账户组"))->isEnabled());
    QVERIFY(m_session->select(QStringLiteral("SELECT id FROM uc_account_and_group WHERE accountId IN (1, 2)")).isEmpty());
}

// Each row names the call that fails, how it fails, and the box and log line the user must get.
// The status is used by the rows of kind Status and is 0 elsewhere. A reply after the time-out is
// expected to read like a 500, while other codes such as 404 are named in the text.
void TestAccountMaintenance::deleteFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<UserCentreFault::Kind>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("line");
    const QString account = QStringLiteral("account/delete");
    const QString link = QStringLiteral("accountandgroup/deletebyid");
    QTest::newRow("account 200 with message") << account << UserCentreFault::CodeWithMessage << 0
                                              << "删除账户/未能删除数据库中的账户" << "3:用户demo删除账户失败。服务器内部错误";
    QTest::newRow("account 200 without message") << account << UserCentreFault::CodeWithoutMessage << 0
                                                 << "删除账户/未能收到服务器端的响应" << "3:用户demo删除账户失败。";
    QTest::newRow("account 500") << account << UserCentreFault::Status << 500 << "删除账户/服务器端发生错误"
                                 << "3:用户demo删除账户失败。服务器端发生错误";
    QTest::newRow("account late") << account << UserCentreFault::Delay << 0 << "删除账户/服务器端发生错误"
                                  << "3:用户demo删除账户失败。服务器端发生错误";
    QTest::newRow("account 404") << account << UserCentreFault::Status << 404 << "删除账户/服务器端发生错误,错误码404"
                                 << "3:用户demo删除账户失败。服务器端发生错误,错误码404";
    QTest::newRow("link 200 with message") << link << UserCentreFault::CodeWithMessage << 0
                                           << "删除账户组名称和账户关联域/未能删除数据库中的账户"
                                           << "3:用户demo删除账户组名称和账户关联域时失败。服务器内部错误";
    QTest::newRow("link 500") << link << UserCentreFault::Status << 500 << "删除账户组名称和账户关联域/服务器端发生错误"
                              << "3:用户demo删除账户组名称和账户关联域失败。服务器端发生错误";
    QTest::newRow("link 404") << link << UserCentreFault::Status << 404
                              << "删除账户组名称和账户关联域/服务器端发生错误,错误码404"
                              << "3:用户demo删除账户组名称和账户关联域失败。服务器端发生错误,错误码404";
}

// Fails one of the two calls a delete makes, and then checks hub, table, link cache and request
// log. What survives depends on which call failed: the account delete runs first, so its failure
// leaves everything in place, whereas a failed link delete comes when the account has already
// gone.
void TestAccountMaintenance::deleteFailures()
{
    QFETCH(QString, path);
    QFETCH(UserCentreFault::Kind, kind);
    QFETCH(int, status);
    QFETCH(QString, box);
    QFETCH(QString, line);
    UserCentreFault fault(kind);
    fault.status = status;
    // Three times the client's 500 ms, so in the late case the client gives up while the user
    // centre still works on the delete.
    fault.delayMs = 1500;
    Corvash::Http::HttpClient::setDefaultTimeoutMs(500);
    m_session->server.setFault(path, fault);
    UserLogRecorder userLog;
    QSignalSpy flushed(m_tab, &TabWidgetAccountAccount::NotifyFlushTimeCondTabSingna);
    select(1);
    m_tab->traderDeleteActionTriggeredSlot(false);
    QVERIFY2(boxTexts().contains(box), qPrintable(boxTexts().join(',')));
    QCOMPARE(m_boxes.last().kind, MRVMessageBox::Critical);
    // Log lines pass through the log's own thread, so they are waited for, unlike the boxes, which
    // are recorded before the slot returns.
    QTRY_VERIFY2(userLog.contains(line), qPrintable(userLog.lines().join('\n')));
    // A refused or unanswered account delete keeps the account, which the user centre still holds,
    // in the hub and the table; after a refused link delete the account itself is gone.
    const bool accountKept = path == QStringLiteral("account/delete");
    // The hub and the table are compared with the same flag, so they cannot drift apart: the
    // account is in both or in neither.
    QCOMPARE(bool(MRVTraderDataManager::getInstance()->findTraderDataByAccountID(1)), accountKept);
    QCOMPARE(m_tab->rowOfAccountId(1) >= 0, accountKept);
    QCOMPARE(flushed.size(), 0);
    // A refused account delete asks nothing about the links; a refused link stays in the cache.
    bool linkCached = false;
    for (const MRVAccountAndGroupField &l : MRVUserAccountAndGroupManager::instance()->getAccountAndGroupFieldList())
        linkCached = linkCached || l.accountId == 1;
    QVERIFY(linkCached);
    if (!accountKept)
        return;
    QVERIFY(userCentreCalls(QStringLiteral("accountandgroup")).isEmpty());
    // The late delete was done after all: a second delete, refused "账户不存在", finds the account
    // gone from the user centre and takes it out.
    if (kind == UserCentreFault::Delay) {
        // The second delete must be answered normally. The wait below reads the user centre's
        // table until the first delete has taken effect, since a second one sent earlier would
        // race with it.
        m_session->server.clearFaults();
        QTRY_COMPARE_WITH_TIMEOUT(m_session->select(QStringLiteral("SELECT COUNT(*) FROM uc_account WHERE id = 1")),
                                  QStringList{"0"}, 10000);
        m_boxes.clear();
        select(1);
        m_tab->traderDeleteActionTriggeredSlot(false);
        QVERIFY(!MRVTraderDataManager::getInstance()->findTraderDataByAccountID(1));
        QCOMPARE(m_tab->rowOfAccountId(1), -1);
        QVERIFY2(boxTexts().contains(QStringLiteral("删除账户/账户删除成功")), qPrintable(boxTexts().join(',')));
    }
}

void TestAccountMaintenance::editAndAddFromTheTable()
{
    // Edit: the dialog opens over the table with the account; its store is confirmed by the table.
    select(7);
    // Registered before the slot is called: the slot stays inside the modal dialog until it
    // closes, so the code that fills in and closes the dialog has to be waiting beforehand.
    whenModal<AccountInputDialog>([](AccountInputDialog *dialog) {
        QCOMPARE(dialog->form()->edtAccount->text(), QStringLiteral("10001007"));
        dialog->form()->edtMemo->setText(QStringLiteral("改过的备注"));
        dialog->form()->okButton->click();
    });
    m_tab->traderEditActionTriggeredSlot(false);
    QCOMPARE(boxTexts(), QStringList{"编辑账户/修改成功"});
    // The new memo is checked at the user centre and then in the table, to show that the edit
    // reached both.
    QCOMPARE(storedAccount(7).memo, QStringLiteral("改过的备注"));
    QCOMPARE(table()->item(m_tab->rowOfAccountId(7), 2)->text(), QStringLiteral("改过的备注"));

    // A cancelled edit says nothing.
    m_boxes.clear();
    whenModal<AccountInputDialog>([](AccountInputDialog *dialog) { dialog->form()->cancelButton->click(); });
    m_tab->traderEditActionTriggeredSlot(false);
    QVERIFY(m_boxes.isEmpty());

    // New account: the stored record with its new id becomes a row.
    const int rows = table()->rowCount();
    whenModal<AccountInputDialog>([](AccountInputDialog *dialog) {
        dialog->form()->edtAccount->setText(QStringLiteral("90009"));
        dialog->form()->edtPassword->setText(QStringLiteral("pw"));
        dialog->form()->okButton->click();
    });
    entry(m_tab->contextMenu(), QStringLiteral("新增账户"))->trigger();
    QCOMPARE(boxTexts(), QStringList{"添加账户/账户添加成功"});
    QCOMPARE(table()->rowCount(), rows + 1);
    // The fixture's ids end at 9, so a higher id shows that the row carries the id given by the
    // user centre.
    QVERIFY(m_tab->rows().last().account.id > 9);
    QCOMPARE(m_tab->rows().last().account.accountName, QStringLiteral("90009"));
}

void TestAccountMaintenance::riskLookups_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<UserCentreFault::Kind>("kind");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("boxes");
    // The form for new data shows 0, the one for stored data its amount.
    QTest::newRow("no risk data") << false << UserCentreFault::None << "0" << "";
    QTest::newRow("stored risk data") << true << UserCentreFault::None << "50000" << "";
    QTest::newRow("500") << false << UserCentreFault::Status << "" << "加载风控规则/服务器端发生错误";
    QTest::newRow("stored, late") << true << UserCentreFault::Delay << "" << "加载风控规则/用户中心没有应答";
}

// Loads account 1's risk data through the menu and compares either the amount shown in the dialog
// or the error box. Data for the stored rows is written first, by a direct call, and that call is
// then removed from the log.
void TestAccountMaintenance::riskLookups()
{
    QFETCH(bool, stored);
    QFETCH(UserCentreFault::Kind, kind);
    QFETCH(QString, opened);
    QFETCH(QString, boxes);
    if (stored) {
        MRVRiskAccountData data;
        data.accountBaseCapital = 50000;
        data.accountCredit = 0;
        data.valid = 1;
        QVERIFY(MRVHttpRisk::addRiskAccountData(QStringLiteral("1"), QStringLiteral("1"), data, m_session->token)
                    .isSuccess());
        m_session->server.clearRequestLog();
    }
    UserCentreFault fault(kind);
    // 1500 ms against a time-out of 500 ms: in the late row the client stops waiting long before
    // the answer.
    fault.delayMs = 1500;
    Corvash::Http::HttpClient::setDefaultTimeoutMs(500);
    m_session->server.setFault(QStringLiteral("riskaccountdata/getRiskAccountData"), fault);

    // Without a row: the warning and no call.
    m_tab->traderRiskDataTriggerSlot(false);
    entry(m_tab->contextMenu(), QStringLiteral("加载风控规则(云端)"))->trigger();
    QCOMPARE(boxTexts(), (QStringList{"编辑风控信息/未选中编辑对象", "加载风控规则/未选中加载对象"}));
    QVERIFY(userCentreCalls(QStringLiteral("riskaccountdata")).isEmpty());
    m_boxes.clear();

    QString seen;
    QTimer watch;
    watch.setInterval(5);
    // The dialog is modal and opens inside trigger(), so a timer has to read and close it from
    // within its event loop. Other modal widgets, such as the loading indicator during the call,
    // fail the cast and are passed over until the dialog itself appears.
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<RiskApplyMainDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the dialog is rejected, so no further tick handles it twice. The stop
        // after trigger() serves the rows in which no dialog opens.
        watch.stop();
        QCOMPARE(dialog->parentWidget(), m_tab);
        seen = dialog->form()->edtBaseCapital->text();
        dialog->reject();
    });
    watch.start();
    select(1);
    entry(m_tab->contextMenu(), QStringLiteral("加载风控规则(云端)"))->trigger();
    watch.stop();
    QCOMPARE(seen, opened);
    QCOMPARE(boxTexts().join('|'), boxes);
    // A late reply is logged once it is sent.
    QTRY_COMPARE(userCentreCalls(QStringLiteral("riskaccountdata/getRiskAccountData")),
                 QStringList{"GET riskaccountdata/getRiskAccountData/1/1"});
}

// ---- groups ----

void TestAccountMaintenance::groupPoolsFollowTheCache()
{
    MRVUserAccountGroupManager *groups = MRVUserAccountGroupManager::instance();
    for (const char *name : {"组三", "组四", "组五"}) {
        MRVAccountGroupField g;
        // With two groups in the cache the new ones get the ids 102, 103 and 104. They exist in
        // the cache only, which is enough because the menus are filled from it without a call.
        g.id = 100 + groups->getAccountGroupFieldList().size();
        g.userId = 1;
        g.accountGroupName = QString::fromUtf8(name);
        groups->addAccountGroupField(g);
    }
    const QStringList five{"云端组", "本地组", "组三", "组四", "组五"};
    for (const QString &menu : {QStringLiteral("添加至账户组"), QStringLiteral("切换账户组"), QStringLiteral("删除账户组")})
        QCOMPARE(visibleTexts(groupActions(menu)), five);
    emit m_tab->quickStartGroupMenu()->aboutToShow();
    // Seven entries stand ahead of the groups in the quick-start menu, so the group names are
    // compared from index 7 on.
    QCOMPARE(visibleTexts(m_tab->quickStartGroupMenu()->actions()).mid(7), five);

    groups->deleteAccountGroupField(groups->getAccountGroupFieldList().at(0));
    // The list is read again after the first removal and is then 本地组, 组三, 组四, 组五, so index 2 is
    // 组四. Left over are 本地组, 组三 and 组五.
    groups->deleteAccountGroupField(groups->getAccountGroupFieldList().at(2));
    const QList<QAction *> pool = groupActions(QStringLiteral("切换账户组"));
    // Five actions remain for three groups: the pool does not shrink. The two spare ones at the
    // end must be hidden, disabled and without text, so that an old group cannot be triggered
    // through them.
    QCOMPARE(pool.size(), 5);
    QCOMPARE(visibleTexts(pool), (QStringList{"本地组", "组三", "组五"}));
    QVERIFY(!pool.at(3)->isEnabled() && !pool.at(4)->isEnabled());
    QVERIFY(pool.at(3)->text().isEmpty());
    emit m_tab->quickStartGroupMenu()->aboutToShow();
    QCOMPARE(visibleTexts(m_tab->quickStartGroupMenu()->actions()).mid(7), (QStringList{"本地组", "组三", "组五"}));

    // A quick-start entry switches like the submenu's.
    m_tab->quickStartGroupMenu()->actions().at(7)->trigger();
    QCOMPARE(shownIds(), QList<qint64>{3});

    // A name with "&" reads as typed: no shortcut mark eats it.
    MRVAccountGroupField amp;
    amp.id = 200;
    amp.userId = 1;
    amp.accountGroupName = QStringLiteral("A&B组");
    groups->addAccountGroupField(amp);
    for (QAction *a : groupActions(QStringLiteral("切换账户组"))) {
        // Found by the group stored in the action's data, because the text differs from the name:
        // Qt takes a single "&" as a shortcut mark, so it has to be doubled to be displayed.
        if (a->data().value<MRVAccountGroupField>().id == 200)
            QVERIFY2(QKeySequence::mnemonic(a->text()).isEmpty() && a->text() == QStringLiteral("A&&B组"),
                     qPrintable(a->text()));
    }

    // No groups: empty lists.
    groups->clear();
    QVERIFY(visibleTexts(groupActions(QStringLiteral("删除账户组"))).isEmpty());
}

void TestAccountMaintenance::addToGroup()
{
    groupActions(QStringLiteral("添加至账户组"));
    // The action is fetched once and triggered again in every step below; the selection decides
    // which account it adds.
    QAction *localGroup = entry(submenu(QStringLiteral("添加至账户组")), QStringLiteral("本地组"));
    QVERIFY(localGroup);

    localGroup->trigger();
    QCOMPARE(boxTexts(), QStringList{"加入账户组/未选中要加入账户组的账户"});

    // Account 3 is in 本地组 already: refused before any call.
    m_boxes.clear();
    m_session->server.clearRequestLog();
    select(3);
    // The session's link cache is enough to refuse the duplicate, as the empty request log shows.
    localGroup->trigger();
    QCOMPARE(boxTexts(), QStringList{"加入账户组/账户已在此账户组内，请勿重复添加。"});
    QVERIFY(m_session->server.requestLog().isEmpty());

    m_boxes.clear();
    m_session->server.setFault(QStringLiteral("accountandgroup/add"), UserCentreFault(UserCentreFault::Status));
    select(4);
    localGroup->trigger();
    QCOMPARE(boxTexts(), QStringList{"加入账户组出错/服务器端发生错误"});
    m_session->server.clearFaults();

    m_boxes.clear();
    const int links = MRVUserAccountAndGroupManager::instance()->getAccountAndGroupFieldList().size();
    // Account 4 is still selected from the refused attempt, so this is the same add tried again
    // without the fault.
    localGroup->trigger();
    QCOMPARE(boxTexts(), QStringList{"加入账户组/成功"});
    QCOMPARE(m_boxes.last().kind, MRVMessageBox::Information);
    const QList<MRVAccountAndGroupField> cached = MRVUserAccountAndGroupManager::instance()->getAccountAndGroupFieldList();
    QCOMPARE(cached.size(), links + 1);
    QCOMPARE(cached.last().accountId, qint64(4));
    QCOMPARE(cached.last().accountGroupId, qint64(2));
    QVERIFY(cached.last().id > 4);
    QCOMPARE(m_session->select(QStringLiteral("SELECT accountId FROM uc_account_and_group WHERE accountGroupId = 2 ORDER BY id")),
             (QStringList{"3", "4"}));
    // The table stays as it was.
    QCOMPARE(table()->rowCount(), 8);

    // An add answered after the client's time-out and stored after its read-back: the retry files
    // the stored link instead of storing a second one.
    m_boxes.clear();
    // The add is stored 2.5 seconds after it was sent. The client gives up after 1 second and
    // reads the links back at once, finds none, and can only say that the link may have been
    // stored. With times at 1 the fault is used up by this add, and the retry is answered
    // normally.
    UserCentreFault late(UserCentreFault::Delay);
    late.delayMs = 2500;
    late.times = 1;
    Corvash::Http::HttpClient::setDefaultTimeoutMs(1000);
    m_session->server.setFault(QStringLiteral("accountandgroup/add"), late);
    select(5);
    localGroup->trigger();
    QCOMPARE(boxTexts(),
             QStringList{"加入账户组出错/服务器端发生错误，账户10001005加入“本地组”可能已经保存，再次添加时会先核对"});
    const QString linksOf5 = QStringLiteral("SELECT COUNT(*) FROM uc_account_and_group WHERE accountId = 5");
    // Waits until the late add is in the table. Only then does the retry have a stored link to
    // find; the count must stay 1 after it.
    QTRY_COMPARE_WITH_TIMEOUT(m_session->select(linksOf5), QStringList{"1"}, 10000);
    m_boxes.clear();
    localGroup->trigger();
    QCOMPARE(boxTexts(), QStringList{"加入账户组/成功"});
    QCOMPARE(m_session->select(linksOf5), QStringList{"1"});
    QCOMPARE(MRVUserAccountAndGroupManager::instance()->getAccountAndGroupFieldList().last().accountId, qint64(5));
}

namespace {
// The points at which an add can go wrong. The last two both have the add held back at the user
// centre and differ in when it is released: after the user has tried again, or before.
enum LinkFailure { LinkRefused, LinkReplyLost, LinkClosedAfterStore, LinkReplyAfterTimeOut, LinkStoredAfterTheCheck, LinkNewMenu };
}

void TestAccountMaintenance::addToGroupAtEveryFailure_data()
{
    QTest::addColumn<int>("failure");
    QTest::newRow("refused") << int(LinkRefused);
    QTest::newRow("stored, reply lost") << int(LinkReplyLost);
    QTest::newRow("stored, closed without reply") << int(LinkClosedAfterStore);
    QTest::newRow("reply after the time-out") << int(LinkReplyAfterTimeOut);
    QTest::newRow("stored after the next check") << int(LinkStoredAfterTheCheck);
    QTest::newRow("again from a new menu") << int(LinkNewMenu);
}

// "加入账户组" at every point where the add can fail: the user centre ends with one link of the
// account to the group, the user is told once and truthfully, and the link is the one the session
// files.
void TestAccountMaintenance::addToGroupAtEveryFailure()
{
    // Each row makes the first add for account 5 and 本地组 (id 2) fail in one way and retries from
    // the menu where a user would have to. Three things are compared at the end: the complete list
    // of boxes, the single link at the user centre, and the id filed in the session's cache.
    QFETCH(int, failure);
    // The ledger belongs to the process, not to the session, and the rows share one account and
    // group. Entries from an earlier row would change what this one is asked.
    MRVWriteLedger::instance()->clear();
    const QString linksOf5 = QStringLiteral("SELECT id FROM uc_account_and_group WHERE accountId = 5 AND accountGroupId = 2");
    const auto stored = [this, &linksOf5] { return m_session->select(linksOf5); };
    QVERIFY(stored().isEmpty());
    QTimer watch;
    // Makes the time-out 1 second for the add, and 30 seconds as soon as the condition holds, so
    // that the reads which check the outcome do not time out on a slow machine. The condition is
    // copied into the timer's handler because the parameter is gone once this returns; the timer
    // itself lives until the end of the test.
    const auto shortWaitUntil = [&watch](std::function<bool()> reached) {
        // The add waits a short time; once reached, the reads after it as long as they need.
        Corvash::Http::HttpClient::setDefaultTimeoutMs(1000);
        QObject::connect(&watch, &QTimer::timeout, [&watch, reached] {
            if (!reached())
                return;
            Corvash::Http::HttpClient::setDefaultTimeoutMs(30000);
            watch.stop();
        });
        watch.start(5);
    };
    UserCentreFault fault;
    switch (LinkFailure(failure)) {
    case LinkRefused:
        fault = UserCentreFault(UserCentreFault::CodeWithMessage);
        break;
    case LinkReplyLost:
    case LinkReplyAfterTimeOut:
        // This fault stores the link and then keeps the reply back, for ten minutes or for 5
        // seconds. Both exceed the short time-out, so the client learns the outcome from its
        // read-back, not from the reply.
        fault = UserCentreFault(UserCentreFault::LateReply);
        fault.delayMs = failure == LinkReplyLost ? 600000 : 5000;
        // Switches to the long time-out once the link is in the table, which is after the add was
        // carried out and before its short wait has run out.
        shortWaitUntil([&stored] { return !stored().isEmpty(); });
        break;
    case LinkClosedAfterStore:
        fault = UserCentreFault(UserCentreFault::StoredClose);
        break;
    case LinkStoredAfterTheCheck:
    case LinkNewMenu:
        fault = UserCentreFault(UserCentreFault::Hold);
        // Nothing is stored while the add is held, so the sign that it has arrived is the held
        // request itself.
        shortWaitUntil([this] { return m_session->server.heldRequests() > 0; });
        break;
    }
    // One use only: the second attempt has to meet a working user centre.
    fault.times = 1;
    m_session->server.setFault(QStringLiteral("accountandgroup/add"), fault);
    // A failed check returns from the test early; the guard then still frees a request the server
    // is holding.
    auto release = qScopeGuard([this] { m_session->server.releaseHeld(); });
    // Asked whether to add again while the first add may still be stored, the user waits for it.
    m_answer = QMessageBox::No;
    // Refills the submenu each time and looks the entry up anew, as opening the menu again would.
    const auto addFromMenu = [this] {
        groupActions(QStringLiteral("添加至账户组"));
        entry(submenu(QStringLiteral("添加至账户组")), QStringLiteral("本地组"))->trigger();
    };
    select(5);
    addFromMenu();
    const QString success = QStringLiteral("加入账户组/成功");
    const QString unsure =
        QStringLiteral("加入账户组出错/服务器端发生错误，账户10001005加入“本地组”可能已经保存，再次添加时会先核对");
    QStringList expected;
    switch (LinkFailure(failure)) {
    // A plain refusal leaves nothing stored and nothing in doubt, so the second add goes through
    // without a question.
    case LinkRefused:
        QVERIFY(stored().isEmpty());
        addFromMenu();
        expected << "加入账户组出错/服务器内部错误" << success;
        break;
    // The link was stored although the reply did not arrive in time. The read-back finds it, so
    // one success box is the whole story and no second attempt is needed.
    case LinkReplyLost:
    case LinkClosedAfterStore:
    case LinkReplyAfterTimeOut:
        expected << success;
        break;
    case LinkStoredAfterTheCheck:
        // Again while the add still waits at the user centre: the user is asked, and waits.
        addFromMenu();
        // The No must not have sent anything, and the first add is still held, so there is no link
        // yet. After the release the third attempt finds the stored link and reports success.
        QVERIFY(stored().isEmpty());
        m_session->server.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(stored().size(), 1, 15000);
        addFromMenu();
        expected << unsure
                 << "加入账户组/上次把此账户加入账户组没有收到用户中心的答复，现在还没有保存，但稍后仍可能保存。"
                    "再次加入，它可能保存两次。仍要再次加入吗？"
                 << success;
        break;
    case LinkNewMenu:
        // Released before the second attempt, so that attempt finds the link and succeeds without
        // asking.
        m_session->server.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(stored().size(), 1, 15000);
        addFromMenu();
        expected << unsure << success;
        break;
    }
    QCOMPARE(boxTexts(), expected);
    const QStringList ids = stored();
    QCOMPARE(ids.size(), 1);
    // Collects every cached link of the pair, not just the first, so that a link filed twice would
    // show up as a difference from the one stored id.
    QStringList filed;
    for (const MRVAccountAndGroupField &link : MRVUserAccountAndGroupManager::instance()->getAccountAndGroupFieldList()) {
        if (link.accountId == 5 && link.accountGroupId == 2)
            filed << QString::number(link.id);
    }
    QCOMPARE(filed, ids);
}

// Walks through the group views in one session: entering, leaving, groups with nothing to show,
// and removing accounts. After each step the rows, the tab title, the menu entries and the hub's
// ticks are checked together, because they are separate pieces of state that have to change as
// one.
void TestAccountMaintenance::switchLeaveAndRemove()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QSignalSpy selected(m_tab, &TabWidgetAccountAccount::selectedAccountChanged);
    groupActions(QStringLiteral("切换账户组"));
    QMenu *switchMenu = submenu(QStringLiteral("切换账户组"));
    entry(switchMenu, QStringLiteral("云端组"))->trigger();
    QCOMPARE(shownIds(), (QList<qint64>{1, 2}));
    QCOMPARE(title(), QStringLiteral("云端组"));
    QCOMPARE(m_tab->shownGroup().id, qint64(1));
    QVERIFY(entry(m_tab->contextMenu(), QStringLiteral("退出账户组"))->isEnabled());
    QVERIFY(entry(m_tab->contextMenu(), QStringLiteral("移除此账户组中账号"))->isEnabled());
    QVERIFY(!entry(m_tab->contextMenu(), QStringLiteral("删除"))->isEnabled());
    // Entering a view also moves the hub's ticks: the group's accounts are ticked and those
    // outside it are not.
    QVERIFY(hub->findTraderDataByAccountID(1)->checked && hub->findTraderDataByAccountID(2)->checked);
    QVERIFY(!hub->findTraderDataByAccountID(3)->checked);
    QCOMPARE(selected.last().at(0).value<QList<MRVHttpAccount>>().size(), 2);

    // "退出账户组" ticks all again, under the tab's own title.
    entry(m_tab->contextMenu(), QStringLiteral("退出账户组"))->trigger();
    QCOMPARE(shownIds().size(), 8);
    QCOMPARE(title(), QStringLiteral("账号"));
    QCOMPARE(m_tab->shownGroup().accountGroupName, QString());
    QVERIFY(hub->findTraderDataByAccountID(3)->checked);
    QVERIFY(!entry(m_tab->contextMenu(), QStringLiteral("退出账户组"))->isEnabled());
    QVERIFY(entry(m_tab->contextMenu(), QStringLiteral("删除"))->isEnabled());

    // A group whose linked account is not in the hub shows an empty table; one without links does nothing.
    MRVUserAccountGroupManager *groups = MRVUserAccountGroupManager::instance();
    // These two groups and the link to account 999 are put into the caches only, with ids the
    // fixture does not use. They stand for a group with a link that leads to no known account, and
    // a group with no link.
    MRVAccountGroupField ghost;
    ghost.id = 77;
    ghost.accountGroupName = QStringLiteral("旧组");
    groups->addAccountGroupField(ghost);
    MRVAccountGroupField bare;
    bare.id = 78;
    bare.accountGroupName = QStringLiteral("空组");
    groups->addAccountGroupField(bare);
    MRVAccountAndGroupField gone;
    gone.id = 900;
    gone.accountId = 999;
    gone.accountGroupId = 77;
    MRVUserAccountAndGroupManager::instance()->addAccountAndGroupField(gone);
    groupActions(QStringLiteral("切换账户组"));
    entry(switchMenu, QStringLiteral("空组"))->trigger();
    QCOMPARE(shownIds().size(), 8);
    QCOMPARE(title(), QStringLiteral("账号"));
    entry(switchMenu, QStringLiteral("旧组"))->trigger();
    QVERIFY(shownIds().isEmpty());
    QCOMPARE(title(), QStringLiteral("旧组"));

    // Removing the last account of the group on show returns to all accounts; the group stays shown.
    entry(switchMenu, QStringLiteral("本地组"))->trigger();
    QCOMPARE(shownIds(), QList<qint64>{3});
    m_answer = QMessageBox::No;
    select(3);
    entry(m_tab->contextMenu(), QStringLiteral("移除此账户组中账号"))->trigger();
    QCOMPARE(boxTexts(), QStringList{"移除/确定要移除该账户吗?"});
    QCOMPARE(shownIds(), QList<qint64>{3});
    m_answer = QMessageBox::Yes;
    m_boxes.clear();
    // Cleared after the refused confirmation, so the single DELETE compared below belongs to the
    // confirmed removal.
    m_session->server.clearRequestLog();
    select(3);
    entry(m_tab->contextMenu(), QStringLiteral("移除此账户组中账号"))->trigger();
    QCOMPARE(boxTexts(), (QStringList{"移除/确定要移除该账户吗?", "移除账户组中的一条账户/移除成功"}));
    QCOMPARE(userCentreCalls(QStringLiteral("accountandgroup")), QStringList{"DELETE accountandgroup/deletebyid/3"});
    QCOMPARE(shownIds().size(), 8);
    QCOMPARE(title(), QStringLiteral("账号"));
    // The tab still remembers 本地组 although all accounts are on show again. The remembered group
    // therefore does not tell whether a view is on; the title and the menu entries do.
    QCOMPARE(m_tab->shownGroup().id, qint64(2));
    QVERIFY(!entry(m_tab->contextMenu(), QStringLiteral("移除此账户组中账号"))->isEnabled());

    // In a group of two, a removal keeps the group's other account on show; a refusal keeps both.
    entry(switchMenu, QStringLiteral("云端组"))->trigger();
    m_boxes.clear();
    // Answers with an error code and no message, so the box has to supply a text of its own.
    m_session->server.setFault(QStringLiteral("accountandgroup/deletebyid"), UserCentreFault(UserCentreFault::CodeWithoutMessage));
    select(1);
    entry(m_tab->contextMenu(), QStringLiteral("移除此账户组中账号"))->trigger();
    QCOMPARE(boxTexts().last(), QStringLiteral("移除账户组中的一条账户错误/未能收到服务器端的响应"));
    QCOMPARE(shownIds(), (QList<qint64>{1, 2}));
    m_session->server.clearFaults();
    select(1);
    entry(m_tab->contextMenu(), QStringLiteral("移除此账户组中账号"))->trigger();
    QCOMPARE(shownIds(), QList<qint64>{2});
    // A removed account loses its tick along with its row; it does not stay ticked out of sight.
    QVERIFY(!hub->findTraderDataByAccountID(1)->checked);
    QCOMPARE(title(), QStringLiteral("云端组"));
}

// The group delete makes two calls, the group first and its links second. The first part lets only
// the second call fail and checks the state in between: the group and its view are gone, while the
// links stay cached as the user centre still has them.
void TestAccountMaintenance::groupDeleteWithFailedLinkDelete()
{
    groupActions(QStringLiteral("切换账户组"));
    entry(submenu(QStringLiteral("切换账户组")), QStringLiteral("云端组"))->trigger();
    groupActions(QStringLiteral("删除账户组"));
    // Taken from the delete submenu, which has its own actions with the same texts as the switch
    // submenu.
    QAction *doomed = entry(submenu(QStringLiteral("删除账户组")), QStringLiteral("云端组"));
    m_session->server.setFault(QStringLiteral("accountandgroup/deletebyaccountgroupid"), UserCentreFault(UserCentreFault::Status));
    m_session->server.clearRequestLog();
    doomed->trigger();
    // The failure alone: no success follows it.
    QCOMPARE(boxTexts(), (QStringList{"删除/确定要删除该账户组名称吗?", "删除账户组名称关联账户域时错误/服务器端发生错误"}));
    QCOMPARE(m_boxes.at(1).kind, MRVMessageBox::Critical);
    QCOMPARE(userCentreCalls(QStringLiteral("account")),
             (QStringList{"DELETE accountgroup/delete/1", "DELETE accountandgroup/deletebyaccountgroupid/1/1"}));
    // The group is gone, and its view with it.
    QCOMPARE(MRVUserAccountGroupManager::instance()->getAccountGroupFieldList().size(), 1);
    QCOMPARE(m_tab->shownGroup().id, qint64(0));
    // The links the user centre kept stay in the cache as well.
    auto cachedLinksOf = [](qint64 groupId) {
        // Counts the cached links of one group, to be compared with what the user centre kept.
        int n = 0;
        for (const MRVAccountAndGroupField &l : MRVUserAccountAndGroupManager::instance()->getAccountAndGroupFieldList())
            n += l.accountGroupId == groupId ? 1 : 0;
        return n;
    };
    QCOMPARE(cachedLinksOf(1), 2);
    QCOMPARE(shownIds().size(), 8);
    QCOMPARE(title(), QStringLiteral("账号"));
    QVERIFY(!entry(m_tab->contextMenu(), QStringLiteral("退出账户组"))->isEnabled());
    QVERIFY(!entry(m_tab->contextMenu(), QStringLiteral("移除此账户组中账号"))->isEnabled());

    // A refused group delete changes nothing; a group without links asks nothing about links.
    m_boxes.clear();
    groupActions(QStringLiteral("删除账户组"));
    QAction *local = entry(submenu(QStringLiteral("删除账户组")), QStringLiteral("本地组"));
    m_session->server.setFault(QStringLiteral("accountgroup/delete"), UserCentreFault(UserCentreFault::CodeWithMessage));
    local->trigger();
    QCOMPARE(boxTexts().last(), QStringLiteral("删除账户组名称错误/服务器内部错误"));
    QCOMPARE(MRVUserAccountGroupManager::instance()->getAccountGroupFieldList().size(), 1);

    // Accepted with its link: both gone from the caches and the user centre.
    m_session->server.clearFaults();
    m_boxes.clear();
    // The same action works a second time because the refused delete left its group in the cache.
    local->trigger();
    QCOMPARE(boxTexts(), (QStringList{"删除/确定要删除该账户组名称吗?", "删除账户组名称/删除删除账户组名称成功",
                                      "删除账户组名称/成功"}));
    QVERIFY(MRVUserAccountGroupManager::instance()->getAccountGroupFieldList().isEmpty());
    QCOMPARE(cachedLinksOf(2), 0);
    QVERIFY(m_session->select(QStringLiteral("SELECT id FROM uc_account_and_group WHERE accountGroupId = 2")).isEmpty());
}

// Compares three views of the ticks after every change: the check boxes, the accounts the order
// windows would load from the hub, and the list in the last selectedAccountChanged signal.
void TestAccountMaintenance::ticksSurviveAccountChanges()
{
    // The accounts the order windows send to: those they load as ticked.
    auto hubTicked = [] {
        // A new object for each call, so the result is the hub's state at that moment and not an
        // earlier load.
        MRVAccountVolumeLimits orderWindowAccounts;
        orderWindowAccounts.loadCheckedAccounts();
        return orderWindowAccounts.accountIds();
    };
    auto addFromTheMenu = [this](const QString &name) {
        // The handler takes the name by value and is set before the menu entry is triggered, since
        // the dialog runs inside that trigger.
        whenModal<AccountInputDialog>([name](AccountInputDialog *dialog) {
            dialog->form()->edtAccount->setText(name);
            dialog->form()->edtPassword->setText(QStringLiteral("pw"));
            dialog->form()->okButton->click();
        });
        entry(m_tab->contextMenu(), QStringLiteral("新增账户"))->trigger();
    };
    QSignalSpy selected(m_tab, &TabWidgetAccountAccount::selectedAccountChanged);

    // All accounts on show: account 2 unticked stays so when an account is added; the new one comes
    // ticked. The order windows take the hub's ticked accounts.
    table()->item(m_tab->rowOfAccountId(2), 0)->setCheckState(Qt::Unchecked);
    addFromTheMenu(QStringLiteral("90011"));
    const qint64 added = m_tab->rows().last().account.id;
    QCOMPARE(m_tab->rows().last().account.accountName, QStringLiteral("90011"));
    QCOMPARE(table()->item(m_tab->rowOfAccountId(2), 0)->checkState(), Qt::Unchecked);
    QVERIFY(!hubTicked().contains(2));
    QVERIFY(hubTicked().contains(added) && hubTicked().contains(1));
    QVERIFY(!idsOf(selected.last().at(0).value<QList<MRVHttpAccount>>()).contains(2));

    // A group view stays the group's: an account added meanwhile neither joins the table nor is
    // ticked, and the user's untick holds.
    groupActions(QStringLiteral("切换账户组"));
    entry(submenu(QStringLiteral("切换账户组")), QStringLiteral("云端组"))->trigger();
    table()->item(m_tab->rowOfAccountId(1), 0)->setCheckState(Qt::Unchecked);
    addFromTheMenu(QStringLiteral("90012"));
    QCOMPARE(shownIds(), (QList<qint64>{1, 2}));
    QCOMPARE(title(), QStringLiteral("云端组"));
    QVERIFY(entry(m_tab->contextMenu(), QStringLiteral("退出账户组"))->isEnabled());
    // The view ticked accounts 1 and 2 and the user unticked 1, so 2 alone is left; neither the
    // accounts outside the view nor the one just added may appear.
    QCOMPARE(hubTicked(), QList<qint64>{2});
    QCOMPARE(idsOf(selected.last().at(0).value<QList<MRVHttpAccount>>()), QList<qint64>{2});

    // Deleting the group's accounts ends the view visibly. The accounts it hid keep the hub's
    // untick; only the one added meanwhile, which the user never had in the table, comes ticked.
    const qint64 addedInTheView = MRVTraderDataManager::getInstance()->getAllAccounts().last().id;
    for (qint64 id : {1, 2}) {
        select(id);
        // The slot is called directly, because switching to a group view disables the menu's
        // delete entry.
        m_tab->traderDeleteActionTriggeredSlot(false);
    }
    // Eight from the fixture and two added make ten; accounts 1 and 2 were deleted, which leaves
    // eight.
    QCOMPARE(shownIds().size(), 8);
    QCOMPARE(title(), QStringLiteral("账号"));
    QVERIFY(!entry(m_tab->contextMenu(), QStringLiteral("退出账户组"))->isEnabled());
    QCOMPARE(hubTicked(), QList<qint64>{addedInTheView});
    QCOMPARE(idsOf(selected.last().at(0).value<QList<MRVHttpAccount>>()), QList<qint64>{addedInTheView});
    for (const AccountTableRow &r : m_tab->rows()) {
        const Qt::CheckState box = table()->item(m_tab->rowOfAccountId(r.account.id), 0)->checkState();
        QCOMPARE(box, r.account.id == addedInTheView ? Qt::Checked : Qt::Unchecked);
    }
}

// Follows the ticks as far as the trade server: after a group view has ended, an order has to go
// to exactly the accounts that are still ticked.
void TestAccountMaintenance::anEndedGroupViewKeepsTheTicksAtThePeers()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const QString instrument = QStringLiteral("rb2605"); // known to the trade server's accounts
    auto booked = [this](const QString &name) {
        int n = 0;
        // The order books belong to the peers' thread, so the count is taken there and handed back
        // through n.
        m_sim.onPeers([&](sim::SimPeers &) { n = m_tradeAccounts->book(name)->orders().size(); });
        return n;
    };
    auto startAndWait = [hub](const QList<MRVHttpAccount> &accounts) {
        hub->startInitAccounts(accounts);
        for (const MRVHttpAccount &a : accounts)
            QTRY_COMPARE_WITH_TIMEOUT(int(hub->findTraderDataByAccountID(a.id)->status), 5, 20000);
    };
    const MRVHttpAccount first = hub->findTraderDataByAccountID(1)->account;
    // Account 2 is started as well. If it were not running, the missing order at the end would
    // prove nothing about its tick.
    startAndWait({first, hub->findTraderDataByAccountID(2)->account});

    // 云端组 (accounts 1 and 2) on show, 2 unticked, then the group deleted: its view ends at once.
    groupActions(QStringLiteral("切换账户组"));
    entry(submenu(QStringLiteral("切换账户组")), QStringLiteral("云端组"))->trigger();
    table()->item(m_tab->rowOfAccountId(2), 0)->setCheckState(Qt::Unchecked);
    groupActions(QStringLiteral("删除账户组"));
    entry(submenu(QStringLiteral("删除账户组")), QStringLiteral("云端组"))->trigger();
    QCOMPARE(boxTexts().last(), QStringLiteral("删除账户组名称/成功"));
    QCOMPARE(shownIds().size(), 8);
    QCOMPARE(title(), QStringLiteral("账号"));
    QVERIFY(!entry(m_tab->contextMenu(), QStringLiteral("退出账户组"))->isEnabled());

    // A new account comes ticked; the accounts the view left unticked stay so.
    MRVHttpAccount added = first;
    added.id = 9010;
    added.accountName = QStringLiteral("80001010");
    added.accountPassword = QStringLiteral("cloud-1010");
    added.memo.clear();
    hub->addAccount(added);
    startAndWait({added});
    QCOMPARE(table()->item(m_tab->rowOfAccountId(9010), 0)->checkState(), Qt::Checked);
    QCOMPARE(table()->item(m_tab->rowOfAccountId(2), 0)->checkState(), Qt::Unchecked);
    QCOMPARE(table()->item(m_tab->rowOfAccountId(3), 0)->checkState(), Qt::Unchecked);

    // An order window's next order reaches accounts 1 and 9010, not 2.
    const int before1 = booked(QStringLiteral("80001001"));
    const int before2 = booked(QStringLiteral("80001002"));
    const int before10 = booked(QStringLiteral("80001010"));
    QStringList refusals;
    QStringList sentTo;
    MRVOrderFanOut::Params params = MRVOrderFanOut::orderWindowParams();
    // Notes the account of each leg as it is about to be sent. This shows the chosen accounts at
    // once, before the server's books confirm them.
    params.beforeRequest = [&sentTo](const MRVFanOutLeg &leg) { sentTo << leg.accountId; };
    params.refuse = [&refusals](const QString &title, const QString &text) { refusals << title + '/' + text; };
    MRVOrderFanOut fan(params);
    MRVAccountVolumeLimits orderWindowAccounts;
    orderWindowAccounts.loadCheckedAccounts();
    MRVOrderFanOut::Order order;
    order.instrument.instrument.m_instrumentID = instrument;
    order.price = 3500;
    order.volume = 1;
    QVERIFY2(fan.send(order, orderWindowAccounts.accounts(), false), qPrintable(refusals.join(',')));
    QCOMPARE(sentTo, (QStringList{"1", "9010"}));
    QTRY_COMPARE_WITH_TIMEOUT(booked(QStringLiteral("80001001")), before1 + 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(booked(QStringLiteral("80001010")), before10 + 1, 20000);
    // Read after the other two orders have arrived, and compared with the count from before the
    // send.
    QCOMPARE(booked(QStringLiteral("80001002")), before2);
}

void TestAccountMaintenance::logoutEndsTheGroupView()
{
    groupActions(QStringLiteral("切换账户组"));
    entry(submenu(QStringLiteral("切换账户组")), QStringLiteral("云端组"))->trigger();
    QCOMPARE(title(), QStringLiteral("云端组"));
    // The logout signal alone has to end the view; the hub still holds its accounts at this point
    // and is cleared further down.
    MRVUserManager::instance()->emitCustomLogout(MultipleAccountLogin);
    // The next user sees neither the group's name nor its actions.
    QCOMPARE(title(), QStringLiteral("账号"));
    QCOMPARE(m_tab->shownGroup().accountGroupName, QString());
    QVERIFY(!entry(m_tab->contextMenu(), QStringLiteral("退出账户组"))->isEnabled());
    QVERIFY(!entry(m_tab->contextMenu(), QStringLiteral("移除此账户组中账号"))->isEnabled());
    // A new account list is all of the accounts.
    MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
    // Stands for the next login: the list is fetched again and loaded into the hub, and no filter
    // from the old view may reduce it.
    const MRVHttpAccountListResult accounts =
        MRVHttpUserCenter::getAccount(QString::number(UserCentreSession::userId), m_session->token);
    MRVTraderDataManager::getInstance()->addAccountInit(accounts.data, {});
    QCOMPARE(shownIds().size(), accounts.data.size());
}

void TestAccountMaintenance::accountMenuCallsLockInput_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("action");
    QTest::newRow("account delete") << "account/delete" << "删除";
    QTest::newRow("link delete") << "accountandgroup/deletebyid" << "删除";
    QTest::newRow("remove from group") << "accountandgroup/deletebyid" << "移除此账户组中账号";
    QTest::newRow("group links delete") << "accountandgroup/deletebyaccountgroupid" << "删除账户组";
}

// Holds one call of each menu action at the user centre and checks from a timer that the loading
// indicator is the active modal widget meanwhile. The timer can run because the waiting call keeps
// processing events.
void TestAccountMaintenance::accountMenuCallsLockInput()
{
    QFETCH(QString, path);
    QFETCH(QString, action);
    // While the user centre holds the call, input is locked: "退出账户组" and the rest cannot run.
    m_window->show();
    groupActions(QStringLiteral("切换账户组"));
    // The delete rows work from the full table, as the delete entry is disabled in a group view.
    // The others start from the view of 本地组, which the removal needs.
    if (action != QStringLiteral("删除")) {
        entry(submenu(QStringLiteral("切换账户组")), QStringLiteral("本地组"))->trigger();
        QCOMPARE(shownIds(), QList<qint64>{3});
    }
    select(3);
    m_session->server.setFault(path, UserCentreFault(UserCentreFault::Hold));
    int held = 0;
    bool locked = true;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (m_session->server.heldRequests() == 0)
            return;
        // Counted so that the test cannot pass without a held call. The flag starts as true and is
        // combined with each observation, so a single call without the indicator makes it false
        // for good.
        ++held;
        locked = locked && qobject_cast<LoadingWidget *>(QApplication::activeModalWidget()) != nullptr;
        // Lets the call finish; otherwise the action below would wait until its time-out.
        m_session->server.releaseHeld();
    });
    poll.start(10);
    if (action == QStringLiteral("删除账户组")) {
        groupActions(action);
        entry(submenu(action), QStringLiteral("本地组"))->trigger();
    } else if (action == QStringLiteral("删除")) {
        m_tab->traderDeleteActionTriggeredSlot(false);
    } else {
        entry(m_tab->contextMenu(), action)->trigger();
    }
    poll.stop();
    m_session->server.clearFaults();
    QVERIFY2(held > 0, qPrintable(boxTexts().join('\n')));
    QVERIFY(locked);
    QVERIFY(!QApplication::activeModalWidget());
}

namespace {

// The order matters: menuActsOnItsAccountWhateverTheRowsDo uses the values as indexes into its
// list of menu texts, so a new action has to be added in the same place in both.
enum class MenuAction { Start, Stop, Delete, Edit, Settlement, AddToGroup, RemoveFromGroup, CloudRisk };
// What happens to the target's row: it moves to the end so that another account takes its place,
// its account leaves the hub, or only the selection is lost.
enum class RowsChange { Moved, Removed, Unselected };
// The moment of the change, measured against the right click and the action it leads to.
enum class When { BeforeTheMenu, MenuOpen, FirstBoxOpen };

} // namespace

// The enums are columns of the data table. The macro needs global scope, so it stands outside the
// unnamed namespace.
Q_DECLARE_METATYPE(MenuAction)
Q_DECLARE_METATYPE(RowsChange)
Q_DECLARE_METATYPE(When)

void TestAccountMaintenance::menuActsOnItsAccountWhateverTheRowsDo_data()
{
    QTest::addColumn<MenuAction>("action");
    QTest::addColumn<RowsChange>("change");
    QTest::addColumn<When>("when");
    // Eight actions, three changes and three moments make 72 combinations. The eight with the
    // selection cleared before the menu are skipped, which leaves 64 rows.
    const QList<QPair<MenuAction, const char *>> actions = {
        {MenuAction::Start, "启动"},          {MenuAction::Stop, "停止"},
        {MenuAction::Delete, "删除"},         {MenuAction::Edit, "编辑"},
        {MenuAction::Settlement, "查询结算信息"}, {MenuAction::AddToGroup, "添加至账户组"},
        {MenuAction::RemoveFromGroup, "移除此账户组中账号"}, {MenuAction::CloudRisk, "加载风控规则(云端)"}};
    const QList<QPair<RowsChange, const char *>> changes = {{RowsChange::Moved, "row moved"},
                                                            {RowsChange::Removed, "account removed"},
                                                            {RowsChange::Unselected, "selection cleared"}};
    const QList<QPair<When, const char *>> whens = {{When::BeforeTheMenu, "before the menu"},
                                                    {When::MenuOpen, "menu open"},
                                                    {When::FirstBoxOpen, "first box open"}};
    for (const auto &a : actions) {
        for (const auto &c : changes) {
            for (const auto &w : whens) {
                // A selection cleared before the right click opens no menu: the click chooses anew.
                if (c.first == RowsChange::Unselected && w.first == When::BeforeTheMenu)
                    continue;
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 %3").arg(QString::fromUtf8(a.second), c.second, w.second)))
                    << a.first << c.first << w.first;
            }
        }
    }
}

// The rows rebuilt by a push, or the selection cleared by the positions tab's choice, before the
// menu, while it is open or while the action's first box is up: the action acts on the account whose row was chosen, never on the one that took its row, and
// an account that left the table is said to be unchosen.
void TestAccountMaintenance::menuActsOnItsAccountWhateverTheRowsDo()
{
    QFETCH(MenuAction, action);
    QFETCH(RowsChange, change);
    QFETCH(When, when);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const qint64 target = 1;
    // An account can be removed only from a group on show, and 云端组 holds the target and a second
    // account to take its row.
    if (action == MenuAction::RemoveFromGroup) {
        groupActions(QStringLiteral("切换账户组"));
        entry(submenu(QStringLiteral("切换账户组")), QStringLiteral("云端组"))->trigger();
    }
    // Stop and the statements are offered for a running account only.
    if (action == MenuAction::Stop || action == MenuAction::Settlement)
        hub->slotTraderStatusChanged(QString::number(target), TraderStatusConfirmed);
    const int targetRow = m_tab->rowOfAccountId(target);
    // A following row is required: without a neighbour to slip into the target's place, the test
    // could not tell a right choice from a wrong one.
    QVERIFY(targetRow >= 0 && targetRow + 1 < m_tab->rows().size());
    // Both names are read before anything moves, because afterwards the same row numbers lead to
    // other accounts.
    const QString targetName = m_tab->getAccountAt(targetRow).accountName;
    // The account the target's row shows once the target moved to the end.
    const QString otherName = m_tab->getAccountAt(targetRow + 1).accountName;
    // Captures by value what it needs, since it may be run later from the presenter through
    // m_atNextBox.
    const auto changeRows = [this, hub, change, target] {
        if (change == RowsChange::Removed) {
            QVERIFY(hub->removeAccount(hub->findTraderDataByAccountID(target)->account));
            return;
        }
        // The positions tab's refill loses its own selection and tells the table, which clears its.
        if (change == RowsChange::Unselected) {
            m_tab->highlightPositionAccounts({});
            return;
        }
        // Rebuilds the list with the target at its end. With the rows 1, 2, 3 the table becomes 2,
        // 3, 1, so the row that was chosen now shows account 2.
        QList<MRVHttpAccount> shown;
        MRVHttpAccount moved;
        for (const AccountTableRow &r : m_tab->rows()) {
            if (r.account.id == target)
                moved = r.account;
            else
                shown << r.account;
        }
        m_tab->accountChangedSlot(shown << moved, false);
    };

    // What the action did, in lines naming the accounts: boxes, log lines, the dialogs it opened (each
    // closed at once) and the group links it filed.
    UserLogRecorder userLog;
    QStringList dialogs;
    QTimer closer;
    // Closes the dialogs an action opens and notes their class name, labels and input texts first.
    // The class name is what actedOn later looks for in the case of the settlement and risk
    // dialogs.
    connect(&closer, &QTimer::timeout, [this, &dialogs] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        QStringList texts{QString::fromLatin1(dialog->metaObject()->className())};
        // The statement is asked for the account it expects, and that id is turned into a name, so
        // its line can be searched like the others.
        if (auto *statement = qobject_cast<SettlementInfoDetail *>(dialog))
            texts << m_tab->getAccountAt(m_tab->rowOfAccountId(statement->expectedAccountId())).accountName;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            texts << label->text();
        for (const QLineEdit *edit : dialog->findChildren<QLineEdit *>())
            texts << edit->text();
        dialogs << texts.join(QLatin1Char(' '));
        dialog->reject();
    });
    closer.start(5);
    const auto evidence = [&] {
        QStringList lines = boxTexts() + userLog.lines() + dialogs;
        for (const MRVAccountAndGroupField &link : MRVUserAccountAndGroupManager::instance()->getAccountAndGroupFieldList()) {
            // The target is not in 本地组 at the start, so a line with its name here means that the
            // add was filed.
            if (link.accountGroupName == QStringLiteral("本地组"))
                lines << QStringLiteral("link ") + link.accountName;
        }
        return lines;
    };
    // Each action leaves its trace in a different place, so a marker picks the kind of line: a log
    // line, a dialog or a link. Marker and name have to be in the same line; a name that turns up
    // elsewhere does not count as acted on.
    const auto actedOn = [&](const QString &name) {
        QString marker;
        switch (action) {
        case MenuAction::Start: marker = QStringLiteral("启动的账户名为"); break;
        case MenuAction::Stop: marker = QStringLiteral("停止的账户名为"); break;
        case MenuAction::Delete: marker = QStringLiteral("删除的账户名为"); break;
        case MenuAction::Edit: marker = QStringLiteral("编辑的账户名为"); break;
        case MenuAction::Settlement: marker = QStringLiteral("SettlementInfoDetail "); break;
        case MenuAction::AddToGroup: marker = QStringLiteral("link "); break;
        case MenuAction::RemoveFromGroup: marker = QStringLiteral("移除的账户名为"); break;
        case MenuAction::CloudRisk: marker = QStringLiteral("RiskApplyMainDialog "); break;
        }
        for (const QString &line : evidence()) {
            if (line.contains(marker) && line.contains(name))
                return true;
        }
        return false;
    };

    select(target);
    if (when == When::BeforeTheMenu)
        changeRows();
    bool shown = false;
    bool done = false;
    // The slot called below stays inside the open menu, so the click is queued beforehand and runs
    // from the menu's event loop. If no menu opens, it runs later with shown left false, and the
    // wait for done still ends.
    QTimer::singleShot(0, this, [&] {
        QMenu *menu = m_tab->contextMenu();
        shown = menu->isVisible();
        if (shown) {
            if (when == When::MenuOpen)
                changeRows();
            // Left for the presenter, which runs it when the action's first box appears and before
            // that box is answered.
            if (when == When::FirstBoxOpen)
                m_atNextBox = changeRows;
            // As a click does: the menu hides, then its entry is triggered.
            menu->hide();
            if (action == MenuAction::AddToGroup) {
                groupActions(QStringLiteral("添加至账户组"));
                entry(submenu(QStringLiteral("添加至账户组")), QStringLiteral("本地组"))->trigger();
            } else {
                // Indexed by MenuAction. The AddToGroup place is never read, because that action
                // is triggered through its submenu in the branch above.
                const char *texts[] = {"启动", "停止", "删除", "编辑", "查询结算信息", "", "移除此账户组中账号",
                                       "加载风控规则(云端)"};
                entry(menu, QString::fromUtf8(texts[int(action)]))->trigger();
            }
        }
        // Set after trigger() has returned, that is, after the action's boxes and dialogs are
        // closed, so waiting for it means waiting for the whole action.
        done = true;
    });
    m_tab->userAccountContextMenuRequestedSlot(QPoint());
    QTRY_VERIFY(done);
    // An action that showed no box leaves the hook set; it must not fire at a box of a later test,
    // when the locals it was made from are gone.
    m_atNextBox = nullptr;
    // The in-app log comes through its own thread, in order: a line logged now arrives after the
    // action's.
    MRVLogManager::getInstance()->addLog(LogInfo, QStringLiteral("action done"));
    QTRY_VERIFY(userLog.contains(QStringLiteral("1:action done")));
    const QString said = evidence().join(QLatin1Char('\n'));
    // Holds for every combination: whatever happened to the rows, the neighbour is not touched.
    QVERIFY2(!actedOn(otherName), qPrintable(said));
    // As long as the account exists, a moved row or a lost selection must not stop the action, so
    // the menu has to open and the target has to be acted on.
    if (change != RowsChange::Removed) {
        QVERIFY2(shown, "no menu for the chosen row");
        QVERIFY2(actedOn(targetName), qPrintable(said));
    } else if (when == When::MenuOpen) {
        // The account left while its menu was open, so the action has nothing to work on and must
        // say so with one of the "未选中" boxes.
        QVERIFY2(boxTexts().join(QLatin1Char(' ')).contains(QStringLiteral("选中")), qPrintable(said));
    }
    closer.stop();
}

// Saves pictures of the three menus. Each is opened with popup(), which returns at once, so it can
// be grabbed while it is on show; the group entries are filled by hand beforehand.
void TestAccountMaintenance::screenshots()
{
    groupActions(QStringLiteral("切换账户组"));
    select(1);
    m_tab->updateMenuFor(m_tab->rowOfAccountId(1));
    auto shoot = [](QWidget *w, const char *name) {
        // Waits until the window system has shown the menu, since a grab before that could catch
        // an unfinished picture.
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(w->grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name))));
    };
    QMenu *menu = m_tab->contextMenu();
    menu->popup(QPoint(10, 10));
    shoot(menu, "account-table-menu");
    QMenu *switchMenu = submenu(QStringLiteral("切换账户组"));
    switchMenu->popup(QPoint(10, 10));
    shoot(switchMenu, "account-table-switch-group-menu");
    switchMenu->hide();
    menu->hide();
    emit m_tab->quickStartGroupMenu()->aboutToShow();
    m_tab->quickStartGroupMenu()->popup(QPoint(10, 10));
    shoot(m_tab->quickStartGroupMenu(), "quick-start-group-menu");
    m_tab->quickStartGroupMenu()->hide();
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_MAIN(TestAccountMaintenance)
#include "tst_accountmaintenance.moc"
