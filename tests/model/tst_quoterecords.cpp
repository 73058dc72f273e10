/*
 * Checks the quote record: its default values, its text form and, above all, the rules by which
 * merge takes a newer quote into a stored one. The merge cases are rows of a table, and each row
 * names one field, which merge() reaches through the accessor pairs of fields(). A row sets that
 * field in a stored and a newer record, merges them and states both the return value and the
 * field's value afterwards. A last test covers copies of a product and the empty strings of new
 * instrument and option records.
 */
#include "model/mrvinstrumentmodel.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvoptioninstrumentmodel.h"
#include "model/mrvproductmodel.h"

#include <QtTest>

#include <functional>
#include <map>

namespace {
// One quote field, read and written as double so that one table covers prices, counts and the
// turnover.
struct Field
{
    std::function<double(const MRVInstrumentQuoteModel &)> get;
    std::function<void(MRVInstrumentQuoteModel &, double)> set;
};

// T is deduced from the member pointer, so one template serves float, int and double members. set
// narrows back with T(v), which is why the prices in the table are numbers a float holds exactly,
// such as 0.5 or 4100.
template<typename T>
Field field(T MRVInstrumentQuoteModel::*member)
{
    return {[member](const MRVInstrumentQuoteModel &q) { return double(q.*member); },
            [member](MRVInstrumentQuoteModel &q, double v) { q.*member = T(v); }};
}

// The keys are the texts of the field column in merge_data. A name missing here makes at() in
// merge throw, so a row for a further member needs an entry in this map first.
const std::map<QString, Field> &fields()
{
    static const std::map<QString, Field> map = {
        {"m_openPrice", field(&MRVInstrumentQuoteModel::m_openPrice)},
        {"m_lastPrice", field(&MRVInstrumentQuoteModel::m_lastPrice)},
        {"m_settlementPrice", field(&MRVInstrumentQuoteModel::m_settlementPrice)},
        {"m_pushField91", field(&MRVInstrumentQuoteModel::m_pushField91)},
        {"sell1Price", field(&MRVInstrumentQuoteModel::sell1Price)},
        {"m_acceptVolumn", field(&MRVInstrumentQuoteModel::m_acceptVolumn)},
        {"m_acceptMoney", field(&MRVInstrumentQuoteModel::m_acceptMoney)},
        {"m_openInterest", field(&MRVInstrumentQuoteModel::m_openInterest)},
        {"m_preOpenInterest", field(&MRVInstrumentQuoteModel::m_preOpenInterest)},
        {"m_pushField41", field(&MRVInstrumentQuoteModel::m_pushField41)},
        {"buy1Volume", field(&MRVInstrumentQuoteModel::buy1Volume)},
        {"lastTradeVolume", field(&MRVInstrumentQuoteModel::lastTradeVolume)},
    };
    return map;
}

// One code for each set of merge rules. The spread joins two contracts, and its price is a
// difference, so zero and negative values are real prices there.
const QString plain = QStringLiteral("rb2105");
const QString spread = QStringLiteral("SP a2301&a2305");
} // namespace

class TestQuoteRecords : public QObject
{
    Q_OBJECT
private slots:
    void quoteDefaults();
    void quoteTextForm();
    void merge_data();
    void merge();
    void mergeOfDefaultQuoteTouchesOnlyTimeAndStatus();
    void referenceRecordsCopyDeeply();
};

void TestQuoteRecords::quoteDefaults()
{
    const MRVInstrumentQuoteModel q;
    // The braced list compiles only while all these members are float. 1e8 stands for no price;
    // zero could not, as it is a real price for a spread. Counts use -1 instead, because 0 is a
    // valid volume.
    for (float price : {q.m_openPrice, q.m_highPrice, q.m_lowPrice, q.m_closePrice, q.m_lastPrice,
                        q.m_preClosePrice, q.m_preSettlementPrice, q.m_settlementPrice,
                        q.m_pushField91, q.m_pushField92, q.buy1Price, q.sell1Price})
        QCOMPARE(price, 1e8f);
    for (int volume : {q.m_updateTime, q.m_acceptVolumn, q.m_openInterest, q.m_pushField41,
                       q.m_pushField42, q.m_preOpenInterest, q.buy1Volume, q.sell1Volume,
                       q.lastTradeVolume})
        QCOMPARE(volume, -1);
    QCOMPARE(q.m_acceptMoney, -1.0);
    QCOMPARE(q.m_status, 0);
    QVERIFY(q.m_instrumentCode.isEmpty());
}

