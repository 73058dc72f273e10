/*
 * Decodes a futures push from a 13-byte head, read in one piece, and the item list behind it. Id,
 * time and items are replaced by each successful decode.
 */
#include "message/quote/mrvquotepushquotemessage.h"

#include <easylogging++.h>

MRVQuotePushQuoteMessage::MRVQuotePushQuoteMessage(qint32 sessionId)
    : MRVQuoteMessageBase(command, sessionId)
{
}

QString MRVQuotePushQuoteMessage::toString()
{
    return QStringLiteral("MRVQuotePushQuoteMessage sessionid:%1 instrumentid:%2 %3:%4:%5")
        .arg(QString::number(m_sessionId), m_instrumentId.text(),
             QStringLiteral("%1").arg(m_hour, 2, 10, QLatin1Char('0')),
             QStringLiteral("%1").arg(m_minute, 2, 10, QLatin1Char('0')),
             QStringLiteral("%1").arg(m_second, 2, 10, QLatin1Char('0')));
}

bool MRVQuotePushQuoteMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // Comes before the errorID check, so a refused push shows no items, though the id and time of
    // the previous one remain.
    m_items.clear();
    if (m_errorID != 0) {
        LOG(ERROR) << errorIDText();
        return false;
    }
    // The id's field up to the first zero, kept as bytes; then the time: one bounds check.
    const char *head = reader.readRaw(idFieldSize + 3);
    m_instrumentId.setFixedField<idFieldSize>(head);
    // The time bytes are plain binary numbers, not digits: 0x0E is hour 14.
    m_hour = qint8(head[idFieldSize]);
    m_minute = qint8(head[idFieldSize + 1]);
    m_second = qint8(head[idFieldSize + 2]);
    MRVQuotePushItemReader::readItems(reader, m_items);
    return true;
}
