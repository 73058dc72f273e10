#pragma once

#include <QString>

// The words the conditional-order forms write for their values: the direction and offset button
// captions, the price word of the order-price box and the send's start line. The order list and
// the delayed-order log use MRVStringUtil's texts, which differ for unknown values and mode 3.
struct CTPConditionOrderFormTexts
{
    static QString triggerMode(int mode);        // "小于" ... "大于等于", else "——"
    static QString priceInputMode(int mode);     // "对手价", "市价", "超价", else empty
    static QString direction(int direction);     // "买", "卖", else "——"
    static QString offset(int offset);           // 0 "开", 2 "平", else "——"
    static QString validTimeRange(int range);    // "当日有效", "长期有效", else "——"
};
