/*
 * Checks the byte format shared by the buffer writer and reader, and how byte blocks hold their
 * memory. Numbers are big-endian, and a string is an int16 count of its UTF-8 bytes followed by
 * those bytes. Fixed hex rows pin the writer's output, round trips then run that output through
 * the reader, and hand-made bytes drive the reader into short or odd input. The tests also fix
 * what a failed call leaves behind: a refused read or move does not advance the cursor.
 */
#include "support/logcapture.h"
#include "util/mrvbyteblock.h"
#include "util/mrvbytebufreader.h"
#include "util/mrvbytebufwriter.h"

#include <QtTest>

class TestByteBuffers : public QObject
{
    Q_OBJECT
private slots:
    void writerGoldenBytes_data();
    void writerGoldenBytes();
    void numbersRoundTrip();
    void readPastEndThrowsAndKeepsCursor();
    void readerWithoutDataThrows();
    void strings_data();
    void strings();
    void writerGrowth();
    void setWritePosBounds();
    void orderPrices_data();
    void orderPrices();
    void byteBlockCopies();
    void readBytesCopiesOut();
};

void TestByteBuffers::writerGoldenBytes_data()
{
    QTest::addColumn<QByteArray>("actual");
    QTest::addColumn<QByteArray>("expected");
    {
        MRVByteBufWriter w;
        w.writeInt8(100).writeInt32(0).writeString(QStringLiteral("abc"));
        // 1 byte for the int8, 4 for the int32, 2 for the string's length and 3 for its text make
        // 10.
        QCOMPARE(w.getWritePos(), 10);
        QCOMPARE(w.getCapacity(), 1024u);
        QTest::newRow("int8 int32 string") << w.toByteArray() << QByteArray::fromHex("64000000000003616263");
    }
    {
        MRVByteBufWriter w;
        w.writeFloat(1.0f);
        QTest::newRow("float 1.0") << w.toByteArray() << QByteArray::fromHex("3f800000");
    }
    {
        MRVByteBufWriter w;
        w.writeDouble(1.0);
        QTest::newRow("double 1.0") << w.toByteArray() << QByteArray::fromHex("3ff0000000000000");
    }
    {
        MRVByteBufWriter w;
        w.writeInt16(-2);
        QTest::newRow("int16 -2") << w.toByteArray() << QByteArray::fromHex("fffe");
    }
    {
        MRVByteBufWriter w;
        w.writeString(QString());
        QTest::newRow("empty string") << w.toByteArray() << QByteArray::fromHex("0000");
    }
    {
        MRVByteBufWriter w;
        // The length is 3 although the text has one character, because it counts UTF-8 bytes.
        w.writeInt64(-1).writeString(QStringLiteral("中"));
        QTest::newRow("int64 -1 and utf8") << w.toByteArray()
                                          << QByteArray::fromHex("ffffffffffffffff0003e4b8ad");
    }
}

void TestByteBuffers::writerGoldenBytes()
{
    QFETCH(QByteArray, actual);
    QFETCH(QByteArray, expected);
    QCOMPARE(actual.toHex(' '), expected.toHex(' '));
}

void TestByteBuffers::numbersRoundTrip()
{
    MRVByteBufWriter w;
    // The smallest int8 and int16 and an int64 beyond 32 bits show a lost sign or a cut upper
    // half. The fractions below are exact in binary, so the conversion itself adds no rounding.
    w.writeInt8(-128).writeInt16(-32768).writeInt32(-123456789).writeInt64(Q_INT64_C(-9000000000000));
    w.writeFloat(3512.5f).writeDouble(-0.125).writeString(QStringLiteral("rb2505"));
    const QByteArray bytes = w.toByteArray();
    MRVByteBufReader r(bytes.constData(), quint32(bytes.size()));
    qint8 i8;
    qint16 i16;
    qint32 i32;
    qint64 i64;
    float f;
    double d;
    QString s;
    r.readInt8(i8).readInt16(i16).readInt32(i32).readInt64(i64).readFloat(f).readDouble(d).readString(s);
    QCOMPARE(i8, qint8(-128));
    QCOMPARE(i16, qint16(-32768));
    QCOMPARE(i32, -123456789);
    QCOMPARE(i64, Q_INT64_C(-9000000000000));
    QCOMPARE(f, 3512.5f);
    QCOMPARE(d, -0.125);
    QCOMPARE(s, QStringLiteral("rb2505"));
    // Nothing left over means that the reader took as many bytes for each type as the writer put
    // out.
    QCOMPARE(r.remaining(), 0u);
}

