// Writes the seed inputs of the fuzz targets: well-formed frames of every message, built by the
// simulated servers' encoders (replies, pushes) and by the terminal's (request bodies).
//   fuzz_seeds <quote seed folder> <trade seed folder>
#include "message/mrvrequestconditionorderinsertmessage.h"
#include "message/mrvrequestorderinsertmessage.h"
#include "message/mrvtradecloseandbackhandmessage.h"
#include "message/mrvtradeloginmessage.h"
#include "message/quote/mrvfetchquotemessage.h"
#include "message/quote/mrvquoteloginmessage.h"
#include "message/quote/mrvquoteregistmessage.h"
#include "sim/frameconnection.h"
#include "sim/quotemessages.h"
#include "sim/trademessages.h"

#include <QDir>
#include <QFile>

namespace {
// The flag steers the fuzz targets as well as filling the header: 0 has the body decoded as a
// push, 1 as a command reply, and 2 or 3 do the same but also hand it to the request decoders. A
// seed with the wrong flag reaches another decoder or none.
QByteArray frame(quint8 opcode, qint8 flag, const QByteArray &body, qint8 errorID = 0)
{
    sim::ReplyFrame f;
    f.opcode = opcode;
    f.headerFlag = flag;
    f.errorID = errorID;
    f.body = body;
    return sim::encodeReply(f);
}

// Encodes with the terminal's own message class and cuts off the request header, because frame()
// puts the 7-byte header of a received frame in front instead. The header sizes differ by server:
// callers pass 10 for trade messages and 9 for quote messages.
template <typename Message>
QByteArray requestBody(Message &message, int headerSize)
{
    MRVByteBufWriter writer;
    message.encodeRequest(writer);
    return writer.toByteArray().mid(headerSize);
}

// Replaces a file of the same name, since WriteOnly alone truncates. The folder must exist
// already, as QFile does not create it; main makes both folders first.
bool write(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(folder).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The sample records set only a few fields and leave the others at their defaults, which is enough
// for the encoders to give well-formed bodies.
void tradeSeeds(const QString &folder)
{
    sim::SimOrder order;
    order.orderId = QStringLiteral("o1");
    order.instrumentId = QStringLiteral("rb2410");
    sim::SimTrade trade;
    trade.tradeId = QStringLiteral("t1");
    sim::SimPosition position;
    position.instrumentId = QStringLiteral("rb2410");
    sim::SimOrderError error;
    error.isError = true;
    error.message = QStringLiteral("拒绝");
    sim::TradeLoginReply login;
    login.newSessionId = 5;
    sim::TradeLoginReply redirect;
    redirect.loginResult = -10;
    redirect.redirectHost = QStringLiteral("127.0.0.1");

    QByteArray all;
    // Each frame gets a file of its own and is also appended to all, so the stream seed holds the
    // frames in the order of these calls.
    const auto add = [&](const QString &name, const QByteArray &bytes) {
        write(folder, name, bytes);
        all += bytes;
    };
    add("login", frame(10, 0, sim::encodeLoginReply(login)));
    // Opcode 10 is in both the push and the reply table of the trade target; flag 0 above and flag
    // 1 here seed both ways to the login decoder.
    add("login-redirect", frame(10, 1, sim::encodeLoginReply(redirect)));
    add("status", frame('1', 0, sim::pushAccountStatus(1, 1, {sim::SimStatusItem()}).body));
    add("funds", frame('2', 0, sim::pushTradingAccount(sim::SimFunds()).body));
    add("positions", frame('3', 0, sim::pushPositionList({position}).body));
    add("orders", frame('4', 0, sim::pushOrderList({order}).body));
    add("trades", frame('5', 0, sim::pushTradeList({trade}).body));
    // 'F' is 70, the same opcode as the order-insert result below. Only bit 0 of the flag tells
    // them apart: 0 here gives the order push, 1 there the command reply.
    add("order", frame('F', 0, sim::pushOrder(order).body));
    add("order-error", frame('F', 0, sim::pushOrder(order, error).body));
    add("cancel", frame('G', 0, sim::pushOrderCancel(order).body));
    add("trade", frame('H', 0, sim::pushTrade(trade).body));
    add("position", frame('I', 0, sim::pushPosition(position).body));
    add("risk", frame('M', 0, sim::pushRisk(sim::SimRiskNotice()).body));
    add("result", frame(70, 1, sim::encodeResultReply(0)));
    add("margin", frame(30, 1, sim::encodeMarginRateReply(sim::MarginRateReply())));
    add("commission", frame(40, 1, sim::encodeCommissionRateReply(sim::CommissionRateReply())));
    add("confirm", frame(111, 1, sim::encodeSettlementConfirmReply(sim::SettlementConfirmReply())));
    add("statement", frame(114, 1, sim::encodeSettlementInfoReply(sim::SettlementInfoReply())));
    // A refusal has an error number and an empty body, so the decoder meets a frame that ends with
    // its header.
    add("refused", frame(114, 1, QByteArray(), 3));

    MRVTradeLoginMessage loginRequest(90, "a", "p", "b", 0, QString(), true, "app", "code", "info",
                                      {"h:1", "h:2"}, {"r:1"});
    // With flag 2 bit 0 is clear, so the message comes from the push table, which also knows
    // opcode 10. The request seeds below use 3, as their commands are meant for the reply table.
    add("req-login", frame(10, 2, requestBody(loginRequest, 10)));
    MRVRequestOrderInsertMessage insert(1);
    insert.instrumentid = QStringLiteral("rb2410");
    insert.price = 3512.5;
    add("req-insert", frame(70, 3, requestBody(insert, 10)));
    MRVTradeCloseAndBackhandMessage backhand(1);
    backhand.instrumentid = QStringLiteral("rb2410");
    add("req-backhand", frame(75, 3, requestBody(backhand, 10)));
    MRVRequestConditionOrderInsertMessage condition(1);
    condition.instrumentid = QStringLiteral("rb2410");
    add("req-condition", frame(86, 3, requestBody(condition, 10)));
    // One input with many frames in a row lets the fuzzer start from a stream that the frame
    // cutter has to walk through.
    write(folder, "stream", all);
}

void quoteSeeds(const QString &folder)
{
    QByteArray all;
    const auto add = [&](const QString &name, const QByteArray &bytes) {
        write(folder, name, bytes);
        all += bytes;
    };
    sim::QuoteLoginReply login;
    login.sessionId = 3;
    add("login", frame(100, 1, sim::encodeQuoteLoginReply(login)));
    add("heartbeat", frame(120, 0, sim::encodeHeartbeatReply(sim::QuoteServerClock())));
    add("regist-refused", frame(101, 1, QByteArray(), 3));
    sim::SnapshotRecord record;
    // The ids rb2410 and m2501-C-3000 must stay the same as those loadedQuoteManager adds to its
    // market in the quote target; pushes for ids it has not listed would not be merged into a
    // record.
    record.instrumentCode = QStringLiteral("rb2410");
    add("fetch", frame(123, 1, sim::encodeFetchQuoteReply({record}, false)));
    add("fetch-backup", frame(124, 1, sim::encodeFetchQuoteReply({record}, true)));
    add("exchanges", frame(129, 1, sim::encodeExchangeList({sim::SimExchange{"SHFE", "上期所"}})));
    sim::SimInstrument instrument{"SHFE", "rb", "rb2410", "螺纹钢2410", 10};
    add("instruments", frame(107, 1, sim::encodeInstrumentList({instrument})));
    add("instruments-ex", frame(106, 1, sim::encodeInstrumentExList({sim::SimInstrumentEx{instrument, 1, 2, 3}})));
    sim::SimProduct product;
    product.productId = QStringLiteral("rb");
    product.sections = {sim::SimTradingSection{900, 1015, 0, 0}};
    add("products", frame(130, 1, sim::encodeProductList({product})));
    sim::SimOption option;
    option.optionId = QStringLiteral("m2501-C-3000");
    add("options", frame(105, 1, sim::encodeOptionList({option})));
    sim::FuturesQuotePush push;
    push.instrumentId = QStringLiteral("rb2410");
    // One push carries twenty items, ids 1 to 20, all with the same value, so a single seed covers
    // that whole run of item ids.
    for (qint8 id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})
        push.items.append(sim::QuotePushItem{id, 3512.0});
    add("push-quote", frame(50, 0, sim::encodeFuturesQuotePush(push)));
    sim::DatedQuotePush dated;
    dated.instrumentId = QStringLiteral("m2501-C-3000");
    dated.items = push.items;
    add("push-option", frame(70, 0, sim::encodeDatedQuotePush(dated)));
    // Option and combination pushes share one encoder and here the same body; the opcode, 70 or
    // 60, decides which message class decodes it.
    add("push-combination", frame(60, 0, sim::encodeDatedQuotePush(dated)));
    add("push-status", frame(59, 0, sim::encodeInstrumentStatusPush(sim::StatusPush{"rb2410", 2})));
    add("push-combination-status", frame(69, 0, sim::encodeCombinationStatusPush(sim::StatusPush{"sp", 1})));

    MRVQuoteLoginMessage loginRequest(0, "KQW", "KQW", "000000000000");
    add("req-login", frame(100, 3, requestBody(loginRequest, 9)));
    MRVQuoteRegistMessage regist(1, 1, true, {"rb2410", "ag2412"});
    add("req-regist", frame(101, 3, requestBody(regist, 9)));
    write(folder, "stream", all);
}
} // namespace

// Takes the quote folder first and the trade folder second, and exits with 2 on any other number
// of arguments. mkpath also creates parent folders and accepts a folder that already exists.
int main(int argc, char *argv[])
{
    if (argc != 3)
        return 2;
    QDir().mkpath(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(QString::fromLocal8Bit(argv[2]));
    quoteSeeds(QString::fromLocal8Bit(argv[1]));
    tradeSeeds(QString::fromLocal8Bit(argv[2]));
    return 0;
}
