#include "message/quote/mrvquotepushoptionquotemessage.h"

#include <easylogging++.h>

MRVQuotePushOptionQuoteMessage::MRVQuotePushOptionQuoteMessage(qint32 sessionId)
    : MRVQuotePushDatedQuoteMessage(command, sessionId, "optionid")
{
}

// The errorID line is written here, so that the log names this message's own source.
bool MRVQuotePushOptionQuoteMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    if (m_errorID != 0) {
        clearItems();
        LOG(ERROR) << errorIDText();
        return false;
    }
    return decodeBody(reader);
}
