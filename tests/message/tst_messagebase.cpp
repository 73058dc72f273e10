/*
 * Checks the message framework from both ends with two small probe classes and the real push
 * messages. Encoding goes from a probe through its base's encodeRequest into a byte writer, and
 * the whole frame is compared as hex. Decoding feeds hand-written bytes to decodeResponse and then
 * looks at the decode result, the fields read so far and the captured log lines. The log checks
 * need the file log's line format, so initTestCase sets up the workspace and logging before the
 * other tests run. The last test covers the reply frame header on its own.
 */
#include "message/mrvframeheader.h"
#include "message/mrvmessagebase.h"
#include "message/quote/mrvquotemessagebase.h"
#include "message/quote/mrvquotepushcombinationquotemessage.h"
#include "message/quote/mrvquotepushcombinationstatusmessage.h"
#include "message/quote/mrvquotepushinstrumentstatusmessage.h"
#include "message/quote/mrvquotepushoptionquotemessage.h"
#include "message/quote/mrvquotepushquotemessage.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "util/mrvlogging.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {
// A quote message with an optional string body that reads back an int32 and a string.
class QuoteProbe : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    // The constructor text goes out in the request, while the public text member holds what a
    // reply brought in, so one probe can serve both directions without mixing them.
    QuoteProbe(qint8 command, qint32 session, QString text = QString())
        : MRVQuoteMessageBase(command, session)
        , m_text(std::move(text))
    {
    }
    QString toString() override { return QStringLiteral("QuoteProbe"); }
    qint32 number = 0;
    QString fixed;
    QString text;

protected:
    // Reads four bytes, then six, then a length-prefixed string. It ignores the error id, so a
    // reply with error 5 still has its body read, unlike in TradeProbe. Fields are assigned one by
    // one, which lets a test see how far a short body got.
    bool decodeResponseExecute(MRVByteBufReader &reader) override
    {
        number = readInt32(reader);
        fixed = readFixedString(reader, 6);
        text = readString(reader);
        return true;
    }
    void encodeRequestExecute(MRVByteBufWriter &writer) override
    {
        // The default QString is null and means no body at all. An empty but non-null text would
        // still write its field, so isNull cannot be swapped for isEmpty.
        if (!m_text.isNull())
            writeFixedString(writer, m_text, 6);
    }

private:
    QString m_text;
};

// Counterpart of QuoteProbe on the other base, whose request header has one more byte, and with an
// error check ahead of the body.
class TradeProbe : public MRVMessageBase
{
    Q_OBJECT
public:
    TradeProbe(qint8 command, qint32 session, QString text = QString())
        : MRVMessageBase(command, session)
        , m_text(std::move(text))
    {
    }
    QString toString() override { return QStringLiteral("TradeProbe"); }
    QString text;

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override
    {
        // Must come before the first read: a refused reply may have an empty body, and reading it
        // would log a short-body failure instead of the refusal.
        if (m_errorID != 0)
            return refuseErrorID();
        text = readString(reader);
        return true;
    }
    void encodeRequestExecute(MRVByteBufWriter &writer) override
    {
        if (!m_text.isNull())
            writeString(writer, m_text);
    }

private:
    QString m_text;
};

// One overload per base. The fallback text cannot equal an expected frame, so a failed encode
// shows up as a readable mismatch in the row that caused it.
QByteArray encode(MRVQuoteMessageBase &m)
{
    MRVByteBufWriter w;
    if (!m.encodeRequest(w))
        return "encode failed";
    return w.toByteArray();
}

QByteArray encode(MRVMessageBase &m)
{
    MRVByteBufWriter w;
    if (!m.encodeRequest(w))
        return "encode failed";
    return w.toByteArray();
}
} // namespace

class TestMessageBase : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void requestFrames_data();
    void requestFrames();
    void decodeKeepsHeaderAndReadsBody();
    void shortBodyIsALoggedFailure();
    void refuseAndLog();
    void pushRefusalNamesItsOwnSource_data();
    void pushRefusalNamesItsOwnSource();
    void frameHeader_data();
    void frameHeader();

private:
    std::unique_ptr<TestWorkspace> m_workspace;
};

void TestMessageBase::initTestCase()
{
    // The file log's line format, which shows where each line was written.
    m_workspace = std::make_unique<TestWorkspace>();
    // The workspace is a member, so it outlives this function and stays in place for the tests
    // that follow.
    QVERIFY(m_workspace->isValid());
    QVERIFY(initLogging(0, nullptr));
}

