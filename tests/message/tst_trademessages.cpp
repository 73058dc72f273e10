/*
 * Checks how trade messages turn into request bytes and how reply and push bodies turn back into
 * fields, working on bytes in memory. Requests pass through encodeFrame or encodeBody and are
 * compared with literal hex or read back by the sim decoders. Replies run the other way: a sim
 * encoder writes a body, decode puts a received header in front of it, and the test inspects the
 * message's fields, its text form or the captured log. The sample builders supply the records, and
 * decodeCases lists the short-body, errorID and error-code combinations that decodeMatrix runs row
 * by row. Requests and received frames have different headers, ten bytes against seven, so the
 * helpers cannot be swapped.
 */
#include "message/mrvqryinstrumentcommissionratemessage.h"
#include "message/mrvqryinstrumentmarginratemessage.h"
#include "message/mrvreqqrysettlementinfomessage.h"
#include "message/mrvrequestconditionorderinsertmessage.h"
#include "message/mrvrequestorderinsertmessage.h"
#include "message/mrvsettlementinfoconfirmmessage.h"
#include "message/mrvtradecloseandbackhandmessage.h"
#include "message/mrvtradeheartbeatmessage.h"
#include "message/mrvtradeinitmessage.h"
#include "message/mrvtradeloginmessage.h"
#include "message/mrvtradeorderactionmessage.h"
#include "message/push/mrvtradepushaccountstatusmessage.h"
#include "message/push/mrvtradepushinvestorpositionmessage.h"
#include "message/push/mrvtradepushordercancelmessage.h"
#include "message/push/mrvtradepushorderlistmessage.h"
#include "message/push/mrvtradepushordermessage.h"
#include "message/push/mrvtradepushpositionmessage.h"
#include "message/push/mrvtradepushrisksendriskmessage.h"
#include "message/push/mrvtradepushtradelistmessage.h"
#include "message/push/mrvtradepushtrademessage.h"
#include "message/push/mrvtradepushtradingaccountmessage.h"
#include "sim/trademessages.h"
#include "support/logcapture.h"

#include <QtEndian>
#include <QtTest>
#include <functional>
#include <memory>

