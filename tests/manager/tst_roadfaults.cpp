// Every road against every fault of its link: a fault proxy stands in front of the trade server
// (cloud road) and the counter front (local road), and each row starts, orders, cancels, stops,
// logs out or exits through it. Each must end within its bound, the stop and the logout always
// work, the answer and the log say what is known, and the peer gets each order at most once.
//
// New rows: add a fault to faultsOf() and its expectations to expect(), or an action to the
// action list and its branch to run().
#include "manager/bothroads.h"
#include "manager/simthread.h"
#include "manager/userlogrecorder.h"
#include "manager/mrvaccountcommands.h"
#include "manager/mrvmetatypes.h"
#include "manager/mrvorderfanout.h"
#include "manager/mrvtraderdatamanager.h"
#include "quote/mrvinstrumentresolver.h"
#include "connector/mrvcommandconnectorbase.h"
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "sim/counterfront.h"
#include "sim/counterwire.h"
#include "sim/faultproxy.h"
#include "sim/tradeaccounts.h"
#include "manager/mrvorderfate.h"
#include "support/testworkspace.h"
#include "util/mrvcustomnosequencer.h"
#include "trade/mrvtrader.h"
#include "trade/mrvtradermanager.h"

#include <QtTest>
#include <memory>

namespace {

const QString instrument = QStringLiteral("rb2605");
const QString cloudPassword = QStringLiteral("Cl0ud-Secret!");
// The command bound of this test's traders; a login is bounded by it too.
constexpr int commandBoundMs = 1500;
// How long past a bound an outcome may take on a loaded machine under the sanitizers (twenty
// copies of this test at once under the sanitizers took up to 11 s for a unit to end).
constexpr int slackMs = 15000;
// The local road's login wait, which bounds a start that hears nothing.
constexpr int localLoginWaitMs = 5000;
// The local road's bound for an order's or a cancel's first return.
constexpr int localAnswerBoundMs = 2000;

// Trade server commands and counter messages the rows pick.
constexpr int tradeLogin = 10;
constexpr int tradeOrderInsert = 70;
constexpr int tradeOrderAction = 71;

enum class Fault { None, Delay, Throttle, Pieces, HoldReplies, SilentAfterAccept, SilentAfterLogin, ResetMidFrame, Refuse };
enum class Action { Login, Order, Cancel, Stop, Logout, Exit };

const char *faultName(Fault f)
{
    switch (f) {
    case Fault::None: return "no fault";
    case Fault::Delay: return "delayed";
    case Fault::Throttle: return "throttled";
    case Fault::Pieces: return "cut in pieces";
    case Fault::HoldReplies: return "replies held";
    case Fault::SilentAfterAccept: return "silent after accept";
    case Fault::SilentAfterLogin: return "silent after login";
    case Fault::ResetMidFrame: return "reset mid-frame";
    case Fault::Refuse: return "refused";
    }
    return "";
}

const char *actionName(Action a)
{
    switch (a) {
    case Action::Login: return "login";
    case Action::Order: return "order";
    case Action::Cancel: return "cancel";
    case Action::Stop: return "stop";
    case Action::Logout: return "logout";
    case Action::Exit: return "exit";
    }
    return "";
}

// Whether a fault leaves the link working (only slower or in pieces).
bool linkWorks(Fault f)
{
    return f == Fault::None || f == Fault::Delay || f == Fault::Throttle || f == Fault::Pieces;
}

// The proxy's faults for a row; kind is the reply the row is about (a login's, an order's).
sim::FaultProxy::Faults faultsOf(Fault f, int kind, int loginKind)
{
    sim::FaultProxy::Faults faults;
    switch (f) {
    case Fault::None: break;
    case Fault::Delay: faults.delayUpMs = faults.delayDownMs = 100; break;
    case Fault::Throttle: faults.bytesPerSecond = 20000; break;
    case Fault::Pieces: faults.pieceBytes = 64; break;
    case Fault::HoldReplies: faults.heldKinds.insert(kind); break;
    case Fault::SilentAfterAccept: faults.silentAfterAccept = true; break;
    case Fault::SilentAfterLogin: faults.silentAfterKind = loginKind; break;
    case Fault::ResetMidFrame: faults.resetAtKind = kind; break;
    case Fault::Refuse: faults.refuse = true; break;
    }
    return faults;
}

struct Answer
{
    int calls = 0;
    MRVAccountCommandResult result;
};

MRVAccountCommands::Handler recorder(const std::shared_ptr<Answer> &answer)
{
    return [answer](const MRVAccountCommandResult &r) {
        answer->calls += 1;
        answer->result = r;
    };
}

LOCUnitEnvironment localEnvironment(int loginWaitMs)
{
    LOCUnitEnvironment env = peerUnitEnvironment();
    env.loginWaitMs = loginWaitMs;
    env.answerBoundMs = localAnswerBoundMs;
    env.silenceProbeMs = 1000;
    env.silentLinkGiveUpMs = 2 * localAnswerBoundMs;
    return env;
}

bool anyLineContains(const UserLogRecorder &log, const QString &text)
{
    for (const QString &line : log.lines()) {
        if (line.contains(text))
            return true;
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(MRVAccountRoad)
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Action)

class TestRoadFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void everyRoadEveryFault_data();
    void everyRoadEveryFault();
    void aLocalLoginIsBoundedBySilence_data();
    void aLocalLoginIsBoundedBySilence();

private:
    MRVHttpAccount accountOf(MRVAccountRoad road) const { return road == MRVAccountRoad::Cloud ? m_cloud : m_local; }
    sim::FaultProxy &proxyOf(MRVAccountRoad road) { return road == MRVAccountRoad::Cloud ? *m_tradeProxy : *m_counterProxy; }
    int liveState(MRVAccountRoad road) const;
    bool ready(MRVAccountRoad road) const;
    bool loggingIn(MRVAccountRoad road) const;
    void stopEverything();
    std::shared_ptr<Answer> start(MRVAccountRoad road);
    void expectStopped(MRVAccountRoad road);
    void localOrderOrCancel(Fault fault, Action action);

    TestWorkspace m_workspace;
    sim::CounterFront m_counter;
    std::unique_ptr<sim::FaultProxy> m_counterProxy;
    std::unique_ptr<sim::FaultProxy> m_tradeProxy;
    SimThread m_sim;
    MRVHttpAccount m_cloud = peerAccount(951, 2, QStringLiteral("cloudf"), cloudPassword);
    MRVHttpAccount m_local = peerAccount(952, 1, QStringLiteral("880001"), QStringLiteral("123456"));
};

void TestRoadFaults::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "50");
    QVERIFY(m_counter.listen(0));
    m_counter.setInstrument(instrument, QStringLiteral("SHFE"), 10);
    m_counterProxy = std::make_unique<sim::FaultProxy>(sim::FaultProxy::Wire::Counter);
    QVERIFY(m_counterProxy->listen(m_counter.port()));
    m_tradeProxy = std::make_unique<sim::FaultProxy>(sim::FaultProxy::Wire::Trade);
    const QString front = QStringLiteral("tcp://127.0.0.1:%1").arg(m_counterProxy->port());
    sim::FaultProxy *tradeProxy = m_tradeProxy.get();
    m_sim.startPeers([this, front, tradeProxy](sim::SimPeers &p) {
        p.brokerList().setCounterFront(front);
        // The traders reach the trade server through the proxy; the broker list is fetched directly.
        if (tradeProxy->listen(p.ports().trade))
            p.brokerList().setServedPort(tradeProxy->port());
        auto *accounts = new sim::TradeAccounts(p.trade(), &p);
        accounts->addAccount(m_cloud.accountName, cloudPassword);
        accounts->setMarket(instrument, 3600, 100, 3602, 100, 3601);
    });
    QVERIFY(m_tradeProxy->port() != 0);
    QVERIFY(startBothRoads(m_sim.tradePort()));
    MRVTrader::setDefaultCommandTimeoutMs(commandBoundMs);
    LOCTradeProcessManager::getInstance()->setUnitEnvironment(localEnvironment(localLoginWaitMs));
    MRVTraderDataManager::getInstance()->addAccountInit({m_cloud, m_local}, {});
}

