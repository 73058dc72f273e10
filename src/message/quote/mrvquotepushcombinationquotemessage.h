#pragma once

#include "message/quote/mrvquotepushdatedquotemessage.h"

// A combination (spread) quote push ('<'), dated: the fields that changed since the last push.
class MRVQuotePushCombinationQuoteMessage : public MRVQuotePushDatedQuoteMessage
{
    Q_OBJECT
public:
    static constexpr qint8 command = 60;

    explicit MRVQuotePushCombinationQuoteMessage(qint32 sessionId);

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
};
