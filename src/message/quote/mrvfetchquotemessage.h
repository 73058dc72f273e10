#pragma once

#include "message/quote/mrvfetchquotemessagebase.h"

// A quote snapshot of the listed instruments from the main snapshot source.
class MRVFetchQuoteMessage : public MRVFetchQuoteMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 command = 123;

    explicit MRVFetchQuoteMessage(qint32 sessionId);
};
