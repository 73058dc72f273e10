// The terminal's quote messages against bodies written by the simulated server's own encoders,
// so that a mistake on one side is not mirrored on the other.
#include "message/quote/mrvfetchbackupquotemessage.h"
#include "message/quote/mrvfetchquotemessage.h"
#include "message/quote/mrvquotegetexchangemessage.h"
#include "message/quote/mrvquotegetinstrumentexmessage.h"
#include "message/quote/mrvquotegetinstrumentmessage.h"
#include "message/quote/mrvquotegetmaininstrumentmessage.h"
#include "message/quote/mrvquotegetnightinstrumentmessage.h"
#include "message/quote/mrvquotegetoptioninstrumentmessage.h"
#include "message/quote/mrvquotegetproductmessage.h"
#include "message/quote/mrvquoteheartbeatmessage.h"
#include "message/quote/mrvquoteloginmessage.h"
#include "message/quote/mrvquotepushcombinationquotemessage.h"
#include "message/quote/mrvquotepushcombinationstatusmessage.h"
#include "message/quote/mrvquotepushinstrumentstatusmessage.h"
#include "message/quote/mrvquotepushoptionquotemessage.h"
#include "message/quote/mrvquotepushquotemessage.h"
#include "message/quote/mrvquoteregistmessage.h"
#include "message/quote/mrvquoteregistnoimplmessage.h"
#include "sim/quotemessages.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"

#include "util/mrvstringutil.h"

#include <QtTest>
#include <functional>
#include <memory>

using namespace sim;

