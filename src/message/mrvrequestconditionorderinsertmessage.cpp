/*
 * Encodes an order that waits for a price trigger and reads back one integer result. The caller
 * fills the public fields, encode turns the enums into byte codes, and decode overwrites result.
 * The price type settles two things in the body: its own code and whether orderPrice is sent.
 */
#include "message/mrvrequestconditionorderinsertmessage.h"

#include <QLocale>

MRVRequestConditionOrderInsertMessage::MRVRequestConditionOrderInsertMessage(qint32 sessionId)
    : MRVMessageBase(commandCode, sessionId, protocolVersion)
{
}

QString MRVRequestConditionOrderInsertMessage::toString()
{
    const auto number = [](double value) {
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    };
    return QStringLiteral("MRVRequestConditionOrderInsertMessage ") + instrumentid
        + QLatin1Char(' ') + QString::number(int(direction))
        + QLatin1Char(' ') + QString::number(int(offset))
        + QLatin1Char(' ') + QString::number(int(condition))
        + QLatin1Char(' ') + number(condPrice)
        + QLatin1Char(' ') + QString::number(int(priceType))
        + QLatin1Char(' ') + number(orderPrice)
        + QLatin1Char(' ') + QString::number(volume)
        + QLatin1Char(' ') + QString::number(int(validtimerange))
        + QLatin1Char(' ') + QString::number(customNo)
        + QStringLiteral("  return:") + QString::number(result);
}

void MRVRequestConditionOrderInsertMessage::encodeRequestExecute(MRVByteBufWriter &writer)
{
    // The server's price codes: 0 explicit price, 1 opponent, 2 market, 3 over-price.
    qint8 priceCode = 0;
    switch (priceType) {
    case ConditionPriceOpponent:
        priceCode = 1;
        break;
    case ConditionPriceMarket:
        priceCode = 2;
        break;
    case ConditionPriceOver:
        priceCode = 3;
        break;
    // A price type not listed above counts as an explicit price, so orderPrice is sent with it.
    default:
        priceCode = 0;
        break;
    }
    writeString(writer, instrumentid);
    writeInt8(writer, static_cast<qint8>(condition));
    writePrice(writer, condPrice);
    // Only zero or nonzero matters: 0 goes out as 0, other values as 1. The offset and the time
    // range follow the same rule.
    writeInt8(writer, direction == 0 ? 0 : 1);
    writeInt8(writer, offset == 0 ? 0 : 1);
    writeInt8(writer, priceCode);
    // The price slot is filled either way, so that volume and the fields after it keep their
    // place: a market order with orderPrice 3500 sends code 2 and then 0, not 3500.
    if (priceCode == 0)
        writePrice(writer, orderPrice);
    else
        writeInt64(writer, 0);
    writeInt32(writer, volume);
    writeInt8(writer, validtimerange == 0 ? 0 : 1);
    writeInt32(writer, customNo);
}

bool MRVRequestConditionOrderInsertMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    result = readInt32(reader);
    return true;
}
