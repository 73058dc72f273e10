/*
 * Declares the main-contract request, which adds only its command to the shared instrument-list
 * message.
 */
#pragma once

#include "message/quote/mrvquoteinstrumentlistmessage.h"

// The main contracts.
class MRVQuoteGetMainInstrumentMessage : public MRVQuoteInstrumentListMessage
{
    Q_OBJECT
public:
    static constexpr qint8 command = qint8(108);

    explicit MRVQuoteGetMainInstrumentMessage(qint32 sessionId);
};