namespace {
// The result of encodeRequest is not checked here; a failed encode shows up as wrong bytes in the
// comparison that follows.
QByteArray encode(MRVQuoteMessageBase &m)
{
    MRVByteBufWriter w;
    m.encodeRequest(w);
    return w.toByteArray();
}

// Takes the command id from the message itself, so one helper serves the whole matrix. The reader
// gets a pointer into the body and its size, and both last until the call returns. The message can
// be decoded again, which several tests do to check that old items are replaced.
void decode(MRVQuoteMessageBase &m, const QByteArray &body, qint8 errorID = 0)
{
    MRVByteBufReader r(body.constData(), quint32(body.size()));
    m.decodeResponse(m.getCommandId(), 0, errorID, r);
}

QList<QuotePushItem> threeItems()
{
    // One item for each wire encoding: id 5 is a float, id 12 a double and id 41 an int32. They
    // take 5, 9 and 5 bytes with the id byte. The fractions are exact in binary, so the float
    // loses nothing.
    return {{5, 3500.5}, {12, 0.25}, {41, 7}};
}

// The futures form carries a time but no date, and its instrument id sits in a fixed field of ten
// bytes.
FuturesQuotePush futuresPush()
{
    FuturesQuotePush p;
    p.instrumentId = QStringLiteral("rb2505");
    p.hour = 9;
    p.minute = 30;
    p.second = 5;
    p.items = threeItems();
    return p;
}

// The option and combination pushes share this form, which adds a date and takes ids longer than
// ten characters, such as the twelve of "m2505-C-3000".
DatedQuotePush datedPush(const QString &id)
{
    DatedQuotePush p;
    p.instrumentId = id;
    p.year = 2024;
    p.month = 5;
    p.day = 6;
    p.hour = 21;
    p.minute = 0;
    p.second = 1;
    p.items = threeItems();
    return p;
}

// Nearly every field gets a value of its own, so two fields swapped between encoder and decoder
// show up. The code and the status are parameters because the tests use them to tell records
// apart.
SnapshotRecord snapshot(const QString &code, qint32 status)
{
    SnapshotRecord r;
    r.instrumentCode = code;
    r.status = status;
    r.updateTime = 93005;
    r.openPrice = 3500;
    r.highPrice = 3520;
    r.lowPrice = 3490;
    r.preClosePrice = 3495;
    r.lastPrice = 3510;
    r.volume = 1200;
    // Needs a double: at this size neighbouring floats are 4 apart, so a float would lose the .5
    // and the comparison in snapshots() would fail.
    r.turnover = 42000000.5;
    r.openInterest = 8000;
    r.preSettlementPrice = 3498;
    r.field41 = 41;
    r.field42 = 42;
    r.preOpenInterest = 7900;
    r.field91 = 91.5f;
    r.field92 = 92.5f;
    r.settlementPrice = 3505;
    r.buy1Price = 3509;
    r.buy1Volume = 11;
    r.sell1Price = 3511;
    r.sell1Volume = 12;
    return r;
}

SimInstrument instrument(const QString &id)
{
    // The name is built from the last four characters of the id, so "cu2506" also gets the "螺纹钢"
    // prefix and the product id rb. The tests compare against exactly that.
    return {QStringLiteral("SHFE"), QStringLiteral("rb"), id, QStringLiteral("螺纹钢") + id.right(4), 10};
}

SimProduct product()
{
    SimProduct p;
    p.exchangeId = QStringLiteral("SHFE");
    p.productId = QStringLiteral("rb");
    p.productName = QStringLiteral("螺纹钢");
    p.priceDecimals = 0;
    p.priceTick = 1.0f;
    p.productClass = 3;
    // The first section starts at 2100 and ends at 230 with the last value, the next-day flag, set
    // to 1. It has an end smaller than its start, so nothing may assume that start is below end.
    p.sections = {{2100, 230, 0, 1}, {900, 1015, 0, 0}};
    return p;
}

SimOption option()
{
    SimOption o;
    o.optionId = QStringLiteral("m2505-C-3000");
    o.productId = QStringLiteral("m_o");
    o.optionName = QStringLiteral("豆粕购3000");
    o.text4 = QStringLiteral("t4");
    o.text5 = QStringLiteral("t5");
    o.underlyingProductId = QStringLiteral("m");
    o.double7 = 3000;
    o.exchangeId = QStringLiteral("DCE");
    o.priceTick = 5000;
    o.double10 = 0.5;
    o.volumeMultiple = 10;
    o.int12 = 12;
    o.int13 = 13;
    // The texts run from "t14" to "t18" and the integers below from 19 to 22, each value giving
    // its own position. Checking the last of each run is enough to notice a skipped or repeated
    // field.
    for (int i = 0; i < 5; ++i)
        o.texts14to18[i] = QStringLiteral("t%1").arg(14 + i);
    for (int i = 0; i < 4; ++i)
        o.ints19to22[i] = 19 + i;
    return o;
}

// What a message does with a non-zero error id. The first two values fail the decode, with or
// without a log line. SuccessFlagOnly fails it too, for a reply that has no body. Ignore decodes
// the body as usual. decodeMatrix turns each value into its checks.
enum class ErrorRule { RefuseAndLog, RefuseSilently, SuccessFlagOnly, Ignore };

struct MatrixRow
{
    const char *name;
    // Returns a new object that the caller owns; decodeMatrix puts it into a unique_ptr at once. A
    // factory is needed because each step of the test starts from a message that has not decoded
    // anything.
    std::function<MRVQuoteMessageBase *()> make;
    // A complete, valid body. It must have no spare bytes at the end, since decodeMatrix expects
    // the decode to fail when even the last byte is missing.
    QByteArray body;
    ErrorRule rule;
};

// One row per message class. A new message belongs here with its body and its error rule, and then
// gets the full decode, the cuts and the error reply without further code. The list is built anew
// on each call, so rows are found by index and their order must not depend on anything that
// changes between calls.
QVector<MatrixRow> matrix()
{
    QuoteServerClock clock;
    clock.year = 2024;
    clock.month = 5;
    clock.day = 6;
    clock.hour = 9;
    clock.minute = 30;
    clock.second = 15;
    // Used for both status pushes, which have an encoder each.
    StatusPush status{QStringLiteral("rb2505"), 2};
    return {
        {"login", [] { return new MRVQuoteLoginMessage(0, "u", "p", "m"); },
         encodeQuoteLoginReply({501, 7001, 9}), ErrorRule::Ignore},
        {"heartbeat", [] { return new MRVQuoteHeartbeatMessage(1); }, encodeHeartbeatReply(clock), ErrorRule::Ignore},
        {"regist", [] { return new MRVQuoteRegistMessage(1, 50, false, {}); }, QByteArray(), ErrorRule::SuccessFlagOnly},
        {"regist no impl", [] { return new MRVQuoteRegistNoImplMessage(1); }, QByteArray(), ErrorRule::Ignore},
        {"push quote", [] { return new MRVQuotePushQuoteMessage(1); }, encodeFuturesQuotePush(futuresPush()),
         ErrorRule::RefuseAndLog},
        {"push option quote", [] { return new MRVQuotePushOptionQuoteMessage(1); },
         encodeDatedQuotePush(datedPush("m2505-C-3000")), ErrorRule::RefuseAndLog},
        {"push combination quote", [] { return new MRVQuotePushCombinationQuoteMessage(1); },
         encodeDatedQuotePush(datedPush("SP rb2505&rb2510")), ErrorRule::RefuseAndLog},
        {"push instrument status", [] { return new MRVQuotePushInstrumentStatusMessage(1); },
         encodeInstrumentStatusPush(status), ErrorRule::RefuseAndLog},
        {"push combination status", [] { return new MRVQuotePushCombinationStatusMessage(1); },
         encodeCombinationStatusPush(status), ErrorRule::RefuseAndLog},
        {"fetch", [] { return new MRVFetchQuoteMessage(1); },
         encodeFetchQuoteReply({snapshot("a", 2)}, false), ErrorRule::RefuseSilently},
        {"fetch backup", [] { return new MRVFetchBackupQuoteMessage(1); },
         encodeFetchQuoteReply({snapshot("a", 2)}, true), ErrorRule::RefuseSilently},
        {"options", [] { return new MRVQuoteGetOptionInstrumentMessage(1); }, encodeOptionList({option()}),
         ErrorRule::RefuseSilently},
        {"instruments ex", [] { return new MRVQuoteGetInstrumentExMessage(1); },
         encodeInstrumentExList({SimInstrumentEx{instrument("rb2505"), 1, 2, 3}}), ErrorRule::RefuseSilently},
        {"instruments", [] { return new MRVQuoteGetInstrumentMessage(1); },
         encodeInstrumentList({instrument("rb2505")}), ErrorRule::RefuseSilently},
        {"main instruments", [] { return new MRVQuoteGetMainInstrumentMessage(1); },
         encodeInstrumentList({instrument("rb2505")}), ErrorRule::RefuseSilently},
        {"night instruments", [] { return new MRVQuoteGetNightInstrumentMessage(1); },
         encodeInstrumentList({instrument("rb2505")}), ErrorRule::RefuseSilently},
        {"exchanges", [] { return new MRVQuoteGetExchangeMessage(1); },
         encodeExchangeList({{"SHFE", "上期所"}}), ErrorRule::RefuseSilently},
        {"products", [] { return new MRVQuoteGetProductMessage(1); }, encodeProductList({product()}),
         ErrorRule::RefuseSilently},
    };
}
} // namespace

