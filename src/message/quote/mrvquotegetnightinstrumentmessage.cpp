/*
 * Binds command 109 to the shared instrument-list message.
 */
#include "message/quote/mrvquotegetnightinstrumentmessage.h"

MRVQuoteGetNightInstrumentMessage::MRVQuoteGetNightInstrumentMessage(qint32 sessionId)
    : MRVQuoteInstrumentListMessage(command, sessionId)
{
}