namespace {
// Must match the text logged when a read runs past the end of a body; it says that an error
// occurred while parsing the message. decodeMatrix also compares against this constant to decide
// whether the command and session ids must appear in the log.
const QString guardLine = QStringLiteral("在解析message时发生了错误");
// This is a prefix: the rows that use it append the refused errorID, so errorID 3 is searched for
// as this text followed directly by 3.
const QString refuseLine = QStringLiteral("返回值errorID错误，其值为");
// Concerns the error code inside the body, whereas the refusal text above concerns the errorID in
// the frame header.
const QString errorCodeLine = QStringLiteral("返回值errorCode错误");

// Returns the whole request: a ten-byte header made of opcode, the byte 04, a four-byte session id
// and a four-byte body length, all big-endian, then the body.
QByteArray encodeFrame(MRVMessageBase &message)
{
    MRVByteBufWriter writer;
    // A failed encode comes back as readable text instead of an empty array, so it cannot equal an
    // expected frame and the comparison prints the cause.
    if (!message.encodeRequest(writer))
        return QByteArray("encode failed");
    return writer.toByteArray();
}

// Drops the ten header bytes, so offsets in the tests count from the first body byte. After a
// failed encode only the last three letters of the failure text remain, which still match none of
// the expected bodies.
QByteArray encodeBody(MRVMessageBase &message)
{
    return encodeFrame(message).mid(10);
}

// Decodes a body as a received frame: the reader covers header and body, the cursor at the body.
bool decode(MRVMessageBase &message, quint8 opcode, qint8 errorID, const QByteArray &body)
{
    // A received header has seven bytes: opcode, flag, errorID and a four-byte length. Flag and
    // length stay zero even when a body follows, so a message that trusted the length field would
    // fail in these tests.
    QByteArray frame(7, '\0');
    frame[0] = static_cast<char>(opcode);
    frame[2] = static_cast<char>(errorID);
    frame += body;
    MRVByteBufReader reader(frame.constData(), quint32(frame.size()));
    qint8 op = 0, flag = 0, error = 0;
    qint32 length = 0;
    // These reads move the cursor from 0 to 7, where decodeResponse expects to find the body. The
    // length is read for that reason and is not passed on.
    reader.readInt8(op).readInt8(flag).readInt8(error).readInt32(length);
    // The opcode arrives as a signed byte. The opcodes used here are all below 128, so the number
    // stays the same after the conversion.
    message.decodeResponse(op, flag, error, reader);
    return message.getDecodeResult();
}

// Builds a login with fixed account data; only the authentication fields and the front addresses
// vary. The caller owns the result and wraps it in a unique_ptr.
MRVTradeLoginMessage *newLogin(bool auth, const QString &app = QString(), const QString &code = QString(),
                               const QString &product = QString(), const QStringList &fronts = {})
{
    // The argument 90 becomes the first body byte, 5a, in the golden login body, and the final
    // empty list becomes its closing 00 count. The text checks search for the password given here,
    // so change it in both places.
    return new MRVTradeLoginMessage(90, QStringLiteral("acct1"), QStringLiteral("pw-Secret9"),
                                    QStringLiteral("9999"), 0, QString(), auth, app, code, product,
                                    fronts, {});
}

// The order used by the single, list and cancel pushes. pushRecordsAsLaidOut repeats these values
// as its expectations, so a change here needs the same change there.
sim::SimOrder sampleOrder()
{
    sim::SimOrder order;
    order.orderId = QStringLiteral("ord-1");
    order.instrumentId = QStringLiteral("rb2410");
    order.direction = 1;
    order.offset = 2;
    order.price = 4123.3;
    order.averagePrice = 4123.5;
    order.insertTime = QStringLiteral("09:01:02");
    order.tradeTime = QStringLiteral("09:01:03");
    // The three volumes differ and add up, 1 traded plus 2 left making 3, so a decoder that
    // swapped two of them would be noticed.
    order.tradedVolume = 1;
    order.volume = 3;
    order.volumeLeft = 2;
    order.hedge = 5;
    order.status = 1;
    // The %1 must survive decoding unchanged, since this is server text and not a format string.
    order.statusMessage = QStringLiteral("部分成交%1");
    order.isLocal = true;
    order.custom = 123456;
    // The leading spaces are part of the id; the expected values contain them, so trimming during
    // decode would fail the test.
    order.sysId = QStringLiteral("  889");
    // The condition type, stop price and price type differ from the defaults of the order model,
    // 53 against 49, 4100 against 0 and 51 against 50. That lets the cancel test tell an unread
    // field from one that was read.
    order.conditionType = '5';
    order.stopPrice = 4100.0;
    order.priceType = '3';
    return order;
}

// Serves both as a list item and as a single push. The two decoded results are compared with each
// other through their text, so both forms must start from the same record.
sim::SimTrade sampleTrade()
{
    sim::SimTrade trade;
    trade.tradeId = QStringLiteral("t-7");
    trade.instrumentId = QStringLiteral("ag2412");
    trade.exchange = 2;
    trade.direction = 1;
    trade.offset = 1;
    trade.hedge = 0;
    trade.price = 7012.5;
    trade.volume = 4;
    trade.tradeTime = QStringLiteral("21:05:00");
    trade.tradeDay = QStringLiteral("20261214");
    trade.orderId = QStringLiteral("ord-1");
    trade.sysId = QStringLiteral("s1");
    return trade;
}

// The amounts are all different, so a pair of profit, cost or price fields read in the wrong order
// shows up. The negative profit and direction also check that signs survive.
sim::SimPosition samplePosition()
{
    sim::SimPosition p;
    p.instrumentId = QStringLiteral("IF2412");
    p.direction = -1; // sign-extended into the record
    p.price = 3900.2;
    p.position = 5;
    p.ydPosition = 2;
    p.tdPosition = 3;
    p.hedge = 2;
    p.closeProfit = 1.5;
    p.positionProfit = -2.5;
    p.commission = 3.25;
    p.margin = 4000.0;
    p.positionCost = 5000.0;
    p.openCost = 6000.0;
    p.tdPrice = 3901.0;
    p.ydPrice = 3899.0;
    return p;
}

// One row of the decode matrix: a message, the frame it receives, and what must come out.
struct DecodeCase
{
    // Creates a fresh message on each call, and the caller takes ownership. A factory is stored
    // instead of an object because decoding changes the message, and several rows share one
    // factory.
    std::function<MRVMessageBase *()> make;
    quint8 opcode = 0;
    qint8 errorID = 0;
    QByteArray body;
    // The value that getDecodeResult must give afterwards. It is separate from the log
    // expectation, since some refusals fail without logging an error.
    bool result = true;
    QString logLine; // a line that must be logged; empty: no error line at all
    // Optional extra checks on the decoded message; a null function skips them. A failed QCOMPARE
    // in here leaves only the lambda, though Qt Test still records the failure, so nothing that
    // depends on it should follow the call.
    std::function<void(MRVMessageBase *)> check;
};

// An unchecked downcast: T has to be the type that the row's make function creates, otherwise the
// behaviour is undefined.
template <typename T>
T *as(MRVMessageBase *m)
{
    return static_cast<T *>(m);
}

// Builds the complete table anew on each call. decodeMatrix_data passes on only an index and
// decodeMatrix looks it up in a second table, so the content and order must be the same every
// time.
QList<QPair<QString, DecodeCase>> decodeCases()
{
    QList<QPair<QString, DecodeCase>> rows;
    const auto add = [&rows](const QString &name, const DecodeCase &c) { rows.append({name, c}); };

    // Full, well-formed bodies written by the simulated server's own encoders.
    sim::TradeLoginReply loginOk;
    loginOk.newSessionId = 77;
    loginOk.lastSettlementDate = QStringLiteral("20261211");
    loginOk.lastSettlementTime = QStringLiteral("15:30:00");
    loginOk.settlementInfo = QStringLiteral("info");
    const QByteArray loginBody = sim::encodeLoginReply(loginOk);
    // One result body serves the four order requests, whose replies have the same form.
    const QByteArray resultBody = sim::encodeResultReply(-21);
    sim::MarginRateReply margin;
    margin.instrumentId = QStringLiteral("rb2410");
    margin.longByMoney = 0.12;
    const QByteArray marginBody = sim::encodeMarginRateReply(margin);
    sim::CommissionRateReply commission;
    commission.instrumentId = QStringLiteral("rb2410");
    commission.openByMoney = 0.00025;
    const QByteArray commissionBody = sim::encodeCommissionRateReply(commission);
    sim::SettlementConfirmReply confirm;
    confirm.brokerId = QStringLiteral("9999");
    confirm.confirmDate = QStringLiteral("20261212");
    const QByteArray confirmBody = sim::encodeSettlementConfirmReply(confirm);
    sim::SettlementInfoReply statement;
    statement.content = QStringLiteral("结算单");
    const QByteArray statementBody = sim::encodeSettlementInfoReply(statement);
    // The list bodies hold one item each, so cutting off their last byte damages a record and not
    // just an empty count.
    const QByteArray statusBody = sim::pushAccountStatus(9, 1, {sim::SimStatusItem()}).body;
    const QByteArray fundsBody = sim::pushTradingAccount(sim::SimFunds()).body;
    const QByteArray positionsBody = sim::pushPositionList({samplePosition()}).body;
    const QByteArray ordersBody = sim::pushOrderList({sampleOrder()}).body;
    const QByteArray tradesBody = sim::pushTradeList({sampleTrade()}).body;
    const QByteArray orderBody = sim::pushOrder(sampleOrder()).body;
    const QByteArray cancelBody = sim::pushOrderCancel(sampleOrder()).body;
    const QByteArray tradeBody = sim::pushTrade(sampleTrade()).body;
    const QByteArray positionBody = sim::pushPosition(samplePosition()).body;
    sim::SimRiskNotice notice;
    notice.text = QStringLiteral("风险");
    const QByteArray riskBody = sim::pushRisk(notice).body;

    // Pairs a message with its opcode and a complete body. The opcode alone does not identify the
    // type: 'F' is 70, the same number as order insert, and 'G' is 71, the same as order action,
    // so make has to choose the class.
    struct Kind
    {
        QString name;
        std::function<MRVMessageBase *()> make;
        quint8 opcode;
        QByteArray body;
    };
    // The loops and error rows below address this list by position: 0 is login, 1 to 4 result
    // replies, 5 and 6 rate queries, 7 and 8 settlement replies, 9 to 13 pushes '1' to '5', and 14
    // to 18 the lettered pushes. Inserting or moving an entry silently applies the wrong errorID
    // rule unless those indexes are changed too.
    const QList<Kind> kinds = {
        {"login", [] { return newLogin(false); }, 10, loginBody},
        {"order insert", [] { return new MRVRequestOrderInsertMessage(7); }, 70, resultBody},
        {"order action", [] { return new MRVTradeOrderActionMessage(7); }, 71, resultBody},
        {"close and backhand", [] { return new MRVTradeCloseAndBackhandMessage(7); }, 75, resultBody},
        {"condition order", [] { return new MRVRequestConditionOrderInsertMessage(7); }, 86, resultBody},
        {"margin rate", [] { return new MRVQryInstrumentMarginRateMessage(7); }, 30, marginBody},
        {"commission rate", [] { return new MRVQryInstrumentCommissionRateMessage(7); }, 40, commissionBody},
        {"settlement confirm", [] { return new MRVSettlementInfoConfirmMessage(7); }, 111, confirmBody},
        {"settlement info", [] { return new MRVReqQrySettlementInfoMessage(7); }, 114, statementBody},
        {"push 1 account status", [] { return new MRVTradePushAccountStatusMessage(7); }, '1', statusBody},
        {"push 2 funds", [] { return new MRVTradePushTradingAccountMessage(7); }, '2', fundsBody},
        {"push 3 positions", [] { return new MRVTradePushInvestorPositionMessage(7); }, '3', positionsBody},
        {"push 4 orders", [] { return new MRVTradePushOrderListMessage(7); }, '4', ordersBody},
        {"push 5 trades", [] { return new MRVTradePushTradeListMessage(7); }, '5', tradesBody},
        {"push F order", [] { return new MRVTradePushOrderMessage(7); }, 'F', orderBody},
        {"push G cancel", [] { return new MRVTradePushOrderCancelMessage(7); }, 'G', cancelBody},
        {"push H trade", [] { return new MRVTradePushTradeMessage(7); }, 'H', tradeBody},
        {"push I position", [] { return new MRVTradePushPositionMessage(7); }, 'I', positionBody},
        {"push M risk", [] { return new MRVTradePushRiskSendRiskMessage(7); }, 'M', riskBody},
    };
    // Each kind gives three rows: the whole body must decode without an error line, while a body
    // cut by one byte and an empty one must fail with the guard line. The one-byte cut shows that
    // the decoder really reads to the last field.
    for (const Kind &k : kinds) {
        add(k.name + " whole", {k.make, k.opcode, 0, k.body, true, QString(), nullptr});
        // Every proper prefix is a short body: the guard logs and the decode fails.
        add(k.name + " one byte short", {k.make, k.opcode, 0, k.body.left(k.body.size() - 1), false, guardLine, nullptr});
        add(k.name + " empty", {k.make, k.opcode, 0, QByteArray(), false, guardLine, nullptr});
    }
    // Init and heartbeat replies have no body to read, so an empty one succeeds here, unlike for
    // the kinds above.
    add("init", {[] { return new MRVTradeInitMessage(7); }, 105, 0, QByteArray(), true, QString(), nullptr});
    add("heartbeat", {[] { return new MRVTradeHeartbeatMessage(7); }, 11, 0, QByteArray(), true, QString(), nullptr});

    // errorID rules.
    add("ignore: login reads its body under errorID 3",
        {kinds[0].make, 10, 3, loginBody, true, QString(), [](MRVMessageBase *m) {
             // The session id proves that the body was read, and that the errorID was not merely
             // ignored on the way to an early success.
             QCOMPARE(as<MRVTradeLoginMessage>(m)->getLoginData().newSessionID, 77);
         }});
    add("ignore: init under errorID 3", {[] { return new MRVTradeInitMessage(7); }, 105, 3, QByteArray(), true, QString(), nullptr});
    // For the four result replies the errorID does not decide the outcome. The body is read in
    // either case, so a missing body fails as a short read and a present one succeeds.
    for (int i = 1; i <= 4; ++i) {
        add(kinds[i].name + ": refusal without body is a read failure",
            {kinds[i].make, kinds[i].opcode, 3, QByteArray(), false, guardLine, [](MRVMessageBase *m) {
                 // The failed read must leave the return value at -1, so the text form cannot show
                 // a result the server never sent.
                 const QString text = m->toString();
                 QVERIFY2(text.contains(QStringLiteral("return:-1")), qPrintable(text));
             }});
        add(kinds[i].name + ": result read under errorID 3",
            {kinds[i].make, kinds[i].opcode, 3, resultBody, true, QString(), nullptr});
    }
    // Margin and commission rate replies fail on a non-zero errorID even though the body is
    // complete, and they log no error line.
    for (int i = 5; i <= 6; ++i)
        add(kinds[i].name + ": refuse silently", {kinds[i].make, kinds[i].opcode, 3, kinds[i].body, false, QString(), nullptr});
    // From settlement confirm to the trade list push, a non-zero errorID both fails the decode and
    // logs the refusal with its value.
    for (int i = 7; i <= 13; ++i)
        add(kinds[i].name + ": refuse and log",
            {kinds[i].make, kinds[i].opcode, 3, kinds[i].body, false, refuseLine + QStringLiteral("3"), nullptr});
    // The single-record pushes decode their body whatever the errorID says, and nothing is logged
    // as an error.
    for (int i = 14; i <= 18; ++i)
        add(kinds[i].name + ": ignore errorID", {kinds[i].make, kinds[i].opcode, 3, kinds[i].body, true, QString(), nullptr});

    // A list push that carries an error code carries no list: a failure, not an empty list.
    add("funds with error code", {kinds[10].make, '2', 0, sim::pushTradingAccount(sim::SimFunds(), -1, "busy").body,
                                  false, errorCodeLine, nullptr});
    add("positions with error code", {kinds[11].make, '3', 0, sim::pushPositionList({}, 5, "busy").body,
                                      false, errorCodeLine, nullptr});
    add("orders with error code", {kinds[12].make, '4', 0, sim::pushOrderList({}, 5, "busy").body,
                                   false, errorCodeLine, nullptr});
    // Record replies: a non-zero error code ends the body and is still a usable reply.
    sim::MarginRateReply marginRefused;
    // The code is non-zero but the header's errorID stays 0 in this row, so the message does get
    // as far as reading the body. With errorID 3 it would have been refused earlier.
    marginRefused.errorCode = -1;
    marginRefused.errorMessage = QStringLiteral("no rate");
    add("margin error code keeps the ratios unset",
        {kinds[5].make, 30, 0, sim::encodeMarginRateReply(marginRefused), true, QString(), [](MRVMessageBase *m) {
             const InstrumentMarginRateData &d = as<MRVQryInstrumentMarginRateMessage>(m)->marginRate;
             QCOMPARE(d.errorCode, -1);
             QCOMPARE(d.errorMessage, QStringLiteral("no rate"));
             // Ratios the server did not send read as -1, which keeps them distinct from a real
             // rate of zero.
             QCOMPARE(d.longMarginRatioByMoney, -1.0);
             QCOMPARE(d.shortMarginRatioByVolume, -1.0);
         }});
    sim::SettlementConfirmReply confirmRefused;
    confirmRefused.errorCode = 12;
    add("confirm error code", {kinds[7].make, 111, 0, sim::encodeSettlementConfirmReply(confirmRefused), true,
                               QString(), [](MRVMessageBase *m) {
                                   // The decode reports success although the server refused, so
                                   // whoever uses the record has to look at its errorCode as well.
                                   QCOMPARE(as<MRVSettlementInfoConfirmMessage>(m)->confirmData.errorCode, 12);
                               }});
    return rows;
}
} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with the _data suffix
// fills the table for the slot of the same name. The tests share no members: each one builds its
// own messages, so they can also be run singly.
class TestTradeMessages : public QObject
{
    Q_OBJECT
private slots:
    void orderPricesAreRounded_data();
    void orderPricesAreRounded();
    void goldenRequestBodies();
    void conditionOrderCodes_data();
    void conditionOrderCodes();
    void loginWithoutAuthenticationIsSixBytesShorter();
    void loginTextFormCarriesNoSecret();
    void loginReplyBranches_data();
    void loginReplyBranches();
    void decodeMatrix_data();
    void decodeMatrix();
    void replyRecordsAreRead();
    void pushRecordsAsLaidOut();
    void orderPushErrorFields();
    void accountStatusPushType_data();
    void accountStatusPushType();
    void wireCountsSizeNothing();
    void pushesAreNeverEncoded();
    void textFormsAreOnePass();
};

