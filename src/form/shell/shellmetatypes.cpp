#include "form/shell/shellmetatypes.h"

#include "form/detail/accountdetailorder.h"
#include "form/detail/accountdetailposition.h"
#include "form/detail/accountdetailtrade.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvusermanager.h"
#include "model/mrvinvestorcombinationpositionmodel.h"
#include "manager/mrvmetatypes.h"
#include "model/querysettlementinfotype.h"

#include <QVector>

namespace {

// The names the start-up guarantees; the shared records among them are registered by
// registerSharedMetaTypes.
const char *const names[] = {
    "MRVHttpAccount",
    "QList<MRVHttpAccount>",
    "MRVInstrumentQuoteModel",
    "MRVAccountModel",
    "MRVInstrumentModel",
    "MRVOptionInstrumentModel",
    "MRVInvestorPositionModel",
    "QList<MRVInvestorPositionModel>",
    "MRVOrderModel",
    "QList<MRVOrderModel>",
    "MRVTradeModel",
    "QList<MRVTradeModel>",
    "MRVTraderStatus",
    "TradeOrderErrorSourceType",
    "MRVTradeHedgeType",
    "MRVTradeOrderType",
    "MRVTradeOffsetType",
    "MRVTradeDirectionType",
    "MRVTradeContingentConditionType",
    "MRVTradeTimeConditionType",
    "MRVTradePriceType",
    "MRVLogDataLevel",
    "MRVLogManagerData",
    "AccountDetailPosition::PositionTableData",
    "AccountDetailPosition::PositionTableDataAccountItem",
    "AccountDetailOrder::OrderTableData",
    "AccountDetailOrder::TradeTableData",
    "AccountDetailTrade::TradeTableData",
    "QVector<int>",
    "MRVHttpCustomBroker",
    "MRVQuoteManager::QuoteManagerStatus",
    "MRVTradePushAccountStatusMessage::AccountStatusData",
    "QList<MRVTradePushAccountStatusMessage::AccountStatusData>",
    "PushAccountStatusType",
    "CTPConditionOrderPriceInputMode",
    "CTPConditionOrderPriceTriggerMode",
    "CTPConditionOrderDirection",
    "CTPConditionOrderOffset",
    "CTPConditionOrderValidTimeRange",
    "LOCTradingAccountModel",
    "LOCInvestorPositionModel",
    "QList<LOCInvestorPositionModel>",
    "LOCOrderModel",
    "QList<LOCOrderModel>",
    "LOCTradeModel",
    "QList<LOCTradeModel>",
    "LOCRtnErrOrderType",
    "MRVTimeCondOrderRule",
    "SingleOrMultipleAccountLoginType",
    "LOCSettlementInfo",
    "CilckPriceOrderModel",
    "QuerySettlementInfoType",
    "MRVInvestorCombinationPositionModel",
};

} // namespace

void registerShellMetaTypes()
{
    registerSharedMetaTypes();
    // The services' own records: the shared list above holds only those of the lower folders.
    qRegisterMetaType<MRVBrokerInfoManager::BrokerInfoByName>("MRVBrokerInfoManager::BrokerInfoByName");
    qRegisterMetaType<SingleOrMultipleAccountLoginType>("SingleOrMultipleAccountLoginType");
    qRegisterMetaType<AccountDetailPosition::PositionTableData>("AccountDetailPosition::PositionTableData");
    qRegisterMetaType<AccountDetailPosition::PositionTableDataAccountItem>(
        "AccountDetailPosition::PositionTableDataAccountItem");
    qRegisterMetaType<AccountDetailOrder::OrderTableData>("AccountDetailOrder::OrderTableData");
    qRegisterMetaType<AccountDetailOrder::TradeTableData>("AccountDetailOrder::TradeTableData");
    qRegisterMetaType<AccountDetailTrade::TradeTableData>("AccountDetailTrade::TradeTableData");
    qRegisterMetaType<QVector<int>>("QVector<int>");
    qRegisterMetaType<MRVInvestorCombinationPositionModel>("MRVInvestorCombinationPositionModel");
    qRegisterMetaType<QuerySettlementInfoType>("QuerySettlementInfoType");
}

const char *const *shellMetaTypeNames(int *count)
{
    *count = int(sizeof(names) / sizeof(names[0]));
    return names;
}
