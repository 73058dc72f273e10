// Close-and-reverse of local accounts end to end: each case logs a fresh account in through the local
// trade process manager against the simulated counter front, prices from the simulated quote
// server's snapshot and follows the legs through the data hub.
#include "manager/loccomplicatedtrademanager.h"
#include "manager/mrvaccountcommands.h"
#include "localctp/localmanager/loctradecommandstartunit.h"
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvusermanager.h"
#include "manager/userlogrecorder.h"
#include "message/quote/instrumentexdata.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "sim/counterfront.h"
#include "sim/simpeers.h"
#include "support/logcapture.h"
#include "support/othercountersession.h"
#include "support/testworkspace.h"
#include "connector/mrvcommandconnectorbase.h"
#include "util/mrvcustomnoutil.h"
#include "util/mrvstartupvalues.h"
#include "quote/mrvinstrumentresolver.h"

#include <QtTest>
#include <memory>

using sim::CounterFront;
using TraderData = MRVTraderDataManager::TraderData;

namespace {

const QString broker = QStringLiteral("9999");
const QString password = QStringLiteral("123456");
// The time and batch place the legs' custom numbers carry.
constexpr int hour = 9, minute = 30, second = 15;
constexpr signed char dayOfWeek = 3;

// Offset and volume of each closing order, in sending order.
using Legs = QList<QPair<char, int>>;

// What the counter received of one order.
struct SentOrder
{
    QString orderRef;
    char direction;
    char offset;
    double price;
    int volume;
    char priceType;
    char timeCondition;
};

int customNo(CustomNoOrderType type, signed char seq, bool flag)
{
    return MRVCustomNoUtil::getCustomNo(type, hour, minute, second, dayOfWeek, seq, flag);
}

// The custom number the hub shows for the order the counter knows by a reference, 0 before it.
int hubCustom(const TraderData *td, const QString &orderRef)
{
    for (const MRVOrderModel &o : td->orders)
        if (o.m_orderID.endsWith(QLatin1Char('|') + orderRef))
            return o.custom;
    return 0;
}

counterwire::Message positionRow(const QString &instrument, int direction, int yesterday, int today)
{
    counterwire::Message m;
    m.set("InstrumentID", instrument.toStdString());
    m.set("PosiDirection", direction == 0 ? "2" : "3");
    m.set("HedgeFlag", "1");
    m.setInt("Position", yesterday + today);
    m.setInt("TodayPosition", today);
    m.setInt("YdPosition", yesterday);
    m.setDouble("OpenCost", 1000.0);
    m.setDouble("PositionCost", 1000.0);
    return m;
}

} // namespace

class TestLocComplicatedTradeManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void closingOrders_data();
    void closingOrders();
    void stateTraces_data();
    void stateTraces();
    void reverseAfterALaterClickIsTaken();
    void restingCloseReversesWhateverTheOrderOfReturns_data();
    void restingCloseReversesWhateverTheOrderOfReturns();
    void legFilledWhileAwayIsFollowedAfterTheLogin();
    void legFilledDuringTheLoginIsFollowed();
    void combinationClosesAsOnePlainOrder();
    void spreadsPriceAtAndBelowZero_data();
    void spreadsPriceAtAndBelowZero();
    void cancelledLegFails();
    void refusedLegFails();
    void returnCodes();
    void snapshotFallbacks_data();
    void snapshotFallbacks();
    void aStopOrLogoutEndsTheRecord_data();
    void aStopOrLogoutEndsTheRecord();
    void anotherSessionsOrderOfTheLegsNumberLeavesTheLeg();

private:
    // A fresh local account holding the rows, logged in and shown with its positions in the hub.
    TraderData *startAccount(const QList<counterwire::Message> &rows);
    QList<SentOrder> sentOrders(const TraderData *td) const;
    // The latest record of the account, or a default one.
    LOCBackhandData record(const TraderData *td) const;
    void setQuote(const QString &instrument, float last, float upper, float lower);
    CloseAndBackhandReturnType backhand(const TraderData *td, const QString &instrument, int direction,
                                        bool reverse, signed char seq = 1);

    LOCComplicatedTradeManager *manager() { return LOCComplicatedTradeManager::getInstance(); }

    TestWorkspace m_workspace;
    std::unique_ptr<sim::SimPeers> m_peers;
    std::unique_ptr<CounterFront> m_counter;
    QList<InstrumentExData> m_instruments;
    QList<MRVHttpAccount> m_accounts;
    QList<sim::CounterAccount> m_counterAccounts;
};

