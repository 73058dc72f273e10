/*
 * Loads small hand-made lists into the shared managers of exchanges, products, instruments and
 * options, and checks what their lookups and lists give back. The managers live as long as the
 * program and the test functions run in the order they are declared, so each starts from what the
 * earlier ones left: the combination and exchange tests read the lists loaded in initTestCase. The
 * store-clearing test comes last because it empties the instruments the others need. The main
 * rules checked are which loads add to a store and which replace it, the order of the lists, and
 * that a reader in another thread sees a load whole or not at all.
 */
#include "quote/mrvquoteexchangemanager.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "quote/option/mrvquoteoptioninstrumentmanager.h"
#include "support/logcapture.h"

#include <QThread>
#include <QtTest>
#include <atomic>

// With the element type declared, Qt handles a QVector of it by itself, which the sections column
// needs.
Q_DECLARE_METATYPE(MRVTradingTimeSection)

namespace {

// Without a name the id serves as one, so a different name read back was made by the manager, as
// for the combinations.
InstrumentExData ex(const QString &exchange, const QString &product, const QString &id, const QString &name = {})
{
    InstrumentExData e;
    e.exchangeID = exchange;
    e.productID = product;
    e.instrumentID = id;
    e.instrumentName = name.isEmpty() ? id : name;
    e.volumeMultiple = 10;
    return e;
}

MRVProductModel product(const QString &exchange, const QString &id, QVector<MRVTradingTimeSection> sections = {})
{
    MRVProductModel p;
    p.m_exchangeID = exchange;
    p.m_productID = id;
    p.m_productName = id + QStringLiteral("名");
    p.m_tradingTimes = sections;
    p.m_priceTick = 1;
    return p;
}

// Start and end are hour and minute in one number, so 230 is 02:30. The time asked about has
// seconds as well, so 02:30:59 is 23059.
MRVTradingTimeSection section(qint16 start, qint16 end, qint8 nextDay)
{
    MRVTradingTimeSection s;
    s.m_start = start;
    s.m_end = end;
    s.m_nextDay = nextDay;
    return s;
}

MRVOptionInstrumentModel option(const QString &id, const QString &exchange, const QString &underlying,
                                const QString &product = QString())
{
    MRVOptionInstrumentModel o;
    o.m_instrumentID = id;
    o.m_exchangeID = exchange;
    o.m_underlyingProductID = underlying;
    o.m_productID = product;
    o.m_volumeMultiple = 10;
    return o;
}

// Keeps order and repeats, so a comparison with the result checks both.
QStringList ids(const QList<MRVInstrumentModel> &list)
{
    QStringList out;
    for (const MRVInstrumentModel &m : list)
        out << m.m_instrumentID;
    return out;
}

QStringList ids(const QList<MRVOptionInstrumentModel> &list)
{
    QStringList out;
    for (const MRVOptionInstrumentModel &m : list)
        out << m.m_instrumentID;
    return out;
}

} // namespace

class TestQuoteReferenceManagers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void tradingTime_data();
    void tradingTime();
    void combinationLegsAndNames();
    void combinationProducts();
    void listsPerExchangeAndLookups();
    void optionListsPerExchangeInTheirOrder();
    void loadsKeepKeyOrderAndTheLaterRecord();
    void readersDuringReloadSeeWholeContents();
    void clearedStoreStartsFromNothing();
};

void TestQuoteReferenceManagers::initTestCase()
{
    // m2305 gives its exchange in lower case and must still be listed under DCE. The legs x2301
    // and y2301 are not loaded, though their combination is.
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(
        {ex("DCE", "a", "a2301"), ex("DCE", "a", "a2305"), ex("dce", "m", "m2305"), ex("SHFE", "cu", "cu2403"),
         ex("DCE", "a", "SP a2301&a2305", "SP a2301&a2305"), ex("DCE", "x", "SPC x2301&y2301", "SPC x2301&y2301")});
    MRVQuoteProductManager::getInstance()->setProductModel(
        {product("DCE", "a"), product("DCE", "m"), product("SHFE", "cu")});
}

