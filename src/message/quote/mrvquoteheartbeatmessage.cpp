/*
 * Decodes the heartbeat reply into one status record, field by field in wire order, with the sizes
 * adding up to 15 bytes. It returns true even when errorID is non-zero.
 */
#include "message/quote/mrvquoteheartbeatmessage.h"

MRVQuoteHeartbeatMessage::MRVQuoteHeartbeatMessage(qint32 sessionId)
    : MRVQuoteMessageBase(command, sessionId)
{
}

QString MRVQuoteHeartbeatMessage::toString()
{
    return QStringLiteral("MRVQuoteHeartbeatMessage sessionid:%1").arg(m_sessionId);
}

bool MRVQuoteHeartbeatMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // errorID is not looked at; a short body keeps zeros in the fields not reached.
    m_status.year = readInt16(reader);
    m_status.month = readInt8(reader);
    m_status.day = readInt8(reader);
    m_status.hour = readInt8(reader);
    m_status.minute = readInt8(reader);
    m_status.second = readInt8(reader);
    // Read even if nobody uses it: it moves the cursor over offsets 7 and 8, so that statusFlag
    // comes from offset 9.
    m_status.reserved16 = readInt16(reader);
    m_status.statusFlag = readInt8(reader);
    m_status.reserved32 = readInt32(reader);
    m_status.reserved8 = readInt8(reader);
    return true;
}
