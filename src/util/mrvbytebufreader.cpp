/*
 * Holds the reader's out-of-line parts: the cursor move, the error path and the variable-length
 * fields, which take their bytes through readRaw().
 */
#include "util/mrvbytebufreader.h"

#include "util/mrvbyteblock.h"


bool MRVByteBufReader::setReadPos(quint32 pos)
{
    // The end itself is refused: with 10 bytes, 9 is accepted and 10 is not.
    if (pos >= m_length)
        return false;
    m_cursor = m_data + pos;
    return true;
}

void MRVByteBufReader::throwShort(quint32 n) const
{
    if (!m_data)
        throw MRVByteBufReadException(-1, qint32(n), -1);
    throw MRVByteBufReadException(qint32(getReadPos()), qint32(n), qint32(m_length));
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
    // Assigning an owning block detaches the field from the reader's buffer.
    block = MRVByteBlock(n, p, true);
    return *this;
}
