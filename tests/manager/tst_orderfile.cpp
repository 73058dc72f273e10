// The order file's lines: the exact bytes written (fields, "%.3f", CRLF only between lines, trader
// ids in text order), a failed write that keeps the old file, and which lines read back as orders.
#include "manager/mrvorderfile.h"
#include "message/quote/instrumentexdata.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "quote/mrvinstrumentresolver.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// `volumn` is set one above `volumnLeft` so the two can be told apart in a written line: with left
// 2 the total is 3, and exactBytes expects 2 in the sixth field. A writer that took the total
// would fail there.
MRVOrderModel order(const QString &instrument, int direction, int offset, double price, int left, int custom)
{
    MRVOrderModel o;
    o.m_instrumentCode = instrument;
    o.m_directionType = direction;
    o.m_offsetType = offset;
    o.m_price = price;
    o.volumn = left + 1;
    o.volumnLeft = left;
    o.custom = custom;
    return o;
}

// Opened without text mode, so the CRLFs reach the comparison untouched. A file that cannot be
// opened yields a marker that matches no expected content, whereas an empty array could pass for
// an empty file.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestOrderFile : public QObject
{
    Q_OBJECT
private slots:
    void exactBytes();
    void aFailedWriteKeepsTheOldFile();
    void readsLinesOfEitherEnding();
    void lines_data();
    void lines();
    void placeable_data();
    void placeable();
};

void TestOrderFile::exactBytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("order.csv"));
    QMap<QString, QList<MRVOrderModel>> orders;
    // "1001" sorts before "901" as text.
    orders[QStringLiteral("901")] = {order(QStringLiteral("rb2605"), 0, 0, 3512, 2, 1234)};
    // This order fills the fields that the plain ones leave at their defaults: hedge 1 in the
    // seventh and stop price 3800.5 in the tenth, where the others show 0 and 0.000. The negative
    // custom number must come out as -7, and 3850.25 padded to 3850.250.
    MRVOrderModel conditional = order(QStringLiteral("IF2606"), 1, 2, 3850.25, 1, -7);
    conditional.stopPrice = 3800.5;
    conditional.hedgeType = 1;
    orders[QStringLiteral("1001")] = {conditional, order(QStringLiteral("rb2605"), 1, 1, 3600.1, 5, 9)};
    // The map's keys give the order of the traders; within trader 1001 the two orders come out as
    // they were listed.
    const QStringList lines = MRVOrderFile::formatLines(orders);
    QVERIFY(MRVOrderFile::write(path, lines));
    QCOMPARE(contentOf(path), QByteArray("1001,IF2606,1,2,3850.250,1,1,-7,49,3800.500,50\r\n"
                                         "1001,rb2605,1,1,3600.100,5,0,9,49,0.000,50\r\n"
                                         "901,rb2605,0,0,3512.000,2,0,1234,49,0.000,50"));
    // One order: no line end at all. An existing file is replaced whole.
    QVERIFY(MRVOrderFile::write(path, {lines.last()}));
    QCOMPARE(contentOf(path), QByteArray("901,rb2605,0,0,3512.000,2,0,1234,49,0.000,50"));
}

void TestOrderFile::aFailedWriteKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("order.csv"));
    QVERIFY(MRVOrderFile::write(path, {QStringLiteral("old")}));
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner)); // no new file may be made
    // The result is kept and not verified on the spot: a failing QVERIFY returns at once and would
    // leave the directory read-only, so that QTemporaryDir could not clear it.
    const bool written = MRVOrderFile::write(path, {QStringLiteral("new")});
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A user such as root can create files in spite of the mode bits; then no failure was provoked
    // and there is nothing to check.
    if (written)
        QSKIP("the directory's permissions do not hold for this user");
    QCOMPARE(contentOf(path), QByteArray("old"));
    // A missing parent directory is a failure too: write does not create it.
    QVERIFY(!MRVOrderFile::write(dir.filePath(QStringLiteral("missing/order.csv")), {QStringLiteral("x")}));
}

