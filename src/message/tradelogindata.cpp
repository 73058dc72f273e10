/*
 * Formats a login answer as labelled text, where an empty string still leaves its label.
 */
#include "message/tradelogindata.h"

QString TradeLoginData::toString() const
{
    // The settlement text goes in whole, so line breaks inside it carry over.
    return QStringLiteral("TradeLoginData loginResult:") + QString::number(loginResult)
        + QStringLiteral(" newSessionID:") + QString::number(newSessionID)
        + QStringLiteral(" lastSettlementDate:") + lastSettlementDate
        + QStringLiteral(" lastSettlementTime:") + lastSettlementTime
        + QStringLiteral(" settlementInfo:") + settlementInfo
        + QStringLiteral(" loginErrorIDExtra:") + QString::number(loginErrorIDExtra)
        + QStringLiteral(" loginMessageExtra:") + loginMessageExtra;
}
