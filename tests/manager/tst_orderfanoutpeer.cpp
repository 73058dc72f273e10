// The order fan-out against the simulated peers: two cloud accounts on the trade server and one
// local account on the counter front, every order through the account port. What reaches the
// peers is read from their books; what the user is told from the in-app log.
#include "manager/mrvorderfanout.h"
#include "manager/mrvaccountcommands.h"
#include "manager/bothroads.h"
#include "manager/simthread.h"
#include "manager/userlogrecorder.h"
#include "manager/mrvorderinserttimer.h"
#include "message/quote/instrumentexdata.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "sim/counterfront.h"
#include "sim/tradeaccounts.h"
#include "sim/trademessages.h"
#include "support/exchangeclock.h"
#include "support/testworkspace.h"
#include "util/mrvstringutil.h"

#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "trade/mrvtradermanager.h"

#include <QSet>
#include <QtTest>

#include <sys/resource.h>

#include <vector>

namespace {

const QString instrument = QStringLiteral("rb2605"); // SHFE on both peers
// SHFE, on the counter only: the local account holds 2 older long lots of it from the start.
const QString localInstrument = QStringLiteral("ru2609");
const QString cloudPassword = QStringLiteral("Cl0ud-Secret!");

// The instrument list as the suite knows it: rb2605, then ru2609.
QList<InstrumentExData> instrumentList()
{
    InstrumentExData rb;
    rb.exchangeID = QStringLiteral("SHFE");
    rb.productID = QStringLiteral("rb");
    rb.instrumentID = instrument;
    rb.volumeMultiple = 10;
    InstrumentExData ru = rb;
    ru.productID = QStringLiteral("ru");
    ru.instrumentID = localInstrument;
    return {rb, ru};
}

// One order as a peer booked it.
struct PeerOrder
{
    QString account;
    QString instrumentId;
    int direction = 0;
    int offset = 0;
    double price = 0;
    int volume = 0;
    int custom = 0;
    int orderType = 0;
    int hedge = 0;
    bool operator==(const PeerOrder &o) const
    {
        return account == o.account && instrumentId == o.instrumentId && direction == o.direction
            && offset == o.offset && qFuzzyCompare(price, o.price) && volume == o.volume && custom == o.custom
            && orderType == o.orderType && hedge == o.hedge;
    }
};

QString describe(const PeerOrder &o)
{
    return QStringLiteral("%1 %2 d%3 o%4 %5x%6 #%7 t%8 h%9")
        .arg(o.account, o.instrumentId)
        .arg(o.direction)
        .arg(o.offset)
        .arg(o.price)
        .arg(o.volume)
        .arg(o.custom)
        .arg(o.orderType)
        .arg(o.hedge);
}

} // namespace

class TestOrderFanOutPeer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void splitClose_data();
    void splitClose();
    void priceCheck_data();
    void priceCheck();
    void fastOpenReachesEveryPeerWithEveryField();
    void aSecondRecordOfOneAccountGetsNoShare();
    void sendsOfSeveralCallersNeverRepeatANumber();
    void confirmFlowSkipsDelaysAndSendsAtOnce();
    void closeOnShfeSplitsTodayFromOlderLots();
    void localReferencesRiseOnEveryPath();
    void reverseOnBothRoads();
    void refusalsNameTheirAccount();
    void completionsNameTheirAccount();
    void aLongListGoesOutASlicePerTurn();
    void aQuickSendToManyAccountsGoesOutInSlices();
    void aSliceRunsAheadOfWhatThePreviousOnePosted();
    void aBurstOfCancelsIsQueuedNeverFailed();
    void delayedOrdersEndWithTheirSession();
    void aReloadAfterTheChoiceNeverChangesTheOrder_data();
    void aReloadAfterTheChoiceNeverChangesTheOrder();

private:
    MRVOrderFanOut::Params params();
    QList<PeerOrder> peerOrders();
    QList<MRVTraderDataManager::TraderData *> all() const;

    TestWorkspace m_workspace;
    sim::CounterFront m_counter;
    SimThread m_sim;
    sim::TradeAccounts *m_tradeAccounts = nullptr; // on the peers' thread
    MRVHttpAccount m_cloud1 = peerAccount(701, 2, QStringLiteral("cloud1"), cloudPassword);
    MRVHttpAccount m_cloud2 = peerAccount(702, 2, QStringLiteral("cloud2"), cloudPassword);
    MRVHttpAccount m_local = peerAccount(801, 1, QStringLiteral("880001"), QStringLiteral("123456"));
    QList<MRVFanOutLeg> m_legs;
    QStringList m_refusals;
    std::function<bool(const OrderConfirmInfo &, QList<OrderConfirmAccountResult> *)> m_confirm;
    OrderConfirmInfo m_confirmed;
};

void TestOrderFanOutPeer::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
    QVERIFY(m_counter.listen(0));
    m_counter.setInstrument(instrument, QStringLiteral("SHFE"), 10);
    m_counter.setInstrument(localInstrument, QStringLiteral("SHFE"), 10);
    counterwire::Message older;
    older.set("InstrumentID", localInstrument.toStdString());
    older.set("ExchangeID", "SHFE");
    older.set("PosiDirection", "2");
    older.set("HedgeFlag", "1");
    older.set("PositionDate", "2");
    older.setInt("Position", 2);
    older.setInt("YdPosition", 2);
    older.setDouble("OpenCost", 100000.0);
    older.setDouble("PositionCost", 100000.0);
    m_counter.book(QStringLiteral("9999"), m_local.accountName).positions << older;
    const QString front = QStringLiteral("tcp://127.0.0.1:%1").arg(m_counter.port());
    m_sim.startPeers([this, front](sim::SimPeers &p) {
        p.brokerList().setCounterFront(front);
        auto *accounts = new sim::TradeAccounts(p.trade(), &p);
        m_tradeAccounts = accounts;
        accounts->addAccount(m_cloud1.accountName, cloudPassword);
        accounts->addAccount(m_cloud2.accountName, cloudPassword);
        accounts->setMarket(instrument, 3600, 1000, 3602, 1000, 3601);
        // cloud1 holds 5 older long lots.
        accounts->book(m_cloud1.accountName)->addYesterdayPosition(instrument, 0, 5, 3500);
    });
    // Known before the login: the local account's held lots are valued with the multiplier.
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(instrumentList());
    QVERIFY(startBothRoads(m_sim.tradePort()));
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->addAccountInit({m_cloud1, m_cloud2, m_local}, {});
    hub->startInitAccounts({m_cloud1, m_cloud2, m_local});
    for (const MRVHttpAccount &a : {m_cloud1, m_cloud2, m_local}) {
        MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(a.id);
        QTRY_COMPARE_WITH_TIMEOUT(int(td->status), int(TraderStatusConfirmed), 15000);
    }
}

void TestOrderFanOutPeer::cleanupTestCase()
{
    MRVTraderManager::getInstance()->stopAllTradingSync();
    MRVTraderManager::getInstance()->clearAllTraders();
    // The cleared traders are deleted later on the manager's thread: ending it runs those
    // deletions now rather than leaving them to race the process's end (a leak under load).
    MRVTraderManager::getInstance()->shutdown();
    LOCTradeProcessManager *m = LOCTradeProcessManager::getInstance();
    m->stopAllProcessUnits();
    if (LOCTradeProcessUnit *unit = m->getProcessUnit(QString::number(m_local.id)))
        QVERIFY(unit->wait(10000));
}