void TestQuoteReferenceManagers::tradingTime_data()
{
    QTest::addColumn<QVector<MRVTradingTimeSection>>("sections");
    QTest::addColumn<int>("time");
    QTest::addColumn<bool>("trading");
    const QVector<MRVTradingTimeSection> night = {section(2100, 230, 1)};
    QTest::newRow("night 21:30:00") << night << 213000 << true;
    QTest::newRow("night 00:00:00") << night << 0 << true;
    // The closing minute counts to its last second: an end of 230 takes in 23059 and leaves out
    // 23100.
    QTest::newRow("night 02:30:59") << night << 23059 << true;
    QTest::newRow("night 02:31:00") << night << 23100 << false;
    QTest::newRow("night 15:00:00") << night << 150000 << false;
    // The start lies after the end, and without the next-day flag no time falls between them, not
    // even 21:30.
    QTest::newRow("crossing without flag") << QVector<MRVTradingTimeSection>{section(2100, 230, 0)} << 213000 << false;
    // The flag is set although the section does not cross midnight. Taking every time after the
    // start or before the end would then be wrong: 10:16:00 is after 09:00 and would count as
    // trading.
    const QVector<MRVTradingTimeSection> morning = {section(900, 1015, 1)};
    QTest::newRow("morning 09:00:00") << morning << 90000 << true;
    QTest::newRow("morning 10:15:59") << morning << 101559 << true;
    QTest::newRow("morning 10:16:00") << morning << 101600 << false;
    QTest::newRow("second section") << QVector<MRVTradingTimeSection>{section(900, 1015, 0), section(1330, 1500, 0)}
                                    << 140000 << true;
}

void TestQuoteReferenceManagers::tradingTime()
{
    QFETCH(QVector<MRVTradingTimeSection>, sections);
    QFETCH(int, time);
    QFETCH(bool, trading);
    // Each row replaces the sections of the same product tt. Products missing from this list stay
    // in the store, which combinationProducts and listsPerExchangeAndLookups rely on for a and m.
    MRVQuoteProductManager::getInstance()->setProductModel({product("SHFE", "tt", sections)});
    QCOMPARE(MRVQuoteProductManager::getInstance()->isInTradingTime("tt", time), trading);
    QVERIFY(!MRVQuoteProductManager::getInstance()->isInTradingTime("unknown", time));
}

void TestQuoteReferenceManagers::combinationLegsAndNames()
{
    MRVQuoteInstrumentManager *m = MRVQuoteInstrumentManager::getInstance();
    // Loaded with its id as the name, the combination is stored under its legs in upper case,
    // without the SP prefix.
    QCOMPARE(m->getInstrumentModel("SP a2301&a2305").m_instrumentName, QStringLiteral("A2301&A2305"));
    QCOMPARE(m->getInstrumentModel("SPC x2301&y2301").m_instrumentName, QStringLiteral("X2301&Y2301"));
    auto legs = m->getInstrumentModelOfCombination("SP a2301&a2305");
    QCOMPARE(legs.first.m_instrumentID, QStringLiteral("a2301"));
    QCOMPARE(legs.second.m_instrumentID, QStringLiteral("a2305"));
    // Extra spaces before the legs do no harm, but one after them does, as the second bad id below
    // shows: nothing is then left behind the last space to split at the &.
    QCOMPARE(m->getInstrumentModelOfCombination("SP  a2301&a2305").second.m_instrumentID, QStringLiteral("a2305"));

    struct Bad
    {
        const char *id;
        const char *log;
    };
    // The ids fail at successive steps: no space, then not exactly two legs, then a leg that is
    // not listed. In the last two a2301 is found and the other leg is not, hence 1--0.
    const Bad bad[] = {{"a2301&a2305", "合约id由空格分隔后长度小于等于1:a2301&a2305"},
                       {"SP a2301&a2305 ", "合约id由&分隔后长度不为2:SP a2301&a2305"},
                       {"SP a&b&c", "合约id由&分隔后长度不为2:SP a&b&c"},
                       {"SP a2301&", "合约1和合约2未能完全获取instrument model：1--0"},
                       {"SP a2301&zz01", "合约1和合约2未能完全获取instrument model：1--0"}};
    for (const Bad &b : bad) {
        // A fresh capture for each id, because several expect the same line and an earlier one
        // would otherwise satisfy a later check.
        LogCapture log;
        legs = m->getInstrumentModelOfCombination(QString::fromUtf8(b.id));
        // Both legs come back empty even when one was found, so a caller never gets half a
        // combination.
        QVERIFY2(legs.first.m_instrumentID.isEmpty() && legs.second.m_instrumentID.isEmpty(), b.id);
        QCOMPARE(legs.first.m_volumeMultiple, 0);
        QVERIFY2(log.contains(QString::fromUtf8(b.log)), b.id);
    }
    QCOMPARE(ids(m->getCombinationInstrumentModels()), QStringList({"SP a2301&a2305", "SPC x2301&y2301"}));
    // Starts as true so that the lookup has to write false itself.
    bool found = true;
    QVERIFY(m->getInstrumentModel("nope", &found).m_instrumentID.isEmpty());
    QVERIFY(!found);
}

