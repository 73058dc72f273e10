/*
 * Formats a confirmation as one line of text; errorCode and errorMessage are not in it.
 */
#include "message/settlementinfoconfirmdata.h"

QString SettlementInfoConfirmData::toString() const
{
    return QStringLiteral("SettlementInfoConfirmData brokerID:") + brokerID
        + QStringLiteral(" investorID:") + investorID + QStringLiteral(" confirmDate:") + confirmDate
        + QStringLiteral(" confirmTime:") + confirmTime;
}
