// The account port over both roads: one table of commands runs against the cloud implementation
// (the trader manager and the simulated trade server) and the local one (the local engine and the
// simulated counter front, both in-process on port 0), and each answer has the same shape.
#include "manager/mrvaccountcommands.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvmasterdatamanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/bothroads.h"
#include "manager/simthread.h"
#include "model/mrvhttpmaster.h"
#include "manager/mrvmetatypes.h"
#include "sim/counterfront.h"
#include "sim/tradeaccounts.h"
#include "support/testworkspace.h"

// The fixture sets the engines' intervals; the port itself reaches them through its implementations.
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "localctp/localmanager/locunitenvironment.h"
#include "trade/mrvtrader.h"
#include "trade/mrvtradermanager.h"
#include "connector/mrvcommandconnectorbase.h"
#include "quote/mrvinstrumentresolver.h"

#include <QtTest>
#include <memory>

namespace {

const QString instrument = QStringLiteral("rb2605"); // known to both peers, margin 0.1 on both
// Both cloud accounts use it and the simulated trade server is given the same value, so the
// refusal of m_cloudRefused comes from its login script and not from a wrong password.
const QString cloudPassword = QStringLiteral("Cl0ud-Secret!");

// The test tables carry these values as data and send() turns each into one call on the port, so a
// new value needs a case there and, unless a return code of 0 is the right check, one in
// requests().
enum class Request {
    OrderInsert,
    OrderAction,
    ConditionOrderInsert,
    CloseAndReverse,
    SettlementInfo,
    MarginRate,
    CommissionRate,
    UnfinishedOrders
};

} // namespace

// QFETCH and addColumn need both enums as metatypes. The macro specialises a template at global
// scope, which is why the unnamed namespace is closed before it and reopened after it.
Q_DECLARE_METATYPE(MRVAccountRoad)
Q_DECLARE_METATYPE(Request)

namespace {

// Unlike peerAccount(), this takes the broker as well, because the second local account belongs to
// another one. The road's number goes into localRemoteType (1 local, 2 cloud), the field
// forAccount() decides by.
MRVHttpAccount account(qint64 id, MRVAccountRoad road, const QString &broker, const QString &name,
                       const QString &password)
{
    MRVHttpAccount a;
    a.id = id;
    a.localRemoteType = qint8(road);
    a.brokerid = broker;
    a.accountName = name;
    a.accountPassword = password;
    return a;
}

// What one request answered, copied out of the handler.
struct Answer
{
    // A count rather than a flag: 0 shows a dropped answer, 1 the normal case, and 2 would show a
    // request answered twice.
    int calls = 0;
    MRVAccountCommandResult result;
};

// The handler holds its own reference to the answer, so one that fires after the test function has
// returned still writes to live memory.
MRVAccountCommands::Handler recorder(const std::shared_ptr<Answer> &answer)
{
    return [answer](const MRVAccountCommandResult &r) {
        answer->calls += 1;
        answer->result = r;
    };
}

} // namespace

// Qt Test runs the slots in the order they are declared, and the accounts' state carries over from
// one to the next. startAnswersOnBothRoads() brings the accounts to ready, the slots after it rely
// on that, and stopAnswersOnBothRoads() must stay last because it ends that state. A slot that
// needs ready accounts therefore belongs between these two.
class TestAccountCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void roadIsDecidedByTheAccount();
    void startAnswersOnBothRoads();
    void requests_data();
    void requests();
    void unknownAccountsAreRefusedWithTheRoadsText_data();
    void unknownAccountsAreRefusedWithTheRoadsText();
    void statesAndVariants();
    void closedWindowReceivesNothing_data();
    void closedWindowReceivesNothing();
    void stopAnswersOnBothRoads();

