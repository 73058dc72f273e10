#pragma once

#include <QByteArray>
#include <QString>

namespace sim {

// The quote server's own big-endian body writer. Written apart from the terminal's buffers so
// that a mistake in one is not copied into the other.
class QuoteWireWriter
{
public:
    QuoteWireWriter &int8(qint8 value);
    QuoteWireWriter &int16(qint16 value);
    QuoteWireWriter &int32(qint32 value);
    QuoteWireWriter &float32(float value);
    QuoteWireWriter &float64(double value);
    // int16 byte count, then the UTF-8 bytes; texts beyond 32767 bytes are cut at a character start.
    QuoteWireWriter &string(const QString &text);
    // Exactly n bytes: the text's UTF-8 bytes (cut to n) and zeros after them.
    QuoteWireWriter &fixed(const QString &text, int n);
    QuoteWireWriter &raw(const QByteArray &bytes);

    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Reads a request body. A read past the end sets the failed state and returns zero values; later
// reads fail too, so a decoder checks ok() once at its end.
class QuoteWireReader
{
public:
    explicit QuoteWireReader(const QByteArray &bytes);

    qint8 int8();
    qint16 int16();
    qint32 int32();
    // A length of 0 or less is the empty text.
    QString string();

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_bytes.size(); }

private:
    bool take(int n);

    QByteArray m_bytes;
    int m_pos = 0;
    bool m_ok = true;
};

} // namespace sim
