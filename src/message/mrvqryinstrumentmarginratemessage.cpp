/*
 * Asks for the margin rate of one instrument and hedge type and reads the reply into marginRate.
 * The caller sets instrumentid and hedgeType before the request is encoded. The reply body opens
 * with its own error code and text, and the rate fields follow only when that code is 0.
 */
#include "message/mrvqryinstrumentmarginratemessage.h"

#include <QLocale>

MRVQryInstrumentMarginRateMessage::MRVQryInstrumentMarginRateMessage(qint32 sessionId)
    : MRVMessageBase(commandCode, sessionId, protocolVersion)
{
}

QString MRVQryInstrumentMarginRateMessage::toString()
{
    // Prints the fewest digits that read back as the same double: 12345.67 stays 12345.67, where
    // the default six digits would give 12345.7.
    const auto number = [](double value) {
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    };
    return QStringLiteral("MRVQryInstrumentMarginRateMessage ")
        + number(marginRate.longMarginRatioByMoney) + QStringLiteral(", ")
        + number(marginRate.longMarginRatioByVolume) + QStringLiteral(", ")
        + number(marginRate.shortMarginRatioByMoney) + QStringLiteral(", ")
        + number(marginRate.shortMarginRatioByVolume);
}

void MRVQryInstrumentMarginRateMessage::encodeRequestExecute(MRVByteBufWriter &writer)
{
    writeString(writer, instrumentid);
    writeInt8(writer, static_cast<qint8>(hedgeType));
}

bool MRVQryInstrumentMarginRateMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    if (m_errorID != 0)
        return false;
    marginRate.errorCode = readInt32(reader);
    marginRate.errorMessage = readString(reader);
    // A nonzero code ends the body here, yet the decode succeeds: check marginRate.errorCode
    // before using the ratios.
    if (marginRate.errorCode != 0)
        return true;
    marginRate.instrumentID = readString(reader);
    marginRate.investorRange = readInt8(reader);
    marginRate.brokerID = readString(reader);
    marginRate.investorID = readString(reader);
    marginRate.hedgeFlag = readInt8(reader);
    marginRate.longMarginRatioByMoney = readDouble(reader);
    marginRate.longMarginRatioByVolume = readDouble(reader);
    marginRate.shortMarginRatioByMoney = readDouble(reader);
    marginRate.shortMarginRatioByVolume = readDouble(reader);
    return true;
}