private:
    // The one account per road that the request tests act on; startAnswersOnBothRoads() has waited
    // until it is ready.
    MRVHttpAccount ready(MRVAccountRoad road) const { return road == MRVAccountRoad::Cloud ? m_cloud : m_local; }
    // The trader id is passed apart from the road so that a test can address an account the road
    // does not know.
    std::shared_ptr<Answer> send(MRVAccountRoad road, Request request, const QString &traderId, QObject *context);

    TestWorkspace m_workspace;
    sim::CounterFront m_counter;
    // Declared after m_counter and so destroyed before it: its destructor ends the peers' thread
    // and waits for it while the counter front still exists.
    SimThread m_sim;
    sim::TradeAccounts *m_tradeAccounts = nullptr; // on the peers' thread
    MRVHttpAccount m_cloud = account(701, MRVAccountRoad::Cloud, QStringLiteral("9999"), QStringLiteral("cloud1"),
                                     cloudPassword);
    MRVHttpAccount m_cloudRefused = account(702, MRVAccountRoad::Cloud, QStringLiteral("9999"),
                                            QStringLiteral("cloud2"), cloudPassword);
    // A Halvard unit (the maker's counter, variant 1) and a "QS" unit (variant 2).
    MRVHttpAccount m_local = account(801, MRVAccountRoad::Local, QStringLiteral("9999"), QStringLiteral("880001"),
                                     QStringLiteral("123456"));
    // Same account name as m_local but another broker, so the counter front needs a book for each
    // pair of broker and name. The login fields this unit also needs are filled in by
    // initTestCase().
    MRVHttpAccount m_localQs = account(802, MRVAccountRoad::Local, QStringLiteral("8888"), QStringLiteral("880001"),
                                       QStringLiteral("123456"));
};

// The order here is fixed by what each step needs: the counter front listens first because its
// port goes into the broker list, the peers start next because startBothRoads() reads that list
// and needs the trade port, and the hub gets the accounts last.
void TestAccountCommands::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
    QVERIFY(m_counter.listen(0));
    m_counter.setInstrument(instrument, QStringLiteral("SHFE"), 10);
    // The statement text contains the account name, which is what requests() looks for in the
    // settlement answer on the local road.
    for (const char *broker : {"9999", "8888"})
        m_counter.book(QLatin1String(broker), QStringLiteral("880001")).statement = QStringLiteral("结算单 880001");
    const QString front = QStringLiteral("tcp://127.0.0.1:%1").arg(m_counter.port());
    // The setup runs on the peers' thread while startPeers() blocks this one until it is done.
    // That is why it may write m_tradeAccounts and read the account members without a lock.
    m_sim.startPeers([this, front](sim::SimPeers &p) {
        p.brokerList().setCounterFront(front);
        auto *accounts = new sim::TradeAccounts(p.trade(), &p);
        m_tradeAccounts = accounts;
        accounts->addAccount(m_cloud.accountName, cloudPassword);
        accounts->addAccount(m_cloudRefused.accountName, cloudPassword);
        sim::TradeAccounts::LoginScript refuse;
        refuse.outcome = sim::TradeAccounts::LoginOutcome::Refuse;
        accounts->setLoginScript(m_cloudRefused.accountName, refuse);
        // The prices used elsewhere are chosen around this market of 3600 to 3602: buy orders at
        // 3350 and 3400 lie far below it and rest, and the conditional order's trigger at 3800
        // lies above it and is not reached.
        accounts->setMarket(instrument, 3600, 100, 3602, 100, 3601);
    });
    // These must be set before the account goes to the hub below, since the list passed there
    // holds a copy.
    m_localQs.appid = QStringLiteral("korvel_terminal_1.0");
    m_localQs.authcode = QStringLiteral("0000000000000000");
    m_localQs.productinfo = QStringLiteral("korvel"); // this counter variant refuses a login without it

    QVERIFY(startBothRoads(m_sim.tradePort()));
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    // restingOrderId() looks up the hub's data by account id and reads it without a null check, so
    // an account must be registered here before an order can be cancelled through send().
    hub->addAccountInit({m_cloud, m_cloudRefused, m_local, m_localQs}, {});
}

void TestAccountCommands::cleanupTestCase()
{
    // Stopping comes before clearing, and clearing before the shutdown, because the deletions that
    // the shutdown runs are the ones the clearing has queued.
    MRVTraderManager::getInstance()->stopAllTradingSync();
    MRVTraderManager::getInstance()->clearAllTraders();
    // The cleared traders are deleted later on the manager's thread: ending it runs those
    // deletions now rather than leaving them to race the process's end (a leak under load).
    MRVTraderManager::getInstance()->shutdown();
    LOCTradeProcessManager *m = LOCTradeProcessManager::getInstance();
    m->stopAllProcessUnits();
    for (const MRVHttpAccount &a : {m_local, m_localQs}) {
        // An account without a unit is passed over, so the cleanup also works when no start took
        // place. An existing unit gets up to 10 s to end before the worker threads are counted.
        if (LOCTradeProcessUnit *unit = m->getProcessUnit(QString::number(a.id)))
            QVERIFY(unit->wait(10000));
    }
    // Worker-mode exchanges free their threads from the thread pool: all gone before the leak check.
    QTRY_COMPARE_WITH_TIMEOUT(MRVCommandConnectorBase::liveWorkerThreads(), 0, 15000);
}

