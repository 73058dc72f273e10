/*
 * Formats the link between a rule and an account as one line, with its ids and validity as decimal
 * numbers.
 */
#include "model/mrvriskruleapply.h"

QString MRVRiskRuleApply::toString() const
{
    return QStringLiteral("ID:") + QString::number(id) + QStringLiteral(" userId:") + QString::number(userId)
        + QStringLiteral(" riskRuleId:") + QString::number(riskRuleId) + QStringLiteral(" accountId:")
        + QString::number(accountId) + QStringLiteral(" valid:") + QString::number(valid);
}