void TestMessageBase::requestFrames_data()
{
    QTest::addColumn<QByteArray>("actual");
    QTest::addColumn<QByteArray>("expected");
    QuoteProbe heartbeat(120, 7);
    // The quote header is nine bytes: command 0x78 (120), session 00000007, body length 00000000.
    QTest::newRow("quote, no body") << encode(heartbeat) << QByteArray::fromHex("780000000700000000");
    TradeProbe trade(11, 7);
    // The trade header is ten bytes, with 04 between the command 0x0b (11) and the session.
    QTest::newRow("trade, no body") << encode(trade) << QByteArray::fromHex("0b040000000700000000");
    TradeProbe tradeText(11, 7, QStringLiteral("ab"));
    // The body length 4 counts the string's own two-byte prefix: 0002 plus the two letters.
    QTest::newRow("trade, string body")
        << encode(tradeText) << QByteArray::fromHex("0b040000000700000004") + QByteArray::fromHex("00026162");
    QuoteProbe fixed(1, 2, QStringLiteral("rb25"));
    // A fixed text has no length prefix. The four characters are padded with zeros to six bytes,
    // which is also the body length in the header.
    QTest::newRow("quote, fixed text")
        << encode(fixed) << QByteArray::fromHex("010000000200000006") + QByteArray("rb25\0\0", 6);
    // Command 129 does not fit a signed byte and is held as -127, yet it must leave as the single
    // byte 0x81 and not disturb the session after it.
    QuoteProbe negative(char(0x81), 0);
    QTest::newRow("quote, command 129") << encode(negative) << QByteArray::fromHex("810000000000000000");
}

void TestMessageBase::requestFrames()
{
    QFETCH(QByteArray, actual);
    QFETCH(QByteArray, expected);
    QCOMPARE(actual.toHex(' '), expected.toHex(' '));
}

void TestMessageBase::decodeKeepsHeaderAndReadsBody()
{
    // Thirteen bytes: 0x2a is 42, the explicit size 6 takes just "abcdef" from the literal, and
    // 0001 6b is a one-character string.
    const QByteArray body = QByteArray::fromHex("0000002a") + QByteArray("abcdefgh", 6) + QByteArray::fromHex("00016b");
    MRVByteBufReader r(body.constData(), quint32(body.size()));
    QuoteProbe m(120, 0);
    m.decodeResponse(120, 3, 5, r);
    QVERIFY(m.getDecodeResult());
    QCOMPARE(m.getOpcode(), qint8(120));
    QCOMPARE(m.getHeaderFlag(), qint8(3));
    QCOMPARE(m.getErrorID(), qint8(5));
    QCOMPARE(m.number, 42);
    QCOMPARE(m.fixed, QStringLiteral("abcdef"));
    QCOMPARE(m.text, QStringLiteral("k"));

    // The fixed text ends at its first zero byte, so the padding does not become part of the
    // string; the 0000 after it is an empty string.
    const QByteArray zeroPadded = QByteArray::fromHex("00000001") + QByteArray("ab\0\0\0\0", 6) + QByteArray::fromHex("0000");
    MRVByteBufReader r2(zeroPadded.constData(), quint32(zeroPadded.size()));
    QuoteProbe m2(120, 0);
    m2.decodeResponse(120, 0, 0, r2);
    QCOMPARE(m2.fixed, QStringLiteral("ab"));
}

void TestMessageBase::shortBodyIsALoggedFailure()
{
    LogCapture log;
    // The int32 is there; the body ends in the middle of the fixed text.
    const QByteArray body = QByteArray::fromHex("0000000961");
    MRVByteBufReader r(body.constData(), quint32(body.size()));
    QuoteProbe m(50, 9);
    m.decodeResponse(50, 0, 0, r);
    QVERIFY(!m.getDecodeResult());
    QCOMPARE(m.number, 9); // what was read before the failure stays
    QVERIFY2(log.contains(QStringLiteral(
                 "在解析message时发生了错误。e=需要读取6字节数据，当前读位置为4, 最大长度为5,commandid=50,sessionid=9")),
             qPrintable(log.lines().join('\n')));

    // The prefix promises five bytes but one follows. The failure is reported from position 2,
    // after the prefix, in a body of 3.
    const QByteArray cut = QByteArray::fromHex("000561");
    MRVByteBufReader r2(cut.constData(), quint32(cut.size()));
    TradeProbe t(11, 7);
    t.decodeResponse(11, 0, 0, r2);
    QVERIFY(!t.getDecodeResult());
    QVERIFY(log.contains(QStringLiteral("e=需要读取5字节数据，当前读位置为2, 最大长度为3,commandid=11,sessionid=7")));

    // Each base writes the guard's line from its own source.
    const QStringList lines = log.lines();
    // Exactly one line per failure, and the path in front of the line number tells the two bases
    // apart. The number itself is left open so that edits to those sources don't break the test.
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral(
                              R"( ERROR message/quote/mrvquotemessagebase:\d+ 在解析message时发生了错误。e=.*,commandid=50,sessionid=9$)")))
                 .size(),
             1);
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral(
                              R"( ERROR message/mrvmessagebase:\d+ 在解析message时发生了错误。e=.*,commandid=11,sessionid=7$)")))
                 .size(),
             1);
}

