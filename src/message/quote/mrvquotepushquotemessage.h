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
    // The body: the id in a fixed field of this many bytes (up to its first zero byte), the hour,
    // minute and second as one byte each, the int16 item count, then the items.
    static constexpr int idFieldSize = 10;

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

    // The head of a push body read where it lies, for the push path: no copy and no message object.
    // The count items follow at items, each an id byte and the value its encoding gives; whoever
    // reads them checks them against end.
    struct InPlace
    {
        const char *id;
        int idSize;
        int hour;
        int minute;
        int second;
        int count; // a negative count reads as none, as in the decode
        const char *items;
        const char *end;
    };
    static constexpr quint32 headSize = idFieldSize + 3 + 2;
    // False when the body is shorter than its head; the decode then tells where it ends.
    static bool readHead(const char *body, quint32 size, InPlace *out)
    {
        return size >= headSize && readHead(body, size, MRVQuotePushId::fixedFieldSize<idFieldSize>(body), out);
    }
    // The same with the id's size found before (fixedFieldSize of the body's id field).
    static bool readHead(const char *body, quint32 size, int idSize, InPlace *out)
    {
        if (Q_UNLIKELY(size < headSize))
            return false;
        out->id = body;
        out->idSize = idSize;
        out->hour = qint8(body[idFieldSize]);
        out->minute = qint8(body[idFieldSize + 1]);
        out->second = qint8(body[idFieldSize + 2]);
        out->count = qMax(0, int(qFromBigEndian<qint16>(body + idFieldSize + 3)));
        out->items = body + headSize;
        out->end = body + size;
        return true;
    }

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
