#include "manager/itraderdatasingleaccountlistener.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvlogmanager.h"
#include "service/mrvmasterdatamanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "model/mrvhttpmaster.h"
#include "manager/mrvmetatypes.h"
#include "sim/brokerlist.h"
#include "sim/simpeers.h"
#include "sim/tradeaccounts.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "trade/mrvcloseandbackhandresult.h"
#include "trade/mrvfolloworderresult.h"
#include "trade/mrvqryinstrumentcommissionresult.h"
#include "trade/mrvqryinstrumentmarginresult.h"
#include "trade/mrvreqconditionorderinsertresult.h"
#include "trade/mrvreqorderactionresult.h"
#include "trade/mrvreqorderinsertresult.h"
#include "trade/mrvreqqrysettlementinforesult.h"
#include "trade/mrvrequnfinishedorderresult.h"
#include "trade/mrvsettlementinfoconfirmresult.h"
#include "trade/mrvstarttradingresult.h"
#include "trade/mrvstoptradingresult.h"
#include "trade/mrvtrader.h"
#include "trade/mrvtradermanager.h"

#include <algorithm>
#include <QAbstractEventDispatcher>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QtEndian>
#include <QtTest>
#include <memory>

// The trader manager and the cloud traders against the simulated trade server. The broker list
// fetch blocks the calling thread, so the simulated servers run on a thread of their own and the
// tests reach them through onPeers.
namespace {
const QString password = QStringLiteral("Tr4de-Secret!");
const QString brokerId = QStringLiteral("9999");

class SimThread : public QThread
{
public:
    ~SimThread() override
    {
        quit();
        wait();
    }
    void startPeers()
    {
        start();
        m_ready.acquire();
    }
    quint16 tradePort() const { return m_port; }
    void onPeers(const std::function<void(sim::SimPeers &, sim::TradeAccounts &)> &f)
    {
        QMetaObject::invokeMethod(m_context, [this, f] { f(*m_peers, *m_accounts); }, Qt::BlockingQueuedConnection);
    }

protected:
    void run() override
    {
        sim::SimPeers peers;
        peers.start();
        sim::FrameServer second(sim::FrameKind::Trade);
        second.listen();
        sim::TradeServer secondMessages(second);
        sim::BrokerList brokers(peers.tradeServer());
        sim::SimBroker b;
        b.brokerId = brokerId;
        b.brokerName = QStringLiteral("模拟期货");
        b.defGroup = QStringLiteral("DEZ");
        b.counterType = QStringLiteral("DEZ");
        sim::SimBroker qs = b;
        qs.brokerId = QStringLiteral("8888");
        qs.defGroup = QStringLiteral("QS");
        qs.counterType = QStringLiteral("QS");
        brokers.setBrokers({b, qs});
        sim::TradeAccounts accounts(peers.trade());
        accounts.setRedirectTarget(secondMessages, QStringLiteral("127.0.0.1"), second.port(), second.port());
        QObject context;
        m_peers = &peers;
        m_accounts = &accounts;
        m_context = &context;
        m_port = peers.ports().trade;
        m_ready.release();
        exec();
    }

private:
    QSemaphore m_ready;
    sim::SimPeers *m_peers = nullptr;
    sim::TradeAccounts *m_accounts = nullptr;
    QObject *m_context = nullptr;
    quint16 m_port = 0;
};

MRVHttpAccount account(qint64 id, const QString &name, const QString &broker = brokerId)
{
    MRVHttpAccount a;
    a.id = id;
    a.accountName = name;
    a.accountPassword = password;
    a.brokerid = broker;
    a.localRemoteType = 2;
    return a;
}

// Everything the manager reports, collected on the test thread in arrival order.
struct Reports : QObject
{
    QMap<QString, QList<int>> statuses;
    QStringList events; // "<trader>:<kind>"
    QMap<QString, QList<MRVOrderModel>> orderUpdates;
    QMap<QString, int> orderInits;
    QStringList userLines;

    void attach()
    {
        MRVTraderManager *m = MRVTraderManager::getInstance();
        connect(m, &MRVTraderManager::signalTraderStatusChanged, this,
                [this](QString id, MRVTraderStatus s) { statuses[id].append(s); });
        connect(m, &MRVTraderManager::signalTraderOrderUpdate, this, [this](QString id, MRVOrderModel o, int) {
            orderUpdates[id].append(o);
            events.append(id + QStringLiteral(":order"));
        });
        connect(m, &MRVTraderManager::signalTraderOrderError, this,
                [this](QString id, TradeOrderErrorSourceType t, int, QString, MRVOrderModel) {
                    events.append(id + QStringLiteral(":error%1").arg(int(t)));
                });
        connect(m, &MRVTraderManager::signalTraderOrderAction, this,
                [this](QString id, MRVOrderModel) { events.append(id + QStringLiteral(":cancel")); });
        connect(m, &MRVTraderManager::signalTraderTrade, this,
                [this](QString id, MRVTradeModel) { events.append(id + QStringLiteral(":trade")); });
        connect(m, &MRVTraderManager::signalTraderPositionChanged, this,
                [this](QString id, QList<MRVInvestorPositionModel>, int type) {
                    events.append(id + QStringLiteral(":position%1").arg(type));
                });
        connect(m, &MRVTraderManager::signalTraderAccountChanged, this,
                [this](QString id, MRVAccountModel, bool init) {
                    events.append(id + (init ? QStringLiteral(":fundsinit") : QStringLiteral(":funds")));
                });
        connect(m, &MRVTraderManager::signalTraderOrderInit, this,
                [this](QString id, QList<MRVOrderModel>) { orderInits[id] += 1; });
        connect(MRVLogManager::getInstance(), &MRVLogManager::logReceived, this,
                [this](MRVLogManagerData d) { userLines.append(d.m_text); });
    }
    QStringList eventsOf(const QString &id, const QStringList &kinds) const
    {
        QStringList out;
        for (const QString &e : events) {
            const QString kind = e.section(QLatin1Char(':'), 1);
            if (e.startsWith(id + QLatin1Char(':')) && kinds.contains(kind))
                out.append(kind);
        }
        return out;
    }
};

// What the data hub hands its listeners, in order.
struct HubListener : ITraderDataSingleAccountListener
{
    QString id;
    QStringList calls;
    // A failed check returns early: the hub must not keep calling a listener whose frame is gone.
    ~HubListener() { MRVTraderDataManager::getInstance()->removeListener(this); }
    void accountChanged(MRVTraderDataManager::TraderData *a, const MRVAccountModel &,
                        MRVTraderDataManager::AccountChangeType) override
    {
        if (a->id == id)
            calls.append(QStringLiteral("funds"));
    }
    void positionChanged(MRVTraderDataManager::TraderData *a, const QList<MRVInvestorPositionModel> &,
                         MRVTraderDataManager::PositionChangeType) override
    {
        if (a->id == id)
            calls.append(QStringLiteral("position"));
    }
    void orderChanged(MRVTraderDataManager::TraderData *a, const QList<MRVOrderModel> &,
                      MRVTraderDataManager::OrderChangeType) override
    {
        if (a->id == id)
            calls.append(QStringLiteral("order"));
    }
    void tradeChanged(MRVTraderDataManager::TraderData *a, const QList<MRVTradeModel> &,
                      MRVTraderDataManager::TradeChangeType) override
    {
        if (a->id == id)
            calls.append(QStringLiteral("trade"));
    }
};

// Runs a request and waits for its single completion; the result is copied out.
template <typename Result>
struct Outcome
{
    int calls = 0;
    Result result;
};

template <typename Result, typename Call>
std::shared_ptr<Outcome<Result>> request(Call call)
{
    auto outcome = std::make_shared<Outcome<Result>>();
    call([outcome](MRVBaseCommandResult *r) {
        outcome->calls += 1;
        if (auto *typed = dynamic_cast<Result *>(r))
            outcome->result = *typed;
    });
    return outcome;
}

QByteArray frameBytes(quint8 opcode, qint8 errorID, const QByteArray &body, qint32 length)
{
    QByteArray bytes(7, '\0');
    bytes[0] = static_cast<char>(opcode);
    bytes[2] = static_cast<char>(errorID);
    qToBigEndian<qint32>(length, bytes.data() + 3);
    return bytes + body;
}

QByteArray frameBytes(const sim::ReplyFrame &f)
{
    return frameBytes(f.opcode, f.errorID, f.body, f.body.size());
}

MRVTrader::Intervals shortIntervals()
{
    MRVTrader::Intervals intervals;
    intervals.heartbeatMs = 100;
    intervals.periodCheckMs = 150;
    intervals.refreshMs = 50;
    intervals.refreshPositionWaitMs = 5;
    return intervals;
}
} // namespace

class TestTraderManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginOutcomes_data();
    void loginOutcomes();
    void redirectIsFollowedSilentlyAndCapped();
    void startAndStopResults();
    void requestsRefusedBeforeTheServer();
    void orderRoundTripWithMarketFill();
    void cancelCloseAndReverseAndConditionalOrder();
    void queriesAndSettlement();
    void settlementRefusedInTheHeaderFailsWithItsErrorID();
    void everyRequestCompletesOnceWithoutReply_data();
    void everyRequestCompletesOnceWithoutReply();
    void framingKeepsTheConnectionInStep();
    void invalidFrameLengthAbortsAndReconnects();
    void dropAfterReadyReconnectsWithFreshLists();
    void halfOpenConnectionIsGivenUp();
    void followOrder();
    void unfinishedOrdersAndQsRule();
    void passwordReachesNoLog();
    void aSecondInitSendsAndStoresOnce();
    void logoutTimersSpareATraderNeverLoggedIn();
    void accountTextFollowsAnEdit();
    void loginAndLogoutLogLinesPerAccountNotPerItem();

private:
    QString startReady(qint64 id, const QString &name);
    void addAccount(const QString &name, sim::TradeAccounts::LoginScript script = {});
    void stopAll();

    TestWorkspace m_workspace;
    LogCapture m_log;
    SimThread m_sim;
    Reports m_reports;
};

void TestTraderManager::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    m_sim.startPeers();
    MRVMasterDataManager *md = MRVMasterDataManager::instance();
    MRVHttpMaster dez;
    dez.value1 = QStringLiteral("DEZ");
    MRVHttpMaster qs;
    qs.value1 = QStringLiteral("QS");
    md->addCtpServerTypes({dez, qs});
    MRVHttpMaster server;
    server.value1 = QStringLiteral("127.0.0.1");
    server.value2 = QString::number(m_sim.tradePort());
    md->addTradeServers({server});
    MRVBrokerInfoManager::getInstance()->reloadKnownGroups();
    MRVBrokerInfoManager::getInstance()->setWaitTimes(5000, 10);
    QVERIFY(MRVBrokerInfoManager::getInstance()->initBrokerInfo());

    MRVTrader::setDefaultIntervals(shortIntervals());
    MRVTrader::setDefaultCommandTimeoutMs(800);
    MRVTraderManager *m = MRVTraderManager::getInstance();
    m->setStartPauseMs(5);
    m->setStopWaitMs(30);
    m->init();
    m_reports.attach();
    MRVTraderDataManager::getInstance()->initConnections();
}

void TestTraderManager::cleanupTestCase()
{
    stopAll();
}

void TestTraderManager::stopAll()
{
    MRVTraderManager *m = MRVTraderManager::getInstance();
    m->stopAllTradingSync();
    m->clearAllTraders();
}

void TestTraderManager::addAccount(const QString &name, sim::TradeAccounts::LoginScript script)
{
    m_sim.onPeers([name, script](sim::SimPeers &, sim::TradeAccounts &a) {
        a.addAccount(name, password);
        a.setLoginScript(name, script);
        a.setMarket(QStringLiteral("rb2605"), 3600, 100, 3602, 100, 3601);
    });
}

QString TestTraderManager::startReady(qint64 id, const QString &name)
{
    addAccount(name);
    auto started = request<MRVStartTradingResult>([&](auto cb) {
        MRVTraderManager::getInstance()->startTrading({account(id, name)}, cb);
    });
    const QString tid = QString::number(id);
    [&] { QTRY_COMPARE(started->calls, 1); }();
    [&] { QTRY_COMPARE(MRVTraderManager::getInstance()->getTraderStatus(tid), TraderStatusConfirmed); }();
    [&] { QTRY_VERIFY(m_reports.orderInits.value(tid) > 0); }();
    return tid;
}

void TestTraderManager::loginOutcomes_data()
{
    using O = sim::TradeAccounts::LoginOutcome;
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QString>("line");
    const QList<int> refused{1, 2, 4};
    QTest::newRow("accepted") << int(O::Accept) << 0 << QList<int>{1, 2, 3, 5} << "用户%1登录成功";
    QTest::newRow("-1") << int(O::Refuse) << -1 << refused << "用户%1登录失败，用户名或密码错误";
    QTest::newRow("-2") << int(O::Refuse) << -2 << refused << "用户%1登录失败，无法识别的期货公司代码";
    QTest::newRow("-3") << int(O::Refuse) << -3 << refused << "用户%1登录失败，无法连接CTP服务器";
    QTest::newRow("-4") << int(O::Refuse) << -4 << refused << "用户%1登录失败，已有现有的CTP登录";
    QTest::newRow("-20") << int(O::CounterError) << 0 << refused << "用户%1登录失败，错误消息为3:不合法的登录";
    QTest::newRow("-7") << int(O::Refuse) << -7 << refused << "用户%1登录失败，错误代码为-7";
    QTest::newRow("session 0") << int(O::SessionZero) << 0 << refused << "用户%1登录失败，请检查网络连接";
}

