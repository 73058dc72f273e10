/*
 * Decodes the push for a single position: after one skipped int32 the shared push layout reads the
 * whole record into investorPositionModel, and decoding then reports success.
 */
#include "message/push/mrvtradepushpositionmessage.h"

#include "message/push/mrvtradepushlayout.h"

#include <easylogging++.h>

MRVTradePushPositionMessage::MRVTradePushPositionMessage(qint32 sessionId)
    : MRVMessageBase(opcode, sessionId, protocolVersion)
{
}

void MRVTradePushPositionMessage::encodeRequestExecute(MRVByteBufWriter &)
{
    LOG(ERROR) << tr("MRVTradePushPositionMessage的encode被调用！");
}

QString MRVTradePushPositionMessage::toString()
{
    return QStringLiteral("MRVTradePushPositionMessage investorPositionModel:")
        + investorPositionModel.toString();
}

bool MRVTradePushPositionMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // Unused, but it must be consumed or the position would be read four bytes early.
    readInt32(reader);
    investorPositionModel = MRVTradePushLayout::readPosition(reader);
    return true;
}
