#pragma once

#include <QString>
#include <exception>

// Thrown by MRVByteBufReader when a read would run past the end of its bytes. It is the protocol
// layer's only exception: the message bases catch it and turn it into a failed decode.
class MRVByteBufReadException : public std::exception
{
public:
    MRVByteBufReadException(qint32 position, qint32 needed, qint32 maxLength);

    qint32 position() const { return m_position; }
    qint32 needed() const { return m_needed; }
    qint32 maxLength() const { return m_maxLength; }

    QString toString() const;
    const char *what() const noexcept override;

private:
    qint32 m_position; // -1 when the reader had no data at all
    qint32 m_needed;
    qint32 m_maxLength; // -1 when the reader had no data at all
};
