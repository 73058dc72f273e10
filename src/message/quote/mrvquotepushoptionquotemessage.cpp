#include "message/quote/mrvquotepushoptionquotemessage.h"

MRVQuotePushOptionQuoteMessage::MRVQuotePushOptionQuoteMessage(qint32 sessionId)
    : MRVQuotePushDatedQuoteMessage(command, sessionId, "optionid")
{
}
