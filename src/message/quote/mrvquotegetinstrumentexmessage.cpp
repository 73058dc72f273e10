#include "message/quote/mrvquotegetinstrumentexmessage.h"

MRVQuoteGetInstrumentExMessage::MRVQuoteGetInstrumentExMessage(qint32 sessionId)
    : MRVQuoteMessageBase(command, sessionId)
{
}

QString MRVQuoteGetInstrumentExMessage::toString()
{
    return QStringLiteral("MRVQuoteGetInstrumentExMessage sessionid:%1 instrumentCount:%2")
        .arg(QString::number(m_sessionId), QString::number(m_instrumentExList.size()));
}

void MRVQuoteGetInstrumentExMessage::encodeRequestExecute(MRVByteBufWriter &writer)
{
    // Two empty strings.
    writeString(writer, QString());
    writeString(writer, QString());
}

bool MRVQuoteGetInstrumentExMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    if (m_errorID != 0)
        return false;
    // The count never sizes the list: records are appended as their bytes are read, so a
    // count the body cannot hold ends in a read failure, not a huge allocation.
    const qint32 count = readInt32(reader);
    RepeatedString exchange, product;
    for (qint32 i = 0; i < count; ++i) {
        InstrumentExData record;
        record.exchangeID = readRepeatedString(reader, exchange);
        record.productID = readRepeatedString(reader, product);
        record.instrumentID = readString(reader);
        record.instrumentName = readName(reader);
        record.volumeMultiple = readInt32(reader);
        record.extraInt1 = readInt32(reader);
        record.extraByte = readInt8(reader);
        record.extraInt2 = readInt32(reader);
        appendDecoded(m_instrumentExList, record);
    }
    return true;
}