void TestQuoteRecords::quoteTextForm()
{
    // The text leaves out the push fields and m_preOpenInterest.
    QCOMPARE(MRVInstrumentQuoteModel().toString(),
             QStringLiteral("MRVInstrumentQuoteModel m_instrumentCode: m_status:0 m_updateTime:-1 "
                            "m_openPrice:1e+08 m_highPrice:1e+08 m_lowPrice:1e+08 m_closePrice:1e+08 "
                            "m_lastPrice:1e+08 m_acceptVolumn:-1 m_acceptMoney:-1 m_openInterest:-1 "
                            "m_preClosePrice:1e+08 m_preSettlementPrice:1e+08 m_settlementPrice:1e+08 "
                            "buy1Price:1e+08 buy1Volume:-1 sell1Price:1e+08 sell1Volume:-1 "
                            "lastTradeVolume:-1"));

    MRVInstrumentQuoteModel q;
    // The %2 must come out unchanged: if toString filled placeholders one after another, a later
    // value would land inside the code.
    q.m_instrumentCode = QStringLiteral("%2cu2105");
    q.m_status = 2;
    q.m_updateTime = 93005;
    q.m_openPrice = 3850.5f;
    q.m_highPrice = 3900.0f;
    q.m_lowPrice = 3800.25f;
    q.m_closePrice = 0.0f;
    q.m_lastPrice = 4123.4f; // nearest float, printed with six digits
    q.m_acceptVolumn = 12345;
    // Prices and turnover print with six significant digits: 12345678 becomes 1.23457e+07, so the
    // text cannot give the exact turnover back.
    q.m_acceptMoney = 12345678.0;
    q.m_openInterest = 7;
    q.m_preClosePrice = -12.0f;
    q.m_preSettlementPrice = 3811.0f;
    q.m_settlementPrice = 3822.0f;
    q.m_pushField41 = 11;
    q.m_pushField42 = 12;
    q.m_pushField91 = 4000.0f;
    q.buy1Price = 3849.0f;
    q.buy1Volume = 3;
    q.sell1Price = 3851.0f;
    q.sell1Volume = 4;
    q.lastTradeVolume = 2;
    QCOMPARE(q.toString(),
             QStringLiteral("MRVInstrumentQuoteModel m_instrumentCode:%2cu2105 m_status:2 "
                            "m_updateTime:93005 m_openPrice:3850.5 m_highPrice:3900 m_lowPrice:3800.25 "
                            "m_closePrice:0 m_lastPrice:4123.4 m_acceptVolumn:12345 "
                            "m_acceptMoney:1.23457e+07 m_openInterest:7 m_preClosePrice:-12 "
                            "m_preSettlementPrice:3811 m_settlementPrice:3822 buy1Price:3849 "
                            "buy1Volume:3 sell1Price:3851 sell1Volume:4 lastTradeVolume:2"));
}

