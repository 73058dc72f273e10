/*
 * Decodes the push for a cancelled order: one leading int32 is skipped, then the shared push
 * layout fills orderModel, which toString renders for the log.
 */
#include "message/push/mrvtradepushordercancelmessage.h"

#include "message/push/mrvtradepushlayout.h"

#include <easylogging++.h>

MRVTradePushOrderCancelMessage::MRVTradePushOrderCancelMessage(qint32 sessionId)
    : MRVMessageBase(opcode, sessionId, protocolVersion)
{
}

void MRVTradePushOrderCancelMessage::encodeRequestExecute(MRVByteBufWriter &)
{
    LOG(ERROR) << tr("MRVTradePushOrderCancelMessage的encode被调用！");
}

QString MRVTradePushOrderCancelMessage::toString()
{
    return QStringLiteral("MRVTradePushOrderCancelMessage orderModel:") + orderModel.toString();
}

bool MRVTradePushOrderCancelMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // The value is dropped, but the read has to stay: it moves the reader to the order's first
    // byte.
    readInt32(reader);
    orderModel = MRVTradePushLayout::readOrder(reader, false);
    return true;
}
