#include "service/mrvbrokerinfomanager.h"
#include "service/mrvmasterdatamanager.h"
#include "model/mrvhttpmaster.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvquotemanager.h"
#include "sim/brokerlist.h"
#include "sim/quotemarket.h"
#include "sim/quotemessages.h"
#include "sim/simpeers.h"
#include "sim/tradeaccounts.h"
#include "sim/trademessages.h"
#include "sim/tradeserver.h"
#include "support/logcapture.h"
#include "support/quotepeerqueries.h"
#include "support/snapshotsources.h"
#include "support/testworkspace.h"
#include "support/verboselines.h"
#include "trade/mrvfolloworderresult.h"
#include "trade/mrvstoptradingresult.h"
#include "trade/mrvtrader.h"
#include "trade/mrvtradermanager.h"

#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <cmath>

// A cloud account's quote subscriptions and valuation against the simulated quote and trade
// servers: the positions' instruments are subscribed after login, valued from the quotes, and
// subscribed again after a quote outage.
namespace {
const QString instrument = QStringLiteral("cu2403");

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
    quint16 tradePort() const { return m_trade; }
    quint16 quotePort() const { return m_quote; }
    void onPeers(const std::function<void(sim::QuoteMarket &, sim::TradeAccounts &)> &f)
    {
        QMetaObject::invokeMethod(m_context, [this, f] { f(*m_market, *m_accounts); }, Qt::BlockingQueuedConnection);
    }
    void onServers(const std::function<void(sim::SimPeers &)> &f)
    {
        QMetaObject::invokeMethod(m_context, [this, f] { f(*m_peers); }, Qt::BlockingQueuedConnection);
    }

protected:
    void run() override
    {
        sim::SimPeers peers;
        peers.start();
        sim::QuoteMarket market(peers.quote());
        // Inside the day session, so that quotes are valued at their last price.
        market.setClock(QDateTime(QDate::currentDate(), QTime(10, 0)));
        market.setClockRunning(false);
        sim::BrokerList brokers(peers.tradeServer());
        sim::SimBroker b;
        b.brokerId = QStringLiteral("9999");
        b.brokerName = QStringLiteral("模拟期货");
        b.defGroup = QStringLiteral("DEZ");
        b.counterType = QStringLiteral("DEZ");
        sim::SimBroker qs = b;
        qs.brokerId = QStringLiteral("8888");
        qs.defGroup = QStringLiteral("QS");
        qs.counterType = QStringLiteral("QS");
        brokers.setBrokers({b, qs});
        sim::TradeAccounts accounts(peers.trade());
        sim::InstrumentTerms cu;
        cu.instrumentId = instrument;
        cu.productId = QStringLiteral("cu");
        cu.multiple = 5;
        accounts.setInstrument(cu);
        accounts.addAccount(QStringLiteral("quoted"), QStringLiteral("pw"));
        accounts.addAccount(QStringLiteral("qsacct"), QStringLiteral("pw"));
        accounts.addAccount(QStringLiteral("relogin"), QStringLiteral("pw"));
        accounts.book(QStringLiteral("relogin"))->addYesterdayPosition(instrument, 0, 1, 60000);
        accounts.book(QStringLiteral("quoted"))->addYesterdayPosition(instrument, 0, 2, 60000);
        QObject context;
        m_peers = &peers;
        m_market = &market;
        m_accounts = &accounts;
        m_context = &context;
        m_trade = peers.ports().trade;
        m_quote = peers.ports().quote;
        m_ready.release();
        exec();
    }

private:
    QSemaphore m_ready;
    sim::SimPeers *m_peers = nullptr;
    sim::QuoteMarket *m_market = nullptr;
    sim::TradeAccounts *m_accounts = nullptr;
    QObject *m_context = nullptr;
    quint16 m_trade = 0;
    quint16 m_quote = 0;
};
} // namespace

class TestTraderQuotes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void positionsAreSubscribedValuedAndResubscribedAfterAnOutage();
    void qsRuleClearsKeepConnectedButTheAccountCanStillBeStopped();
    void loginValuesPositionsFromASnapshotThenTheBackup();
    void completionsForARemovedTraderAreDropped();
    void positionReopenedAfterAReloginFollowsTheQuotes();
    void aLoginWritesLinesPerAccountNotPerInstrument();

private:
    TestWorkspace m_workspace;
    SimThread m_sim;
};

