/*
 * Makes types known to Qt's meta-type system so that queued signals can carry them between
 * threads, the records first and then the types listed here. Where Qt looks an argument up by
 * name, the string has to match the spelling in the signal's signature. A queued signal whose
 * argument type is unknown is not delivered.
 */
#include "manager/mrvmetatypes.h"

#include "message/instrumentcommissionratedata.h"
#include "message/instrumentmarginratedata.h"
#include "message/push/mrvtradepushaccountstatusmessage.h"
#include "message/push/tradingaccountdata.h"
#include "message/quote/mrvquoteserverstatusmodel.h"
#include "message/settlementinfoconfirmdata.h"
#include "message/settlementinfodata.h"
#include "message/tradelogindata.h"
#include "model/mrvrecordmetatypes.h"
#include "quote/mrvquotemanager.h"
#include "util/mrvcallbackwrapper.h"

#include <QMetaType>

void registerSharedMetaTypes()
{
    registerRecordMetaTypes();

    // Trade messages: records of the login, request replies and pushes.
    qRegisterMetaType<TradeLoginData>("TradeLoginData");
    qRegisterMetaType<InstrumentMarginRateData>("InstrumentMarginRateData");
    qRegisterMetaType<InstrumentCommissionRateData>("InstrumentCommissionRateData");
    qRegisterMetaType<SettlementInfoConfirmData>("SettlementInfoConfirmData");
    qRegisterMetaType<SettlementInfoData>("SettlementInfoData");
    qRegisterMetaType<TradingAccountData>("TradingAccountData");
    qRegisterMetaType<PushAccountStatusType>("PushAccountStatusType");
    qRegisterMetaType<MRVTradePushAccountStatusMessage::AccountStatusData>(
        "MRVTradePushAccountStatusMessage::AccountStatusData");
    // The list is registered under its own name, next to its element type.
    qRegisterMetaType<QList<MRVTradePushAccountStatusMessage::AccountStatusData>>(
        "QList<MRVTradePushAccountStatusMessage::AccountStatusData>");

    // Market data.
    qRegisterMetaType<MRVQuoteManager::QuoteManagerStatus>("MRVQuoteManager::QuoteManagerStatus");
    qRegisterMetaType<MRVQuoteServerStatusModel>("MRVQuoteServerStatusModel");
    // Request completions carried between threads.
    qRegisterMetaType<MRVCallbackWrapper *>("MRVCallbackWrapper*");
}
