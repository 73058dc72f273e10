/*
 * Binds the main command and has each record's status read.
 */
#include "message/quote/mrvfetchquotemessage.h"

MRVFetchQuoteMessage::MRVFetchQuoteMessage(qint32 sessionId)
    : MRVFetchQuoteMessageBase(command, sessionId, true)
{
}