void TestOrderFile::readsLinesOfEitherEnding()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Opened in binary mode above so the mix stays as typed: a CRLF, an empty line, a bare LF, a
    // line of one blank and a last line without an end. The empty line is dropped, the blank one
    // is kept as " ", and "d" still counts, which gives four lines.
    f.write("a,b\r\n\r\nc\n \nd");
    f.close();
    QStringList lines;
    QVERIFY(MRVOrderFile::readLines(path, &lines));
    QCOMPARE(lines, (QStringList{"a,b", "c", " ", "d"}));
    QVERIFY(!MRVOrderFile::readLines(dir.filePath(QStringLiteral("none.csv")), &lines));
}

// From "price abc" to "no instrument" each row breaks one field of an otherwise acceptable line,
// so a wrong result points at one check.
void TestOrderFile::lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("accepted");
    const QString good = QStringLiteral("901,rb2605,0,2,3512.000,2,0,1234,49,0.000,50");
    QTest::newRow("good") << good << true;
    // A price of -12 is accepted while 0 is refused further down, so the price check cannot simply
    // demand a positive number.
    QTest::newRow("combination at a negative spread") << QStringLiteral("901,SP m2605&m2609,1,0,-12.000,1,0,1,49,0.000,50") << true;
    // Hedge 5 passes and 3 does not, so the accepted values are not one unbroken range. Prices
    // without decimals are read as well, although writing always puts three.
    QTest::newRow("hedge 5") << QStringLiteral("901,rb2605,0,0,3512,1,5,1,49,0,50") << true;
    // The trailing comma adds an empty twelfth field; empty fields count.
    QTest::newRow("12 fields") << good + QLatin1Char(',') << false;
    QTest::newRow("2 fields") << QStringLiteral("901,rb2605") << false;
    QTest::newRow("price abc") << QStringLiteral("901,rb2605,0,0,abc,1,0,1,49,0.000,50") << false;
    QTest::newRow("price 0") << QStringLiteral("901,rb2605,0,0,0,1,0,1,49,0.000,50") << false;
    QTest::newRow("price without a value") << QStringLiteral("901,rb2605,0,0,100000000,1,0,1,49,0.000,50") << false;
    QTest::newRow("comma decimal") << QStringLiteral("901,rb2605,0,0,3512;5,1,0,1,49,0.000,50") << false;
    QTest::newRow("direction 7") << QStringLiteral("901,rb2605,7,0,3512,1,0,1,49,0.000,50") << false;
    QTest::newRow("offset 3") << QStringLiteral("901,rb2605,0,3,3512,1,0,1,49,0.000,50") << false;
    QTest::newRow("hedge 3") << QStringLiteral("901,rb2605,0,0,3512,1,3,1,49,0.000,50") << false;
    QTest::newRow("volume 0") << QStringLiteral("901,rb2605,0,0,3512,0,0,1,49,0.000,50") << false;
    QTest::newRow("volume 1.5") << QStringLiteral("901,rb2605,0,0,3512,1.5,0,1,49,0.000,50") << false;
    QTest::newRow("unused field not a number") << QStringLiteral("901,rb2605,0,0,3512,1,0,x,49,0.000,50") << false;
    QTest::newRow("no instrument") << QStringLiteral("901,,0,0,3512,1,0,1,49,0.000,50") << false;
    // readLines hands on a line of blanks, so parseLine has to refuse it.
    QTest::newRow("blanks only") << QStringLiteral("   ") << false;
}

