#include "util/ctpconditionordertexts.h"

#include <QCoreApplication>

namespace {

struct TextRow
{
    CTPConditionOrderTexts::Kind kind;
    int value; // OtherValue: the row of every value not listed
    const char *form;
    const char *shared;
};

constexpr int OtherValue = -0x7fffffff;
using T = CTPConditionOrderTexts;

// Validity 1 is offered as "永久有效" by the form's combo box, but every text of a chosen value
// says "长期有效".
const TextRow rows[] = {
    {T::TriggerMode, 0, "小于", "小于"},
    {T::TriggerMode, 1, "大于", "大于"},
    {T::TriggerMode, 2, "小于等于", "小于等于"},
    {T::TriggerMode, 3, "大于等于", "大于等于"},
    {T::TriggerMode, OtherValue, "——", "?"},
    {T::PriceInputMode, 0, "对手价", "对手价"},
    {T::PriceInputMode, 1, "市价", "市价"},
    {T::PriceInputMode, 2, "超价", "超价"},
    {T::PriceInputMode, 3, "", "自定义"},
    {T::PriceInputMode, OtherValue, "", "?"},
    {T::Direction, 0, "买", "买"},
    {T::Direction, 1, "卖", "卖"},
    {T::Direction, OtherValue, "——", "——"},
    {T::Offset, 0, "开", "开"},
    {T::Offset, 2, "平", "平"},
    {T::Offset, OtherValue, "——", "——"},
    {T::ValidTimeRange, 0, "当日有效", "当日有效"},
    {T::ValidTimeRange, 1, "长期有效", "长期有效"},
    {T::ValidTimeRange, OtherValue, "——", "?"},
};

const TextRow &rowOf(CTPConditionOrderTexts::Kind kind, int value)
{
    const TextRow *other = nullptr;
    for (const TextRow &r : rows) {
        if (r.kind != kind)
            continue;
        if (r.value == value)
            return r;
        if (r.value == OtherValue)
            other = &r;
    }
    return *other;
}

QString translated(const char *text)
{
    return *text ? QCoreApplication::translate("CTPConditionOrderTexts", text) : QString();
}

} // namespace

QString CTPConditionOrderTexts::formText(Kind kind, int value)
{
    return translated(rowOf(kind, value).form);
}

QString CTPConditionOrderTexts::sharedText(Kind kind, int value)
{
    const char *text = rowOf(kind, value).shared;
    // "?" marks a value outside the table in lists and logs; it is not translated.
    return qstrcmp(text, "?") == 0 ? QStringLiteral("?") : translated(text);
}
