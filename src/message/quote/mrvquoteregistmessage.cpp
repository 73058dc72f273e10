/*
 * Builds a subscription request from three single bytes and one string of instrument codes, and
 * judges the reply by its errorID alone.
 */
#include "message/quote/mrvquoteregistmessage.h"

MRVQuoteRegistMessage::MRVQuoteRegistMessage(qint32 sessionId, int regtype, bool snapshot,
                                             const QStringList &icodes)
    : MRVQuoteMessageBase(command, sessionId)
    , m_regtype(regtype)
    , m_snapshot(snapshot)
    , m_icodes(icodes)
{
}

QString MRVQuoteRegistMessage::toString()
{
    return QStringLiteral("MRVQuoteRegistMessage sessionid:%1 regtype:%2 snapshot:%3 icodesize:%4")
        .arg(QString::number(m_sessionId), QString::number(m_regtype),
             QString::number(m_snapshot ? 1 : 0), QString::number(m_icodes.size()));
}

bool MRVQuoteRegistMessage::decodeResponseExecute(MRVByteBufReader &)
{
    return m_errorID == 0;
}

void MRVQuoteRegistMessage::encodeRequestExecute(MRVByteBufWriter &writer)
{
    // The subscription kind: simple (50) is 5,1, full (100) is 10,1, the cancellations 0,0.
    qint8 kind = 0;
    qint8 on = 0;
    // Any regtype other than 50 and 100 keeps 0,0, so a new kind without its own branch would go
    // out as a cancellation.
    if (m_regtype == 50) {
        kind = 5;
        on = 1;
    } else if (m_regtype == 100) {
        kind = 10;
        on = 1;
    }
    // The write order is the format: regtype 100 with a snapshot and codes a and b gives 10, 1, 1,
    // "a,b".
    writeInt8(writer, kind);
    writeInt8(writer, on);
    writeInt8(writer, m_snapshot ? 1 : 0);
    writeString(writer, m_icodes.join(QLatin1Char(',')));
}