void TestTradeMessages::orderPricesAreRounded_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<qint64>("wire");
    // Prices travel as whole numbers of 1/10000. As a double, 2.01 lies slightly below 2.01, so
    // multiplying by 10000 and cutting off the fraction would give 20099; rounding gives the
    // required 20100.
    QTest::newRow("2.01") << 2.01 << qint64(20100);
    QTest::newRow("90.07") << 90.07 << qint64(900700);
    QTest::newRow("3512.5") << 3512.5 << qint64(35125000);
    QTest::newRow("1.005") << 1.005 << qint64(10050);
    QTest::newRow("4123.3") << 4123.3 << qint64(41233000);
    // Adding 0.5 and truncating would move a negative price towards zero, so rounding has to work
    // on both sides of it.
    QTest::newRow("negative spread") << -12.34 << qint64(-123400);
}

void TestTradeMessages::orderPricesAreRounded()
{
    QFETCH(double, price);
    QFETCH(qint64, wire);
    MRVRequestOrderInsertMessage insert(7);
    insert.instrumentid = QStringLiteral("rb2410");
    insert.price = price;
    // The price sits after the id (2 + 6 bytes), direction and offset.
    const QByteArray body = encodeBody(insert);
    // The parts are the id with its length prefix, direction and offset, price, volume, custom
    // number, and order type with hedge: 28 bytes in all. Checking the size first also keeps the
    // fixed-offset read below inside the buffer.
    QCOMPARE(body.size(), 8 + 2 + 8 + 4 + 4 + 2);
    QCOMPARE(qFromBigEndian<qint64>(body.constData() + 10), wire);

    // The server reads the same price back.
    sim::OrderInsertRequest seen;
    QVERIFY(sim::decodeOrderInsert(body, seen));
    // Comparing the integer ticks avoids a second conversion to double, which could hide a
    // difference of one unit.
    QCOMPARE(seen.priceTicks, wire);
}

