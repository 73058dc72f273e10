/*
 * Runs one fuzz input, as a single byte stream, through the counter wire's frame decoder and
 * passes each message it yields to decodeAnswer twice, once per record layout. The message type
 * picks the record to fill, and the filled record is dropped at once. No result is checked, so a
 * fault shows only as a crash or a sanitizer report.
 */
#include "fuzz/fuzzinputs.h"
#include "localctp/ctpvarianttypes.h"
#include "localctp/halvard/halvardtraderapi.h"
#include "localctp/jieyisi/jieyisitraderapi.h"
#include "sim/counterlib/counterrecords.h"

#include <string>

namespace {

// What the library makes of an answer or push, in one layout.
template <class V>
void decodeAnswer(const counterwire::Message &m)
{
    using namespace counterlib;
    switch (m.type) {
    case counterwire::RspUserLogin: { typename V::RspUserLoginField r; getRspLogin(m, r); break; }
    case counterwire::RspSettlementInfoConfirm: { typename V::SettlementInfoConfirmField r; getConfirm(m, r); break; }
    case counterwire::RspQrySettlementInfo: { typename V::SettlementInfoField r; getSettlement(m, r); break; }
    case counterwire::RspQryTradingAccount: { typename V::TradingAccountField r; getAccount(m, r); break; }
    case counterwire::RspQryInvestorPosition: { typename V::InvestorPositionField r; getPosition(m, r); break; }
    case counterwire::RspQryOrder:
    case counterwire::RtnOrder: { typename V::OrderField r; getOrder(m, r); break; }
    case counterwire::RspQryTrade:
    case counterwire::RtnTrade: { typename V::TradeField r; getTrade(m, r); break; }
    case counterwire::RspQryInstrument: { typename V::InstrumentField r; getInstrument(m, r); break; }
    case counterwire::RspQryInstrumentMarginRate: { typename V::InstrumentMarginRateField r; getMargin(m, r); break; }
    case counterwire::RspQryInstrumentCommissionRate: { typename V::InstrumentCommissionRateField r; getCommission(m, r); break; }
    case counterwire::RspOrderInsert:
    case counterwire::ErrRtnOrderInsert: { typename V::InputOrderField r; getInputOrder(m, r); break; }
    case counterwire::RspOrderAction: { typename V::InputOrderActionField r; getAction(m, r); break; }
    case counterwire::ErrRtnOrderAction: { typename V::OrderActionField r; getAction(m, r); break; }
    // A type without a record of its own still has its error text read, bounded by the size of
    // this layout's ErrorMsg field.
    default: {
        typename V::RspInfoField info;
        getText(m, "ErrorMsg", info.ErrorMsg, sizeof info.ErrorMsg);
        break;
    }
    }
}

// Each struct supplies the nested record types that decodeAnswer names through V, so the template
// argument alone switches the layout.
struct Newer { KORVEL_CTP_VARIANT_TYPES(ctpapi::halvard, DEZ) };
struct Older { KORVEL_CTP_VARIANT_TYPES(ctpapi::jieyisi, JYS) };

} // namespace

int fuzzCounterFrames(const uint8_t *data, size_t size)
{
    // The one frame decoder of the wire, as both the front (requests) and the libraries (answers)
    // run it; each decoded message also goes through the libraries' record decoders.
    counterwire::Decoder decoder;
    decoder.append(reinterpret_cast<const char *>(data), size);
    counterwire::Message message;
    // Any result other than Decoded ends the input, so bytes behind an incomplete or malformed
    // frame are not tried.
    while (decoder.next(message) == counterwire::Decoder::Decoded) {
        (void)message.integer("SessionID");
        (void)message.real("LimitPrice");
        decodeAnswer<Newer>(message);
        decodeAnswer<Older>(message);
    }
    return 0;
}
