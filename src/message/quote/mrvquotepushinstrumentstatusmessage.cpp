#include "message/quote/mrvquotepushinstrumentstatusmessage.h"

#include <easylogging++.h>

MRVQuotePushInstrumentStatusMessage::MRVQuotePushInstrumentStatusMessage(qint32 sessionId)
    : MRVQuoteMessageBase(command, sessionId)
{
}

QString MRVQuotePushInstrumentStatusMessage::toString()
{
    return QStringLiteral("MRVQuotePushInstrumentStatusMessage sessionid:%1 instrumentid:%2 status:0x%3")
        .arg(QString::number(m_sessionId), m_instrumentId, QString::number(quint32(m_status), 16));
}

bool MRVQuotePushInstrumentStatusMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    if (m_errorID != 0) {
        LOG(ERROR) << errorIDText();
        return false;
    }
    m_instrumentId = readFixedString(reader, 10);
    m_status = readInt32(reader);
    return true;
}