void TestByteBuffers::readPastEndThrowsAndKeepsCursor()
{
    const QByteArray bytes = QByteArray::fromHex("0102030405");
    MRVByteBufReader r(bytes.constData(), 5);
    qint16 skip;
    r.readInt16(skip);
    qint32 value = 77;
    try {
        // The cursor is at 2 of 5, so 3 bytes remain where 4 are needed. The exception reports the
        // whole need of 4, not the missing 1.
        r.readInt32(value);
        QFAIL("no exception");
    } catch (const MRVByteBufReadException &e) {
        QCOMPARE(e.needed(), 4);
        QCOMPARE(e.position(), 2);
        QCOMPARE(e.maxLength(), 5);
    }
    // A failed read must not touch its target, so the 77 from before the call is still there.
    QCOMPARE(value, 77);
    QCOMPARE(r.getReadPos(), 2u);
    // The end itself is no valid target: with 5 bytes the last allowed position is 4, although
    // plain reading may bring the cursor to 5.
    QVERIFY(!r.setReadPos(5));
    QVERIFY(r.setReadPos(4));
    QCOMPARE(r.getReadPos(), 4u);
}

void TestByteBuffers::readerWithoutDataThrows()
{
    MRVByteBufReader r;
    qint8 v;
    try {
        r.readInt8(v);
        QFAIL("no exception");
    } catch (const MRVByteBufReadException &e) {
        // A reader without data reports -1 for both position and length, which sets it apart from
        // one that has reached its end.
        QCOMPARE(e.toString(), QStringLiteral("需要读取1字节数据，当前读位置为-1, 最大长度为-1"));
    }
}

void TestByteBuffers::strings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("endPos");
    QTest::addColumn<int>("throwsNeeded"); // 0: no throw

    // The trailing ff must stay unread, so the cursor stops right behind the length field.
    QTest::newRow("zero length") << QByteArray::fromHex("0000ff") << QString() << 2 << 0;
    // ffff is -1 as an int16 and counts as an empty string, not as 65535 bytes.
    QTest::newRow("negative length") << QByteArray::fromHex("ffff41") << QString() << 2 << 0;
    QTest::newRow("utf8") << QByteArray::fromHex("0003e4b8ad") << QStringLiteral("中") << 5 << 0;
    // The length field is consumed before the text is found short, so the cursor stays at 2 and
    // not at 0, and the need reported is the 5 promised bytes.
    QTest::newRow("promises more") << QByteArray::fromHex("0005616263") << QString() << 2 << 5;
    QTest::newRow("length field cut") << QByteArray::fromHex("00") << QString() << 0 << 2;
}

void TestByteBuffers::strings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(int, endPos);
    QFETCH(int, throwsNeeded);
    MRVByteBufReader r(bytes.constData(), quint32(bytes.size()));
    QString out;
    // Stays 0 when nothing is thrown, so one comparison covers the rows with and without an
    // exception.
    int needed = 0;
    try {
        r.readString(out);
    } catch (const MRVByteBufReadException &e) {
        needed = e.needed();
    }
    QCOMPARE(needed, throwsNeeded);
    QCOMPARE(out, text);
    QCOMPARE(int(r.getReadPos()), endPos);
}

void TestByteBuffers::writerGrowth()
{
    MRVByteBufWriter w;
    for (int i = 0; i < 1023; ++i)
        w.writeInt8(qint8(i));
    QCOMPARE(w.getCapacity(), 1024u);
    // The 1024th byte would still fit, yet the buffer grows: the writer keeps the write position
    // below the capacity. setWritePosBounds() checks the same rule.
    w.writeInt8(qint8(1023));
    QCOMPARE(w.getCapacity(), 2048u);
    const QByteArray bytes = w.toByteArray();
    QCOMPARE(bytes.size(), 1024);
    for (int i = 0; i < 1024; ++i)
        QCOMPARE(bytes.at(i), char(qint8(i)));

    // One byte of capacity left, then a string of 1024 UTF-8 bytes: one growth step of 2048.
    MRVByteBufWriter s;
    for (int i = 0; i < 1023; ++i)
        s.writeInt8(1);
    const QString text(1024, QLatin1Char('x'));
    s.writeString(text);
    // 1023 + 2 + 1024 = 2049 bytes are needed. Growing by 1024 would give 2048, one too few, so
    // the step is 2048 and the capacity 3072.
    QCOMPARE(s.getCapacity(), 1024u + 2048u);
    QCOMPARE(s.getWritePos(), 1023 + 2 + 1024);
    QCOMPARE(s.toByteArray().mid(1023 + 2), text.toUtf8());

    // Texts beyond the int16 length field are cut at a character boundary.
    MRVByteBufWriter big;
    big.writeString(QString(20000, QChar(0x4e2d)));
    MRVByteBufReader r(big.data(), quint32(big.getWritePos()));
    QString back;
    r.readString(back);
    // Each character takes 3 bytes and the length field holds at most 32767. 10922 characters make
    // 32766 bytes; the one byte left over would be a broken piece of the next character.
    QCOMPARE(back, QString(10922, QChar(0x4e2d)));
}