void TestRoadFaults::init()
{
    m_tradeProxy->heal();
    m_counterProxy->heal();
    stopEverything();
}

void TestRoadFaults::cleanupTestCase()
{
    m_tradeProxy->heal();
    m_counterProxy->heal();
    stopEverything();
    QTRY_COMPARE_WITH_TIMEOUT(MRVCommandConnectorBase::liveWorkerThreads(), 0, 15000);
    // The engines end as the program's own end ends them, before the quote manager their timers read.
    LOCTradeProcessManager::endUnitsAtExit();
    MRVTraderManager::getInstance()->shutdown();
}

int TestRoadFaults::liveState(MRVAccountRoad road) const
{
    return MRVAccountCommands::forRoad(road)->liveState(QString::number(accountOf(road).id));
}

bool TestRoadFaults::ready(MRVAccountRoad road) const
{
    return MRVAccountCommands::forRoad(road)->isReady(liveState(road));
}

bool TestRoadFaults::loggingIn(MRVAccountRoad road) const
{
    const int s = liveState(road);
    if (road == MRVAccountRoad::Local)
        return s == 1;
    return s == TraderStatusConnecting || s == TraderStatusLoggingIn || s == TraderStatusConfirming;
}

void TestRoadFaults::stopEverything()
{
    MRVTraderManager::getInstance()->stopAllTradingSync();
    LOCTradeProcessManager::getInstance()->stopAllProcessUnits();
    for (MRVAccountRoad road : {MRVAccountRoad::Cloud, MRVAccountRoad::Local})
        expectStopped(road);
}