void TestOrderFanOutPeer::init()
{
    m_legs.clear();
    m_refusals.clear();
    m_confirm = nullptr;
}

MRVOrderFanOut::Params TestOrderFanOutPeer::params()
{
    MRVOrderFanOut::Params p = MRVOrderFanOut::orderWindowParams();
    p.beforeRequest = [this](const MRVFanOutLeg &leg) { m_legs << leg; };
    p.refuse = [this](const QString &title, const QString &text) { m_refusals << title + QLatin1Char('/') + text; };
    p.confirm = [this](const OrderConfirmInfo &info, QList<OrderConfirmAccountResult> *rows) {
        m_confirmed = info;
        return m_confirm && m_confirm(info, rows);
    };
    return p;
}

QList<MRVTraderDataManager::TraderData *> TestOrderFanOutPeer::all() const
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    return {hub->findTraderDataByAccountID(m_cloud1.id), hub->findTraderDataByAccountID(m_cloud2.id),
            hub->findTraderDataByAccountID(m_local.id)};
}

QList<PeerOrder> TestOrderFanOutPeer::peerOrders()
{
    QList<PeerOrder> orders;
    m_sim.onPeers([&](sim::SimPeers &) {
        for (const QString &name : {m_cloud1.accountName, m_cloud2.accountName}) {
            for (const sim::BookOrder &o : m_tradeAccounts->book(name)->orders()) {
                orders << PeerOrder{QString::number(name == m_cloud1.accountName ? m_cloud1.id : m_cloud2.id),
                                    o.instrumentId, o.direction, o.offset, o.price, o.volume, o.custom, o.orderType,
                                    o.hedge};
            }
        }
    });
    // The counter knows a local order by its reference, the rows by the custom number: 0 until the
    // hub has the order.
    const MRVTraderDataManager::TraderData *local = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_local.id);
    const auto customOf = [local](const std::string &orderRef) {
        for (const MRVOrderModel &o : local->orders)
            if (o.m_orderID.endsWith(QLatin1Char('|') + QString::fromStdString(orderRef)))
                return o.custom;
        return 0;
    };
    for (const counterwire::Message &o : m_counter.book(QStringLiteral("9999"), m_local.accountName).orders) {
        const std::string offset = o.text("CombOffsetFlag").substr(0, 1);
        // The counter's offsets: '0' open, '1' close, '3' close today.
        orders << PeerOrder{QString::number(m_local.id), QString::fromStdString(o.text("InstrumentID")),
                            o.text("Direction") == "0" ? 0 : 1, offset == "0" ? 0 : offset == "3" ? 2 : 1,
                            o.real("LimitPrice"), int(o.integer("VolumeTotalOriginal")),
                            customOf(o.text("OrderRef")), 0,
                            o.text("CombHedgeFlag") == "1" ? 0 : -1};
    }
    return orders;
}

void TestOrderFanOutPeer::splitClose_data()
{
    QTest::addColumn<QString>("exchange");
    QTest::addColumn<int>("today");
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("closeToday");
    QTest::addColumn<int>("close");
    QTest::newRow("SHFE long today 3, volume 4") << "SHFE" << 3 << 4 << 3 << 1;
    QTest::newRow("SHFE short today 6, volume 2") << "SHFE" << 6 << 2 << 2 << 0;
    QTest::newRow("INE nothing of today") << "INE" << 0 << 2 << 0 << 2;
    QTest::newRow("DCE all today") << "DCE" << 5 << 3 << 0 << 3;
    QTest::newRow("unknown instrument") << "" << 5 << 3 << 0 << 3;
    QTest::newRow("case counts") << "shfe" << 5 << 3 << 0 << 3;
}

void TestOrderFanOutPeer::splitClose()
{
    QFETCH(QString, exchange);
    QFETCH(int, today);
    QFETCH(int, volume);
    const QPair<int, int> legs = MRVOrderFanOut::splitClose(exchange, today, volume);
    QTEST(legs.first, "closeToday");
    QTEST(legs.second, "close");
}

void TestOrderFanOutPeer::priceCheck_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<bool>("hasValue");
    QTest::addColumn<bool>("combination");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain price") << 3602.0 << true << false << true;
    QTest::newRow("missing side") << 3602.0 << false << false << false;
    QTest::newRow("typed 0") << 0.0 << true << false << false;
    QTest::newRow("no-value mark") << 1e8 << true << false << false;
    QTest::newRow("spread 0") << 0.0 << true << true << true;
    QTest::newRow("spread below 0") << -12.0 << true << true << true;
    QTest::newRow("spread without quote") << 5.0 << false << true << false;
}

void TestOrderFanOutPeer::priceCheck()
{
    QFETCH(double, price);
    QFETCH(bool, hasValue);
    QFETCH(bool, combination);
    QFETCH(bool, accepted);
    MRVOrderFanOut fan(params());
    const int before = peerOrders().size();
    MRVOrderFanOut::Order order;
    bool found = false;
    order.instrument = MRVInstrumentResolver::resolve(instrument);
    found = order.instrument.instrumentFound;
    QVERIFY(found);
    if (combination)
        order.instrument.kind = MRVInstrumentResolution::Combination;
    order.price = price;
    order.priceHasValue = hasValue;
    order.volume = 1;
    QCOMPARE(fan.checkPrice(order.instrument, price, hasValue), accepted);
    if (accepted)
        return;
    QCOMPARE(m_refusals, QStringList{QStringLiteral("价格错误/下单价格无效")});
    // Refused: nothing reaches any peer, in either flow.
    QVERIFY(!fan.send(order, all(), false));
    QVERIFY(!fan.send(order, all(), true));
    QVERIFY(m_legs.isEmpty());
    QTest::qWait(100);
    QCOMPARE(peerOrders().size(), before);
}

void TestOrderFanOutPeer::fastOpenReachesEveryPeerWithEveryField()
{
    MRVOrderFanOut fan(params());
    const QList<PeerOrder> before = peerOrders();
    MRVOrderFanOut::Order order;
    order.instrument = MRVInstrumentResolver::resolve(instrument);
    order.direction = TradeDirectionBuy;
    order.offset = TradeOffsetOpen;
    order.price = 3590; // below the ask: the orders rest
    order.volume = 2;
    UserLogRecorder log;
    QVERIFY(fan.send(order, all(), false));
    QCOMPARE(m_legs.size(), 3);
    QList<PeerOrder> expected;
    for (const MRVFanOutLeg &leg : m_legs) {
        QCOMPARE(leg.volume, 2); // the entered volume to each, ratios aside
        QVERIFY(!leg.delayed);
        QCOMPARE(leg.batchId, m_legs.first().batchId);
        expected << PeerOrder{leg.accountId, instrument, 0, 0, 3590, 2, leg.customNo, 0, 0};
    }
    QTRY_COMPARE_WITH_TIMEOUT(peerOrders().size(), before.size() + 3, 10000);
    for (const PeerOrder &e : expected)
        QTRY_VERIFY2(peerOrders().contains(e), qPrintable(describe(e)));
    QTRY_VERIFY(log.contains(QStringLiteral("1:账号cloud1开始下单。rb2605 买 开仓 3590 2")));
    QTRY_VERIFY(log.contains(QStringLiteral("1:账号880001开始下单。rb2605 买 开仓 3590 2")));
}

