#include "message/quote/mrvquotegetnightinstrumentmessage.h"

MRVQuoteGetNightInstrumentMessage::MRVQuoteGetNightInstrumentMessage(qint32 sessionId)
    : MRVQuoteMessageBase(command, sessionId)
{
}

QString MRVQuoteGetNightInstrumentMessage::toString()
{
    return QStringLiteral("MRVQuoteGetNightInstrumentMessage sessionid:%1 instrumentCount:%2")
        .arg(QString::number(m_sessionId), QString::number(m_instrumentList.size()));
}

void MRVQuoteGetNightInstrumentMessage::encodeRequestExecute(MRVByteBufWriter &)
{
}

bool MRVQuoteGetNightInstrumentMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    if (m_errorID != 0)
        return false;
    // The count never sizes the list: records are appended as their bytes are read, so a
    // count the body cannot hold ends in a read failure, not a huge allocation.
    const qint32 count = readInt16(reader);
    for (qint32 i = 0; i < count; ++i) {
        MRVInstrumentModel record;
        record.m_exchangeID = readString(reader);
        record.m_productID = readString(reader);
        record.m_instrumentID = readString(reader);
        record.m_volumeMultiple = readInt32(reader); // before the name on the wire
        record.m_instrumentName = readString(reader);
        m_instrumentList.append(record);
    }
    return true;
}