void TestLocComplicatedTradeManager::initTestCase()
{
    m_peers.reset(new sim::SimPeers);
    QVERIFY(m_peers->start());
    quoteServerHost = QStringLiteral("127.0.0.1");
    quoteServerPort = m_peers->ports().quote;
    m_counter.reset(new CounterFront);
    QVERIFY(m_counter->listen(0));
    // The filling cases trade instruments of their own: a price set there fills no resting order
    // of another case.
    for (const char *id : {"IF2506", "IF2509", "IF2512", "IF2603", "IF2606"})
        m_counter->setInstrument(QLatin1String(id), QStringLiteral("CFFEX"), 300);
    m_counter->setInstrument(QStringLiteral("rb2510"), QStringLiteral("SHFE"), 10);
    m_counter->setInstrument(QStringLiteral("au2506"), QStringLiteral("SHFE"), 1000);
    m_counter->setInstrument(QStringLiteral("T2509"), QStringLiteral("CFFEX"), 10000);
    for (const char *id : {"m2601", "SP m2509&m2601"})
        m_counter->setInstrument(QLatin1String(id), QStringLiteral("DCE"), 10);

    QList<InstrumentExData> instruments;
    for (const auto &row : {std::make_tuple("CFFEX", "IF", "IF2506", 300), std::make_tuple("CFFEX", "IF", "IF2509", 300),
                            std::make_tuple("CFFEX", "IF", "IF2512", 300), std::make_tuple("CFFEX", "IF", "IF2603", 300),
                            std::make_tuple("CFFEX", "IF", "IF2606", 300),
                            std::make_tuple("SHFE", "rb", "rb2505", 10), std::make_tuple("SHFE", "rb", "rb2510", 10),
                            std::make_tuple("SHFE", "ag", "ag2506", 15), std::make_tuple("SHFE", "au", "au2506", 1000),
                            std::make_tuple("CFFEX", "T", "T2509", 10000), std::make_tuple("DCE", "m", "m2509", 10),
                            std::make_tuple("DCE", "m", "m2601", 10), std::make_tuple("DCE", "m", "SP m2509&m2601", 10)}) {
        InstrumentExData i;
        i.exchangeID = QLatin1String(std::get<0>(row));
        i.productID = QLatin1String(std::get<1>(row));
        i.instrumentID = QLatin1String(std::get<2>(row));
        i.volumeMultiple = std::get<3>(row);
        instruments << i;
    }
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(instruments);
    m_instruments = instruments;
    const auto product = [](const char *exchange, const char *id, float tick, int decimals) {
        MRVProductModel p;
        p.m_exchangeID = QLatin1String(exchange);
        p.m_productID = QLatin1String(id);
        p.m_priceTick = tick;
        p.m_priceDecimals = qint8(decimals);
        return p;
    };
    // au and T have ticks a float does not hold exactly. ag is known as an instrument, not as a
    // product: its closes go at the limit.
    MRVQuoteProductManager::getInstance()->setProductModel(
        {product("CFFEX", "IF", 0.2f, 0), product("SHFE", "rb", 1.0f, 0), product("DCE", "m", 1.0f, 0),
         product("SHFE", "au", 0.02f, 2), product("CFFEX", "T", 0.005f, 3)});

    MRVHttpCustomBroker custom;
    custom.id = 1;
    custom.brokerId = broker;
    custom.serverType = QStringLiteral("DEZ");
    custom.tradeAddress = QStringLiteral("127.0.0.1:%1").arg(m_counter->port());
    MRVUserManager::instance()->setCustomBrokers({custom});
    MRVTraderDataManager::getInstance()->initConnections();
    LOCTradeProcessManager::getInstance()->setPacing(0, 20);
    // The counter front answers within the variant's slice on an idle machine, not always on a
    // loaded one under the sanitizers: a login that fails for it is no case's subject.
    LOCUnitEnvironment env = LOCUnitEnvironment::standard();
    env.answerSliceMs = 1000;
    LOCTradeProcessManager::getInstance()->setUnitEnvironment(env);
    manager(); // listens to the hub from here on
}

void TestLocComplicatedTradeManager::cleanupTestCase()
{
    LOCTradeProcessManager *m = LOCTradeProcessManager::getInstance();
    m->stopTrading(m_accounts, nullptr);
    for (const MRVHttpAccount &a : qAsConst(m_accounts))
        m->removeProcessUnit(QString::number(a.id));
    QTRY_COMPARE(MRVCommandConnectorBase::liveConnectors(), 0);
    m_counter.reset();
    m_peers.reset();
}

void TestLocComplicatedTradeManager::init()
{
    m_counter->setRefuseOverCloses(true);
    m_counter->setReturnOrder(CounterFront::ReturnOrder::OrderFirst);
    m_peers->quote().resetHandlers();
    m_peers->quote().clearScripts();
    m_peers->quote().clearSnapshots();
}

TraderData *TestLocComplicatedTradeManager::startAccount(const QList<counterwire::Message> &rows)
{
    const int n = m_accounts.size() + 1;
    MRVHttpAccount a;
    a.id = 7100 + n;
    a.localRemoteType = 1;
    a.customBrokerId = 1;
    a.brokerid = broker;
    a.accountName = QStringLiteral("8801%1").arg(n, 2, 10, QLatin1Char('0'));
    a.accountPassword = password;
    m_counterAccounts << CounterFront::account(broker, a.accountName, password);
    m_counter->setAccounts(m_counterAccounts);
    m_counter->book(broker, a.accountName).positions = rows;
    m_accounts << a;

    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    TraderData *td = hub->addAccount(a);
    int outcome = -1;
    LOCTradeProcessManager::getInstance()->startTrading(
        {a}, [&](LOCTradeCommandBase *c) { outcome = static_cast<LOCTradeCommandStartUnit *>(c)->m_resultType; });
    if (outcome != 0)
        return nullptr;
    if (!QTest::qWaitFor([&] { return td->status == TraderStatusConfirmed && td->positions.size() == rows.size(); },
                         15000))
        return nullptr;
    return td;
}

QList<SentOrder> TestLocComplicatedTradeManager::sentOrders(const TraderData *td) const
{
    QList<SentOrder> orders;
    for (const counterwire::Message &m : m_counter->book(broker, td->account.accountName).orders) {
        orders << SentOrder{QString::fromStdString(m.text("OrderRef")), m.text("Direction").at(0),
                            m.text("CombOffsetFlag").at(0), m.real("LimitPrice"),
                            int(m.integer("VolumeTotalOriginal")), m.text("OrderPriceType").at(0),
                            m.text("TimeCondition").at(0)};
    }
    return orders;
}

LOCBackhandData TestLocComplicatedTradeManager::record(const TraderData *td) const
{
    const QList<LOCBackhandData> all = LOCComplicatedTradeManager::getInstance()->backhandRecords();
    for (int i = all.size() - 1; i >= 0; --i) {
        if (all.at(i).m_traderId == td->id)
            return all.at(i);
    }
    return LOCBackhandData();
}

