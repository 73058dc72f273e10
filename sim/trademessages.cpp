/*
 * Translates between the trade server's structs and the byte bodies of its messages, with a
 * TradeWireReader for requests and a TradeWireWriter for replies and pushes. The fields carry no
 * tags, so the order of the calls is the format: moving, adding or dropping one shifts whatever
 * follows it. Decoders fill the caller's struct as they go and report success once at the end.
 * Reply encoders return bare bodies, while the push functions also wrap theirs in a frame with an
 * opcode. Lists and single updates share the write functions for orders, trades and positions, so
 * both carry the same record layout. The only state kept between calls is a process-wide sequence
 * counter used by some of the pushes.
 */
#include "sim/trademessages.h"

#include <atomic>

namespace sim {

double priceFromTicks(qint64 ticks)
{
    // The cast comes first so that the division keeps the fraction: 35125000 gives 3512.5, where
    // an integer division would give 3512.
    return double(ticks) / 10000.0;
}

// ---- requests -------------------------------------------------------------------------------

QString TradeLoginRequest::describe() const
{
    // Never the password or the auth code: this text reaches log lines.
    return QStringLiteral("login account:%1 broker:%2 clientType:%3 auth:%4 fronts:%5 relays:%6")
        .arg(accountName, brokerId)
        .arg(clientType)
        .arg(authFlag ? 1 : 0)
        .arg(frontAddresses.size())
        .arg(relayAddresses.size());
}

namespace {
// A count byte from the wire: items are read one by one and appended, so a count larger than the
// body only ends in a failed read, never in a large allocation.
QStringList readStringList(TradeWireReader &reader)
{
    QStringList list;
    // The count is signed, so a negative one skips the loop and yields an empty list without
    // failing the read.
    const qint8 count = reader.int8();
    for (int i = 0; i < count && reader.ok(); ++i) {
        const QString text = reader.string();
        // Checked again after the read, because the loop condition was tested before it: the text
        // of a failed read must not join the list.
        if (reader.ok())
            list.append(text);
    }
    return list;
}
} // namespace

// On false the struct may be partly filled, since fields are assigned as they are read; callers
// must not use it then.
bool decodeLogin(const QByteArray &body, TradeLoginRequest &out)
{
    TradeWireReader reader(body);
    out.clientType = reader.int8();
    out.accountName = reader.string();
    out.password = reader.string();
    out.brokerId = reader.string();
    out.reservedFlag = reader.int8();
    out.reservedText = reader.string();
    out.authFlag = reader.int8() != 0;
    // These three texts are on the wire only when the flag is set. Reading them without it would
    // eat the front address list that comes next; with the flag clear they keep the values the
    // struct came with.
    if (out.authFlag) {
        out.appId = reader.string();
        out.authCode = reader.string();
        out.productInfo = reader.string();
    }
    out.frontAddresses = readStringList(reader);
    out.relayAddresses = readStringList(reader);
    return reader.ok();
}

// Only the length of the body is judged here. Direction, offset, volume and the other codes are
// passed on as sent, so their ranges are the caller's to check. The price stays in ticks until
// price() converts it.
bool decodeOrderInsert(const QByteArray &body, OrderInsertRequest &out)
{
    TradeWireReader reader(body);
    out.instrumentId = reader.string();
    out.direction = reader.int8();
    out.offset = reader.int8();
    out.priceTicks = reader.int64();
    out.volume = reader.int32();
    out.custom = reader.int32();
    out.orderType = reader.int8();
    out.hedge = reader.int8();
    return reader.ok();
}

bool decodeOrderAction(const QByteArray &body, OrderActionRequest &out)
{
    TradeWireReader reader(body);
    out.orderId = reader.string();
    return reader.ok();
}

bool decodeCloseAndBackhand(const QByteArray &body, CloseAndBackhandRequest &out)
{
    TradeWireReader reader(body);
    out.instrumentId = reader.string();
    out.direction = reader.int8();
    out.backhand = reader.int8() != 0;
    // The values are not interpreted, but they must be read to reach the two texts behind them.
    for (qint32 &value : out.reserved)
        value = reader.int32();
    out.reservedText1 = reader.string();
    out.reservedText2 = reader.string();
    return reader.ok();
}

// Both prices are in ticks and are read whatever the price code says, so an order at market still
// carries a price field. The condition numbers here (0 is <, 1 is >) are not the characters that
// order records use for the same thing ('7' is <, '5' is >); they need translating before a push.
bool decodeConditionOrder(const QByteArray &body, ConditionOrderRequest &out)
{
    TradeWireReader reader(body);
    out.instrumentId = reader.string();
    out.condition = reader.int8();
    out.condPriceTicks = reader.int64();
    out.direction = reader.int8();
    out.offset = reader.int8();
    out.priceCode = reader.int8();
    out.orderPriceTicks = reader.int64();
    out.volume = reader.int32();
    out.validity = reader.int8();
    out.customNo = reader.int32();
    return reader.ok();
}

bool decodeMarginRateQuery(const QByteArray &body, MarginRateQuery &out)
{
    TradeWireReader reader(body);
    out.instrumentId = reader.string();
    out.hedge = reader.int8();
    return reader.ok();
}

bool decodeCommissionRateQuery(const QByteArray &body, CommissionRateQuery &out)
{
    TradeWireReader reader(body);
    out.instrumentId = reader.string();
    return reader.ok();
}

bool decodeSettlementInfoQuery(const QByteArray &body, SettlementInfoQuery &out)
{
    TradeWireReader reader(body);
    out.tradeDay = reader.string();
    return reader.ok();
}

// ---- replies --------------------------------------------------------------------------------

QByteArray encodeLoginReply(const TradeLoginReply &reply)
{
    TradeWireWriter writer;
    // These two numbers open the body for each result; the result then tells the reader which tail
    // follows.
    writer.int32(reply.loginResult).int32(reply.newSessionId);
    // A refusal other than -20 and -10, say -1, matches no branch and ends the body after the two
    // numbers.
    if (reply.loginResult >= 0)
        writer.string(reply.lastSettlementDate).string(reply.lastSettlementTime).string(reply.settlementInfo);
    else if (reply.loginResult == -20)
        writer.int32(reply.counterErrorId).string(reply.counterErrorMessage);
    else if (reply.loginResult == -10)
        writer.string(reply.redirectHost).int32(reply.redirectPort).int32(reply.redirectCommandPort);
    return writer.bytes();
}

// For requests answered by a bare code without text, such as TradeBook's -2 for no position.
QByteArray encodeResultReply(qint32 result)
{
    return TradeWireWriter().int32(result).bytes();
}

QByteArray encodeMarginRateReply(const MarginRateReply &reply)
{
    TradeWireWriter writer;
    writer.int32(reply.errorCode).string(reply.errorMessage);
    // On an error the body stops after the code and text, so a reader must look at the code before
    // it expects rates.
    if (reply.errorCode == 0) {
        writer.string(reply.instrumentId).int8(reply.investorRange).string(reply.brokerId)
            .string(reply.investorId).int8(reply.hedgeFlag)
            .float64(reply.longByMoney).float64(reply.longByVolume)
            .float64(reply.shortByMoney).float64(reply.shortByVolume);
    }
    return writer.bytes();
}

QByteArray encodeCommissionRateReply(const CommissionRateReply &reply)
{
    TradeWireWriter writer;
    writer.int32(reply.errorCode).string(reply.errorMessage);
    if (reply.errorCode == 0) {
        // The rates go out in pairs, by money before by volume, for open, close and close today.
        // They are all doubles, so a swapped pair would compile and still decode, only with wrong
        // values.
        writer.string(reply.instrumentId).int8(reply.investorRange).string(reply.brokerId)
            .string(reply.investorId)
            .float64(reply.openByMoney).float64(reply.openByVolume)
            .float64(reply.closeByMoney).float64(reply.closeByVolume)
            .float64(reply.closeTodayByMoney).float64(reply.closeTodayByVolume);
    }
    return writer.bytes();
}

QByteArray encodeSettlementConfirmReply(const SettlementConfirmReply &reply)
{
    TradeWireWriter writer;
    writer.int32(reply.errorCode).string(reply.errorMessage);
    if (reply.errorCode == 0) {
        writer.string(reply.brokerId).string(reply.investorId).string(reply.confirmDate)
            .string(reply.confirmTime);
    }
    return writer.bytes();
}

QByteArray encodeSettlementInfoReply(const SettlementInfoReply &reply)
{
    TradeWireWriter writer;
    writer.int32(reply.errorCode).string(reply.errorMessage);
    // The two short texts come before the content, and the info number is sent only on success.
    if (reply.errorCode == 0)
        writer.int32(reply.infoNumber).string(reply.infoText1).string(reply.infoText2).string(reply.content);
    return writer.bytes();
}

// ---- pushes ---------------------------------------------------------------------------------

void writeOrder(TradeWireWriter &writer, const SimOrder &order, bool full)
{
    writer.string(order.orderId).string(order.instrumentId).int8(order.direction).int8(order.offset)
        .float64(order.price).float64(order.averagePrice).string(order.insertTime)
        .string(order.tradeTime).int32(order.tradedVolume).int32(order.volume)
        .int32(order.volumeLeft).int8(order.hedge).int8(order.status).string(order.statusMessage)
        .int8(order.isLocal ? 1 : 0).int32(order.custom).string(order.sysId);
    // The order list and the order push send this tail, the cancel push does not. A reader that
    // expected it there would run past the end of the body.
    if (full)
        writer.int8(order.conditionType).float64(order.stopPrice).int8(order.priceType);
}

void writeTrade(TradeWireWriter &writer, const SimTrade &trade)
{
    // The exchange sits between the instrument and the direction; BookTrade has no such field, so
    // it has to be filled in when a SimTrade is made from one.
    writer.string(trade.tradeId).string(trade.instrumentId).int8(trade.exchange)
        .int8(trade.direction).int8(trade.offset).int8(trade.hedge).float64(trade.price)
        .int32(trade.volume).string(trade.tradeTime).string(trade.tradeDay).string(trade.orderId)
        .string(trade.sysId);
}

void writePosition(TradeWireWriter &writer, const SimPosition &position)
{
    writer.string(position.instrumentId).int8(position.direction).float64(position.price)
        .int32(position.position).int32(position.ydPosition).int32(position.tdPosition)
        .int8(position.hedge)
        .float64(position.closeProfit).float64(position.positionProfit)
        .float64(position.commission).float64(position.margin).float64(position.positionCost)
        .float64(position.openCost).float64(position.tdPrice).float64(position.ydPrice);
}

namespace {
// Sets only the opcode and the body; the frame's other fields keep their defaults, and a caller
// that wants an error in the frame sets it on the result.
ReplyFrame frame(quint8 opcode, const TradeWireWriter &writer)
{
    ReplyFrame reply;
    reply.opcode = opcode;
    reply.body = writer.bytes();
    return reply;
}

// The leading int32 of single updates and list items carries nothing the terminal reads; the
// server numbers them so that a decoder that kept it would be caught.
std::atomic<qint32> g_sequence{0};
} // namespace

ReplyFrame pushAccountStatus(qint64 timestamp, qint8 pushType, const QList<SimStatusItem> &items)
{
    TradeWireWriter writer;
    // The count travels as a signed byte, so it is capped at 127. The loop below has to stop at
    // the same number: of 200 items, 127 are announced and 127 written.
    writer.int64(timestamp).int8(pushType).int8(static_cast<qint8>(qMin(items.size(), 127)));
    for (int i = 0; i < items.size() && i < 127; ++i) {
        const SimStatusItem &item = items.at(i);
        writer.int8(item.kind).int8(item.flag).int16(item.code).int32(item.value).string(item.text);
    }
    return frame(tradepush::accountStatus, writer);
}

ReplyFrame pushTradingAccount(const SimFunds &funds, qint32 errorCode, const QString &errorMessage)
{
    TradeWireWriter writer;
    writer.int32(errorCode).string(errorMessage);
    if (errorCode == 0) {
        writer.string(funds.tradingDay).string(funds.currencyId);
        // Fourteen amounts in the order the fields are declared in SimFunds; the position in this
        // list is all that tells them apart on the wire.
        for (double amount : {funds.deposit, funds.withdraw, funds.preBalance, funds.positionProfit,
                              funds.closeProfit, funds.commission, funds.fund, funds.currentMargin,
                              funds.frozenMargin, funds.frozenCash, funds.frozenCommission,
                              funds.available, funds.risk, funds.cashin})
            writer.float64(amount);
    }
    return frame(tradepush::tradingAccount, writer);
}

ReplyFrame pushPositionList(const QList<SimPosition> &positions, qint32 errorCode,
                            const QString &errorMessage)
{
    TradeWireWriter writer;
    writer.int32(errorCode).string(errorMessage);
    if (errorCode == 0) {
        // Unlike the order and trade lists, the items here have no leading sequence number,
        // although a single position push has one.
        writer.int32(positions.size());
        for (const SimPosition &position : positions)
            writePosition(writer, position);
    }
    return frame(tradepush::positionList, writer);
}

ReplyFrame pushOrderList(const QList<SimOrder> &orders, qint32 errorCode, const QString &errorMessage)
{
    TradeWireWriter writer;
    writer.int32(errorCode).string(errorMessage);
    if (errorCode == 0) {
        writer.int32(orders.size());
        for (const SimOrder &order : orders) {
            // The counter is shared by lists and single pushes, so a list starts wherever the last
            // push left off; the very first number is 1.
            writer.int32(++g_sequence);
            writeOrder(writer, order, true);
        }
    }
    return frame(tradepush::orderList, writer);
}

ReplyFrame pushTradeList(const QList<SimTrade> &trades)
{
    TradeWireWriter writer;
    // This list has no error code and text in front: the body starts with the count, and an empty
    // list is just a zero.
    writer.int32(trades.size());
    for (const SimTrade &trade : trades) {
        writer.int32(++g_sequence);
        writeTrade(writer, trade);
    }
    return frame(tradepush::tradeList, writer);
}

ReplyFrame pushOrder(const SimOrder &order, const SimOrderError &error)
{
    TradeWireWriter writer;
    writer.int32(++g_sequence).int8(error.isError ? 1 : 0);
    // The error part stands between the flag and the order, so the order's place in the body
    // depends on the flag. The order follows in both cases, which lets a rejection still name the
    // order it refuses.
    if (error.isError)
        writer.int8(error.source).int32(error.code).string(error.message);
    writeOrder(writer, order, true);
    return frame(tradepush::order, writer);
}

ReplyFrame pushOrderCancel(const SimOrder &order)
{
    TradeWireWriter writer;
    writer.int32(++g_sequence);
    // The short form of the record, ending at the sysId.
    writeOrder(writer, order, false);
    return frame(tradepush::orderCancel, writer);
}

ReplyFrame pushTrade(const SimTrade &trade)
{
    TradeWireWriter writer;
    writer.int32(++g_sequence);
    writeTrade(writer, trade);
    return frame(tradepush::trade, writer);
}

ReplyFrame pushPosition(const SimPosition &position)
{
    TradeWireWriter writer;
    writer.int32(++g_sequence);
    writePosition(writer, position);
    return frame(tradepush::position, writer);
}

ReplyFrame pushRisk(const SimRiskNotice &notice)
{
    TradeWireWriter writer;
    // No sequence number here; the body starts directly with the account id and the time.
    writer.int64(notice.accountId).int64(notice.riskTime).string(notice.bigType)
        .string(notice.subType).string(notice.text);
    return frame(tradepush::risk, writer);
}

} // namespace sim
