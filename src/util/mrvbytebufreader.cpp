#include "util/mrvbytebufreader.h"

#include "util/mrvbyteblock.h"

#include <QtEndian>
#include <cstring>

void MRVByteBufReader::setData(const char *bytes, quint32 length)
{
    m_data = bytes;
    m_cursor = bytes;
    m_length = bytes ? length : 0;
}

bool MRVByteBufReader::setReadPos(quint32 pos)
{
    if (pos >= m_length)
        return false;
    m_cursor = m_data + pos;
    return true;
}

void MRVByteBufReader::check(quint32 n) const
{
    if (!m_data)
        throw MRVByteBufReadException(-1, qint32(n), -1);
    const quint32 pos = getReadPos();
    // Compared as "n fits in what is left" so that a huge n cannot wrap the sum around.
    if (n > m_length - pos)
        throw MRVByteBufReadException(qint32(pos), qint32(n), qint32(m_length));
}

const char *MRVByteBufReader::readRaw(quint32 n)
{
    check(n);
    const char *p = m_cursor;
    m_cursor += n;
    return p;
}

MRVByteBufReader &MRVByteBufReader::readInt8(qint8 &value)
{
    value = static_cast<qint8>(*readRaw(1));
    return *this;
}

MRVByteBufReader &MRVByteBufReader::readInt16(qint16 &value)
{
    value = qFromBigEndian<qint16>(readRaw(2));
    return *this;
}

MRVByteBufReader &MRVByteBufReader::readInt32(qint32 &value)
{
    value = qFromBigEndian<qint32>(readRaw(4));
    return *this;
}

MRVByteBufReader &MRVByteBufReader::readInt64(qint64 &value)
{
    value = qFromBigEndian<qint64>(readRaw(8));
    return *this;
}

MRVByteBufReader &MRVByteBufReader::readFloat(float &value)
{
    const quint32 bits = qFromBigEndian<quint32>(readRaw(4));
    std::memcpy(&value, &bits, sizeof value);
    return *this;
}

MRVByteBufReader &MRVByteBufReader::readDouble(double &value)
{
    const quint64 bits = qFromBigEndian<quint64>(readRaw(8));
    std::memcpy(&value, &bits, sizeof value);
    return *this;
}

MRVByteBufReader &MRVByteBufReader::readString(QString &value)
{
    qint16 n = 0;
    readInt16(n);
    if (n <= 0)
        return *this;
    const char *p = readRaw(quint32(n));
    value = QString::fromUtf8(p, n);
    return *this;
}

MRVByteBufReader &MRVByteBufReader::readBytes(MRVByteBlock &block)
{
    const qint16 n = block.length();
    if (n <= 0)
        return *this;
    const char *p = readRaw(quint32(n));
    block = MRVByteBlock(n, p, true);
    return *this;
}