// A second record of cloud1 in the user centre (another id, a memo of its own), chosen with the
// rest: the one real account takes one share, and the log names the record left out.
void TestOrderFanOutPeer::aSecondRecordOfOneAccountGetsNoShare()
{
    MRVHttpAccount second = m_cloud1;
    second.id = 705;
    second.memo = QStringLiteral("第二条");
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->addAccountInit({second}, {});
    auto removeSecond = qScopeGuard([hub, second] { hub->removeAccount(second); });
    MRVOrderFanOut fan(params());
    MRVOrderFanOut::Order order;
    order.instrument = MRVInstrumentResolver::resolve(instrument);
    order.direction = TradeDirectionBuy;
    order.offset = TradeOffsetOpen;
    order.price = 3590;
    order.volume = 1;
    UserLogRecorder log;
    QVERIFY(fan.send(order, all() << hub->findTraderDataByAccountID(second.id), false));
    QStringList legs;
    for (const MRVFanOutLeg &leg : m_legs)
        legs << leg.accountId;
    legs.sort();
    QCOMPARE(legs, (QStringList{"701", "702", "801"}));
    QTRY_VERIFY2(!log.lines().filter(QStringLiteral("cloud1（第二条）未下单")).isEmpty(), qPrintable(log.lines().join('\n')));
}

void TestOrderFanOutPeer::sendsOfSeveralCallersNeverRepeatANumber()
{
    // All in one second: the sequencer's clock stands still.
    const QDateTime now = exchangeTimeIn(2);
    MRVCustomNoSequencer::instance()->setClock([now] { return now; });
    MRVOrderFanOut window(params());
    MRVOrderFanOut panel(params());
    const int before = peerOrders().size();
    MRVOrderFanOut::Order order;
    order.instrument = MRVInstrumentResolver::resolve(instrument);
    order.direction = TradeDirectionSell;
    order.price = 3610;
    order.volume = 1;
    QVERIFY(window.send(order, all(), false));
    QVERIFY(window.send(order, all(), false));
    QVERIFY(panel.send(order, all(), false));
    MRVCustomNoSequencer::instance()->setClock({});
    QCOMPARE(m_legs.size(), 9);
    QSet<QString> batches;
    for (const MRVFanOutLeg &leg : m_legs)
        batches.insert(leg.batchId);
    QCOMPARE(batches.size(), 3);
    // Every order arrives: the counter front refuses none for a repeated reference.
    QTRY_COMPARE_WITH_TIMEOUT(peerOrders().size(), before + 9, 10000);
    QTRY_VERIFY([this] {
        const QList<PeerOrder> orders = peerOrders();
        return std::none_of(orders.cbegin(), orders.cend(), [](const PeerOrder &o) { return o.custom == 0; });
    }());
    QSet<QPair<QString, int>> numbers;
    QSet<int> plain;
    for (const PeerOrder &o : peerOrders()) {
        QVERIFY2(!numbers.contains({o.account, o.custom}), qPrintable(describe(o)));
        numbers.insert({o.account, o.custom});
    }
    for (const MRVFanOutLeg &leg : m_legs)
        plain.insert(leg.customNo);
    QCOMPARE(plain.size(), 9); // not even across accounts
}

void TestOrderFanOutPeer::confirmFlowSkipsDelaysAndSendsAtOnce()
{
    MRVOrderInsertTimer *timer = MRVOrderInsertTimer::getInstance();
    timer->setTickInterval(0); // the delayed leg stays until this test lets it go
    MRVOrderFanOut fan(params());
    const int before = peerOrders().size();
    m_confirm = [this](const OrderConfirmInfo &info, QList<OrderConfirmAccountResult> *rows) {
        *rows = {{info.accounts.at(0).accountId, info.accounts.at(0).accountName, 0, 0, 0},
                 {info.accounts.at(1).accountId, info.accounts.at(1).accountName, 3, 1, 5},
                 {info.accounts.at(2).accountId, info.accounts.at(2).accountName, 4, 2, 0}};
        return true;
    };
    MRVOrderFanOut::Order order;
    order.instrument = MRVInstrumentResolver::resolve(instrument);
    order.direction = TradeDirectionBuy;
    order.price = 3580;
    order.volume = 2;
    const int waiting = timer->waitingOrderCount();
    QVERIFY(fan.send(order, all(), true));
    // What the dialog was given: the ratio shares, no closables for an open.
    QCOMPARE(m_confirmed.accounts.size(), 3);
    QCOMPARE(m_confirmed.accounts.at(0).volume, 2);
    QCOMPARE(m_confirmed.offset, 0);
    QVERIFY(m_confirmed.closables.isEmpty());
    // Row at 0 skipped; mode 1 with delay 5 held; mode 2 with delay 0 sent.
    QCOMPARE(m_legs.size(), 2);
    QVERIFY(m_legs.at(0).delayed);
    QCOMPARE(m_legs.at(0).accountId, QString::number(m_cloud2.id));
    QVERIFY(!m_legs.at(1).delayed);
    QCOMPARE(m_legs.at(1).accountId, QString::number(m_local.id));
    QCOMPARE(timer->waitingOrderCount(), waiting + 1);
    QTRY_COMPARE_WITH_TIMEOUT(peerOrders().size(), before + 1, 10000);

    // The waiting leg is taken back by its account and number; a second time it is gone.
    UserLogRecorder log;
    QVERIFY(!fan.cancelDelayed(QString::number(m_cloud1.id), m_cloud1.accountName, m_legs.at(0).customNo));
    QVERIFY(fan.cancelDelayed(m_legs.at(0).accountId, m_legs.at(0).accountName, m_legs.at(0).customNo));
    QVERIFY(!fan.cancelDelayed(m_legs.at(0).accountId, m_legs.at(0).accountName, m_legs.at(0).customNo));
    QCOMPARE(timer->waitingOrderCount(), waiting);
    QTRY_VERIFY(log.contains(QStringLiteral("3:用户cloud2的延迟下单无法撤单")));
    timer->setTickInterval(MRVOrderInsertTimer::defaultTickIntervalMs);
    QTest::qWait(100);
    QCOMPARE(peerOrders().size(), before + 1);

    // A cancelled dialog sends nothing.
    m_legs.clear();
    m_confirm = nullptr;
    QVERIFY(!fan.send(order, all(), true));
    QVERIFY(m_legs.isEmpty());
}

