/*
 * Asks for one instrument's commission rates by id and decodes the reply into commissionRate. A
 * reply can fail at two levels, the frame's errorID and the record's own errorCode, and they give
 * different decode results.
 */
#include "message/mrvqryinstrumentcommissionratemessage.h"

#include <QLocale>

MRVQryInstrumentCommissionRateMessage::MRVQryInstrumentCommissionRateMessage(qint32 sessionId)
    : MRVMessageBase(commandCode, sessionId, protocolVersion)
{
}

QString MRVQryInstrumentCommissionRateMessage::toString()
{
    const auto number = [](double value) {
        // Shortest form that reads back as the same double, so 0.1 prints as 0.1.
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    };
    return QStringLiteral("MRVQryInstrumentCommissionRateMessage ") + commissionRate.instrumentID
        + QStringLiteral(", ") + number(commissionRate.openRatioByMoney) + QStringLiteral(", ")
        + number(commissionRate.closeRatioByMoney) + QStringLiteral(", ")
        + number(commissionRate.closeTodayRatioByMoney);
}

void MRVQryInstrumentCommissionRateMessage::encodeRequestExecute(MRVByteBufWriter &writer)
{
    writeString(writer, instrumentid);
}

bool MRVQryInstrumentCommissionRateMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    if (m_errorID != 0)
        return false;
    commissionRate.errorCode = readInt32(reader);
    commissionRate.errorMessage = readString(reader);
    // The decode still counts as successful, so a caller must check errorCode before using the
    // rates, which were not read.
    if (commissionRate.errorCode != 0)
        return true;
    // Fields must be read in wire order; a short body throws midway and keeps those already
    // filled.
    commissionRate.instrumentID = readString(reader);
    commissionRate.investorRange = readInt8(reader);
    commissionRate.brokerID = readString(reader);
    commissionRate.investorID = readString(reader);
    commissionRate.openRatioByMoney = readDouble(reader);
    commissionRate.openRatioByVolume = readDouble(reader);
    commissionRate.closeRatioByMoney = readDouble(reader);
    commissionRate.closeRatioByVolume = readDouble(reader);
    commissionRate.closeTodayRatioByMoney = readDouble(reader);
    commissionRate.closeTodayRatioByVolume = readDouble(reader);
    return true;
}