void TestRoadFaults::expectStopped(MRVAccountRoad road)
{
    // Stopped, trying nothing, and holding no link the peer could answer on: no late reply can
    // log it in.
    QTRY_VERIFY_WITH_TIMEOUT(!ready(road) && !loggingIn(road), slackMs);
    QVERIFY(!MRVAccountCommands::forRoad(road)->isReconnecting(QString::number(accountOf(road).id)));
    QTRY_COMPARE_WITH_TIMEOUT(proxyOf(road).openLinks(), 0, slackMs);
}

std::shared_ptr<Answer> TestRoadFaults::start(MRVAccountRoad road)
{
    auto answer = std::make_shared<Answer>();
    MRVAccountCommands::forRoad(road)->startAccounts({accountOf(road)}, this, recorder(answer));
    return answer;
}

void TestRoadFaults::everyRoadEveryFault_data()
{
    QTest::addColumn<MRVAccountRoad>("road");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Action>("action");
    const QList<Fault> faults{Fault::None,          Fault::Delay,           Fault::Throttle,
                              Fault::Pieces,        Fault::HoldReplies,     Fault::SilentAfterAccept,
                              Fault::SilentAfterLogin, Fault::ResetMidFrame, Fault::Refuse};
    const QList<Action> actions{Action::Login, Action::Order, Action::Cancel, Action::Stop, Action::Logout, Action::Exit};
    for (MRVAccountRoad road : {MRVAccountRoad::Cloud, MRVAccountRoad::Local}) {
        for (Fault fault : faults) {
            for (Action action : actions) {
                QTest::addRow("%s, %s: %s", road == MRVAccountRoad::Cloud ? "cloud" : "local", faultName(fault),
                              actionName(action))
                    << road << fault << action;
            }
        }
    }
}

