/*
 * Keeps the three numbers of a failed read and formats them on request in toString(); what()
 * returns a fixed literal, so it cannot throw.
 */
#include "util/mrvbytebufreadexception.h"

MRVByteBufReadException::MRVByteBufReadException(qint32 position, qint32 needed, qint32 maxLength)
    : m_position(position)
    , m_needed(needed)
    , m_maxLength(maxLength)
{
}

QString MRVByteBufReadException::toString() const
{
    return QStringLiteral("需要读取%1字节数据，当前读位置为%2, 最大长度为%3")
        .arg(QString::number(m_needed), QString::number(m_position), QString::number(m_maxLength));
}

const char *MRVByteBufReadException::what() const noexcept
{
    return "MRVByteBufReadException";
}