void TestByteBuffers::setWritePosBounds()
{
    // Has to exist before the refused call, or its message would not be captured.
    LogCapture log;
    MRVByteBufWriter w;
    w.writeInt32(5);
    QVERIFY(!w.setWritePos(1024));
    QCOMPARE(w.getWritePos(), 4);
    QVERIFY(log.contains(QStringLiteral("参数错误。pos=1024, maxLength=1024")));
    // A move ahead of the 4 written bytes is allowed as long as it stays below the capacity.
    QVERIFY(w.setWritePos(1023));
    QCOMPARE(w.getWritePos(), 1023);
}

void TestByteBuffers::orderPrices_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<qint64>("wire");
    // Prices travel as an int64 of ten-thousandths. The double nearest to 2.01 lies slightly below
    // it, so cutting off the product with 10000 could give 20099; the row demands rounding to
    // 20100.
    QTest::newRow("2.01") << 2.01 << Q_INT64_C(20100);
    QTest::newRow("90.07") << 90.07 << Q_INT64_C(900700);
    QTest::newRow("3512.5") << 3512.5 << Q_INT64_C(35125000);
    QTest::newRow("0.0001") << 0.0001 << Q_INT64_C(1);
    QTest::newRow("negative spread") << -1.23 << Q_INT64_C(-12300);
    QTest::newRow("zero") << 0.0 << Q_INT64_C(0);
}

void TestByteBuffers::orderPrices()
{
    QFETCH(double, price);
    QFETCH(qint64, wire);
    MRVByteBufWriter w;
    w.writePrice(price);
    MRVByteBufReader r(w.data(), quint32(w.getWritePos()));
    qint64 back = 0;
    r.readInt64(back);
    QCOMPARE(back, wire);
}

void TestByteBuffers::byteBlockCopies()
{
    char raw[3] = {1, 2, 3};
    // Without ownership the block only points at raw, and so does its copy; raw has to outlive
    // both.
    const MRVByteBlock shared(3, raw, false);
    const MRVByteBlock sharedCopy(shared);
    QVERIFY(!sharedCopy.isOwned());
    QVERIFY(sharedCopy.bytes() == raw);

    const MRVByteBlock owned(3, raw, true);
    MRVByteBlock ownedCopy(owned);
    QVERIFY(ownedCopy.isOwned());
    // An owning block must copy its bytes, since two blocks with one pointer would both free it.
    QVERIFY(ownedCopy.bytes() != owned.bytes());
    QCOMPARE(ownedCopy.toByteArray(), QByteArray(raw, 3));

    ownedCopy = shared; // frees its own copy first
    QVERIFY(!ownedCopy.isOwned());
    // The reference makes the self-assignment less obvious to the compiler, which may warn about a
    // plain one.
    MRVByteBlock &self = ownedCopy;
    ownedCopy = self;
    QCOMPARE(ownedCopy.toByteArray(), QByteArray(raw, 3));

    // With no source, an owning block starts as zeros instead of reading from null.
    const MRVByteBlock zeroFilled(4, nullptr, true);
    QCOMPARE(zeroFilled.toByteArray(), QByteArray(4, '\0'));
}

void TestByteBuffers::readBytesCopiesOut()
{
    const QByteArray bytes = QByteArray::fromHex("0a0b0c0d");
    MRVByteBufReader r(bytes.constData(), 4);
    // The block's length says how many bytes to read. It starts without memory and must end up
    // owning a copy.
    MRVByteBlock block(3, nullptr, false);
    r.readBytes(block);
    QVERIFY(block.isOwned());
    QCOMPARE(block.toByteArray(), QByteArray::fromHex("0a0b0c"));
    // One byte is left and two are asked for, so the read throws and the cursor stays at 3.
    MRVByteBlock tooLong(2, nullptr, false);
    QVERIFY_EXCEPTION_THROWN(r.readBytes(tooLong), MRVByteBufReadException);
    QCOMPARE(r.getReadPos(), 3u);
}

QTEST_GUILESS_MAIN(TestByteBuffers)
#include "tst_bytebuffers.moc"