void TestOrderFanOutPeer::closeOnShfeSplitsTodayFromOlderLots()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    // Three lots of today on top of the five older ones: a buy at the ask fills.
    MRVOrderFanOut fan(params());
    MRVOrderFanOut::Order order;
    order.instrument = MRVInstrumentResolver::resolve(instrument);
    order.direction = TradeDirectionBuy;
    order.price = 3602;
    order.volume = 3;
    QVERIFY(fan.send(order, {hub->findTraderDataByAccountID(m_cloud1.id)}, false));
    QTRY_COMPARE_WITH_TIMEOUT(hub->getAccountPositionInfo(m_cloud1.id, instrument).first.longTdPosition, 3, 10000);
    QCOMPARE(hub->getAccountPositionInfo(m_cloud1.id, instrument).first.longYdPosition, 5);

    // A delayed close of 5: three lots of today, two older, two delayed legs sharing a stamp.
    const QString id = QString::number(m_cloud1.id);
    MRVOrderInsertTimer *timer = MRVOrderInsertTimer::getInstance();
    timer->setTickInterval(0);
    m_legs.clear();
    QVERIFY(fan.delayAccount(id, m_cloud1.accountName, MRVInstrumentResolver::resolve(instrument), TradeDirectionSell, TradeOffsetClose, 3610, 5, 1, 5,
                             MRVCustomNoSequencer::instance()->next(), QStringLiteral("b")));
    QCOMPARE(m_legs.size(), 2);
    QVERIFY(m_legs.at(0).delayed && m_legs.at(1).delayed);
    QCOMPARE(int(m_legs.at(0).offset), 2);
    QCOMPARE(m_legs.at(0).volume, 3);
    QCOMPARE(int(m_legs.at(1).offset), 1);
    QCOMPARE(m_legs.at(1).volume, 2);
    QCOMPARE(m_legs.at(0).customNo ^ m_legs.at(1).customNo, 1);
    for (const MRVFanOutLeg &leg : m_legs)
        QVERIFY(fan.cancelDelayed(id, m_cloud1.accountName, leg.customNo));
    timer->setTickInterval(MRVOrderInsertTimer::defaultTickIntervalMs);

    // Confirm mode: the dialog offers the whole closable volume.
    m_legs.clear();
    m_confirm = [](const OrderConfirmInfo &info, QList<OrderConfirmAccountResult> *rows) {
        *rows = {{info.accounts.at(0).accountId, info.accounts.at(0).accountName, 4, 0, 0}};
        return true;
    };
    const int before = peerOrders().size();
    order.direction = TradeDirectionSell;
    order.offset = TradeOffsetClose;
    order.price = 3610; // above the bid: the closes rest
    order.volume = 9;
    UserLogRecorder log;
    QVERIFY(fan.send(order, {hub->findTraderDataByAccountID(m_cloud1.id)}, true));
    QCOMPARE(m_confirmed.offset, 1);
    QCOMPARE(m_confirmed.closables.size(), 1);
    QCOMPARE(m_confirmed.closables.at(0).closableVolume, 8);
    QCOMPARE(m_legs.size(), 2);
    QCOMPARE(int(m_legs.at(0).offset), 2);
    QCOMPARE(m_legs.at(0).volume, 3);
    QCOMPARE(int(m_legs.at(1).offset), 1);
    QCOMPARE(m_legs.at(1).volume, 1);
    QCOMPARE(m_legs.at(0).customNo ^ m_legs.at(1).customNo, 1);
    QTRY_COMPARE_WITH_TIMEOUT(peerOrders().size(), before + 2, 10000);
    QVERIFY(peerOrders().contains(PeerOrder{id, instrument, 1, 2, 3610, 3, m_legs.at(0).customNo, 0, 0}));
    QVERIFY(peerOrders().contains(PeerOrder{id, instrument, 1, 1, 3610, 1, m_legs.at(1).customNo, 0, 0}));
    QTRY_VERIFY(log.lines().size() >= 2);
    QCOMPARE(log.lines().mid(0, 2),
             (QStringList{QStringLiteral("1:账号cloud1开始平今仓下单。rb2605 卖 平今 3610 3"),
                          QStringLiteral("1:账号cloud1开始平仓下单。rb2605 卖 平仓 3610 1")}));

}

// The counter refuses an order reference that is not above the session's highest, while custom
// numbers are taken at the click: a delayed order and the older-lots leg of a split close carry a
// smaller number than an order that went out before them. Every order reaches the counter.
void TestOrderFanOutPeer::localReferencesRiseOnEveryPath()
{
    const QString id = QString::number(m_local.id);
    const auto counterOrders = [this] {
        QList<counterwire::Message> orders;
        for (const counterwire::Message &o : m_counter.book(QStringLiteral("9999"), m_local.accountName).orders)
            if (o.text("InstrumentID") == localInstrument.toStdString())
                orders << o;
        return orders;
    };
    m_counter.setPrice(localInstrument, 5000.0);
    MRVOrderFanOut fan(params());
    UserLogRecorder log;

    // A delayed buy waits with its click's number while a later click's buy goes out.
    MRVOrderInsertTimer *timer = MRVOrderInsertTimer::getInstance();
    timer->setTickInterval(0);
    const int waiting = timer->waitingOrderCount();
    QVERIFY(fan.delayAccount(id, m_local.accountName, MRVInstrumentResolver::resolve(localInstrument), TradeDirectionBuy, TradeOffsetOpen, 5000, 2, 1,
                             1, MRVCustomNoSequencer::instance()->next(), QStringLiteral("a")));
    QVERIFY(fan.sendAccount(id, m_local.accountName, MRVInstrumentResolver::resolve(localInstrument), TradeDirectionBuy, TradeOffsetOpen, 5000, 1,
                            MRVCustomNoSequencer::instance()->next(), QStringLiteral("b")));
    QCOMPARE(m_legs.size(), 2);
    QVERIFY(m_legs.at(0).customNo < m_legs.at(1).customNo);
    QTRY_COMPARE_WITH_TIMEOUT(counterOrders().size(), 1, 10000);
    while (timer->waitingOrderCount() > waiting)
        timer->timerTriggered();
    timer->setTickInterval(MRVOrderInsertTimer::defaultTickIntervalMs);
    QTRY_COMPARE_WITH_TIMEOUT(counterOrders().size(), 2, 10000);

    // Both filled: 3 lots of today over the 2 older ones. A close of all 5 splits, the close-today
    // leg first with the larger number.
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QTRY_COMPARE_WITH_TIMEOUT(hub->getAccountPositionInfo(m_local.id, localInstrument).first.longTdPosition, 3, 10000);
    QCOMPARE(hub->getAccountPositionInfo(m_local.id, localInstrument).first.longYdPosition, 2);
    m_legs.clear();
    MRVOrderFanOut::Order order;
    order.instrument = MRVInstrumentResolver::resolve(localInstrument);
    order.direction = TradeDirectionSell;
    order.offset = TradeOffsetClose;
    order.price = 5000;
    order.volume = 5;
    QVERIFY(fan.send(order, {hub->findTraderDataByAccountID(m_local.id)}, false));
    QCOMPARE(m_legs.size(), 2);
    QCOMPARE(int(m_legs.at(0).offset), 2);
    QVERIFY(m_legs.at(0).customNo > m_legs.at(1).customNo);
    QTRY_COMPARE_WITH_TIMEOUT(counterOrders().size(), 4, 10000);
    for (const counterwire::Message &o : counterOrders())
        QCOMPARE(o.text("OrderStatus"), std::string("0"));
    const auto longLots = [&] {
        const auto info = hub->getAccountPositionInfo(m_local.id, localInstrument).first;
        return info.longTdPosition + info.longYdPosition;
    };
    QTRY_COMPARE_WITH_TIMEOUT(longLots(), 0, 10000);
    // The rows still know each order by its own number.
    const MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(m_local.id);
    QSet<int> shown;
    for (const MRVOrderModel &o : td->orders)
        shown.insert(o.custom);
    for (const MRVFanOutLeg &leg : m_legs)
        QVERIFY(shown.contains(leg.customNo));
    QVERIFY(!log.contains(QStringLiteral("不允许重复报单")));
}

