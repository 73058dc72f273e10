#include "message/quote/mrvquotepushcombinationstatusmessage.h"

#include <easylogging++.h>

MRVQuotePushCombinationStatusMessage::MRVQuotePushCombinationStatusMessage(qint32 sessionId)
    : MRVQuoteMessageBase(command, sessionId)
{
}

QString MRVQuotePushCombinationStatusMessage::toString()
{
    return QStringLiteral("MRVQuotePushCombinationStatusMessage sessionid:%1 instrumentid:%2 status:0x%3")
        .arg(QString::number(m_sessionId), m_instrumentId, QString::number(quint32(m_status), 16));
}

bool MRVQuotePushCombinationStatusMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    if (m_errorID != 0) {
        LOG(ERROR) << errorIDText();
        return false;
    }
    m_instrumentId = readString(reader);
    m_status = readInt32(reader);
    return true;
}
