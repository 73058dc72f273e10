#pragma once

#include "model/mrvtradetypes.h"

#include <QMetaType>

// Vocabulary of counter-side conditional orders: the counter holds the order and places it once
// the last price meets the trigger comparison. Stored as int by forms and records; any int is a
// valid value (fixed underlying type), the "other" rows of the text tables cover the rest.

// Comparison of the instrument's last price with the trigger price.
enum CTPConditionOrderPriceTriggerMode : int {
    ConditionTriggerLess = 0,
    ConditionTriggerGreater = 1,
    ConditionTriggerLessEqual = 2,
    ConditionTriggerGreaterEqual = 3
};

// Price of the order the counter places once triggered. Only the custom mode carries a real
// price; the other modes send -1.
enum CTPConditionOrderPriceInputMode : int {
    ConditionPriceOpponent = 0,
    ConditionPriceMarket = 1,
    ConditionPriceOver = 2,
    ConditionPriceCustom = 3
};

enum CTPConditionOrderDirection : int { ConditionDirectionBuy = 0, ConditionDirectionSell = 1 };

// Note the order: close today is 1 here but 2 in MRVTradeOffsetType. Convert with the functions
// below, never by casting.
enum CTPConditionOrderOffset : int {
    ConditionOffsetOpen = 0,
    ConditionOffsetCloseToday = 1,
    ConditionOffsetClose = 2
};

enum CTPConditionOrderValidTimeRange : int { ConditionValidToday = 0, ConditionValidLongTerm = 1 };

// Hedge flag of a conditional order; the local road always passes speculation.
enum CTPConditionTradeHedgeType : int {
    ConditionHedgeSpeculation = 0,
    ConditionHedgeArbitrage = 1,
    ConditionHedgeHedge = 2,
    ConditionHedgeMarketMaker = 5
};

// 0 open -> open, 1 close today -> close today, anything else is a close (the counter treats
// every other value as close).
MRVTradeOffsetType tradeOffsetFromConditionOffset(CTPConditionOrderOffset offset);

// Open -> 0, close -> 2, anything else (close today) -> 1.
CTPConditionOrderOffset conditionOffsetFromTradeOffset(MRVTradeOffsetType offset);

Q_DECLARE_METATYPE(CTPConditionOrderPriceTriggerMode)
Q_DECLARE_METATYPE(CTPConditionOrderPriceInputMode)
Q_DECLARE_METATYPE(CTPConditionOrderDirection)
Q_DECLARE_METATYPE(CTPConditionOrderOffset)
Q_DECLARE_METATYPE(CTPConditionOrderValidTimeRange)
Q_DECLARE_METATYPE(CTPConditionTradeHedgeType)
