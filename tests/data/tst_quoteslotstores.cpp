/*
 * Checks the two stores that keep the latest quote of each listed future or option in numbered
 * slots. A list call gives ids their slots, a quote call finds the slot by id and writes its
 * fields, and each field carries the update time of its last write. The tests mostly compare those
 * times, because they tell a rewritten field from one left alone even when the value is the same.
 * An id must be listed before its quote is accepted. Both stores are singletons shared by all
 * tests, so init empties them before each one.
 */
#include "data/mrvinstrumentquotedatacollector.h"
#include "data/mrvoptionquotedatacollector.h"
#include "support/logcapture.h"
#include "util/mrvstringutil.h"

#include <QThread>
#include <QtTest>
#include <atomic>
#include <limits>

namespace {

// Fills in only the id, and keeps the order and any repeated ids, which the slot tests depend on.
QList<MRVInstrumentModel> instruments(const QStringList &ids)
{
    QList<MRVInstrumentModel> list;
    for (const QString &id : ids) {
        MRVInstrumentModel m;
        m.m_instrumentID = id;
        list.append(m);
    }
    return list;
}

QList<MRVOptionInstrumentModel> options(const QStringList &ids)
{
    QList<MRVOptionInstrumentModel> list;
    for (const QString &id : ids) {
        MRVOptionInstrumentModel m;
        m.m_instrumentID = id;
        list.append(m);
    }
    return list;
}

// A whole quote whose numbers give round results: the last price is 3510 - 3500 = 10 above the
// pre-settlement, and the open interest is 5000 - 4800 = 200 above the day before. Tests change
// single members to reach one branch at a time.
MRVInstrumentQuoteModel fullQuote(const QString &code, int time)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = code;
    q.m_updateTime = time;
    q.m_lastPrice = 3510.0f;
    q.m_preSettlementPrice = 3500.0f;
    q.m_openPrice = 3490.0f;
    q.m_highPrice = 3520.0f;
    q.m_lowPrice = 3480.0f;
    q.m_settlementPrice = 3505.0f;
    q.buy1Price = 3509.0f;
    q.sell1Price = 3511.0f;
    q.buy1Volume = 12;
    q.sell1Volume = 7;
    q.m_acceptVolumn = 1000;
    q.m_acceptMoney = 35100000.0;
    q.m_openInterest = 5000;
    q.m_preOpenInterest = 4800;
    q.lastTradeVolume = 3;
    return q;
}

MRVInstrumentQuoteDataCollector *futures()
{
    return MRVInstrumentQuoteDataCollector::getInstance();
}

// Refers to the slot in place, so a later quote shows through it. The id must be in the current
// list: an unlisted one gives a null pointer, which must not be indexed.
const MRVQuoteDataField &field(const QString &id, int index)
{
    return futures()->getInstrumentQuoteData(id)[index];
}

} // namespace

class TestQuoteSlotStores : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void slotsGoToTheLowestFreeIndexAndFreedSlotsOnlyNextTime();
    void relistingKeepsValuesAndAnEmptyListFreesEverything();
    void moreInstrumentsThanSlotsAreLoggedAndRefused();
    void firstAndLaterPlainQuotes();
    void laterPricesAreWrittenOnlyInsideTheValidRange_data();
    void laterPricesAreWrittenOnlyInsideTheValidRange();
    void clearedQuotesReadAsNoneUntilTheNextWholeQuote();
    void combinationQuotes_data();
    void combinationQuotes();
    void zeroPreSettlementGivesNoValueNotInfinity();
    void openInterestFarFromYesterdaysIsHeldAtTheBounds();
    void aFreedSlotGivenToAnotherInstrumentStartsClean();
    void optionStoreRefusesIdsThatAreNotOptions();
    void readersDuringReloadsAndWritesStayConsistent();
};

// Runs before each test. Emptying both lists frees the slots, so the tests can count on the first
// id getting slot 0.
void TestQuoteSlotStores::init()
{
    futures()->setInstrumentList({});
    MRVOptionQuoteDataCollector::getInstance()->setOptionList({});
}

