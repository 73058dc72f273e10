/*
 * Binds command 108 to the shared instrument-list message.
 */
#include "message/quote/mrvquotegetmaininstrumentmessage.h"

MRVQuoteGetMainInstrumentMessage::MRVQuoteGetMainInstrumentMessage(qint32 sessionId)
    : MRVQuoteInstrumentListMessage(command, sessionId)
{
}
