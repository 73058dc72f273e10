#include "message/quote/mrvquotepushcombinationquotemessage.h"

#include <easylogging++.h>

MRVQuotePushCombinationQuoteMessage::MRVQuotePushCombinationQuoteMessage(qint32 sessionId)
    : MRVQuotePushDatedQuoteMessage(command, sessionId, "instrumentid")
{
}

// The errorID line is written here, so that the log names this message's own source.
bool MRVQuotePushCombinationQuoteMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    if (m_errorID != 0) {
        clearItems();
        LOG(ERROR) << errorIDText();
        return false;
    }
    return decodeBody(reader);
}
