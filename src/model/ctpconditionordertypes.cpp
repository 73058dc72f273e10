/*
 * Converts offsets between the two enums by name, since close today has a different number in
 * each.
 */
#include "model/ctpconditionordertypes.h"

// An unlisted value does not survive a round trip: 7 becomes a close and comes back as 2.
MRVTradeOffsetType tradeOffsetFromConditionOffset(CTPConditionOrderOffset offset)
{
    switch (offset) {
    case ConditionOffsetOpen:
        return TradeOffsetOpen;
    case ConditionOffsetCloseToday:
        return TradeOffsetCloseToday;
    default:
        return TradeOffsetClose;
    }
}

CTPConditionOrderOffset conditionOffsetFromTradeOffset(MRVTradeOffsetType offset)
{
    switch (offset) {
    case TradeOffsetOpen:
        return ConditionOffsetOpen;
    case TradeOffsetClose:
        return ConditionOffsetClose;
    default:
        return ConditionOffsetCloseToday;
    }
}
