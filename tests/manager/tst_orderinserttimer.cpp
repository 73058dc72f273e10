/*
 * Queues delayed orders, conditional orders and close-and-reverse requests, steps the timer by
 * hand and checks what becomes of each: sent on, cancelled or withdrawn. The timer is a singleton
 * running in another thread, so init() stops its own ticking and drains it before each test.
 * Hardly any account here can trade, so an item that is sent on ends as a refusal in the user log,
 * and those lines, with the waiting counts and the delayedOrderRefused signal, are the evidence.
 * The lines arrive asynchronously and are waited for, while the counts are settled when a tick
 * returns. Heartbeats set the quote clock that decides whether a due item may go out.
 */
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "manager/mrvaccountcommands.h"
#include "manager/mrvautologinlogoutmanager.h"
#include "manager/mrvorderinserttimer.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/mrvmetatypes.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "trade/mrvtradermanager.h"
#include "userlogrecorder.h"
#include "quote/mrvinstrumentresolver.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>

// The quote server's clock as a heartbeat carries it.
static MRVQuoteServerStatusModel heartbeatAt(const QTime &at)
{
    // The date is the same in each heartbeat; the tests vary only the time of day.
    MRVQuoteServerStatusModel m;
    m.year = 2026;
    m.month = 12;
    m.day = 18;
    m.hour = qint8(at.hour());
    m.minute = qint8(at.minute());
    m.second = qint8(at.second());
    return m;
}

// `road` is 1 for a local account and 2 for a cloud one.
static MRVHttpAccount account(qint64 id, qint8 road, const QString &name)
{
    MRVHttpAccount a;
    a.id = id;
    a.localRemoteType = road;
    a.accountName = name;
    return a;
}

class TestOrderInsertTimer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void ticksFor_data();
    void ticksFor();
    void fixedDelayIsDueOnItsTick();
    void sameTickGoesOutInAddingOrder();
    void notReadyAccountsGetTheirStateText();
    void cancelMatchesAccountAndNumber();
    void backhands();
    void runsOnItsOwnTimer();
    void withdrawnWhenItsAccountStopsOrGoesOrTheUserLogsOut();
    void nothingGoesOutInsideTheLogoutWindow();
    void aMomentBetweenHeartbeatsCountsAsWhatItIs();

private:
    MRVOrderInsertTimer *timer() { return MRVOrderInsertTimer::getInstance(); }
    // Runs the slot in the timer's own thread and returns when it has finished, so the waiting
    // counts can be read straight afterwards. A blocking queued call would deadlock if the timer
    // lived in the calling thread.
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            QMetaObject::invokeMethod(timer(), "timerTriggered", Qt::BlockingQueuedConnection);
    }
    // Queues for a local account with a fixed delay in seconds. The ordinary order is 2 lots at
    // 3500.5, the conditional one 1 lot at 3501 once the price is above 3500; the withdrawal texts
    // expected below repeat these figures, so they must change together.
    void addLocalOrder(const QString &name, qint64 id, int customNo, int delay, bool conditional = false)
    {
        const MRVHttpAccount a = account(id, 1, name);
        if (conditional)
            timer()->addDelayedCTPCondOrder(QString::number(id), name, MRVInstrumentResolver::resolve("rb2501"), TradeDirectionBuy, TradeOffsetOpen, 0,
                                            1, customNo, TradeOrderLimitPrice, TradeHedgeSpeculation, 1, delay,
                                            ConditionTriggerGreater, 3500, ConditionPriceCustom, 3501,
                                            ConditionValidToday, a);
        else
            timer()->addDelayedOrder(QString::number(id), name, MRVInstrumentResolver::resolve("rb2501"), TradeDirectionBuy, TradeOffsetOpen, 3500.5,
                                     2, customNo, TradeOrderLimitPrice, TradeHedgeSpeculation, 1, delay, a);
    }

    // One of each delayed item, due on the next tick: an order, a conditional order and a
    // close-and-reverse of an account the hub does not know (which goes nowhere and says nothing).
    void addOneOfEach()
    {
        addLocalOrder("A", 901, 21, 0);
        addLocalOrder("Cond", 905, 22, 0, true);
        timer()->addDelayedCloseAndBackhand("999", "Gone", MRVInstrumentResolver::resolve("rb2501"), 1, 1, 1, 0);
    }
    // What addOneOfEach() leaves in the log when it is withdrawn, in this order: the orders as
    // added, then the close-and-reverse. Unlike a send, a withdrawal also reports the account that
    // the hub does not know.
    static QStringList withdrawnLines()
    {
        const QString reason = QStringLiteral("处于自动注销时段(07:55-08:30、19:55-20:30)");
        return {"2:" + reason + "，账号A的延时单不再发送：rb2501 买 3500.5 2手",
                "2:" + reason + "，账号Cond的延时条件单不再发送：rb2501 买 3501 1手",
                "2:" + reason + "，账号Gone的延时平空仓反手不再发送：rb2501"};
    }

    TestWorkspace m_workspace;
};