void TestQuoteReferenceManagers::combinationProducts()
{
    MRVQuoteProductManager *p = MRVQuoteProductManager::getInstance();
    // Each leg is looked up as an instrument first and its product id then leads to the product,
    // so both stores must be loaded.
    const auto pair = p->getProductModelOfCombination("SP a2301&a2305");
    QCOMPARE(pair.first.m_productID, QStringLiteral("a"));
    QCOMPARE(pair.second.m_productID, QStringLiteral("a"));
    // Leg 1's product (x) is unknown; leg 2 (y2301) is not listed at all: nothing found.
    LogCapture log;
    QVERIFY(p->getArbitaryProductModelOfCombination("SPC x2301&y2301").m_productID.isEmpty());
    QVERIFY(log.contains(QStringLiteral("合约1和合约2均未能获取product model")));
    // Leg 1 unknown, leg 2 known: leg 2's product.
    QCOMPARE(p->getArbitaryProductModelOfCombination("SP zz01&m2305").m_productID, QStringLiteral("m"));
    // The lookup of both products is stricter than the one above: with leg 1 unknown its first
    // product is empty and the failure is logged, although leg 2's product is known.
    QVERIFY(p->getProductModelOfCombination("SP zz01&m2305").first.m_productID.isEmpty());
    QVERIFY(log.contains(QStringLiteral("合约1和合约2未能获取到product model。原始合约id为SP zz01&m2305")));
}

void TestQuoteReferenceManagers::listsPerExchangeAndLookups()
{
    MRVQuoteInstrumentManager *m = MRVQuoteInstrumentManager::getInstance();
    // Exchange ids compare upper-cased on the instrument side; sorted by exchange, then id.
    QCOMPARE(ids(m->getInstrumentModelsOfExchange("dce")), QStringList({"a2301", "a2305", "m2305"}));
    QCOMPARE(ids(m->getCombinationInstrumentModelsOfExchange("Dce")), QStringList({"SP a2301&a2305", "SPC x2301&y2301"}));
    // Products compare exactly.
    QVERIFY(MRVQuoteProductManager::getInstance()->getProductModelsOfExchange("dce").isEmpty());
    // These are a and m; the product tt left by tradingTime belongs to SHFE.
    QCOMPARE(MRVQuoteProductManager::getInstance()->getProductModelsOfExchange("DCE").size(), 2);

    // A later list lacking an instrument keeps it; the main list is replaced whole.
    m->setInstrumentModel({ex("SHFE", "cu", "cu2404")});
    QVERIFY(!m->getInstrumentModel("cu2403").m_instrumentID.isEmpty());
    MRVInstrumentModel main;
    main.m_instrumentID = QStringLiteral("cu2403");
    m->setMainInstrumentModel({main});
    QVERIFY(m->isMainInstrument("cu2403"));
    main.m_instrumentID = QStringLiteral("cu2404");
    m->setMainInstrumentModel({main});
    // The second main list names cu2404 alone, so cu2403 loses its mark while its instrument
    // record stays.
    QVERIFY(!m->isMainInstrument("cu2403"));

    MRVQuoteExchangeManager::getInstance()->setExchangeModel({{"SHFE", "上海期货交易所"}, {"DCE", "大连商品交易所"}});
    bool found = false;
    QCOMPARE(MRVQuoteExchangeManager::getInstance()->getExchange("DCE", &found).exchangeName,
             QStringLiteral("大连商品交易所"));
    QVERIFY(found);
    // SHFE was loaded first, so the list does not follow the order of loading.
    QCOMPARE(MRVQuoteExchangeManager::getInstance()->getExchangeModels().first().exchangeID, QStringLiteral("DCE"));
}

