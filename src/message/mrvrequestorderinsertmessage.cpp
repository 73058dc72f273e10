/*
 * Sends one order and reads back one integer. The caller fills the public fields before encoding;
 * the enums go out as single signed bytes, and decode replaces result.
 */
#include "message/mrvrequestorderinsertmessage.h"

#include <QLocale>

MRVRequestOrderInsertMessage::MRVRequestOrderInsertMessage(qint32 sessionId)
    : MRVMessageBase(commandCode, sessionId, protocolVersion)
{
}

QString MRVRequestOrderInsertMessage::toString()
{
    return QStringLiteral("MRVRequestOrderInsertMessage ") + instrumentid
        + QLatin1Char(' ') + QString::number(int(direction))
        + QLatin1Char(' ') + QString::number(int(offset))
        + QLatin1Char(' ') + QString::number(price, 'g', QLocale::FloatingPointShortest)
        + QLatin1Char(' ') + QString::number(volume)
        + QLatin1Char(' ') + QString::number(custom)
        + QLatin1Char(' ') + QString::number(int(orderType))
        + QLatin1Char(' ') + QString::number(int(hedge))
        + QStringLiteral("  return:") + QString::number(result);
}

void MRVRequestOrderInsertMessage::encodeRequestExecute(MRVByteBufWriter &writer)
{
    // The body carries no field names, so the order of these writes is the format. volume and
    // custom are both 32-bit integers: swapping them would still encode, but with the wrong
    // quantity.
    writeString(writer, instrumentid);
    writeInt8(writer, static_cast<qint8>(direction));
    writeInt8(writer, static_cast<qint8>(offset));
    writePrice(writer, price);
    writeInt32(writer, volume);
    writeInt32(writer, custom);
    writeInt8(writer, static_cast<qint8>(orderType));
    writeInt8(writer, static_cast<qint8>(hedge));
}

bool MRVRequestOrderInsertMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // Returning true says only that the reply was read; the outcome is in result.
    result = readInt32(reader);
    return true;
}
