/*
 * Runs the hub, the delayed-order timer and the user log against a simulated trade server that
 * lives on its own thread. initTestCase logs in one account, and the slots then run in declaration
 * order and build on each other: the account has to stay up until the automatic logout stops it,
 * and only then can it be removed and a larger group started and stopped. An order goes through
 * the timer, a forced tick and the trader to the simulated server, whose answer a script or risk
 * rule has fixed beforehand, and the outcome is read from the user log lines.
 */
#include "manager/mrvautologinlogoutmanager.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvmasterdatamanager.h"
#include "manager/mrvorderinserttimer.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvusermanager.h"
#include "manager/mrvmetatypes.h"
#include "rest/mrvhttprestframe.h"
#include "rest/mrvhttprisk.h"
#include "sim/tradeaccounts.h"
#include "sim/usercentreroutes.h"
#include "sim/usercentreserver.h"
#include "simthread.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "trade/mrvtrader.h"
#include "trade/mrvtradermanager.h"
#include "userlogrecorder.h"
#include "quote/mrvinstrumentresolver.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QtTest>

// The hub and the delayed orders against a cloud account that really logs in to the simulated
// trade server.
class TestHubCloudPeer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void runningAccountCannotBeRemoved();
    void cloudStartFailureIsLogged();
    void delayedOrderFailureLines_data();
    void delayedOrderFailureLines();
    void refusedOrderOfTheTraderManagerIsReported();
    void riskRuleRefusesAndNotifiesInTheLogView();
    void automaticLogoutStopsTheCloudAccount();
    void stoppedAccountIsRemoved();
    void manyCloudAccountsStopTogether_data();
    void manyCloudAccountsStopTogether();

private:
    MRVTraderDataManager *hub() { return MRVTraderDataManager::getInstance(); }
    MRVOrderInsertTimer *timer() { return MRVOrderInsertTimer::getInstance(); }
    // Runs timerTriggered in the timer's own thread and returns once it has finished. A blocking
    // queued call deadlocks if the receiver lives in the calling thread, so the timer must stay on
    // another one.
    void tick() { QMetaObject::invokeMethod(timer(), "timerTriggered", Qt::BlockingQueuedConnection); }
    // Looked up again on each use, so that no pointer is held across removeAccount. It gives null
    // once the account is gone, and the waits below dereference it unchecked, so they belong
    // before the removal.
    MRVTraderDataManager::TraderData *td() { return hub()->findTraderDataByAccountID(m_account.id); }
    // Fixes the reply to one command code. Script and command are captured by value because the
    // function runs on the peers' thread. A script stays in force until clearScripts(), so a test
    // that sets one has to clear it before later orders.
    void script(quint8 command, const sim::TradeReplyScript &s)
    {
        m_sim.onPeers([command, s](sim::SimPeers &p) { p.trade().setScript(command, s); });
    }
    void clearScripts()
    {
        m_sim.onPeers([](sim::SimPeers &p) { p.trade().clearScripts(); });
    }

    // Declared first, so it is constructed before the members below and destroyed after them.
    TestWorkspace m_workspace;
    LogCapture m_log; // the whole run: the password must reach no line
    SimThread m_sim;
    // Set in initTestCase by the startPeers function and used only inside functions handed to
    // onPeers, so that no call reaches it from the test's thread.
    sim::TradeAccounts *m_accounts = nullptr; // lives on the peers' thread
    // Also the template for the other cloud accounts: they are copies with another id and name,
    // and keep its password and localRemoteType.
    MRVHttpAccount m_account;
};

