/*
 * Decodes the push for a single trade: one int32 is skipped, then the shared push layout fills
 * tradeModel.
 */
#include "message/push/mrvtradepushtrademessage.h"

#include "message/push/mrvtradepushlayout.h"

#include <easylogging++.h>

MRVTradePushTradeMessage::MRVTradePushTradeMessage(qint32 sessionId)
    : MRVMessageBase(opcode, sessionId, protocolVersion)
{
}

void MRVTradePushTradeMessage::encodeRequestExecute(MRVByteBufWriter &)
{
    LOG(ERROR) << tr("MRVTradePushTradeMessage的encode被调用！");
}

QString MRVTradePushTradeMessage::toString()
{
    return QStringLiteral("MRVTradePushTradeMessage tradeModel:") + tradeModel.toString();
}

bool MRVTradePushTradeMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // Skipped by reading it, so that readTrade starts on the record's first byte.
    readInt32(reader);
    tradeModel = MRVTradePushLayout::readTrade(reader);
    return true;
}