void TestLocComplicatedTradeManager::setQuote(const QString &instrument, float last, float upper, float lower)
{
    sim::SnapshotRecord q;
    q.instrumentCode = instrument;
    q.lastPrice = last;
    q.field91 = upper;
    q.field92 = lower;
    m_peers->quote().setSnapshot(q);
}

CloseAndBackhandReturnType TestLocComplicatedTradeManager::backhand(const TraderData *td, const QString &instrument,
                                                                    int direction, bool reverse, signed char seq)
{
    return manager()->closeAndBackhand(td->id, MRVInstrumentResolver::resolve(instrument), MRVTradeDirectionType(direction), hour, minute, second,
                                       dayOfWeek, seq, reverse);
}

// The legs of a position, their price ten ticks through the last price within the limits, and the
// custom numbers the counter receives as order references.
void TestLocComplicatedTradeManager::closingOrders_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("yesterday");
    QTest::addColumn<int>("today");
    QTest::addColumn<float>("last");
    QTest::addColumn<float>("upper");
    QTest::addColumn<float>("lower");
    QTest::addColumn<Legs>("legs");
    QTest::addColumn<double>("price");
    // The instrument lists may be reloaded (a reconnect, a new trading day) after the order was
    // made: the record keeps the instrument as resolved then.
    QTest::addColumn<bool>("reloaded");
    for (const bool reloaded : {false, true}) {
        const char *suffix = reloaded ? ", lists emptied after the choice" : "";
        QTest::addRow("%s%s", "CFFEX short: one close of all, ten ticks up", suffix)
            << "IF2506" << 1 << 3 << 2 << 4000.0f << 4400.0f << 3600.0f << Legs{{'1', 5}} << 4002.0 << reloaded;
        QTest::addRow("%s%s", "CFFEX long, today only: one close, ten ticks down", suffix)
            << "IF2506" << 0 << 0 << 4 << 4123.2f << 4500.0f << 3700.0f << Legs{{'1', 4}} << 4121.2 << reloaded;
        QTest::addRow("%s%s", "SHFE short: close yesterday's and close today's", suffix)
            << "rb2505" << 1 << 3 << 2 << 3500.0f << 3850.0f << 3150.0f << Legs{{'1', 3}, {'3', 2}} << 3510.0 << reloaded;
        QTest::addRow("%s%s", "SHFE long, today only: close today", suffix)
            << "rb2505" << 0 << 0 << 2 << 3500.0f << 3850.0f << 3150.0f << Legs{{'3', 2}} << 3490.0 << reloaded;
        QTest::addRow("%s%s", "short near the upper limit: capped", suffix)
            << "IF2506" << 1 << 1 << 0 << 4399.0f << 4400.0f << 3600.0f << Legs{{'1', 1}} << 4400.0 << reloaded;
        QTest::addRow("%s%s", "long near the lower limit: capped", suffix)
            << "rb2505" << 0 << 2 << 0 << 3155.0f << 3850.0f << 3150.0f << Legs{{'1', 2}} << 3150.0 << reloaded;
        // Ten ticks of a tick a float does not hold leave on the grid, as the decimal they stand for.
        QTest::addRow("%s%s", "SHFE long, tick 0.02: on the grid", suffix)
            << "au2506" << 0 << 1 << 0 << 478.5f << 520.0f << 440.0f << Legs{{'1', 1}} << 478.3 << reloaded;
        QTest::addRow("%s%s", "CFFEX short, tick 0.005: on the grid", suffix)
            << "T2509" << 1 << 1 << 0 << 102.405f << 104.0f << 100.0f << Legs{{'1', 1}} << 102.455 << reloaded;
        QTest::addRow("%s%s", "no product record: at the limit", suffix)
            << "ag2506" << 1 << 1 << 1 << 5000.0f << 5500.0f << 4500.0f << Legs{{'1', 1}, {'3', 1}} << 5500.0 << reloaded;
    }
}

void TestLocComplicatedTradeManager::closingOrders()
{
    QFETCH(QString, instrument);
    QFETCH(int, direction);
    QFETCH(int, yesterday);
    QFETCH(int, today);
    QFETCH(float, last);
    QFETCH(float, upper);
    QFETCH(float, lower);
    QFETCH(Legs, legs);
    QFETCH(double, price);
    QFETCH(bool, reloaded);
    TraderData *td = startAccount({positionRow(instrument, direction, yesterday, today)});
    QVERIFY(td);
    setQuote(instrument, last, upper, lower);

    const signed char seq = 17;
    const MRVInstrumentResolution chosen = MRVInstrumentResolver::resolve(instrument);
    struct Restore
    {
        ~Restore()
        {
            MRVQuoteInstrumentManager::getInstance()->clear();
            MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(instruments);
        }
        QList<InstrumentExData> instruments;
    } restore{m_instruments};
    if (reloaded)
        MRVQuoteInstrumentManager::getInstance()->clear();
    QCOMPARE(int(manager()->closeAndBackhand(td->id, chosen, MRVTradeDirectionType(direction), hour, minute, second,
                                             dayOfWeek, seq, true)),
             int(CloseAndBackhandStarted));
    QTRY_COMPARE(sentOrders(td).size(), legs.size());
    const QList<SentOrder> sent = sentOrders(td);
    for (int i = 0; i < legs.size(); ++i) {
        const bool closeToday = legs[i].first == '3';
        // References rise in sending order; the rows know each leg by its own number.
        QVERIFY(i == 0 || sent[i].orderRef > sent[i - 1].orderRef);
        QTRY_COMPARE(hubCustom(td, sent[i].orderRef), customNo(CustomNoOrderTypeCloseLeg, seq, closeToday));
        QCOMPARE(sent[i].direction, direction == 0 ? '1' : '0');
        QCOMPARE(sent[i].offset, legs[i].first);
        QCOMPARE(sent[i].volume, legs[i].second);
        QCOMPARE(sent[i].price, price);
    }
    // The orders rest at the counter: the record stays working and nothing reverses yet.
    QTRY_COMPARE(record(td).m_state, 2);
    QCOMPARE(record(td).m_reverseLeg.m_customNo, customNo(CustomNoOrderTypeReverseLeg, seq, false));
    QCOMPARE(sentOrders(td).size(), legs.size());
}