void TestTraderQuotes::initTestCase()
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

    // No case waits for the command time-out; a loaded machine answers late.
    MRVQuoteManager *qm = startProgramQuotes(m_sim.quotePort(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(qm->isInitFinished(), 10000);

    MRVTrader::Intervals intervals;
    intervals.heartbeatMs = 100;
    // The trade server runs on the test's thread: a loaded machine may keep it silent for more than
    // the default three beats, and no case here is about a silent server.
    intervals.heartbeatSilenceLimit = 20;
    intervals.periodCheckMs = 150;
    intervals.refreshMs = 50;
    intervals.refreshPositionWaitMs = 5;
    MRVTrader::setDefaultIntervals(intervals);
    MRVTraderManager::getInstance()->init();
}

void TestTraderQuotes::cleanupTestCase()
{
    MRVTraderManager::getInstance()->stopAllTradingSync();
    MRVTraderManager::getInstance()->clearAllTraders();
    // The exchanges still finishing on worker threads and on the trader manager's command threads
    // end before the process does, as at the program's exit: one left would meet the connection
    // gate already destroyed by the exit.
    MRVTraderManager::getInstance()->shutdown();
    QVERIFY(stopProgramQuotes());
}

void TestTraderQuotes::positionsAreSubscribedValuedAndResubscribedAfterAnOutage()
{
    QList<QList<MRVInvestorPositionModel>> refreshed;
    QObject receiver;
    connect(MRVTraderManager::getInstance(), &MRVTraderManager::signalTraderPositionChanged, &receiver,
            [&refreshed](QString, QList<MRVInvestorPositionModel> list, int type) {
                if (type == 1)
                    refreshed.append(list);
            });
    LogCapture log;
    MRVHttpAccount a;
    a.id = 900;
    a.accountName = QStringLiteral("quoted");
    a.accountPassword = QStringLiteral("pw");
    a.brokerid = QStringLiteral("9999");
    MRVTraderManager::getInstance()->startTrading({a}, nullptr);
    QTRY_COMPARE(MRVTraderManager::getInstance()->getTraderStatus(QStringLiteral("900")), TraderStatusConfirmed);

    // Subscribed at the quote server, and valued from its quote (yesterday 2 at 60000, multiple 5).
    auto subscribed = [this] {
        int n = 0;
        m_sim.onPeers([&n](sim::QuoteMarket &m, sim::TradeAccounts &) { n = m.subscribers(instrument).size(); });
        return n;
    };
    const auto subscribedNow = [this] {
        const qint32 session = MRVQuoteManager::getInstance()->getSessionId();
        bool found = false;
        m_sim.onPeers([&](sim::QuoteMarket &m, sim::TradeAccounts &) { found = m.subscribers(instrument).contains(session); });
        return found;
    };
    QTRY_VERIFY(subscribed() > 0);
    m_sim.onPeers([](sim::QuoteMarket &m, sim::TradeAccounts &) { m.pushFull(instrument); });
    QTRY_VERIFY(!refreshed.isEmpty());
    const MRVInvestorPositionModel valued = refreshed.last().first();
    QCOMPARE(valued.m_instrumentID, instrument);
    // The first valuation may be the login snapshot's, made before the manager merged the push.
    QTRY_VERIFY(!MRVQuoteManager::getInstance()->getInstrumentQuoteSnapshot(instrument).m_instrumentCode.isEmpty());
    const double last = double(MRVQuoteManager::getInstance()->getInstrumentQuoteSnapshot(instrument).m_lastPrice);
    QVERIFY(valued.m_positionProfit != 0.0);
    QVERIFY(qAbs(valued.m_positionProfit - (last - 60000) * 2 * 5) < 5 * 2 * 1000); // within the walk

    // Inside the session the last price values the position; outside it the settlement price.
    // (An earlier refresh may still be on its way: wait for the value, not for the first list.)
    auto latestProfit = [&refreshed] { return refreshed.isEmpty() ? 0.0 : refreshed.last().first().m_positionProfit; };
    auto push = [&](int hour, const sim::PushItems &items) {
        m_sim.onPeers([hour, items](sim::QuoteMarket &m, sim::TradeAccounts &) {
            m.setClock(QDateTime(QDate::currentDate(), QTime(hour, 0)));
            m.pushItems(instrument, items);
        });
    };
    // The login's snapshot answer values the position too: a push must not come before it, or the
    // older snapshot price would stand until the price moves again.
    QTRY_VERIFY(log.contains(QStringLiteral("直接获取行情。更新了1个持仓合约的盈亏")));
    push(10, {{sim::PushField::Last, 61000}});
    QTRY_COMPARE(latestProfit(), (61000.0 - 60000) * 2 * 5);
    push(16, {{sim::PushField::Last, 61010}, {sim::PushField::Settlement, 60500}});
    QTRY_COMPARE(latestProfit(), (60500.0 - 60000) * 2 * 5);

    // A follow order cancels the resting order and sends it again at the ask of the current quote.
    QString orderId;
    QObject orders;
    connect(MRVTraderManager::getInstance(), &MRVTraderManager::signalTraderOrderUpdate, &orders,
            [&orderId](QString, MRVOrderModel o, int type) {
                if (type == 2 && orderId.isEmpty())
                    orderId = o.m_orderID;
            });
    MRVTraderManager::getInstance()->reqOrderInsert(QStringLiteral("900"), instrument, TradeDirectionBuy,
                                                    TradeOffsetOpen, 50000, 1, 0, TradeOrderLimitPrice,
                                                    TradeHedgeSpeculation, nullptr);
    QTRY_VERIFY(!orderId.isEmpty());
    int calls = 0;
    MRVFollowOrderResult follow;
    MRVTraderManager::getInstance()->reqFollowOrder(
        QStringLiteral("900"), orderId, instrument, TradeDirectionBuy, TradeOffsetOpen, 1, 0, TradeOrderLimitPrice,
        TradeHedgeSpeculation, 0, [&](MRVBaseCommandResult *r) {
            ++calls;
            follow = *dynamic_cast<MRVFollowOrderResult *>(r);
        });
    QTRY_COMPARE(calls, 1);
    QCOMPARE(follow.code, 0);
    QCOMPARE(follow.actionReturnCode, 0);
    QCOMPARE(follow.insertReturnCode, 0);
    const double ask = double(MRVQuoteManager::getInstance()->getInstrumentQuoteSnapshot(instrument).sell1Price);
    QList<sim::BookOrder> bookOrders;
    m_sim.onPeers([&](sim::QuoteMarket &, sim::TradeAccounts &a) { bookOrders = a.book(QStringLiteral("quoted"))->orders(); });
    QCOMPARE(bookOrders.size(), 2);
    QCOMPARE(bookOrders.at(0).status, 3);
    QCOMPARE(bookOrders.at(1).price, ask);

    // The trade server prices its books from the quote market: the order at the ask fills.
    m_sim.onPeers([](sim::QuoteMarket &m, sim::TradeAccounts &a) { a.followMarket(m.fixture(), &m.generator(), 20); });
    auto held = [this] {
        int n = 0;
        m_sim.onPeers([&n](sim::QuoteMarket &, sim::TradeAccounts &a) {
            n = a.book(QStringLiteral("quoted"))->position(instrument, 0).position;
        });
        return n;
    };
    QTRY_COMPARE(held(), 3);
    m_sim.onPeers([](sim::QuoteMarket &m, sim::TradeAccounts &a) { a.followMarket(m.fixture(), nullptr, 0); });
    // The fill's change of the positions is logged; the lists re-sent after every revaluation by
    // quotes (one a refresh per account holding the instrument, all day) are not, at the default level.
    QTRY_VERIFY(log.contains(QStringLiteral("发送900的持仓变化.type:")));
    QVERIFY(refreshed.size() > 2);
    QCOMPARE(log.count(QStringLiteral("发送900的持仓变化.type:1")), 0);

    // A quote outage: the quote manager logs in again and the trader subscribes its positions anew.
    QList<int> quoteStatuses;
    QObject statusReceiver;
    connect(MRVQuoteManager::getInstance(), &MRVQuoteManager::signalStatusChanged, &statusReceiver,
            [&quoteStatuses](MRVQuoteManager::QuoteManagerStatus st) { quoteStatuses.append(int(st)); });
    m_sim.onPeers([](sim::QuoteMarket &m, sim::TradeAccounts &) { m.dropLongConnections(); });
    QTRY_VERIFY(quoteStatuses.contains(MRVQuoteManager::QuoteManagerStatus_LongConnectionError)
                || quoteStatuses.contains(MRVQuoteManager::QuoteManagerStatus_LongDisconnected));
    QTRY_VERIFY_WITH_TIMEOUT(!quoteStatuses.isEmpty()
                                 && quoteStatuses.last() == MRVQuoteManager::QuoteManagerStatus_LongConnected,
                             10000);
    // Subscribed by the new session: the server keeps the dropped session's subscriptions.
    QTRY_VERIFY_WITH_TIMEOUT(subscribedNow(), 10000);
    QTRY_COMPARE(MRVTraderManager::getInstance()->findTrader(QStringLiteral("900"))->registeredInstruments(),
                 QStringList{instrument});

    // While the quote link is down the held quote is not live: a follow order withdraws the order
    // and sends none at that price, as without a quote. Once a session is up again (the server
    // pushes each subscribed quote whole) a follow order goes.
    const QString followed = orderId;
    // At the day's lower limit: it rests, as the market has moved since.
    const double low = double(MRVQuoteManager::getInstance()->getInstrumentQuoteSnapshot(instrument).m_pushField92);
    QString resting;
    QObject restingOrders;
    connect(MRVTraderManager::getInstance(), &MRVTraderManager::signalTraderOrderUpdate, &restingOrders,
            [&resting, followed, low](QString, MRVOrderModel o, int) {
                if (o.orderStatus == 0 && o.m_price == low && o.m_orderID != followed)
                    resting = o.m_orderID;
            });
    MRVTraderManager::getInstance()->reqOrderInsert(QStringLiteral("900"), instrument, TradeDirectionBuy,
                                                    TradeOffsetOpen, low, 1, 0, TradeOrderLimitPrice,
                                                    TradeHedgeSpeculation, nullptr);
    QTRY_VERIFY(!resting.isEmpty());
    orderId = resting;
    const auto bookNow = [this] {
        QList<sim::BookOrder> list;
        m_sim.onPeers([&list](sim::QuoteMarket &, sim::TradeAccounts &a) { list = a.book(QStringLiteral("quoted"))->orders(); });
        return list;
    };
    const int booked = bookNow().size();
    quoteStatuses.clear();
    m_sim.onPeers([](sim::QuoteMarket &m, sim::TradeAccounts &) {
        m.setCommandError(sim::QuoteCommand::Login, 1); // the link stays down
        m.dropLongConnections();
    });
    QTRY_VERIFY(!quoteStatuses.isEmpty());
    QVERIFY(MRVQuoteManager::getInstance()->getStatus() != MRVQuoteManager::QuoteManagerStatus_LongConnected);
    QVERIFY(MRVQuoteManager::getInstance()->getLiveQuoteSnapshot(instrument).m_instrumentCode.isEmpty());
    QVERIFY(!MRVQuoteManager::getInstance()->getInstrumentQuoteSnapshot(instrument).m_instrumentCode.isEmpty());
    const auto followNow = [&] {
        calls = 0;
        MRVTraderManager::getInstance()->reqFollowOrder(
            QStringLiteral("900"), orderId, instrument, TradeDirectionBuy, TradeOffsetOpen, 1, 0, TradeOrderLimitPrice,
            TradeHedgeSpeculation, 0, [&](MRVBaseCommandResult *r) {
                ++calls;
                follow = *dynamic_cast<MRVFollowOrderResult *>(r);
            });
    };
    followNow();
    QTRY_COMPARE(calls, 1);
    QCOMPARE(follow.code, 0);
    QCOMPARE(follow.actionReturnCode, 0);
    QCOMPARE(follow.insertReturnCode, -1);
    QCOMPARE(bookNow().size(), booked);
    QCOMPARE(bookNow().last().status, 3);
    m_sim.onPeers([](sim::QuoteMarket &m, sim::TradeAccounts &) { m.clearFaults(); });
    QTRY_VERIFY_WITH_TIMEOUT(!MRVQuoteManager::getInstance()->getLiveQuoteSnapshot(instrument).m_instrumentCode.isEmpty(),
                             15000);
    resting.clear();
    MRVTraderManager::getInstance()->reqOrderInsert(QStringLiteral("900"), instrument, TradeDirectionBuy,
                                                    TradeOffsetOpen, low, 1, 0, TradeOrderLimitPrice,
                                                    TradeHedgeSpeculation, nullptr);
    QTRY_VERIFY(!resting.isEmpty());
    orderId = resting;
    followNow();
    QTRY_COMPARE(calls, 1);
    QCOMPARE(follow.code, 0);
    QCOMPARE(follow.insertReturnCode, 0);
    QTRY_COMPARE(bookNow().size(), booked + 2);
}

void TestTraderQuotes::qsRuleClearsKeepConnectedButTheAccountCanStillBeStopped()
{
    MRVTraderManager *m = MRVTraderManager::getInstance();
    MRVHttpAccount a;
    a.id = 901;
    a.accountName = QStringLiteral("qsacct");
    a.accountPassword = QStringLiteral("pw");
    a.brokerid = QStringLiteral("8888");
    m->startTrading({a}, nullptr);
    QTRY_COMPARE(m->getTraderStatus(QStringLiteral("901")), TraderStatusConfirmed);
    QTRY_VERIFY(MRVQuoteManager::getInstance()->lastServerStatus().hasClock());
    // While the server's status flag is set the rule leaves the account alone.
    m->setQsRuleIntervalMs(30);
    m_sim.onPeers([](sim::QuoteMarket &q, sim::TradeAccounts &) { q.setStatusFlag(1); });
    QTRY_COMPARE(int(MRVQuoteManager::getInstance()->lastServerStatus().statusFlag), 1);
    QTest::qWait(100);
    QVERIFY(m->findTrader(QStringLiteral("901"))->isKeepConnected());
    m_sim.onPeers([](sim::QuoteMarket &q, sim::TradeAccounts &) { q.setStatusFlag(0); });
    QTRY_VERIFY(!m->findTrader(QStringLiteral("901"))->isKeepConnected());
    QVERIFY(m->findTrader(QStringLiteral("900"))->isKeepConnected()); // not a "QS" broker
    m->setQsRuleIntervalMs(10000);

    int calls = 0;
    int failed = -1;
    m->stopTrading({a}, [&](MRVBaseCommandResult *r) {
        ++calls;
        failed = dynamic_cast<MRVStopTradingResult *>(r)->failedAccounts.size();
    });
    QTRY_COMPARE(calls, 1);
    QCOMPARE(failed, 0);
    QCOMPARE(m->getTraderStatus(QStringLiteral("901")), TraderStatusDisconnected);
}

void TestTraderQuotes::loginValuesPositionsFromASnapshotThenTheBackup()
{
    const VerboseLines verbose; // the per-instrument valuation lines this case reads
    // Three positions: one the snapshot source knows, one only the backup knows, one neither knows.
    m_sim.onPeers([](sim::QuoteMarket &, sim::TradeAccounts &a) {
        for (const QString &id : {QStringLiteral("ag2406"), QStringLiteral("sc2403"), QStringLiteral("zz2499")}) {
            sim::InstrumentTerms terms;
            terms.instrumentId = id;
            terms.productId = id.left(2);
            a.setInstrument(terms);
        }
        a.addAccount(QStringLiteral("snapped"), QStringLiteral("pw"));
        a.book(QStringLiteral("snapped"))->addYesterdayPosition(QStringLiteral("ag2406"), 0, 1, 5800);
        a.book(QStringLiteral("snapped"))->addYesterdayPosition(QStringLiteral("sc2403"), 0, 1, 550);
        a.book(QStringLiteral("snapped"))->addYesterdayPosition(QStringLiteral("zz2499"), 0, 1, 100);
    });
    m_sim.onServers([](sim::SimPeers &p) {
        p.quoteServer().clearReceivedRequests();
        p.quote().setSnapshotHandler(
            snapshotSources({{QStringLiteral("ag2406"), 5900.0f}}, {{QStringLiteral("sc2403"), 560.5f}}));
    });
    LogCapture log;
    MRVHttpAccount a;
    a.id = 902;
    a.accountName = QStringLiteral("snapped");
    a.accountPassword = QStringLiteral("pw");
    a.brokerid = QStringLiteral("9999");
    MRVTraderManager::getInstance()->startTrading({a}, nullptr);
    QTRY_VERIFY(log.contains(QStringLiteral("直接获取backup行情。更新持仓合约sc2403的盈亏:560.5")));
    QVERIFY(log.contains(QStringLiteral("直接获取行情。更新持仓合约ag2406的盈亏:5900")));
    QCOMPARE(log.count(QStringLiteral("获取行情快照操作失败，试图获取backup行情数据。合约数量为2")), 1);
    QVERIFY(!log.contains(QStringLiteral("更新持仓合约zz2499的盈亏")));

    // One request of each kind, made with the quote session, for the ids each was missing.
    QList<sim::RequestFrame> requests;
    m_sim.onServers([&requests](sim::SimPeers &p) { requests = p.quoteServer().receivedRequests(); });
    QMap<int, QStringList> asked;
    for (const sim::RequestFrame &r : qAsConst(requests)) {
        if (r.commandId != 123 && r.commandId != 124)
            continue;
        QVERIFY(!asked.contains(r.commandId));
        QCOMPARE(r.sessionId, MRVQuoteManager::getInstance()->getSessionId());
        QStringList ids;
        QVERIFY(sim::decodeFetchQuote(r.body, ids));
        asked.insert(r.commandId, ids);
    }
    QCOMPARE(asked.value(123), (QStringList{"ag2406", "sc2403", "zz2499"}));
    QCOMPARE(asked.value(124), (QStringList{"sc2403", "zz2499"}));
    MRVTraderManager::getInstance()->stopTrading({a}, nullptr);
}

void TestTraderQuotes::completionsForARemovedTraderAreDropped()
{
    // The quote registration, the snapshot and a follow order's cancel are answered only after the
    // trader is stopped and deleted: their completions find no trader and touch nothing.
    const QString id = QStringLiteral("au2404");
    const int delayMs = 400;
    m_sim.onPeers([id](sim::QuoteMarket &, sim::TradeAccounts &a) {
        sim::InstrumentTerms terms;
        terms.instrumentId = id;
        terms.productId = QStringLiteral("au");
        a.setInstrument(terms);
        a.addAccount(QStringLiteral("leaving"), QStringLiteral("pw"));
        a.book(QStringLiteral("leaving"))->addYesterdayPosition(id, 0, 1, 19000);
    });
    m_sim.onServers([delayMs](sim::SimPeers &p) {
        p.quoteServer().clearReceivedRequests();
        p.quote().setSnapshotHandler([](const QStringList &ids, bool, const sim::QuoteRequestContext &) {
            QList<sim::SnapshotRecord> records;
            for (const QString &i : ids) {
                sim::SnapshotRecord r;
                r.instrumentCode = i;
                r.updateTime = 100000;
                r.lastPrice = 19100.0f;
                records.append(r);
            }
            return records;
        });
        sim::QuoteReplyScript late;
        late.delayMs = delayMs;
        p.quote().setScript(sim::QuoteCommand::Regist, late);
        // The snapshot's reply stops after its first piece until the test lets the rest go.
        sim::QuoteReplyScript held;
        held.fault = sim::Fault::SplitFrame;
        p.quote().setScript(sim::QuoteCommand::Fetch, held);
        p.quoteServer().setSplitStepping(true);
    });
    auto received = [this](quint8 command) {
        bool seen = false;
        m_sim.onServers([&](sim::SimPeers &p) {
            for (const sim::RequestFrame &r : p.quoteServer().receivedRequests())
                seen = seen || r.commandId == command;
        });
        return seen;
    };

    MRVTraderManager *m = MRVTraderManager::getInstance();
    MRVHttpAccount a;
    a.id = 903;
    a.accountName = QStringLiteral("leaving");
    a.accountPassword = QStringLiteral("pw");
    a.brokerid = QStringLiteral("9999");
    m->startTrading({a}, nullptr);
    const QString tid = QStringLiteral("903");
    QTRY_COMPARE(m->getTraderStatus(tid), TraderStatusConfirmed);
    QTRY_VERIFY(received(sim::QuoteCommand::Regist) && received(sim::QuoteCommand::Fetch));

    QString orderId;
    QObject orders;
    connect(m, &MRVTraderManager::signalTraderOrderUpdate, &orders, [&orderId, tid](QString t, MRVOrderModel o, int type) {
        if (t == tid && type == 2 && orderId.isEmpty())
            orderId = o.m_orderID;
    });
    m->reqOrderInsert(tid, id, TradeDirectionBuy, TradeOffsetOpen, 400, 1, 0, TradeOrderLimitPrice,
                      TradeHedgeSpeculation, nullptr);
    QTRY_VERIFY(!orderId.isEmpty());
    m_sim.onServers([](sim::SimPeers &p) {
        // Accepted even though the session has ended by the time the server answers, and held
        // after its first piece until the trader is gone.
        sim::TradeReplyScript held;
        held.code = 0;
        held.fault = sim::Fault::SplitFrame;
        p.trade().setScript(sim::tradecmd::orderAction, held);
        p.tradeServer().setSplitStepping(true);
    });
    int calls = 0;
    MRVFollowOrderResult follow;
    m->reqFollowOrder(tid, orderId, id, TradeDirectionBuy, TradeOffsetOpen, 1, 0, TradeOrderLimitPrice,
                      TradeHedgeSpeculation, 0, [&](MRVBaseCommandResult *r) {
                          ++calls;
                          follow = *dynamic_cast<MRVFollowOrderResult *>(r);
                      });

    QPointer<MRVTrader> trader(m->findTrader(tid));
    QVERIFY(trader);
    int stopped = 0;
    m->stopTrading({a}, [&stopped](MRVBaseCommandResult *) { ++stopped; });
    QTRY_COMPARE(stopped, 1);
    QVERIFY(m->removeTrader(tid));
    QTRY_VERIFY(trader.isNull());
    QCOMPARE(calls, 0);
    m_sim.onServers([](sim::SimPeers &p) {
        p.quoteServer().releaseSplitPiece();
        p.quoteServer().releaseSplitPiece();
        p.tradeServer().releaseSplitPiece();
        p.tradeServer().releaseSplitPiece();
    });

    // The successful cancel comes back as it is: no trader is left to send the order again.
    LogCapture log;
    QTRY_COMPARE(calls, 1);
    QCOMPARE(follow.code, 0);
    QCOMPARE(follow.actionReturnCode, 0);
    QCOMPARE(follow.insertReturnCode, -1);
    // The registration replies (the position's and the stop's cancel) and the snapshot arrive too.
    QTest::qWait(2 * delayMs);
    QVERIFY(!log.contains(QStringLiteral("更新持仓合约au2404的盈亏")));
    m_sim.onServers([](sim::SimPeers &p) {
        p.quoteServer().setSplitStepping(false);
        p.tradeServer().setSplitStepping(false);
        p.quote().clearScripts();
        p.trade().clearScripts();
    });
}

// The held lot closes while the account is away; after the login it is bought again: the new
// position is subscribed and valued at the quotes that come, not at a price of the old session.
void TestTraderQuotes::positionReopenedAfterAReloginFollowsTheQuotes()
{
    MRVTraderManager *m = MRVTraderManager::getInstance();
    const QString id = QStringLiteral("907");
    QList<double> profits;
    QList<int> statuses;
    QObject receiver;
    connect(m, &MRVTraderManager::signalTraderPositionChanged, &receiver,
            [&](QString trader, QList<MRVInvestorPositionModel> list, int type) {
                if (trader == id && type == 1 && !list.isEmpty())
                    profits << list.first().m_positionProfit;
            });
    connect(m, &MRVTraderManager::signalTraderStatusChanged, &receiver, [&](QString trader, MRVTraderStatus st) {
        if (trader == id)
            statuses << int(st);
    });
    MRVHttpAccount a;
    a.id = 907;
    a.accountName = QStringLiteral("relogin");
    a.accountPassword = QStringLiteral("pw");
    a.brokerid = QStringLiteral("9999");
    m->startTrading({a}, nullptr);
    QTRY_COMPARE(m->getTraderStatus(id), TraderStatusConfirmed);
    QTRY_COMPARE(m->findTrader(id)->registeredInstruments(), QStringList{instrument});
    // Pushed again until valued: the subscription may still be on its way to the quote server.
    const auto valuedAt = [this, &profits](double last, double open) {
        m_sim.onPeers([last](sim::QuoteMarket &q, sim::TradeAccounts &) {
            q.setClock(QDateTime(QDate::currentDate(), QTime(10, 0)));
            q.pushItems(instrument, {{sim::PushField::Last, last}});
        });
        return !profits.isEmpty() && profits.last() == (last - open) * 5;
    };
    QTRY_VERIFY(valuedAt(61000, 60000));

    // Away: the connection drops and the lot is sold at the trade server.
    statuses.clear();
    int sold = -1;
    int left = -1;
    double mid = 61000; // inside the day's limits, where an earlier case's market gave some
    m_sim.onPeers([&sold, &left, &mid](sim::QuoteMarket &, sim::TradeAccounts &t) {
        t.dropLongConnection(QStringLiteral("relogin"));
        const sim::InstrumentTerms terms = t.book(QStringLiteral("relogin"))->terms(instrument);
        if (terms.lowerLimit > 0 && terms.upperLimit > 0)
            mid = std::round((terms.lowerLimit + terms.upperLimit) / 2);
        t.setMarket(instrument, mid, 10, mid + 10, 10, mid);
        sold = t.placeOrder(QStringLiteral("relogin"), instrument, 1, 1, sim::TradeAccounts::OrderPrice::Opposite, 0, 1);
        left = t.book(QStringLiteral("relogin"))->position(instrument, 0).position;
    });
    QCOMPARE(sold, 0);
    QCOMPARE(left, 0);
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(int(TraderStatusDisconnected))
                                 && m->getTraderStatus(id) == TraderStatusConfirmed,
                             10000);
    QTRY_VERIFY(m->findTrader(id)->positionMap().isEmpty());
    profits.clear();
    m->reqOrderInsert(id, instrument, TradeDirectionBuy, TradeOffsetOpen, mid + 10, 1, 0, TradeOrderLimitPrice,
                      TradeHedgeSpeculation, nullptr);
    double price = 0;
    const auto bought = [&] {
        m_sim.onPeers([&price](sim::QuoteMarket &, sim::TradeAccounts &t) {
            price = t.book(QStringLiteral("relogin"))->position(instrument, 0).price;
        });
        return price > 0;
    };
    QTRY_VERIFY(bought());
    QTRY_COMPARE(m->findTrader(id)->registeredInstruments(), QStringList{instrument});
    QTRY_VERIFY(valuedAt(mid + 1000, price));
    QTRY_VERIFY(valuedAt(mid + 1500, price));
    m->stopTrading({a}, nullptr);
    QTRY_COMPARE(m->getTraderStatus(id), TraderStatusDisconnected);
}