void TestTraderManager::loginOutcomes()
{
    QFETCH(int, outcome);
    QFETCH(int, code);
    QFETCH(QList<int>, states);
    QFETCH(QString, line);
    static qint64 nextId = 100;
    const qint64 id = nextId++;
    // A placeholder in the name must reach the user's line as it is.
    const QString name = QStringLiteral("login%1").arg(id) + QStringLiteral("%2");
    sim::TradeAccounts::LoginScript script;
    script.outcome = static_cast<sim::TradeAccounts::LoginOutcome>(outcome);
    script.code = code;
    script.counterErrorId = 3;
    script.counterMessage = QStringLiteral("不合法的登录");
    addAccount(name, script);
    const QString tid = QString::number(id);
    auto started = request<MRVStartTradingResult>(
        [&](auto cb) { MRVTraderManager::getInstance()->startTrading({account(id, name)}, cb); });
    QTRY_COMPARE(started->calls, 1);
    QCOMPARE(started->result.code, 0);
    QTRY_COMPARE(m_reports.statuses.value(tid), states);
    QTRY_VERIFY(m_reports.userLines.contains(line.arg(name)));
    // A refused login is not retried by the period check; an accepted one stays ready.
    QTest::qWait(400);
    QCOMPARE(m_reports.statuses.value(tid), states);
    int attempts = 0;
    m_sim.onPeers([&](sim::SimPeers &, sim::TradeAccounts &a) { attempts = a.loginAttempts(name); });
    QCOMPARE(attempts, 1);
}

void TestTraderManager::redirectIsFollowedSilentlyAndCapped()
{
    sim::TradeAccounts::LoginScript redirect;
    redirect.outcome = sim::TradeAccounts::LoginOutcome::Redirect;
    addAccount(QStringLiteral("redir"), redirect);
    auto started = request<MRVStartTradingResult>(
        [&](auto cb) { MRVTraderManager::getInstance()->startTrading({account(200, QStringLiteral("redir"))}, cb); });
    QTRY_COMPARE(m_reports.statuses.value(QStringLiteral("200")), (QList<int>{1, 2, 3, 5}));
    int attempts = 0;
    m_sim.onPeers([&](sim::SimPeers &, sim::TradeAccounts &a) { attempts = a.loginAttempts(QStringLiteral("redir")); });
    QCOMPARE(attempts, 2); // once at the first listener, once at the second
    // Requests go to the second listener's command port.
    auto ins = request<MRVReqOrderInsertResult>([&](auto cb) {
        MRVTraderManager::getInstance()->reqOrderInsert(QStringLiteral("200"), QStringLiteral("rb2605"),
                                                        TradeDirectionBuy, TradeOffsetOpen, 3500, 1, 0,
                                                        TradeOrderLimitPrice, TradeHedgeSpeculation, cb);
    });
    QTRY_COMPARE(ins->calls, 1);
    QCOMPARE(ins->result.code, 0);
    QCOMPARE(ins->result.returnCode, 0);

    // A redirect target that redirects again: after three the login counts as refused.
    m_sim.onPeers([](sim::SimPeers &, sim::TradeAccounts &a) {
        sim::TradeAccounts::LoginScript loop;
        loop.outcome = sim::TradeAccounts::LoginOutcome::Redirect;
        a.addAccount(QStringLiteral("loop"), password);
        a.setLoginScript(QStringLiteral("loop"), loop);
        a.setRedirectLoop(true);
    });
    MRVTraderManager::getInstance()->startTrading({account(201, QStringLiteral("loop"))}, nullptr);
    QTRY_COMPARE(m_reports.statuses.value(QStringLiteral("201")), (QList<int>{1, 2, 4}));
    QTRY_VERIFY(m_reports.userLines.contains(QStringLiteral("用户loop登录失败，服务器重定向次数超过3次")));
    m_sim.onPeers([&](sim::SimPeers &, sim::TradeAccounts &a) {
        a.setRedirectLoop(false);
        attempts = a.loginAttempts(QStringLiteral("loop"));
    });
    QCOMPARE(attempts, 4);
}

void TestTraderManager::startAndStopResults()
{
    addAccount(QStringLiteral("ss1"));
    addAccount(QStringLiteral("ss2"));
    MRVTraderManager *m = MRVTraderManager::getInstance();
    const MRVHttpAccount good = account(300, QStringLiteral("ss1"));
    const MRVHttpAccount good2 = account(301, QStringLiteral("ss2"));
    const MRVHttpAccount unknownBroker = account(302, QStringLiteral("ss3"), QStringLiteral("0000"));
    const MRVHttpAccount unknownBroker2 = account(303, QStringLiteral("ss4"), QStringLiteral("0001"));
    MRVHttpAccount missingCustom = account(304, QStringLiteral("ss5"));
    missingCustom.customBrokerId = 999;

    auto partial = request<MRVStartTradingResult>(
        [&](auto cb) { m->startTrading({good, unknownBroker, missingCustom}, cb); });
    QTRY_COMPARE(partial->calls, 1);
    QCOMPARE(partial->result.code, 1);
    QCOMPARE(partial->result.message, QStringLiteral("部分成功"));
    QCOMPARE(partial->result.failedAccounts.size(), 1);
    QCOMPARE(partial->result.failedAccounts.first().id, qint64(302));
    QCOMPARE(partial->result.missingBrokerAccounts.size(), 1);
    QCOMPARE(partial->result.missingBrokerAccounts.first().id, qint64(304));
    QVERIFY(!m->findTrader(QStringLiteral("302"))); // a failed new trader is not kept
    QVERIFY(!m->findTrader(QStringLiteral("304")));
    QCOMPARE(m->getTraderStatus(QStringLiteral("302")), TraderStatusNoTrader);

    auto total = request<MRVStartTradingResult>([&](auto cb) { m->startTrading({unknownBroker, unknownBroker2}, cb); });
    QTRY_COMPARE(total->calls, 1);
    QCOMPARE(total->result.code, 2);
    QCOMPARE(total->result.message, QStringLiteral("全部失败"));

    // Starting a running account again changes nothing.
    QTRY_COMPARE(m->getTraderStatus(QStringLiteral("300")), TraderStatusConfirmed);
    MRVTrader *first = m->findTrader(QStringLiteral("300"));
    auto again = request<MRVStartTradingResult>([&](auto cb) { m->startTrading({good}, cb); });
    QTRY_COMPARE(again->calls, 1);
    QCOMPARE(again->result.code, 0);
    QCOMPARE(m->findTrader(QStringLiteral("300")), first);

    // Stop, then start the same account: the stopped trader is reused.
    auto stopped = request<MRVStopTradingResult>([&](auto cb) { m->stopTrading({good, unknownBroker}, cb); });
    QTRY_COMPARE(stopped->calls, 1);
    QCOMPARE(stopped->result.code, 0);
    QCOMPARE(m->getTraderStatus(QStringLiteral("300")), TraderStatusDisconnected);
    QVERIFY(m->findTrader(QStringLiteral("300"))->isStopped());
    auto restart = request<MRVStartTradingResult>([&](auto cb) { m->startTrading({good}, cb); });
    QTRY_COMPARE(restart->calls, 1);
    QCOMPARE(m->findTrader(QStringLiteral("300")), first);
    QTRY_COMPARE(m->getTraderStatus(QStringLiteral("300")), TraderStatusConfirmed);

    // removeTrader leaves a running trader in place; a stopped one goes.
    QVERIFY(m->removeTrader(QStringLiteral("300")));
    QVERIFY(m->findTrader(QStringLiteral("300")));
    QVERIFY(!m->removeTrader(QStringLiteral("nope")));

    m->startTrading({good2}, nullptr);
    QTRY_COMPARE(m->getTraderStatus(QStringLiteral("301")), TraderStatusConfirmed);
    const int stoppedCount = m->stopAllTradingSync();
    QVERIFY(stoppedCount >= 2);
    QCOMPARE(m->getTraderStatus(QStringLiteral("301")), TraderStatusDisconnected);
    QVERIFY(m->removeTrader(QStringLiteral("301")));
    QTRY_VERIFY(!m->findTrader(QStringLiteral("301")));
    QCOMPARE(m->getTraderStatus(QStringLiteral("301")), TraderStatusNoTrader);
    m->clearAllTraders();
    // The look-ups forget every trader with the list.
    QVERIFY(!m->findTrader(QStringLiteral("300")));
    QCOMPARE(m->getTraderStatus(QStringLiteral("300")), TraderStatusNoTrader);
    QCOMPARE(m->stopAllTradingSync(), 0);
}