// The states a record goes through as the counter fills, rejects or is quick.
void TestLocComplicatedTradeManager::stateTraces_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<bool>("fastFill");
    QTest::addColumn<int>("rejects");
    QTest::addColumn<QVector<int>>("trace");
    QTest::newRow("fills, then reverses") << "IF2509" << true << false << 0 << QVector<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("DCE: fills, then reverses") << "m2601" << true << false << 0 << QVector<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("two legs fill, then reverses") << "rb2510" << true << false << 0 << QVector<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("fast fill: first report already filled")
        << "IF2509" << true << true << 0 << QVector<int>{0, 1, 3, 4, 5};
    QTest::newRow("no reverse wanted") << "rb2510" << false << false << 0 << QVector<int>{0, 1, 2, 5};
    QTest::newRow("exchange rejects a close") << "rb2510" << true << false << 1 << QVector<int>{0, 1, 2, 6};
}

void TestLocComplicatedTradeManager::stateTraces()
{
    QFETCH(QString, instrument);
    QFETCH(bool, reverse);
    QFETCH(bool, fastFill);
    QFETCH(int, rejects);
    QFETCH(QVector<int>, trace);
    TraderData *td = startAccount({positionRow(instrument, 0, 2, 1)});
    QVERIFY(td);
    setQuote(instrument, 4000.0f, 4400.0f, 3600.0f);
    // The closes sell ten ticks below it, the reverse sells at it: all fill.
    m_counter->setPrice(instrument, 4000.0);
    m_counter->setTradesBeforeOrderNumber(fastFill);
    m_counter->rejectNextOrders(rejects, QStringLiteral("价格超出范围"));

    QCOMPARE(int(backhand(td, instrument, 0, reverse)), int(CloseAndBackhandStarted));
    QTRY_COMPARE(record(td).m_stateTrace, trace);
    const QList<SentOrder> sent = sentOrders(td);
    const bool shfe = instrument == QLatin1String("rb2510");
    QCOMPARE(sent.size(), (shfe ? 2 : 1) + (trace.contains(3) ? 1 : 0));
    if (trace.contains(3)) {
        // The reverse opens the whole position the other way as a market order, immediate-or-cancel;
        // SHFE takes none, so there it is a limit order at the snapshot's lower limit. It filled at
        // the front: the account now holds the reverse position.
        const SentOrder &r = sent.last();
        QCOMPARE(r.priceType, shfe ? '2' : '1');
        QCOMPARE(r.timeCondition, '1');
        QVERIFY(r.orderRef > sent.at(sent.size() - 2).orderRef);
        QTRY_COMPARE(hubCustom(td, r.orderRef), customNo(CustomNoOrderTypeReverseLeg, 1, false));
        QCOMPARE(r.direction, '1');
        QCOMPARE(r.offset, '0');
        QCOMPARE(r.volume, 3);
        QCOMPARE(r.price, 3600.0);
        int shortLots = 0;
        for (const counterwire::Message &row : m_counter->book(broker, td->account.accountName).positions)
            if (row.text("InstrumentID") == instrument.toStdString() && row.text("PosiDirection") == "3")
                shortLots += int(row.integer("Position"));
        QCOMPARE(shortLots, 3);
    }
    m_counter->setPrice(instrument, 0.0);
}

// The reverse keeps the number of its click; an order of a later click went out while the closes
// worked. The counter takes the reverse all the same: references rise in sending order.
void TestLocComplicatedTradeManager::reverseAfterALaterClickIsTaken()
{
    const QString instrument = QStringLiteral("IF2512");
    TraderData *td = startAccount({positionRow(instrument, 0, 2, 0)});
    QVERIFY(td);
    setQuote(instrument, 4000.0f, 4400.0f, 3600.0f);
    QCOMPARE(int(backhand(td, instrument, 0, true)), int(CloseAndBackhandStarted));
    QTRY_COMPARE(record(td).m_state, 2); // the close rests: no market price yet
    const int later = record(td).m_reverseLeg.m_customNo + 1000;
    LOCTradeProcessManager::getInstance()->reqOrderInsert(td->id, MRVInstrumentResolver::resolve(instrument),
                                                          TradeDirectionBuy, TradeOffsetOpen, 3000.0,
                                                          1, later, TradeOrderLimitPrice, TradeHedgeSpeculation,
                                                          nullptr);
    QTRY_COMPARE(sentOrders(td).size(), 2);
    m_counter->setPrice(instrument, 4000.0);
    QTRY_COMPARE(record(td).m_stateTrace, (QVector<int>{0, 1, 2, 3, 4, 5}));
    QCOMPARE(sentOrders(td).size(), 3);
    QTRY_COMPARE(hubCustom(td, sentOrders(td).last().orderRef), record(td).m_reverseLeg.m_customNo);
    m_counter->setPrice(instrument, 0.0);
}