// The types are registered first, because a signal queued to another thread needs its argument
// types known to Qt.
void TestOrderInsertTimer::initTestCase()
{
    registerSharedMetaTypes();
    MRVTraderManager::getInstance()->init();
    MRVTraderDataManager::getInstance()->initConnections();
}

void TestOrderInsertTimer::init()
{
    // The tests drive the tick themselves.
    timer()->setTickInterval(0);
    // Two ticks make a second, so twenty drain whatever an earlier test left with a delay of up to
    // 10 s. Anything longer would show in the two counts below.
    tick(20);
    QCOMPARE(timer()->waitingOrderCount(), 0);
    QCOMPARE(timer()->waitingBackhandCount(), 0);
}

// Gives the shared timer its normal pace back.
void TestOrderInsertTimer::cleanupTestCase()
{
    timer()->setTickInterval(MRVOrderInsertTimer::defaultTickIntervalMs);
}

// A tick is half a second, so 3 s is 6 ticks. Mode 1 is exact, hence equal bounds; mode 2 draws
// from 1 to 6; an unknown mode gives -1. A delay of 0 or less means the first tick in both modes.
void TestOrderInsertTimer::ticksFor_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::newRow("after 3 s: 6 ticks") << 1 << 3 << 6 << 6;
    QTest::newRow("after 0 s: first tick") << 1 << 0 << 0 << 0;
    QTest::newRow("random within 3 s") << 2 << 3 << 1 << 6;
    QTest::newRow("random within 0 s: first tick, no division by zero") << 2 << 0 << 0 << 0;
    QTest::newRow("random within -2 s: first tick") << 2 << -2 << 0 << 0;
    QTest::newRow("other mode") << 7 << 3 << -1 << -1;
}

void TestOrderInsertTimer::ticksFor()
{
    QFETCH(int, mode);
    QFETCH(int, delay);
    QFETCH(int, low);
    QFETCH(int, high);
    // The second is read once and passed to both calls. If each read the clock itself, a change of
    // second between them could give two different draws.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const int ticks = MRVOrderInsertTimer::ticksFor(mode, delay, now);
    QVERIFY(ticks >= low && ticks <= high);
    // The accounts of one fan-out, added in the same second, draw the same moment.
    QCOMPARE(MRVOrderInsertTimer::ticksFor(mode, delay, now), ticks);
}

// 3 s is due on the sixth tick: after five the order still waits, and the next one sends it.
void TestOrderInsertTimer::fixedDelayIsDueOnItsTick()
{
    UserLogRecorder userLog;
    addLocalOrder("A", 901, 11, 3);
    tick(5);
    // Gives a line sent too early time to arrive; without the wait an empty log would prove
    // nothing.
    QTest::qWait(20);
    QVERIFY(userLog.lines().isEmpty());
    QCOMPARE(timer()->waitingOrderCount(), 1);
    tick();
    QCOMPARE(timer()->waitingOrderCount(), 0);
    QTRY_COMPARE(userLog.lines(), QStringList({"3:账户A当前状态为无效状态，无法下单"}));
}

// C is added last but has no delay, so it goes out on the first tick. A and B are both due on the
// second and keep the order in which they were added.
void TestOrderInsertTimer::sameTickGoesOutInAddingOrder()
{
    UserLogRecorder userLog;
    addLocalOrder("A", 901, 11, 1);
    addLocalOrder("B", 902, 12, 1);
    addLocalOrder("C", 903, 13, 0);
    tick();
    QTRY_COMPARE(userLog.lines().size(), 1);
    tick();
    QTRY_COMPARE(userLog.lines(), QStringList({"3:账户C当前状态为无效状态，无法下单",
                                                "3:账户A当前状态为无效状态，无法下单",
                                                "3:账户B当前状态为无效状态，无法下单"}));
}

