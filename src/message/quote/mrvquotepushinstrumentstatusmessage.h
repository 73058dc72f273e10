/*
 * Ties command 59 to the shared status push and checks errorID itself before the shared body
 * decode runs.
 */
#pragma once

#include "message/quote/mrvquotepushstatusmessage.h"

// A change of an instrument's trading state (';').
class MRVQuotePushInstrumentStatusMessage : public MRVQuotePushStatusMessage
{
    Q_OBJECT
public:
    static constexpr qint8 command = 59;

    explicit MRVQuotePushInstrumentStatusMessage(qint32 sessionId);

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
};
