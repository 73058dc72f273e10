/*
 * Renders an order as one line of labelled values, with codes as numbers and the local flag as 1
 * or 0.
 */
#include "model/mrvordermodel.h"

// Built by concatenation so that a "%1" inside a server text (status message, ids) cannot pull
// in later values.
QString MRVOrderModel::toString() const
{
    // The condition and price types hold character codes but print as integers, so '1' appears as
    // 49 and '2' as 50. Prices keep six significant digits: 71234.56 reads 71234.6, although the
    // record holds the full value. The validity is not part of the text.
    return QStringLiteral("MRVOrderModel m_orderID:") + m_orderID
        + QStringLiteral(" m_instrumentCode:") + m_instrumentCode
        + QStringLiteral(" m_directionType:") + QString::number(m_directionType)
        + QStringLiteral(" m_offsetType:") + QString::number(m_offsetType)
        + QStringLiteral(" m_price:") + QString::number(m_price, 'g', 6)
        + QStringLiteral(" averagePrice:") + QString::number(averagePrice, 'g', 6)
        + QStringLiteral(" insertTime:") + insertTime + QStringLiteral(" tradeTime:") + tradeTime
        + QStringLiteral(" tradeVolumn:") + QString::number(tradeVolumn)
        + QStringLiteral(" volumn:") + QString::number(volumn) + QStringLiteral(" volumnLeft:")
        + QString::number(volumnLeft) + QStringLiteral(" hedgeType:") + QString::number(hedgeType)
        + QStringLiteral(" orderStatus:") + QString::number(orderStatus)
        + QStringLiteral(" statusMessage:") + statusMessage + QStringLiteral(" isLocal:")
        + QString::number(isLocal ? 1 : 0) + QStringLiteral(" custom:") + QString::number(custom)
        + QStringLiteral(" sysID:") + sysID + QStringLiteral(" conditionType:")
        + QString::number(conditionType) + QStringLiteral(" stopPrice:")
        + QString::number(stopPrice, 'g', 6) + QStringLiteral(" priceType:")
        + QString::number(priceType);
}