// Both roads and both kinds of order must end in the same refusal text when the account has no
// usable state.
void TestOrderInsertTimer::notReadyAccountsGetTheirStateText()
{
    UserLogRecorder userLog;
    // A cloud account without a trader: the trader manager reports state 10.
    timer()->addDelayedOrder("904", "Cloud", MRVInstrumentResolver::resolve("rb2501"), TradeDirectionSell, TradeOffsetClose, 1, 1, 5,
                             TradeOrderLimitPrice, TradeHedgeSpeculation, 1, 0, account(904, 2, "Cloud"));
    addLocalOrder("Cond", 905, 6, 0, true);
    tick();
    QTRY_COMPARE(userLog.lines(), QStringList({"3:账户Cloud当前状态为无效状态，无法下单",
                                                "3:账户Cond当前状态为无效状态，无法下单"}));
}

void TestOrderInsertTimer::cancelMatchesAccountAndNumber()
{
    UserLogRecorder userLog;
    LogCapture log;
    // One fan-out: the same custom number on two accounts.
    addLocalOrder("A", 901, 77, 2);
    addLocalOrder("B", 902, 77, 2);
    addLocalOrder("Cond", 903, 78, 2, true);
    // The number alone is ambiguous here, so the account must match too: this takes B's order and
    // leaves A's. The repeat fails because the order is gone.
    QVERIFY(timer()->cancelDelayedOrder("902", 77));
    QVERIFY(!timer()->cancelDelayedOrder("902", 77));
    QVERIFY(log.contains(QStringLiteral("未能找到编号为77的普通单")));
    // The order exists but is of the other kind, which is logged differently from a number that is
    // not found. The next call checks the same the other way round.
    QVERIFY(!timer()->cancelDelayedOrder("903", 78));
    QVERIFY(log.contains(QStringLiteral("编号为78的延时单并非普通单")));
    QVERIFY(!timer()->cancelDelayedCTPCondOrder("901", 77));
    QVERIFY(log.contains(QStringLiteral("编号为77的延时单并非条件单")));
    QVERIFY(!timer()->cancelDelayedCTPCondOrder("903", 99));
    QVERIFY(log.contains(QStringLiteral("未能找到编号为99的条件单")));
    // A's order and the conditional one remain: the failed cancels removed nothing.
    QCOMPARE(timer()->waitingOrderCount(), 2);
    QVERIFY(timer()->cancelDelayedCTPCondOrder("903", 78));
    // 2 s is four ticks; only A's order is left to go out.
    tick(4);
    QTRY_COMPARE(userLog.lines(), QStringList({"3:账户A当前状态为无效状态，无法下单"}));
}

// Four accounts, four outcomes: L is ready but holds nothing, Held is ready with a position that
// cannot be closed, Off is a cloud account that never connected, and 999 is unknown to the hub.
void TestOrderInsertTimer::backhands()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QCOMPARE(hub->stopAndClearAllAccounts(), 0);
    hub->addAccount(account(911, 1, "L"));
    hub->addAccount(account(912, 1, "Held"));
    hub->addAccount(account(913, 2, "Off"));
    LOCTradeProcessManager *local = LOCTradeProcessManager::getInstance();
    // Emitting the local manager's own signals makes the hub see both accounts as confirmed
    // without any login.
    emit local->signalLOCTraderStatusChanged("911", TraderStatusConfirmed);
    emit local->signalLOCTraderStatusChanged("912", TraderStatusConfirmed);
    LOCInvestorPositionModel p;
    p.m_instrumentID = "rb2501";
    p.m_directionType = LOC_D_Buy;
    // Held, but split into neither today's nor yesterday's volume: nothing to close.
    p.m_position = 2;
    emit local->signalLOCTraderPositionInit("912", {p});

    UserLogRecorder userLog;
    timer()->addDelayedCloseAndBackhand("911", "L", MRVInstrumentResolver::resolve("rb2501"), 0, 1, 1, 0);
    timer()->addDelayedCloseAndBackhand("912", "Held", MRVInstrumentResolver::resolve("rb2501"), 0, 2, 1, 0);
    timer()->addDelayedCloseAndBackhand("913", "Off", MRVInstrumentResolver::resolve("rb2501"), 1, 1, 1, 0);
    timer()->addDelayedCloseAndBackhand("999", "Gone", MRVInstrumentResolver::resolve("rb2501"), 1, 1, 1, 0);
    tick();
    // Five lines from four requests: L and Held each log a start and then a failure, Off only a
    // refusal, and Gone nothing.
    QTRY_COMPARE(userLog.lines().size(), 5);
    // The worker's lines and the GUI thread's reach the log queue from two producers: their
    // relative order is not fixed.
    QStringList lines = userLog.lines();
    lines.sort();
    QStringList expected({"1:账号L开始平多仓反手下单。rb2501",
                                            "1:账号Held开始平多仓反手下单。rb2501",
                                            "3:账户Off当前状态为未连接，无法下单",
                                            "3:用户L反手下单时返回了错误，未能找到持仓",
                                            "3:用户Held反手下单时返回了错误，未能找到持仓"});
    expected.sort();
    QCOMPARE(lines, expected);
}

