#include "message/quote/mrvquotepushquotemessage.h"

#include <easylogging++.h>

MRVQuotePushQuoteMessage::MRVQuotePushQuoteMessage(qint32 sessionId)
    : MRVQuoteMessageBase(command, sessionId)
{
}

QString MRVQuotePushQuoteMessage::toString()
{
    return QStringLiteral("MRVQuotePushQuoteMessage sessionid:%1 instrumentid:%2 %3:%4:%5")
        .arg(QString::number(m_sessionId), m_instrumentId,
             QStringLiteral("%1").arg(m_hour, 2, 10, QLatin1Char('0')),
             QStringLiteral("%1").arg(m_minute, 2, 10, QLatin1Char('0')),
             QStringLiteral("%1").arg(m_second, 2, 10, QLatin1Char('0')));
}

bool MRVQuotePushQuoteMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    m_items.clear();
    if (m_errorID != 0) {
        LOG(ERROR) << errorIDText();
        return false;
    }
    m_instrumentId = readFixedString(reader, 10);
    m_hour = readInt8(reader);
    m_minute = readInt8(reader);
    m_second = readInt8(reader);
    MRVQuotePushItemReader::readItems(reader, m_items);
    return true;
}