void TestOrderFanOutPeer::reverseOnBothRoads()
{
    auto reverseRequests = [this] {
        QList<sim::CloseAndBackhandRequest> list;
        m_sim.onPeers([&list](sim::SimPeers &p) {
            for (const sim::RequestFrame &r : p.tradeServer().receivedRequests()) {
                sim::CloseAndBackhandRequest req;
                if (r.commandId == sim::tradecmd::closeAndBackhand && sim::decodeCloseAndBackhand(r.body, req))
                    list << req;
            }
        });
        return list;
    };
    MRVOrderFanOut fan(params());
    UserLogRecorder log;
    const int before = reverseRequests().size();
    // cloud2 holds nothing: the server refuses, the refusal is the reply's.
    QVERIFY(fan.reverseAccount(QString::number(m_cloud2.id), m_cloud2.accountName, MRVInstrumentResolver::resolve(instrument), 1));
    QTRY_COMPARE_WITH_TIMEOUT(reverseRequests().size(), before + 1, 10000);
    const sim::CloseAndBackhandRequest req = reverseRequests().last();
    QCOMPARE(req.instrumentId, instrument);
    QCOMPARE(int(req.direction), 1);
    QVERIFY(req.backhand);
    QTRY_VERIFY(log.contains(QStringLiteral("1:账号cloud2开始平空仓反手下单。rb2605 反手")));
    QTRY_VERIFY(std::any_of(log.lines().cbegin(), log.lines().cend(), [](const QString &l) {
        return l.startsWith(QStringLiteral("3:用户cloud2平空仓反手下单时返回了错误，"));
    }));

    // cloud1's long lots have working closes on them: the server answers -3, on the long side's text.
    QVERIFY(fan.reverseAccount(QString::number(m_cloud1.id), m_cloud1.accountName, MRVInstrumentResolver::resolve(instrument), 0));
    QTRY_COMPARE_WITH_TIMEOUT(reverseRequests().size(), before + 2, 10000);
    QCOMPARE(int(reverseRequests().last().direction), 0);
    const QString beingClosed = QStringLiteral("3:用户cloud1平多仓反手下单时返回了错误，%1")
                                    .arg(MRVStringUtil::getCloseOrderInsertResultText(-3));
    QTRY_VERIFY2(log.contains(beingClosed), qPrintable(log.lines().join(QLatin1Char('\n'))));

    // The local road through the port: the position is missing.
    QVERIFY(fan.reverseAccount(QString::number(m_local.id), m_local.accountName, MRVInstrumentResolver::resolve(instrument), 0));
    QTRY_VERIFY(log.contains(QStringLiteral("3:用户880001反手下单时返回了错误，未能找到持仓")));
    QVERIFY(m_legs.isEmpty()); // a reverse adds no rows

    // Confirmed with a delay: held by the timer, nothing sent now.
    MRVOrderInsertTimer *timer = MRVOrderInsertTimer::getInstance();
    timer->setTickInterval(0);
    const int waiting = timer->waitingBackhandCount();
    m_confirm = [](const OrderConfirmInfo &info, QList<OrderConfirmAccountResult> *rows) {
        for (const OrderConfirmAccountInfo &a : info.accounts)
            *rows << OrderConfirmAccountResult{a.accountId, a.accountName, 5, 1, 3};
        return true;
    };
    QVERIFY(fan.reverse(MRVInstrumentResolver::resolve(instrument), 0,
                        3600, 1, {MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_cloud1.id)}));
    QVERIFY(m_confirmed.backhand);
    QCOMPARE(m_confirmed.direction, 1);
    QCOMPARE(timer->waitingBackhandCount(), waiting + 1);
    timer->setTickInterval(MRVOrderInsertTimer::defaultTickIntervalMs);
    QTRY_COMPARE_WITH_TIMEOUT(timer->waitingBackhandCount(), waiting, 10000);
}

void TestOrderFanOutPeer::refusalsNameTheirAccount()
{
    MRVOrderFanOut fan(params());
    UserLogRecorder log;
    const MRVCustomNoStamp stamp = MRVCustomNoSequencer::instance()->next();
    QVERIFY(!fan.sendAccount(QStringLiteral("999"), QStringLiteral("ghost"), MRVInstrumentResolver::resolve(instrument), TradeDirectionBuy,
                             TradeOffsetOpen, 3600, 1, stamp, QStringLiteral("b")));
    QVERIFY(!fan.delayAccount(QStringLiteral("999"), QStringLiteral("ghost2"), MRVInstrumentResolver::resolve(instrument), TradeDirectionBuy,
                              TradeOffsetOpen, 3600, 1, 1, 5, stamp, QStringLiteral("b")));
    QVERIFY(!fan.reverseAccount(QStringLiteral("999"), QStringLiteral("ghost3"), MRVInstrumentResolver::resolve(instrument), 0));
    QVERIFY(!fan.cancelOrder(QStringLiteral("999"), QStringLiteral("ghost4"), QStringLiteral("1")));
    // An unknown instrument reaches the counter, which refuses it; the local answer names the account.
    QVERIFY(m_legs.isEmpty());
    QTRY_VERIFY(log.contains(QStringLiteral("3:账户ghost无法确定登录类型，无法下单")));
    QTRY_VERIFY(log.contains(QStringLiteral("3:账户ghost2无法确定登录类型，无法下单")));
    QTRY_VERIFY(log.contains(QStringLiteral("3:账户ghost3的状态数据无法取得")));
    QTRY_VERIFY(log.contains(QStringLiteral("3:用户ghost4撤单时无法判断用户类型，停止撤单")));

    // Not ready: a readiness test of the caller's refuses, with the status text.
    MRVOrderFanOut::Params strict = params();
    strict.isReady = [](const MRVTraderDataManager::TraderData &) { return false; };
    MRVOrderFanOut closed(strict);
    QVERIFY(!closed.sendAccount(QString::number(m_cloud1.id), m_cloud1.accountName, MRVInstrumentResolver::resolve(instrument), TradeDirectionBuy,
                                TradeOffsetOpen, 3600, 1, stamp, QStringLiteral("b")));
    QVERIFY(!closed.reverseAccount(QString::number(m_cloud1.id), m_cloud1.accountName, MRVInstrumentResolver::resolve(instrument), 0));
    QVERIFY(!closed.reverseAccount(QString::number(m_cloud1.id), m_cloud1.accountName, MRVInstrumentResolver::resolve(instrument), 1));
    const QString notReady = QStringLiteral("账户cloud1当前状态为%1，无法下单")
                                 .arg(MRVStringUtil::getTraderStatusText(TraderStatusConfirmed));
    QTRY_VERIFY(log.lines().count(QStringLiteral("3:") + notReady) == 2);
    QTRY_VERIFY(log.contains(QStringLiteral("2:") + notReady)); // the long reverse warns
    QVERIFY(m_legs.isEmpty());

    // Through the confirmation: the account is left out with its state, and named in the log once,
    // as a refused send names it, whether the dialog leaves its row out or a runner hands it back.
    MRVOrderFanOut::Order order;
    order.instrument = MRVInstrumentResolver::resolve(instrument);
    order.direction = TradeDirectionBuy;
    order.price = 3580;
    order.volume = 1;
    const QList<MRVTraderDataManager::TraderData *> cloud1 {
        MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_cloud1.id)};
    for (const bool rowBack : {false, true}) {
        log.clear();
        m_confirm = [rowBack](const OrderConfirmInfo &info, QList<OrderConfirmAccountResult> *rows) {
            if (rowBack)
                *rows << OrderConfirmAccountResult{info.accounts.first().accountId, info.accounts.first().accountName, 1, 0, 0};
            return true;
        };
        QVERIFY(!closed.send(order, cloud1, true));
        QCOMPARE(m_confirmed.accounts.size(), 1);
        QVERIFY(!m_confirmed.accounts.first().goesOut);
        QCOMPARE(m_confirmed.accounts.first().state, MRVStringUtil::getTraderStatusText(TraderStatusConfirmed));
        QTRY_VERIFY(log.contains(QStringLiteral("3:") + notReady));
        QTest::qWait(50);
        QCOMPARE(log.lines(), QStringList{QStringLiteral("3:") + notReady});
    }
    QVERIFY(m_legs.isEmpty());
    // A ready account goes out, its entry naming no state.
    m_confirm = [](const OrderConfirmInfo &, QList<OrderConfirmAccountResult> *) { return true; };
    QVERIFY(!fan.send(order, cloud1, true));
    QVERIFY(m_confirmed.accounts.first().goesOut);
    QVERIFY(m_confirmed.accounts.first().state.isEmpty());
}

