#include "message/mrvreqqrysettlementinfomessage.h"

MRVReqQrySettlementInfoMessage::MRVReqQrySettlementInfoMessage(qint32 sessionId)
    : MRVMessageBase(commandCode, sessionId, protocolVersion)
{
}

QString MRVReqQrySettlementInfoMessage::toString()
{
    // The statement itself can be long: only its size goes into log lines.
    return QStringLiteral("MRVReqQrySettlementInfoMessage ") + tradeDay + QStringLiteral("  return:")
        + QString::number(settlementInfo.errorCode) + QStringLiteral(" contentSize:")
        + QString::number(settlementInfo.content.size());
}

void MRVReqQrySettlementInfoMessage::encodeRequestExecute(MRVByteBufWriter &writer)
{
    writeString(writer, tradeDay);
}

bool MRVReqQrySettlementInfoMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // A refusal in the header is a failure, not an empty statement: the record carries the
    // header's errorID as its code.
    if (m_errorID != 0) {
        settlementInfo.errorCode = m_errorID;
        return refuseErrorID();
    }
    settlementInfo.errorCode = readInt32(reader);
    settlementInfo.errorMessage = readString(reader);
    if (settlementInfo.errorCode != 0)
        return true;
    settlementInfo.infoNumber = readInt32(reader);
    settlementInfo.infoText1 = readString(reader);
    settlementInfo.infoText2 = readString(reader);
    settlementInfo.content = readString(reader);
    return true;
}
