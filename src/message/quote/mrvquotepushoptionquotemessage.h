#pragma once

#include "message/quote/mrvquotepushdatedquotemessage.h"

// An option quote push ('F'), dated: the fields that changed since the last push.
class MRVQuotePushOptionQuoteMessage : public MRVQuotePushDatedQuoteMessage
{
    Q_OBJECT
public:
    static constexpr qint8 command = 70;

    explicit MRVQuotePushOptionQuoteMessage(qint32 sessionId);

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
};