void TestOrderFanOutPeer::completionsNameTheirAccount()
{
    // Accounts the hub knows but no engine carries; the readiness test lets them through.
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const MRVHttpAccount noTrader = peerAccount(760, 2, QStringLiteral("noTrader"), cloudPassword);
    const MRVHttpAccount noUnit = peerAccount(860, 1, QStringLiteral("noUnit"), QStringLiteral("1"));
    hub->addAccount(noTrader);
    hub->addAccount(noUnit);
    MRVOrderFanOut::Params open = params();
    open.isReady = [](const MRVTraderDataManager::TraderData &) { return true; };
    MRVOrderFanOut fan(open);
    UserLogRecorder log;
    const QString batch = QStringLiteral("b");
    auto send = [&](const MRVHttpAccount &a, const QString &instrumentId) {
        QVERIFY(fan.sendAccount(QString::number(a.id), a.accountName, MRVInstrumentResolver::resolve(instrumentId), TradeDirectionBuy, TradeOffsetOpen,
                                3600, 1, MRVCustomNoSequencer::instance()->next(), batch));
    };
    send(noTrader, instrument);
    send(noUnit, instrument);
    send(m_cloud1, QStringLiteral("zz9999")); // the trade server refuses an instrument it lacks
    QVERIFY(fan.cancelOrder(QString::number(m_cloud2.id), m_cloud2.accountName, QStringLiteral("nope")));
    const QStringList expected{
        QStringLiteral("3:用户noTrader下单时返回了服务器端错误，%1").arg(MRVStringUtil::getCommandResultText(-1000)),
        QStringLiteral("3:用户noUnit下单时返回了服务器端错误，未能找到该账户"),
        QStringLiteral("3:用户cloud1下单时返回了错误，%1").arg(MRVStringUtil::getOrderInsertResultText(-1))};
    for (const QString &line : expected)
        QTRY_VERIFY2_WITH_TIMEOUT(log.contains(line), qPrintable(line + QLatin1Char('\n') + log.lines().join('\n')),
                                  10000);
    QTRY_VERIFY(std::any_of(log.lines().cbegin(), log.lines().cend(), [](const QString &l) {
        return l.startsWith(QStringLiteral("3:用户cloud2撤单时返回了错误，"));
    }));
    hub->removeAccount(noTrader);
    hub->removeAccount(noUnit);
}

void TestOrderFanOutPeer::aLongListGoesOutASlicePerTurn()
{
    // 60 accounts the hub does not know: each send (and each cancel) is refused at once with its
    // line, so the lines show which requests ran and in which order.
    MRVOrderFanOut fan(params());
    UserLogRecorder log;
    const MRVCustomNoStamp stamp = MRVCustomNoSequencer::instance()->next();
    QList<MRVOrderFanOut::AccountOrder> orders;
    for (int i = 0; i < 60; ++i) {
        orders << MRVOrderFanOut::AccountOrder{QString::number(9000 + i), QStringLiteral("slice%1").arg(i), MRVInstrumentResolver::resolve(instrument),
                                               TradeDirectionBuy, TradeOffsetOpen, 3600, 1, stamp, QStringLiteral("b")};
    }
    QList<MRVOrderFanOut::AccountCancel> cancels;
    for (int i = 0; i < 30; ++i)
        cancels << MRVOrderFanOut::AccountCancel{QString::number(9100 + i), QStringLiteral("cancel%1").arg(i),
                                                 QString::number(i + 1)};
    fan.sendAccounts(orders.mid(0, 40));
    fan.cancelOrders(cancels); // cancels share the queue: they wait behind the first call's rest
    fan.sendAccounts(orders.mid(40));
    QCOMPARE(fan.waitingAccounts(), 90 - MRVOrderFanOut::accountsPerTurn);
    QTRY_COMPARE(fan.waitingAccounts(), 0);
    QStringList expected;
    for (int i = 0; i < 40; ++i)
        expected << QStringLiteral("3:账户slice%1无法确定登录类型，无法下单").arg(i);
    for (int i = 0; i < 30; ++i)
        expected << QStringLiteral("3:用户cancel%1撤单时无法判断用户类型，停止撤单").arg(i);
    for (int i = 40; i < 60; ++i)
        expected << QStringLiteral("3:账户slice%1无法确定登录类型，无法下单").arg(i);
    QTRY_COMPARE(log.lines(), expected);
}

void TestOrderFanOutPeer::aQuickSendToManyAccountsGoesOutInSlices()
{
    // A quick click to 30 accounts the hub no longer knows: the first slice is refused at once, the
    // rest in later turns, each with its line in the accounts' order.
    MRVOrderFanOut fan(params());
    UserLogRecorder log;
    std::vector<MRVTraderDataManager::TraderData> gone(30);
    QList<MRVTraderDataManager::TraderData *> accounts;
    for (int i = 0; i < int(gone.size()); ++i) {
        gone[i].id = QString::number(9100 + i);
        gone[i].account.id = 9100 + i;
        gone[i].account.accountName = QStringLiteral("gone%1").arg(i);
        gone[i].status = TraderStatusConfirmed;
        accounts << &gone[i];
    }
    MRVOrderFanOut::Order order;
    bool found = false;
    order.instrument = MRVInstrumentResolver::resolve(instrument);
    found = order.instrument.instrumentFound;
    QVERIFY(found);
    order.price = 3600;
    order.volume = 1;
    fan.send(order, accounts, false);
    QCOMPARE(fan.waitingAccounts(), 30 - MRVOrderFanOut::accountsPerTurn);
    QStringList expected;
    for (int i = 0; i < 30; ++i)
        expected << QStringLiteral("3:账户gone%1无法确定登录类型，无法下单").arg(i);
    QTRY_COMPARE(log.lines(), expected);
    QVERIFY(m_legs.isEmpty());
}

void TestOrderFanOutPeer::aSliceRunsAheadOfWhatThePreviousOnePosted()
{
    // 100 sends to an account read as not ready (refused, nothing goes out). The first request of
    // the second slice posts a call, as an answer or a push arriving meanwhile would: the third
    // slice runs before it, and each turn still sends one slice only.
    MRVOrderFanOut::Params p = params();
    int checked = 0;
    QList<int> waitingSeen;
    MRVOrderFanOut *fanOut = nullptr;
    p.isReady = [&](const MRVTraderDataManager::TraderData &) {
        if (++checked == MRVOrderFanOut::accountsPerTurn + 1) {
            QMetaObject::invokeMethod(
                fanOut, [&] { waitingSeen << fanOut->waitingAccounts(); }, Qt::QueuedConnection);
        }
        return false;
    };
    MRVOrderFanOut fan(p);
    fanOut = &fan;
    const MRVCustomNoStamp stamp = MRVCustomNoSequencer::instance()->next();
    QList<MRVOrderFanOut::AccountOrder> orders;
    for (int i = 0; i < 100; ++i) {
        orders << MRVOrderFanOut::AccountOrder{QString::number(m_cloud1.id), m_cloud1.accountName, MRVInstrumentResolver::resolve(instrument),
                                               TradeDirectionBuy, TradeOffsetOpen, 3600, 1, stamp, QStringLiteral("b")};
    }
    fan.sendAccounts(orders);
    QCOMPARE(fan.waitingAccounts(), 75);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(fan.waitingAccounts(), 50);
    QVERIFY(waitingSeen.isEmpty());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(fan.waitingAccounts(), 25);
    QCOMPARE(waitingSeen, QList<int>{25});
    QTRY_COMPARE(fan.waitingAccounts(), 0);
    QVERIFY(m_legs.isEmpty());
}

