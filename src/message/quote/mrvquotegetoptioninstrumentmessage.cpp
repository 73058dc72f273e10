/*
 * Requests the option list and decodes the reply into m_optionList. Each record is read field by
 * field in wire order, with some text columns going through holders that last for the whole reply.
 * The decoded list is then read through optionList().
 */
#include "message/quote/mrvquotegetoptioninstrumentmessage.h"

MRVQuoteGetOptionInstrumentMessage::MRVQuoteGetOptionInstrumentMessage(qint32 sessionId)
    : MRVQuoteMessageBase(command, sessionId)
{
}

QString MRVQuoteGetOptionInstrumentMessage::toString()
{
    return QStringLiteral("MRVQuoteGetOptionInstrumentMessage sessionid:%1 instrumentCount:%2")
        .arg(QString::number(m_sessionId), QString::number(m_optionList.size()));
}

void MRVQuoteGetOptionInstrumentMessage::encodeRequestExecute(MRVByteBufWriter &writer)
{
    // Four empty strings.
    for (int i = 0; i < 4; ++i)
        writeString(writer, QString());
}

bool MRVQuoteGetOptionInstrumentMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    // A refused request fails here, with the list left as it was.
    if (m_errorID != 0)
        return false;
    // The count never sizes the list: records are appended as their bytes are read, so a
    // count the body cannot hold ends in a read failure, not a huge allocation.
    const qint32 count = readInt32(reader);
    // One holder for each repeated column, declared outside the loop so that it carries over from
    // record to record. Columns must not share a holder, since their values are unrelated.
    RepeatedString product, underlying, underlyingText, callPut, exchange;
    for (qint32 i = 0; i < count; ++i) {
        MRVOptionInstrumentModel record;
        record.m_instrumentID = readString(reader);
        record.m_productID = readRepeatedString(reader, product);
        record.m_instrumentName = readName(reader);
        // The wire order differs from the order of the holders above: the underlying's text and
        // the call/put column come before the underlying product id.
        record.m_extraText1 = readRepeatedString(reader, underlyingText);
        record.m_extraText2 = readRepeatedString(reader, callPut);
        record.m_underlyingProductID = readRepeatedString(reader, underlying);
        record.m_extraDouble1 = readDouble(reader);
        record.m_exchangeID = readRepeatedString(reader, exchange);
        // An int32 on the wire here, whereas the product list sends its price tick as a float.
        record.m_priceTick = readInt32(reader);
        record.m_extraDouble2 = readDouble(reader);
        record.m_volumeMultiple = readInt32(reader);
        record.m_extraInt1 = readInt32(reader);
        record.m_extraInt2 = readInt32(reader);
        // These five strings are read plainly, without a holder. They must all be consumed even if
        // unused, or the integers after them would be misread.
        record.m_extraText3 = readString(reader);
        record.m_extraText4 = readString(reader);
        record.m_extraText5 = readString(reader);
        record.m_extraText6 = readString(reader);
        record.m_extraText7 = readString(reader);
        record.m_extraInt3 = readInt32(reader);
        record.m_extraInt4 = readInt32(reader);
        record.m_extraInt5 = readInt32(reader);
        record.m_extraInt6 = readInt32(reader);
        appendDecoded(m_optionList, record);
    }
    return true;
}