void TestTradeMessages::goldenRequestBodies()
{
    MRVTradeCloseAndBackhandMessage backhand(7);
    backhand.instrumentid = QStringLiteral("rb2410");
    const QByteArray frame = encodeFrame(backhand);
    // 4b is opcode 75, then come 04, session id 7 and the body length 1e, which is 30: eight bytes
    // for the id and 22 for the remaining fields.
    QCOMPARE(frame.left(10), QByteArray::fromHex("4b04000000070000001e"));
    // With only the id set, the other 22 bytes must be zero, so unset fields are still written and
    // the body keeps its fixed layout.
    QCOMPARE(frame.mid(10), QByteArray::fromHex("0006") + "rb2410" + QByteArray(2 + 16 + 4, '\0'));

    backhand.direction = TradeDirectionSell;
    backhand.backhandFlag = true;
    // Bytes 8 and 9 follow the six-character id and its two-byte length: first the direction,
    // where sell is 1, then the backhand flag.
    QCOMPARE(encodeBody(backhand).mid(8, 2), QByteArray::fromHex("0101"));

    MRVTradeHeartbeatMessage heartbeat(7);
    // Messages without a body still send the full ten-byte header with length zero. The three
    // frames here differ only in the opcode: 0b, 69 and 6f.
    QCOMPARE(encodeFrame(heartbeat), QByteArray::fromHex("0b040000000700000000"));
    MRVTradeInitMessage init(7);
    QCOMPARE(encodeFrame(init), QByteArray::fromHex("69040000000700000000"));
    MRVSettlementInfoConfirmMessage confirm(7);
    QCOMPARE(encodeFrame(confirm), QByteArray::fromHex("6f040000000700000000"));

    MRVRequestOrderInsertMessage insert(9);
    insert.instrumentid = QStringLiteral("IF2412");
    insert.direction = TradeDirectionSell;
    insert.offset = TradeOffsetCloseToday;
    insert.price = 3900.2;
    insert.volume = 2;
    // Four different bytes make a wrong byte order visible, which a small number with leading
    // zeros might not.
    insert.custom = 0x01020304;
    insert.orderType = TradeOrderMarketPrice;
    insert.hedge = TradeHedgeMarketMaker;
    // The length 1c is 28 body bytes. After the id come 01 for sell and 02 for close today; the
    // price 3900.2 becomes 39002000, or 02531f90 in hex; then volume 2, the custom number, 01 for
    // market price and 05 for market maker.
    QCOMPARE(encodeFrame(insert), QByteArray::fromHex("460400000009" "0000001c" "0006") + "IF2412"
                                      + QByteArray::fromHex("0102" "0000000002531f90" "00000002" "01020304" "0105"));

    MRVTradeOrderActionMessage action(7);
    action.orderid = QStringLiteral("ab");
    QCOMPARE(encodeBody(action), QByteArray::fromHex("00026162"));
    MRVQryInstrumentMarginRateMessage margin(7);
    margin.instrumentid = QStringLiteral("ab");
    margin.hedgeType = TradeHedgeHedge;
    // The margin query appends one hedge byte, 02 here, after the id. The commission query below
    // ends right after the id.
    QCOMPARE(encodeBody(margin), QByteArray::fromHex("0002616202"));
    MRVQryInstrumentCommissionRateMessage commission(7);
    commission.instrumentid = QStringLiteral("ab");
    QCOMPARE(encodeBody(commission), QByteArray::fromHex("00026162"));
    MRVReqQrySettlementInfoMessage statement(7);
    // An empty trade day is sent as a zero length and not left out, so the field is present in
    // both requests.
    QCOMPARE(encodeBody(statement), QByteArray::fromHex("0000"));
    statement.tradeDay = QStringLiteral("202612");
    QCOMPARE(encodeBody(statement), QByteArray::fromHex("0006") + "202612");
}

void TestTradeMessages::conditionOrderCodes_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("priceType");
    QTest::addColumn<int>("validity");
    QTest::addColumn<QByteArray>("codes"); // direction, offset, price code
    QTest::addColumn<qint64>("orderPrice");
    QTest::addColumn<int>("validityCode");
    // Price code 0 means that the given price counts, so 4100.0 is sent as 41000000. In the rows
    // with codes 1 to 3 the price is sent as 0, although the test sets the same 4100.0 for all
    // rows.
    QTest::newRow("explicit price") << 0 << 0 << 3 << 0 << QByteArray::fromHex("000000") << qint64(41000000) << 0;
    QTest::newRow("opponent") << 1 << 1 << 0 << 1 << QByteArray::fromHex("010101") << qint64(0) << 1;
    // The wire has two values each for direction, offset and validity: 0 stays 0, and the other
    // inputs in these rows, such as 2, 5, 7 and -3, are sent as 1.
    QTest::newRow("market") << 2 << 2 << 1 << 7 << QByteArray::fromHex("010102") << qint64(0) << 1;
    QTest::newRow("over-price") << -1 << 5 << 2 << -3 << QByteArray::fromHex("010103") << qint64(0) << 1;
    // A price mode outside the known ones falls back to the explicit price, so the order still
    // carries the price that was set.
    QTest::newRow("unknown price mode") << 0 << 0 << 9 << 0 << QByteArray::fromHex("000000") << qint64(41000000) << 0;
}

