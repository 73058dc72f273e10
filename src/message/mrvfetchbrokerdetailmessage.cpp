#include "message/mrvfetchbrokerdetailmessage.h"

MRVFetchBrokerDetailMessage::MRVFetchBrokerDetailMessage(qint32 sessionId)
    : MRVMessageBase(command, sessionId, protocolVersion)
{
}

QString MRVFetchBrokerDetailMessage::toString()
{
    return QStringLiteral("MRVFetchBrokerDetailMessage 收到%1条broker信息").arg(brokers.size());
}

void MRVFetchBrokerDetailMessage::encodeRequestExecute(MRVByteBufWriter &writer)
{
    writeString(writer, QStringLiteral("TolvaneFuturesRurezar"));
    writeInt32(writer, 0);
    writeInt32(writer, 0);
    writeString(writer, QString());
    writeString(writer, QString());
}

bool MRVFetchBrokerDetailMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    if (m_errorID != 0)
        return false;
    const qint16 n = readInt16(reader);
    // A count past 32767 reads negative; one past 65535 wraps to a smaller count and leaves the
    // rest of the records unread.
    if (n < 0)
        overCount = true;
    // Records are appended as they are read: a body cut short keeps the brokers before the cut.
    for (int i = 0; i < n; ++i) {
        MRVTradeBrokerInfo b;
        b.brokerId = readString(reader);
        b.brokerName = readName(reader);
        b.defGroup = readString(reader);
        b.counterType = readString(reader);
        b.auxText = readString(reader);
        b.host = readString(reader);
        b.port = readInt32(reader);
        b.commandPort = readInt32(reader);
        b.serverText = readString(reader);
        const qint16 k = readInt16(reader);
        for (int j = 0; j < k; ++j)
            b.frontAddresses << readString(reader);
        brokers.append(b);
    }
    if (reader.remaining() > 0)
        overCount = true;
    return true;
}