void TestHubCloudPeer::initTestCase()
{
    // Comes before anything crosses a thread, since Qt can queue a signal's argument only if its
    // type is registered.
    registerSharedMetaTypes();
    m_sim.startPeers([this](sim::SimPeers &p) {
        auto *accounts = new sim::TradeAccounts(p.trade(), &p);
        m_accounts = accounts;
        accounts->addAccount(QStringLiteral("88001"), QStringLiteral("secret-pw"));
        // Names are padded to two digits, so i = 7 gives 88107 and the range is 88100 to 88139.
        // manyCloudAccountsStopTogether builds its names by the same pattern, so its count must
        // not exceed 40.
        for (int i = 0; i < 40; ++i)
            accounts->addAccount(QStringLiteral("881%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("secret-pw"));
    });
    // The port is asked from the running simulation, so this has to follow startPeers.
    MRVHttpMaster server;
    server.value1 = QStringLiteral("127.0.0.1");
    server.value2 = QString::number(m_sim.tradePort());
    MRVMasterDataManager::instance()->addTradeServers({server});
    MRVHttpMaster dez;
    dez.value1 = QStringLiteral("DEZ");
    MRVMasterDataManager::instance()->addCtpServerTypes({dez});
    QVERIFY(MRVBrokerInfoManager::getInstance()->initBrokerInfo());

    // An unanswered order is given up after this time. It must stay well below the 5000 ms that
    // refusedOrderOfTheTraderManagerIsReported waits for its log line.
    MRVTrader::setDefaultCommandTimeoutMs(500);
    MRVTraderManager *tm = MRVTraderManager::getInstance();
    tm->setStartPauseMs(0);
    tm->setStopWaitMs(20);
    tm->init();
    hub()->initConnections();
    timer()->setTickInterval(0);
    // The expected start lines in cloudStartFailureIsLogged carry the name tester given here.
    MRVUserManager::instance()->login(3, QStringLiteral("tester"), QStringLiteral("t"), QStringLiteral("r"));

    m_account.id = 501;
    m_account.accountName = QStringLiteral("88001");
    m_account.accountPassword = QStringLiteral("secret-pw");
    m_account.brokerid = QStringLiteral("9999");
    m_account.localRemoteType = 2;
    // The hub must hold the account before the start, and the wait below reads its status through
    // td().
    hub()->addAccountInit({m_account}, {});
    hub()->startInitAccounts({m_account});
    QTRY_COMPARE_WITH_TIMEOUT(int(td()->status), int(TraderStatusConfirmed), 10000);
}

void TestHubCloudPeer::runningAccountCannotBeRemoved()
{
    // A refused removal has to leave both the entry and the running count untouched, as the later
    // tests still trade on this account.
    QVERIFY(!hub()->removeAccount(m_account));
    QVERIFY(td());
    QCOMPARE(hub()->getRunningAccounts().size(), 1);
}

void TestHubCloudPeer::cloudStartFailureIsLogged()
{
    // A broker the list does not know: the trader cannot start.
    MRVHttpAccount bad = m_account;
    bad.id = 502;
    bad.accountName = QStringLiteral("bad");
    bad.brokerid = QStringLiteral("0000");
    hub()->addAccountInit({bad}, {});
    // Created before the start, so that the first line cannot be missed.
    UserLogRecorder userLog;
    hub()->startInitAccounts({bad});
    // Only the start's own lines: a line of the running account's login may still be on its way.
    QTRY_COMPARE_WITH_TIMEOUT(userLog.lines().filter(QStringLiteral("初始账户")),
                              QStringList({"1:用户tester初始账户启动，启动的账户名为bad",
                                           "3:用户tester初始账户启动部分失败，失败的账户名为bad"}),
                              5000);
    // Unlike a running account, one whose start failed can be removed. This also leaves the hub
    // with the single account the following tests expect.
    QVERIFY(hub()->removeAccount(bad));
}

// Each row pairs a command with the reply code its script returns and the two log lines that must
// follow: the start of the order, then the text for that code. In the conditional row the price
// argument is 0, and the line shows 3501 from the custom condition price and 3500 from the
// trigger.
void TestHubCloudPeer::delayedOrderFailureLines_data()
{
    QTest::addColumn<int>("kind"); // 0 order, 1 conditional order, 2 backhand
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("order") << 0 << int(sim::tradecmd::orderInsert) << -20
                           << QStringList({"1:账号88001开始(延迟)下单。rb2605 买 开仓 3500.5 2",
                                           "3:用户88001下单时返回了错误，当前风控状态禁止开仓"});
    QTest::newRow("conditional order")
        << 1 << int(sim::tradecmd::conditionOrder) << -1
        << QStringList({"1:账号88001开始条件单下单。rb2605 大于 3500 买 平今 自定义/3501 2 当日有效",
                        "3:用户88001在CTP条件单下单时返回了错误，发生了CTP通用错误"});
    QTest::newRow("backhand") << 2 << int(sim::tradecmd::closeAndBackhand) << -3
                              << QStringList({"1:账号88001开始平空仓反手下单。rb2605",
                                              "3:用户88001平仓反手下单时返回了错误，该持仓已经正在被平仓"});
}

void TestHubCloudPeer::delayedOrderFailureLines()
{
    QFETCH(int, kind);
    QFETCH(int, command);
    QFETCH(int, code);
    QFETCH(QStringList, lines);
    sim::TradeReplyScript s;
    s.code = code;
    // Set before the order is added, so that the tick already meets the scripted reply.
    script(quint8(command), s);
    UserLogRecorder userLog;
    const QString id = QString::number(m_account.id);
    if (kind == 0)
        timer()->addDelayedOrder(id, "88001", MRVInstrumentResolver::resolve("rb2605"), TradeDirectionBuy, TradeOffsetOpen, 3500.5, 2, 101,
                                 TradeOrderLimitPrice, TradeHedgeSpeculation, 1, 0, m_account);
    else if (kind == 1)
        timer()->addDelayedCTPCondOrder(id, "88001", MRVInstrumentResolver::resolve("rb2605"), TradeDirectionBuy, TradeOffsetCloseToday, 0, 2, 102,
                                        TradeOrderLimitPrice, TradeHedgeSpeculation, 1, 0, ConditionTriggerGreater,
                                        3500, ConditionPriceCustom, 3501, ConditionValidToday, m_account);
    else
        timer()->addDelayedCloseAndBackhand(id, "88001", MRVInstrumentResolver::resolve("rb2605"), 1, 2, 1, 0);
    tick();
    // Compares the complete list, so the order of the two lines counts as well as their text.
    QTRY_COMPARE_WITH_TIMEOUT(userLog.lines(), lines, 5000);
    clearScripts();
}

void TestHubCloudPeer::refusedOrderOfTheTraderManagerIsReported()
{
    // No reply within the connector's timeout: the trader manager completes with -9999, which the
    // log view tells as an order that may have reached the server, never as its refusal.
    sim::TradeReplyScript s;
    s.fault = sim::Fault::NeverAnswer;
    script(sim::tradecmd::orderInsert, s);
    UserLogRecorder userLog;
    timer()->addDelayedOrder(QString::number(m_account.id), "88001", MRVInstrumentResolver::resolve("rb2605"), TradeDirectionSell, TradeOffsetClose,
                             3400, 1, 103, TradeOrderLimitPrice, TradeHedgeSpeculation, 1, 0, m_account);
    tick();
    QTRY_COMPARE_WITH_TIMEOUT(userLog.lines(),
                              QStringList({"1:账号88001开始(延迟)下单。rb2605 卖 平仓 3400 1",
                                           "3:用户88001下单未收到应答，委托可能已送达，请以委托回报为准"}),
                              5000);
    clearScripts();
    // The fault is reset on the server by a call of its own, beside clearing the scripts, because
    // the next tests need answers again.
    m_sim.onPeers([](sim::SimPeers &p) { p.tradeServer().clearFault(); });
}

void TestHubCloudPeer::riskRuleRefusesAndNotifiesInTheLogView()
{
    // The user centre holds the running cloud account; a rule stored and applied there by the
    // terminal's own calls acts at the trade server.
    sim::UserCentreServer userCentre;
    QVERIFY(userCentre.start());
    qint64 accountId = 0;
    userCentre.withDatabase([&accountId](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("INSERT INTO uc_account (userId, accountName, accountPassword, brokerid, "
                              "localRemoteType) VALUES (1, '88001', 'x', '9999', 2)"));
        // The rule is applied to this row id, not to the hub's id 501. What ties the row to the
        // running account is the name 88001, by which the rules are looked up on the trade side.
        accountId = q.lastInsertId().toLongLong();
    });
    QVERIFY(accountId > 0);
    m_sim.onPeers([this, &userCentre](sim::SimPeers &) { sim::serveRiskRules(userCentre, *m_accounts); });
    // Declared after userCentre and therefore run before it is destroyed, also when a failing
    // check returns early. Without it the base URL and the rule would outlast this test and affect
    // later orders.
    const auto clearRules = qScopeGuard([this] {
        MRVHttpRestFrame::setBaseUrl(QString());
        m_sim.onPeers([this](sim::SimPeers &) { m_accounts->setRiskRules({}); });
    });
    MRVHttpRestFrame::setBaseUrl(userCentre.baseUrl());
    const QString token = userCentre.issueTokens(1, QStringLiteral("demo")).token;
    MRVRiskRule rule;
    rule.userId = 1;
    rule.actionType = QStringLiteral("1");
    rule.actionSubtype = QStringLiteral("DSQP");
    // This text and the 2000000 below come back in both the refusal and the notice, so the
    // expected lines change with them.
    rule.comment = QStringLiteral("止损线");
    rule.param1Value = QStringLiteral("2000000");
    rule.action1Code = QStringLiteral("OPENDENY");
    rule.action2Code = QStringLiteral("SENDRISK");
    rule.action2Param = QStringLiteral("5");
    const MRVRiskRuleResult added = MRVHttpRisk::addRiskRule(rule, token);
    QVERIFY(added.isSuccess());
    MRVRiskRuleApply apply;
    apply.userId = 1;
    // The apply refers to the id that the first call returned, hence the success check before it.
    apply.riskRuleId = added.data.id;
    apply.accountId = accountId;
    QVERIFY(MRVHttpRisk::addRiskRuleApply({apply}, token).isSuccess());
    // The count is written through a reference and returned at once, which is right only because
    // onPeers returns after its function has run.
    const auto rulesHeld = [this] {
        int held = 0;
        m_sim.onPeers([this, &held](sim::SimPeers &) { held = m_accounts->riskRules(QStringLiteral("88001")).size(); });
        return held;
    };
    // Polled because the rule may reach the trade accounts later than the call returns. An order
    // sent before that would be accepted.
    QTRY_COMPARE(rulesHeld(), 1);

    // The balance of 1000000 is below the rule's figure: the open is refused with the rule's text,
    // and the notice arrives where the trade server's notices are shown.
    UserLogRecorder userLog;
    timer()->addDelayedOrder(QString::number(m_account.id), "88001", MRVInstrumentResolver::resolve("rb2605"), TradeDirectionBuy, TradeOffsetOpen,
                             3500.5, 2, 104, TradeOrderLimitPrice, TradeHedgeSpeculation, 1, 0, m_account);
    tick();
    QTRY_COMPARE_WITH_TIMEOUT(userLog.lines().size(), 3, 5000);
    // The log manager keeps each thread's lines in order, not the order between threads: the
    // delayed order's start is the timer's, the refusal and the notice the trader's.
    QStringList lines = userLog.lines();
    // Takes the timer's line out wherever it stands and requires exactly one. Of the three lines
    // two remain, in the trader's own order: refusal at 0, notice at 1.
    QCOMPARE(lines.removeAll(QStringLiteral("1:账号88001开始(延迟)下单。rb2605 买 开仓 3500.5 2")), 1);
    QCOMPARE(lines.at(0), QStringLiteral("3:账号88001的下单发生错误(CTP报单)。rb2605 买 开仓 3500.5 2。"
                                         "风控规则禁止开仓：止损线（动态权益低于2000000元时）"));
    // A pattern is needed because the time of the notice varies. The anchors still hold the whole
    // line to the text.
    QVERIFY2(QRegularExpression(QStringLiteral("^2:用户88001收到了风控消息:风控规则提示：止损线（动态权益低于2000000元时）。"
                                               "产生时间:\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d。$"))
                 .match(lines.at(1))
                 .hasMatch(),
             qPrintable(lines.at(1)));
}

void TestHubCloudPeer::automaticLogoutStopsTheCloudAccount()
{
    MRVQuoteServerStatusModel m;
    m.year = 2026;
    m.hour = 19;
    // Feeds 19:55, 19:56 and 19:57 as successive server times, so no real clock is involved.
    for (int minute = 55; minute < 58; ++minute) {
        m.minute = qint8(minute);
        MRVAutoLoginLogoutManager::getInstance()->setQuoteServerStatus(m);
    }
    QTRY_VERIFY_WITH_TIMEOUT(td()->status == TraderStatusDisconnected || td()->status == TraderStatusNotConnected,
                             10000);
    QVERIFY(hub()->getRunningAccounts().isEmpty());

    // Inside the window a start is refused with the warning.
    QStringList shown;
    // The presenter captures a local list by reference, so it is reset straight after the start.
    // The list is compared without waiting, which requires the warning to be given within the
    // call.
    MRVTraderDataManager::setWarningPresenter([&](const QString &t, const QString &x) { shown << t + "/" + x; });
    hub()->startInitAccounts({m_account});
    MRVTraderDataManager::setWarningPresenter(nullptr);
    QCOMPARE(shown, QStringList({"无法启动/当前时间段禁止启动账户"}));
    // Gives the event loop time to show a start that began in spite of the warning.
    QTest::qWait(100);
    QVERIFY(hub()->getRunningAccounts().isEmpty());
    // Moves the server time to 12:57, outside the window. Otherwise manyCloudAccountsStopTogether
    // could not start its accounts.
    m.hour = 12;
    MRVAutoLoginLogoutManager::getInstance()->setQuoteServerStatus(m);
}

void TestHubCloudPeer::stoppedAccountIsRemoved()
{
    QSignalSpy changed(hub(), &MRVTraderDataManager::accountChanged);
    QVERIFY(hub()->removeAccount(m_account));
    QVERIFY(!hub()->findTraderDataByAccountID(m_account.id));
    QCOMPARE(changed.count(), 1);
    QVERIFY(!MRVTraderManager::getInstance()->findTrader(QString::number(m_account.id)));
    // Without this check an empty capture would let the password check below pass without proving
    // anything.
    QVERIFY(!m_log.lines().isEmpty());
    QVERIFY(!m_log.contains(QStringLiteral("secret-pw")));
}

void TestHubCloudPeer::manyCloudAccountsStopTogether_data()
{
    // Both rows use ids from 600 on, which works because each run ends with an emptied hub.
    QTest::addColumn<int>("count");
    QTest::newRow("12 accounts") << 12;
    QTest::newRow("40 accounts") << 40;
}

void TestHubCloudPeer::manyCloudAccountsStopTogether()
{
    QFETCH(int, count);
    QList<MRVHttpAccount> accounts;
    for (int i = 0; i < count; ++i) {
        MRVHttpAccount a = m_account;
        a.id = 600 + i;
        a.accountName = QStringLiteral("881%1").arg(i, 2, 10, QLatin1Char('0'));
        accounts << a;
    }
    hub()->addAccountInit(accounts, {});
    hub()->startInitAccounts(accounts);
    // All logins must be complete first, so that the stop below meets running accounts only. Each
    // account gets its own 20 seconds.
    for (const MRVHttpAccount &a : qAsConst(accounts))
        QTRY_COMPARE_WITH_TIMEOUT(int(hub()->findTraderDataByAccountID(a.id)->status), int(TraderStatusConfirmed), 20000);

    // The program's ratio of a stop's wait to the logout's bound (300 ms to 3000 ms), halved:
    // waited for one after the other, ten accounts used up the bound.
    MRVTraderManager *tm = MRVTraderManager::getInstance();
    // Waited for in turn, 12 accounts would take 12 x 150 = 1800 ms and 40 accounts 6000 ms, both
    // beyond the 1500 ms bound. Only a shared wait lets every stop succeed.
    tm->setStopWaitMs(150);
    tm->setSyncStopTimeoutMs(1500);
    UserLogRecorder userLog;
    const int running = hub()->getRunningAccounts().size();
    QVERIFY(running >= count);
    const int stopped = hub()->stopAndClearAllAccounts();
    // Put back before the checks, because a failing check leaves the function at once and the
    // manager is shared.
    tm->setStopWaitMs(20);
    tm->setSyncStopTimeoutMs(3000);
    QCOMPARE(stopped, running);
    QVERIFY(hub()->getAllAccounts().isEmpty());
    QVERIFY(userLog.lines().filter(QStringLiteral("停止失败")).isEmpty());
}

QTEST_GUILESS_MAIN(TestHubCloudPeer)
#include "tst_hubcloudpeer.moc"