void TestQuoteSlotStores::slotsGoToTheLowestFreeIndexAndFreedSlotsOnlyNextTime()
{
    const MRVQuoteSlotStore &store = futures()->store();
    futures()->setInstrumentList(instruments({"a2401", "b2401", "c2401"}));
    QCOMPARE(store.slotOf("a2401"), 0);
    QCOMPARE(store.slotOf("b2401"), 1);
    QCOMPARE(store.slotOf("c2401"), 2);
    // b is dropped and d added: d takes the lowest free slot, not b's, which is freed afterwards.
    futures()->setInstrumentList(instruments({"a2401", "c2401", "d2401"}));
    QCOMPARE(store.slotOf("d2401"), 3);
    // A dropped id loses its slot number in the same call, although the slot itself is handed out
    // again only by a later list.
    QCOMPARE(store.slotOf("b2401"), -1);
    QVERIFY(!futures()->getInstrumentQuoteData("b2401"));
    futures()->setInstrumentList(instruments({"a2401", "c2401", "d2401", "e2401", "e2401"}));
    // Slot 1 was freed by the call before and is now the lowest free one. The repeated id takes a
    // single slot.
    QCOMPARE(store.slotOf("e2401"), 1);
    QCOMPARE(store.unit(1).m_code, QStringLiteral("e2401"));
}

void TestQuoteSlotStores::relistingKeepsValuesAndAnEmptyListFreesEverything()
{
    futures()->setInstrumentList(instruments({"cu2403"}));
    QVERIFY(futures()->setInstrumentQuote(fullQuote("cu2403", 93000)));
    // The id that stays listed keeps its slot and its fields, wherever it stands in the new list.
    futures()->setInstrumentList(instruments({"al2403", "cu2403"}));
    QCOMPARE(field("cu2403", lastPrice).floatValue(), 3510.0f);
    QCOMPARE(field("cu2403", lastPrice).updateTime(), 93000);
    // As many ids as before, one of them twice: the one no longer listed is still freed.
    futures()->setInstrumentList(instruments({"cu2403", "cu2403"}));
    QCOMPARE(futures()->store().slotOf("al2403"), -1);
    QCOMPARE(field("cu2403", lastPrice).updateTime(), 93000);
    futures()->setInstrumentList({});
    QVERIFY(!futures()->getInstrumentQuoteData("cu2403"));
    QVERIFY(!futures()->store().unit(0).m_used);
    // Freeing also wipes the fields: -1 is the update time of a field with no quote.
    QCOMPARE(futures()->store().unit(0).m_fields[lastPrice].updateTime(), -1);
}

void TestQuoteSlotStores::moreInstrumentsThanSlotsAreLoggedAndRefused()
{
    QStringList ids;
    // The loop includes SlotCount itself, so there is one id more than there are slots. With ids
    // counted from x00000, the last one, x05000, finds no slot.
    for (int i = 0; i <= MRVInstrumentQuoteDataCollector::SlotCount; ++i)
        ids << QStringLiteral("x%1").arg(i, 5, 10, QLatin1Char('0'));
    LogCapture log;
    futures()->setInstrumentList(instruments(ids));
    QVERIFY(log.contains(QStringLiteral("无法为合约x05000找到空闲的Instrument Data下标")));
    // Exactly one id is refused; those before it fill the slots up to 4999.
    QCOMPARE(log.count(QStringLiteral("找到空闲的Instrument Data下标")), 1);
    QCOMPARE(futures()->store().slotOf("x04999"), 4999);
    // An id without a slot has nowhere to put its quote: the call returns false and logs a message
    // of its own.
    QVERIFY(!futures()->setInstrumentQuote(fullQuote("x05000", 90000)));
    QVERIFY(log.contains(QStringLiteral("无法为合约x05000找到对应的Instrument Data下标")));
}

