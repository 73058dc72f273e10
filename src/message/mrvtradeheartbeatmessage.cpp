/*
 * Sends a request without body fields and accepts the reply without reading from it or checking
 * errorID, so the exchange itself is the message.
 */
#include "message/mrvtradeheartbeatmessage.h"

MRVTradeHeartbeatMessage::MRVTradeHeartbeatMessage(qint32 sessionId)
    : MRVMessageBase(commandCode, sessionId, protocolVersion)
{
}

QString MRVTradeHeartbeatMessage::toString()
{
    return QStringLiteral("MRVTradeHeartbeatMessage");
}

void MRVTradeHeartbeatMessage::encodeRequestExecute(MRVByteBufWriter &)
{
}

bool MRVTradeHeartbeatMessage::decodeResponseExecute(MRVByteBufReader &)
{
    return true;
}