void TestOrderFanOutPeer::aBurstOfCancelsIsQueuedNeverFailed()
{
    // 600 resting orders of one account at the peer, a few at a time: the peer keeps answering the
    // accounts' heartbeats meanwhile.
    QStringList ids;
    for (int batch = 0; batch < 24; ++batch) {
        m_sim.onPeers([&](sim::SimPeers &) {
            sim::TradeBook *book = m_tradeAccounts->book(m_cloud2.accountName);
            QList<sim::BookEvent> events;
            for (int i = 0; i < 25; ++i) {
                if (book->insertOrder(instrument, 0, 0, 3590, 1, 0, 0, 0, &events) == 0)
                    ids << book->orders().constLast().orderId;
            }
        });
    }
    QCOMPARE(ids.size(), 600);
    MRVTraderDataManager::TraderData *cloud2 = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_cloud2.id);
    QTRY_COMPARE_WITH_TIMEOUT(int(cloud2->status), int(TraderStatusConfirmed), 15000);
    // Counted on the peers' thread, which must go on answering meanwhile: a look-up per order.
    const QSet<QString> idSet(ids.cbegin(), ids.cend());
    const auto cancelled = [&] {
        int n = 0;
        m_sim.onPeers([&](sim::SimPeers &) {
            const QList<sim::BookOrder> orders = m_tradeAccounts->book(m_cloud2.accountName)->orders();
            for (const sim::BookOrder &o : orders)
                n += o.status == 3 && idSet.contains(o.orderId);
        });
        return n;
    };

    // Below the usual soft limit, with the peers' ends of every connection in this process too:
    // the cancels all go out at once, through the fan-out and through the account port.
    struct LoweredLimit
    {
        rlimit saved{};
        LoweredLimit()
        {
            ::getrlimit(RLIMIT_NOFILE, &saved);
            rlimit lowered = saved;
            lowered.rlim_cur = 512;
            ::setrlimit(RLIMIT_NOFILE, &lowered);
        }
        ~LoweredLimit() { ::setrlimit(RLIMIT_NOFILE, &saved); }
    } limit;
    // A request's time-out runs from the request on, its wait behind the burst's earlier ones
    // included: on a loaded machine, where the peers and other suites share the cores, 600
    // exchanges take longer than the harness's 2 s or the program's 10 s, so the burst is given a
    // minute; none may fail within it.
    constexpr int burstTimeoutMs = 60000;
    MRVTrader *trader = MRVTraderManager::getInstance()->findTrader(QString::number(m_cloud2.id));
    const auto setTimeout = [trader](int ms) {
        QMetaObject::invokeMethod(trader, [trader, ms] { trader->setCommandTimeoutMs(ms); }, Qt::BlockingQueuedConnection);
    };
    setTimeout(burstTimeoutMs);
    const auto restoreTimeout = qScopeGuard([&] { setTimeout(2000); });
    UserLogRecorder log;
    MRVOrderFanOut fan(params());
    QList<MRVOrderFanOut::AccountCancel> viaFanOut;
    for (const QString &id : ids.mid(0, 300))
        viaFanOut << MRVOrderFanOut::AccountCancel{QString::number(m_cloud2.id), m_cloud2.accountName, id};
    fan.cancelOrders(viaFanOut);
    QList<int> codes;
    MRVAccountCommands *port = MRVAccountCommands::forAccount(m_cloud2);
    for (const QString &id : ids.mid(300))
        port->cancelOrder(QString::number(m_cloud2.id), id, this,
                          [&codes](const MRVAccountCommandResult &r) { codes << (r.code != 0 ? r.code : r.returnCode); });
    QTRY_COMPARE_WITH_TIMEOUT(codes.size(), 300, burstTimeoutMs + 5000);
    QTRY_COMPARE_WITH_TIMEOUT(cancelled(), 600, burstTimeoutMs + 5000);
    QCOMPARE(fan.waitingAccounts(), 0);
    QCOMPARE(codes, QVector<int>(300, 0).toList());
    QCOMPARE(log.lines(), QStringList());
}

void TestOrderFanOutPeer::delayedOrdersEndWithTheirSession()
{
    MRVOrderInsertTimer *timer = MRVOrderInsertTimer::getInstance();
    timer->setTickInterval(0); // the test counts the ticks
    auto restoreTick = qScopeGuard([timer] { timer->setTickInterval(MRVOrderInsertTimer::defaultTickIntervalMs); });
    MRVOrderFanOut fan(params());
    m_confirm = [](const OrderConfirmInfo &info, QList<OrderConfirmAccountResult> *rows) {
        for (const auto &a : info.accounts)
            *rows << OrderConfirmAccountResult{a.accountId, a.accountName, 1, 1, 30};
        return true;
    };
    MRVOrderFanOut::Order order;
    order.instrument = MRVInstrumentResolver::resolve(instrument);
    order.direction = TradeDirectionBuy;
    order.price = 3580;
    order.volume = 1;
    const int before = peerOrders().size();
    QVERIFY(fan.send(order, all(), true));
    QCOMPARE(timer->waitingOrderCount(), 3);

    // The logout, then the next login of the same accounts.
    UserLogRecorder log;
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QVERIFY(hub->stopAndClearAllAccounts() >= 0);
    QCOMPARE(timer->waitingOrderCount(), 0);
    hub->addAccountInit({m_cloud1, m_cloud2, m_local}, {});
    hub->startInitAccounts({m_cloud1, m_cloud2, m_local});
    for (MRVTraderDataManager::TraderData *td : all())
        QTRY_COMPARE_WITH_TIMEOUT(int(td->status), int(TraderStatusConfirmed), 15000);

    // Well past the delay: nothing goes out, and the log view said why.
    for (int i = 0; i < 61; ++i)
        QMetaObject::invokeMethod(timer, "timerTriggered", Qt::BlockingQueuedConnection);
    QVERIFY(localRoadSettled(m_local.id));
    QCOMPARE(peerOrders().size(), before);
    for (const MRVHttpAccount &a : {m_cloud1, m_cloud2, m_local})
        QTRY_VERIFY(log.contains(QStringLiteral("2:用户登出，账号%1的延时单不再发送：rb2605 买 3580 1手").arg(a.accountName)));
}

void TestOrderFanOutPeer::aReloadAfterTheChoiceNeverChangesTheOrder_data()
{
    QTest::addColumn<QString>("reload");
    QTest::addColumn<QString>("flow");
    QTest::addColumn<bool>("close");
    QTest::addColumn<bool>("localMarket");
    for (const char *reload : {"removed", "tickChanged"}) {
        for (const char *flow : {"fast", "confirmed", "delayed"}) {
            for (const bool close : {false, true}) {
                QTest::addRow("%s %s %s", reload, flow, close ? "close" : "open")
                    << QString::fromLatin1(reload) << QString::fromLatin1(flow) << close << false;
            }
        }
    }
    // A local account's market order on SHFE, which takes none: the unit sends it as a limit order
    // by the exchange resolved with the order, also once the list no longer names the instrument.
    for (const char *flow : {"fast", "confirmed", "delayed"}) {
        QTest::addRow("removed %s local market", flow)
            << QStringLiteral("removed") << QString::fromLatin1(flow) << false << true;
    }
}