void TestQuoteSlotStores::firstAndLaterPlainQuotes()
{
    futures()->setInstrumentList(instruments({"m2405"}));
    MRVInstrumentQuoteModel first = fullQuote("m2405", 90000);
    first.buy1Price = MRVInstrumentQuoteModel::NoPrice; // a first quote writes even "no bid"
    QVERIFY(futures()->setInstrumentQuote(first));
    for (int i = 1; i < QuoteDataFieldCount; ++i)
        QCOMPARE(field("m2405", i).updateTime(), 90000);
    QCOMPARE(field("m2405", buyPrice).floatValue(), MRVInstrumentQuoteModel::NoPrice);
    QCOMPARE(field("m2405", priceChange).floatValue(), 10.0f);
    // The ratio is computed in float and then widened. The expected value takes the same route,
    // since 10.0 / 3500.0 in double differs in the last digits.
    QCOMPARE(field("m2405", priceChangeRatio).doubleValue(), double(10.0f / 3500.0f));
    QCOMPARE(field("m2405", openInterestChange).intValue(), 200);
    QCOMPARE(field("m2405", money).doubleValue(), 35100000.0);

    // Same last price, bid 0: fields 1, 9, 10 and 3 keep their earlier times.
    MRVInstrumentQuoteModel later = fullQuote("m2405", 90005);
    later.buy1Price = 0.0f;
    later.m_acceptVolumn = 1010;
    QVERIFY(futures()->setInstrumentQuote(later));
    // The last price is still 3510, so it is not rewritten, and the change and ratio derived from
    // it keep their time too.
    QCOMPARE(field("m2405", lastPrice).updateTime(), 90000);
    QCOMPARE(field("m2405", priceChange).updateTime(), 90000);
    QCOMPARE(field("m2405", priceChangeRatio).updateTime(), 90000);
    // A bid of 0 is no valid price in a later quote, so the field keeps what the first quote
    // wrote.
    QCOMPARE(field("m2405", buyPrice).updateTime(), 90000);
    QCOMPARE(field("m2405", volume).intValue(), 1010);
    QCOMPARE(field("m2405", volume).updateTime(), 90005);

    MRVInstrumentQuoteModel moved = later;
    moved.m_updateTime = 90010;
    moved.m_lastPrice = 3520.0f;
    QVERIFY(futures()->setInstrumentQuote(moved));
    QCOMPARE(field("m2405", lastPrice).floatValue(), 3520.0f);
    // The last price moved, so its derived fields follow: 3520 - 3500 = 20, with the new time.
    QCOMPARE(field("m2405", priceChange).floatValue(), 20.0f);
    QCOMPARE(field("m2405", priceChange).updateTime(), 90010);
}

// A later quote writes a price from the first float whose double is 0.0001 or more up to below
// the 1e8 that marks no price; the floats either side of each bound, and what is no number.
void TestQuoteSlotStores::laterPricesAreWrittenOnlyInsideTheValidRange_data()
{
    QTest::addColumn<float>("price");
    QTest::addColumn<bool>("written");
    // The hexadecimal literals name two neighbouring floats exactly, one on each side of the
    // bound.
    QTest::newRow("float just below 0.0001") << 0x1.a36e2ep-14f << false;
    QTest::newRow("first float from 0.0001") << 0x1.a36e3p-14f << true;
    // Floats of this size are 8 apart, so this is the last one before 100000000.
    QTest::newRow("float just below 1e8") << 99999992.0f << true;
    QTest::newRow("1e8, no price") << MRVInstrumentQuoteModel::NoPrice << false;
    QTest::newRow("zero") << 0.0f << false;
    QTest::newRow("negative zero") << -0.0f << false;
    QTest::newRow("negative") << -3509.0f << false;
    QTest::newRow("smallest subnormal") << std::numeric_limits<float>::denorm_min() << false;
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << false;
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << false;
}

