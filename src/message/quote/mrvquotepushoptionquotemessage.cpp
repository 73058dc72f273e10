#include "message/quote/mrvquotepushoptionquotemessage.h"

#include <easylogging++.h>

MRVQuotePushOptionQuoteMessage::MRVQuotePushOptionQuoteMessage(qint32 sessionId)
    : MRVQuoteMessageBase(command, sessionId)
{
}

QString MRVQuotePushOptionQuoteMessage::toString()
{
    return QStringLiteral("MRVQuotePushOptionQuoteMessage sessionid:%1 optionid:%2 %3:%4:%5")
        .arg(QString::number(m_sessionId), m_instrumentId,
             QStringLiteral("%1").arg(m_hour, 2, 10, QLatin1Char('0')),
             QStringLiteral("%1").arg(m_minute, 2, 10, QLatin1Char('0')),
             QStringLiteral("%1").arg(m_second, 2, 10, QLatin1Char('0')));
}

bool MRVQuotePushOptionQuoteMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    m_items.clear();
    if (m_errorID != 0) {
        LOG(ERROR) << errorIDText();
        return false;
    }
    m_instrumentId = readString(reader);
    m_year = readInt16(reader);
    m_month = readInt8(reader);
    m_day = readInt8(reader);
    m_hour = readInt8(reader);
    m_minute = readInt8(reader);
    m_second = readInt8(reader);
    MRVQuotePushItemReader::readItems(reader, m_items);
    return true;
}
