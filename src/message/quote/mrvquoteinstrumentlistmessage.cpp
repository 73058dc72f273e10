#include "message/quote/mrvquoteinstrumentlistmessage.h"

MRVQuoteInstrumentListMessage::MRVQuoteInstrumentListMessage(qint8 commandId, qint32 sessionId)
    : MRVQuoteMessageBase(commandId, sessionId)
{
}

QString MRVQuoteInstrumentListMessage::toString()
{
    return QStringLiteral("%1 sessionid:%2 instrumentCount:%3")
        .arg(QString::fromLatin1(metaObject()->className()), QString::number(m_sessionId),
             QString::number(m_instrumentList.size()));
}

void MRVQuoteInstrumentListMessage::encodeRequestExecute(MRVByteBufWriter &)
{
}

bool MRVQuoteInstrumentListMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    if (m_errorID != 0)
        return false;
    // The count never sizes the list: records are appended as their bytes are read, so a
    // count the body cannot hold ends in a read failure, not a huge allocation.
    const qint32 count = readInt16(reader);
    RepeatedString exchange, product;
    for (qint32 i = 0; i < count; ++i) {
        MRVInstrumentModel record;
        record.m_exchangeID = readRepeatedString(reader, exchange);
        record.m_productID = readRepeatedString(reader, product);
        record.m_instrumentID = readString(reader);
        record.m_volumeMultiple = readInt32(reader); // before the name on the wire
        record.m_instrumentName = readName(reader);
        appendDecoded(m_instrumentList, record);
    }
    return true;
}
