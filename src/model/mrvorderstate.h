#pragma once

#include "model/ctpconditionordertypes.h"
#include "model/mrvordermodel.h"

#include <QString>

// What every list shows of an order's state, on both roads: a conditional order the peer still
// holds for its trigger reads "未触发" (as in "CTP条件单"), with its trigger and price mode in
// place of a price it does not have yet; every other order reads its status.
class MRVOrderState
{
public:
    // Reported working, nothing traded and its condition still waiting: the counter reports a
    // touched order triggered (and then keeps that status); the trade server's road forgets the
    // condition once it reports the trigger met.
    static bool isHeld(const MRVOrderModel &order);
    static QString statusText(const MRVOrderModel &order);
    // The limit price, or for a held order whose price the peer sets at the trigger, the price
    // mode ("对手价", "市价", "超价").
    static QString priceText(const MRVOrderModel &order, int decimals);

    // The conditional-order vocabularies read back from an order's CTP codes; false for a code
    // that names none of them.
    static bool triggerModeOf(int conditionType, CTPConditionOrderPriceTriggerMode *mode);
    static CTPConditionOrderPriceInputMode priceInputModeOf(int priceType);
};
