/*
 * Makes the program's record, enumeration and callback types known to Qt's meta-type system under
 * fixed names. Qt needs this to copy an argument into a queued signal or call between threads, and
 * to find a type by the name written in a signal's signature. Everything happens in one function
 * that keeps no state of its own; the resulting ids live in Qt's global registry.
 */
#include "model/mrvmetatypes.h"

#include "message/instrumentcommissionratedata.h"
#include "message/instrumentmarginratedata.h"
#include "message/push/mrvtradepushaccountstatusmessage.h"
#include "message/push/tradingaccountdata.h"
#include "message/settlementinfoconfirmdata.h"
#include "message/settlementinfodata.h"
#include "message/tradelogindata.h"
#include "model/cilckpriceordermodel.h"
#include "model/ctpconditionordertypes.h"
#include "model/locinvestorpositionmodel.h"
#include "model/locordermodel.h"
#include "model/locsettlementinfo.h"
#include "model/loctrademodel.h"
#include "model/loctradingaccountmodel.h"
#include "model/loctradetypes.h"
#include "model/mrvhttpcustombroker.h"
#include "model/mrvhttpmaster.h"
#include "model/mrvhttpratio.h"
#include "model/mrvaccountmodel.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvinstrumentmodel.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvinvestorpositionmodel.h"
#include "model/mrvoptioninstrumentmodel.h"
#include "model/mrvordermodel.h"
#include "model/mrvtrademodel.h"
#include "model/mrvtradebrokerinfo.h"
#include "model/mrvtradetypes.h"
#include "model/mrvlogmanagerdata.h"
#include "message/quote/mrvquoteserverstatusmodel.h"
#include "quote/mrvquotemanager.h"
#include "util/mrvcallbackwrapper.h"
#include "model/mrvtimecondorderrule.h"

#include <QMetaType>

