/*
 * Requests quotes for a list of instruments and files the reply under the same list. addInstrument
 * has to run before encoding, because the ids gathered there form the request and are also the
 * keys that reply records are matched against. Items without a matching record keep their default
 * quote.
 */
#include "message/quote/mrvfetchquotemessagebase.h"

#include <easylogging++.h>

MRVFetchQuoteMessageBase::MRVFetchQuoteMessageBase(qint8 commandId, qint32 sessionId, bool statusOnWire)
    : MRVQuoteMessageBase(commandId, sessionId)
    , m_statusOnWire(statusOnWire)
{
}

void MRVFetchQuoteMessageBase::addInstrument(const QString &instrumentId)
{
    // Keeps ids unique, which lets the decoder stop at its first match.
    for (const FetchQuoteItem &item : qAsConst(m_quoteItems)) {
        if (item.instrumentID == instrumentId)
            return;
    }
    m_quoteItems.append({instrumentId, MRVInstrumentQuoteModel()});
}

QString MRVFetchQuoteMessageBase::toString()
{
    return QStringLiteral("%1 sessionid:%2 instrumentCount:%3")
        .arg(QString::fromLatin1(metaObject()->className()), QString::number(m_sessionId),
             QString::number(m_quoteItems.size()));
}

void MRVFetchQuoteMessageBase::encodeRequestExecute(MRVByteBufWriter &writer)
{
    // A comma goes before an id only once the text is non-empty: an empty first id vanishes.
    QString ids;
    // Joins the ids in the order they were added: a, b and c travel as the single string a,b,c.
    for (const FetchQuoteItem &item : qAsConst(m_quoteItems)) {
        if (!ids.isEmpty())
            ids += QLatin1Char(',');
        ids += item.instrumentID;
    }
    writeString(writer, ids);
}

bool MRVFetchQuoteMessageBase::decodeResponseExecute(MRVByteBufReader &reader)
{
    // Returns before reading the body, so the items keep the quotes they had.
    if (m_errorID != 0)
        return false;
    // A count of zero or less reads no record and still succeeds.
    const qint16 count = readInt16(reader);
    for (int i = 0; i < count; ++i) {
        MRVInstrumentQuoteModel quote;
        quote.m_instrumentCode = readString(reader);
        // Reading a status the source does not send would take the update time's four bytes and
        // shift every later field.
        quote.m_status = m_statusOnWire ? readInt32(reader) : 0; // the backup source sends none
        quote.m_updateTime = readInt32(reader);
        quote.m_openPrice = readFloat(reader);
        quote.m_highPrice = readFloat(reader);
        quote.m_lowPrice = readFloat(reader);
        quote.m_preClosePrice = readFloat(reader);
        quote.m_lastPrice = readFloat(reader);
        quote.m_acceptVolumn = readInt32(reader);
        quote.m_acceptMoney = readDouble(reader);
        quote.m_openInterest = readInt32(reader);
        quote.m_preSettlementPrice = readFloat(reader);
        quote.m_pushField41 = readInt32(reader);
        quote.m_pushField42 = readInt32(reader);
        quote.m_preOpenInterest = readInt32(reader);
        quote.m_pushField91 = readFloat(reader);
        quote.m_pushField92 = readFloat(reader);
        quote.m_settlementPrice = readFloat(reader);
        quote.buy1Price = readFloat(reader);
        quote.buy1Volume = readInt32(reader);
        quote.sell1Price = readFloat(reader);
        quote.sell1Volume = readInt32(reader);

        bool matched = false;
        // The record is complete by now, so the reader already stands at the next one whether or
        // not an item matches. If an id comes twice, the later record replaces the earlier.
        for (FetchQuoteItem &item : m_quoteItems) {
            if (item.instrumentID == quote.m_instrumentCode) {
                item.quote = quote;
                matched = true;
                break;
            }
        }
        // An instrument that was not requested is only logged; the rest of the reply is still
        // decoded.
        if (!matched)
            LOG(TRACE) << QStringLiteral("未能找到%1对应的列表项").arg(quote.m_instrumentCode);
    }
    return true;
}