void TestQuoteReferenceManagers::optionListsPerExchangeInTheirOrder()
{
    MRVQuoteOptionInstrumentManager *o = MRVQuoteOptionInstrumentManager::getInstance();
    LogCapture log;
    // The put comes before the call, one exchange is in lower case and one is not in the fixed
    // exchange order; the checks below depend on each of these.
    o->setOptionInstrumentModel({option("m2405-P-3000", "DCE", "m", "m_o"), option("m2405-C-3000", "DCE", "m", "m_o"),
                                 option("IO2401-C-3500", "cffex", "IF"), option("XX2401-C-1", "NYMEX", "XX")});
    QCOMPARE(MRVQuoteOptionInstrumentManager::exchangeOrder(),
             QStringList({"DCE", "CZCE", "SHFE", "CFFEX", "INE", "GFEX"}));
    QCOMPARE(ids(o->getOptionInstrumentModelsOfExchange("DCE")), QStringList({"m2405-C-3000", "m2405-P-3000"}));
    QCOMPARE(ids(o->getOptionInstrumentModelsOfExchange("CFFEX")), QStringList({"IO2401-C-3500"}));
    // The option's own exchange id was upper-cased when it was stored, but the one asked for is
    // not, unlike on the instrument side. Callers must pass it in upper case.
    QVERIFY(o->getOptionInstrumentModelsOfExchange("cffex").isEmpty());
    QCOMPARE(log.count(QStringLiteral("未能找到期权对应的交易所:XX2401-C-1")), 1);
    bool found = false;
    o->getOptionInstrumentModel("XX2401-C-1", &found);
    // An option of an unlisted exchange is logged and can still be found by its id.
    QVERIFY(found);
    // An option product lists the options of its own product id, not its underlying's.
    QCOMPARE(ids(o->getOptionInstrumentModelsOfProduct("DCE", "m_o")), QStringList({"m2405-C-3000", "m2405-P-3000"}));
    QVERIFY(o->getOptionInstrumentModelsOfProduct("DCE", "M").isEmpty());
    QVERIFY(o->getOptionInstrumentModelsOfProduct("DCE", "m").isEmpty());
    // A second load replaces everything.
    o->setOptionInstrumentModel({option("m2405-C-3000", "DCE", "m")});
    // Here options differ from instruments, where an id missing from a later list is kept.
    o->getOptionInstrumentModel("m2405-P-3000", &found);
    QVERIFY(!found);
}

void TestQuoteReferenceManagers::loadsKeepKeyOrderAndTheLaterRecord()
{
    // New ids join the map in key order between known ones; within one list a repeated id keeps
    // its later record, and a changed record replaces the stored one.
    MRVQuoteInstrumentManager *m = MRVQuoteInstrumentManager::getInstance();
    // Earlier tests left other instruments in the store, so just the zz ones are compared, each as
    // id/name to show which record was kept.
    const auto zz = [](const QList<MRVInstrumentModel> &all) {
        QStringList out;
        for (const MRVInstrumentModel &r : all) {
            if (r.m_instrumentID.startsWith(QLatin1String("zz")))
                out << r.m_instrumentID + QLatin1Char('/') + r.m_instrumentName;
        }
        return out;
    };
    m->setInstrumentModel({ex("INE", "zz", "zzb"), ex("INE", "zz", "zzd")});
    m->setInstrumentModel({ex("INE", "zz", "zzc", "first"), ex("INE", "zz", "zza"), ex("INE", "zz", "zzc", "later"),
                           ex("INE", "zz", "zzd", "renamed")});
    // zzb stays from the first load, zza and zzc take their places around it, zzc has the later of
    // its two records and zzd its new name.
    const QStringList expected = {"zza/zza", "zzb/zzb", "zzc/later", "zzd/renamed"};
    QCOMPARE(zz(m->getInstrumentModels()), expected);
    // The lookup by id has to agree with the list after records were inserted between the known
    // ones.
    QCOMPARE(m->getInstrumentModel("zzc").m_instrumentName, QStringLiteral("later"));

    MRVInstrumentModel night;
    night.m_instrumentID = QStringLiteral("zzd");
    night.m_instrumentName = QStringLiteral("zzd");
    MRVInstrumentModel other = night;
    other.m_instrumentID = other.m_instrumentName = QStringLiteral("zzb");
    m->setNightInstrumentModel({night, other});
    night.m_instrumentName = QStringLiteral("night");
    m->setNightInstrumentModel({night});
    // The second night list has zzd alone: it renames that record and keeps zzb, whereas a new
    // main list would have dropped it.
    QCOMPARE(zz(m->getNightInstrumentModels()), QStringList({"zzb/zzb", "zzd/night"}));

    // Options: the id finds the later record, the exchange list holds both.
    MRVQuoteOptionInstrumentManager *o = MRVQuoteOptionInstrumentManager::getInstance();
    MRVOptionInstrumentModel first = option("zz2405-C-1", "INE", "zz");
    first.m_instrumentName = QStringLiteral("first");
    MRVOptionInstrumentModel later = first;
    later.m_instrumentName = QStringLiteral("later");
    o->setOptionInstrumentModel({first, option("zz2405-C-0", "INE", "zz"), later});
    QCOMPARE(o->getOptionInstrumentModel("zz2405-C-1").m_instrumentName, QStringLiteral("later"));
    // Three records with two ids: the repeated one is listed twice, so the length of this list is
    // not the number of different options.
    QCOMPARE(ids(o->getOptionInstrumentModelsOfExchange("INE")),
             QStringList({"zz2405-C-0", "zz2405-C-1", "zz2405-C-1"}));
}