void TestOrderFile::lines()
{
    QFETCH(QString, line);
    QFETCH(bool, accepted);
    MRVOrderFile::Line parsed;
    QCOMPARE(MRVOrderFile::parseLine(line, &parsed), accepted);
    // Field values are compared for one row only. The tag is wrapped in a QByteArray because
    // comparing two char pointers would compare addresses, not text.
    if (QByteArray(QTest::currentDataTag()) == "good") {
        QCOMPARE(parsed.traderId, QStringLiteral("901"));
        QCOMPARE(parsed.instrumentId, QStringLiteral("rb2605"));
        QCOMPARE(parsed.offset, 2); // the caller decides what a close-today order becomes
        QCOMPARE(parsed.price, 3512.0);
        QCOMPARE(parsed.volume, 2);
    }
}

void TestOrderFile::placeable_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("refusal"); // empty: placed
    QTest::newRow("good") << "901,rb2605,0,2,3512.000,2,0,1234,49,0.000,50" << "";
    QTest::newRow("blanks around the ids") << " 901 , rb2605 ,0,2,3512.000,2,0,1234,49,0.000,50" << "";
    // 3450.2 is 17251 ticks of 0.2, but the tick is set from 0.2f, which lies slightly above 0.2,
    // so a plain division gives about 17250.9997. The grid check must let such rounding pass and
    // still refuse the 3450.202 below, which is 0.01 of a tick off.
    QTest::newRow("on a grid of 0.2") << "901,IF2606,0,0,3450.200,1,0,1,49,0.000,50" << "";
    QTest::newRow("unknown instrument") << "901,zz2609,0,0,3512.000,1,0,1,49,0.000,50" << "合约zz2609不存在";
    QTest::newRow("between two ticks") << "901,rb2605,0,0,3512.500,1,0,1,49,0.000,50" << "价格3512.5不在最小变动价位上";
    QTest::newRow("a hundredth of a tick off") << "901,IF2606,0,0,3450.202,1,0,1,49,0.000,50"
                                               << "价格3450.202不在最小变动价位上";
    QTest::newRow("more lots than a window takes") << "901,rb2605,0,0,3512.000,10001,0,1,49,0.000,50"
                                                   << "手数10001超过了单笔上限10000";
}

// A line is placed only as the order windows would place it; a refusal names why.
void TestOrderFile::placeable()
{
    QFETCH(QString, line);
    QFETCH(QString, refusal);
    InstrumentExData rb;
    rb.exchangeID = QStringLiteral("SHFE");
    rb.productID = QStringLiteral("rb");
    rb.instrumentID = QStringLiteral("rb2605");
    rb.volumeMultiple = 10;
    InstrumentExData ifx;
    ifx.exchangeID = QStringLiteral("CFFEX");
    ifx.productID = QStringLiteral("IF");
    ifx.instrumentID = QStringLiteral("IF2606");
    ifx.volumeMultiple = 300;
    // The instruments must be loaded before the id is resolved below. zz2609 is not among them,
    // which its row relies on.
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({rb, ifx});
    MRVProductModel prb;
    prb.m_exchangeID = QStringLiteral("SHFE");
    prb.m_productID = QStringLiteral("rb");
    prb.m_priceTick = 1;
    MRVProductModel pif;
    pif.m_exchangeID = QStringLiteral("CFFEX");
    pif.m_productID = QStringLiteral("IF");
    pif.m_priceDecimals = 1;
    pif.m_priceTick = 0.2f;
    MRVQuoteProductManager::getInstance()->setProductModel({prb, pif});
    MRVOrderFile::Line parsed;
    // Each row must parse, also those refused later: the tick grid, the lot limit and the
    // instrument's existence are left to refusal().
    QVERIFY(MRVOrderFile::parseLine(line, &parsed));
    QCOMPARE(parsed.traderId, QStringLiteral("901"));
    // The caller sets `instrument` from the parsed id before it asks refusal().
    parsed.instrument = MRVInstrumentResolver::resolve(parsed.instrumentId);
    QCOMPARE(MRVOrderFile::refusal(parsed), refusal);
}

QTEST_MAIN(TestOrderFile)
#include "tst_orderfile.moc"
