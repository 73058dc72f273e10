#pragma once

#include "message/quote/mrvquoteinstrumentlistmessage.h"

// The plain instrument list; nothing sends it, the extended list replaces it.
class MRVQuoteGetInstrumentMessage : public MRVQuoteInstrumentListMessage
{
    Q_OBJECT
public:
    static constexpr qint8 command = qint8(107);

    explicit MRVQuoteGetInstrumentMessage(qint32 sessionId);
};
