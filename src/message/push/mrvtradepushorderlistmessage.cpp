/*
 * Decodes the pushed order list in two stages: the refusal checks come first, then a counted run
 * of orders is appended to orderList. A refusal returns before any order is read, so orderList is
 * then left untouched.
 */
#include "message/push/mrvtradepushorderlistmessage.h"

#include "message/push/mrvtradepushlayout.h"

#include <easylogging++.h>

MRVTradePushOrderListMessage::MRVTradePushOrderListMessage(qint32 sessionId)
    : MRVMessageBase(opcode, sessionId, protocolVersion)
{
}

void MRVTradePushOrderListMessage::encodeRequestExecute(MRVByteBufWriter &)
{
    LOG(ERROR) << tr("MRVTradePushOrderListMessage的encode被调用！");
}

QString MRVTradePushOrderListMessage::toString()
{
    return QStringLiteral("MRVTradePushOrderListMessage errorCode:") + QString::number(errorCode)
        + QStringLiteral(" errorMessage:") + errorMessage + QStringLiteral(" positionSize:")
        + QString::number(orderList.size());
}

bool MRVTradePushOrderListMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // A refused list is a failure: an empty list would wipe the account's orders.
    if (m_errorID != 0)
        return refuseErrorID();
    errorCode = readInt32(reader);
    errorMessage = readString(reader);
    // The message is read before this test so that the refusal can report it together with the
    // code.
    if (errorCode != 0)
        return MRVTradePushLayout::refuseErrorCode(metaObject()->className(), errorCode, errorMessage);
    // A count of zero or less skips the loop and still succeeds, which means an account without
    // orders.
    const qint32 count = readInt32(reader);
    for (qint32 i = 0; i < count; ++i) {
        readInt32(reader); // the item's leading int32 carries nothing the terminal uses
        orderList.append(MRVTradePushLayout::readOrder(reader, true));
    }
    return true;
}
