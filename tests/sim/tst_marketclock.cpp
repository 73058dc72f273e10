#include "sim/counterfront.h"
#include "sim/marketclock.h"
#include "sim/marketinstruments.h"
#include "sim/quotemarket.h"
#include "sim/simpeers.h"
#include "sim/tradeaccounts.h"

#include <QtTest>

using namespace sim;

class TestMarketClock : public QObject
{
    Q_OBJECT
private slots:
    void tradingDay_data();
    void tradingDay();
    void readsChinaTime();
    void rateAndJumpsKeepTheTimeRun();
    void peersShareTheClockAndRollIntoTheNextDay();
    void heldOrdersValidUntilCancelledOutliveTheDayOnBothRoads();
};

void TestMarketClock::tradingDay_data()
{
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QDate>("day");
    const QDate tuesday(2026, 12, 15);
    const QDate friday(2026, 12, 18);
    const QDate monday(2026, 12, 21);
    QTest::newRow("day session") << QDateTime(tuesday, QTime(10, 0)) << tuesday;
    QTest::newRow("before the night") << QDateTime(tuesday, QTime(19, 59, 59)) << tuesday;
    QTest::newRow("night session") << QDateTime(tuesday, QTime(21, 0)) << tuesday.addDays(1);
    QTest::newRow("past midnight") << QDateTime(tuesday.addDays(1), QTime(0, 30)) << tuesday.addDays(1);
    QTest::newRow("friday night") << QDateTime(friday, QTime(21, 0)) << monday;
    QTest::newRow("saturday small hours") << QDateTime(friday.addDays(1), QTime(2, 29)) << monday;
    QTest::newRow("sunday") << QDateTime(friday.addDays(2), QTime(12, 0)) << monday;
}

void TestMarketClock::tradingDay()
{
    QFETCH(QDateTime, at);
    QFETCH(QDate, day);
    const MarketClock clock(at, false);
    QCOMPARE(clock.tradingDay(), day);
}

void TestMarketClock::readsChinaTime()
{
    // The wall time given is China's, whatever zone the value carries or the machine has.
    MarketClock clock(QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC), false);
    QCOMPARE(clock.now().time(), QTime(10, 0));
    QCOMPARE(clock.now().offsetFromUtc(), 8 * 3600);
    QCOMPARE(MarketClock::timeOfDay(clock.nowMSecs()), QTime(10, 0));
    clock.advance(15 * 3600);
    QCOMPARE(clock.now(), QDateTime(QDate(2026, 12, 16), QTime(1, 0), MarketClock::zone()));
    QCOMPARE(MarketClock().now().offsetFromUtc(), 8 * 3600);
}

void TestMarketClock::rateAndJumpsKeepTheTimeRun()
{
    const QDateTime ten(QDate(2026, 12, 15), QTime(10, 0), MarketClock::zone());
    MarketClock clock(ten, false);
    // A rate set while it stands still takes effect once it runs.
    clock.setRate(3600);
    QCOMPARE(clock.now(), ten);
    QVERIFY(!clock.isRunning());
    clock.setRunning(true);
    QTRY_VERIFY_WITH_TIMEOUT(clock.now() >= ten.addSecs(3600), 5000);
    // A new rate keeps the time run so far; a jump keeps the rate.
    const QDateTime before = clock.now();
    clock.setRate(1);
    QVERIFY(clock.now() >= before);
    QVERIFY(clock.now() < before.addSecs(60));
    clock.setRate(3600);
    const QDateTime friday(QDate(2026, 12, 18), QTime(19, 59), MarketClock::zone());
    clock.set(friday);
    QCOMPARE(clock.tradingDay(), QDate(2026, 12, 18));
    QTRY_COMPARE_WITH_TIMEOUT(clock.tradingDay(), QDate(2026, 12, 21), 5000);
    // Stopped, it holds; rate 0 holds too.
    clock.setRunning(false);
    const QDateTime held = clock.now();
    clock.setRunning(true);
    clock.setRate(0);
    const QDateTime still = clock.now();
    QVERIFY(still >= held);

    // The machine's clock sped up goes on from the machine's now.
    MarketClock machine;
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    machine.setRate(3600);
    QVERIFY(qAbs(machine.nowMSecs() - start) < 60 * 1000);
    QTRY_VERIFY_WITH_TIMEOUT(machine.nowMSecs() > start + 3600 * 1000, 5000);
    // Real time has run meanwhile: the clock at rate 0 has not.
    QCOMPARE(clock.now(), still);
}

