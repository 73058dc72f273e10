/*
 * Pins down the simulated market by fixed expectations: the contents of a small fixture, the size
 * and unique ids of a large one, and the behaviour of a seeded price walk. Each test builds its
 * own fixture; the walk tests pass it to a generator, look up an index by id and step that index.
 * Futures, spreads and options are told apart by one shared id rule, applied in both directions:
 * the fixture tests require it to fail for instruments and to hold for options.
 */
#include "sim/marketfixture.h"
#include "sim/marketgenerator.h"

#include <QSet>
#include <QtTest>

using namespace sim;

namespace {
// Each part of the rule matters: "m2405-C-3000" passes, "cu2403" is too short and has only a
// lower-case c, and "SP a2401&a2405" is long enough and has an upper-case P, so just the ampersand
// keeps it out.
bool looksLikeOption(const QString &id)
{
    // The terminal's rule: at least 8 characters with an upper-case C or P, and not a spread.
    return id.size() >= 8 && !id.contains(QLatin1Char('&'))
        && (id.contains(QLatin1Char('C')) || id.contains(QLatin1Char('P')));
}
} // namespace

class TestSimMarket : public QObject
{
    Q_OBJECT
private slots:
    void standardFixtureListsTheSixExchangesAndTheirProducts();
    void standardFixtureHasCombinationsOptionsAndNightSessions();
    void capacityFixtureHasExactCountsAndUniqueIds();
    void randomWalkStaysOnTicksWithinLimitsWithAConsistentBook();
    void sameSeedGivesTheSameMarket();
};

void TestSimMarket::standardFixtureListsTheSixExchangesAndTheirProducts()
{
    const MarketFixture f = MarketFixture::standard();
    QStringList exchanges;
    for (const FixtureExchange &e : f.exchanges)
        exchanges << e.id;
    // Lists are compared, so the order of the exchanges counts as well as their names.
    QCOMPARE(exchanges, QStringList({"SHFE", "DCE", "CZCE", "CFFEX", "INE", "GFEX"}));
    QSet<QString> productExchanges;
    for (const FixtureProduct &p : f.products) {
        productExchanges.insert(p.exchange);
        QVERIFY2(!p.name.isEmpty() && p.tick > 0 && p.multiple > 0 && !p.sections.isEmpty(), qPrintable(p.id));
    }
    QCOMPARE(productExchanges.size(), 6);
    const FixtureProduct *cu = f.product("cu");
    // QVERIFY returns from the test on failure, so the dereferences below are not reached with a
    // null product.
    QVERIFY(cu);
    QCOMPARE(cu->name, QStringLiteral("沪铜"));
    QCOMPARE(cu->multiple, 5);
    QVERIFY(f.instrumentIndex("cu2403") >= 0);
    QVERIFY(f.instrumentIndex("SR405") >= 0);
    QVERIFY(f.mainInstruments.contains("cu2403"));
    for (const FixtureInstrument &i : f.instruments)
        QVERIFY2(!looksLikeOption(i.id), qPrintable(i.id));
}

void TestSimMarket::standardFixtureHasCombinationsOptionsAndNightSessions()
{
    const MarketFixture f = MarketFixture::standard();
    const int sp = f.instrumentIndex("SP a2401&a2405");
    QVERIFY(sp >= 0);
    QVERIFY(f.instruments.at(sp).combination);
    QCOMPARE(f.instruments.at(sp).legs, QStringList({"a2401", "a2405"}));

    // A night session that runs past midnight, as gold's 21:00-02:30.
    bool pastMidnight = false;
    // Times are hhmm numbers: 2100 to 230 ends at a smaller number than it starts, which is why
    // nextDay has to be set.
    for (const FixtureSection &s : f.product("au")->sections)
        pastMidnight = pastMidnight || (s.start == 2100 && s.end == 230 && s.nextDay);
    QVERIFY(pastMidnight);
    QVERIFY(f.nightInstruments().contains("au2406"));
    QVERIFY(!f.nightInstruments().contains("IF2401"));

    QVERIFY(f.optionIndex("m2405-C-3000") >= 0);
    QVERIFY(f.optionIndex("m2405-P-3000") >= 0);
    QVERIFY(f.optionIndex("cu2403C68000") >= 0);
    QVERIFY(f.optionIndex("IO2401-C-3500") >= 0);
    QSet<QString> optionExchanges;
    for (const FixtureOption &o : f.options) {
        optionExchanges.insert(o.exchange);
        QVERIFY2(looksLikeOption(o.id), qPrintable(o.id));
        QVERIFY(f.instrumentIndex(o.underlying) >= 0);
        QVERIFY(o.basePrice > 0);
    }
    QCOMPARE(optionExchanges.size(), 6);
}