void TestTradeMessages::conditionOrderCodes()
{
    QFETCH(int, direction);
    QFETCH(int, offset);
    QFETCH(int, priceType);
    QFETCH(int, validity);
    QFETCH(QByteArray, codes);
    QFETCH(qint64, orderPrice);
    QFETCH(int, validityCode);
    MRVRequestConditionOrderInsertMessage m(7);
    m.instrumentid = QStringLiteral("ag2412");
    // The casts let the rows pass numbers that the enums need not name, which is how the fallback
    // mappings are reached.
    m.direction = CTPConditionOrderDirection(direction);
    m.offset = CTPConditionOrderOffset(offset);
    m.condition = ConditionTriggerGreaterEqual;
    m.condPrice = 2.01;
    m.priceType = CTPConditionOrderPriceInputMode(priceType);
    m.orderPrice = 4100.0;
    m.volume = 3;
    m.validtimerange = CTPConditionOrderValidTimeRange(validity);
    m.customNo = 99;
    const QByteArray body = encodeBody(m);
    // In order: id 8 bytes, trigger condition 1, trigger price 8, the three codes, order price 8,
    // volume 4, validity 1 and custom number 4, which makes 37. The trigger therefore sits at 8,
    // its price at 9 and the codes at 17.
    QCOMPARE(body.size(), 8 + 1 + 8 + 3 + 8 + 4 + 1 + 4);
    QCOMPARE(body.at(8), char(3));
    QCOMPARE(qFromBigEndian<qint64>(body.constData() + 9), qint64(20100));
    QCOMPARE(body.mid(17, 3), codes);

    sim::ConditionOrderRequest seen;
    // The fields after the codes are checked through the server's decoder instead of by offset,
    // which also shows that both sides agree on the layout.
    QVERIFY(sim::decodeConditionOrder(body, seen));
    QCOMPARE(seen.orderPriceTicks, orderPrice);
    QCOMPARE(seen.volume, 3);
    QCOMPARE(int(seen.validity), validityCode);
    QCOMPARE(seen.customNo, 99);
}

void TestTradeMessages::loginWithoutAuthenticationIsSixBytesShorter()
{
    // The three texts are set on purpose while the flag is off: they must not reach the body.
    std::unique_ptr<MRVTradeLoginMessage> plain(newLogin(false, "ignored", "ignored", "ignored"));
    std::unique_ptr<MRVTradeLoginMessage> emptyAuth(newLogin(true));
    const QByteArray a = encodeBody(*plain);
    const QByteArray b = encodeBody(*emptyAuth);
    // An empty string still takes two length bytes, so the three authentication fields cost six
    // bytes when empty. With the flag off they are absent altogether, not sent as empty strings.
    QCOMPARE(a.size(), b.size() - 6);
    // Login goes out with session id 0, because the real one arrives only with the reply.
    QCOMPARE(encodeFrame(*plain).left(6), QByteArray::fromHex("0a0400000000"));

    // Golden body of a custom-broker login with two front addresses.
    std::unique_ptr<MRVTradeLoginMessage> custom(
        newLogin(true, "app", "code", "prod", {QStringLiteral("h1:1"), QStringLiteral("h2:2")}));
    // Reads as 90 in hex, then account, password and broker with their length prefixes, a zero
    // byte, an empty string and the flag 01. The three authentication texts follow, then 02 and
    // the two front addresses, and 00 as the count of the last list.
    const QByteArray expected = QByteArray::fromHex("5a") + QByteArray::fromHex("0005") + "acct1"
        + QByteArray::fromHex("000a") + "pw-Secret9" + QByteArray::fromHex("0004") + "9999"
        + QByteArray::fromHex("00" "0000" "01") + QByteArray::fromHex("0003") + "app"
        + QByteArray::fromHex("0004") + "code" + QByteArray::fromHex("0004") + "prod"
        + QByteArray::fromHex("02" "0004") + "h1:1" + QByteArray::fromHex("0004") + "h2:2"
        + QByteArray::fromHex("00");
    QCOMPARE(encodeBody(*custom), expected);

    // The server reads the same fields back.
    sim::TradeLoginRequest seen;
    QVERIFY(sim::decodeLogin(expected, seen));
    QCOMPARE(seen.frontAddresses, QStringList({"h1:1", "h2:2"}));
    QCOMPARE(seen.productInfo, QStringLiteral("prod"));
    QVERIFY(sim::decodeLogin(a, seen));
    // The request object was last filled from a login with the flag on, so this also shows that
    // the decoder overwrites the flag and does not leave the old value.
    QVERIFY(!seen.authFlag);
}

void TestTradeMessages::loginTextFormCarriesNoSecret()
{
    std::unique_ptr<MRVTradeLoginMessage> login(newLogin(true, "app", "auth-Code7", "prod"));
    // The text form is checked after a successful decode, since that is when it contains the reply
    // data as well as the login fields.
    QVERIFY(decode(*login, 10, 0, sim::encodeLoginReply(sim::TradeLoginReply())));
    const QString text = login->toString();
    QVERIFY(text.startsWith(QStringLiteral("MRVTradeLoginMessage TradeLoginData loginResult:0")));
    QVERIFY(!text.contains(QStringLiteral("pw-Secret9")));
    QVERIFY(!text.contains(QStringLiteral("auth-Code7")));
}

void TestTradeMessages::loginReplyBranches_data()
{
    QTest::addColumn<int>("loginResult");
    // The result selects which group of fields is filled: zero or more gives the settlement
    // fields, -20 the counter error, -10 the redirect target, and -5 none of these.
    QTest::newRow("accepted") << 0;
    QTest::newRow("accepted, positive") << 3;
    QTest::newRow("counter error") << -20;
    QTest::newRow("redirect") << -10;
    QTest::newRow("refused") << -5;
}

void TestTradeMessages::loginReplyBranches()
{
    QFETCH(int, loginResult);
    sim::TradeLoginReply reply;
    // All groups are filled in for every row, so what the decoded message contains depends on the
    // result alone and not on what this test left out.
    reply.loginResult = loginResult;
    reply.newSessionId = 41;
    reply.lastSettlementDate = QStringLiteral("d");
    reply.lastSettlementTime = QStringLiteral("t");
    reply.settlementInfo = QStringLiteral("i");
    reply.counterErrorId = 88;
    reply.counterErrorMessage = QStringLiteral("柜台错误");
    reply.redirectHost = QStringLiteral("10.0.0.2");
    reply.redirectPort = 7001;
    reply.redirectCommandPort = 7002;
    std::unique_ptr<MRVTradeLoginMessage> login(newLogin(false));
    // Even a refused login counts as a successful decode: the decode result says that the reply
    // could be read, while loginResult says whether the login went through.
    QVERIFY(decode(*login, 10, 0, sim::encodeLoginReply(reply)));
    const TradeLoginData &d = login->getLoginData();
    QCOMPARE(d.loginResult, loginResult);
    // The session id is expected for every result, so it must be read before the result-dependent
    // part.
    QCOMPARE(d.newSessionID, 41);
    QCOMPARE(d.lastSettlementDate, loginResult >= 0 ? QStringLiteral("d") : QString());
    QCOMPARE(d.settlementInfo, loginResult >= 0 ? QStringLiteral("i") : QString());
    // Fields of the groups that do not apply must keep their empty or zero defaults, so a caller
    // can read them without first checking the result.
    QCOMPARE(d.loginErrorIDExtra, loginResult == -20 ? 88 : 0);
    QCOMPARE(d.loginMessageExtra, loginResult == -20 ? QStringLiteral("柜台错误") : QString());
    QCOMPARE(d.redirectHost, loginResult == -10 ? QStringLiteral("10.0.0.2") : QString());
    QCOMPARE(d.redirectPort, loginResult == -10 ? 7001 : 0);
    QCOMPARE(d.redirectCommandPort, loginResult == -10 ? 7002 : 0);
}

void TestTradeMessages::decodeMatrix_data()
{
    // The table holds just the index of a case; the case itself contains functions and is looked
    // up again when the row runs.
    QTest::addColumn<int>("row");
    const auto rows = decodeCases();
    for (int i = 0; i < rows.size(); ++i)
        QTest::newRow(qPrintable(rows.at(i).first)) << i;
}

