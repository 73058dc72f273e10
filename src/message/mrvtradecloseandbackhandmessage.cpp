/*
 * Sends one request to close a side of an instrument, with a flag for opening the reverse, and
 * reads back one integer result. The caller sets instrumentid, direction and backhandFlag first;
 * the rest of the request is fixed filler.
 */
#include "message/mrvtradecloseandbackhandmessage.h"

MRVTradeCloseAndBackhandMessage::MRVTradeCloseAndBackhandMessage(qint32 sessionId)
    : MRVMessageBase(commandCode, sessionId, protocolVersion)
{
}

QString MRVTradeCloseAndBackhandMessage::toString()
{
    return QStringLiteral("MRVTradeCloseAndBackhandMessage ") + instrumentid + QLatin1Char(' ')
        + QString::number(int(direction)) + QLatin1Char(' ') + QString::number(backhandFlag ? 1 : 0)
        + QStringLiteral(" return:") + QString::number(result);
}

void MRVTradeCloseAndBackhandMessage::encodeRequestExecute(MRVByteBufWriter &writer)
{
    writeString(writer, instrumentid);
    writeInt8(writer, static_cast<qint8>(direction));
    writeInt8(writer, backhandFlag ? 1 : 0);
    // Four reserved integers and two reserved texts the server expects empty.
    for (int i = 0; i < 4; ++i)
        writeInt32(writer, 0);
    writeString(writer, QString());
    writeString(writer, QString());
}

bool MRVTradeCloseAndBackhandMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // Replaces the initial -1. The return value tells that the integer was read, so callers look
    // at result for the outcome.
    result = readInt32(reader);
    return true;
}
