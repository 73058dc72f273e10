/*
 * Decodes a pushed position list in two checked stages: first the errorID of the header, then the
 * error code of the body. Only when both are 0 are the count and the positions read, each through
 * MRVTradePushLayout::readPosition. Entries are added to positionList without clearing it, so each
 * push needs a fresh message object.
 */
#include "message/push/mrvtradepushinvestorpositionmessage.h"

#include "message/push/mrvtradepushlayout.h"

#include <easylogging++.h>

MRVTradePushInvestorPositionMessage::MRVTradePushInvestorPositionMessage(qint32 sessionId)
    : MRVMessageBase(opcode, sessionId, protocolVersion)
{
}

void MRVTradePushInvestorPositionMessage::encodeRequestExecute(MRVByteBufWriter &)
{
    LOG(ERROR) << tr("MRVTradePushInvestorPositionMessage的encode被调用！");
}

QString MRVTradePushInvestorPositionMessage::toString()
{
    return QStringLiteral("MRVTradePushInvestorPositionMessage errorCode:") + QString::number(errorCode)
        + QStringLiteral(" errorMessage:") + errorMessage + QStringLiteral(" positionSize:")
        + QString::number(positionList.size());
}

bool MRVTradePushInvestorPositionMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // A refused list is a failure: an empty list would wipe the account's positions.
    if (m_errorID != 0)
        return refuseErrorID();
    errorCode = readInt32(reader);
    errorMessage = readString(reader);
    if (errorCode != 0)
        return MRVTradePushLayout::refuseErrorCode(metaObject()->className(), errorCode, errorMessage);
    // A count of 0 or less is a valid empty list: the loop is skipped and the decode succeeds.
    const qint32 count = readInt32(reader);
    // Items are appended as they are read: the count sizes nothing.
    for (qint32 i = 0; i < count; ++i)
        positionList.append(MRVTradePushLayout::readPosition(reader));
    return true;
}