void TestOrderInsertTimer::runsOnItsOwnTimer()
{
    UserLogRecorder userLog;
    // A delay is counted in ticks, not in clock time: at 5 ms a tick, the 1 s delay is two ticks
    // and ends after about 10 ms.
    timer()->setTickInterval(5);
    addLocalOrder("T", 921, 1, 1);
    QTRY_COMPARE(userLog.lines(), QStringList({"3:账户T当前状态为无效状态，无法下单"}));
    timer()->setTickInterval(0);
}

void TestOrderInsertTimer::withdrawnWhenItsAccountStopsOrGoesOrTheUserLogsOut()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QCOMPARE(hub->stopAndClearAllAccounts(), 0);
    UserLogRecorder userLog;
    // The signal concerns orders and conditional orders only, so it fires four times for the six
    // withdrawals below.
    QSignalSpy rows(timer(), &MRVOrderInsertTimer::delayedOrderRefused);
    // 30 s is 60 ticks and this test never ticks, so whatever leaves the queue has been withdrawn,
    // not sent.
    addLocalOrder("A", 901, 11, 30);
    addLocalOrder("B", 902, 12, 30, true);
    addLocalOrder("C", 903, 13, 30);
    timer()->addDelayedCloseAndBackhand("901", "A", MRVInstrumentResolver::resolve("rb2501"), 0, 1, 1, 30);

    // A stop on either road takes what waits for its accounts, and nothing else. The stops' answers
    // are awaited at the end: one still on its way when the suite ends is a leak.
    int stopsAnswered = 0;
    const auto answered = [&stopsAnswered](const MRVAccountCommandResult &) { ++stopsAnswered; };
    // Takes both the order and the close-and-reverse of A: three waiting orders become two, and
    // the other count drops to zero.
    MRVAccountCommands::forRoad(MRVAccountRoad::Local)->stopAccounts({account(901, 1, "A")}, this, answered);
    QCOMPARE(timer()->waitingOrderCount(), 2);
    QCOMPARE(timer()->waitingBackhandCount(), 0);
    // B's order was queued with a local account, yet the cloud stop takes it, so the match goes by
    // account id and not by road.
    MRVAccountCommands::forRoad(MRVAccountRoad::Cloud)->stopAccounts({account(902, 2, "B")}, this, answered);
    QCOMPARE(timer()->waitingOrderCount(), 1);
    // A deleted account's go with it.
    hub->addAccount(account(903, 1, "C"));
    QVERIFY(hub->removeAccount(account(903, 1, "C")));
    QCOMPARE(timer()->waitingOrderCount(), 0);
    // The logout takes every one.
    addLocalOrder("D", 904, 14, 30);
    timer()->addDelayedCloseAndBackhand("905", "E", MRVInstrumentResolver::resolve("rb2501"), 1, 1, 1, 30);
    // D and E were never added to the hub, yet their items go too: a logout empties the queue
    // whatever the hub knows.
    QCOMPARE(hub->stopAndClearAllAccounts(), 0);
    QCOMPARE(timer()->waitingOrderCount(), 0);
    QCOMPARE(timer()->waitingBackhandCount(), 0);

    QTRY_COMPARE(userLog.lines().size(), 6);
    QStringList lines = userLog.lines();
    lines.sort();
    QStringList expected({"2:账户停止，账号A的延时单不再发送：rb2501 买 3500.5 2手",
                          "2:账户停止，账号A的延时平多仓反手不再发送：rb2501",
                          "2:账户停止，账号B的延时条件单不再发送：rb2501 买 3501 1手",
                          "2:账户删除，账号C的延时单不再发送：rb2501 买 3500.5 2手",
                          "2:用户登出，账号D的延时单不再发送：rb2501 买 3500.5 2手",
                          "2:用户登出，账号E的延时平空仓反手不再发送：rb2501"});
    expected.sort();
    QCOMPARE(lines, expected);
    // The windows' rows of the four orders learn that they went.
    QCOMPARE(rows.size(), 4);
    // The fourth argument is the text for the order's row.
    for (const QList<QVariant> &row : qAsConst(rows))
        QCOMPARE(row.at(3).toString(), QStringLiteral("已撤回"));
    QTRY_COMPARE(stopsAnswered, 2);
}