// The closes rest, then fill; the counter sends each fill's order return before its trades, after
// them, or after the next query answer: the closes are done once filled, so the reverse goes.
void TestLocComplicatedTradeManager::restingCloseReversesWhateverTheOrderOfReturns_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<int>("returnOrder");
    for (const char *instrument : {"IF2509", "rb2510"}) { // one close; yesterday's and today's closes
        QTest::addRow("%s, order return first", instrument) << instrument << int(CounterFront::ReturnOrder::OrderFirst);
        QTest::addRow("%s, trades first", instrument) << instrument << int(CounterFront::ReturnOrder::TradesFirst);
        QTest::addRow("%s, query answer between", instrument)
            << instrument << int(CounterFront::ReturnOrder::AnswerBetween);
    }
}

void TestLocComplicatedTradeManager::restingCloseReversesWhateverTheOrderOfReturns()
{
    QFETCH(QString, instrument);
    QFETCH(int, returnOrder);
    TraderData *td = startAccount({positionRow(instrument, 0, 2, 1)});
    QVERIFY(td);
    setQuote(instrument, 4000.0f, 4400.0f, 3600.0f);
    QCOMPARE(int(backhand(td, instrument, 0, true)), int(CloseAndBackhandStarted));
    QTRY_COMPARE(record(td).m_state, 2); // the closes rest: no market price yet
    m_counter->setReturnOrder(CounterFront::ReturnOrder(returnOrder));
    m_counter->setPrice(instrument, 4000.0);
    QTRY_COMPARE_WITH_TIMEOUT(record(td).m_stateTrace, (QVector<int>{0, 1, 2, 3, 4, 5}), 15000);
    int shortLots = 0;
    for (const counterwire::Message &row : m_counter->book(broker, td->account.accountName).positions)
        if (row.text("InstrumentID") == instrument.toStdString() && row.text("PosiDirection") == "3")
            shortLots += int(row.integer("Position"));
    QCOMPARE(shortLots, 3);
    // The rows show the closes filled.
    const int reverseNo = record(td).m_reverseLeg.m_customNo;
    const auto closesFilled = [&] {
        for (const MRVOrderModel &o : td->orders)
            if (o.custom != reverseNo && o.orderStatus != 2)
                return false;
        return true;
    };
    QTRY_VERIFY(closesFilled());
    m_counter->setPrice(instrument, 0.0);
}