void TestTradeMessages::decodeMatrix()
{
    QFETCH(int, row);
    const DecodeCase c = decodeCases().at(row).second;
    // The capture has to exist before the message is created and decoded, or the lines logged by
    // them would be missed.
    LogCapture log;
    std::unique_ptr<MRVMessageBase> message(c.make());
    // Starting from the opposite of the expected value means the comparison can pass only with a
    // value that decode really returned.
    bool result = !c.result;
    try {
        // A short body has to be reported through the result and the log; an exception that
        // escapes is a failure even in rows that expect the decode to fail.
        result = decode(*message, c.opcode, c.errorID, c.body);
    } catch (...) {
        QFAIL("an exception left the decode");
    }
    QCOMPARE(result, c.result);
    // The errorID must be kept in every case, including refused and unreadable replies.
    QCOMPARE(message->getErrorID(), c.errorID);
    if (c.logLine.isEmpty()) {
        // A row without an expected line demands silence: one logged error fails it even if the
        // result is right. The captured lines are printed to show which one it was.
        QVERIFY2(!log.contains(QStringLiteral("ERROR")), qPrintable(log.lines().join('\n')));
    } else {
        QVERIFY2(log.contains(c.logLine), qPrintable(log.lines().join('\n')));
        // A short read must also name the command and session it belongs to. For an order insert
        // made with session 7 that is commandid=70,sessionid=7.
        if (c.logLine == guardLine)
            QVERIFY(log.contains(QStringLiteral("commandid=%1,sessionid=%2")
                                         .arg(int(qint8(c.opcode)))
                                         .arg(message->getSessionId())));
    }
    if (c.check)
        c.check(message.get());
}

void TestTradeMessages::replyRecordsAreRead()
{
    sim::MarginRateReply margin;
    margin.instrumentId = QStringLiteral("rb2410");
    margin.investorRange = 3;
    margin.brokerId = QStringLiteral("9999");
    margin.investorId = QStringLiteral("acct1");
    margin.hedgeFlag = '1';
    margin.longByMoney = 0.12;
    margin.longByVolume = 1.5;
    margin.shortByMoney = 0.13;
    margin.shortByVolume = 2.5;
    MRVQryInstrumentMarginRateMessage m(7);
    QVERIFY(decode(m, 30, 0, sim::encodeMarginRateReply(margin)));
    QCOMPARE(m.marginRate.instrumentID, QStringLiteral("rb2410"));
    QCOMPARE(int(m.marginRate.investorRange), 3);
    QCOMPARE(m.marginRate.investorID, QStringLiteral("acct1"));
    QCOMPARE(int(m.marginRate.hedgeFlag), int('1'));
    QCOMPARE(m.marginRate.longMarginRatioByMoney, 0.12);
    QCOMPARE(m.marginRate.shortMarginRatioByVolume, 2.5);
    // The text lists long by money, long by volume, short by money and short by volume. Four
    // different values make a changed order visible.
    QCOMPARE(m.toString(), QStringLiteral("MRVQryInstrumentMarginRateMessage 0.12, 1.5, 0.13, 2.5"));

    sim::CommissionRateReply commission;
    commission.instrumentId = QStringLiteral("rb2410");
    commission.brokerId = QStringLiteral("9999");
    commission.openByMoney = 0.00025;
    // The first and last of the ratios are set to unlike values, so a field skipped in between
    // would shift the result.
    commission.closeTodayByVolume = 6.0;
    MRVQryInstrumentCommissionRateMessage c(7);
    QVERIFY(decode(c, 40, 0, sim::encodeCommissionRateReply(commission)));
    QCOMPARE(c.commissionRate.instrumentID, QStringLiteral("rb2410"));
    QCOMPARE(c.commissionRate.brokerID, QStringLiteral("9999"));
    QCOMPARE(c.commissionRate.openRatioByMoney, 0.00025);
    QCOMPARE(c.commissionRate.closeTodayRatioByVolume, 6.0);

    sim::SettlementConfirmReply confirm;
    confirm.brokerId = QStringLiteral("9999");
    confirm.investorId = QStringLiteral("acct1");
    confirm.confirmDate = QStringLiteral("20261212");
    confirm.confirmTime = QStringLiteral("08:00:00");
    MRVSettlementInfoConfirmMessage s(7);
    QVERIFY(decode(s, 111, 0, sim::encodeSettlementConfirmReply(confirm)));
    QCOMPARE(s.toString(), QStringLiteral("MRVSettlementInfoConfirmMessage SettlementInfoConfirmData "
                                          "brokerID:9999 investorID:acct1 confirmDate:20261212 confirmTime:08:00:00"));

    sim::SettlementInfoReply statement;
    statement.infoNumber = 4;
    statement.infoText1 = QStringLiteral("a");
    statement.infoText2 = QStringLiteral("b");
    statement.content = QStringLiteral("结算单内容");
    MRVReqQrySettlementInfoMessage q(7);
    QVERIFY(decode(q, 114, 0, sim::encodeSettlementInfoReply(statement)));
    QCOMPARE(q.settlementInfo.infoNumber, 4);
    QCOMPARE(q.settlementInfo.infoText2, QStringLiteral("b"));
    QCOMPARE(q.settlementInfo.content, QStringLiteral("结算单内容"));
}