void TestAccountCommands::roadIsDecidedByTheAccount()
{
    QCOMPARE(MRVAccountCommands::forAccount(m_cloud)->road(), MRVAccountRoad::Cloud);
    QCOMPARE(MRVAccountCommands::forAccount(m_local)->road(), MRVAccountRoad::Local);
    MRVHttpAccount none = m_local;
    // 0 and 3 lie just outside the two valid road numbers. For both the port is null, so a caller
    // that cannot vouch for the number has to check the pointer before using it.
    none.localRemoteType = 0;
    QVERIFY(!MRVAccountCommands::forAccount(none));
    none.localRemoteType = 3;
    QVERIFY(!MRVAccountCommands::forAccount(none));

    QList<QPair<MRVAccountRoad, int>> visited;
    MRVAccountCommands::forEachRoad({m_cloud, none, m_local, m_localQs},
                                    [&](MRVAccountCommands *road, const QList<MRVHttpAccount> &some) {
                                        visited.append({road->road(), some.size()});
                                    });
    // The roads are visited in a fixed order, local first, although the list passed in starts with
    // the cloud account. The account with road 3 is left out, so the four accounts give (Local, 2)
    // and (Cloud, 1).
    const QList<QPair<MRVAccountRoad, int>> expected{{MRVAccountRoad::Local, 2}, {MRVAccountRoad::Cloud, 1}};
    QCOMPARE(visited, expected);
}

void TestAccountCommands::startAnswersOnBothRoads()
{
    // The context object of both requests. It has to outlive the waits below, because an answer is
    // dropped once its context is gone.
    QObject window;
    auto cloud = std::make_shared<Answer>();
    MRVAccountCommands::forRoad(MRVAccountRoad::Cloud)->startAccounts({m_cloud, m_cloudRefused}, &window,
                                                                       recorder(cloud));
    auto local = std::make_shared<Answer>();
    MRVAccountCommands::forRoad(MRVAccountRoad::Local)->startAccounts({m_local, m_localQs}, &window, recorder(local));
    QCOMPARE(local->calls, 1); // the local engine answers its start before returning
    QTRY_COMPARE(cloud->calls, 1);
    // The refused cloud account does not turn the start into a failure: the answer still has code
    // 0 and no failed accounts. The refusal shows later, in the account's live state.
    for (const auto &answer : {cloud, local}) {
        QCOMPARE(answer->result.command, MRVAccountCommandResult::Start);
        QCOMPARE(answer->result.code, 0);
        QVERIFY(answer->result.failedAccounts.isEmpty());
        QVERIFY(answer->result.message.isEmpty());
    }
    QCOMPARE(cloud->result.road, MRVAccountRoad::Cloud);
    QCOMPARE(local->result.road, MRVAccountRoad::Local);

    // The start's answer does not mean that the logins are through, so readiness is awaited
    // separately, with a longer limit than QTRY's default of 5 s. The later slots build on this
    // wait.
    for (const MRVHttpAccount &a : {m_cloud, m_local, m_localQs}) {
        MRVAccountCommands *road = MRVAccountCommands::forAccount(a);
        QTRY_VERIFY_WITH_TIMEOUT(road->isReady(QString::number(a.id)), 15000);
    }
    QTRY_COMPARE(MRVAccountCommands::forAccount(m_cloudRefused)->liveState(QString::number(m_cloudRefused.id)),
                 int(TraderStatusLoginFailed));
}