void TestQuoteSlotStores::laterPricesAreWrittenOnlyInsideTheValidRange()
{
    QFETCH(float, price);
    QFETCH(bool, written);
    // Checks the helper on the same input first, so the store and the helper are held to one
    // range.
    QCOMPARE(MRVStringUtil::isValidPrice(double(price)), written);
    futures()->setInstrumentList(instruments({"m2405"}));
    QVERIFY(futures()->setInstrumentQuote(fullQuote("m2405", 90000)));
    MRVInstrumentQuoteModel later = fullQuote("m2405", 90005);
    // No row repeats a price of fullQuote, so a field that keeps its old time was refused for its
    // range and not skipped as unchanged.
    later.m_lastPrice = price;
    later.buy1Price = price;
    later.sell1Price = price;
    later.m_openPrice = price;
    later.m_highPrice = price;
    later.m_lowPrice = price;
    QVERIFY(futures()->setInstrumentQuote(later));
    for (int i : {int(lastPrice), int(buyPrice), int(sellPrice), int(openPrice), int(highPrice), int(lowPrice)}) {
        // The time tells the two outcomes apart: 90005 if the later quote wrote the field, 90000
        // if the first quote's value stands.
        QCOMPARE(field("m2405", i).updateTime(), written ? 90005 : 90000);
        if (written)
            QCOMPARE(field("m2405", i).floatValue(), price);
    }
}

// A lost quote link clears every slot's quote: nothing reads as a price until the next quote, which
// is written whole (no field keeps a value of the lost session); the slots keep their instruments.
void TestQuoteSlotStores::clearedQuotesReadAsNoneUntilTheNextWholeQuote()
{
    futures()->setInstrumentList(instruments({"m2405", "m2409"}));
    QVERIFY(futures()->setInstrumentQuote(fullQuote("m2405", 90000)));
    // Clears the values only. The list is not touched, so the slot can take the next quote without
    // being listed again.
    futures()->store().clearQuotes();
    for (int i = 1; i < QuoteDataFieldCount; ++i)
        QCOMPARE(field("m2405", i).updateTime(), -1);
    QVERIFY(!MRVStringUtil::isValidPrice(field("m2405", lastPrice).floatValue()));
    QVERIFY(!MRVStringUtil::isValidPrice(field("m2405", buyPrice).floatValue()));
    QCOMPARE(futures()->store().slotOf(QStringLiteral("m2405")), 0);
    // Equal prices are the hard case: if the old last price were still held, it would count as
    // unchanged and keep its time. All fields at 90100 show that this quote is handled as a first
    // one.
    MRVInstrumentQuoteModel next = fullQuote("m2405", 90100); // the same prices as before the loss
    QVERIFY(futures()->setInstrumentQuote(next));
    for (int i = 1; i < QuoteDataFieldCount; ++i)
        QCOMPARE(field("m2405", i).updateTime(), 90100);
    QCOMPARE(field("m2405", buyPrice).floatValue(), 3509.0f);
}

void TestQuoteSlotStores::combinationQuotes_data()
{
    QTest::addColumn<float>("last");
    QTest::addColumn<float>("preSettlement");
    QTest::addColumn<double>("ratio");
    // A rise from -20 to -10 is a rise of half the settlement's size, not a fall.
    QTest::newRow("spread settled below zero") << -10.0f << -20.0f << 0.5;
    // The change is divided by the size of the pre-settlement: (-10 - 20) / 20 = -1.5, and for the
    // row above (-10 + 20) / 20 = 0.5.
    QTest::newRow("spread settled above zero") << -10.0f << 20.0f << -1.5;
    // A divisor this close to zero would give a huge ratio without meaning, so the no-value marker
    // 100000000 is stored instead.
    QTest::newRow("pre-settlement next to zero") << -10.0f << 0.0005f << 100000000.0;
    // Here the last price is itself the marker for no price, so there is no change to divide.
    QTest::newRow("not traded yet") << 100000000.0f << -20.0f << 100000000.0;
}

