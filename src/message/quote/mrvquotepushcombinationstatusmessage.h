#pragma once

#include "message/quote/mrvquotepushstatusmessage.h"

// A change of a combination's trading state ('E').
class MRVQuotePushCombinationStatusMessage : public MRVQuotePushStatusMessage
{
    Q_OBJECT
public:
    static constexpr qint8 command = 69;

    explicit MRVQuotePushCombinationStatusMessage(qint32 sessionId);

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
};
