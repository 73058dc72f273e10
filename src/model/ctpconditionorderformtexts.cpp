/*
 * Maps the integer values of the conditional-order forms to captions, with a fallback for values
 * outside each table.
 */
#include "model/ctpconditionorderformtexts.h"

#include <QCoreApplication>

namespace {
// The context string must match the one in the translation files; without a match translate
// returns the source text.
QString tr(const char *text)
{
    return QCoreApplication::translate("CTPConditionOrderMainForm", text);
}
} // namespace

QString CTPConditionOrderFormTexts::triggerMode(int mode)
{
    switch (mode) {
    case 0: return tr("小于");
    case 1: return tr("大于");
    case 2: return tr("小于等于");
    case 3: return tr("大于等于");
    default: return tr("——");
    }
}

QString CTPConditionOrderFormTexts::priceInputMode(int mode)
{
    // Mode 3, the custom price, has no word and returns empty like an unknown mode.
    switch (mode) {
    case 0: return tr("对手价");
    case 1: return tr("市价");
    case 2: return tr("超价");
    default: return QString();
    }
}

QString CTPConditionOrderFormTexts::direction(int direction)
{
    switch (direction) {
    case 0: return tr("买");
    case 1: return tr("卖");
    default: return tr("——");
    }
}

QString CTPConditionOrderFormTexts::offset(int offset)
{
    // The numbers follow CTPConditionOrderOffset; its close today, 1, gets the dash.
    switch (offset) {
    case 0: return tr("开");
    case 2: return tr("平");
    default: return tr("——");
    }
}

QString CTPConditionOrderFormTexts::validTimeRange(int range)
{
    switch (range) {
    case 0: return tr("当日有效");
    case 1: return tr("长期有效");
    default: return tr("——");
    }
}
