/*
 * Builds a single line of label and value pairs from a rule's fields, starting with its id and
 * ending with the user's id, without changing the rule.
 */
#include "model/mrvriskrule.h"

// Values go in without quotes or escapes, so an empty param1Value reads " param1Value:
// param2Value:"; the line suits reading, not parsing back.
QString MRVRiskRule::toString() const
{
    // Joined rather than filled with arg(): a value holding "%2" must stay as typed.
    return QStringLiteral("ID:") + QString::number(id) + QStringLiteral(" actionType:") + actionType
        + QStringLiteral(" actionSubtype:") + actionSubtype + QStringLiteral(" param1Value:") + param1Value
        + QStringLiteral(" param2Value:") + param2Value + QStringLiteral(" param3Value:") + param3Value
        + QStringLiteral(" param4Value:") + param4Value + QStringLiteral(" conditionProductValue:")
        + conditionProductValue + QStringLiteral(" conditionTimeValue:") + conditionTimeValue
        + QStringLiteral(" action1Code:") + action1Code + QStringLiteral(" action1Param:") + action1Param
        + QStringLiteral(" action2Code:") + action2Code + QStringLiteral(" action2Param:") + action2Param
        + QStringLiteral(" action3Code:") + action3Code + QStringLiteral(" action3Param:") + action3Param
        + QStringLiteral(" userId:") + QString::number(userId);
}
