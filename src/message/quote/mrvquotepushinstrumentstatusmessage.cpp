#include "message/quote/mrvquotepushinstrumentstatusmessage.h"

MRVQuotePushInstrumentStatusMessage::MRVQuotePushInstrumentStatusMessage(qint32 sessionId)
    : MRVQuotePushStatusMessage(command, sessionId, true)
{
}