// The close rests, the front drops and the close fills while the account is away: the restarted
// account's login lists it filled, so the reverse goes, and the ended record blocks no later one.
void TestLocComplicatedTradeManager::legFilledWhileAwayIsFollowedAfterTheLogin()
{
    const QString instrument = QStringLiteral("IF2603");
    TraderData *td = startAccount({positionRow(instrument, 0, 2, 0)});
    QVERIFY(td);
    const MRVHttpAccount account = m_accounts.last();
    setQuote(instrument, 4000.0f, 4400.0f, 3600.0f);
    QCOMPARE(int(backhand(td, instrument, 0, true)), int(CloseAndBackhandStarted));
    QTRY_COMPARE(record(td).m_state, 2);
    LOCTradeProcessManager *engine = LOCTradeProcessManager::getInstance();
    m_counter->disconnectAll();
    QTRY_COMPARE(engine->getProcessUnitStatus(td->id), 4);
    m_counter->setPrice(instrument, 4000.0); // fills the close; the reverse, when it comes, too
    QCOMPARE(m_counter->book(broker, account.accountName).trades.size(), 1);
    engine->startTrading({account}, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(record(td).m_stateTrace, (QVector<int>{0, 1, 2, 3, 4, 5}), 15000);
    int shortLots = 0;
    for (const counterwire::Message &row : m_counter->book(broker, account.accountName).positions)
        if (row.text("InstrumentID") == instrument.toStdString() && row.text("PosiDirection") == "3")
            shortLots += int(row.integer("Position"));
    QCOMPARE(shortLots, 2);
    QTRY_VERIFY(td->positions.size() == 1 && td->positions.first().m_directionType == 1);
    m_counter->setPrice(instrument, 0.0);
    QCOMPARE(int(backhand(td, instrument, 1, true, 2)), int(CloseAndBackhandStarted));
}

// The close rests, the front drops, and the close fills during the restarted account's login,
// after its order snapshot and before its trade snapshot, the counter sending the trade before the
// order return: the login lists the close filled, so the reverse goes.
void TestLocComplicatedTradeManager::legFilledDuringTheLoginIsFollowed()
{
    const QString instrument = QStringLiteral("IF2606");
    TraderData *td = startAccount({positionRow(instrument, 0, 2, 0)});
    QVERIFY(td);
    const MRVHttpAccount account = m_accounts.last();
    setQuote(instrument, 4000.0f, 4400.0f, 3600.0f);
    QCOMPARE(int(backhand(td, instrument, 0, true)), int(CloseAndBackhandStarted));
    QTRY_COMPARE(record(td).m_state, 2);
    LOCTradeProcessManager *engine = LOCTradeProcessManager::getInstance();
    m_counter->disconnectAll();
    QTRY_COMPARE(engine->getProcessUnitStatus(td->id), 4);
    m_counter->setTradesBeforeOrderNumber(true);
    bool filled = false;
    QObject once;
    connect(m_counter.get(), &CounterFront::requestReceived, &once, [&](quint16 type) {
        if (type == counterwire::QryTrade && !filled) { // answered after the returns it pushes
            filled = true;
            m_counter->setPrice(instrument, 4000.0);
        }
    });
    engine->startTrading({account}, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(filled, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(record(td).m_stateTrace, (QVector<int>{0, 1, 2, 3, 4, 5}), 15000);
    int shortLots = 0;
    for (const counterwire::Message &row : m_counter->book(broker, account.accountName).positions)
        if (row.text("InstrumentID") == instrument.toStdString() && row.text("PosiDirection") == "3")
            shortLots += int(row.integer("Position"));
    QCOMPARE(shortLots, 2);
    QTRY_VERIFY(td->positions.size() == 1 && td->positions.first().m_directionType == 1);
    m_counter->setPrice(instrument, 0.0);
}

// A spread held as a long first leg and a short second leg closes as one order of the spread, of
// the smaller leg's volume.
void TestLocComplicatedTradeManager::combinationClosesAsOnePlainOrder()
{
    const QString spread = QStringLiteral("SP m2509&m2601");
    // The front holds the legs' rows only, no lots of the spread itself: it would refuse the close.
    m_counter->setRefuseOverCloses(false);
    TraderData *td = startAccount({positionRow(QStringLiteral("m2509"), 0, 4, 0),
                                   positionRow(QStringLiteral("m2601"), 1, 1, 2)});
    QVERIFY(td);
    setQuote(spread, 50.0f, 300.0f, 10.0f);
    QCOMPARE(int(backhand(td, spread, 0, true)), int(CloseAndBackhandStarted));
    QTRY_COMPARE(sentOrders(td).size(), 1);
    const SentOrder order = sentOrders(td).first();
    QTRY_COMPARE(hubCustom(td, order.orderRef), customNo(CustomNoOrderTypeCloseLeg, 1, false));
    QCOMPARE(order.direction, '1');
    QCOMPARE(order.offset, '1');
    QCOMPARE(order.volume, 3);
    QCOMPARE(order.price, 40.0);
    QTRY_COMPARE(record(td).m_state, 2);
    QCOMPARE(record(td).m_positionVolume, 3);
    // Held the other way round, the spread has no position to close.
    QCOMPARE(int(backhand(td, spread, 1, true, 2)), int(CloseAndBackhandNoPosition));
}

// A spread's last price and limits may be 0 or below: they price its close like any other.
void TestLocComplicatedTradeManager::spreadsPriceAtAndBelowZero_data()
{
    QTest::addColumn<float>("last");
    QTest::addColumn<float>("upper");
    QTest::addColumn<float>("lower");
    QTest::addColumn<double>("price");
    QTest::newRow("last 0") << 0.0f << 100.0f << -100.0f << -10.0;
    QTest::newRow("last below 0") << -5.0f << 100.0f << -100.0f << -15.0;
    QTest::newRow("upper limit 0") << -40.0f << 0.0f << -80.0f << -50.0;
    QTest::newRow("at the lower limit below 0") << -95.0f << 100.0f << -100.0f << -100.0;
}

void TestLocComplicatedTradeManager::spreadsPriceAtAndBelowZero()
{
    QFETCH(float, last);
    QFETCH(float, upper);
    QFETCH(float, lower);
    const QString spread = QStringLiteral("SP m2509&m2601");
    m_counter->setRefuseOverCloses(false);
    TraderData *td = startAccount({positionRow(QStringLiteral("m2509"), 0, 1, 0),
                                   positionRow(QStringLiteral("m2601"), 1, 1, 0)});
    QVERIFY(td);
    setQuote(spread, last, upper, lower);
    QCOMPARE(int(backhand(td, spread, 0, false)), int(CloseAndBackhandStarted));
    QTRY_COMPARE(sentOrders(td).size(), 1);
    QTEST(sentOrders(td).first().price, "price");
}

// A cancelled closing leg ends the record as failed. Another account's record carries the same
// custom numbers (same time and batch place): the cancel is matched by trader id and leaves it be.
void TestLocComplicatedTradeManager::cancelledLegFails()
{
    TraderData *other = startAccount({positionRow(QStringLiteral("IF2506"), 1, 2, 0)});
    TraderData *td = startAccount({positionRow(QStringLiteral("IF2506"), 1, 2, 0)});
    QVERIFY(other && td);
    setQuote(QStringLiteral("IF2506"), 4000.0f, 4400.0f, 3600.0f);
    QCOMPARE(int(backhand(other, QStringLiteral("IF2506"), 1, true)), int(CloseAndBackhandStarted));
    QTRY_COMPARE(record(other).m_state, 2);
    QCOMPARE(int(backhand(td, QStringLiteral("IF2506"), 1, true)), int(CloseAndBackhandStarted));
    QTRY_COMPARE(record(td).m_state, 2);
    QCOMPARE(record(td).m_closeLeg.m_customNo, record(other).m_closeLeg.m_customNo);
    QTRY_VERIFY(!td->orders.isEmpty());
    LOCTradeProcessManager::getInstance()->reqOrderAction(td->id, td->orders.first().m_orderID, nullptr);
    QTRY_COMPARE(record(td).m_stateTrace, (QVector<int>{0, 1, 2, 6}));
    QCOMPARE(record(other).m_state, 2);
    QCOMPARE(sentOrders(td).size(), 1);
    // Ended, it no longer blocks the position.
    QCOMPARE(int(backhand(td, QStringLiteral("IF2506"), 1, true, 2)), int(CloseAndBackhandStarted));
}

// A hub record in state 5 without a unit: the engine refuses the leg at once.
void TestLocComplicatedTradeManager::refusedLegFails()
{
    MRVHttpAccount a;
    a.id = 7199;
    a.localRemoteType = 1;
    a.accountName = QStringLiteral("nounit");
    TraderData *td = MRVTraderDataManager::getInstance()->addAccount(a);
    td->status = TraderStatusConfirmed;
    MRVInvestorPositionModel p;
    p.m_instrumentID = QStringLiteral("rb2505");
    p.m_directionType = 1;
    p.m_position = 3;
    p.m_ydPosition = 1;
    p.m_tdPosition = 2;
    td->positions = {p};
    setQuote(QStringLiteral("rb2505"), 3500.0f, 3850.0f, 3150.0f);
    UserLogRecorder userLog;
    QCOMPARE(int(backhand(td, QStringLiteral("rb2505"), 1, true)), int(CloseAndBackhandStarted));
    QTRY_COMPARE(record(td).m_stateTrace, (QVector<int>{0, 1, 6}));
    QTRY_VERIFY(userLog.contains(QStringLiteral("3:用户nounit下反手单-平仓时返回了错误，未能找到该账户")));
    QTRY_VERIFY(userLog.contains(QStringLiteral("3:用户nounit下反手单-平今仓时返回了错误，未能找到该账户")));
    QVERIFY(record(td).m_closeLeg.m_failed);
    QVERIFY(!record(td).m_reverseLeg.m_finished);
}

void TestLocComplicatedTradeManager::returnCodes()
{
    // The second request below closes the lots the first one's close still claims: the front would
    // refuse it, and what is checked is that the engine sends it.
    m_counter->setRefuseOverCloses(false);
    TraderData *td = startAccount({positionRow(QStringLiteral("IF2506"), 0, 1, 0)});
    QVERIFY(td);
    setQuote(QStringLiteral("IF2506"), 4000.0f, 4400.0f, 3600.0f);
    LOCComplicatedTradeManager *m = manager();
    QCOMPARE(int(m->closeAndBackhand(QStringLiteral("424242"), MRVInstrumentResolver::resolve("IF2506"), TradeDirectionBuy, 9, 0, 0, 1, 0, true)),
             int(CloseAndBackhandNoTraderData));
    MRVHttpAccount idle;
    idle.id = 7198;
    idle.localRemoteType = 1;
    MRVTraderDataManager::getInstance()->addAccount(idle);
    QCOMPARE(int(m->closeAndBackhand(QStringLiteral("7198"), MRVInstrumentResolver::resolve("IF2506"), TradeDirectionBuy, 9, 0, 0, 1, 0, true)),
             int(CloseAndBackhandNotLoggedIn));
    QCOMPARE(int(backhand(td, QStringLiteral("IF2506"), 1, true)), int(CloseAndBackhandNoPosition));
    QCOMPARE(int(backhand(td, QStringLiteral("rb2505"), 0, true)), int(CloseAndBackhandNoPosition));

    // A second request while the first waits for its snapshot is taken; once one runs, refused.
    QCOMPARE(int(backhand(td, QStringLiteral("IF2506"), 0, true, 1)), int(CloseAndBackhandStarted));
    QCOMPARE(int(backhand(td, QStringLiteral("IF2506"), 0, true, 2)), int(CloseAndBackhandStarted));
    QTRY_COMPARE(sentOrders(td).size(), 2);
    QCOMPARE(int(backhand(td, QStringLiteral("IF2506"), 0, true, 3)), int(CloseAndBackhandRepeated));
    // Another direction or account is not blocked by it (here: nothing held that way).
    QCOMPARE(int(backhand(td, QStringLiteral("IF2506"), 1, true, 3)), int(CloseAndBackhandNoPosition));
}

// The first snapshot falls back to the backup once; a quote without its last price and limits
// cannot price the closes.
void TestLocComplicatedTradeManager::snapshotFallbacks_data()
{
    QTest::addColumn<bool>("firstError");
    QTest::addColumn<bool>("firstUsable");
    QTest::addColumn<bool>("backupUsable");
    QTest::addColumn<QString>("fileLine");
    QTest::addColumn<bool>("sent");
    QTest::newRow("first with an error, backup used")
        << true << false << true << QStringLiteral("获取行情快照操作失败。试图获取backup快照信息.instrumentid:IF2506,errorid:7")
        << true;
    QTest::newRow("first without limits, backup used")
        << false << false << true << QStringLiteral("获取行情快照操作失败，试图获取backup行情数据") << true;
    QTest::newRow("first with an error, backup without limits")
        << true << false << false << QStringLiteral("获取行情backup快照操作失败") << false;
    QTest::newRow("neither usable") << false << false << false << QStringLiteral("获取备用行情快照操作失败") << false;
}

void TestLocComplicatedTradeManager::snapshotFallbacks()
{
    QFETCH(bool, firstError);
    QFETCH(bool, firstUsable);
    QFETCH(bool, backupUsable);
    QFETCH(QString, fileLine);
    QFETCH(bool, sent);
    TraderData *td = startAccount({positionRow(QStringLiteral("IF2506"), 0, 1, 0)});
    QVERIFY(td);
    m_peers->quote().setSnapshotHandler([=](const QStringList &ids, bool backup, const sim::QuoteRequestContext &) {
        sim::SnapshotRecord q;
        q.instrumentCode = ids.value(0);
        q.lastPrice = 4000.0f;
        if (backup ? backupUsable : firstUsable) {
            q.field91 = 4400.0f;
            q.field92 = 3600.0f;
        }
        return QList<sim::SnapshotRecord>{q};
    });
    if (firstError) {
        sim::QuoteReplyScript error;
        error.errorID = 7;
        m_peers->quote().setScript(sim::QuoteCommand::Fetch, error);
    }
    LogCapture log;
    UserLogRecorder userLog;
    const int before = manager()->backhandRecords().size();
    QCOMPARE(int(backhand(td, QStringLiteral("IF2506"), 0, false)), int(CloseAndBackhandStarted));
    QTRY_VERIFY(log.contains(fileLine));
    if (sent) {
        QTRY_COMPARE(sentOrders(td).size(), 1);
        QCOMPARE(sentOrders(td).first().price, 3998.0);
        return;
    }
    const QString line = QStringLiteral("3:用户%1对合约IF2506的反手操作失败，未能获取行情快照，未下单").arg(td->account.accountName);
    QTRY_VERIFY(userLog.contains(line));
    QCOMPARE(manager()->backhandRecords().size(), before);
    QVERIFY(sentOrders(td).isEmpty());
}

// A reverse whose close rests when its account stops or the user logs out ends there: the close
// filling after the next start opens nothing, and the log view says the record is no longer followed.
void TestLocComplicatedTradeManager::aStopOrLogoutEndsTheRecord_data()
{
    QTest::addColumn<bool>("logout");
    QTest::addColumn<QString>("reason");
    QTest::newRow("account stopped") << false << "账户停止";
    QTest::newRow("logout") << true << "用户登出";
}

void TestLocComplicatedTradeManager::aStopOrLogoutEndsTheRecord()
{
    QFETCH(bool, logout);
    QFETCH(QString, reason);
    const QString instrument = QStringLiteral("IF2603");
    TraderData *td = startAccount({positionRow(instrument, 0, 2, 0)});
    QVERIFY(td);
    const MRVHttpAccount account = td->account;
    setQuote(instrument, 4000.0f, 4400.0f, 3600.0f);
    QCOMPARE(int(backhand(td, instrument, 0, true)), int(CloseAndBackhandStarted));
    QTRY_COMPARE(record(td).m_state, 2); // the close rests
    const QString closeRef = sentOrders(td).first().orderRef;

    UserLogRecorder log;
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    if (logout) {
        QVERIFY(hub->stopAndClearAllAccounts() >= 0);
        td = hub->addAccount(account);
    } else {
        MRVAccountCommands::forRoad(MRVAccountRoad::Local)->stopAccounts({account}, nullptr, {});
    }
    QTRY_VERIFY(log.contains(QStringLiteral("2:%1，用户%2对合约%3的反手操作结束，未成交的委托不再跟踪，不再反手")
                                 .arg(reason, account.accountName, instrument)));
    QCOMPARE(record(td).m_state, 6);
    // A logout takes the stopped unit out of the manager; a stop of the account keeps it, stopped.
    const auto unitStopped = [td] {
        const LOCTradeProcessUnit *unit = LOCTradeProcessManager::getInstance()->getProcessUnit(td->id);
        return !unit || unit->isStopped();
    };
    QTRY_VERIFY_WITH_TIMEOUT(unitStopped(), 15000);

    // The next start of the account; the close then fills.
    LOCTradeProcessManager::getInstance()->startTrading({account}, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(int(td->status), int(TraderStatusConfirmed), 15000);
    m_counter->setPrice(instrument, 4000.0);
    const auto closeFilled = [td, closeRef] {
        for (const MRVOrderModel &o : td->orders)
            if (o.m_orderID.endsWith(QLatin1Char('|') + closeRef))
                return o.orderStatus == 2;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(closeFilled(), 15000);
    // Whatever the fill set off has reached the counter once a later query is answered.
    bool answered = false;
    LOCTradeProcessManager::getInstance()->reqQryTradingAccount(td->id, [&answered](LOCTradeCommandBase *) { answered = true; });
    QTRY_VERIFY(answered);
    QCOMPARE(sentOrders(td).size(), 1);
    QCOMPARE(record(td).m_stateTrace, (QVector<int>{0, 1, 2, 6}));
    m_counter->setPrice(instrument, 0.0);
}

// Another terminal of the user, on another session of the account, sends an order whose reference
// is the resting close leg's custom number (its run numbered that second's send as ours did), and
// cancels it: the counter reports both to every session. The leg follows its own order only.
void TestLocComplicatedTradeManager::anotherSessionsOrderOfTheLegsNumberLeavesTheLeg()
{
    TraderData *td = startAccount({positionRow(QStringLiteral("IF2506"), 1, 2, 0)});
    QVERIFY(td);
    setQuote(QStringLiteral("IF2506"), 4000.0f, 4400.0f, 3600.0f);
    // Logged in before the leg is sent: the reference is still above its session's highest.
    OtherCounterSession other(m_counter->port(), broker, td->account.accountName, password);
    QVERIFY(other.login());
    QCOMPARE(int(backhand(td, QStringLiteral("IF2506"), 1, true)), int(CloseAndBackhandStarted));
    QTRY_COMPARE(record(td).m_state, 2);
    const int leg = record(td).m_closeLeg.m_customNo;
    QTRY_VERIFY(!record(td).m_closeLeg.m_order.m_orderID.isEmpty());
    const QString own = record(td).m_closeLeg.m_order.m_orderID;

    const QString othersId = QStringLiteral("%1|").arg(other.session());
    const auto othersStatus = [td, othersId] {
        for (const MRVOrderModel &o : td->orders) {
            if (o.m_orderID.startsWith(othersId))
                return o.orderStatus;
        }
        return -1;
    };
    other.insert(QStringLiteral("IF2506"), leg, '0', '0', 3700, 1);
    QTRY_COMPARE(othersStatus(), 0);
    other.cancel(leg);
    QTRY_COMPARE(othersStatus(), 3);
    QCOMPARE(record(td).m_closeLeg.m_order.m_orderID, own);
    QVERIFY(!record(td).m_closeLeg.m_failed);
    QCOMPARE(record(td).m_state, 2);

    // Its own cancel still ends it.
    LOCTradeProcessManager::getInstance()->reqOrderAction(td->id, own, nullptr);
    QTRY_COMPARE(record(td).m_stateTrace, (QVector<int>{0, 1, 2, 6}));
}

QTEST_GUILESS_MAIN(TestLocComplicatedTradeManager)
#include "tst_loccomplicatedtrademanager.moc"