// Returns without waiting for the answer, which may already be counted (local refusals) or still
// to come. Cancelling is the exception: it first places an order and runs the event loop until the
// hub has it.
std::shared_ptr<Answer> TestAccountCommands::send(MRVAccountRoad road, Request request, const QString &traderId,
                                                  QObject *context)
{
    MRVAccountCommands *port = MRVAccountCommands::forRoad(road);
    auto answer = std::make_shared<Answer>();
    const auto handler = recorder(answer);
    switch (request) {
    case Request::OrderInsert:
        port->insertOrder(traderId, MRVInstrumentResolver::resolve(instrument),
                          TradeDirectionBuy, TradeOffsetOpen, 3400, 1, 0, TradeOrderLimitPrice,
                          TradeHedgeSpeculation, context, handler);
        break;
    case Request::OrderAction:
        // The order is placed on the road's ready account whatever traderId says, so this request
        // suits only that account. Its custom number 7 differs from the 0 and 5 used by the other
        // cases, as the number is part of an order's key on the local road.
        port->cancelOrder(traderId, restingOrderId(ready(road), instrument, 7), context, handler);
        break;
    case Request::ConditionOrderInsert:
        port->insertConditionOrder(traderId, MRVInstrumentResolver::resolve(instrument),
                                   ConditionDirectionBuy, ConditionOffsetOpen,
                                   ConditionTriggerGreater, 3800, ConditionPriceCustom, 3801, 1, ConditionValidToday,
                                   5, context, handler);
        break;
    case Request::CloseAndReverse:
        port->closeAndReverse(traderId, MRVInstrumentResolver::resolve(instrument), TradeDirectionSell, true, MRVCustomNoStamp(), context, handler);
        break;
    case Request::SettlementInfo:
        port->querySettlementInfo(traderId, QuerySettlementInfoPlain, QString(), context, handler);
        break;
    case Request::MarginRate:
        port->queryMarginRate(traderId, instrument, TradeHedgeSpeculation, context, handler);
        break;
    case Request::CommissionRate:
        port->queryCommissionRate(traderId, instrument, context, handler);
        break;
    case Request::UnfinishedOrders:
        // This request takes no trader id: its answer covers the road's traders together, keyed by
        // id, and requests() picks out the one it wants.
        port->queryUnfinishedOrders(context, handler);
        break;
    }
    return answer;
}

void TestAccountCommands::requests_data()
{
    QTest::addColumn<MRVAccountRoad>("road");
    QTest::addColumn<Request>("request");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    using R = MRVAccountCommandResult;
    for (MRVAccountRoad road : {MRVAccountRoad::Cloud, MRVAccountRoad::Local}) {
        const char *name = road == MRVAccountRoad::Cloud ? "cloud" : "local";
        // Code 0 and an empty message are the defaults, so a row names them only where a road
        // departs from them. The road's name in front keeps the row names distinct, as in "cloud:
        // order" and "local: order".
        const auto row = [&](const char *what, Request request, R::Command command, int code = 0,
                             const QString &message = QString()) {
            QTest::addRow("%s: %s", name, what) << road << request << int(command) << code << message;
        };
        row("order", Request::OrderInsert, R::OrderInsert);
        row("cancel", Request::OrderAction, R::OrderAction);
        row("conditional order", Request::ConditionOrderInsert, R::ConditionOrderInsert);
        // Nothing held: the cloud server refuses in its reply, the local manager before any order.
        if (road == MRVAccountRoad::Cloud)
            row("close and reverse", Request::CloseAndReverse, R::CloseAndReverse);
        else
            row("close and reverse", Request::CloseAndReverse, R::CloseAndReverse, 3, QStringLiteral("未能找到持仓"));
        row("statement", Request::SettlementInfo, R::SettlementInfo);
        row("margin rate", Request::MarginRate, R::MarginRate);
        row("commission rate", Request::CommissionRate, R::CommissionRate);
        row("unfinished orders", Request::UnfinishedOrders, R::UnfinishedOrders);
    }
}

