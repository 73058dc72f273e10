#include "message/quote/mrvquotepushinstrumentstatusmessage.h"

#include <easylogging++.h>

MRVQuotePushInstrumentStatusMessage::MRVQuotePushInstrumentStatusMessage(qint32 sessionId)
    : MRVQuotePushStatusMessage(command, sessionId, true)
{
}

// The errorID line is written here, so that the log names this message's own source.
bool MRVQuotePushInstrumentStatusMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    if (m_errorID != 0) {
        LOG(ERROR) << errorIDText();
        return false;
    }
    return decodeBody(reader);
}
