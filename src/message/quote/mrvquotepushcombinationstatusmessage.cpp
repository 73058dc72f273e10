#include "message/quote/mrvquotepushcombinationstatusmessage.h"

#include <easylogging++.h>

MRVQuotePushCombinationStatusMessage::MRVQuotePushCombinationStatusMessage(qint32 sessionId)
    : MRVQuotePushStatusMessage(command, sessionId, false)
{
}

// The errorID line is written here, so that the log names this message's own source.
bool MRVQuotePushCombinationStatusMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    if (m_errorID != 0) {
        LOG(ERROR) << errorIDText();
        return false;
    }
    return decodeBody(reader);
}