// Needed for the table of sharedTextsNameTheirOwnClass, whose column holds messages of different
// classes through their base.
Q_DECLARE_METATYPE(std::shared_ptr<MRVQuoteMessageBase>)

class TestQuoteMessages : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order they stand here, and a slot ending in _data
    // fills the table for the slot of the same name without the suffix.
    void decodeMatrix_data();
    void decodeMatrix();
    void requestBodies_data();
    void requestBodies();
    void loginReplyAndText();
    void heartbeatClock();
    void pushItems();
    void pushIdsAndTexts();
    void sharedTextsNameTheirOwnClass_data();
    void sharedTextsNameTheirOwnClass();
    void snapshots();
    void referenceLists();
    void namesShowAsOneVisibleLine();
    void countsFromTheWireAreNotTrusted();
};

void TestQuoteMessages::decodeMatrix_data()
{
    QTest::addColumn<int>("row");
    const QVector<MatrixRow> rows = matrix();
    // The table stores just the index, so the row struct with its std::function need not be made
    // known to the meta type system. The row name still appears in failure output.
    for (int i = 0; i < rows.size(); ++i)
        QTest::newRow(rows[i].name) << i;
}

void TestQuoteMessages::decodeMatrix()
{
    QFETCH(int, row);
    const MatrixRow r = matrix().at(row);

    // First the whole body with error id 0. This has to succeed, or the failures expected for the
    // cuts below would prove nothing.
    std::unique_ptr<MRVQuoteMessageBase> whole(r.make());
    decode(*whole, r.body);
    QVERIFY(whole->getDecodeResult());

    // Every cut of the body is a logged failure, never an exception.
    for (int cut = 0; cut < r.body.size(); ++cut) {
        // A new capture for each cut, so that a line logged by an earlier cut cannot satisfy the
        // check.
        LogCapture log;
        std::unique_ptr<MRVQuoteMessageBase> m(r.make());
        decode(*m, r.body.left(cut));
        QVERIFY2(!m->getDecodeResult(), qPrintable(QStringLiteral("cut at %1").arg(cut)));
        QVERIFY2(log.contains(QStringLiteral("在解析message时发生了错误。e=需要读取")),
                 qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }

    LogCapture log;
    std::unique_ptr<MRVQuoteMessageBase> refused(r.make());
    // A message that ignores the error id still reads its body, so it needs the real one. The
    // others get an empty body: if they read before checking the error id, a short-body line would
    // appear in the log and the silent rows would fail.
    const bool ignoredBody = r.rule == ErrorRule::Ignore;
    decode(*refused, ignoredBody ? r.body : QByteArray(), 3);
    const QString refusalLine = QString::fromLatin1(refused->metaObject()->className())
                                + QStringLiteral("返回值errorID错误，其值为3");
    switch (r.rule) {
    case ErrorRule::RefuseAndLog:
        QVERIFY(!refused->getDecodeResult());
        QVERIFY(log.contains(refusalLine));
        break;
    case ErrorRule::RefuseSilently:
    case ErrorRule::SuccessFlagOnly:
        QVERIFY(!refused->getDecodeResult());
        // The log must hold nothing at all, neither a refusal line nor a read failure.
        QVERIFY(log.lines().isEmpty());
        break;
    case ErrorRule::Ignore:
        QVERIFY(refused->getDecodeResult());
        break;
    }
    // The error id is kept under every rule, refused or not, so a caller can still ask for it
    // after a failed decode.
    QCOMPARE(refused->getErrorID(), qint8(3));
}

void TestQuoteMessages::requestBodies_data()
{
    QTest::addColumn<QByteArray>("actual");
    QTest::addColumn<QByteArray>("expected");

    // The body is 1 + 5 + 5 + 14 = 25 bytes, 0x19 in the header: one byte for the client type and
    // three strings, each with a two-byte length in front.
    MRVQuoteLoginMessage login(0, QStringLiteral("KQW"), QStringLiteral("KQW"),
                               MRVQuoteLoginMessage::placeholderMacAddress());
    QTest::newRow("login, 25-byte body")
        << encode(login)
        << QByteArray::fromHex("640000000000000019" "00" "00034b5157" "00034b5157" "000c")
               + QByteArray("000000000000");
    MRVQuoteHeartbeatMessage heartbeat(7);
    QTest::newRow("heartbeat") << encode(heartbeat) << QByteArray::fromHex("780000000700000000");
    // The body is three single bytes and then the ids joined by commas as one string, 0x0d or 13
    // characters. In these rows the first byte is the second argument in tens (1 gives 00, 50
    // gives 05, 100 gives 0a), and the next two are 00 01 for a cancel and 01 00 otherwise.
    MRVQuoteRegistMessage cancel(7, 1, true, {QStringLiteral("rb2505"), QStringLiteral("cu2506")});
    // mid(9) drops the nine-byte header, leaving the body to compare.
    QTest::newRow("regist cancel full")
        << encode(cancel).mid(9) << QByteArray::fromHex("000001000d") + QByteArray("rb2505,cu2506");
    MRVQuoteRegistMessage simple(7, 50, false, {QStringLiteral("a")});
    QTest::newRow("regist simple") << encode(simple).mid(9) << QByteArray::fromHex("0501000001") + QByteArray("a");
    // Without ids the string is still written, as the length 0000.
    MRVQuoteRegistMessage full(7, 100, false, {});
    QTest::newRow("regist full, no ids") << encode(full).mid(9) << QByteArray::fromHex("0a01000000");

    // This request and the next carry a body of zero bytes, eight and four of them, while the
    // lists after them are asked for with a bare header.
    MRVQuoteGetOptionInstrumentMessage options(7);
    QTest::newRow("options") << encode(options) << QByteArray::fromHex("690000000700000008") + QByteArray(8, '\0');
    MRVQuoteGetInstrumentExMessage instrumentsEx(7);
    QTest::newRow("instruments ex") << encode(instrumentsEx)
                                    << QByteArray::fromHex("6a0000000700000004") + QByteArray(4, '\0');
    MRVQuoteGetInstrumentMessage instruments(7);
    QTest::newRow("instruments") << encode(instruments) << QByteArray::fromHex("6b0000000700000000");
    MRVQuoteGetMainInstrumentMessage main(7);
    QTest::newRow("main") << encode(main) << QByteArray::fromHex("6c0000000700000000");
    MRVQuoteGetNightInstrumentMessage night(7);
    QTest::newRow("night") << encode(night) << QByteArray::fromHex("6d0000000700000000");
    // Commands from 0x80 up are negative as a signed byte. The row makes sure that they still go
    // out as one byte.
    MRVQuoteGetExchangeMessage exchanges(7);
    QTest::newRow("exchanges, 0x81") << encode(exchanges) << QByteArray::fromHex("810000000700000000");
    MRVQuoteGetProductMessage products(7);
    QTest::newRow("products, 0x82") << encode(products) << QByteArray::fromHex("820000000700000000");

    MRVFetchQuoteMessage fetch(7);
    // The second "A" is not added again, so the request names two instruments and the body is 0003
    // plus "A,B", five bytes in the header.
    for (const char *id : {"A", "B", "A"})
        fetch.addInstrument(QString::fromLatin1(id));
    QCOMPARE(fetch.quoteItems().size(), 2);
    QTest::newRow("fetch A,B") << encode(fetch) << QByteArray::fromHex("7b00000007000000050003") + QByteArray("A,B");
    // No comma goes in front of "B", since nothing has been written before it: the body is one
    // character long. The separator depends on the text so far and not on the position in the
    // list, as the next row shows, where an empty id between two others leaves both commas.
    MRVFetchBackupQuoteMessage emptyFirst(7);
    emptyFirst.addInstrument(QString());
    emptyFirst.addInstrument(QStringLiteral("B"));
    QTest::newRow("backup, empty first id") << encode(emptyFirst).mid(9) << QByteArray::fromHex("0001") + "B";
    MRVFetchQuoteMessage emptyMiddle(7);
    for (const char *id : {"A", "", "B"})
        emptyMiddle.addInstrument(QString::fromLatin1(id));
    QTest::newRow("fetch A,,B") << encode(emptyMiddle).mid(9) << QByteArray::fromHex("0004") + "A,,B";
}

void TestQuoteMessages::requestBodies()
{
    QFETCH(QByteArray, actual);
    QFETCH(QByteArray, expected);
    QCOMPARE(actual.toHex(' '), expected.toHex(' '));
}

void TestQuoteMessages::loginReplyAndText()
{
    TestWorkspace workspace;
    // The default login has the same body size as the placeholder one in requestBodies_data: nine
    // header bytes plus 25.
    std::unique_ptr<MRVQuoteLoginMessage> configured(MRVQuoteLoginMessage::createDefault());
    QCOMPARE(encode(*configured).size(), 9 + 25);

    MRVQuoteLoginMessage login(0, QStringLiteral("user"), QStringLiteral("secret"), QStringLiteral("00E04C000001"));
    // The text form is meant for output, so the password itself must not appear in it, though the
    // label does.
    QVERIFY(!login.toString().contains(QStringLiteral("secret")));
    QVERIFY(login.toString().startsWith(QStringLiteral("MRVQuoteLoginMessage clientType:0 username:user password:")));
    // The port is unsigned on the wire.
    decode(login, encodeQuoteLoginReply({501, 60001, -4}));
    QCOMPARE(login.getReplySessionId(), 501);
    QCOMPARE(login.getLongConnectionPort(), quint16(60001));
    QCOMPARE(login.getReplyExtra(), -4);
}

void TestQuoteMessages::heartbeatClock()
{
    QuoteServerClock clock;
    clock.year = 2024;
    clock.month = 5;
    clock.day = 6;
    clock.hour = 9;
    clock.minute = 30;
    clock.second = 15;
    clock.statusFlag = 0;
    // A negative value shows that this field is read with its sign.
    clock.reserved32 = -2;
    const QByteArray body = encodeHeartbeatReply(clock);
    QCOMPARE(body.size(), 15);
    MRVQuoteHeartbeatMessage heartbeat(7);
    decode(heartbeat, body);
    const MRVQuoteServerStatusModel &status = heartbeat.getServerStatus();
    QVERIFY(status.hasClock());
    // Hour and minute are combined as 9 * 100 + 30 = 930.
    QCOMPARE(status.hourMinute(), 930);
    QCOMPARE(int(status.second), 15);
    QCOMPARE(int(status.statusFlag), 0);
    QCOMPARE(status.reserved32, -2);
    QCOMPARE(heartbeat.toString(), QStringLiteral("MRVQuoteHeartbeatMessage sessionid:7"));

    MRVQuoteHeartbeatMessage cut(7);
    // Eight of the fifteen bytes are enough for hour and minute, so 930 is there although the
    // decode failed. The later reserved32 was not reached and stays at 0, not -2. Callers
    // therefore have to look at getDecodeResult before they trust the clock as complete.
    decode(cut, body.left(8));
    QVERIFY(!cut.getDecodeResult());
    QCOMPARE(cut.getServerStatus().hourMinute(), 930);
    QCOMPARE(int(cut.getServerStatus().statusFlag), 0);
    QCOMPARE(cut.getServerStatus().reserved32, 0);
}

void TestQuoteMessages::pushItems()
{
    MRVQuotePushQuoteMessage quote(1);
    const QByteArray body = encodeFuturesQuotePush(futuresPush());
    // Ten bytes of id, three of time and two for the item count make a head of 15; the three items
    // add 5, 9 and 5, which gives 34.
    QCOMPARE(body.size(), 10 + 3 + 2 + 5 + 9 + 5);
    decode(quote, body);
    QVERIFY(quote.getDecodeResult());
    QCOMPARE(quote.getItems().size(), 3);
    QCOMPARE(int(quote.getItems()[0].fieldId()), 5);
    QCOMPARE(quote.getItems()[0].value(), 3500.5);
    QCOMPARE(quote.getItems()[1].value(), 0.25);
    QCOMPARE(quote.getItems()[2].value(), 7.0);

    // Ids outside the float and double sets, negative ones included, carry an int32.
    FuturesQuotePush odd = futuresPush();
    // Ids 0 and -3 fall back to int32, while 92, 91 and 23 are floats. The same message object is
    // decoded again, so the five items must replace the three from before and not follow them.
    odd.items = {{0, -5}, {-3, 123456}, {92, 1.5}, {91, 2.5}, {23, 3.5}};
    decode(quote, encodeFuturesQuotePush(odd));
    QVERIFY(quote.getDecodeResult());
    QCOMPARE(quote.getItems().size(), 5);
    QCOMPARE(quote.getItems()[0].value(), -5.0);
    QCOMPARE(quote.getItems()[1].value(), 123456.0);
    QCOMPARE(int(quote.getItems()[1].fieldId()), -3);
    QCOMPARE(quote.getItems()[4].value(), 3.5);

    // The encoding table over every possible id.
    const QSet<int> floats{1, 2, 3, 4, 5, 6, 8, 15, 16, 21, 23, 91, 92};
    // The counter is an int because a qint8 could never reach 128 and the loop would not end.
    for (int id = -128; id < 128; ++id) {
        const auto expected = floats.contains(id) ? MRVQuotePushItem::Encoding::Float
                              : id == 12          ? MRVQuotePushItem::Encoding::Double
                                                  : MRVQuotePushItem::Encoding::Int32;
        QVERIFY2(MRVQuotePushItem::encodingOf(qint8(id)) == expected, qPrintable(QString::number(id)));
    }

    // More items than the inline room still decode, in order.
    FuturesQuotePush many = futuresPush();
    many.items.clear();
    for (int i = 0; i < 200; ++i)
        many.items.append({41, double(i)});
    decode(quote, encodeFuturesQuotePush(many));
    QCOMPARE(quote.getItems().size(), 200);
    QCOMPARE(quote.getItems()[199].value(), 199.0);

    // Doubles among the four-byte items at every place, and the body cut at every length: the
    // complete items before a cut are kept, in order, and nothing past the body is read.
    for (int doubleAt = 0; doubleAt < 12; ++doubleAt) {
        // Twelve items with doubles at doubleAt and five places further on, wrapping round. The
        // others alternate between float id 5 and int32 id 41. The values 100 to 111 are exact in
        // all three encodings.
        FuturesQuotePush mixed = futuresPush();
        mixed.items.clear();
        for (int i = 0; i < 12; ++i)
            mixed.items.append({qint8(i == doubleAt || i == (doubleAt + 5) % 12 ? 12 : (i % 2 ? 5 : 41)), 100.0 + i});
        const QByteArray full = encodeFuturesQuotePush(mixed);
        // Starts at 15, the size of the head, so that the item count is always readable. A full
        // body is 15 + 2 * 9 + 10 * 5 = 83 bytes.
        for (int size = 15; size <= full.size(); ++size) {
            const QByteArray cut = full.left(size); // a copy of exactly size bytes
            decode(quote, cut);
            int complete = 0;
            // Works out independently how many items fit. With doubleAt 0, item 0 ends at byte 24
            // and item 1 at 29, so a body of 28 bytes holds one complete item. The break leaves
            // before the increment, so an item that is cut does not count.
            for (int used = 15; complete < 12; ++complete) {
                used += mixed.items[complete].fieldId == 12 ? 9 : 5;
                if (used > size)
                    break;
            }
            // Success is expected for the full size alone; a body ending exactly between two items
            // is still a failure, because the count promised twelve.
            QCOMPARE(quote.getDecodeResult(), size == full.size());
            QCOMPARE(quote.getItems().size(), complete);
            for (int i = 0; i < complete; ++i) {
                QCOMPARE(int(quote.getItems()[i].fieldId()), int(mixed.items[i].fieldId));
                QCOMPARE(quote.getItems()[i].value(), 100.0 + i);
            }
        }
    }

    // A count of zero is a valid push: the decode succeeds and the id is still there.
    FuturesQuotePush none = futuresPush();
    none.items.clear();
    MRVQuotePushQuoteMessage empty(1);
    decode(empty, encodeFuturesQuotePush(none));
    QVERIFY(empty.getDecodeResult());
    QVERIFY(empty.getItems().isEmpty());
    QCOMPARE(empty.getInstrumentId(), QStringLiteral("rb2505"));

    MRVQuotePushOptionQuoteMessage optionQuote(1);
    decode(optionQuote, encodeDatedQuotePush(datedPush(QStringLiteral("m2505-C-3000"))));
    QVERIFY(optionQuote.getDecodeResult());
    QCOMPARE(optionQuote.getYear(), 2024);
    QCOMPARE(optionQuote.getDay(), 6);
    QCOMPARE(optionQuote.getItems().size(), 3);
    QCOMPARE(optionQuote.getItems()[1].value(), 0.25);

    // A cut in the middle of the items keeps those read before it.
    MRVQuotePushCombinationQuoteMessage cut(1);
    const QByteArray dated = encodeDatedQuotePush(datedPush(QStringLiteral("SP a&b")));
    // Three bytes less leaves the last item, an int32 of five bytes, with two. The float and the
    // double before it are complete and stay.
    decode(cut, dated.left(dated.size() - 3));
    QVERIFY(!cut.getDecodeResult());
    QCOMPARE(cut.getItems().size(), 2);
}

void TestQuoteMessages::pushIdsAndTexts()
{
    MRVQuotePushQuoteMessage quote(8);
    FuturesQuotePush tenChars = futuresPush();
    // Ten characters fill the fixed field completely, so there is no zero byte to end the text,
    // and reading must stop at the field's width.
    tenChars.instrumentId = QStringLiteral("ABCDEFGHIJ");
    decode(quote, encodeFuturesQuotePush(tenChars));
    QCOMPARE(quote.getInstrumentId(), QStringLiteral("ABCDEFGHIJ"));
    // Hour, minute and second are padded to two digits: 9 and 5 show as 09 and 05.
    QCOMPARE(quote.toString(), QStringLiteral("MRVQuotePushQuoteMessage sessionid:8 instrumentid:ABCDEFGHIJ 09:30:05"));

    MRVQuotePushOptionQuoteMessage optionQuote(8);
    decode(optionQuote, encodeDatedQuotePush(datedPush(QStringLiteral("m2505-C-3000"))));
    QCOMPARE(optionQuote.toString(),
             QStringLiteral("MRVQuotePushOptionQuoteMessage sessionid:8 optionid:m2505-C-3000 21:00:01"));

    MRVQuotePushInstrumentStatusMessage status(8);
    decode(status, encodeInstrumentStatusPush({QStringLiteral("rb2505"), 2}));
    QCOMPARE(status.getInstrumentId(), QStringLiteral("rb2505"));
    QCOMPARE(status.toString(), QStringLiteral("MRVQuotePushInstrumentStatusMessage sessionid:8 instrumentid:rb2505 status:0x2"));
    MRVQuotePushCombinationStatusMessage combination(8);
    // A server text with a "%1" in it must not be expanded by the text form.
    decode(combination, encodeCombinationStatusPush({QStringLiteral("SP %1&b"), -1}));
    // The status is shown as an unsigned 32-bit hex number, so -1 becomes 0xffffffff.
    QCOMPARE(combination.toString(),
             QStringLiteral("MRVQuotePushCombinationStatusMessage sessionid:8 instrumentid:SP %1&b status:0xffffffff"));
}

// These texts come from a base that several messages share: each must still name its own class.
void TestQuoteMessages::sharedTextsNameTheirOwnClass_data()
{
    QTest::addColumn<std::shared_ptr<MRVQuoteMessageBase>>("message");
    QTest::addColumn<QString>("text");
    auto combination = std::make_shared<MRVQuotePushCombinationQuoteMessage>(8);
    // Decoded before it goes into the table, because its text shows the id and the time. The
    // messages further down are fresh, so their counts are 0.
    decode(*combination, encodeDatedQuotePush(datedPush(QStringLiteral("SP a&b"))));
    QTest::newRow("combination push")
        << std::shared_ptr<MRVQuoteMessageBase>(combination)
        << QStringLiteral("MRVQuotePushCombinationQuoteMessage sessionid:8 instrumentid:SP a&b 21:00:01");
    auto fetch = std::make_shared<MRVFetchQuoteMessage>(3);
    fetch->addInstrument(QStringLiteral("rb2505"));
    QTest::newRow("fetch") << std::shared_ptr<MRVQuoteMessageBase>(fetch)
                           << QStringLiteral("MRVFetchQuoteMessage sessionid:3 instrumentCount:1");
    QTest::newRow("fetch backup") << std::shared_ptr<MRVQuoteMessageBase>(std::make_shared<MRVFetchBackupQuoteMessage>(4))
                                  << QStringLiteral("MRVFetchBackupQuoteMessage sessionid:4 instrumentCount:0");
    QTest::newRow("instruments") << std::shared_ptr<MRVQuoteMessageBase>(std::make_shared<MRVQuoteGetInstrumentMessage>(5))
                                 << QStringLiteral("MRVQuoteGetInstrumentMessage sessionid:5 instrumentCount:0");
    QTest::newRow("main") << std::shared_ptr<MRVQuoteMessageBase>(std::make_shared<MRVQuoteGetMainInstrumentMessage>(6))
                          << QStringLiteral("MRVQuoteGetMainInstrumentMessage sessionid:6 instrumentCount:0");
    QTest::newRow("night") << std::shared_ptr<MRVQuoteMessageBase>(std::make_shared<MRVQuoteGetNightInstrumentMessage>(7))
                           << QStringLiteral("MRVQuoteGetNightInstrumentMessage sessionid:7 instrumentCount:0");
}

void TestQuoteMessages::sharedTextsNameTheirOwnClass()
{
    QFETCH(std::shared_ptr<MRVQuoteMessageBase>, message);
    QFETCH(QString, text);
    QCOMPARE(message->toString(), text);
}

void TestQuoteMessages::snapshots()
{
    MRVFetchQuoteMessage fetch(7);
    fetch.addInstrument(QStringLiteral("rb2505"));
    fetch.addInstrument(QStringLiteral("cu2506"));
    // Three records answer two requested ids. "RB2505" differs from the request in case and has
    // status 1, "rb2505" has status 2, and "x" was not asked for. The first item has to end up
    // with status 2, and the item count stays at two.
    decode(fetch, encodeFetchQuoteReply({snapshot("RB2505", 1), snapshot("rb2505", 2), snapshot("x", 3)}, false));
    QVERIFY(fetch.getDecodeResult());
    // A reference into the message's own list, so fetch must not be decoded again while it is in
    // use.
    const MRVInstrumentQuoteModel &q = fetch.quoteItems().at(0).quote;
    QCOMPARE(q.m_instrumentCode, QStringLiteral("rb2505"));
    QCOMPARE(q.m_status, 2);
    QCOMPARE(q.m_updateTime, 93005);
    QCOMPARE(q.m_preClosePrice, 3495.0f);
    QCOMPARE(q.m_lastPrice, 3510.0f);
    QCOMPARE(q.m_acceptMoney, 42000000.5);
    QCOMPARE(q.m_pushField41, 41);
    QCOMPARE(q.m_preOpenInterest, 7900);
    QCOMPARE(q.m_pushField92, 92.5f);
    QCOMPARE(q.m_settlementPrice, 3505.0f);
    QCOMPARE(q.sell1Volume, 12);
    // The record built here sets neither of these two, and they have to show their "no value"
    // marks and not 0, which could pass for a real price or volume.
    QCOMPARE(q.m_closePrice, MRVInstrumentQuoteModel::NoPrice);
    QCOMPARE(q.lastTradeVolume, -1);
    // The second requested id had no record in the reply, so its quote stays empty while the item
    // itself remains.
    QVERIFY(fetch.quoteItems().at(1).quote.m_instrumentCode.isEmpty());
    QCOMPARE(fetch.toString(), QStringLiteral("MRVFetchQuoteMessage sessionid:7 instrumentCount:2"));

    MRVFetchBackupQuoteMessage backup(7);
    backup.addInstrument(QStringLiteral("rb2505"));
    const QByteArray backupBody = encodeFetchQuoteReply({snapshot("rb2505", 2)}, true);
    // The backup form leaves out one field of four bytes, the status. This is why the status reads
    // 0 below although the record was built with 2. The price from near the end of the record
    // shows that the fields after the gap are still read from the right place.
    QCOMPARE(backupBody.size() + 4, encodeFetchQuoteReply({snapshot("rb2505", 2)}, false).size());
    decode(backup, backupBody);
    QVERIFY(backup.getDecodeResult());
    QCOMPARE(backup.quoteItems().at(0).quote.m_status, 0);
    QCOMPARE(backup.quoteItems().at(0).quote.sell1Price, 3511.0f);

    MRVFetchQuoteMessage none(7);
    none.addInstrument(QStringLiteral("a"));
    // A reply without records is a success. The requested item keeps its initial update time of
    // -1.
    decode(none, encodeFetchQuoteReply({}, false));
    QVERIFY(none.getDecodeResult());
    QCOMPARE(none.quoteItems().at(0).quote.m_updateTime, -1);
}

void TestQuoteMessages::namesShowAsOneVisibleLine()
{
    // A name that breaks the line or turns the digits around would draw over the rows below or
    // show "8042" for "2408": the terminal keeps what is visible of it.
    SimProduct p = product();
    // U+202E is the right-to-left override, which reverses how the following text is drawn. It and
    // the line break are dropped, and the characters around them close up without a gap.
    p.productName = QStringLiteral("螺纹\n钢\u202e");
    MRVQuoteGetProductMessage products(1);
    decode(products, encodeProductList({p}));
    QVERIFY(products.getDecodeResult());
    QCOMPARE(products.productList().at(0).m_productName, QStringLiteral("螺纹钢"));

    SimInstrument i = instrument("rb2408");
    // The control characters stand in the middle and at the end, so trimming the ends would not be
    // enough.
    i.instrumentName = QStringLiteral("螺纹钢\u202e2408\r\n\x1b");
    MRVQuoteGetMainInstrumentMessage main(1);
    decode(main, encodeInstrumentList({i}));
    QVERIFY(main.getDecodeResult());
    QCOMPARE(main.instrumentList().at(0).m_instrumentName, QStringLiteral("螺纹钢2408"));

    // A name longer than any line is cut where it arrives: no window lays out more of it.
    p.productName = QString(10000, QChar(0x957F)); // 30 000 bytes: the most a 16-bit length says
    decode(products, encodeProductList({p}));
    QVERIFY(products.getDecodeResult());
    // The first shownChars characters stay and U+2026, the ellipsis, is added, so the result is
    // one character longer than shownChars. last() picks the product of this second decode.
    QCOMPARE(products.productList().last().m_productName,
             QString(MRVStringUtil::shownChars, QChar(0x957F)) + QChar(0x2026));
}

void TestQuoteMessages::referenceLists()
{
    MRVQuoteGetProductMessage products(1);
    SimProduct noSections = product();
    noSections.sections.clear();
    // The second product can only be read correctly if the two sections of the first one were
    // consumed exactly.
    decode(products, encodeProductList({product(), noSections}));
    QVERIFY(products.getDecodeResult());
    QCOMPARE(products.productList().size(), 2);
    const MRVProductModel &p = products.productList().at(0);
    QCOMPARE(p.m_productName, QStringLiteral("螺纹钢"));
    QCOMPARE(p.m_priceTick, 1.0f);
    QCOMPARE(int(p.m_productClass), 3);
    QCOMPARE(p.m_tradingTimes.size(), 2);
    QCOMPARE(int(p.m_tradingTimes[0].m_start), 2100);
    QCOMPARE(int(p.m_tradingTimes[0].m_end), 230);
    QCOMPARE(int(p.m_tradingTimes[0].m_nextDay), 1);
    QVERIFY(products.productList().at(1).m_tradingTimes.isEmpty());

    // A section count of -1 reads as no sections.
    QByteArray negativeSections = encodeProductList({noSections});
    // With no sections, the section count is the last two bytes of the body, and setting both to
    // 0xff makes it -1.
    negativeSections[negativeSections.size() - 2] = char(0xff);
    negativeSections[negativeSections.size() - 1] = char(0xff);
    MRVQuoteGetProductMessage negative(1);
    decode(negative, negativeSections);
    QVERIFY(negative.getDecodeResult());
    QVERIFY(negative.productList().at(0).m_tradingTimes.isEmpty());

    MRVQuoteGetMainInstrumentMessage main(1);
    // The name expected below comes from instrument(), which takes the four digits from the id.
    decode(main, encodeInstrumentList({instrument("rb2505"), instrument("cu2506")}));
    QCOMPARE(main.instrumentList().size(), 2);
    QCOMPARE(main.instrumentList().at(1).m_instrumentID, QStringLiteral("cu2506"));
    QCOMPARE(main.instrumentList().at(1).m_instrumentName, QStringLiteral("螺纹钢2506"));
    QCOMPARE(main.instrumentList().at(1).m_volumeMultiple, 10);

    MRVQuoteGetInstrumentExMessage ex(1);
    decode(ex, encodeInstrumentExList({SimInstrumentEx{instrument("rb2505"), 1, 2, 3}}));
    QCOMPARE(ex.instrumentExList().at(0).instrumentName, QStringLiteral("螺纹钢2505"));
    // 3 is the last of the three extra numbers, so it is right only if the ones before it were
    // read at their proper width.
    QCOMPARE(ex.instrumentExList().at(0).extraInt2, 3);

    MRVQuoteGetOptionInstrumentMessage options(1);
    decode(options, encodeOptionList({option()}));
    const MRVOptionInstrumentModel &o = options.optionList().at(0);
    QCOMPARE(o.m_underlyingProductID, QStringLiteral("m"));
    QCOMPARE(o.m_exchangeID, QStringLiteral("DCE"));
    QCOMPARE(o.m_priceTick, 5000);
    QCOMPARE(o.m_extraDouble2, 0.5);
    // The last of the five texts and, below, the last of the four integers: their values match
    // their positions in option(), so a shift by one field would read "t17" or 21.
    QCOMPARE(o.m_extraText7, QStringLiteral("t18"));
    QCOMPARE(o.m_extraInt6, 22);

    // Count 2, one exchange in the body: a failed decode that keeps the one.
    QByteArray two = encodeExchangeList({{"SHFE", "上期所"}});
    // The count is a big-endian 16-bit number at the start of the body, so its low byte is at
    // index 1.
    two[1] = 2;
    MRVQuoteGetExchangeMessage exchanges(1);
    decode(exchanges, two);
    QVERIFY(!exchanges.getDecodeResult());
    QCOMPARE(exchanges.exchangeList().size(), 1);
    // The text counts the exchanges that were really read, 1, and not the 2 that the body
    // announced.
    QCOMPARE(exchanges.toString(), QStringLiteral("MRVQuoteGetExchangeMessage sessionid:1 exchangeCount:1"));
}

void TestQuoteMessages::countsFromTheWireAreNotTrusted()
{
    // A negative count is an empty list; a huge one fails at the first missing byte instead of
    // sizing anything (the sanitizer build would report a huge allocation).
    MRVQuoteGetInstrumentExMessage negative(1);
    // 0x80000000 is the smallest int32, the extreme case of a negative count. It leaves nothing to
    // read, so the decode succeeds.
    decode(negative, QByteArray::fromHex("80000000"));
    QVERIFY(negative.getDecodeResult());
    QVERIFY(negative.instrumentExList().isEmpty());

    MRVQuoteGetOptionInstrumentMessage huge(1);
    // 0x7fffffff announces 2147483647 options with two bytes behind it. Memory may therefore grow
    // just with what has been read, not with the count.
    decode(huge, QByteArray::fromHex("7fffffff0000"));
    QVERIFY(!huge.getDecodeResult());

    MRVQuotePushQuoteMessage push(1);
    // A whole 15-byte head whose count 0x7fff promises 32767 items, with none following. The
    // decode fails and the list stays empty.
    decode(push, QByteArray("rb2505\0\0\0\0", 10) + QByteArray::fromHex("0930057fff"));
    QVERIFY(!push.getDecodeResult());
    QVERIFY(push.getItems().isEmpty());
}

// Runs the tests with a QCoreApplication and without a GUI. The moc file is included below because
// the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestQuoteMessages)
#include "tst_quotemessages.moc"
