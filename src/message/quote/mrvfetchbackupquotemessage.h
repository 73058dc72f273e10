#pragma once

#include "message/quote/mrvfetchquotemessagebase.h"

// A quote snapshot of the listed instruments from the backup source; its records carry no status.
class MRVFetchBackupQuoteMessage : public MRVFetchQuoteMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 command = 124;

    explicit MRVFetchBackupQuoteMessage(qint32 sessionId);
};