// Accounts that hold many instruments: their login, their valuation from the snapshot and from
// each instrument's first push, and a start again of the running traders write a few lines per
// account, not one per instrument. The lines counted are those a reader of the day's file gets
// without asking for the verbose ones.
void TestTraderQuotes::aLoginWritesLinesPerAccountNotPerInstrument()
{
    QStringList ids;
    for (const char *month : {"2401", "2402", "2404", "2405", "2406"})
        ids << QStringLiteral("cu%1").arg(QLatin1String(month));
    for (const char *month : {"2401", "2402", "2403", "2404"})
        ids << QStringLiteral("al%1").arg(QLatin1String(month));
    const auto openPrice = [](const QString &id) { return id.startsWith(QLatin1String("cu")) ? 60000.0 : 19000.0; };
    QMap<QString, float> snapshot;
    for (const QString &id : qAsConst(ids))
        snapshot.insert(id, float(openPrice(id) + 10));
    QList<MRVHttpAccount> accounts;
    for (int i = 0; i < 3; ++i) {
        MRVHttpAccount a;
        a.id = 920 + i;
        a.accountName = QStringLiteral("wide%1").arg(i);
        a.accountPassword = QStringLiteral("pw");
        a.brokerid = QStringLiteral("9999");
        accounts << a;
    }
    m_sim.onPeers([&ids, &accounts, openPrice](sim::QuoteMarket &, sim::TradeAccounts &t) {
        for (const QString &id : ids) {
            sim::InstrumentTerms terms;
            terms.instrumentId = id;
            terms.productId = id.left(2);
            terms.multiple = 5;
            t.setInstrument(terms);
        }
        for (const MRVHttpAccount &a : accounts) {
            t.addAccount(a.accountName, a.accountPassword);
            for (const QString &id : ids)
                t.book(a.accountName)->addYesterdayPosition(id, 0, 1, openPrice(id));
        }
    });
    m_sim.onServers([snapshot](sim::SimPeers &p) { p.quote().setSnapshotHandler(snapshotSources(snapshot, {})); });

    // Every account's whole list valued at `moved` above its open price, by the pushes below.
    MRVTraderManager *m = MRVTraderManager::getInstance();
    QMap<QString, QList<MRVInvestorPositionModel>> lists;
    QObject receiver;
    connect(m, &MRVTraderManager::signalTraderPositionChanged, &receiver,
            [&lists](QString trader, QList<MRVInvestorPositionModel> list, int type) {
                if (type == 1)
                    lists.insert(trader, list);
            });
    const auto valuedAt = [&](double moved) {
        for (const MRVHttpAccount &a : qAsConst(accounts)) {
            const QList<MRVInvestorPositionModel> list = lists.value(QString::number(a.id));
            if (list.size() != ids.size())
                return false;
            for (const MRVInvestorPositionModel &p : list) {
                if (p.m_positionProfit != moved * 5)
                    return false;
            }
        }
        return true;
    };
    LogCapture log;
    const auto written = [&log] {
        QStringList kept;
        for (const QString &line : log.lines()) {
            for (const char *level : {" DEBUG ", " INFO ", " WARNING ", " ERROR ", " FATAL "}) {
                if (line.contains(QLatin1String(level))) {
                    kept << line;
                    break;
                }
            }
        }
        return kept;
    };
    // The lines of a login of these accounts, from the start until every list is valued by the
    // pushes of its instruments.
    double moved = 0;
    const auto login = [&] {
        log.clear();
        m->startTrading(accounts, nullptr);
        for (const MRVHttpAccount &a : qAsConst(accounts))
            [&] { QTRY_COMPARE(m->getTraderStatus(QString::number(a.id)), TraderStatusConfirmed); }();
        for (const MRVHttpAccount &a : qAsConst(accounts))
            [&] { QTRY_COMPARE(m->findTrader(QString::number(a.id))->registeredInstruments().size(), ids.size()); }();
        moved += 50;
        // Pushed again until valued: the subscriptions may still be on their way to the quote server.
        const auto pushedAndValued = [&] {
            m_sim.onPeers([&ids, &openPrice, moved](sim::QuoteMarket &q, sim::TradeAccounts &) {
                q.setClock(QDateTime(QDate::currentDate(), QTime(10, 0)));
                for (const QString &id : ids)
                    q.pushItems(id, {{sim::PushField::Last, openPrice(id) + moved}});
            });
            return valuedAt(moved);
        };
        [&] { QTRY_VERIFY(pushedAndValued()); }();
        return written();
    };
    // The manager's two lines for the request; per account its start, its connection, its first
    // lists, its status push, its snapshot's valuation and its subscription.
    const int bound = 2 + 6 * accounts.size();
    const QStringList first = login();
    QVERIFY2(first.size() <= bound, qPrintable(first.join(QLatin1Char('\n'))));
    // Started again while they run: nothing to start; the manager's two lines and one for the
    // traders it already holds, not one per account.
    log.clear();
    int done = 0;
    m->startTrading(accounts, [&done](MRVBaseCommandResult *) { ++done; });
    QTRY_COMPARE(done, 1);
    const QStringList again = written();
    QVERIFY2(again.size() <= 3, qPrintable(again.join(QLatin1Char('\n'))));
    m->stopTrading(accounts, nullptr);
    for (const MRVHttpAccount &a : qAsConst(accounts))
        QTRY_COMPARE(m->getTraderStatus(QString::number(a.id)), TraderStatusDisconnected);
}

QTEST_GUILESS_MAIN(TestTraderQuotes)
#include "tst_mrvtraderquotes.moc"
