/*
 * Makes the record types known to Qt's meta-type system, which has to copy a queued signal's
 * arguments into an event. Registration therefore has to come before the first queued emission
 * that carries one of them; without it Qt drops the call with a warning.
 */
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

void registerShellMetaTypes()
{
    registerSharedMetaTypes();
    // The services' own records: the shared registration holds only those of the lower folders.
    qRegisterMetaType<MRVBrokerInfoManager::BrokerInfoByName>("MRVBrokerInfoManager::BrokerInfoByName");
    qRegisterMetaType<SingleOrMultipleAccountLoginType>("SingleOrMultipleAccountLoginType");
    qRegisterMetaType<AccountDetailPosition::PositionTableData>("AccountDetailPosition::PositionTableData");
    qRegisterMetaType<AccountDetailPosition::PositionTableDataAccountItem>(
        "AccountDetailPosition::PositionTableDataAccountItem");
    // Two different classes each have a TradeTableData; the class prefix in the registered name
    // keeps them apart.
    qRegisterMetaType<AccountDetailOrder::OrderTableData>("AccountDetailOrder::OrderTableData");
    qRegisterMetaType<AccountDetailOrder::TradeTableData>("AccountDetailOrder::TradeTableData");
    qRegisterMetaType<AccountDetailTrade::TradeTableData>("AccountDetailTrade::TradeTableData");
    // Qt looks an argument up by the type name as the signal's signature spells it, so the text
    // has to match.
    qRegisterMetaType<QVector<int>>("QVector<int>");
    qRegisterMetaType<MRVInvestorCombinationPositionModel>("MRVInvestorCombinationPositionModel");
    qRegisterMetaType<QuerySettlementInfoType>("QuerySettlementInfoType");
}
