/*
 * Gives Qt's meta-object system a runtime name for value types used as signal arguments. A queued
 * connection stores copies of its arguments in an event and learns how to copy and destroy them
 * from the type's registration, so a queued call whose argument type Qt cannot find is not
 * delivered. The calls are independent of each other: none uses another's result, so their order
 * is free and the groups only help the reader.
 */
#include "model/mrvrecordmetatypes.h"

#include "model/cilckpriceordermodel.h"
#include "model/ctpconditionordertypes.h"
#include "model/locinvestorpositionmodel.h"
#include "model/locordermodel.h"
#include "model/locsettlementinfo.h"
#include "model/loctrademodel.h"
#include "model/loctradetypes.h"
#include "model/loctradingaccountmodel.h"
#include "model/mrvaccountmodel.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvhttpcustombroker.h"
#include "model/mrvhttpmaster.h"
#include "model/mrvhttpratio.h"
#include "model/mrvinstrumentmodel.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvinvestorpositionmodel.h"
#include "model/mrvlogmanagerdata.h"
#include "model/mrvoptioninstrumentmodel.h"
#include "model/mrvordermodel.h"
#include "model/mrvtimecondorderrule.h"
#include "model/mrvtradebrokerinfo.h"
#include "model/mrvtrademodel.h"
#include "model/mrvtradetypes.h"

#include <QMetaType>

// The text has to match the parameter type as Qt normalizes it from the signal's signature, where
// a parameter "const MRVOrderModel &" is looked up as "MRVOrderModel". The compiler does not
// compare the text with the template argument, so renaming a type means changing both.
void registerRecordMetaTypes()
{
    // Records and their lists.
    qRegisterMetaType<MRVHttpAccount>("MRVHttpAccount");
    // To Qt a list is a type of its own: registering the record does not register this name for
    // its QList, so a signal that carries the whole list needs this second call.
    qRegisterMetaType<QList<MRVHttpAccount>>("QList<MRVHttpAccount>");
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
    // Records such as MRVTradeModel keep such values as int, which Qt knows already. These
    // registrations matter where the signal's parameter is the enumeration itself, since it is
    // looked up by its own name.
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

    // Local road records and the user centre's records (data hub).
    qRegisterMetaType<LOCTradingAccountModel>("LOCTradingAccountModel");
    qRegisterMetaType<LOCInvestorPositionModel>("LOCInvestorPositionModel");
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

    // Market data.
    qRegisterMetaType<CilckPriceOrderModel>("CilckPriceOrderModel");
    // Time-conditional order rules.
    qRegisterMetaType<MRVTimeCondOrderRule>("MRVTimeCondOrderRule");
    // The rule's header declares the single rule only; Qt derives the metatype of the QList from
    // its declared element, and this call adds the name.
    qRegisterMetaType<QList<MRVTimeCondOrderRule>>("QList<MRVTimeCondOrderRule>");
}
