#pragma once

#include "util/mrvbytebufreadexception.h"

#include <QString>
#include <QtGlobal>

class MRVByteBlock;

// A bounds-checked big-endian cursor over bytes somebody else owns (the caller keeps them alive
// while reading). Every read that would run past the end throws MRVByteBufReadException and
// leaves the cursor where it was; reads chain.
class MRVByteBufReader
{
public:
    MRVByteBufReader() = default;
    MRVByteBufReader(const char *bytes, quint32 length) { setData(bytes, length); }

    void setData(const char *bytes, quint32 length);
    bool setReadPos(quint32 pos);
    quint32 getReadPos() const { return quint32(m_cursor - m_data); }
    quint32 getLength() const { return m_length; }
    // Bytes left after the cursor; decoders compare wire counts with it before trusting them.
    quint32 remaining() const { return m_length - getReadPos(); }

    MRVByteBufReader &readInt8(qint8 &value);
    MRVByteBufReader &readInt16(qint16 &value);
    MRVByteBufReader &readInt32(qint32 &value);
    MRVByteBufReader &readInt64(qint64 &value);
    MRVByteBufReader &readFloat(float &value);
    MRVByteBufReader &readDouble(double &value);
    // A length of 0 or less leaves the text untouched (callers pass an empty one).
    MRVByteBufReader &readString(QString &value);
    // Reads block.length() bytes into an owned copy; a length of 0 or less reads nothing.
    MRVByteBufReader &readBytes(MRVByteBlock &block);
    // Points at the next n bytes without copying them and skips them.
    const char *readRaw(quint32 n);

private:
    void check(quint32 n) const;

    quint32 m_length = 0;
    const char *m_cursor = nullptr;
    const char *m_data = nullptr;
};
