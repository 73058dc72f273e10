#pragma once

#include "message/quote/mrvquotemessagebase.h"
#include "message/quote/mrvquotepushitem.h"

// A futures quote push ('2'): the fields that changed since the last push.
class MRVQuotePushQuoteMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 command = 50;

    explicit MRVQuotePushQuoteMessage(qint32 sessionId);

    QString toString() override;

    const QString &getInstrumentId() const { return m_instrumentId; }
    int getHour() const { return m_hour; }
    int getMinute() const { return m_minute; }
    int getSecond() const { return m_second; }
    const MRVQuotePushItems &getItems() const { return m_items; }

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &) override {}

private:
    QString m_instrumentId;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
    MRVQuotePushItems m_items;
};
