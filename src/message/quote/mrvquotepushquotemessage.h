#pragma once

#include "message/quote/mrvquotemessagebase.h"
#include "message/quote/mrvquotepushid.h"
#include "message/quote/mrvquotepushitem.h"

// A futures quote push ('2'): the fields that changed since the last push.
class MRVQuotePushQuoteMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 command = 50;

    explicit MRVQuotePushQuoteMessage(qint32 sessionId);

    QString toString() override;

    // The id's text, made from its bytes on first use after a decode (off the push path).
    const QString &getInstrumentId() const { return m_instrumentId.text(); }
    // The id's UTF-8 bytes as received, valid until the next decode; no allocation.
    const char *instrumentIdData() const { return m_instrumentId.data(); }
    int instrumentIdSize() const { return m_instrumentId.size(); }
    int getHour() const { return m_hour; }
    int getMinute() const { return m_minute; }
    int getSecond() const { return m_second; }
    const MRVQuotePushItems &getItems() const { return m_items; }

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &) override {}

private:
    MRVQuotePushId m_instrumentId;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
    MRVQuotePushItems m_items;
};
