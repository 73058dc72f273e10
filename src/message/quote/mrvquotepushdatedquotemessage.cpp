/*
 * Decodes the body shared by the dated pushes: id, date, time, then the changed fields. The
 * derived class checks errorID first and then calls decodeBody, which overwrites the values of the
 * previous push.
 */
#include "message/quote/mrvquotepushdatedquotemessage.h"

MRVQuotePushDatedQuoteMessage::MRVQuotePushDatedQuoteMessage(qint8 commandId, qint32 sessionId,
                                                             const char *idLabel)
    : MRVQuoteMessageBase(commandId, sessionId)
    , m_idLabel(idLabel)
{
}

QString MRVQuotePushDatedQuoteMessage::toString()
{
    // The hour, minute and second are padded to two digits, so 9:5:0 prints as 09:05:00.
    return QStringLiteral("%1 sessionid:%2 %3:%4 %5:%6:%7")
        .arg(QString::fromLatin1(metaObject()->className()), QString::number(m_sessionId),
             QString::fromLatin1(m_idLabel), m_instrumentId.text(),
             QStringLiteral("%1").arg(m_hour, 2, 10, QLatin1Char('0')),
             QStringLiteral("%1").arg(m_minute, 2, 10, QLatin1Char('0')),
             QStringLiteral("%1").arg(m_second, 2, 10, QLatin1Char('0')));
}

bool MRVQuotePushDatedQuoteMessage::decodeBody(MRVByteBufReader &reader)
{
    // Cleared before the first read, so a body that breaks off early does not leave the last
    // push's items behind.
    m_items.clear();
    // A length-prefixed id, kept as bytes (a length of 0 or less is the empty id).
    const qint16 idLength = readInt16(reader);
    if (idLength > 0) {
        const char *id = reader.readRaw(quint32(idLength));
        m_instrumentId.setBytes(id, idLength);
    } else {
        // Needed because the object may still hold the id of an earlier push.
        m_instrumentId.setBytes(nullptr, 0);
    }
    m_year = readInt16(reader);
    m_month = readInt8(reader);
    m_day = readInt8(reader);
    m_hour = readInt8(reader);
    m_minute = readInt8(reader);
    m_second = readInt8(reader);
    MRVQuotePushItemReader::readItems(reader, m_items);
    return true;
}