// Each value's C++ type has to match its column, so even counts are written as doubles such as
// 5.0, which the accessors convert. merged is the return value of merge and expected is the field
// afterwards; a quote can be accepted while its field is kept out.
void TestQuoteRecords::merge_data()
{
    QTest::addColumn<QString>("storedCode");
    QTest::addColumn<QString>("newerCode");
    QTest::addColumn<int>("storedTime");
    QTest::addColumn<int>("newerTime");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("newer");
    QTest::addColumn<bool>("merged");
    QTest::addColumn<double>("expected");

    // Time rule.
    QTest::newRow("older refused") << plain << plain << 93005 << 93004 << "m_lastPrice" << 3800.0 << 3900.0 << false << 3800.0;
    QTest::newRow("same time taken") << plain << plain << 93005 << 93005 << "m_lastPrice" << 3800.0 << 3900.0 << true << 3900.0;
    QTest::newRow("older taken when stored time is 0") << plain << plain << 0 << 93004 << "m_lastPrice" << 3800.0 << 3900.0 << true << 3900.0;
    QTest::newRow("stored -1 takes -1") << plain << plain << -1 << -1 << "m_lastPrice" << 3800.0 << 3900.0 << true << 3900.0;
    // The trading day's order: the night session from 20:00 comes before midnight and the day.
    QTest::newRow("past midnight taken") << plain << plain << 235959 << 1 << "m_lastPrice" << 3800.0 << 3900.0 << true << 3900.0;
    // A plain comparison of numbers would refuse this, as 90000 is below 225959. In trading-day
    // order 22:59:59 lies in the night session, before 09:00:00.
    QTest::newRow("night into the day session taken") << plain << plain << 225959 << 90000 << "m_lastPrice" << 3800.0 << 3900.0 << true << 3900.0;
    // The reverse case: 235958 is the larger number, but 23:59:58 comes before the stored
    // 00:01:00.
    QTest::newRow("before midnight refused after it") << plain << plain << 100 << 235958 << "m_lastPrice" << 3800.0 << 3900.0 << false << 3800.0;
    QTest::newRow("small hours refused after the day") << plain << plain << 93000 << 13000 << "m_lastPrice" << 3800.0 << 3900.0 << false << 3800.0;
    // -1 ranks below 09:30:05, so a quote without a time cannot replace one that has it. A stored
    // 0 does let -1 in, as the default-quote test shows.
    QTest::newRow("no time refused after one") << plain << plain << 93005 << -1 << "m_lastPrice" << 3800.0 << 3900.0 << false << 3800.0;
    QTest::newRow("stored -1 refuses -2") << plain << plain << -1 << -2 << "m_lastPrice" << 3800.0 << 3900.0 << false << 3800.0;

    // Plain quotes: prices above 0, counts from 0, turnover above 0; sentinels never overwrite.
    QTest::newRow("plain price") << plain << plain << 1 << 2 << "m_openPrice" << 3800.0 << 3801.0 << true << 3801.0;
    // merge returns true although the price stays: the result follows the time rule, not what
    // happens to the field.
    QTest::newRow("plain zero price kept out") << plain << plain << 1 << 2 << "m_lastPrice" << 3800.0 << 0.0 << true << 3800.0;
    QTest::newRow("plain negative price kept out") << plain << plain << 1 << 2 << "m_lastPrice" << 3800.0 << -12.0 << true << 3800.0;
    QTest::newRow("plain sentinel kept out") << plain << plain << 1 << 2 << "m_settlementPrice" << 3800.0 << 1e8 << true << 3800.0;
    QTest::newRow("plain small price") << plain << plain << 1 << 2 << "sell1Price" << 3800.0 << 0.5 << true << 0.5;
    QTest::newRow("plain push field 91") << plain << plain << 1 << 2 << "m_pushField91" << 1e8 << 4100.0 << true << 4100.0;
    QTest::newRow("plain zero volume") << plain << plain << 1 << 2 << "buy1Volume" << 5.0 << 0.0 << true << 0.0;
    QTest::newRow("plain -1 volume kept out") << plain << plain << 1 << 2 << "buy1Volume" << 5.0 << -1.0 << true << 5.0;
    QTest::newRow("plain day volume") << plain << plain << 1 << 2 << "m_acceptVolumn" << 5.0 << 100000000.0 << true << 100000000.0;
    QTest::newRow("plain open interest") << plain << plain << 1 << 2 << "m_openInterest" << 5.0 << 6.0 << true << 6.0;
    QTest::newRow("plain previous open interest") << plain << plain << 1 << 2 << "m_preOpenInterest" << 5.0 << 0.0 << true << 0.0;
    QTest::newRow("plain push field 41") << plain << plain << 1 << 2 << "m_pushField41" << -1.0 << 9.0 << true << 9.0;
    QTest::newRow("plain turnover") << plain << plain << 1 << 2 << "m_acceptMoney" << 1.0 << 1.5e9 << true << 1.5e9;
    QTest::newRow("plain zero turnover kept out") << plain << plain << 1 << 2 << "m_acceptMoney" << 1.0 << 0.0 << true << 1.0;
    // lastTradeVolume keeps its 5 although 7 is a valid count: this field stays out of the merge.
    QTest::newRow("plain last trade volume not merged") << plain << plain << 1 << 2 << "lastTradeVolume" << 5.0 << 7.0 << true << 5.0;

    // Combinations: every displayable price (zero and negative spreads), counts 0..99999998.
    QTest::newRow("spread zero price") << spread << spread << 1 << 2 << "m_lastPrice" << 15.0 << 0.0 << true << 0.0;
    QTest::newRow("spread negative price") << spread << spread << 1 << 2 << "m_lastPrice" << 15.0 << -12.0 << true << -12.0;
    QTest::newRow("spread sentinel kept out") << spread << spread << 1 << 2 << "sell1Price" << 15.0 << 1e8 << true << 15.0;
    QTest::newRow("spread push field 91") << spread << spread << 1 << 2 << "m_pushField91" << 15.0 << -3.0 << true << -3.0;
    // This row and the next hold the limit from both sides: 99999998 is copied, 99999999 leaves
    // the stored 5.
    QTest::newRow("spread top volume") << spread << spread << 1 << 2 << "buy1Volume" << 5.0 << 99999998.0 << true << 99999998.0;
    QTest::newRow("spread volume above top kept out") << spread << spread << 1 << 2 << "buy1Volume" << 5.0 << 99999999.0 << true << 5.0;
    QTest::newRow("spread -1 volume kept out") << spread << spread << 1 << 2 << "m_pushField41" << 5.0 << -1.0 << true << 5.0;
    // 9 is within the range for counts, so it is the field, not the value, that keeps day volume,
    // turnover and open interest out for a combination.
    QTest::newRow("spread day volume not merged") << spread << spread << 1 << 2 << "m_acceptVolumn" << 5.0 << 9.0 << true << 5.0;
    QTest::newRow("spread turnover not merged") << spread << spread << 1 << 2 << "m_acceptMoney" << 5.0 << 9.0 << true << 5.0;
    QTest::newRow("spread open interest not merged") << spread << spread << 1 << 2 << "m_openInterest" << 5.0 << 9.0 << true << 5.0;
    // -1.0 passes only under the price rule for combinations, so the kind of contract is
    // recognised whatever the case of its letters.
    QTest::newRow("spread in lower case") << QStringLiteral("sp a2301&a2305") << spread << 1 << 2 << "m_lastPrice" << 15.0 << -1.0 << true << -1.0;

    // The stored code decides; an empty one takes the newer's code first.
    QTest::newRow("empty code takes a spread") << QString() << spread << 1 << 2 << "m_lastPrice" << 15.0 << -12.0 << true << -12.0;
    // The newer quote is a spread, but the stored rb2105 selects the plain rules, under which -12
    // is no price.
    QTest::newRow("stored plain code wins") << plain << spread << 1 << 2 << "m_lastPrice" << 15.0 << -12.0 << true << 15.0;
}

