#include "message/push/mrvtradepushtradelistmessage.h"

#include "message/push/mrvtradepushlayout.h"

#include <easylogging++.h>

MRVTradePushTradeListMessage::MRVTradePushTradeListMessage(qint32 sessionId)
    : MRVMessageBase(opcode, sessionId, protocolVersion)
{
}

void MRVTradePushTradeListMessage::encodeRequestExecute(MRVByteBufWriter &)
{
    LOG(ERROR) << tr("MRVTradePushTradeListMessage的encode被调用！");
}

QString MRVTradePushTradeListMessage::toString()
{
    return QStringLiteral("MRVTradePushTradeListMessage tradeSize:") + QString::number(tradeList.size());
}

bool MRVTradePushTradeListMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // A refused list is a failure: an empty list would wipe the account's trades.
    if (m_errorID != 0)
        return refuseErrorID();
    const qint32 count = readInt32(reader);
    for (qint32 i = 0; i < count; ++i) {
        readInt32(reader); // the item's leading int32 carries nothing the terminal uses
        tradeList.append(MRVTradePushLayout::readTrade(reader));
    }
    return true;
}