void TestSimMarket::capacityFixtureHasExactCountsAndUniqueIds()
{
    const MarketFixture f = MarketFixture::capacity();
    QCOMPARE(f.instruments.size(), 5000);
    QCOMPARE(f.options.size(), 25000);
    QSet<QString> ids;
    for (const FixtureInstrument &i : f.instruments) {
        QVERIFY(!looksLikeOption(i.id));
        ids.insert(i.id);
    }
    // A set drops duplicates, so its size matches the instrument count only when no id repeats.
    QCOMPARE(ids.size(), 5000);
    ids.clear();
    for (const FixtureOption &o : f.options) {
        QVERIFY(looksLikeOption(o.id));
        ids.insert(o.id);
    }
    QCOMPARE(ids.size(), 25000);
    // 25001 options do not divide evenly over 5001 instruments, so this shows that the count stays
    // exact when there is a remainder.
    QCOMPARE(MarketFixture::capacity(5001, 25001).options.size(), 25001);
}

void TestSimMarket::randomWalkStaysOnTicksWithinLimitsWithAConsistentBook()
{
    const MarketFixture f = MarketFixture::standard();
    MarketGenerator g(f, 7);
    for (const QString id : {"au2406", "i2405", "SP a2401&a2405", "m2405-C-3000"}) {
        const int index = g.indexOf(id);
        QVERIFY(index >= 0);
        // The first push carries the day's limit prices (91 upper, 92 lower), as a snapshot does.
        const MarketQuote &start = g.quote(index);
        const PushItems full = g.fullItems(index);
        QVERIFY(full.contains({qint8(PushField::UpperLimit), start.price(start.upperLimitTicks)}));
        QVERIFY(full.contains({qint8(PushField::LowerLimit), start.price(start.lowerLimitTicks)}));
        QVERIFY(start.lowerLimitTicks < start.upperLimitTicks);
        // Starting from 0 with a strict comparison below means that the first step must already
        // add volume.
        int lastVolume = 0;
        for (int n = 0; n < 2000; ++n) {
            const PushItems items = g.step(index);
            const MarketQuote &q = g.quote(index);
            QVERIFY(q.lastTicks >= q.lowerLimitTicks && q.lastTicks <= q.upperLimitTicks);
            QVERIFY(q.lowTicks <= q.lastTicks && q.lastTicks <= q.highTicks);
            double bid = 0, ask = 0;
            for (const auto &item : items) {
                if (item.first == PushField::Bid1)
                    bid = item.second;
                if (item.first == PushField::Ask1)
                    ask = item.second;
                if (item.first == PushField::Last) {
                    // A price on a tick gives a whole number here; the tolerance absorbs the
                    // rounding of decimal ticks that a double cannot hold exactly.
                    const double ticks = item.second / q.tick;
                    QVERIFY(qAbs(ticks - qRound64(ticks)) < 1e-6);
                }
            }
            // Both start at 0 in each step, so a push that carries neither side fails here as
            // well, as 0 < 0.
            QVERIFY2(bid < ask, qPrintable(id));
            if (!q.combination) {
                QVERIFY(q.volume > lastVolume);
                QVERIFY(q.openInterest >= 0);
                lastVolume = q.volume;
            }
        }
    }
}

void TestSimMarket::sameSeedGivesTheSameMarket()
{
    const MarketFixture f = MarketFixture::standard();
    MarketGenerator a(f, 42), b(f, 42);
    const int index = a.indexOf("cu2403");
    // Stepping both in turn makes a difference show at the first step where the two sequences
    // part.
    for (int n = 0; n < 100; ++n)
        QCOMPARE(a.step(index), b.step(index));
}

QTEST_GUILESS_MAIN(TestSimMarket)
#include "tst_simmarket.moc"