void TestAccountCommands::requests()
{
    QFETCH(MRVAccountRoad, road);
    QFETCH(Request, request);
    QFETCH(int, command);
    QFETCH(int, code);
    QFETCH(QString, message);
    const MRVHttpAccount a = ready(road);
    const QString traderId = QString::number(a.id);
    QObject window;
    const auto answer = send(road, request, traderId, &window);
    QTRY_COMPARE_WITH_TIMEOUT(answer->calls, 1, 10000);
    const MRVAccountCommandResult &r = answer->result;
    QCOMPARE(int(r.command), command);
    QCOMPARE(r.road, road);
    QCOMPARE(r.code, code);
    QCOMPARE(r.message, message);

    switch (request) {
    case Request::CloseAndReverse:
        // The same refusal arrives in different fields: the cloud road keeps code 0 and puts the
        // server's verdict in returnCode, while the local road reports it in code and message,
        // already compared above.
        if (road == MRVAccountRoad::Cloud)
            QCOMPARE(r.returnCode, -2); // the close table's "no position"
        break;
    case Request::SettlementInfo:
        QCOMPARE(r.returnCode, 0);
        QVERIFY2(r.settlementInfo.content.contains(a.accountName), qPrintable(r.settlementInfo.content));
        break;
    case Request::MarginRate:
        QCOMPARE(r.returnCode, 0);
        QCOMPARE(r.marginRate.instrumentID, instrument);
        QCOMPARE(r.marginRate.longMarginRatioByMoney, 0.1);
        break;
    case Request::CommissionRate:
        QCOMPARE(r.returnCode, 0);
        QCOMPARE(r.commissionRate.openRatioByMoney, 0.0001);
        break;
    case Request::UnfinishedOrders:
        // Ready cloud traders only: the refused one is left out, and the local road keeps none.
        if (road == MRVAccountRoad::Cloud) {
            QVERIFY(r.unfinishedOrders.contains(traderId));
            QVERIFY(!r.unfinishedOrders.contains(QString::number(m_cloudRefused.id)));
            for (const MRVOrderModel &o : r.unfinishedOrders.value(traderId))
                QVERIFY(o.orderStatus == 0 || o.orderStatus == 1);
        } else {
            QVERIFY(r.unfinishedOrders.isEmpty());
        }
        break;
    default:
        QCOMPARE(r.returnCode, 0);
        break;
    }
    // Answered once only.
    QTest::qWait(20);
    // The wait above ended at the first answer; the extra 20 ms of event loop give a second one
    // the chance to arrive and raise the count to 2.
    QCOMPARE(answer->calls, 1);
}

void TestAccountCommands::unknownAccountsAreRefusedWithTheRoadsText_data()
{
    QTest::addColumn<MRVAccountRoad>("road");
    QTest::addColumn<Request>("request");
    QTest::addColumn<int>("code");
    // Cancelling is left out because send() would first place an order on the ready account, and
    // the unfinished orders because that request ignores the id. The rows are named by the enum's
    // number, so "cloud 4" is the settlement query.
    for (Request request : {Request::OrderInsert, Request::SettlementInfo, Request::MarginRate}) {
        QTest::addRow("cloud %d", int(request)) << MRVAccountRoad::Cloud << request << -1000;
        QTest::addRow("local %d", int(request)) << MRVAccountRoad::Local << request << -2;
    }
}

void TestAccountCommands::unknownAccountsAreRefusedWithTheRoadsText()
{
    QFETCH(MRVAccountRoad, road);
    QFETCH(Request, request);
    QFETCH(int, code);
    QObject window;
    // No account of the fixture has the id 999 (they are 701, 702, 801 and 802). The refusal still
    // comes through the handler, so a caller needs no second path for it.
    const auto answer = send(road, request, QStringLiteral("999"), &window);
    QTRY_COMPARE(answer->calls, 1);
    QCOMPARE(answer->result.road, road);
    QCOMPARE(answer->result.code, code);
    QCOMPARE(answer->result.message, QStringLiteral("未能找到该账户"));
}

// State numbers belong to their road: ready is 5 on the cloud road and 2 on the local one, and an
// unknown account reads as 10 or 6. A state must therefore be judged by the port it came from, as
// 5 means nothing ready to the local one.
void TestAccountCommands::statesAndVariants()
{
    MRVAccountCommands *cloud = MRVAccountCommands::forRoad(MRVAccountRoad::Cloud);
    MRVAccountCommands *local = MRVAccountCommands::forRoad(MRVAccountRoad::Local);
    QCOMPARE(cloud->liveState(QStringLiteral("999")), 10);
    QCOMPARE(local->liveState(QStringLiteral("999")), 6);
    QCOMPARE(cloud->liveState(QString::number(m_cloud.id)), 5);
    QCOMPARE(local->liveState(QString::number(m_local.id)), 2);
    QVERIFY(cloud->isReady(5) && !cloud->isReady(2));
    QVERIFY(local->isReady(2) && !local->isReady(5));
    QCOMPARE(cloud->stateText(5), QStringLiteral("已确认"));
    QCOMPARE(local->stateText(2), QStringLiteral("已确认"));
    QCOMPARE(local->stateText(6), QStringLiteral("无效状态"));

    QCOMPARE(local->counterVariant(QString::number(m_local.id)), 1);
    QCOMPARE(local->counterVariant(QString::number(m_localQs.id)), 2);
    // An unknown local account and a cloud account that is ready both give noVariant, so that
    // value alone does not tell whether the account exists.
    QCOMPARE(local->counterVariant(QStringLiteral("999")), MRVAccountCommands::noVariant);
    QCOMPARE(cloud->counterVariant(QString::number(m_cloud.id)), MRVAccountCommands::noVariant);
}

