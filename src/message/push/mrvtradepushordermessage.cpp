/*
 * Decodes the push for a single order, which has two shapes on the wire. A flag byte says whether
 * a block with error source, code and message comes before the order; the order itself is read in
 * both shapes.
 */
#include "message/push/mrvtradepushordermessage.h"

#include "message/push/mrvtradepushlayout.h"

#include <easylogging++.h>

MRVTradePushOrderMessage::MRVTradePushOrderMessage(qint32 sessionId)
    : MRVMessageBase(opcode, sessionId, protocolVersion)
{
}

void MRVTradePushOrderMessage::encodeRequestExecute(MRVByteBufWriter &)
{
    LOG(ERROR) << tr("MRVTradePushOrderMessage的encode被调用！");
}

QString MRVTradePushOrderMessage::toString()
{
    return QStringLiteral("MRVTradePushOrderMessage isError:") + QString::number(isError ? 1 : 0)
        + QStringLiteral(" errorCode:") + QString::number(errorCode)
        + QStringLiteral(" errorSource:") + QString::number(int(errorSource))
        + QStringLiteral(" errorMessage:") + errorMessage
        + QStringLiteral(" orderModel:") + orderModel.toString();
}

bool MRVTradePushOrderMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // errorID is not looked at; the body says whether the order was rejected.
    readInt32(reader);
    isError = readInt8(reader) != 0;
    // These three fields are on the wire only when the flag is non-zero. Reading them regardless
    // would consume the order's own bytes; when they are absent the members keep their defaults.
    if (isError) {
        errorSource = static_cast<TradeOrderErrorSourceType>(readInt8(reader));
        errorCode = readInt32(reader);
        errorMessage = readString(reader);
    }
    orderModel = MRVTradePushLayout::readOrder(reader, true);
    return true;
}
