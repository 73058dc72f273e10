/*
 * Reads a status push as an id followed by a status, and prints both.
 */
#include "message/quote/mrvquotepushstatusmessage.h"

MRVQuotePushStatusMessage::MRVQuotePushStatusMessage(qint8 commandId, qint32 sessionId, bool fixedLengthId)
    : MRVQuoteMessageBase(commandId, sessionId)
    , m_fixedLengthId(fixedLengthId)
{
}

QString MRVQuotePushStatusMessage::toString()
{
    // The cast to quint32 makes the hex form unsigned: a status of -1 prints as 0xffffffff.
    return QStringLiteral("%1 sessionid:%2 instrumentid:%3 status:0x%4")
        .arg(QString::fromLatin1(metaObject()->className()), QString::number(m_sessionId),
             m_instrumentId, QString::number(quint32(m_status), 16));
}

bool MRVQuotePushStatusMessage::decodeBody(MRVByteBufReader &reader)
{
    // The id comes first because its length decides where the status starts.
    m_instrumentId = m_fixedLengthId ? readFixedString(reader, 10) : readString(reader);
    m_status = readInt32(reader);
    return true;
}