void TestTraderManager::requestsRefusedBeforeTheServer()
{
    MRVTraderManager *m = MRVTraderManager::getInstance();
    auto noTrader = request<MRVReqOrderActionResult>(
        [&](auto cb) { m->reqOrderAction(QStringLiteral("424242"), QStringLiteral("1"), cb); });
    QTRY_COMPARE(noTrader->calls, 1);
    QCOMPARE(noTrader->result.code, -1000);
    QCOMPARE(noTrader->result.returnCode, 0);
    QTRY_VERIFY(m_log.contains(QStringLiteral("未能找到对应的tid：424242")));

    // A trader whose login was refused is not ready.
    sim::TradeAccounts::LoginScript refuse;
    refuse.outcome = sim::TradeAccounts::LoginOutcome::Refuse;
    addAccount(QStringLiteral("notready"), refuse);
    m->startTrading({account(400, QStringLiteral("notready"))}, nullptr);
    QTRY_COMPARE(m->getTraderStatus(QStringLiteral("400")), TraderStatusLoginFailed);
    auto notReady = request<MRVReqOrderInsertResult>([&](auto cb) {
        m->reqOrderInsert(QStringLiteral("400"), QStringLiteral("rb2605"), TradeDirectionBuy, TradeOffsetOpen, 3500, 1,
                          0, TradeOrderLimitPrice, TradeHedgeSpeculation, cb);
    });
    QTRY_COMPARE(notReady->calls, 1);
    QCOMPARE(notReady->result.code, -999);
    QTRY_VERIFY(m_log.contains(QStringLiteral("trader的当前状态错误:4   tradeID：400")));
}

void TestTraderManager::orderRoundTripWithMarketFill()
{
    MRVTraderDataManager::getInstance()->addAccount(account(500, QStringLiteral("fill")));
    HubListener listener;
    listener.id = QStringLiteral("500");
    QVERIFY(MRVTraderDataManager::getInstance()->addListener(&listener));
    const QString tid = startReady(500, QStringLiteral("fill"));
    MRVTraderManager *m = MRVTraderManager::getInstance();
    m_reports.events.clear();
    auto ins = request<MRVReqOrderInsertResult>([&](auto cb) {
        m->reqOrderInsert(tid, QStringLiteral("rb2605"), TradeDirectionBuy, TradeOffsetOpen, 3590, 2, 77,
                          TradeOrderLimitPrice, TradeHedgeSpeculation, cb);
    });
    QTRY_COMPARE(ins->calls, 1);
    QCOMPARE(ins->result.code, 0);
    QCOMPARE(ins->result.returnCode, 0);
    QTRY_COMPARE(m_reports.orderUpdates.value(tid).size(), 1);
    const MRVOrderModel resting = m_reports.orderUpdates.value(tid).first();
    QCOMPARE(resting.orderStatus, 0);
    QCOMPARE(resting.custom, 77);
    // The resting order's funds push follows its order push; it must not land among the fill's.
    QTRY_VERIFY(m_reports.eventsOf(tid, {QStringLiteral("funds")}).size() >= 1);

    // The market comes down to the limit: the order fills and the four pushes arrive in order.
    m_reports.events.clear();
    m_sim.onPeers([](sim::SimPeers &, sim::TradeAccounts &a) {
        a.setMarket(QStringLiteral("rb2605"), 3585, 10, 3589, 10, 3589);
    });
    const QStringList kinds{QStringLiteral("order"), QStringLiteral("trade"), QStringLiteral("position2"),
                            QStringLiteral("funds")};
    // The refresh tick may report funds at any moment, so the first four events need not include
    // the fill's own funds push: wait for a funds push after the position.
    const auto fundsAfterPosition = [&] {
        const QStringList events = m_reports.eventsOf(tid, kinds);
        const int position = events.indexOf(QStringLiteral("position2"));
        return position >= 0 && events.lastIndexOf(QStringLiteral("funds")) > position;
    };
    QTRY_VERIFY(fundsAfterPosition());
    // The fill's own pushes keep their order.
    const QStringList seen = m_reports.eventsOf(tid, kinds);
    const int order = seen.indexOf(QStringLiteral("order"));
    QVERIFY2(order >= 0 && seen.indexOf(QStringLiteral("trade"), order) > order
                 && seen.indexOf(QStringLiteral("position2"), order) > seen.indexOf(QStringLiteral("trade"), order)
                 && seen.lastIndexOf(QStringLiteral("funds")) > seen.indexOf(QStringLiteral("position2"), order),
             qPrintable(seen.join(QLatin1Char(','))));
    QCOMPARE(m_reports.orderUpdates.value(tid).last().orderStatus, 2);
    QCOMPARE(m_reports.orderUpdates.value(tid).last().m_orderID, resting.m_orderID);
    // The data hub hands the fill to its listeners in the same order.
    QTRY_VERIFY(listener.calls.contains(QStringLiteral("trade")));
    {
        const QStringList hub = listener.calls;
        const int trade = hub.lastIndexOf(QStringLiteral("trade"));
        QVERIFY2(trade > 0 && hub.lastIndexOf(QStringLiteral("order"), trade) >= 0
                     && hub.indexOf(QStringLiteral("position"), trade) > trade,
                 qPrintable(hub.join(QLatin1Char(','))));
        QTRY_VERIFY(listener.calls.lastIndexOf(QStringLiteral("funds"))
                    > listener.calls.indexOf(QStringLiteral("position"), trade));
    }

    // An invalid order: the counter rejects it with an error push.
    m_reports.events.clear();
    auto bad = request<MRVReqOrderInsertResult>([&](auto cb) {
        m->reqOrderInsert(tid, QStringLiteral("rb2605"), TradeDirectionSell, TradeOffsetClose, 3590, 5, 0,
                          TradeOrderLimitPrice, TradeHedgeSpeculation, cb);
    });
    QTRY_COMPARE(bad->calls, 1);
    QCOMPARE(bad->result.returnCode, 0);
    QTRY_VERIFY(m_reports.events.contains(tid + QStringLiteral(":error2")));
    QTRY_VERIFY(m_reports.userLines.contains(
        QStringLiteral("账号fill的下单发生错误(CTP报单)。rb2605 卖 平仓 3590 5。平仓量超过持仓量")));
    auto unknown = request<MRVReqOrderInsertResult>([&](auto cb) {
        m->reqOrderInsert(tid, QStringLiteral("zz0000"), TradeDirectionBuy, TradeOffsetOpen, 1, 1, 0,
                          TradeOrderLimitPrice, TradeHedgeSpeculation, cb);
    });
    QTRY_COMPARE(unknown->calls, 1);
    QCOMPARE(unknown->result.code, 0);
    QCOMPARE(unknown->result.returnCode, -1);
}