void TestAccountCommands::closedWindowReceivesNothing_data()
{
    QTest::addColumn<MRVAccountRoad>("road");
    QTest::addColumn<Request>("request");
    // Requests answered after they return (the local engine answers its refusals and its
    // close-and-reverse before, while the window is still open).
    for (MRVAccountRoad road : {MRVAccountRoad::Cloud, MRVAccountRoad::Local}) {
        const char *name = road == MRVAccountRoad::Cloud ? "cloud" : "local";
        QTest::addRow("%s: margin rate", name) << road << Request::MarginRate;
        QTest::addRow("%s: order", name) << road << Request::OrderInsert;
    }
    QTest::addRow("cloud: close and reverse") << MRVAccountRoad::Cloud << Request::CloseAndReverse;
}

void TestAccountCommands::closedWindowReceivesNothing()
{
    QFETCH(MRVAccountRoad, road);
    QFETCH(Request, request);
    const QString traderId = QString::number(ready(road).id);
    auto *window = new QObject;
    // With these requests send() does not wait for the answer, so the window is deleted before the
    // event loop has had a turn to deliver it.
    const auto dropped = send(road, request, traderId, window);
    delete window; // closed before the answer came
    // A second request on the same account, answered after the first.
    QObject open;
    const auto later = send(road, request, traderId, &open);
    // The absence of an answer cannot be awaited directly, so the second request serves as the
    // marker: once it is answered, the first one's answer is due as well, and 50 ms more allow for
    // a straggler.
    QTRY_COMPARE_WITH_TIMEOUT(later->calls, 1, 10000);
    QTest::qWait(50);
    QCOMPARE(dropped->calls, 0);
}

void TestAccountCommands::stopAnswersOnBothRoads()
{
    QObject window;
    QList<std::shared_ptr<Answer>> answers;
    MRVAccountCommands::forEachRoad({m_cloud, m_local, m_localQs}, [&](MRVAccountCommands *road,
                                                                       const QList<MRVHttpAccount> &some) {
        // The answer is stored before the call because the handler may run before stopAccounts()
        // returns. The list grows in the order the roads are visited, which is why index 0 is the
        // local road below.
        answers << std::make_shared<Answer>();
        road->stopAccounts(some, &window, recorder(answers.last()));
    });
    QCOMPARE(answers.size(), 2);
    for (const auto &answer : qAsConst(answers)) {
        QTRY_COMPARE_WITH_TIMEOUT(answer->calls, 1, 10000);
        QCOMPARE(answer->result.command, MRVAccountCommandResult::Stop);
        QCOMPARE(answer->result.code, 0);
        QVERIFY(answer->result.failedAccounts.isEmpty());
    }
    QCOMPARE(answers.at(0)->result.road, MRVAccountRoad::Local);
    QCOMPARE(answers.at(1)->result.road, MRVAccountRoad::Cloud);
    // The local account must have left the ready state by the time the stop is answered, whereas
    // the cloud account is given time to follow.
    QVERIFY(!MRVAccountCommands::forAccount(m_local)->isReady(QString::number(m_local.id)));
    QTRY_VERIFY(!MRVAccountCommands::forAccount(m_cloud)->isReady(QString::number(m_cloud.id)));
}

// The tests need an event loop for their waits but no windows, so this main creates a
// QCoreApplication and runs without a display.
QTEST_GUILESS_MAIN(TestAccountCommands)
#include "tst_accountcommands.moc"