void TestOrderInsertTimer::nothingGoesOutInsideTheLogoutWindow()
{
    // No account runs, so the heartbeats inside a window stop nothing: only the timer acts.
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->stopAndClearAllAccounts();
    MRVAutoLoginLogoutManager *logout = MRVAutoLoginLogoutManager::getInstance();
    // Every edge of both windows, and times well outside them.
    QList<QTime> times;
    for (const QTime &edge : {QTime(7, 55), QTime(8, 30), QTime(19, 55), QTime(20, 30)}) {
        // For the 07:55 edge this gives 07:54:00, 07:54:59, 07:55:00, 07:55:19, 07:55:59 and
        // 07:56:00. The two that end in second 59 are skipped below, which leaves four times for
        // each edge.
        for (int seconds : {-60, -1, 0, 19, 59, 60})
            times << edge.addSecs(seconds);
    }
    times << QTime(0, 30) << QTime(12, 0) << QTime(21, 0);
    for (const QTime &at : times) {
        const int hhmm = at.hour() * 100 + at.minute();
        // A heartbeat this second: the clock cannot have left its minute before the tick, unless
        // it is the minute's last second.
        if (at.second() == 59)
            continue;
        // Both end minutes belong to the window as a whole: 08:30:19 gives 830 and is inside,
        // 08:31:00 gives 831 and is not.
        const bool inside = (hhmm >= 755 && hhmm <= 830) || (hhmm >= 1955 && hhmm <= 2030);
        logout->setQuoteServerStatus(heartbeatAt(at));
        UserLogRecorder userLog;
        QSignalSpy refused(timer(), &MRVOrderInsertTimer::delayedOrderRefused);
        addOneOfEach();
        tick();
        // Inside or outside, nothing that is due stays queued: it is either sent or withdrawn,
        // never held until the window ends.
        QCOMPARE(timer()->waitingOrderCount(), 0);
        QCOMPARE(timer()->waitingBackhandCount(), 0);
        // Outside the window there are two lines, not three, because a close-and-reverse for an
        // unknown account is dropped silently when it is sent.
        const QStringList expected = inside ? withdrawnLines()
                                            : QStringList{"3:账户A当前状态为无效状态，无法下单",
                                                          "3:账户Cond当前状态为无效状态，无法下单"};
        QTRY_COMPARE_WITH_TIMEOUT(userLog.lines().size(), expected.size(), 5000);
        // The size was awaited first, so a mismatch here is one of text or order, and the message
        // names the time of day that failed.
        QVERIFY2(userLog.lines() == expected, qPrintable(at.toString() + ": " + userLog.lines().join(" / ")));
        // The signal fires for both orders in either case; only its text tells a withdrawal from a
        // refusal.
        QCOMPARE(refused.size(), 2);
        QCOMPARE(refused.at(0).at(3).toString(), inside ? QStringLiteral("已撤回") : QStringLiteral("当前状态为无效状态，无法下单"));
    }
    // The logout manager is shared and its clock runs on, so it is set back to noon, far from both
    // windows, for the next test.
    logout->setQuoteServerStatus(heartbeatAt(QTime(12, 0)));
}

void TestOrderInsertTimer::aMomentBetweenHeartbeatsCountsAsWhatItIs()
{
    // The last heartbeat came a second before the window; the next one is seconds away. What falls
    // due once the clock has entered the window is withdrawn all the same.
    MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
    MRVAutoLoginLogoutManager *logout = MRVAutoLoginLogoutManager::getInstance();
    logout->setQuoteServerStatus(heartbeatAt(QTime(19, 54, 59)));
    // The state from the last heartbeat is still outside the window. No further heartbeat is sent;
    // the wait below lasts until the running clock passes 19:55:00, about a second later.
    QCOMPARE(logout->getState(), 0);
    QTRY_VERIFY(logout->isInsideLogoutWindowNow());
    UserLogRecorder userLog;
    addOneOfEach();
    tick();
    QTRY_COMPARE(userLog.lines().size(), 3);
    QCOMPARE(userLog.lines(), withdrawnLines());
    logout->setQuoteServerStatus(heartbeatAt(QTime(12, 0)));
}

QTEST_GUILESS_MAIN(TestOrderInsertTimer)
#include "tst_orderinserttimer.moc"
