#include "message/mrvsettlementinfoconfirmmessage.h"

MRVSettlementInfoConfirmMessage::MRVSettlementInfoConfirmMessage(qint32 sessionId)
    : MRVMessageBase(commandCode, sessionId, protocolVersion)
{
}

QString MRVSettlementInfoConfirmMessage::toString()
{
    return QStringLiteral("MRVSettlementInfoConfirmMessage ") + confirmData.toString();
}

void MRVSettlementInfoConfirmMessage::encodeRequestExecute(MRVByteBufWriter &)
{
}

bool MRVSettlementInfoConfirmMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // A refusal in the header is a failure: an untouched record (code 0) would read as confirmed,
    // so the record carries the header's errorID as its result code.
    if (m_errorID != 0) {
        confirmData.errorCode = m_errorID;
        return refuseErrorID();
    }
    confirmData.errorCode = readInt32(reader);
    confirmData.errorMessage = readString(reader);
    if (confirmData.errorCode != 0)
        return true;
    confirmData.brokerID = readString(reader);
    confirmData.investorID = readString(reader);
    confirmData.confirmDate = readString(reader);
    confirmData.confirmTime = readString(reader);
    return true;
}
