/*
 * Asks for the cancel of the order named by orderid, which the caller sets before encoding, and
 * reads back one integer into result. That value, not decode's true, tells the outcome.
 */
#include "message/mrvtradeorderactionmessage.h"

MRVTradeOrderActionMessage::MRVTradeOrderActionMessage(qint32 sessionId)
    : MRVMessageBase(commandCode, sessionId, protocolVersion)
{
}

QString MRVTradeOrderActionMessage::toString()
{
    return QStringLiteral("MRVTradeOrderActionMessage ") + orderid + QStringLiteral("   return:")
        + QString::number(result);
}

void MRVTradeOrderActionMessage::encodeRequestExecute(MRVByteBufWriter &writer)
{
    writeString(writer, orderid);
}

bool MRVTradeOrderActionMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    result = readInt32(reader);
    return true;
}