void TestQuoteReferenceManagers::readersDuringReloadSeeWholeContents()
{
    // Readers must see a load either before or after it, never half-way: each load lists 300
    // options of one round, so a reader always finds 300 of one round or nothing.
    MRVQuoteOptionInstrumentManager *o = MRVQuoteOptionInstrumentManager::getInstance();
    // Options left by the test before would not number 300 and would be counted as a mixed list.
    o->setOptionInstrumentModel({});
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    QList<QThread *> readers;
    for (int r = 0; r < 3; ++r) {
        // The threads use this function's locals by reference, so they must be finished before it
        // returns.
        readers << QThread::create([&] {
            while (!stop) {
                const QList<MRVOptionInstrumentModel> list = o->getOptionInstrumentModelsOfExchange("DCE");
                if (list.isEmpty())
                    continue;
                // The product id carries the number of the round. If the first and last records
                // disagree, or the size is not 300, the reader has seen parts of two loads.
                const QString round = list.first().m_productID;
                if (list.size() != 300 || list.last().m_productID != round)
                    ++mixed;
                (void)MRVQuoteInstrumentManager::getInstance()->getInstrumentModel("m2405-C-1");
            }
        });
        readers.last()->start();
    }
    for (int round = 0; round < 100; ++round) {
        QList<MRVOptionInstrumentModel> list;
        for (int i = 0; i < 300; ++i) {
            // The ids are the same in every round, so each load after the first replaces known
            // records, and a mixture would show in the product id alone.
            MRVOptionInstrumentModel m = option(QStringLiteral("m2405-C-%1").arg(i), "DCE", "m");
            m.m_productID = QString::number(round);
            list << m;
        }
        o->setOptionInstrumentModel(list);
        // Reloads the instrument manager too while the readers look up m2405-C-1 in it. Their
        // result is not compared; this exercises reading and writing at the same time.
        MRVQuoteInstrumentManager::getInstance()->setOptionInstrumentModel(list);
    }
    // The flag has to be set before waiting, or the readers would loop for ever. Each thread is
    // waited for before it is deleted, since destroying a running QThread aborts the program.
    stop = true;
    for (QThread *t : readers) {
        t->wait();
        delete t;
    }
    QCOMPARE(mixed.load(), 0);
}

void TestQuoteReferenceManagers::clearedStoreStartsFromNothing()
{
    MRVQuoteInstrumentManager *m = MRVQuoteInstrumentManager::getInstance();
    MRVInstrumentModel listed;
    listed.m_instrumentID = QStringLiteral("a2301");
    // The main and night lists are filled first, so that finding them empty afterwards shows
    // clear() reaches them as well as the instruments.
    m->setMainInstrumentModel({listed});
    m->setNightInstrumentModel({listed});
    m->clear();
    bool found = true;
    m->getInstrumentModel("a2301", &found);
    QVERIFY(!found);
    QVERIFY(m->getInstrumentModels().isEmpty());
    QVERIFY(!m->isMainInstrument("a2301"));
    QVERIFY(m->getNightInstrumentModels().isEmpty());
    // The next load holds its own records alone, each found where it lies.
    m->setInstrumentModel({ex("SHFE", "cu", "cu2405"), ex("DCE", "a", "a2405")});
    // Loaded as SHFE then DCE, and listed by exchange again: the order holds for a load into an
    // empty store too.
    QCOMPARE(ids(m->getInstrumentModels()), QStringList({"a2405", "cu2405"}));
    QCOMPARE(m->getInstrumentModel("cu2405").m_exchangeID, QStringLiteral("SHFE"));
    // An unknown id gives a multiple of 0. Before the clearing a2301 was stored with 10, so a
    // leftover value would show here.
    QCOMPARE(m->volumeMultiple("a2301"), 0);
}

QTEST_GUILESS_MAIN(TestQuoteReferenceManagers)
#include "tst_quotereferencemanagers.moc"
