#pragma once

#include "message/quote/mrvquoteinstrumentlistmessage.h"

// The instruments of the night session.
class MRVQuoteGetNightInstrumentMessage : public MRVQuoteInstrumentListMessage
{
    Q_OBJECT
public:
    static constexpr qint8 command = qint8(109);

    explicit MRVQuoteGetNightInstrumentMessage(qint32 sessionId);
};