void TestMessageBase::refuseAndLog()
{
    LogCapture log;
    MRVByteBufReader empty;
    TradeProbe t(11, 7);
    // Error id 3 with an empty body: the log line has to name the concrete class, TradeProbe,
    // although the check is inherited.
    t.decodeResponse(11, 0, 3, empty);
    QVERIFY(!t.getDecodeResult());
    QVERIFY(log.contains(QStringLiteral("TradeProbe返回值errorID错误，其值为3")));
}

// Lets a test table hold these messages. Table values must be copyable, hence shared_ptr and not
// unique_ptr.
Q_DECLARE_METATYPE(std::shared_ptr<MRVQuoteMessageBase>)

// Pushes that share a base still write their errorID line from their own source.
void TestMessageBase::pushRefusalNamesItsOwnSource_data()
{
    QTest::addColumn<std::shared_ptr<MRVQuoteMessageBase>>("message");
    QTest::addColumn<QString>("source");
    QTest::newRow("quote") << std::shared_ptr<MRVQuoteMessageBase>(std::make_shared<MRVQuotePushQuoteMessage>(1))
                           << QStringLiteral("mrvquotepushquotemessage");
    QTest::newRow("option") << std::shared_ptr<MRVQuoteMessageBase>(std::make_shared<MRVQuotePushOptionQuoteMessage>(1))
                            << QStringLiteral("mrvquotepushoptionquotemessage");
    QTest::newRow("combination")
        << std::shared_ptr<MRVQuoteMessageBase>(std::make_shared<MRVQuotePushCombinationQuoteMessage>(1))
        << QStringLiteral("mrvquotepushcombinationquotemessage");
    QTest::newRow("instrument status")
        << std::shared_ptr<MRVQuoteMessageBase>(std::make_shared<MRVQuotePushInstrumentStatusMessage>(1))
        << QStringLiteral("mrvquotepushinstrumentstatusmessage");
    QTest::newRow("combination status")
        << std::shared_ptr<MRVQuoteMessageBase>(std::make_shared<MRVQuotePushCombinationStatusMessage>(1))
        << QStringLiteral("mrvquotepushcombinationstatusmessage");
}

void TestMessageBase::pushRefusalNamesItsOwnSource()
{
    QFETCH(std::shared_ptr<MRVQuoteMessageBase>, message);
    QFETCH(QString, source);
    LogCapture log;
    MRVByteBufReader empty;
    // The reader is empty, so a message that read its body before looking at the error id would
    // log a different line and fail the match below.
    message->decodeResponse(message->getCommandId(), 0, 3, empty);
    QVERIFY(!message->getDecodeResult());
    const QString line = QStringLiteral(R"( ERROR message/quote/%1:\d+ %2返回值errorID错误，其值为3$)")
                             .arg(source, QString::fromLatin1(message->metaObject()->className()));
    QCOMPARE(log.lines().filter(QRegularExpression(line)).size(), 1);
}

void TestMessageBase::frameHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    using S = MRVFrameHeader::Status;
    // Seven bytes: three single ones, then the body length as a big-endian int32, here 0x14 or 20.
    // A complete frame is therefore 27 bytes.
    const QByteArray header20 = QByteArray::fromHex("78000000000014");
    QTest::newRow("header cut") << QByteArray::fromHex("780000000000") << int(S::NeedMore);
    QTest::newRow("20 promised, 10 there") << header20.left(7) + QByteArray(10, 'x') << int(S::NeedMore);
    QTest::newRow("all 27 there") << header20.left(7) + QByteArray(20, 'x') << int(S::Complete);
    QTest::newRow("empty body") << QByteArray::fromHex("32000300000000") << int(S::Complete);
    QTest::newRow("negative length") << QByteArray::fromHex("780000ffffffff") << int(S::Invalid);
    // 0x01000000 is exactly 16 MiB and still accepted, so the parser waits for the body; one more
    // byte in the length is Invalid straight away.
    QTest::newRow("16 MiB, waits") << QByteArray::fromHex("78000001000000") << int(S::NeedMore);
    QTest::newRow("beyond 16 MiB") << QByteArray::fromHex("78000001000001") << int(S::Invalid);
}

void TestMessageBase::frameHeader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    MRVFrameHeader header;
    // The status is compared as int because the table column is declared as int.
    QCOMPARE(int(MRVFrameHeader::parse(bytes.constData(), bytes.size(), header)), status);
}

QTEST_GUILESS_MAIN(TestMessageBase)
#include "tst_messagebase.moc"