void TestQuoteSlotStores::combinationQuotes()
{
    QFETCH(float, last);
    QFETCH(float, preSettlement);
    QFETCH(double, ratio);
    const QString id = QStringLiteral("SP a2401&a2405");
    futures()->setInstrumentList(instruments({id}));
    MRVInstrumentQuoteModel q = fullQuote(id, 100000);
    q.m_lastPrice = last;
    q.m_preSettlementPrice = preSettlement;
    QVERIFY(futures()->setInstrumentQuote(q));
    // The quote carries real totals, such as a volume of 1000, but for a combination id the store
    // puts the marker in their place.
    for (int i : {int(lastTradeVolume), int(volume), int(openInterest), int(openInterestChange)})
        QCOMPARE(field(id, i).intValue(), 100000000);
    QCOMPARE(field(id, money).doubleValue(), 100000000.0);
    QCOMPARE(field(id, lastPrice).floatValue(), last);
    QCOMPARE(field(id, priceChangeRatio).doubleValue(), ratio);

    // A later spread quote leaves the day's totals at the no-value marker.
    MRVInstrumentQuoteModel later = q;
    later.m_updateTime = 100005;
    later.m_lastPrice = 0.0f; // spreads may trade at zero
    later.m_acceptVolumn = 55;
    QVERIFY(futures()->setInstrumentQuote(later));
    // The 55 of the later quote is dropped.
    QCOMPARE(field(id, volume).intValue(), 100000000);
    // For a plain contract a later price of 0 would be refused; for a spread it is written, with
    // the new time.
    QCOMPARE(field(id, lastPrice).floatValue(), 0.0f);
    QCOMPARE(field(id, lastPrice).updateTime(), 100005);
}

void TestQuoteSlotStores::zeroPreSettlementGivesNoValueNotInfinity()
{
    futures()->setInstrumentList(instruments({"IF2401"}));
    MRVInstrumentQuoteModel q = fullQuote("IF2401", 93000);
    q.m_preSettlementPrice = 0.0f;
    QVERIFY(futures()->setInstrumentQuote(q));
    // The division by zero is avoided in the first quote's branch, and the marker is stored.
    QCOMPARE(field("IF2401", priceChangeRatio).doubleValue(), 100000000.0);
    q.m_updateTime = 93001;
    // The price has to move, or the later quote would leave the ratio alone and its own division
    // would go untested.
    q.m_lastPrice = 3600.0f;
    QVERIFY(futures()->setInstrumentQuote(q));
    QVERIFY(qIsFinite(field("IF2401", priceChangeRatio).doubleValue()));
    QCOMPARE(field("IF2401", priceChangeRatio).doubleValue(), 100000000.0);
}

void TestQuoteSlotStores::openInterestFarFromYesterdaysIsHeldAtTheBounds()
{
    // A hostile push: the difference of two 32-bit values leaves the int range, in the first
    // quote's branch and in a later one's (the sanitizers stop on an int overflow).
    futures()->setInstrumentList(instruments({"rb2401"}));
    MRVInstrumentQuoteModel q = fullQuote("rb2401", 90000);
    q.m_openInterest = 2000000000;
    q.m_preOpenInterest = -2000000000;
    QVERIFY(futures()->setInstrumentQuote(q));
    // The difference is 4000000000, above the int maximum of 2147483647, so it is held there.
    QCOMPARE(field("rb2401", openInterestChange).intValue(), std::numeric_limits<int>::max());
    q.m_updateTime = 90001;
    // With the signs swapped the difference is -4000000000, held at the minimum. The last price is
    // unchanged, so this field is updated independently of it.
    q.m_openInterest = -2000000000;
    q.m_preOpenInterest = 2000000000;
    QVERIFY(futures()->setInstrumentQuote(q));
    QCOMPARE(field("rb2401", openInterestChange).intValue(), std::numeric_limits<int>::min());
}

void TestQuoteSlotStores::aFreedSlotGivenToAnotherInstrumentStartsClean()
{
    futures()->setInstrumentList(instruments({"rb2401"}));
    QVERIFY(futures()->setInstrumentQuote(fullQuote("rb2401", 90000)));
    // The empty list must come as a separate call: a slot freed by a list is not given out within
    // that same call.
    futures()->setInstrumentList({});
    futures()->setInstrumentList(instruments({"hc2401"}));
    QCOMPARE(futures()->store().slotOf("hc2401"), 0);
    // hc's first quote has the same last price rb had; as a first quote it is written all the same.
    MRVInstrumentQuoteModel q = fullQuote("hc2401", 90100);
    q.buy1Price = 0.0f;
    QVERIFY(futures()->setInstrumentQuote(q));
    QCOMPARE(field("hc2401", lastPrice).updateTime(), 90100);
    // A bid of 0 is written only by a first quote, so this time shows that nothing of rb2401's
    // state was left in the slot.
    QCOMPARE(field("hc2401", buyPrice).updateTime(), 90100);
}