void TestTraderManager::cancelCloseAndReverseAndConditionalOrder()
{
    const QString tid = startReady(510, QStringLiteral("ccr"));
    MRVTraderManager *m = MRVTraderManager::getInstance();
    auto ins = request<MRVReqOrderInsertResult>([&](auto cb) {
        m->reqOrderInsert(tid, QStringLiteral("rb2605"), TradeDirectionBuy, TradeOffsetOpen, 3500, 1, 0,
                          TradeOrderLimitPrice, TradeHedgeSpeculation, cb);
    });
    QTRY_COMPARE(m_reports.orderUpdates.value(tid).size(), 1);
    const QString orderId = m_reports.orderUpdates.value(tid).first().m_orderID;
    m_reports.events.clear();
    auto cancel = request<MRVReqOrderActionResult>([&](auto cb) { m->reqOrderAction(tid, orderId, cb); });
    QTRY_COMPARE(cancel->calls, 1);
    QCOMPARE(cancel->result.returnCode, 0);
    QTRY_VERIFY(m_reports.events.contains(tid + QStringLiteral(":cancel")));

    // Nothing held: close-and-reverse is refused with the close table's code.
    auto none = request<MRVCloseAndBackhandResult>(
        [&](auto cb) { m->closeAndBackhand(tid, QStringLiteral("rb2605"), TradeDirectionBuy, true, cb); });
    QTRY_COMPARE(none->calls, 1);
    QCOMPARE(none->result.returnCode, -2);

    // Open long 2 at the market, then close and reverse into short 2.
    m->reqOrderInsert(tid, QStringLiteral("rb2605"), TradeDirectionBuy, TradeOffsetOpen, 0, 2, 0,
                      TradeOrderMarketPrice, TradeHedgeSpeculation, nullptr);
    QTRY_VERIFY(m_reports.events.contains(tid + QStringLiteral(":position2")));
    m_reports.events.clear();
    auto cr = request<MRVCloseAndBackhandResult>(
        [&](auto cb) { m->closeAndBackhand(tid, QStringLiteral("rb2605"), TradeDirectionBuy, true, cb); });
    QTRY_COMPARE(cr->calls, 1);
    QCOMPARE(cr->result.returnCode, 0);
    QTRY_VERIFY(m_reports.events.contains(tid + QStringLiteral(":position4")));
    QTRY_VERIFY(m_reports.eventsOf(tid, {QStringLiteral("position2")}).size() == 1);
    int shortVolume = 0;
    m_sim.onPeers([&](sim::SimPeers &, sim::TradeAccounts &a) {
        shortVolume = a.book(QStringLiteral("ccr"))->position(QStringLiteral("rb2605"), 1).position;
    });
    QCOMPARE(shortVolume, 2);

    auto cond = request<MRVReqConditionOrderInsertResult>([&](auto cb) {
        m->reqCTPConditionOrderInsert(tid, QStringLiteral("rb2605"), ConditionDirectionBuy, ConditionOffsetOpen,
                                      ConditionTriggerGreater, 3700, ConditionPriceCustom, 3701, 1,
                                      ConditionValidToday, 5, cb);
    });
    QTRY_COMPARE(cond->calls, 1);
    QCOMPARE(cond->result.code, 0);
    QCOMPARE(cond->result.returnCode, 0);
}

void TestTraderManager::queriesAndSettlement()
{
    const QString tid = startReady(520, QStringLiteral("qry"));
    MRVTraderManager *m = MRVTraderManager::getInstance();
    auto margin = request<MRVQryInstrumentMarginResult>(
        [&](auto cb) { m->reqQryInstrumentMarginRate(tid, QStringLiteral("IF2606"), TradeHedgeSpeculation, cb); });
    QTRY_COMPARE(margin->calls, 1);
    QCOMPARE(margin->result.code, 0);
    QCOMPARE(margin->result.marginRate.longMarginRatioByMoney, 0.12);
    auto badMargin = request<MRVQryInstrumentMarginResult>(
        [&](auto cb) { m->reqQryInstrumentMarginRate(tid, QStringLiteral("zz0000"), TradeHedgeSpeculation, cb); });
    QTRY_COMPARE(badMargin->calls, 1);
    QCOMPARE(badMargin->result.code, 0);
    QCOMPARE(badMargin->result.marginRate.errorCode, 16);
    QCOMPARE(badMargin->result.marginRate.longMarginRatioByMoney, -1.0);

    auto commission = request<MRVQryInstrumentCommissionResult>(
        [&](auto cb) { m->reqQryInstrumentCommissionRate(tid, QStringLiteral("m2605"), cb); });
    QTRY_COMPARE(commission->calls, 1);
    QCOMPARE(commission->result.commissionRate.openRatioByVolume, 1.5);

    auto statement = request<MRVReqQrySettlementInfoResult>(
        [&](auto cb) { m->reqQrySettlementInfo(tid, QuerySettlementInfoPlain, QStringLiteral("20260101"), cb); });
    QTRY_COMPARE(statement->calls, 1);
    QCOMPARE(statement->result.code, 0);
    QVERIFY(statement->result.settlementInfo.content.contains(QStringLiteral("qry")));
    QVERIFY(!statement->result.settlementInfo.content.contains(QStringLiteral("20260101"))); // type 2: no day
    auto daily = request<MRVReqQrySettlementInfoResult>(
        [&](auto cb) { m->reqQrySettlementInfo(tid, QuerySettlementInfoDaily, QStringLiteral("20260101"), cb); });
    QTRY_COMPARE(daily->calls, 1);
    QVERIFY(daily->result.settlementInfo.content.contains(QStringLiteral("20260101")));

    // The trader confirms only while confirming (state 3): in state 5 the request ends unsent.
    auto confirm = request<MRVSettlementInfoConfirmResult>([&](auto cb) { m->settlementInfoConfirm(tid, cb); });
    QTRY_COMPARE(confirm->calls, 1);
    QCOMPARE(confirm->result.code, -9999);
}