void TestTradeMessages::pushRecordsAsLaidOut()
{
    MRVTradePushOrderListMessage orders(7);
    // The same record is sent twice: the second can be read only if the first consumed exactly its
    // own length.
    QVERIFY(decode(orders, '4', 0, sim::pushOrderList({sampleOrder(), sampleOrder()}).body));
    QCOMPARE(orders.orderList.size(), 2);
    const MRVOrderModel &o = orders.orderList.first();
    QCOMPARE(o.m_orderID, QStringLiteral("ord-1"));
    QCOMPARE(o.m_instrumentCode, QStringLiteral("rb2410"));
    QCOMPARE(o.m_directionType, 1);
    QCOMPARE(o.m_offsetType, 2);
    QCOMPARE(o.m_price, 4123.3);
    QCOMPARE(o.averagePrice, 4123.5);
    QCOMPARE(o.insertTime, QStringLiteral("09:01:02"));
    QCOMPARE(o.tradeTime, QStringLiteral("09:01:03"));
    QCOMPARE(o.tradeVolumn, 1);
    QCOMPARE(o.volumn, 3);
    QCOMPARE(o.volumnLeft, 2);
    QCOMPARE(o.hedgeType, 5);
    QCOMPARE(o.orderStatus, 1);
    QCOMPARE(o.statusMessage, QStringLiteral("部分成交%1"));
    QCOMPARE(o.isLocal, true);
    QCOMPARE(o.custom, 123456);
    QCOMPARE(o.sysID, QStringLiteral("  889"));
    QCOMPARE(o.conditionType, int('5'));
    QCOMPARE(o.stopPrice, 4100.0);
    QCOMPARE(o.priceType, int('3'));

    // The cancel push carries the short layout: the last three fields keep their defaults.
    MRVTradePushOrderCancelMessage cancel(7);
    QVERIFY(decode(cancel, 'G', 0, sim::pushOrderCancel(sampleOrder()).body));
    QCOMPARE(cancel.orderModel.sysID, QStringLiteral("  889"));
    // 49 and 50 are the defaults of the model, while the sample order has 53 and 51. A decoder
    // that used the longer order layout here would run past the end of the body.
    QCOMPARE(cancel.orderModel.conditionType, 49);
    QCOMPARE(cancel.orderModel.priceType, 50);
    QCOMPARE(cancel.orderModel.stopPrice, 0.0);

    // Trade list items start with a discarded int32; nothing precedes the count.
    MRVTradePushTradeListMessage trades(7);
    QVERIFY(decode(trades, '5', 0, sim::pushTradeList({sampleTrade()}).body));
    QCOMPARE(trades.tradeList.size(), 1);
    const MRVTradeModel &t = trades.tradeList.first();
    QCOMPARE(t.m_tradeID, QStringLiteral("t-7"));
    QCOMPARE(t.m_exchangeType, 2);
    QCOMPARE(t.m_directionType, 1);
    QCOMPARE(t.m_offsetType, 1);
    QCOMPARE(t.m_price, 7012.5);
    QCOMPARE(t.m_volumn, 4);
    QCOMPARE(t.m_tradeTime, QStringLiteral("21:05:00"));
    QCOMPARE(t.m_tradeDay, QStringLiteral("20261214"));
    QCOMPARE(t.m_orderID, QStringLiteral("ord-1"));
    QCOMPARE(t.m_sysID, QStringLiteral("s1"));
    MRVTradePushTradeMessage single(7);
    QVERIFY(decode(single, 'H', 0, sim::pushTrade(sampleTrade()).body));
    // The single push and the list item must give the same text, so the fields checked above need
    // not be repeated here.
    QCOMPARE(single.tradeModel.toString(), t.toString());

    // Position items have no leading int32; int8 fields are sign-extended.
    MRVTradePushInvestorPositionMessage positions(7);
    QVERIFY(decode(positions, '3', 0, sim::pushPositionList({samplePosition()}).body));
    QCOMPARE(positions.positionList.size(), 1);
    const MRVInvestorPositionModel &p = positions.positionList.first();
    QCOMPARE(p.m_sequence, -1);
    QCOMPARE(p.m_instrumentID, QStringLiteral("IF2412"));
    QCOMPARE(p.m_directionType, -1);
    QCOMPARE(p.m_price, 3900.2);
    QCOMPARE(p.m_position, 5);
    QCOMPARE(p.m_ydPosition, 2);
    QCOMPARE(p.m_tdPosition, 3);
    QCOMPARE(p.m_hedgeType, 2);
    QCOMPARE(p.m_closeProfit, 1.5);
    QCOMPARE(p.m_positionProfit, -2.5);
    QCOMPARE(p.m_commission, 3.25);
    QCOMPARE(p.m_margin, 4000.0);
    QCOMPARE(p.m_positionCost, 5000.0);
    QCOMPARE(p.m_openCost, 6000.0);
    QCOMPARE(p.m_tdPrice, 3901.0);
    QCOMPARE(p.m_ydPrice, 3899.0);
    MRVTradePushPositionMessage singlePosition(7);
    QVERIFY(decode(singlePosition, 'I', 0, sim::pushPosition(samplePosition()).body));
    QCOMPARE(singlePosition.investorPositionModel.toString(), p.toString());

    sim::SimFunds funds;
    funds.tradingDay = QStringLiteral("20261214");
    funds.deposit = 1;
    funds.available = 13;
    funds.cashin = 14;
    MRVTradePushTradingAccountMessage account(7);
    QVERIFY(decode(account, '2', 0, sim::pushTradingAccount(funds).body));
    QCOMPARE(account.accountinfo.tradingDay, QStringLiteral("20261214"));
    // This test sets neither the currency nor the previous balance; both expected values come from
    // defaults, so changing those defaults affects this check.
    QCOMPARE(account.accountinfo.currencyID, QStringLiteral("CNY"));
    QCOMPARE(account.accountinfo.deposit, 1.0);
    QCOMPARE(account.accountinfo.preBalance, 1000000.0);
    QCOMPARE(account.accountinfo.available, 13.0);
    QCOMPARE(account.accountinfo.cashin, 14.0);

    sim::SimStatusItem item;
    item.kind = 2;
    item.flag = -3;
    // -300 does not fit in one byte, so it checks that the code is read as a signed 16-bit value,
    // next to the signed 8-bit flag.
    item.code = -300;
    item.value = 1;
    item.text = QStringLiteral("部分");
    MRVTradePushAccountStatusMessage status(7);
    QVERIFY(decode(status, '1', 0, sim::pushAccountStatus(1765000000123LL, 1, {item}).body));
    // The timestamp exceeds 32 bits, so a decoder that narrowed it would lose the upper part.
    QCOMPARE(status.timestamp, 1765000000123LL);
    QCOMPARE(status.statusList.size(), 1);
    QCOMPARE(status.statusList.first().statusKind, 2);
    QCOMPARE(status.statusList.first().statusFlag, qint8(-3));
    QCOMPARE(status.statusList.first().statusCode, qint16(-300));
    QCOMPARE(status.statusList.first().statusValue, 1);
    QCOMPARE(status.statusList.first().statusText, QStringLiteral("部分"));
    QCOMPARE(status.toString(),
             QStringLiteral("MRVTradePushAccountStatusMessage timestamp:1765000000123 pushtype:1 statusSize:1"));

    sim::SimRiskNotice notice;
    notice.accountId = 1234567890123LL;
    notice.riskTime = 1765000000LL;
    notice.bigType = QStringLiteral("B");
    notice.subType = QStringLiteral("S");
    notice.text = QStringLiteral("保证金不足");
    MRVTradePushRiskSendRiskMessage risk(7);
    QVERIFY(decode(risk, 'M', 0, sim::pushRisk(notice).body));
    // The time and the notice text do not appear in the text form below, so they are checked
    // directly.
    QCOMPARE(risk.riskTime, 1765000000LL);
    QCOMPARE(risk.riskText, QStringLiteral("保证金不足"));
    QCOMPARE(risk.toString(), QStringLiteral("MRVTradePushRiskSendRiskMessage accountid:1234567890123 bigtype:B subtype:S"));
}

void TestTradeMessages::orderPushErrorFields()
{
    // Without error the flag byte is followed directly by the order.
    MRVTradePushOrderMessage plain(7);
    QVERIFY(decode(plain, 'F', 0, sim::pushOrder(sampleOrder()).body));
    QCOMPARE(plain.isError, false);
    QCOMPARE(plain.errorCode, 0);
    QCOMPARE(int(plain.errorSource), 0);
    QVERIFY(plain.errorMessage.isEmpty());
    QCOMPARE(plain.orderModel.m_orderID, QStringLiteral("ord-1"));
    // The price type comes at the end of the order record, so a correct value shows that the whole
    // order was read from the right position.
    QCOMPARE(plain.orderModel.priceType, int('3'));

    sim::SimOrderError error;
    error.isError = true;
    error.source = 4;
    error.code = 31;
    error.message = QStringLiteral("撤单被拒绝");
    MRVTradePushOrderMessage rejected(7);
    QVERIFY(decode(rejected, 'F', 0, sim::pushOrder(sampleOrder(), error).body));
    QCOMPARE(rejected.isError, true);
    // The source is sent as the number 4 and must map to the named value for a counter-side action
    // error.
    QCOMPARE(rejected.errorSource, OrderErrorSourceCounterAction);
    QCOMPARE(rejected.errorCode, 31);
    QCOMPARE(rejected.errorMessage, QStringLiteral("撤单被拒绝"));
    // The order follows the error fields, so its id comes out right only if source, code and
    // message were all consumed. A rejected push still delivers the complete order.
    QCOMPARE(rejected.orderModel.m_orderID, QStringLiteral("ord-1"));
    QVERIFY(rejected.toString().startsWith(
        QStringLiteral("MRVTradePushOrderMessage isError:1 errorCode:31 errorSource:4 errorMessage:撤单被拒绝 orderModel:MRVOrderModel m_orderID:ord-1")));
}