void TestMarketClock::peersShareTheClockAndRollIntoTheNextDay()
{
    SimPeers peers;
    QVERIFY(peers.start());
    QuoteMarket market(peers.quote());
    TradeAccounts accounts(peers.trade());
    CounterFront counter;
    const QString account = QStringLiteral("80001001");
    accounts.addAccount(account, QStringLiteral("pw"));
    market.setClock(QDateTime(QDate(2026, 12, 18), QTime(14, 0)));
    followQuoteMarket(market, accounts, counter, 3600 * 1000);
    TradeBook *book = accounts.book(account);
    QVERIFY(book);
    QCOMPARE(book->tradingDay(), QStringLiteral("20261218"));
    QCOMPARE(counter.tradingDay(), QStringLiteral("20261218"));

    // Friday's day session: two lots bought, one order resting below the market.
    const TradableInstrument rb = tradableInstruments(market.fixture(), market.generator()).value(0);
    QVERIFY(!rb.id.isEmpty());
    const double bid = market.generator().quote(rb.index).bid();
    accounts.setMarket(rb.id, bid, 100, bid + rb.tick, 100, bid);
    QCOMPARE(accounts.placeOrder(account, rb.id, 0, 0, TradeAccounts::OrderPrice::Opposite, 0.0, 2), 0);
    QCOMPARE(accounts.placeOrder(account, rb.id, 0, 0, TradeAccounts::OrderPrice::Limit, bid - rb.tick, 1), 0);
    QCOMPARE(book->orders().size(), 2);
    QCOMPARE(book->orders().at(0).insertTime, QStringLiteral("14:00:00"));
    QCOMPARE(book->trades().at(0).tradeDay, QStringLiteral("20261218"));
    QCOMPARE(book->position(rb.id, 0).tdPosition, 2);
    // The counter front holds today's lots on SHFE beside older ones, and a working order.
    CounterBook &local = counter.book(QStringLiteral("9999"), QStringLiteral("10001003"));
    const auto row = [&](const char *date, int position, int today) {
        counterwire::Message r;
        r.set("InstrumentID", rb.id.toStdString());
        r.set("ExchangeID", "SHFE");
        r.set("PosiDirection", "2");
        r.set("HedgeFlag", "1");
        r.set("PositionDate", date);
        r.setInt("Position", position);
        r.setInt("TodayPosition", today);
        r.setDouble("PositionCost", bid * position * rb.multiple);
        r.setDouble("OpenCost", bid * position * rb.multiple);
        return r;
    };
    local.positions << row("2", 1, 0) << row("1", 3, 3);
    counterwire::Message working;
    working.set("InstrumentID", rb.id.toStdString());
    working.set("OrderStatus", "3");
    local.orders << working;

    // Friday 21:00 opens Monday's trading day for every peer: the day's orders end, the lots carry.
    market.setClock(QDateTime(QDate(2026, 12, 18), QTime(21, 0)));
    accounts.rollDay();
    counter.rollDay();
    QCOMPARE(book->tradingDay(), QStringLiteral("20261221"));
    QVERIFY(book->orders().isEmpty());
    QVERIFY(book->trades().isEmpty());
    const BookPosition carried = book->position(rb.id, 0);
    QCOMPARE(carried.position, 2);
    QCOMPARE(carried.ydPosition, 2);
    QCOMPARE(carried.tdPosition, 0);
    QCOMPARE(book->funds().tradingDay, QStringLiteral("20261221"));
    QCOMPARE(book->funds().closeProfit, 0.0);
    QCOMPARE(counter.tradingDay(), QStringLiteral("20261221"));
    QVERIFY(local.orders.isEmpty());
    QCOMPARE(local.positions.size(), 1);
    QCOMPARE(local.positions.at(0).integer("Position"), 4LL);
    QCOMPARE(local.positions.at(0).integer("YdPosition"), 4LL);
    QCOMPARE(local.positions.at(0).integer("TodayPosition"), 0LL);
    QCOMPARE(local.funds.text("TradingDay"), std::string("20261221"));
    // A new order of the night carries the clock's time.
    QCOMPARE(accounts.placeOrder(account, rb.id, 0, 0, TradeAccounts::OrderPrice::Limit, bid - rb.tick, 1), 0);
    QCOMPARE(book->orders().at(0).insertTime, QStringLiteral("21:00:00"));
}