void TestTraderManager::settlementRefusedInTheHeaderFailsWithItsErrorID()
{
    MRVTraderManager *m = MRVTraderManager::getInstance();
    // The confirmation after login is refused in its header, late enough for a second
    // confirmation to be asked through the manager while the trader still confirms (state 3).
    // The account name holds a placeholder: the user's line must keep it as it is.
    const QString name = QStringLiteral("conf%2x");
    addAccount(name);
    m_sim.onPeers([](sim::SimPeers &p, sim::TradeAccounts &) {
        sim::TradeReplyScript refused;
        refused.errorID = 5;
        refused.delayMs = 300;
        p.trade().setScript(111, refused);
    });
    // The later tests need the plain answers, also when a check here fails.
    const auto plainAnswers = qScopeGuard([this] {
        m_sim.onPeers([](sim::SimPeers &p, sim::TradeAccounts &) {
            p.trade().clearScript(111);
            p.trade().clearScript(114);
        });
    });
    m->startTrading({account(320, name)}, nullptr);
    const QString tid = QStringLiteral("320");
    QTRY_COMPARE(m->getTraderStatus(tid), TraderStatusConfirming);
    auto confirm = request<MRVSettlementInfoConfirmResult>([&](auto cb) { m->settlementInfoConfirm(tid, cb); });
    QTRY_COMPARE(confirm->calls, 1);
    QCOMPARE(confirm->result.code, 5);
    QCOMPARE(confirm->result.confirmData.errorCode, 5);
    QTRY_COMPARE(m_reports.statuses.value(tid), (QList<int>{1, 2, 3, 6}));
    QTRY_VERIFY(m_reports.userLines.contains(QStringLiteral("用户conf%2x结算单确认失败。错误码返回5")));
    QVERIFY(!m_reports.userLines.contains(QStringLiteral("用户conf%2x结算单确认成功")));
    m_sim.onPeers([](sim::SimPeers &p, sim::TradeAccounts &) { p.trade().clearScript(111); });

    // A statement refused in its header: the errorID in the record and in the result, no success.
    const QString ready = startReady(321, QStringLiteral("stmt"));
    m_sim.onPeers([](sim::SimPeers &p, sim::TradeAccounts &) {
        sim::TradeReplyScript refused;
        refused.errorID = 7;
        p.trade().setScript(114, refused);
    });
    auto statement = request<MRVReqQrySettlementInfoResult>(
        [&](auto cb) { m->reqQrySettlementInfo(ready, QuerySettlementInfoPlain, QString(), cb); });
    QTRY_COMPARE(statement->calls, 1);
    m_sim.onPeers([](sim::SimPeers &p, sim::TradeAccounts &) { p.trade().clearScript(114); });
    QCOMPARE(statement->result.code, 7);
    QCOMPARE(statement->result.settlementInfo.errorCode, 7);
    QVERIFY(statement->result.settlementInfo.content.isEmpty());
}

void TestTraderManager::everyRequestCompletesOnceWithoutReply_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("no reply") << int(sim::Fault::NeverAnswer);
    QTest::newRow("close without reply") << int(sim::Fault::CloseWithoutAnswer);
    QTest::newRow("refused") << int(sim::Fault::Refuse);
}

void TestTraderManager::everyRequestCompletesOnceWithoutReply()
{
    QFETCH(int, fault);
    static qint64 nextId = 530;
    const qint64 id = nextId++;
    const QString tid = startReady(id, QStringLiteral("silent%1").arg(id));
    MRVTraderManager *m = MRVTraderManager::getInstance();
    m_sim.onPeers([fault](sim::SimPeers &p, sim::TradeAccounts &) {
        if (fault == int(sim::Fault::Refuse))
            p.tradeServer().setFault(sim::Fault::Refuse);
        else
            p.tradeServer().setFault(static_cast<sim::Fault>(fault), 70);
    });
    auto ins = request<MRVReqOrderInsertResult>([&](auto cb) {
        m->reqOrderInsert(tid, QStringLiteral("rb2605"), TradeDirectionBuy, TradeOffsetOpen, 3500, 1, 0,
                          TradeOrderLimitPrice, TradeHedgeSpeculation, cb);
    });
    QTRY_COMPARE_WITH_TIMEOUT(ins->calls, 1, 3000);
    QCOMPARE(ins->result.code, -9999);
    QTest::qWait(1000); // past the command time-out: still one completion
    QCOMPARE(ins->calls, 1);
    m_sim.onPeers([](sim::SimPeers &p, sim::TradeAccounts &) { p.tradeServer().clearFault(); });
}

void TestTraderManager::framingKeepsTheConnectionInStep()
{
    // Heartbeat replies are held back while a split frame is in; on a loaded machine that may take
    // longer than three short beats, which the trader would take for a half-open connection.
    MRVTrader::Intervals slowBeats = shortIntervals();
    slowBeats.heartbeatMs = 2000;
    MRVTrader::setDefaultIntervals(slowBeats);
    const QString tid = startReady(560, QStringLiteral("frames"));
    MRVTrader::setDefaultIntervals(shortIntervals());
    auto send = [this](const QByteArray &bytes) {
        m_sim.onPeers([bytes](sim::SimPeers &p, sim::TradeAccounts &) {
            const qint32 s = p.trade().sessionOf(QStringLiteral("frames"));
            p.trade().session(s).connection->sendRaw(bytes);
        });
    };
    sim::SimOrder o;
    o.instrumentId = QStringLiteral("rb2605");
    o.volume = 1;
    o.orderId = QStringLiteral("A1");
    const QByteArray a = frameBytes(sim::pushOrder(o));
    o.orderId = QStringLiteral("A2");
    const QByteArray b = frameBytes(sim::pushOrder(o));
    o.orderId = QStringLiteral("A3");
    const QByteArray c = frameBytes(sim::pushOrder(o));
    const QByteArray truncated = frameBytes('F', 0, QByteArray(3, '\0'), 3); // shorter than its fields
    const QByteArray unknown = frameBytes('Z', 0, QByteArray(5, 'x'), 5);
    sim::ReplyFrame flagged = sim::pushOrderList({});
    flagged.errorID = 9;

    // Merged: two frames and the junk between them in one write.
    send(a + truncated + unknown + b);
    QTRY_COMPARE(m_reports.orderUpdates.value(tid).size(), 2);
    QCOMPARE(m_reports.orderUpdates.value(tid).at(0).m_orderID, QStringLiteral("A1"));
    QCOMPARE(m_reports.orderUpdates.value(tid).at(1).m_orderID, QStringLiteral("A2"));
    // Split: nothing is handled until the last piece is in. Heartbeat replies are held back
    // meanwhile, so that none lands inside the split frame.
    m_sim.onPeers([](sim::SimPeers &p, sim::TradeAccounts &) { p.tradeServer().setFault(sim::Fault::NeverAnswer, 11); });
    send(c.left(4));
    send(c.mid(4, 10));
    QTest::qWait(100);
    QCOMPARE(m_reports.orderUpdates.value(tid).size(), 2);
    o.orderId = QStringLiteral("A4");
    send(c.mid(14) + frameBytes(flagged) + frameBytes(sim::pushOrder(o)));
    m_sim.onPeers([](sim::SimPeers &p, sim::TradeAccounts &) { p.tradeServer().clearFault(); });
    QTRY_COMPARE(m_reports.orderUpdates.value(tid).size(), 4);
    QCOMPARE(m_reports.orderUpdates.value(tid).at(3).m_orderID, QStringLiteral("A4"));
    QCOMPARE(MRVTraderManager::getInstance()->getTraderStatus(tid), TraderStatusConfirmed);
}