// Builds both records from one row. Apart from the code, time, status and named field set here
// they hold defaults, so only that field can bring a real value into the merge.
void TestQuoteRecords::merge()
{
    QFETCH(QString, storedCode);
    QFETCH(QString, newerCode);
    QFETCH(int, storedTime);
    QFETCH(int, newerTime);
    QFETCH(QString, field);
    QFETCH(double, stored);
    QFETCH(double, newer);
    QFETCH(bool, merged);
    QFETCH(double, expected);

    const Field &f = fields().at(field);
    MRVInstrumentQuoteModel target;
    target.m_instrumentCode = storedCode;
    target.m_updateTime = storedTime;
    target.m_status = 1;
    f.set(target, stored);

    MRVInstrumentQuoteModel update;
    update.m_instrumentCode = newerCode;
    update.m_updateTime = newerTime;
    update.m_status = 6;
    f.set(update, newer);

    const MRVInstrumentQuoteModel before = target;
    QCOMPARE(target.merge(update), merged);
    // The tolerance of QCOMPARE for doubles is relative, so an expected 0.0 is met only by exactly
    // zero.
    QCOMPARE(f.get(target), expected);
    if (merged) {
        QCOMPARE(target.m_updateTime, newerTime);
        QCOMPARE(target.m_status, 6);
        // An empty stored code is filled from the newer quote; otherwise the stored spelling
        // stays, lower case included.
        QCOMPARE(target.m_instrumentCode, storedCode.isEmpty() ? newerCode : storedCode);
    } else {
        QCOMPARE(target.toString(), before.toString());
    }
}

// A default quote holds only sentinels, so no price, count or turnover may move under either set
// of rules. Time and status have no such filter and are copied as -1 and 0.
void TestQuoteRecords::mergeOfDefaultQuoteTouchesOnlyTimeAndStatus()
{
    for (const QString &code : {plain, spread}) {
        MRVInstrumentQuoteModel target;
        target.m_instrumentCode = code;
        // With a stored time such as 93005 the default quote's -1 would be refused; 0 lets it
        // through to the field rules.
        target.m_updateTime = 0;
        target.m_status = 3;
        target.m_lastPrice = 15.0f;
        target.m_acceptMoney = 100.0;
        target.buy1Volume = 8;
        MRVInstrumentQuoteModel expected = target;
        expected.m_updateTime = -1;
        expected.m_status = 0;

        QVERIFY(target.merge(MRVInstrumentQuoteModel()));
        QCOMPARE(target.toString(), expected.toString());
    }
}

void TestQuoteRecords::referenceRecordsCopyDeeply()
{
    MRVProductModel product;
    product.m_productID = QStringLiteral("rb");
    product.m_tradingTimes.append({2100, 2300, 0, 0});
    product.m_tradingTimes.append({900, 1015, 0, 0});
    MRVProductModel copy = product;
    // The copy's first session now ends at 01:00 on the next day, while the product must still
    // show 2300 and 0: a write to one list may not reach the other.
    copy.m_tradingTimes[0].m_end = 100;
    copy.m_tradingTimes[0].m_nextDay = 1;
    QCOMPARE(product.m_tradingTimes.at(0).m_end, qint16(2300));
    QCOMPARE(product.m_tradingTimes.at(0).m_nextDay, qint8(0));
    QCOMPARE(copy.m_tradingTimes.size(), 2);

    const MRVInstrumentModel instrument;
    QVERIFY(instrument.m_exchangeID.isEmpty() && instrument.m_instrumentID.isEmpty());
    const MRVOptionInstrumentModel option;
    QVERIFY(option.m_instrumentID.isEmpty() && option.m_extraText7.isEmpty());
}

// Runs on QCoreApplication, so no display is needed. The moc include follows because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestQuoteRecords)
#include "tst_quoterecords.moc"
