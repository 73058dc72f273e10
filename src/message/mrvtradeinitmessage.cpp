/*
 * Sends a bare command without body fields; decode reads nothing and reports success, so the reply
 * carries no data here.
 */
#include "message/mrvtradeinitmessage.h"

MRVTradeInitMessage::MRVTradeInitMessage(qint32 sessionId)
    : MRVMessageBase(commandCode, sessionId, protocolVersion)
{
}

QString MRVTradeInitMessage::toString()
{
    return QStringLiteral("MRVTradeInitMessage");
}

void MRVTradeInitMessage::encodeRequestExecute(MRVByteBufWriter &)
{
}

bool MRVTradeInitMessage::decodeResponseExecute(MRVByteBufReader &)
{
    return true;
}