void TestTraderManager::invalidFrameLengthAbortsAndReconnects()
{
    const QString tid = startReady(570, QStringLiteral("badlen"));
    m_reports.statuses[tid].clear();
    m_sim.onPeers([](sim::SimPeers &p, sim::TradeAccounts &) {
        const qint32 s = p.trade().sessionOf(QStringLiteral("badlen"));
        p.trade().session(s).connection->sendRaw(frameBytes('F', 0, QByteArray(), -5));
    });
    QTRY_VERIFY(m_reports.statuses.value(tid).contains(TraderStatusConnectionError));
    QTRY_COMPARE(m_reports.statuses.value(tid), (QList<int>{9, 1, 2, 3, 5}));
}

void TestTraderManager::dropAfterReadyReconnectsWithFreshLists()
{
    const QString tid = startReady(580, QStringLiteral("drop"));
    const int inits = m_reports.orderInits.value(tid);
    m_reports.statuses[tid].clear();
    m_sim.onPeers([](sim::SimPeers &, sim::TradeAccounts &a) { a.dropLongConnection(QStringLiteral("drop")); });
    QTRY_VERIFY(m_reports.statuses.value(tid).contains(TraderStatusConnectionError)
                || m_reports.statuses.value(tid).contains(TraderStatusDisconnected));
    QTRY_COMPARE(MRVTraderManager::getInstance()->getTraderStatus(tid), TraderStatusConfirmed);
    QTRY_COMPARE(m_reports.orderInits.value(tid), inits + 1);
    QCOMPARE(m_reports.statuses.value(tid).mid(m_reports.statuses.value(tid).size() - 4), (QList<int>{1, 2, 3, 5}));
}

void TestTraderManager::halfOpenConnectionIsGivenUp()
{
    const QString tid = startReady(585, QStringLiteral("halfopen"));
    m_reports.statuses[tid].clear();
    // The server keeps the connection but answers nothing: heartbeats go unanswered.
    m_sim.onPeers([](sim::SimPeers &p, sim::TradeAccounts &) { p.tradeServer().setFault(sim::Fault::NeverAnswer, 11); });
    QTRY_VERIFY(m_reports.statuses.value(tid).contains(TraderStatusConnectionError));
    m_sim.onPeers([](sim::SimPeers &p, sim::TradeAccounts &) { p.tradeServer().clearFault(); });
    QTRY_COMPARE(MRVTraderManager::getInstance()->getTraderStatus(tid), TraderStatusConfirmed);
}

void TestTraderManager::followOrder()
{
    const QString tid = startReady(590, QStringLiteral("follow"));
    MRVTraderManager *m = MRVTraderManager::getInstance();
    m->reqOrderInsert(tid, QStringLiteral("rb2605"), TradeDirectionBuy, TradeOffsetOpen, 3500, 1, 0,
                      TradeOrderLimitPrice, TradeHedgeSpeculation, nullptr);
    QTRY_COMPARE(m_reports.orderUpdates.value(tid).size(), 1);
    const QString orderId = m_reports.orderUpdates.value(tid).first().m_orderID;

    // A cancel the server refuses is handed back; nothing is inserted.
    auto refused = request<MRVFollowOrderResult>([&](auto cb) {
        m->reqFollowOrder(tid, QStringLiteral("nope"), QStringLiteral("rb2605"), TradeDirectionBuy, TradeOffsetOpen,
                          1, 0, TradeOrderLimitPrice, TradeHedgeSpeculation, 0, cb);
    });
    QTRY_COMPARE(refused->calls, 1);
    QCOMPARE(refused->result.code, 0);
    QCOMPARE(refused->result.actionReturnCode, -1);
    QCOMPARE(refused->result.insertReturnCode, -1);

    // No quote for the instrument here: the order is cancelled and not sent again at no price.
    auto noQuote = request<MRVFollowOrderResult>([&](auto cb) {
        m->reqFollowOrder(tid, orderId, QStringLiteral("rb2605"), TradeDirectionBuy, TradeOffsetOpen, 1, 0,
                          TradeOrderLimitPrice, TradeHedgeSpeculation, 0, cb);
    });
    QTRY_COMPARE(noQuote->calls, 1);
    QCOMPARE(noQuote->result.code, 0);
    QCOMPARE(noQuote->result.actionReturnCode, 0);
    QCOMPARE(noQuote->result.insertReturnCode, -1);
    QTRY_VERIFY(m_reports.events.contains(tid + QStringLiteral(":cancel")));
    int orders = 0;
    m_sim.onPeers([&](sim::SimPeers &, sim::TradeAccounts &a) { orders = a.book(QStringLiteral("follow"))->orders().size(); });
    QCOMPARE(orders, 1);
}

void TestTraderManager::unfinishedOrdersAndQsRule()
{
    const QString tid = startReady(600, QStringLiteral("unfin"));
    MRVTraderManager *m = MRVTraderManager::getInstance();
    m->reqOrderInsert(tid, QStringLiteral("rb2605"), TradeDirectionBuy, TradeOffsetOpen, 3500, 1, 0,
                      TradeOrderLimitPrice, TradeHedgeSpeculation, nullptr);
    m->reqOrderInsert(tid, QStringLiteral("rb2605"), TradeDirectionBuy, TradeOffsetOpen, 0, 1, 0,
                      TradeOrderMarketPrice, TradeHedgeSpeculation, nullptr);
    QTRY_VERIFY(m_reports.orderUpdates.value(tid).size() >= 3);
    auto unfinished = request<MRVReqUnfinishedOrderResult>([&](auto cb) { m->reqUnfinishedOrder(cb); });
    QTRY_COMPARE(unfinished->calls, 1);
    QCOMPARE(unfinished->result.code, 0);
    QCOMPARE(unfinished->result.unfinishedOrders.value(tid).size(), 1);
    QCOMPARE(unfinished->result.unfinishedOrders.value(tid).first().orderStatus, 0);
    // Without a quote-server clock the "QS" rule changes nothing.
    QVERIFY(m->findTrader(tid)->isKeepConnected());
}

