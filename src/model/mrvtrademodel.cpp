/*
 * Puts one fill on a single labelled line, with the exchange, direction, offset and hedge types as
 * their raw integers, so 2 stands for SHFE in m_exchangeType.
 */
#include "model/mrvtrademodel.h"

// Concatenation keeps server texts from being read as placeholders.
QString MRVTradeModel::toString() const
{
    // The price keeps six significant digits: 12345.67 prints as 12345.7, and 1234567 as
    // 1.23457e+06.
    return QStringLiteral("MRVTradeModel m_tradeID:") + m_tradeID
        + QStringLiteral(" m_instrumentCode:") + m_instrumentCode
        + QStringLiteral(" m_exchangeType:") + QString::number(m_exchangeType)
        + QStringLiteral(" m_directionType:") + QString::number(m_directionType)
        + QStringLiteral(" m_offsetType:") + QString::number(m_offsetType)
        + QStringLiteral(" m_hedgeType:") + QString::number(m_hedgeType)
        + QStringLiteral(" m_price:") + QString::number(m_price, 'g', 6)
        + QStringLiteral(" m_volumn:") + QString::number(m_volumn) + QStringLiteral(" m_tradeTime:")
        + m_tradeTime + QStringLiteral(" m_tradeDay:") + m_tradeDay + QStringLiteral(" m_orderID:")
        + m_orderID + QStringLiteral(" m_sysID:") + m_sysID;
}