void TestRoadFaults::everyRoadEveryFault()
{
    QFETCH(MRVAccountRoad, road);
    QFETCH(Fault, fault);
    QFETCH(Action, action);
    const bool cloud = road == MRVAccountRoad::Cloud;
    const MRVHttpAccount account = accountOf(road);
    const QString traderId = QString::number(account.id);
    MRVAccountCommands *port = MRVAccountCommands::forRoad(road);
    sim::FaultProxy &proxy = proxyOf(road);
    const int loginKind = cloud ? tradeLogin : int(counterwire::RspUserLogin);
    const int loginBound = (cloud ? commandBoundMs : localLoginWaitMs) + slackMs;
    UserLogRecorder log;

    if (action == Action::Order || action == Action::Cancel) {
        // A logged-in account whose link then fails.
        start(road);
        QTRY_VERIFY_WITH_TIMEOUT(ready(road), loginBound);
        if (!cloud) {
            localOrderOrCancel(fault, action);
            return;
        }
        const QString orderId = action == Action::Cancel ? restingOrderId(account, instrument, 0) : QString();
        QVERIFY(action == Action::Order || !orderId.isEmpty());
        const int kind = action == Action::Order ? tradeOrderInsert : tradeOrderAction;
        const int sentBefore = proxy.forwarded(kind);
        proxy.setFaults(faultsOf(fault, kind, loginKind));
        auto answer = std::make_shared<Answer>();
        log.clear();
        // The order window's cancel, whose answer writes the log view's line.
        MRVOrderFanOut fanOut(MRVOrderFanOut::orderWindowParams());
        if (action == Action::Order) {
            port->insertOrder(traderId, MRVInstrumentResolver::resolve(instrument),
                              TradeDirectionBuy, TradeOffsetOpen, 3340, 1, 0,
                              TradeOrderLimitPrice, TradeHedgeSpeculation, this, recorder(answer));
        } else {
            fanOut.cancelOrder(traderId, account.accountName, orderId);
            port->cancelOrder(traderId, orderId, this, recorder(answer));
        }
        QTRY_COMPARE_WITH_TIMEOUT(answer->calls, 1, commandBoundMs + slackMs);
        const MRVAccountCommandResult &r = answer->result;
        if (linkWorks(fault) || fault == Fault::SilentAfterLogin) {
            QCOMPARE(r.code, 0);
            QCOMPARE(proxy.forwarded(kind) - sentBefore, action == Action::Order ? 1 : 2);
        } else {
            // No reply: not the server's refusal; the order may have reached it, at most once.
            QVERIFY2(r.unanswered(), qPrintable(r.message));
            QVERIFY(proxy.forwarded(kind) - sentBefore <= (action == Action::Order ? 1 : 2));
            if (action == Action::Cancel) {
                QTRY_VERIFY(anyLineContains(log, QStringLiteral("撤单未收到应答，撤单可能已送达，请以委托回报为准")));
                QVERIFY(!anyLineContains(log, QStringLiteral("服务器端错误")));
            }
        }
        return;
    }

    proxy.setFaults(faultsOf(fault, loginKind, loginKind));
    const int acceptedBefore = proxy.accepted();
    const auto started = start(road);
    // The act comes while the login is under way (the link made), or once it has ended.
    QTRY_VERIFY_WITH_TIMEOUT(proxy.accepted() > acceptedBefore || (!loggingIn(road) && started->calls > 0),
                             loginBound);

    switch (action) {
    case Action::Login: {
        // Within its bound the login ends: logged in over a working link, else told and stopped.
        if (linkWorks(fault) || (cloud && fault == Fault::SilentAfterLogin)) {
            QTRY_VERIFY_WITH_TIMEOUT(ready(road), loginBound);
        } else if (cloud) {
            // Given up as unanswered, not refused, and tried again (so it may be logging in anew).
            QTRY_VERIFY_WITH_TIMEOUT(anyLineContains(log, QStringLiteral("登录未收到应答，将重新连接")), loginBound);
            QCOMPARE(log.lines().filter(QStringLiteral("登录失败")).size(), 0);
            QVERIFY(!ready(road));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!loggingIn(road), loginBound);
            QVERIFY(!ready(road));
        }
        // A cloud login that failed for want of an answer is tried again once the link heals.
        if (cloud && !linkWorks(fault)) {
            proxy.heal();
            QTRY_VERIFY_WITH_TIMEOUT(ready(road), loginBound);
        }
        break;
    }
    case Action::Stop: {
        auto stopped = std::make_shared<Answer>();
        port->stopAccounts({account}, this, recorder(stopped));
        QTRY_COMPARE_WITH_TIMEOUT(stopped->calls, 1, slackMs);
        QCOMPARE(stopped->result.code, 0);
        QVERIFY(stopped->result.failedAccounts.isEmpty());
        expectStopped(road);
        break;
    }
    case Action::Logout: {
        // What a logout does to the engines: both roads stopped, their traders and units gone.
        QVERIFY(MRVTraderManager::getInstance()->stopAllTradingSync() != -1);
        QVERIFY(LOCTradeProcessManager::getInstance()->stopAllProcessUnits());
        expectStopped(road);
        break;
    }
    case Action::Exit: {
        // The close: signals off, both roads stopped within the close's wait, every exchange's
        // thread ended.
        MRVTraderManager::getInstance()->setSignalSwitch(false);
        LOCTradeProcessManager::getInstance()->setSignalsEnabled(false);
        const int stoppedCloud = MRVTraderManager::getInstance()->stopAllTradingSync();
        LOCTradeProcessManager::getInstance()->stopAllProcessUnits();
        MRVTraderManager::getInstance()->setSignalSwitch(true);
        LOCTradeProcessManager::getInstance()->setSignalsEnabled(true);
        QVERIFY(stoppedCloud != -1);
        QTRY_VERIFY_WITH_TIMEOUT(!ready(road) && !loggingIn(road), slackMs);
        QTRY_COMPARE_WITH_TIMEOUT(proxy.openLinks(), 0, slackMs);
        QTRY_COMPARE_WITH_TIMEOUT(MRVCommandConnectorBase::liveWorkerThreads(), 0, commandBoundMs + slackMs);
        break;
    }
    case Action::Order:
    case Action::Cancel:
        break;
    }
}

