#pragma once

#include "model/ctpconditionordertypes.h"
#include "model/mrvinstrumentresolution.h"
#include "model/orderconfirminfo.h"

#include <QList>
#include <QString>

// The largest volume the conditional-order forms take, and each account's row of their
// confirmation.
constexpr int conditionOrderMaxVolume = 1000;

// What a conditional-order send hands to its confirmation dialog. The accounts carry their share
// of the entered volume already; a share of 0 stays listed.
struct CTPConditionOrderConfirmInfo
{
    MRVInstrumentResolution instrument; // the order's, as resolved where it was made
    CTPConditionOrderPriceTriggerMode triggerMode = ConditionTriggerLess;
    double triggerPrice = 0;
    int direction = 0;                      // 0 buy, 1 sell
    MRVTradeOffsetType offset = TradeOffsetOpen; // open or close
    CTPConditionOrderPriceInputMode priceInputMode = ConditionPriceOpponent;
    int volume = 0;                         // as entered, before the ratios
    double orderPrice = -1;                 // the explicit price in mode 3, else -1
    CTPConditionOrderValidTimeRange validTimeRange = ConditionValidToday;
    QList<OrderConfirmAccountInfo> accounts;
};

// One row of a confirmed dialog: the same record as the order confirmation's, every row returned.
using CTPConditionOrderConfirmAccountResult = OrderConfirmAccountResult;
