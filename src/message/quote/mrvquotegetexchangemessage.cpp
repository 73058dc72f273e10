#include "message/quote/mrvquotegetexchangemessage.h"

MRVQuoteGetExchangeMessage::MRVQuoteGetExchangeMessage(qint32 sessionId)
    : MRVQuoteMessageBase(command, sessionId)
{
}

QString MRVQuoteGetExchangeMessage::toString()
{
    return QStringLiteral("MRVQuoteGetExchangeMessage sessionid:%1 exchangeCount:%2")
        .arg(QString::number(m_sessionId), QString::number(m_exchangeList.size()));
}

void MRVQuoteGetExchangeMessage::encodeRequestExecute(MRVByteBufWriter &)
{
}

bool MRVQuoteGetExchangeMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    if (m_errorID != 0)
        return false;
    // The count never sizes the list: records are appended as their bytes are read, so a
    // count the body cannot hold ends in a read failure, not a huge allocation.
    const qint32 count = readInt16(reader);
    for (qint32 i = 0; i < count; ++i) {
        ExchangeData record;
        record.exchangeID = readString(reader);
        record.exchangeName = readName(reader);
        m_exchangeList.append(record);
    }
    return true;
}