void TestRoadFaults::aLocalLoginIsBoundedBySilence_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("throttled") << Fault::Throttle;
    QTest::newRow("silent after accept") << Fault::SilentAfterAccept;
    QTest::newRow("silent after the login answer") << Fault::SilentAfterLogin;
}

// The local login wait bounds the counter's silence, not the whole login: an account whose login
// takes longer than the wait over a slow link that keeps answering logs in; a link that goes quiet
// fails within the wait, told in the log view.
void TestRoadFaults::aLocalLoginIsBoundedBySilence()
{
    QFETCH(Fault, fault);
    constexpr int wait = 2500;
    const MRVHttpAccount account = m_local;
    // Some orders at the counter make the login's lists long.
    start(MRVAccountRoad::Local);
    QTRY_VERIFY_WITH_TIMEOUT(ready(MRVAccountRoad::Local), localLoginWaitMs + slackMs);
    while (m_counter.book(QStringLiteral("9999"), account.accountName).orders.size() < 12)
        QVERIFY(!restingOrderId(account, instrument, 0).isEmpty());
    stopEverything();

    LOCTradeProcessManager::getInstance()->setUnitEnvironment(localEnvironment(wait));
    auto restore = qScopeGuard(
        [] { LOCTradeProcessManager::getInstance()->setUnitEnvironment(localEnvironment(localLoginWaitMs)); });
    sim::FaultProxy::Faults faults = faultsOf(fault, counterwire::RtnOrder, counterwire::RspUserLogin);
    if (fault == Fault::Throttle)
        faults.bytesPerSecond = 3000; // a message at a time well within the wait, all of them well beyond
    m_counterProxy->setFaults(faults);
    UserLogRecorder log;
    QElapsedTimer took;
    took.start();
    start(MRVAccountRoad::Local);
    if (fault == Fault::Throttle) {
        QTRY_VERIFY2_WITH_TIMEOUT(ready(MRVAccountRoad::Local), qPrintable(log.lines().join('\n')), 60000);
        // The case at all: the login took longer than the wait.
        QVERIFY2(took.elapsed() > wait, qPrintable(QString::number(took.elapsed())));
        qInfo() << "throttled login took" << took.elapsed();
    } else {
        // The line names the account's fronts, each of them the proxy.
        const QString failed = QStringLiteral("3:用户%1登录失败：柜台前置tcp://127.0.0.1:%2")
                                   .arg(account.accountName)
                                   .arg(m_counterProxy->port());
        const auto told = [&log, &failed] {
            for (const QString &line : log.lines()) {
                if (line.startsWith(failed) && line.endsWith(QStringLiteral("没有应答")))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(told(), qPrintable(log.lines().join('\n')), wait + slackMs);
        QVERIFY(!ready(MRVAccountRoad::Local) && !loggingIn(MRVAccountRoad::Local));
        QCOMPARE(log.lines().filter(QStringLiteral("没有应答")).size(), 1);
    }
}

// The local road's order or cancel over a link that then fails. The counter answers both with the
// order's return only, so the reply a fault picks is that return. The request reaches the counter
// once whatever the fault (a fault of new connections leaves the logged-in link alone); where no
// return comes, the unit says so within its bound, the order's row says its state is unknown, and
// a return that comes later still updates the row.
void TestRoadFaults::localOrderOrCancel(Fault fault, Action action)
{
    const MRVHttpAccount account = m_local;
    const QString traderId = QString::number(account.id);
    sim::FaultProxy &proxy = *m_counterProxy;
    MRVTraderDataManager::TraderData *td = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(account.id);
    QVERIFY(td);
    LOCTradeProcessManager::getInstance()->setReloginIntervalMs(50);
    auto pace = qScopeGuard([] { LOCTradeProcessManager::getInstance()->setReloginIntervalMs(3000); });
    UserLogRecorder log;
    MRVOrderFanOut fanOut(MRVOrderFanOut::orderWindowParams());

    // The order a cancel withdraws, found by its own number (earlier rows' orders change too).
    QString orderId;
    if (action == Action::Cancel) {
        const int resting = MRVCustomNoSequencer::instance()->next().customNo(false);
        QVERIFY(!restingOrderId(account, instrument, resting).isEmpty());
        const auto find = [td, resting] {
            for (const MRVOrderModel &o : td->orders) {
                if (o.custom == resting && o.orderStatus == 0)
                    return o.m_orderID;
            }
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!find().isEmpty(), slackMs);
        orderId = find();
    }
    QVERIFY(localRoadSettled(account.id));
    const int request = action == Action::Order ? int(counterwire::OrderInsert) : int(counterwire::OrderAction);
    const int sentBefore = proxy.forwarded(request);
    // A logged-in link goes silent with the next answer to the unit's question of a quiet counter
    // (the positions): the counter front that holds the connection open and says nothing.
    proxy.setFaults(faultsOf(fault, counterwire::RtnOrder,
                             fault == Fault::SilentAfterLogin ? counterwire::RspQryInvestorPosition
                                                              : counterwire::RspUserLogin));
    log.clear();
    if (fault == Fault::SilentAfterLogin) {
        // Its silence is found within the bound, the account marked as not answering.
        QTRY_VERIFY2_WITH_TIMEOUT(anyLineContains(log, QStringLiteral("秒内没有应答，暂停下单，请检查网络")),
                                  qPrintable(log.lines().join('\n')), localAnswerBoundMs + slackMs);
    }
    int customNo = 0;
    // The row: the order once reported (a cancel's by its id, an order's by its number), else what
    // the order's fate says.
    const auto reported = [td, action, orderId, &customNo]() -> const MRVOrderModel * {
        for (const MRVOrderModel &o : td->orders) {
            if (action == Action::Cancel ? o.m_orderID == orderId : o.custom == customNo)
                return &o;
        }
        return nullptr;
    };
    const auto rowSettled = [&reported, action] {
        const MRVOrderModel *o = reported();
        return o && (action == Action::Order || o->orderStatus == 3);
    };
    const QString cancelUnknown = QStringLiteral("秒内未收到柜台回报，撤单可能已送达，请以委托回报为准");
    const QString orderUnknown = QStringLiteral("未收到柜台回报，状态未知，请核对委托");
    const QString droppedUnknown = action == Action::Order ? QStringLiteral("未收到回报，状态未知，重新登录后以委托回报为准")
                                                           : QStringLiteral("未收到回报，撤单可能已送达，重新登录后以委托回报为准");

    if (action == Action::Order) {
        const MRVCustomNoStamp stamp = MRVCustomNoSequencer::instance()->next();
        customNo = stamp.customNo(false);
        QVERIFY(fanOut.sendAccount(traderId, account.accountName, MRVInstrumentResolver::resolve(instrument), TradeDirectionBuy, TradeOffsetOpen, 3340,
                                   1, stamp, MRVCustomNoSequencer::instance()->nextBatchId()));
    } else {
        QVERIFY(fanOut.cancelOrder(traderId, account.accountName, orderId));
    }
    if (fault == Fault::SilentAfterLogin) {
        // An order is refused with that reason and never leaves; a cancel leaves into the silence
        // and is said unanswered within its bound. The open, silent link is then given up as a
        // drop, and the account logs in again on a new one.
        if (action == Action::Order) {
            QTRY_VERIFY2_WITH_TIMEOUT(anyLineContains(log, QStringLiteral("柜台前置%1秒内没有应答，委托未发送")
                                                               .arg(localAnswerBoundMs / 1000.0)),
                                      qPrintable(log.lines().join('\n')), slackMs);
            QVERIFY(!reported());
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT(anyLineContains(log, cancelUnknown), qPrintable(log.lines().join('\n')),
                                      localAnswerBoundMs + slackMs);
        }
        proxy.heal(); // new links answer; the silent one stays open and silent
        QTRY_VERIFY2_WITH_TIMEOUT(anyLineContains(log, QStringLiteral("柜台前置%1秒内没有应答，断开连接后重新登录")
                                                           .arg(3 * localAnswerBoundMs / 1000.0)),
                                  qPrintable(log.lines().join('\n')), 3 * localAnswerBoundMs + slackMs);
        QTRY_VERIFY_WITH_TIMEOUT(ready(MRVAccountRoad::Local), localLoginWaitMs + slackMs);
        QVERIFY(localRoadSettled(account.id));
        QCOMPARE(proxy.forwarded(request) - sentBefore, 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(proxy.forwarded(request) - sentBefore, 1, slackMs);

    if (fault == Fault::HoldReplies) {
        // No return within the bound: said once in the log view, the row unknown, the account
        // still at work.
        const QString said = action == Action::Order ? orderUnknown : cancelUnknown;
        QTRY_VERIFY2_WITH_TIMEOUT(anyLineContains(log, said), qPrintable(log.lines().join('\n')),
                                  localAnswerBoundMs + slackMs);
        QVERIFY(!anyLineContains(log, QStringLiteral("服务器端错误")));
        if (action == Action::Order) {
            QVERIFY(!reported());
            QCOMPARE(MRVOrderFate::instance()->textOf(traderId, customNo), QStringLiteral("未收到应答，状态未知，请核对"));
        } else {
            QVERIFY(!rowSettled());
        }
        QVERIFY(ready(MRVAccountRoad::Local));
        proxy.heal();
        if (action == Action::Order) {
            // A later return of the order (the counter withdraws it) updates the row.
            const sim::CounterBook &book = m_counter.book(QStringLiteral("9999"), account.accountName);
            QVERIFY(!book.orders.isEmpty());
            QVERIFY(m_counter.cancelOrder(QStringLiteral("9999"), account.accountName,
                                          book.orders.constLast().text("OrderRef")));
            QTRY_VERIFY_WITH_TIMEOUT(reported() && reported()->orderStatus == 3, slackMs);
        } else {
            // The cancel's return was lost; the next list of the orders (a new login's) tells.
            proxy.resetAll();
            QTRY_VERIFY_WITH_TIMEOUT(rowSettled(), localLoginWaitMs + slackMs);
        }
        QCOMPARE(log.lines().filter(said).size(), 1);
    } else if (fault == Fault::ResetMidFrame) {
        // The link breaks with the return: said, the row unknown, and the account's new login's
        // lists update the row.
        QTRY_VERIFY2_WITH_TIMEOUT(anyLineContains(log, droppedUnknown), qPrintable(log.lines().join('\n')), slackMs);
        if (action == Action::Order)
            QCOMPARE(MRVOrderFate::instance()->textOf(traderId, customNo), QStringLiteral("连接断开，状态未知"));
        proxy.heal();
        QTRY_VERIFY_WITH_TIMEOUT(ready(MRVAccountRoad::Local), localLoginWaitMs + slackMs);
        QTRY_VERIFY_WITH_TIMEOUT(rowSettled(), slackMs);
    } else {
        // Every other fault leaves the logged-in link working: the return comes.
        QTRY_VERIFY_WITH_TIMEOUT(rowSettled(), localAnswerBoundMs + slackMs);
        QVERIFY(!anyLineContains(log, droppedUnknown));
    }
    if (action == Action::Order)
        QCOMPARE(MRVOrderFate::instance()->kindOf(traderId, customNo), MRVOrderFate::Held); // reported: no fate
    // At most once, also across the new login.
    QVERIFY(localRoadSettled(account.id));
    QCOMPARE(proxy.forwarded(request) - sentBefore, 1);
}

QTEST_MAIN(TestRoadFaults)
#include "tst_roadfaults.moc"
