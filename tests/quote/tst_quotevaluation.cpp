/*
 * Checks how a pushed quote is merged into a map of stored price records, with the same table of
 * cases run under the cloud rules and under the local rules. The product and instrument managers
 * are filled first, so that a quote's time can be set against a trading session. Each case starts
 * from an empty map or from one earlier record, merges a single quote, and then compares the
 * outcome, the price handed out and what the record holds afterwards.
 */
#include "message/quote/instrumentexdata.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "quote/mrvquotevaluation.h"

#include <QtTest>

// The valuation of positions from pushed quotes, one routine for both roads, with each road's rules.
namespace {

enum class Road { Cloud, Local };

MRVQuoteValuation::Rules rulesOf(Road road)
{
    return road == Road::Cloud ? MRVQuoteValuation::cloudRules() : MRVQuoteValuation::localRules();
}

MRVInstrumentQuoteModel quote(const QString &id, float last, float settlement, int time)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = id;
    q.m_lastPrice = last;
    q.m_settlementPrice = settlement;
    q.m_updateTime = time;
    return q;
}

} // namespace

// Lets the two enums travel through the test table's columns. The macro specialises a template in
// the global namespace, so it has to stand outside the anonymous namespace above.
Q_DECLARE_METATYPE(Road)
Q_DECLARE_METATYPE(MRVQuoteValuation::Outcome)

class TestQuoteValuation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void mergeQuote_data();
    void mergeQuote();
};

void TestQuoteValuation::initTestCase()
{
    // The product list keeps the exchange's spelling, as the quote server sends it.
    MRVProductModel rb;
    rb.m_productID = QStringLiteral("rb");
    rb.m_priceTick = 1;
    MRVTradingTimeSection day;
    // Session bounds are written as HHMM while quotes carry HHMMSS: 103000 falls between 900 and
    // 1500, and 160000 falls after the close.
    day.m_start = 900;
    day.m_end = 1500;
    rb.m_tradingTimes << day;
    MRVQuoteProductManager::getInstance()->setProductModel({rb});
    InstrumentExData rb2605;
    rb2605.exchangeID = QStringLiteral("SHFE");
    rb2605.productID = QStringLiteral("rb");
    rb2605.instrumentID = QStringLiteral("rb2605");
    rb2605.volumeMultiple = 10;
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({rb2605});
}

void TestQuoteValuation::mergeQuote_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("stored");       // a record {3600, 3550} exists before the quote
    QTest::addColumn<float>("last");
    QTest::addColumn<float>("settlement");
    QTest::addColumn<int>("time");          // HHMMSS; rb trades 09:00 to 15:00
    QTest::addColumn<MRVQuoteValuation::Outcome>("outcome");
    QTest::addColumn<float>("price");       // checked unless Unchanged
    // Checked on every row, Unchanged ones included.
    QTest::addColumn<float>("storedSettlement");

    using O = MRVQuoteValuation::Outcome;
    for (Road road : {Road::Cloud, Road::Local}) {
        const bool cloud = road == Road::Cloud;
        const char *name = cloud ? "cloud" : "local";
        // Starts a row with the road already in its first column, so each use below goes on with
        // option. The return type is spelled out because a deduced one would be a copy, and
        // QTestData cannot be copied.
        const auto row = [&](const char *what) -> QTestData & { return QTest::addRow("%s: %s", name, what) << road; };
        row("first quote in trading time: the last price")
            << false << false << 3600.f << 3550.f << 103000 << O::Added << 3600.f << 3550.f;
        row("first quote after the close: the settlement price")
            << false << false << 3600.f << 3550.f << 160000 << O::Added << 3550.f << 3550.f;
        // The 1e8 settlement is passed over as a price, yet the record still keeps it as it came.
        row("first quote after the close, no-value settlement: the last price")
            << false << false << 3600.f << 1e8f << 160000 << O::Added << 3600.f << 1e8f;
        // The 0 in the price column is only a filler here, since an Unchanged row must hand out no
        // price.
        row("same price, no settlement: unchanged")
            << false << true << 3600.f << 0.f << 103000 << O::Unchanged << 0.f << (cloud ? 0.f : 3550.f);
        row("float noise is no move")
            << false << true << 3600.01f << 0.f << 103000 << O::Unchanged << 0.f << (cloud ? 0.f : 3550.f);
        row("price moved in trading time")
            << false << true << 3610.f << 0.f << 103000 << O::Changed << 3610.f << (cloud ? 0.f : 3550.f);
        // The roads' settlement rule: the cloud road took the quote's 0, the local road kept 3550.
        row("price moved after the close, quote without settlement")
            << false << true << 3610.f << 0.f << 160000 << O::Changed << (cloud ? 3610.f : 3550.f)
            << (cloud ? 0.f : 3550.f);
        // The settlement equals the stored 3550 and there is no last price, but the valuation
        // still moves from 3600 to 3550, so the outcome is Changed.
        row("settlement confirmed after the close")
            << false << true << 0.f << 3550.f << 160000 << O::Changed << 3550.f << 3550.f;
        // The local road values an option on every quote with a price; the cloud road as futures.
        row("option, same price") << true << true << 3600.f << 0.f << 103000 << (cloud ? O::Unchanged : O::Changed)
                                   << 3600.f << (cloud ? 0.f : 3550.f);
    }
}

void TestQuoteValuation::mergeQuote()
{
    QFETCH(Road, road);
    QFETCH(bool, option);
    QFETCH(bool, stored);
    QFETCH(float, last);
    QFETCH(float, settlement);
    QFETCH(int, time);
    QFETCH(MRVQuoteValuation::Outcome, outcome);
    QFETCH(float, price);
    QFETCH(float, storedSettlement);

    // An option without its reference record trades like futures at its last price.
    const QString id = option ? QStringLiteral("rb2605-C-3600") : QStringLiteral("rb2605");
    QMap<QString, MRVQuotePriceData> records;
    if (stored) {
        // Timed 10:00:00, earlier than the quote of any row, so the merged quote is the newer one.
        records.insert(id, MRVQuotePriceData::fromQuote(quote(id, 3600, 3550, 100000)));
    }
    // No row expects -1, so finding it afterwards shows that the merge left the output alone.
    float valued = -1;
    QCOMPARE(MRVQuoteValuation::mergeQuote(records, quote(id, last, settlement, time), option, rulesOf(road), &valued),
             outcome);
    if (outcome != MRVQuoteValuation::Outcome::Unchanged)
        QCOMPARE(valued, price);
    else
        QCOMPARE(valued, -1.f);
    // An Unchanged outcome can still alter the record: with a quote settlement of 0 the cloud road
    // stores 0 while the local road keeps 3550.
    QCOMPARE(records.value(id).settlementPrice, storedSettlement);
    // The time moves on whatever the outcome. For a first quote this also shows that the record
    // was inserted, as a missing key would give a default record.
    QCOMPARE(records.value(id).updateTime, time);
}

QTEST_GUILESS_MAIN(TestQuoteValuation)
#include "tst_quotevaluation.moc"
