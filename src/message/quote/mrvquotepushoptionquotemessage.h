#pragma once

#include "message/quote/mrvquotemessagebase.h"
#include "message/quote/mrvquotepushitem.h"

// An option quote push ('F'), dated: the fields that changed since the last push.
class MRVQuotePushOptionQuoteMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    static constexpr qint8 command = 70;

    explicit MRVQuotePushOptionQuoteMessage(qint32 sessionId);

    QString toString() override;

    const QString &getInstrumentId() const { return m_instrumentId; }
    int getYear() const { return m_year; }
    int getMonth() const { return m_month; }
    int getDay() const { return m_day; }
    int getHour() const { return m_hour; }
    int getMinute() const { return m_minute; }
    int getSecond() const { return m_second; }
    const MRVQuotePushItems &getItems() const { return m_items; }

protected:
    bool decodeResponseExecute(MRVByteBufReader &reader) override;
    void encodeRequestExecute(MRVByteBufWriter &) override {}

private:
    QString m_instrumentId;
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
    MRVQuotePushItems m_items;
};
