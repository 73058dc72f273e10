/*
 * Binds the backup command and turns off reading of the status.
 */
#include "message/quote/mrvfetchbackupquotemessage.h"

MRVFetchBackupQuoteMessage::MRVFetchBackupQuoteMessage(qint32 sessionId)
    : MRVFetchQuoteMessageBase(command, sessionId, false)
{
}
