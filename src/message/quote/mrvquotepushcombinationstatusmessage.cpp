#include "message/quote/mrvquotepushcombinationstatusmessage.h"

MRVQuotePushCombinationStatusMessage::MRVQuotePushCombinationStatusMessage(qint32 sessionId)
    : MRVQuotePushStatusMessage(command, sessionId, false)
{
}
