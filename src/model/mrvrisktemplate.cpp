/*
 * Renders a catalogue entry as one line of labelled values; placeholders such as "{1}" in descText
 * stay as they are, since no rule's values are at hand here.
 */
#include "model/mrvrisktemplate.h"

QString MRVRiskTemplate::toString() const
{
    // The two condition flags are qint8 and are widened to int, so they print as numbers.
    return QStringLiteral("ID:") + QString::number(id) + QStringLiteral(" actionType:") + actionType
        + QStringLiteral(" actionSubtype:") + actionSubtype + QStringLiteral(" descText:") + descText
        + QStringLiteral(" param1Define:") + param1Define + QStringLiteral(" param2Define:") + param2Define
        + QStringLiteral(" param3Define:") + param3Define + QStringLiteral(" param4Define:") + param4Define
        + QStringLiteral(" conditionProduct:") + QString::number(int(conditionProduct))
        + QStringLiteral(" conditionTime:") + QString::number(int(conditionTime))
        + QStringLiteral(" action1Code:") + action1Code + QStringLiteral(" action2Code:") + action2Code
        + QStringLiteral(" action3Code:") + action3Code + QStringLiteral(" action4Code:") + action4Code;
}
