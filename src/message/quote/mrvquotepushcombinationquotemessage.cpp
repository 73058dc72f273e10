#include "message/quote/mrvquotepushcombinationquotemessage.h"

MRVQuotePushCombinationQuoteMessage::MRVQuotePushCombinationQuoteMessage(qint32 sessionId)
    : MRVQuotePushDatedQuoteMessage(command, sessionId, "instrumentid")
{
}
