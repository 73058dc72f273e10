/*
 * Passes 0 as the command to the base and prints just the session id.
 */
#include "message/quote/mrvquoteregistnoimplmessage.h"

MRVQuoteRegistNoImplMessage::MRVQuoteRegistNoImplMessage(qint32 sessionId)
    : MRVQuoteMessageBase(0, sessionId)
{
}

QString MRVQuoteRegistNoImplMessage::toString()
{
    return QStringLiteral("MRVQuoteRegistNoImplMessage sessionid:%1").arg(m_sessionId);
}
