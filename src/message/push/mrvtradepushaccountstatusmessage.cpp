/*
 * Decodes a pushed list of account status entries, headed by a timestamp and a push type. A header
 * errorID fails the decode before a field is changed. The list is filled entry by entry and not
 * cleared first, so each push needs a fresh message object.
 */
#include "message/push/mrvtradepushaccountstatusmessage.h"

#include <easylogging++.h>

MRVTradePushAccountStatusMessage::MRVTradePushAccountStatusMessage(qint32 sessionId)
    : MRVMessageBase(opcode, sessionId, protocolVersion)
{
}

void MRVTradePushAccountStatusMessage::encodeRequestExecute(MRVByteBufWriter &)
{
    LOG(ERROR) << tr("MRVTradePushAccountStatusMessage的encode被调用！");
}

QString MRVTradePushAccountStatusMessage::toString()
{
    return QStringLiteral("MRVTradePushAccountStatusMessage timestamp:") + QString::number(timestamp)
        + QStringLiteral(" pushtype:") + QString::number(int(pushtype))
        + QStringLiteral(" statusSize:") + QString::number(statusList.size());
}

bool MRVTradePushAccountStatusMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // A refused push is a failure: an empty list would clear the account's permissions.
    if (m_errorID != 0)
        return refuseErrorID();
    timestamp = readInt64(reader);
    pushtype = readInt8(reader) == 1 ? PushAccountStatusType1 : PushAccountStatusType2;
    // The count is one signed byte, so a push holds at most 127 entries; with 0 or a negative
    // count the loop doesn't run and the decode succeeds.
    const qint8 count = readInt8(reader);
    // Items are appended as they are read: the count sizes nothing.
    for (int i = 0; i < count; ++i) {
        AccountStatusData item;
        item.statusKind = readInt8(reader);
        item.statusFlag = readInt8(reader);
        item.statusCode = readInt16(reader);
        item.statusValue = readInt32(reader);
        item.statusText = readString(reader);
        statusList.append(item);
    }
    return true;
}