void TestOrderFanOutPeer::aReloadAfterTheChoiceNeverChangesTheOrder()
{
    // The instrument lists are reloaded (a reconnect, a new trading day) after the window resolved
    // the instrument and before the send: the order goes out whole as the trader saw it resolved,
    // its price on the resolved tick and its close split by the resolved exchange.
    QFETCH(QString, reload);
    QFETCH(QString, flow);
    QFETCH(bool, close);
    QFETCH(bool, localMarket);
    MRVQuoteInstrumentManager *instruments = MRVQuoteInstrumentManager::getInstance();
    MRVQuoteProductManager *products = MRVQuoteProductManager::getInstance();
    const QList<InstrumentExData> lists = instrumentList();
    MRVProductModel product;
    product.m_exchangeID = QStringLiteral("SHFE");
    product.m_productID = QStringLiteral("rb");
    product.m_priceDecimals = 1;
    product.m_priceTick = 0.2f;
    MRVProductModel localProduct = product;
    localProduct.m_productID = QStringLiteral("ru");
    instruments->setInstrumentModel(lists);
    products->setProductModel({product, localProduct});
    // The instruments as the rest of the suite knows them, whatever this case ends with. A product
    // list only ever gains or replaces records: this case runs last.
    struct Restore
    {
        ~Restore()
        {
            MRVQuoteInstrumentManager::getInstance()->clear();
            MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(lists);
        }
        QList<InstrumentExData> lists;
    } restore{lists};

    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVTraderDataManager::TraderData *account =
        hub->findTraderDataByAccountID(localMarket ? m_local.id : m_cloud2.id);
    QVERIFY(account);
    MRVOrderFanOut fan(params());
    const QString chosenId = localMarket ? localInstrument : instrument;
    const MRVInstrumentResolution chosen = MRVInstrumentResolver::resolve(chosenId);
    QVERIFY(chosen.ok);
    if (close) {
        // Two lots of today to close: a buy at the ask fills.
        const int today = hub->getAccountPositionInfo(m_cloud2.id, chosen).first.longTdPosition;
        MRVOrderFanOut::Order buy;
        buy.instrument = chosen;
        buy.direction = TradeDirectionBuy;
        buy.price = 3602;
        buy.volume = 2;
        QVERIFY(fan.send(buy, {account}, false));
        QTRY_COMPARE_WITH_TIMEOUT(hub->getAccountPositionInfo(m_cloud2.id, chosen).first.longTdPosition, today + 2,
                                  10000);
        m_legs.clear();
    }

    if (reload == QLatin1String("removed")) {
        instruments->clear();
        instruments->setInstrumentModel({lists.at(localMarket ? 0 : 1)});
        QVERIFY(!MRVInstrumentResolver::resolve(chosenId).instrumentFound);
    } else {
        product.m_priceTick = 1;
        product.m_priceDecimals = 0;
        products->setProductModel({product});
    }

    // The local market order's delay passes in two short ticks; the others' are held (the timer
    // stopped) and cancelled before they go.
    MRVOrderInsertTimer *timer = MRVOrderInsertTimer::getInstance();
    timer->setTickInterval(localMarket ? 10 : 0);
    const bool delayed = flow == QLatin1String("delayed");
    const int delay = localMarket ? 1 : 5;
    m_confirm = [delayed, delay](const OrderConfirmInfo &info, QList<OrderConfirmAccountResult> *rows) {
        *rows = {{info.accounts.at(0).accountId, info.accounts.at(0).accountName, 2, delayed ? 1 : 0,
                  delayed ? delay : 0}};
        return true;
    };
    if (localMarket) {
        // The price a market order names: the day's limit on its side, where it goes as a limit order.
        auto &counterOrders = m_counter.book(QStringLiteral("9999"), m_local.accountName).orders;
        const int before = int(counterOrders.size());
        MRVOrderFanOut::Order order;
        order.instrument = chosen;
        order.direction = TradeDirectionBuy;
        order.offset = TradeOffsetOpen;
        order.orderType = TradeOrderMarketPrice;
        order.priceChecked = false;
        order.price = 3900;
        order.volume = 1;
        QVERIFY(fan.send(order, {account}, flow != QLatin1String("fast")));
        QVERIFY2(m_refusals.isEmpty(), qPrintable(m_refusals.join(',')));
        QTRY_COMPARE_WITH_TIMEOUT(int(counterOrders.size()), before + 1, 10000);
        const counterwire::Message &sent = counterOrders.at(before);
        QCOMPARE(QString::fromStdString(sent.text("InstrumentID")), localInstrument);
        QCOMPARE(QString::fromStdString(sent.text("OrderPriceType")), QStringLiteral("2")); // a limit order
        QCOMPARE(sent.real("LimitPrice"), 3900.0);
        QCOMPARE(m_legs.size(), 1);
        QCOMPARE(m_legs.first().delayed, delayed);
        timer->setTickInterval(MRVOrderInsertTimer::defaultTickIntervalMs);
        return;
    }
    MRVOrderFanOut::Order order;
    order.instrument = chosen;
    order.direction = close ? TradeDirectionSell : TradeDirectionBuy;
    order.offset = close ? TradeOffsetClose : TradeOffsetOpen;
    // A quote's 4-byte price: on the resolved tick of 0.2 once its noise is taken off, between two
    // steps of the reloaded tick of 1. Both rest at the peer.
    order.price = double(close ? 3610.2f : 3590.2f);
    order.volume = 2;
    QVERIFY(fan.send(order, {account}, flow != QLatin1String("fast")));
    QVERIFY2(m_refusals.isEmpty(), qPrintable(m_refusals.join(',')));
    if (flow != QLatin1String("fast")) {
        QCOMPARE(m_confirmed.instrument.product.m_priceTick, 0.2f);
        QCOMPARE(m_confirmed.price, close ? 3610.2 : 3590.2);
    }
    // Whole and as resolved: one leg at the resolved grid's price; a close of today's lots on
    // "SHFE" goes out as a close-today.
    QCOMPARE(m_legs.size(), 1);
    const MRVFanOutLeg leg = m_legs.first();
    QCOMPARE(leg.delayed, delayed);
    QCOMPARE(leg.instrument.id(), instrument);
    QCOMPARE(leg.price, close ? 3610.2 : 3590.2);
    QCOMPARE(int(leg.offset), int(close ? TradeOffsetCloseToday : TradeOffsetOpen));
    QCOMPARE(leg.volume, 2);
    if (delayed) {
        QVERIFY(fan.cancelDelayed(QString::number(m_cloud2.id), m_cloud2.accountName, leg.customNo));
    } else {
        // Resting, the order claims its lots before the next case counts what is closable.
        const auto listed = [&] {
            for (const MRVOrderModel &o : hub->findTraderDataByAccountID(m_cloud2.id)->orders) {
                if (o.custom == leg.customNo)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(), 10000);
    }
    timer->setTickInterval(MRVOrderInsertTimer::defaultTickIntervalMs);
}

QTEST_MAIN(TestOrderFanOutPeer)
#include "tst_orderfanoutpeer.moc"
