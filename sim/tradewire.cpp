/*
 * Writes and reads message fields as big-endian numbers and length-prefixed UTF-8 strings. The
 * writer appends to m_bytes and returns itself, so calls chain; the reader moves m_pos through its
 * bytes and must ask for fields in the order they were written. The first read that does not fit
 * clears m_ok, and later reads then give zero or empty text.
 */
#include "sim/tradewire.h"

#include <QtEndian>
#include <cstring>

namespace sim {

namespace {
// The qint32 1001 becomes the bytes 00 00 03 E9 on any host.
template <typename T>
void appendBigEndian(QByteArray &bytes, T value)
{
    char buffer[sizeof(T)];
    qToBigEndian<T>(value, buffer);
    bytes.append(buffer, int(sizeof(T)));
}
} // namespace

TradeWireWriter &TradeWireWriter::int8(qint8 value)
{
    m_bytes.append(static_cast<char>(value));
    return *this;
}

TradeWireWriter &TradeWireWriter::int16(qint16 value)
{
    appendBigEndian(m_bytes, value);
    return *this;
}

TradeWireWriter &TradeWireWriter::int32(qint32 value)
{
    appendBigEndian(m_bytes, value);
    return *this;
}

TradeWireWriter &TradeWireWriter::int64(qint64 value)
{
    appendBigEndian(m_bytes, value);
    return *this;
}

TradeWireWriter &TradeWireWriter::float32(float value)
{
    quint32 bits;
    // Copies the bit pattern instead of converting the value, so 1.0 goes out as 3F 80 00 00.
    std::memcpy(&bits, &value, sizeof bits);
    appendBigEndian(m_bytes, bits);
    return *this;
}

TradeWireWriter &TradeWireWriter::float64(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendBigEndian(m_bytes, bits);
    return *this;
}

TradeWireWriter &TradeWireWriter::string(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() > 32767) {
        // The length must fit a qint16. The cut moves back over continuation bytes so that no
        // character is split: in a long text of three-byte characters it goes from 32767 to 32766,
        // leaving 10922 whole ones.
        int cut = 32767;
        while (cut > 0 && (uchar(utf8.at(cut)) & 0xC0) == 0x80)
            --cut;
        utf8.truncate(cut);
    }
    int16(static_cast<qint16>(utf8.size()));
    m_bytes.append(utf8);
    return *this;
}

// No length is written, so the reading side has to know it.
TradeWireWriter &TradeWireWriter::raw(const QByteArray &bytes)
{
    m_bytes.append(bytes);
    return *this;
}

TradeWireReader::TradeWireReader(const QByteArray &bytes)
    : m_bytes(bytes)
{
}

// Only checks; the caller moves m_pos. A failure is permanent, even for a later, shorter read that
// would fit.
bool TradeWireReader::take(int n)
{
    if (!m_ok || n < 0 || remaining() < n) {
        m_ok = false;
        return false;
    }
    return true;
}

qint8 TradeWireReader::int8()
{
    if (!take(1))
        return 0;
    return static_cast<qint8>(m_bytes.at(m_pos++));
}

qint16 TradeWireReader::int16()
{
    if (!take(2))
        return 0;
    const qint16 value = qFromBigEndian<qint16>(m_bytes.constData() + m_pos);
    m_pos += 2;
    return value;
}

qint32 TradeWireReader::int32()
{
    if (!take(4))
        return 0;
    const qint32 value = qFromBigEndian<qint32>(m_bytes.constData() + m_pos);
    m_pos += 4;
    return value;
}

qint64 TradeWireReader::int64()
{
    if (!take(8))
        return 0;
    const qint64 value = qFromBigEndian<qint64>(m_bytes.constData() + m_pos);
    m_pos += 8;
    return value;
}

double TradeWireReader::float64()
{
    if (!take(8))
        return 0.0;
    const quint64 bits = qFromBigEndian<quint64>(m_bytes.constData() + m_pos);
    m_pos += 8;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString TradeWireReader::string()
{
    const qint16 n = int16();
    // A zero or negative length gives empty text without failing the reader. A length of 3 with
    // two bytes left does fail it, in take() below.
    if (!m_ok || n <= 0)
        return QString();
    if (!take(n))
        return QString();
    const QString text = QString::fromUtf8(m_bytes.constData() + m_pos, n);
    m_pos += n;
    return text;
}

} // namespace sim