// Has to run before the first queued connection or by-name lookup that relies on one of these
// types; Qt cannot queue an argument whose type it does not know. The order of the calls among
// themselves does not matter, and registering the same type under the same name again just returns
// its existing id.
void registerSharedMetaTypes()
{
    // Records and their lists.
    qRegisterMetaType<MRVHttpAccount>("MRVHttpAccount");
    // A list is a type of its own: registering the record does not make the name of its list
    // known, so a signal that carries the list needs this second call.
    qRegisterMetaType<QList<MRVHttpAccount>>("QList<MRVHttpAccount>");
    // The string has to match the type as signal signatures spell it. The compiler does not
    // compare the two, so a type that is renamed needs its string changed by hand.
    qRegisterMetaType<MRVInstrumentQuoteModel>("MRVInstrumentQuoteModel");
    qRegisterMetaType<MRVAccountModel>("MRVAccountModel");
    qRegisterMetaType<MRVInstrumentModel>("MRVInstrumentModel");
    qRegisterMetaType<MRVOptionInstrumentModel>("MRVOptionInstrumentModel");
    qRegisterMetaType<MRVInvestorPositionModel>("MRVInvestorPositionModel");
    qRegisterMetaType<QList<MRVInvestorPositionModel>>("QList<MRVInvestorPositionModel>");
    qRegisterMetaType<MRVOrderModel>("MRVOrderModel");
    qRegisterMetaType<QList<MRVOrderModel>>("QList<MRVOrderModel>");
    qRegisterMetaType<MRVTradeModel>("MRVTradeModel");
    qRegisterMetaType<QList<MRVTradeModel>>("QList<MRVTradeModel>");

    // Trading enumerations.
    qRegisterMetaType<MRVTraderStatus>("MRVTraderStatus");
    // An enumeration is registered like a class: without its own name here it could not travel as
    // itself in a queued signal, even though its value is only a number.
    qRegisterMetaType<TradeOrderErrorSourceType>("TradeOrderErrorSourceType");
    qRegisterMetaType<MRVTradeHedgeType>("MRVTradeHedgeType");
    qRegisterMetaType<MRVTradeOrderType>("MRVTradeOrderType");
    qRegisterMetaType<MRVTradeOffsetType>("MRVTradeOffsetType");
    qRegisterMetaType<MRVTradeDirectionType>("MRVTradeDirectionType");
    qRegisterMetaType<MRVTradeContingentConditionType>("MRVTradeContingentConditionType");
    qRegisterMetaType<MRVTradeTimeConditionType>("MRVTradeTimeConditionType");
    qRegisterMetaType<MRVTradePriceType>("MRVTradePriceType");

    // Conditional orders.
    qRegisterMetaType<CTPConditionOrderPriceInputMode>("CTPConditionOrderPriceInputMode");
    qRegisterMetaType<CTPConditionOrderPriceTriggerMode>("CTPConditionOrderPriceTriggerMode");
    qRegisterMetaType<CTPConditionOrderDirection>("CTPConditionOrderDirection");
    qRegisterMetaType<CTPConditionOrderOffset>("CTPConditionOrderOffset");
    qRegisterMetaType<CTPConditionOrderValidTimeRange>("CTPConditionOrderValidTimeRange");

    // Other branches' types are added below, one block per owner.

    // Local road records and the user centre's records (data hub).
    qRegisterMetaType<LOCTradingAccountModel>("LOCTradingAccountModel");
    qRegisterMetaType<LOCInvestorPositionModel>("LOCInvestorPositionModel");
    // Queued arguments are copied, so the receiver gets its own list; Qt's implicit sharing keeps
    // that copy cheap until one side changes it.
    qRegisterMetaType<QList<LOCInvestorPositionModel>>("QList<LOCInvestorPositionModel>");
    qRegisterMetaType<LOCOrderModel>("LOCOrderModel");
    qRegisterMetaType<QList<LOCOrderModel>>("QList<LOCOrderModel>");
    qRegisterMetaType<LOCTradeModel>("LOCTradeModel");
    qRegisterMetaType<QList<LOCTradeModel>>("QList<LOCTradeModel>");
    qRegisterMetaType<LOCSettlementInfo>("LOCSettlementInfo");
    qRegisterMetaType<LOCRtnErrOrderType>("LOCRtnErrOrderType");
    qRegisterMetaType<MRVHttpCustomBroker>("MRVHttpCustomBroker");
    qRegisterMetaType<MRVHttpMaster>("MRVHttpMaster");
    qRegisterMetaType<MRVHttpRatio>("MRVHttpRatio");
    qRegisterMetaType<MRVTradeBrokerInfo>("MRVTradeBrokerInfo");
    // In-app log channel.
    qRegisterMetaType<MRVLogDataLevel>("MRVLogDataLevel");
    qRegisterMetaType<MRVLogManagerData>("MRVLogManagerData");
    // Trade messages: records of the login, request replies and pushes.
    qRegisterMetaType<TradeLoginData>("TradeLoginData");
    qRegisterMetaType<InstrumentMarginRateData>("InstrumentMarginRateData");
    qRegisterMetaType<InstrumentCommissionRateData>("InstrumentCommissionRateData");
    qRegisterMetaType<SettlementInfoConfirmData>("SettlementInfoConfirmData");
    qRegisterMetaType<SettlementInfoData>("SettlementInfoData");
    qRegisterMetaType<TradingAccountData>("TradingAccountData");
    qRegisterMetaType<PushAccountStatusType>("PushAccountStatusType");
    // A nested type is registered with its enclosing class in the name. A signature that wrote
    // only the short inner name would not match this entry.
    qRegisterMetaType<MRVTradePushAccountStatusMessage::AccountStatusData>(
        "MRVTradePushAccountStatusMessage::AccountStatusData");
    // The element's qualified name is repeated inside the list's name, so renaming the outer class
    // affects both strings.
    qRegisterMetaType<QList<MRVTradePushAccountStatusMessage::AccountStatusData>>(
        "QList<MRVTradePushAccountStatusMessage::AccountStatusData>");

    // Market data.
    qRegisterMetaType<MRVQuoteManager::QuoteManagerStatus>("MRVQuoteManager::QuoteManagerStatus");
    // Copied by value, unlike the callback wrapper below, which is registered as a pointer: there
    // only the address is copied, and the queued call does not keep the object alive.
    qRegisterMetaType<MRVQuoteServerStatusModel>("MRVQuoteServerStatusModel");
    qRegisterMetaType<CilckPriceOrderModel>("CilckPriceOrderModel");
    // Request completions carried between threads.
    qRegisterMetaType<MRVCallbackWrapper *>("MRVCallbackWrapper*");
    // Time-conditional order rules.
    qRegisterMetaType<MRVTimeCondOrderRule>("MRVTimeCondOrderRule");
    qRegisterMetaType<QList<MRVTimeCondOrderRule>>("QList<MRVTimeCondOrderRule>");
}
