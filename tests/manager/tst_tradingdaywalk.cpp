// A Friday's trading day walked on the simulated peers' market clock: the day session's end, the
// logout window, the day change, the night, midnight, the weekend and Monday's morning. A cloud and
// a local account hold every kind of order (a plain one, a conditional one for the day, one valid
// until cancelled); between the steps the accounts stop and start and the terminal begins again
// from nothing. At every step what the data hub lists (which the order lists show) is compared with
// what each peer holds, and what each peer holds with what the day change leaves.
#include "manager/bothroads.h"
#include "manager/mrvaccountcommands.h"
#include "manager/mrvmetatypes.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/simthread.h"
#include "model/mrvorderstate.h"
#include "connector/mrvcommandconnectorbase.h"
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "sim/counterfront.h"
#include "sim/marketclock.h"
#include "sim/tradeaccounts.h"
#include "sim/tradebook.h"
#include "support/testworkspace.h"
#include "trade/mrvtradermanager.h"
#include "quote/mrvinstrumentresolver.h"

#include <QtTest>
#include <memory>

namespace {

const QString instrument = QStringLiteral("rb2405");
const QString cloudPassword = QStringLiteral("Cl0ud-Secret!");

// The orders every account holds from Friday's day session, by custom number.
struct Kind
{
    const char *name;
    int custom;
    bool conditional;
    CTPConditionOrderValidTimeRange validity;
};
const QList<Kind> kinds{{"plain", 101, false, ConditionValidToday},
                        {"held for the day", 102, true, ConditionValidToday},
                        {"held until cancelled", 103, true, ConditionValidLongTerm}};

// One step of the walk: the clock, whether the accounts run there, whether the terminal starts again
// from nothing before it.
struct Step
{
    const char *name;
    QDateTime at;
    bool up;
    bool newTerminal;
};

QDateTime china(int month, int day, int hour, int minute)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), sim::MarketClock::zone());
}

using Customs = QList<int>;

} // namespace

class TestTradingDayWalk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyListAgreesWithItsPeerAcrossTheDays();
    void aFilledOrderStaysFilledWhenItsCancelIsRefused_data();
    void aFilledOrderStaysFilledWhenItsCancelIsRefused();

private:
    // The custom numbers each peer holds working, sorted.
    Customs cloudHolds();
    Customs localHolds();
    // The custom numbers the hub lists working for an account, sorted.
    Customs hubLists(const MRVHttpAccount &a) const;
    bool allReady() const;
    // Every working order of the account reads as the lists show it: a held one "未触发" with its
    // trigger, a plain one "未成交" at its price. Empty when so, else what differs.
    QString statesRead(const MRVHttpAccount &a) const;
    // The hub's local orders and the counter's working ones, for a failure's message.
    QString describe(const QByteArray &where);
    void startAll();
    void stopAll();

    TestWorkspace m_workspace;
    std::shared_ptr<sim::MarketClock> m_clock =
        std::make_shared<sim::MarketClock>(china(12, 18, 14, 50), false); // Friday's day session
    sim::CounterFront m_counter;
    SimThread m_sim;
    sim::TradeAccounts *m_tradeAccounts = nullptr; // on the peers' thread
    MRVHttpAccount m_cloud = peerAccount(731, 2, QStringLiteral("walk1"), cloudPassword);
    QHash<QString, int> m_localCustoms; // the local orders' custom numbers by the hub's order id
    MRVHttpAccount m_local = peerAccount(831, 1, QStringLiteral("880001"), QStringLiteral("123456"));
};

void TestTradingDayWalk::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
    qputenv("KORVEL_COUNTER_RECONNECT_MS", "20");
    QVERIFY(m_counter.listen(0));
    m_counter.setMarketClock(m_clock);
    m_counter.setInstrument(instrument, QStringLiteral("SHFE"), 10); // no price: its orders rest
    const QString front = QStringLiteral("tcp://127.0.0.1:%1").arg(m_counter.port());
    const auto clock = m_clock;
    m_sim.startPeers([this, front, clock](sim::SimPeers &p) {
        p.brokerList().setCounterFront(front);
        auto *accounts = new sim::TradeAccounts(p.trade(), &p);
        m_tradeAccounts = accounts;
        accounts->setMarketClock(clock);
        sim::InstrumentTerms rb;
        rb.instrumentId = instrument;
        rb.productId = QStringLiteral("rb");
        rb.multiple = 10;
        accounts->setInstrument(rb);
        accounts->addAccount(m_cloud.accountName, cloudPassword);
        // Far above every order's price and trigger: nothing fills, nothing triggers.
        accounts->setMarket(instrument, 3600, 100, 3602, 100, 3601);
    });
    QVERIFY(startBothRoads(m_sim.tradePort()));
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->addAccountInit({m_cloud, m_local}, {});
    hub->startInitAccounts({m_cloud, m_local});
    QTRY_VERIFY_WITH_TIMEOUT(allReady(), 15000);
}