void TestTradeMessages::accountStatusPushType_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("pushType");
    // Only the byte 1 gives push type 1. The other bytes, here 0, 2 and -1, give type 2, so an
    // unexpected value still maps to a defined type.
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("0") << 0 << 2;
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("-1") << -1 << 2;
}

void TestTradeMessages::accountStatusPushType()
{
    QFETCH(int, byte);
    QFETCH(int, pushType);
    MRVTradePushAccountStatusMessage status(7);
    QVERIFY(decode(status, '1', 0, sim::pushAccountStatus(5, qint8(byte), {}).body));
    QCOMPARE(int(status.pushtype), pushType);
}

void TestTradeMessages::wireCountsSizeNothing()
{
    // A count of -1 ends the body: an empty list and success.
    MRVTradePushAccountStatusMessage status(7);
    // The bytes are an eight-byte timestamp of 5, the push type 1 and the count ff, which is -1 as
    // a signed byte.
    QVERIFY(decode(status, '1', 0, QByteArray::fromHex("0000000000000005" "01" "ff")));
    QVERIFY(status.statusList.isEmpty());

    // Counts far beyond the body fail at the first missing item, with the items read so far kept.
    LogCapture log;
    QByteArray body = sim::pushTradeList({sampleTrade()}).body;
    // The trade list starts with its count, so this overwrites the count with 2147483647 while one
    // record follows. Reserving memory for the announced number would ask for a huge block; the
    // decoder must simply read until the data ends.
    qToBigEndian<qint32>(0x7fffffff, body.data());
    MRVTradePushTradeListMessage trades(7);
    QVERIFY(!decode(trades, '5', 0, body));
    // The decode failed, yet the list is not empty. Callers must check the decode result before
    // using it, because a partial list looks like a complete one.
    QCOMPARE(trades.tradeList.size(), 1);
    QVERIFY(log.contains(guardLine));

    QByteArray positions = sim::pushPositionList({}).body;
    // In the position push the count starts at offset 6 because the error fields come first, with
    // an empty message here. With a longer message it would lie further back.
    qToBigEndian<qint32>(0x7fffffff, positions.data() + 6);
    MRVTradePushInvestorPositionMessage p(7);
    QVERIFY(!decode(p, '3', 0, positions));
    QVERIFY(p.positionList.isEmpty());

    QByteArray statusBody = sim::pushAccountStatus(5, 1, {}).body;
    // Byte 9 follows the eight-byte timestamp and the push type. The count is a signed byte, so
    // 127 is the largest it can announce, and no item follows it.
    statusBody[9] = 127;
    MRVTradePushAccountStatusMessage manyStatus(7);
    QVERIFY(!decode(manyStatus, '1', 0, statusBody));
}

void TestTradeMessages::pushesAreNeverEncoded()
{
    LogCapture log;
    MRVTradePushOrderMessage push(7);
    // Encoding a push reports success and yields the bare header with body length zero, 46 being
    // the code of 'F'. The misuse is visible in the log and not in the return value.
    QCOMPARE(encodeFrame(push), QByteArray::fromHex("46040000000700000000"));
    QVERIFY(log.contains(QStringLiteral("MRVTradePushOrderMessage的encode被调用！")));
    MRVTradePushAccountStatusMessage status(7);
    // From offset 6 there are just the four length bytes, all zero, so this also proves that no
    // body was appended.
    QCOMPARE(encodeFrame(status).mid(6), QByteArray::fromHex("00000000"));
    QVERIFY(log.contains(QStringLiteral("MRVTradePushAccountStatusMessage的encode被调用！")));
}

void TestTradeMessages::textFormsAreOnePass()
{
    // Server and user texts holding "%1" stay as they are and pull in no later value.
    MRVRequestOrderInsertMessage insert(7);
    // If the text were built with chained arg calls, the %2 inside the id would be taken for a
    // placeholder and replaced by a later value.
    insert.instrumentid = QStringLiteral("%2%9");
    insert.price = 3850.5;
    insert.volume = 2;
    insert.custom = 5;
    // After the price come volume 2, custom number 5, order type and hedge. The double space is an
    // empty text field, and the return value is -1 because no reply has been decoded.
    QCOMPARE(insert.toString(), QStringLiteral("MRVRequestOrderInsertMessage %2%9 0 0 3850.5 2 5 0 0  return:-1"));
    MRVTradeOrderActionMessage action(7);
    action.orderid = QStringLiteral("%1");
    // The id is followed by two empty fields, hence the three spaces, which are part of the
    // expected text.
    QCOMPARE(action.toString(), QStringLiteral("MRVTradeOrderActionMessage %1   return:-1"));
    MRVTradeCloseAndBackhandMessage backhand(7);
    backhand.instrumentid = QStringLiteral("rb%3");
    backhand.backhandFlag = true;
    QCOMPARE(backhand.toString(), QStringLiteral("MRVTradeCloseAndBackhandMessage rb%3 0 1 return:-1"));

    sim::SimFunds funds;
    funds.currencyId = QStringLiteral("%1%2");
    MRVTradePushTradingAccountMessage account(7);
    QVERIFY(decode(account, '2', 0, sim::pushTradingAccount(funds).body));
    // The space after deposit:0 is searched for too, so the value must be exactly 0 and not merely
    // begin with that digit.
    QVERIFY(account.toString().contains(QStringLiteral("currencyID:%1%2 deposit:0 ")));

    sim::SimRiskNotice notice;
    notice.bigType = QStringLiteral("%2");
    notice.subType = QStringLiteral("x");
    MRVTradePushRiskSendRiskMessage risk(7);
    QVERIFY(decode(risk, 'M', 0, sim::pushRisk(notice).body));
    QCOMPARE(risk.toString(), QStringLiteral("MRVTradePushRiskSendRiskMessage accountid:0 bigtype:%2 subtype:x"));

    sim::TradeLoginReply reply;
    reply.loginResult = -20;
    reply.counterErrorMessage = QStringLiteral("%1 bad");
    std::unique_ptr<MRVTradeLoginMessage> login(newLogin(false));
    QVERIFY(decode(*login, 10, 0, sim::encodeLoginReply(reply)));
    // The server's message stands at the very end, so endsWith also shows that nothing was
    // substituted into it or added after it.
    QVERIFY(login->toString().endsWith(QStringLiteral("loginErrorIDExtra:0 loginMessageExtra:%1 bad")));
}

QTEST_GUILESS_MAIN(TestTradeMessages)
#include "tst_trademessages.moc"