void TestMarketClock::heldOrdersValidUntilCancelledOutliveTheDayOnBothRoads()
{
    // Friday's day session, then its evening: for each kind of working order, the trade server and
    // the counter front agree on what the day change keeps. Only a conditional order still held for
    // its trigger and valid until cancelled waits on; a plain order, a held one for the day and a
    // long-lived one already triggered (a plain order now) end as cancelled.
    const auto clock = std::make_shared<MarketClock>(QDateTime(QDate(2026, 12, 18), QTime(14, 0)), false);
    TradeBook book;
    book.setMarketClock(clock);
    CounterFront counter;
    counter.setMarketClock(clock);
    const InstrumentTerms rb = TradeAccounts::defaultInstruments().first();
    book.setInstrument(rb);
    QList<BookEvent> events;
    book.setMarket(rb.instrumentId, 3500, 5, 3502, 5, 3501, &events);
    counter.setInstrument(rb.instrumentId, QStringLiteral("SHFE"));
    counter.setPrice(rb.instrumentId, 3501);
    CounterBook &local = counter.book(QStringLiteral("9999"), QStringLiteral("10001003"));

    struct Kind
    {
        const char *name;
        bool conditional;
        int validity;
        bool triggered;
        bool kept;
    };
    const QList<Kind> kinds{{"plain", false, 0, false, false},
                            {"held for the day", true, 0, false, false},
                            {"held until cancelled", true, 1, false, true},
                            {"triggered, until cancelled", true, 1, true, false}};
    int custom = 0;
    for (const Kind &k : kinds) {
        ++custom;
        // A trigger the market already met fires at once; one far below waits.
        const double trigger = k.triggered ? 4000.0 : 3000.0;
        if (k.conditional)
            QCOMPARE(book.insertConditionOrder(rb.instrumentId, 0, trigger, 0, 0, 0, 3400.0, 1, k.validity, custom, &events), 0);
        else
            QCOMPARE(book.insertOrder(rb.instrumentId, 0, 0, 3400.0, 1, custom, 0, 0, &events), 0);
        counterwire::Message order;
        order.set("InstrumentID", rb.instrumentId.toStdString());
        order.set("OrderRef", QByteArray::number(custom).toStdString());
        order.set("Direction", "0");
        order.set("OrderPriceType", "2");
        order.setDouble("LimitPrice", 3400.0);
        order.setInt("VolumeTotal", 1);
        order.set("OrderSysID", "1");
        order.set("TimeCondition", k.validity == 1 ? "5" : "3");
        order.set("OrderStatus", "3");
        if (k.conditional) {
            order.set("ContingentCondition", "7");
            order.set("HeldCondition", "7");
            order.setDouble("StopPrice", trigger);
            order.set("OrderStatus", "b");
        }
        local.orders << order;
    }
    // A price move meets the triggers that are met.
    book.setMarket(rb.instrumentId, 3500, 5, 3502, 5, 3501, &events);
    counter.setPrice(rb.instrumentId, 3501);
    QCOMPARE(book.orders().size(), kinds.size());
    QCOMPARE(local.orders.size(), kinds.size());

    clock->set(QDateTime(QDate(2026, 12, 18), QTime(21, 0)));
    events.clear();
    book.rollDay(MarketClock::dayText(clock->tradingDay()), &events);
    counter.rollDay();
    QStringList cloudKept;
    QStringList localKept;
    QStringList expected;
    for (const BookOrder &o : book.orders())
        cloudKept << QString::number(o.custom);
    for (const counterwire::Message &o : local.orders)
        localKept << QString::fromStdString(o.text("OrderRef"));
    for (int i = 0; i < kinds.size(); ++i) {
        if (kinds.at(i).kept)
            expected << QString::number(i + 1);
    }
    QCOMPARE(cloudKept, expected);
    QCOMPARE(localKept, expected);
    // What stays is still held for its trigger on both roads.
    QVERIFY(book.orders().at(0).held);
    QCOMPARE(local.orders.at(0).text("OrderStatus"), std::string("b"));
    // Every order the day change ended was told as cancelled on the cloud road.
    int cancelled = 0;
    for (const BookEvent &e : events)
        cancelled += e.kind == BookEvent::Cancel ? 1 : 0;
    QCOMPARE(cancelled, kinds.size() - expected.size());
}

QTEST_GUILESS_MAIN(TestMarketClock)
#include "tst_marketclock.moc"
