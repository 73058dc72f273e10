/*
 * Turns values into big-endian bytes and back, whatever the host's byte order. The writer appends
 * to one array and returns itself, so chained calls lay out the body in call order. The reader
 * moves a position through its bytes and has take() check the remaining length first.
 */
#include "sim/quotewire.h"

#include <QtEndian>
#include <cstring>

namespace sim {

namespace {
template <typename T>
void appendBig(QByteArray &bytes, T value)
{
    char buffer[sizeof(T)];
    qToBigEndian<T>(value, buffer);
    bytes.append(buffer, int(sizeof(T)));
}

QByteArray cutUtf8(QByteArray utf8, int max)
{
    if (utf8.size() <= max)
        return utf8;
    // The byte at cut is the first one dropped; while it is a continuation byte (10xxxxxx),
    // cutting there would split a character. For 61 C3 A9 and max 2, A9 moves cut to 1, C3 stops
    // it, and 61 remains.
    int cut = max;
    while (cut > 0 && (uchar(utf8.at(cut)) & 0xC0) == 0x80)
        --cut;
    utf8.truncate(cut);
    return utf8;
}
} // namespace

QuoteWireWriter &QuoteWireWriter::int8(qint8 value)
{
    m_bytes.append(char(value));
    return *this;
}

QuoteWireWriter &QuoteWireWriter::int16(qint16 value)
{
    appendBig<qint16>(m_bytes, value);
    return *this;
}

QuoteWireWriter &QuoteWireWriter::int32(qint32 value)
{
    appendBig<qint32>(m_bytes, value);
    return *this;
}

QuoteWireWriter &QuoteWireWriter::float32(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, 4);
    appendBig<quint32>(m_bytes, bits);
    return *this;
}

QuoteWireWriter &QuoteWireWriter::float64(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    appendBig<quint64>(m_bytes, bits);
    return *this;
}

QuoteWireWriter &QuoteWireWriter::string(const QString &text)
{
    const QByteArray utf8 = cutUtf8(text.toUtf8(), 32767);
    int16(qint16(utf8.size()));
    m_bytes.append(utf8);
    return *this;
}

QuoteWireWriter &QuoteWireWriter::fixed(const QString &text, int n)
{
    QByteArray utf8 = cutUtf8(text.toUtf8(), n);
    // The cut above keeps this count from going negative; a text that fills all n bytes gets no
    // closing zero.
    utf8.append(QByteArray(n - utf8.size(), '\0'));
    m_bytes.append(utf8);
    return *this;
}

QuoteWireWriter &QuoteWireWriter::raw(const QByteArray &bytes)
{
    m_bytes.append(bytes);
    return *this;
}

QuoteWireReader::QuoteWireReader(const QByteArray &bytes)
    : m_bytes(bytes)
{
}

bool QuoteWireReader::take(int n)
{
    // Comparing with the bytes left avoids a sum of m_pos and n that could overflow. The caller
    // advances m_pos.
    if (!m_ok || n > m_bytes.size() - m_pos) {
        m_ok = false;
        return false;
    }
    return true;
}

qint8 QuoteWireReader::int8()
{
    if (!take(1))
        return 0;
    return qint8(m_bytes.at(m_pos++));
}

qint16 QuoteWireReader::int16()
{
    if (!take(2))
        return 0;
    const qint16 v = qFromBigEndian<qint16>(m_bytes.constData() + m_pos);
    m_pos += 2;
    return v;
}

qint32 QuoteWireReader::int32()
{
    if (!take(4))
        return 0;
    const qint32 v = qFromBigEndian<qint32>(m_bytes.constData() + m_pos);
    m_pos += 4;
    return v;
}

QString QuoteWireReader::string()
{
    const qint16 n = int16();
    // A negative length does not fail the reader; a failed int16() also lands here as 0, with ok()
    // already false.
    if (n <= 0 || !take(n))
        return QString();
    const QString text = QString::fromUtf8(m_bytes.constData() + m_pos, n);
    m_pos += n;
    return text;
}

} // namespace sim