void TestTradingDayWalk::cleanupTestCase()
{
    MRVTraderManager::getInstance()->stopAllTradingSync();
    MRVTraderManager::getInstance()->clearAllTraders();
    MRVTraderManager::getInstance()->shutdown();
    LOCTradeProcessManager *m = LOCTradeProcessManager::getInstance();
    m->stopAllProcessUnits();
    if (LOCTradeProcessUnit *unit = m->getProcessUnit(QString::number(m_local.id)))
        QVERIFY(unit->wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(MRVCommandConnectorBase::liveWorkerThreads(), 0, 15000);
}

Customs TestTradingDayWalk::cloudHolds()
{
    Customs out;
    m_sim.onPeers([&](sim::SimPeers &) {
        // A peer rolls into the clock's day at its next request; the walk asks it here.
        m_tradeAccounts->rollDay();
        for (const sim::BookOrder &o : m_tradeAccounts->book(m_cloud.accountName)->orders()) {
            if (o.status == 0 || o.status == 1)
                out << o.custom;
        }
    });
    std::sort(out.begin(), out.end());
    return out;
}

Customs TestTradingDayWalk::localHolds()
{
    m_counter.rollDay();
    Customs out;
    for (const counterwire::Message &o : m_counter.book(QStringLiteral("9999"), m_local.accountName).orders) {
        const std::string status = o.text("OrderStatus");
        if (status == "0" || status == "5")
            continue;
        // The counter knows an order by its front, session and reference; the hub by the same.
        const QString ref = QString::fromStdString(o.text("OrderRef")).trimmed();
        const QString frontFirst = QStringLiteral("%1|%2|%3").arg(o.integer("FrontID")).arg(o.integer("SessionID")).arg(ref);
        const QString sessionFirst = QStringLiteral("%1|%2|%3").arg(o.integer("SessionID")).arg(o.integer("FrontID")).arg(ref);
        out << m_localCustoms.value(frontFirst, m_localCustoms.value(sessionFirst, -1));
    }
    std::sort(out.begin(), out.end());
    return out;
}

Customs TestTradingDayWalk::hubLists(const MRVHttpAccount &a) const
{
    Customs out;
    const MRVTraderDataManager::TraderData *td = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(a.id);
    if (!td)
        return out;
    for (const MRVOrderModel &o : td->orders) {
        if (o.orderStatus != 0 && o.orderStatus != 1)
            continue;
        // A local order listed at a later login carries the reference as its number (the custom
        // numbers are known for the session's own sends): it is known by its id, as on the counter.
        out << (a.id == m_local.id && !m_localCustoms.isEmpty() ? m_localCustoms.value(o.m_orderID, -1) : o.custom);
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool TestTradingDayWalk::allReady() const
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    for (const MRVHttpAccount &a : {m_cloud, m_local}) {
        const MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(a.id);
        if (!td || td->status != TraderStatusConfirmed || !td->ordersListed)
            return false;
    }
    return true;
}

void TestTradingDayWalk::startAll()
{
    MRVAccountCommands::forEachRoad({m_cloud, m_local}, [](MRVAccountCommands *road, const QList<MRVHttpAccount> &some) {
        road->startAccounts(some, nullptr, {});
    });
    QTRY_VERIFY_WITH_TIMEOUT(allReady(), 15000);
}

void TestTradingDayWalk::stopAll()
{
    MRVAccountCommands::forEachRoad({m_cloud, m_local}, [](MRVAccountCommands *road, const QList<MRVHttpAccount> &some) {
        road->stopAccounts(some, nullptr, {});
    });
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QTRY_VERIFY_WITH_TIMEOUT(hub->getRunningAccounts().isEmpty(), 15000);
}

QString TestTradingDayWalk::statesRead(const MRVHttpAccount &a) const
{
    QStringList wrong;
    for (const MRVOrderModel &o : MRVTraderDataManager::getInstance()->findTraderDataByAccountID(a.id)->orders) {
        if (o.orderStatus != 0 && o.orderStatus != 1)
            continue;
        const bool plain = a.id == m_local.id ? m_localCustoms.value(o.m_orderID) == kinds.first().custom
                                              : o.custom == kinds.first().custom;
        const QString state = MRVOrderState::statusText(o);
        const QString price = MRVOrderState::priceText(o, 0);
        const bool right = plain ? state == QStringLiteral("未成交") && price == QStringLiteral("1000")
                                 : state == QStringLiteral("未触发") && qFuzzyCompare(o.stopPrice, 1000.0);
        if (!right)
            wrong << QStringLiteral("%1: %2 %3 trigger %4").arg(o.m_orderID, state, price).arg(o.stopPrice);
    }
    return wrong.join(QStringLiteral("; "));
}

QString TestTradingDayWalk::describe(const QByteArray &where)
{
    QStringList hub;
    for (const MRVOrderModel &o : MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_local.id)->orders)
        hub << QStringLiteral("%1/%2/%3").arg(o.m_orderID).arg(o.custom).arg(o.orderStatus);
    QStringList peer;
    for (int c : localHolds())
        peer << QString::number(c);
    return QString::fromUtf8(where) + QStringLiteral(": hub ") + hub.join(QLatin1Char(' ')) + QStringLiteral("; counter ")
        + peer.join(QLatin1Char(' '));
}

void TestTradingDayWalk::everyListAgreesWithItsPeerAcrossTheDays()
{
    // Friday's day session: every kind of order on both roads, far from the market.
    for (const MRVHttpAccount &a : {m_cloud, m_local}) {
        MRVAccountCommands *road = MRVAccountCommands::forAccount(a);
        const QString trader = QString::number(a.id);
        for (const Kind &k : kinds) {
            if (k.conditional)
                road->insertConditionOrder(trader, MRVInstrumentResolver::resolve(instrument),
                                           ConditionDirectionBuy, ConditionOffsetOpen,
                                           ConditionTriggerLessEqual, 1000, ConditionPriceCustom, 1000, 1, k.validity,
                                           k.custom, nullptr, {});
            else
                road->insertOrder(trader, MRVInstrumentResolver::resolve(instrument),
                                  TradeDirectionBuy, TradeOffsetOpen, 1000, 1, k.custom,
                                  TradeOrderLimitPrice, TradeHedgeSpeculation, nullptr, {});
        }
    }
    Customs all;
    for (const Kind &k : kinds)
        all << k.custom;
    QTRY_COMPARE_WITH_TIMEOUT(hubLists(m_cloud), all, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(hubLists(m_local), all, 10000);
    for (const MRVOrderModel &o : MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_local.id)->orders)
        m_localCustoms.insert(o.m_orderID, o.custom);
    QTRY_COMPARE_WITH_TIMEOUT(cloudHolds(), all, 10000);
    QVERIFY2(localHolds() == all, qPrintable(QStringList(m_localCustoms.keys()).join(QLatin1Char(' '))));

    // The day change (20:00) leaves only what waits for its trigger until cancelled.
    Customs kept;
    for (const Kind &k : kinds) {
        if (k.conditional && k.validity == ConditionValidLongTerm)
            kept << k.custom;
    }
    const QDateTime dayChange = china(12, 18, 20, 0);
    const QList<Step> steps{
        {"15:00, the day session ends", china(12, 18, 15, 0), true, false},
        {"19:55, the logout window stops the accounts", china(12, 18, 19, 56), false, false},
        {"20:00, every peer's day change", china(12, 18, 20, 0), false, false},
        {"21:00, the night session, accounts started", china(12, 18, 21, 0), true, false},
        {"midnight, a new terminal", china(12, 19, 0, 10), true, true},
        {"the weekend, accounts stopped", china(12, 20, 12, 0), false, false},
        {"Monday's morning, a new terminal", china(12, 21, 9, 0), true, true},
    };
    bool running = true;
    for (const Step &s : steps) {
        const QByteArray where(s.name);
        if (running && (!s.up || s.newTerminal)) {
            stopAll();
            running = false;
        }
        if (s.newTerminal)
            QVERIFY2(MRVTraderDataManager::getInstance()->stopAndClearAllAccounts() >= 0, where);
        m_clock->set(s.at);
        const Customs expected = s.at < dayChange ? all : kept;
        QVERIFY2(cloudHolds() == expected, where);
        QVERIFY2(localHolds() == expected, where);
        if (s.up && !running) {
            if (s.newTerminal) {
                MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
                hub->addAccountInit({m_cloud, m_local}, {});
                hub->startInitAccounts({m_cloud, m_local});
                QTRY_VERIFY_WITH_TIMEOUT(allReady(), 15000);
            } else {
                startAll();
            }
            running = true;
        }
        if (!running)
            continue;
        // What the hub lists for each account is what its peer holds.
        QTRY_VERIFY2_WITH_TIMEOUT(hubLists(m_cloud) == cloudHolds(), where, 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(hubLists(m_local) == localHolds(), qPrintable(describe(where)), 10000);
        // "委托", the order window and "CTP条件单" read each order's state the same way.
        for (const MRVHttpAccount &a : {m_cloud, m_local})
            QVERIFY2(statesRead(a).isEmpty(), qPrintable(QString::fromUtf8(where) + QStringLiteral(": ") + statesRead(a)));
    }
}

void TestTradingDayWalk::aFilledOrderStaysFilledWhenItsCancelIsRefused_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<int>("returns");
    QTest::addColumn<bool>("cancelAtOnce");
    using R = sim::CounterFront::ReturnOrder;
    for (bool atOnce : {true, false}) {
        const char *when = atOnce ? "cancel sent at once" : "cancel sent after the fill";
        QTest::addRow("cloud, %s", when) << false << int(R::OrderFirst) << atOnce;
        for (const auto &r : {std::make_pair(R::OrderFirst, "order first"), std::make_pair(R::TradesFirst, "trades first"),
                              std::make_pair(R::AnswerBetween, "answer between")})
            QTest::addRow("local, %s, %s", r.second, when) << true << int(r.first) << atOnce;
    }
}

// An order filled as it arrives, and a cancel for it the peer refuses, in either order of the
// fill's return and the cancel: the hub keeps it filled ("已成交" in every list), as the peer does.
void TestTradingDayWalk::aFilledOrderStaysFilledWhenItsCancelIsRefused()
{
    QFETCH(bool, local);
    QFETCH(int, returns);
    QFETCH(bool, cancelAtOnce);
    static int custom = 300;
    ++custom;
    const MRVHttpAccount a = local ? m_local : m_cloud;
    m_counter.setPrice(instrument, 3601);
    m_counter.setReturnOrder(sim::CounterFront::ReturnOrder(returns));
    auto restore = qScopeGuard([this] { m_counter.setReturnOrder(sim::CounterFront::ReturnOrder::OrderFirst); });
    QSignalSpy cloudRefusals(MRVTraderManager::getInstance(), &MRVTraderManager::signalTraderOrderError);
    QSignalSpy localRefusals(LOCTradeProcessManager::getInstance(), &LOCTradeProcessManager::signalLOCTraderOrderError);
    MRVTraderDataManager::TraderData *td = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(a.id);
    const auto find = [td](int c) -> const MRVOrderModel * {
        for (const MRVOrderModel &o : td->orders) {
            if (o.custom == c)
                return &o;
        }
        return nullptr;
    };
    MRVAccountCommands *road = MRVAccountCommands::forAccount(a);
    // Above the market on both peers: it fills at once.
    road->insertOrder(td->id, MRVInstrumentResolver::resolve(instrument),
                      TradeDirectionBuy, TradeOffsetOpen, 3700, 1, custom, TradeOrderLimitPrice,
                      TradeHedgeSpeculation, nullptr, {});
    QTRY_VERIFY_WITH_TIMEOUT(find(custom), 10000);
    if (!cancelAtOnce)
        QTRY_COMPARE_WITH_TIMEOUT(find(custom)->orderStatus, 2, 10000);
    road->cancelOrder(td->id, find(custom)->m_orderID, nullptr, {});
    QSignalSpy &refusals = local ? localRefusals : cloudRefusals;
    QTRY_VERIFY_WITH_TIMEOUT(!refusals.isEmpty(), 10000);
    // Every return of the order has reached the hub: a late one goes out after the counter's next
    // answer to the account, which the second query waits behind.
    if (local) {
        QVERIFY(localRoadSettled(a.id));
        QVERIFY(localRoadSettled(a.id));
    }
    QCOMPARE(find(custom)->orderStatus, 2);
    QCOMPARE(MRVOrderState::statusText(*find(custom)), QStringLiteral("已成交"));
}

QTEST_GUILESS_MAIN(TestTradingDayWalk)
#include "tst_tradingdaywalk.moc"
