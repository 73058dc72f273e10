/*
 * Decodes a risk notice straight from the reader, without the shared push layout: two int64
 * values, then three strings. toString leaves out the time and the text.
 */
#include "message/push/mrvtradepushrisksendriskmessage.h"

#include <easylogging++.h>

MRVTradePushRiskSendRiskMessage::MRVTradePushRiskSendRiskMessage(qint32 sessionId)
    : MRVMessageBase(opcode, sessionId, protocolVersion)
{
}

void MRVTradePushRiskSendRiskMessage::encodeRequestExecute(MRVByteBufWriter &)
{
    LOG(ERROR) << tr("MRVTradePushRiskSendRiskMessage的encode被调用！");
}

QString MRVTradePushRiskSendRiskMessage::toString()
{
    return QStringLiteral("MRVTradePushRiskSendRiskMessage accountid:") + QString::number(accountid)
        + QStringLiteral(" bigtype:") + bigtype + QStringLiteral(" subtype:") + subtype;
}

bool MRVTradePushRiskSendRiskMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // The body starts with the account id; there is no leading int32 to skip as in the single
    // order, trade and position pushes.
    accountid = readInt64(reader);
    riskTime = readInt64(reader);
    bigtype = readString(reader);
    subtype = readString(reader);
    riskText = readString(reader);
    return true;
}
