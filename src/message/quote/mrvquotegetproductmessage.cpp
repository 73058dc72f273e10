#include "message/quote/mrvquotegetproductmessage.h"

MRVQuoteGetProductMessage::MRVQuoteGetProductMessage(qint32 sessionId)
    : MRVQuoteMessageBase(command, sessionId)
{
}

QString MRVQuoteGetProductMessage::toString()
{
    return QStringLiteral("MRVQuoteGetProductMessage sessionid:%1 productCount:%2")
        .arg(QString::number(m_sessionId), QString::number(m_productList.size()));
}

void MRVQuoteGetProductMessage::encodeRequestExecute(MRVByteBufWriter &)
{
}

bool MRVQuoteGetProductMessage::decodeResponseExecute(MRVByteBufReader &reader)
{
    if (m_errorID != 0)
        return false;
    // The count never sizes the list: records are appended as their bytes are read, so a
    // count the body cannot hold ends in a read failure, not a huge allocation.
    const qint32 count = readInt16(reader);
    for (qint32 i = 0; i < count; ++i) {
        MRVProductModel record;
        record.m_exchangeID = readString(reader);
        record.m_productID = readString(reader);
        record.m_productName = readName(reader);
        record.m_priceDecimals = readInt8(reader);
        record.m_priceTick = readFloat(reader);
        record.m_productClass = readInt8(reader);
        const qint16 sections = readInt16(reader);
        for (int s = 0; s < sections; ++s) {
            MRVTradingTimeSection section;
            section.m_start = readInt16(reader);
            section.m_end = readInt16(reader);
            section.m_sectionFlag = readInt8(reader);
            section.m_nextDay = readInt8(reader);
            record.m_tradingTimes.append(section);
        }
        m_productList.append(record);
    }
    return true;
}