void TestQuoteSlotStores::optionStoreRefusesIdsThatAreNotOptions()
{
    MRVOptionQuoteDataCollector *store = MRVOptionQuoteDataCollector::getInstance();
    store->setOptionList(options({"m2405-C-3000", "IO2401"}));
    LogCapture log;
    // The id is listed and has a slot, so the call succeeds, but it does not have the form of an
    // option id: it is logged and no field is written.
    QVERIFY(store->setOptionQuote(fullQuote("IO2401", 93000)));
    QVERIFY(log.contains(QStringLiteral("IO2401")));
    QCOMPARE(store->getOptionQuoteData("IO2401")[lastPrice].updateTime(), -1);
    // This id was never listed, so there is no slot and the call returns false.
    QVERIFY(!store->setOptionQuote(fullQuote("m2405", 93000)));
    QVERIFY(log.contains(QStringLiteral("无法为期权m2405找到对应的Option Data下标")));
    QVERIFY(store->setOptionQuote(fullQuote("m2405-C-3000", 93000)));
    QCOMPARE(store->getOptionQuoteData("m2405-C-3000")[lastPrice].floatValue(), 3510.0f);
}

void TestQuoteSlotStores::readersDuringReloadsAndWritesStayConsistent()
{
    // Readers on other threads copy slots while the writer reloads lists and writes quotes. Every
    // copy must come from one quote: all its written fields carry the same update time.
    QStringList all;
    for (int i = 0; i < 200; ++i)
        all << QStringLiteral("s%1").arg(i);
    futures()->setInstrumentList(instruments(all));
    std::atomic<bool> stop{false};
    // Counted in the threads and checked at the end in the main thread, so the readers make no
    // test assertions themselves.
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    QList<QThread *> readers;
    for (int r = 0; r < 3; ++r) {
        // The lambda uses the locals by reference, so the threads must have ended before this
        // function returns.
        readers << QThread::create([&] {
            MRVQuoteDataFields fields;
            while (!stop) {
                for (const QString &id : qAsConst(all)) {
                    // Reads a slot in place while it may be changing. The value is dropped,
                    // because only the copy below is expected to be consistent; the pointer is
                    // null while the id is off the list.
                    if (const MRVQuoteDataField *inPlace = futures()->getInstrumentQuoteData(id))
                        (void)inPlace[lastPrice].floatValue();
                    // No copy is made for an id that is not listed at that moment, which is normal
                    // here and not counted.
                    if (!futures()->readInstrumentQuoteData(id, &fields))
                        continue;
                    ++reads;
                    // Fields of one copy with different times would mean that the copy mixed two
                    // quotes.
                    if (fields[volume].updateTime() != fields[money].updateTime()
                        || fields[lastPrice].updateTime() != fields[volume].updateTime())
                        ++torn;
                }
            }
        });
        readers.last()->start();
    }
    for (int round = 0; round < 200; ++round) {
        // Half the ids leave and come back, so slots are freed and reassigned under the readers.
        futures()->setInstrumentList(instruments(round % 2 ? all.mid(0, 100) : all));
        // Quotes go only to the first 100 ids, which are in both lists, so they always have a
        // slot.
        for (int i = 0; i < 100; ++i) {
            MRVInstrumentQuoteModel q = fullQuote(all.at(i), 90000 + round);
            q.m_lastPrice = 3000.0f + round; // moves every round, so every field is rewritten
            futures()->setInstrumentQuote(q);
        }
    }
    // Set before the waits, since the readers loop until they see it.
    stop = true;
    for (QThread *t : readers) {
        t->wait();
        delete t;
    }
    // Without this the test would pass even if the readers had never copied a slot.
    QVERIFY(reads > 0);
    QCOMPARE(torn.load(), 0);
}

// The stores need no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestQuoteSlotStores)
#include "tst_quoteslotstores.moc"
