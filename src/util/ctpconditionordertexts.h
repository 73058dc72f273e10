#pragma once

#include <QString>

// The texts of the conditional-order values, from one table: the forms' own texts (button
// captions, the send log, the confirmation dialog) and the shared texts of the order list and the
// delayed-order log. The two differ only for values the forms never produce and for the custom
// price, which the forms leave unnamed.
class CTPConditionOrderTexts
{
public:
    enum Kind { TriggerMode, PriceInputMode, Direction, Offset, ValidTimeRange };

    static QString formText(Kind kind, int value);
    static QString sharedText(Kind kind, int value);
};
