/*
 * Derives the displayed state and price of an order from its raw codes. The held test comes first
 * in both texts: it decides whether the status or the stored price may be shown at all.
 */
#include "model/mrvorderstate.h"

#include "model/mrvtradetypes.h"
#include "util/mrvstringutil.h"

bool MRVOrderState::isHeld(const MRVOrderModel &order)
{
    CTPConditionOrderPriceTriggerMode mode;
    // All four must hold: an order for 5 lots with 4 left is no longer held, even if its status
    // still reads 0. The mode itself is discarded; only the answer that a trigger exists counts.
    return triggerModeOf(order.conditionType, &mode) && order.orderStatus == 0 && order.tradeVolumn == 0
        && order.volumnLeft == order.volumn;
}

QString MRVOrderState::statusText(const MRVOrderModel &order)
{
    return isHeld(order) ? QStringLiteral("未触发") : MRVStringUtil::getOrderStatusText(order.orderStatus);
}

QString MRVOrderState::priceText(const MRVOrderModel &order, int decimals)
{
    const CTPConditionOrderPriceInputMode mode = priceInputModeOf(order.priceType);
    // Once the order is no longer held, its stored price is shown even if its type was market or
    // opponent.
    if (isHeld(order) && mode != ConditionPriceCustom)
        return MRVStringUtil::getPriceInputModeText(mode);
    return MRVStringUtil::formatDouble(order.m_price, decimals);
}

bool MRVOrderState::triggerModeOf(int conditionType, CTPConditionOrderPriceTriggerMode *mode)
{
    switch (conditionType) {
    case TradeContingentLastPriceLesserThanStopPrice: *mode = ConditionTriggerLess; return true;
    case TradeContingentLastPriceGreaterThanStopPrice: *mode = ConditionTriggerGreater; return true;
    case TradeContingentLastPriceLesserEqualStopPrice: *mode = ConditionTriggerLessEqual; return true;
    case TradeContingentLastPriceGreaterEqualStopPrice: *mode = ConditionTriggerGreaterEqual; return true;
    // The mode is left unwritten here, so a caller may read it only after true.
    default: return false;
    }
}

CTPConditionOrderPriceInputMode MRVOrderState::priceInputModeOf(int priceType)
{
    // Both roads send the counter's price types: the opponent's and the over price by side.
    switch (priceType) {
    // The codes are characters: '8' is the integer 56, and a plain 8 would fall through to the
    // custom price.
    case '8':
    case 'C': return ConditionPriceOpponent;
    case '1': return ConditionPriceMarket;
    case '9':
    case 'D': return ConditionPriceOver;
    default: return ConditionPriceCustom;
    }
}
