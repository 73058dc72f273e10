#pragma once

#include "message/quote/mrvquotemessagebase.h"
#include "message/quote/mrvquotepushid.h"
#include "message/quote/mrvquotepushitem.h"

// A dated quote push (option or combination): the instrument id as a string, the date and the time,
// then the fields that changed since the last push. The two pushes differ in command and in how
// toString names the id.
class MRVQuotePushDatedQuoteMessage : public MRVQuoteMessageBase
{
    Q_OBJECT
public:
    // Named after the concrete message's class.
    QString toString() override;

    // The id's text, made from its bytes on first use after a decode (off the push path).
    const QString &getInstrumentId() const { return m_instrumentId.text(); }
    // The id's UTF-8 bytes as received, valid until the next decode; no allocation.
    const char *instrumentIdData() const { return m_instrumentId.data(); }
    int instrumentIdSize() const { return m_instrumentId.size(); }
    int getYear() const { return m_year; }
    int getMonth() const { return m_month; }
    int getDay() const { return m_day; }
    int getHour() const { return m_hour; }
    int getMinute() const { return m_minute; }
    int getSecond() const { return m_second; }
    const MRVQuotePushItems &getItems() const { return m_items; }

protected:
    // idLabel names the instrument id in toString.
    MRVQuotePushDatedQuoteMessage(qint8 commandId, qint32 sessionId, const char *idLabel);

    // The body after the errorID check, which each push makes itself so that its log line names
    // its own source.
    bool decodeBody(MRVByteBufReader &reader);
    void clearItems() { m_items.clear(); }
    void encodeRequestExecute(MRVByteBufWriter &) override {}

private:
    const char *m_idLabel;
    MRVQuotePushId m_instrumentId;
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
    MRVQuotePushItems m_items;
};
