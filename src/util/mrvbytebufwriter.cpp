/*
 * Appends big-endian values to a zero-filled heap buffer. Each write first has ensure() make room,
 * then copies at the cursor and advances it. Growth replaces the buffer, so a pointer taken from
 * data() is valid only until the next write that grows it.
 */
#include "util/mrvbytebufwriter.h"

#include "util/mrvbyteblock.h"

#include <easylogging++.h>

#include <QtEndian>
#include <cmath>
#include <cstring>

namespace {
// Rounds up to a multiple of 1024: 1 and 1024 give 1024, 1502 gives 2048.
quint32 roundUpToStep(quint32 n)
{
    const quint32 step = MRVByteBufWriter::growthStep;
    return (n + step - 1) / step * step;
}
} // namespace

MRVByteBufWriter::MRVByteBufWriter()
    : m_capacity(growthStep)
    , m_data(new char[growthStep]())
{
    m_cursor = m_data;
}

MRVByteBufWriter::~MRVByteBufWriter()
{
    delete[] m_data;
}

// Grows by a single step, so step must be at least size. The cursor starts at most at capacity -
// 1, hence adding step >= size still leaves the spare byte. At position 1020 of 1024, a 4-byte
// write already grows the buffer to 2048.
void MRVByteBufWriter::ensure(quint32 size, quint32 step)
{
    // Saved as an offset because the cursor points into the buffer freed below.
    const quint32 pos = quint32(getWritePos());
    // ">=" keeps one spare byte after the cursor, which the length patch relies on.
    if (quint64(pos) + size < m_capacity)
        return;
    if (step == 0)
        step = growthStep;
    const quint32 newCapacity = m_capacity + step;
    char *bigger = new char[newCapacity]();
    std::memcpy(bigger, m_data, m_capacity);
    delete[] m_data;
    m_data = bigger;
    m_cursor = m_data + pos;
    m_capacity = newCapacity;
}

void MRVByteBufWriter::append(const void *bytes, quint32 size, quint32 step)
{
    ensure(size, step);
    std::memcpy(m_cursor, bytes, size);
    m_cursor += size;
}

MRVByteBufWriter &MRVByteBufWriter::writeInt8(qint8 value)
{
    append(&value, 1, growthStep);
    return *this;
}

MRVByteBufWriter &MRVByteBufWriter::writeInt16(qint16 value)
{
    const qint16 big = qToBigEndian(value);
    append(&big, 2, growthStep);
    return *this;
}

MRVByteBufWriter &MRVByteBufWriter::writeInt32(qint32 value)
{
    const qint32 big = qToBigEndian(value);
    append(&big, 4, growthStep);
    return *this;
}

MRVByteBufWriter &MRVByteBufWriter::writeInt64(qint64 value)
{
    const qint64 big = qToBigEndian(value);
    append(&big, 8, growthStep);
    return *this;
}

MRVByteBufWriter &MRVByteBufWriter::writeFloat(float value)
{
    // The bits are swapped as an integer; a byte-swapped float could be an invalid value that
    // changes when copied.
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    const quint32 big = qToBigEndian(bits);
    append(&big, 4, growthStep);
    return *this;
}

MRVByteBufWriter &MRVByteBufWriter::writeDouble(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    const quint64 big = qToBigEndian(bits);
    append(&big, 8, growthStep);
    return *this;
}

MRVByteBufWriter &MRVByteBufWriter::writeString(const QString &value)
{
    QByteArray utf8 = value.toUtf8();
    if (utf8.size() > maxStringBytes) {
        // Cut before a UTF-8 continuation byte so the text stays decodable.
        int cut = maxStringBytes;
        // The byte at cut is the first one dropped. While it continues a character, the cut moves
        // back to that character's first byte, which is dropped too.
        while (cut > 0 && (uchar(utf8.at(cut)) & 0xC0) == 0x80)
            --cut;
        LOG(ERROR) << "text of " << utf8.size() << " UTF-8 bytes cut to " << cut;
        utf8.truncate(cut);
    }
    const quint32 n = quint32(utf8.size());
    const quint32 size = 2 + n;
    // Reserves length field and text together, since both copies below bypass append(). A text of
    // 1500 bytes needs 1502 and grows by 2048 if it does not fit.
    ensure(size, roundUpToStep(size));
    const qint16 big = qToBigEndian(qint16(n));
    std::memcpy(m_cursor, &big, 2);
    if (n > 0)
        std::memcpy(m_cursor + 2, utf8.constData(), n);
    m_cursor += size;
    return *this;
}

MRVByteBufWriter &MRVByteBufWriter::writeBytes(const MRVByteBlock &block)
{
    const qint16 n = block.length();
    // Nothing is written here, not even padding, so the field takes no room in the output.
    if (n <= 0 || !block.bytes())
        return *this;
    append(block.bytes(), quint32(n), roundUpToStep(quint32(n)));
    return *this;
}

qint64 MRVByteBufWriter::priceToWire(double price)
{
    // Rounded, not truncated: 2.01 × 10000 is 20099.999… in binary and must go out as 20100.
    return std::llround(price * 10000.0);
}

MRVByteBufWriter &MRVByteBufWriter::writePrice(double price)
{
    return writeInt64(priceToWire(price));
}

// Also sets what toByteArray() returns, which ends at the cursor: after patching an earlier field,
// go back to the end position.
bool MRVByteBufWriter::setWritePos(quint32 pos)
{
    if (pos >= m_capacity) {
        LOG(ERROR) << QStringLiteral("参数错误。pos=%1, maxLength=%2")
                          .arg(QString::number(pos), QString::number(m_capacity));
        return false;
    }
    m_cursor = m_data + pos;
    return true;
}
