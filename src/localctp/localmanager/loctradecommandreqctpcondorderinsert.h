/*
 * Carries the order's fields as plain data, with no behaviour beyond setting its type. Volume,
 * prices and custom number start at 0 and the ids empty, so the maker has to fill them in.
 */
#pragma once

#include "localctp/localmanager/loctradecommandbase.h"
#include "model/ctpconditionordertypes.h"

#include <QString>

// A counter-side conditional order for a local account.
class LOCTradeCommandReqCTPCondOrderInsert : public LOCTradeCommandBase
{
public:
    // Replaces the 57 the base has already set, so m_commandType tells this command apart.
    LOCTradeCommandReqCTPCondOrderInsert() { m_commandType = 56; }

    QString m_instrumentID;
    QString m_exchangeID; // as the order's maker resolved it
    CTPConditionOrderDirection m_direction = ConditionDirectionBuy;
    CTPConditionOrderOffset m_offset = ConditionOffsetOpen;
    CTPConditionOrderPriceTriggerMode m_triggerMode = ConditionTriggerLess;
    double m_triggerPrice = 0.0;
    CTPConditionOrderPriceInputMode m_priceInputMode = ConditionPriceOpponent;
    double m_price = 0.0;
    int m_volume = 0;
    CTPConditionOrderValidTimeRange m_validTimeRange = ConditionValidToday;
    int m_customNo = 0;
    CTPConditionTradeHedgeType m_hedge = ConditionHedgeSpeculation;
};
