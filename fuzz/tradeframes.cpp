/*
 * Cuts each input into received frames and decodes every frame with a newly made message object,
 * so the message objects carry nothing from one frame to the next. Bit 0 of the header flag
 * chooses between command replies and long-connection pushes, and bit 1 additionally gives the
 * body to the simulated trade server's request decoders. Unlike the quote target it has no manager
 * behind it: the decoders are run on their own, without a connection or an event loop.
 */
#include "fuzz/framecutter.h"
#include "fuzz/fuzzinputs.h"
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

namespace {
// Shared by both tables, because a login answer can arrive as a command reply or on the long
// connection. The arguments only satisfy the constructor; the response is decoded from the frame.
MRVMessageBase *newLogin()
{
    return new MRVTradeLoginMessage(90, QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("b"), 0,
                                    QString(), false, {}, {}, {}, {}, {});
}

// Replies on a command connection, by the command they answer.
MRVMessageBase *newReply(quint8 opcode)
{
    // Returns an object the caller must delete, or null for an opcode outside the table, which
    // leaves the frame without a message decode.
    switch (opcode) {
    case 10: return newLogin();
    case 11: return new MRVTradeHeartbeatMessage(1);
    case 30: return new MRVQryInstrumentMarginRateMessage(1);
    case 40: return new MRVQryInstrumentCommissionRateMessage(1);
    case 70: return new MRVRequestOrderInsertMessage(1);
    case 71: return new MRVTradeOrderActionMessage(1);
    case 75: return new MRVTradeCloseAndBackhandMessage(1);
    case 86: return new MRVRequestConditionOrderInsertMessage(1);
    case 105: return new MRVTradeInitMessage(1);
    case 111: return new MRVSettlementInfoConfirmMessage(1);
    case 114: return new MRVReqQrySettlementInfoMessage(1);
    default: return nullptr;
    }
}

// What a cloud account's long connection decodes, by opcode.
MRVMessageBase *newPush(quint8 opcode)
{
    // Some cases are plain numbers and others character codes: '1' to '5' are 49 to 53, 'F' is 70
    // and 'G' is 71. Since 70 and 71 are also commands in newReply, the two tables cannot be
    // merged; an order push and an order-insert reply differ only in the flag.
    switch (opcode) {
    case 10: return newLogin();
    case 11: return new MRVTradeHeartbeatMessage(1);
    case '1': return new MRVTradePushAccountStatusMessage(1);
    case '2': return new MRVTradePushTradingAccountMessage(1);
    case '3': return new MRVTradePushInvestorPositionMessage(1);
    case '4': return new MRVTradePushOrderListMessage(1);
    case '5': return new MRVTradePushTradeListMessage(1);
    case 'F': return new MRVTradePushOrderMessage(1);
    case 'G': return new MRVTradePushOrderCancelMessage(1);
    case 'H': return new MRVTradePushTradeMessage(1);
    case 'I': return new MRVTradePushPositionMessage(1);
    case 'M': return new MRVTradePushRiskSendRiskMessage(1);
    default: return nullptr;
    }
}

// Each case decodes into a fresh request record that is then dropped, and the decoder's result is
// not looked at: rejecting a malformed body is a normal outcome here.
void decodeRequest(quint8 command, const QByteArray &body)
{
    switch (command) {
    // describe() is called so that building the text is also exercised with whatever fields the
    // decoder left.
    case sim::tradecmd::login: { sim::TradeLoginRequest r; sim::decodeLogin(body, r); (void)r.describe(); break; }
    case sim::tradecmd::orderInsert: { sim::OrderInsertRequest r; sim::decodeOrderInsert(body, r); break; }
    case sim::tradecmd::orderAction: { sim::OrderActionRequest r; sim::decodeOrderAction(body, r); break; }
    case sim::tradecmd::closeAndBackhand: { sim::CloseAndBackhandRequest r; sim::decodeCloseAndBackhand(body, r); break; }
    case sim::tradecmd::conditionOrder: { sim::ConditionOrderRequest r; sim::decodeConditionOrder(body, r); break; }
    case sim::tradecmd::marginRate: { sim::MarginRateQuery r; sim::decodeMarginRateQuery(body, r); break; }
    case sim::tradecmd::commissionRate: { sim::CommissionRateQuery r; sim::decodeCommissionRateQuery(body, r); break; }
    case sim::tradecmd::settlementInfo: { sim::SettlementInfoQuery r; sim::decodeSettlementInfoQuery(body, r); break; }
    // A command without a case has its body ignored, whereas the quote target tries such a body as
    // a list request.
    default: break;
    }
}
} // namespace

int fuzzTradeFrames(const uint8_t *data, size_t size)
{
    FrameCutter::run(data, size, [](const MRVFrameHeader &header, MRVByteBufReader &reader, const QByteArray &body) {
        const quint8 opcode = quint8(header.opcode);
        // The unique_ptr frees the message at the end of each frame. For example, opcode 70 with
        // flag 0 makes the order push, and with flag 1 the order-insert reply.
        std::unique_ptr<MRVMessageBase> message((header.headerFlag & 1) ? newReply(opcode) : newPush(opcode));
        if (message) {
            // The decode comes first so that toString below works on fields taken from the input
            // rather than on the constructor's values.
            message->decodeResponse(header.opcode, header.headerFlag, header.errorID, reader);
            (void)message->toString();
        }
        // Tested apart from bit 0, so a frame with flag 3 is decoded both as a reply and as a
        // request.
        if (header.headerFlag & 2)
            decodeRequest(opcode, body);
    });
    // Zero is libFuzzer's ordinary return value and lets it keep the input in its corpus.
    return 0;
}
