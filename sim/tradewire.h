#pragma once

#include <QByteArray>
#include <QString>

namespace sim {

// The trade server's own big-endian body writer. Written apart from the terminal's buffers so
// that a mistake in one is not copied into the other.
class TradeWireWriter
{
public:
    TradeWireWriter &int8(qint8 value);
    TradeWireWriter &int16(qint16 value);
    TradeWireWriter &int32(qint32 value);
    TradeWireWriter &int64(qint64 value);
    TradeWireWriter &float32(float value);
    TradeWireWriter &float64(double value);
    // int16 byte count, then the UTF-8 bytes; texts beyond 32767 bytes are cut at a character start.
    TradeWireWriter &string(const QString &text);
    TradeWireWriter &raw(const QByteArray &bytes);

    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Reads a received body. A read past the end sets the failed state and returns zero values; later
// reads fail too, so a decoder checks ok() once at its end.
class TradeWireReader
{
public:
    explicit TradeWireReader(const QByteArray &bytes);

    qint8 int8();
    qint16 int16();
    qint32 int32();
    qint64 int64();
    double float64();
    // A length of 0 or less is the empty text.
    QString string();

    bool ok() const { return m_ok; }
    int position() const { return m_pos; }
    int remaining() const { return m_bytes.size() - m_pos; }

private:
    bool take(int n);

    QByteArray m_bytes;
    int m_pos = 0;
    bool m_ok = true;
};

} // namespace sim
