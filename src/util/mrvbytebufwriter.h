#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class MRVByteBlock;

// A growing big-endian write buffer that owns its bytes. Writes append at the cursor; the writer
// always keeps at least one free byte after it, so patching a length field and returning to the
// end cannot fail.
class MRVByteBufWriter
{
public:
    static constexpr quint32 growthStep = 1024;
    // The longest text a string field can carry: its length field is a signed int16.
    static constexpr int maxStringBytes = 32767;

    MRVByteBufWriter();
    ~MRVByteBufWriter();
    MRVByteBufWriter(const MRVByteBufWriter &) = delete;
    MRVByteBufWriter &operator=(const MRVByteBufWriter &) = delete;

    MRVByteBufWriter &writeInt8(qint8 value);
    MRVByteBufWriter &writeInt16(qint16 value);
    MRVByteBufWriter &writeInt32(qint32 value);
    MRVByteBufWriter &writeInt64(qint64 value);
    MRVByteBufWriter &writeFloat(float value);
    MRVByteBufWriter &writeDouble(double value);
    // A text beyond maxStringBytes is cut at a character boundary and logged.
    MRVByteBufWriter &writeString(const QString &value);
    MRVByteBufWriter &writeBytes(const MRVByteBlock &block);
    // The price encoding of order requests: price × 10000 rounded to the nearest integer.
    MRVByteBufWriter &writePrice(double price);
    static qint64 priceToWire(double price);

    bool setWritePos(quint32 pos);
    int getWritePos() const { return int(m_cursor - m_data); }
    quint32 getCapacity() const { return m_capacity; }
    const char *data() const { return m_data; }
    // The bytes written so far (getWritePos bytes from the start).
    QByteArray toByteArray() const { return QByteArray(m_data, getWritePos()); }

private:
    void ensure(quint32 size, quint32 step);
    void append(const void *bytes, quint32 size, quint32 step);

    quint32 m_capacity = 0;
    char *m_cursor = nullptr;
    char *m_data = nullptr;
};
