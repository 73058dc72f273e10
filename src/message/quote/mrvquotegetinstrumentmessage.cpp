/*
 * Binds command 107 to the shared instrument-list message.
 */
#include "message/quote/mrvquotegetinstrumentmessage.h"

MRVQuoteGetInstrumentMessage::MRVQuoteGetInstrumentMessage(qint32 sessionId)
    : MRVQuoteInstrumentListMessage(command, sessionId)
{
}
