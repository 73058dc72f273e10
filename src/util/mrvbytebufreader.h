#pragma once

#include "util/mrvbytebufreadexception.h"

#include <QString>
#include <QtEndian>
#include <QtGlobal>
#include <cstring>

class MRVByteBlock;

// A bounds-checked big-endian cursor over bytes somebody else owns (the caller keeps them alive
// while reading). Every read that would run past the end throws MRVByteBufReadException and
// leaves the cursor where it was; reads chain.
class MRVByteBufReader
{
public:
    MRVByteBufReader() = default;
    MRVByteBufReader(const char *bytes, quint32 length) { setData(bytes, length); }

    void setData(const char *bytes, quint32 length)
    {
        m_data = bytes;
        m_cursor = bytes;
        m_length = bytes ? length : 0;
    }
    bool setReadPos(quint32 pos);
    quint32 getReadPos() const { return quint32(m_cursor - m_data); }
    // Bytes left after the cursor; decoders compare wire counts with it before trusting them.
    quint32 remaining() const { return m_length - getReadPos(); }

    MRVByteBufReader &readInt8(qint8 &value)
    {
        value = static_cast<qint8>(*readRaw(1));
        return *this;
    }
    MRVByteBufReader &readInt16(qint16 &value)
    {
        value = qFromBigEndian<qint16>(readRaw(2));
        return *this;
    }
    MRVByteBufReader &readInt32(qint32 &value)
    {
        value = qFromBigEndian<qint32>(readRaw(4));
        return *this;
    }
    MRVByteBufReader &readInt64(qint64 &value)
    {
        value = qFromBigEndian<qint64>(readRaw(8));
        return *this;
    }
    MRVByteBufReader &readFloat(float &value)
    {
        const quint32 bits = qFromBigEndian<quint32>(readRaw(4));
        std::memcpy(&value, &bits, sizeof value);
        return *this;
    }
    MRVByteBufReader &readDouble(double &value)
    {
        const quint64 bits = qFromBigEndian<quint64>(readRaw(8));
        std::memcpy(&value, &bits, sizeof value);
        return *this;
    }
    // A length of 0 or less leaves the text untouched (callers pass an empty one).
    MRVByteBufReader &readString(QString &value);
    // Reads block.length() bytes into an owned copy; a length of 0 or less reads nothing.
    MRVByteBufReader &readBytes(MRVByteBlock &block);
    // Points at the next n bytes without copying them and skips them.
    const char *readRaw(quint32 n)
    {
        // Compared as "n fits in what is left" so that a huge n cannot wrap a sum around.
        if (Q_UNLIKELY(!m_data || n > m_length - getReadPos()))
            throwShort(n);
        const char *p = m_cursor;
        m_cursor += n;
        return p;
    }
    // The next bytes, for decoders that check a whole item with remaining() first.
    const char *current() const { return m_cursor; }
    void skip(quint32 n) { readRaw(n); }

private:
    [[noreturn]] void throwShort(quint32 n) const;

    quint32 m_length = 0;
    const char *m_cursor = nullptr;
    const char *m_data = nullptr;
};