void TestTraderManager::passwordReachesNoLog()
{
    QVERIFY(!m_log.lines().isEmpty());
    for (const QString &line : m_log.lines())
        QVERIFY2(!line.contains(password), qPrintable(line));
    for (const QString &line : qAsConst(m_reports.userLines))
        QVERIFY(!line.contains(password));
}

// A second start-up in the same process initialises the trading services again: each order still
// goes out once, and each of its pushes is stored once.
void TestTraderManager::aSecondInitSendsAndStoresOnce()
{
    MRVTraderManager *m = MRVTraderManager::getInstance();
    m->init();
    MRVTraderDataManager::getInstance()->initConnections();
    MRVTraderDataManager::getInstance()->addAccount(account(520, QStringLiteral("twice")));
    HubListener listener;
    listener.id = QStringLiteral("520");
    QVERIFY(MRVTraderDataManager::getInstance()->addListener(&listener));
    const QString tid = startReady(520, QStringLiteral("twice"));
    listener.calls.clear();
    for (const int custom : {1, 2}) {
        auto ins = request<MRVReqOrderInsertResult>([&](auto cb) {
            m->reqOrderInsert(tid, QStringLiteral("rb2605"), TradeDirectionBuy, TradeOffsetOpen, 3500, 1, custom,
                              TradeOrderLimitPrice, TradeHedgeSpeculation, cb);
        });
        QTRY_COMPARE(ins->calls, 1);
        QTRY_VERIFY(std::any_of(m_reports.orderUpdates.value(tid).cbegin(), m_reports.orderUpdates.value(tid).cend(),
                                [custom](const MRVOrderModel &o) { return o.custom == custom; }));
    }
    // The second order's push follows the first's on the same connection: a doubled send or store
    // of the first has shown by now.
    QCOMPARE(m_reports.orderUpdates.value(tid).size(), 2);
    QCOMPARE(listener.calls.count(QStringLiteral("order")), 2);
}

// A logout kills the timers of all its traders first, kind by kind: a trader that connectStop
// leaves alone (it never logged in) keeps its period check and refresh, the others lose all three.
void TestTraderManager::logoutTimersSpareATraderNeverLoggedIn()
{
    MRVTrader stopping(account(530, QStringLiteral("timers-a")), MRVTraderManager::getInstance());
    MRVTrader connecting(account(531, QStringLiteral("timers-b")), MRVTraderManager::getInstance());
    stopping.setKeepConnected(true);
    for (MRVTrader *t : {&stopping, &connecting}) {
        t->startPeriodCheckTimer();
        t->startRefreshAccountSignalTimer();
        t->startHeartbeatTimer();
    }
    QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance();
    QCOMPARE(d->registeredTimers(&connecting).size(), 3);
    MRVTrader::killStopTimers({&stopping, &connecting});
    QVERIFY(d->registeredTimers(&stopping).isEmpty());
    QCOMPARE(d->registeredTimers(&connecting).size(), 3);
}

// The account's text in the log lines is kept between lines, and made again after an edit.
void TestTraderManager::accountTextFollowsAnEdit()
{
    MRVTrader trader(account(532, QStringLiteral("before")), MRVTraderManager::getInstance());
    QCOMPARE(trader.accountText(), trader.getAccountInfo().toString());
    MRVHttpAccount edited = account(532, QStringLiteral("after"));
    edited.appid = QStringLiteral("app-2");
    trader.updateAccountInfo(edited);
    QVERIFY(trader.accountText().contains(QStringLiteral("accountName:after")));
    QCOMPARE(trader.accountText(), trader.getAccountInfo().toString());
}


// A login and a logout write a line per account and step, however many orders, trades, positions
// and status entries each account holds: the items themselves are the verbose log's (--v=1).
void TestTraderManager::loginAndLogoutLogLinesPerAccountNotPerItem()
{
    // The earlier cases' traders gone first: on a loaded machine their heartbeats time out and
    // their lines would be counted as this login's.
    stopAll();
    constexpr int accounts = 3;
    QList<MRVHttpAccount> list;
    for (int i = 0; i < accounts; ++i) {
        const QString name = QStringLiteral("busy%1").arg(i);
        addAccount(name);
        list << account(720 + i, name);
        // In the hub, as the account table's accounts are: what a login writes is the program's.
        MRVTraderDataManager::getInstance()->addAccount(list.last());
        m_sim.onPeers([name](sim::SimPeers &, sim::TradeAccounts &a) {
            for (int j = 0; j < 10; ++j)
                a.placeOrder(name, QStringLiteral("rb2605"), 0, 0, sim::TradeAccounts::OrderPrice::Limit, 3500 - j, 1);
            for (int j = 0; j < 5; ++j)
                a.placeOrder(name, QStringLiteral("rb2605"), 1, 0, sim::TradeAccounts::OrderPrice::Opposite, 0, 1);
        });
    }
    // The lines a reader of the day's file gets without asking for the verbose ones: DEBUG and
    // every level from INFO up.
    const auto written = [this] {
        QStringList kept;
        for (const QString &line : m_log.lines()) {
            for (const char *level : {" DEBUG ", " INFO ", " WARNING ", " ERROR ", " FATAL "}) {
                if (line.contains(QLatin1String(level))) {
                    kept << line;
                    break;
                }
            }
        }
        return kept;
    };
    MRVTraderManager *m = MRVTraderManager::getInstance();
    m_log.clear();
    auto started = request<MRVStartTradingResult>([&](auto cb) { m->startTrading(list, cb); });
    QTRY_COMPARE(started->calls, 1);
    for (const MRVHttpAccount &a : qAsConst(list)) {
        const QString tid = QString::number(a.id);
        QTRY_COMPARE(m->getTraderStatus(tid), TraderStatusConfirmed);
        QTRY_VERIFY(m_reports.orderInits.value(tid) > 0);
        // The first lists' reply and the account-status push, in either order.
        QTRY_VERIFY(m_log.contains(QStringLiteral("发送%1的账户状态变化").arg(tid)));
        QTRY_VERIFY(m_log.contains(QStringLiteral("traderID;%1 tradeinit处理返回").arg(tid)));
    }
    const QStringList login = written();
    m_log.clear();
    auto stopped = request<MRVStopTradingResult>([&](auto cb) { m->stopTrading(list, cb); });
    QTRY_COMPARE(stopped->calls, 1);
    const QStringList logout = written();
    // The manager's line for the request and its own; then per account its start, its connection,
    // its first lists and its status push at a login, its connection's end at a logout.
    QVERIFY2(login.size() <= 2 + 4 * accounts, qPrintable(login.join(QLatin1Char('\n'))));
    QVERIFY2(logout.size() <= 2 + 1 * accounts, qPrintable(logout.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestTraderManager)
#include "tst_mrvtradermanager.moc"
