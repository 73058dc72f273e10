#pragma once

#include <QtEndian>
#include <QtGlobal>

class QIODevice;

// The 7-byte header of every frame the quote and trade servers send (opcode, header flag,
// errorID, body length), and the receiving rule shared by every connection: peek, check the
// length, and consume nothing until the whole frame is there.
struct MRVFrameHeader
{
    static constexpr int size = 7;
    // No reply or push of either server comes near this; a larger or negative length means the
    // stream is corrupt and the connection must end rather than wait for bytes that never come.
    static constexpr qint32 maxBodyLength = 16 * 1024 * 1024;

    enum class Status { NeedMore, Complete, Invalid };

    qint8 opcode = 0;
    qint8 headerFlag = 0;
    qint8 errorID = 0;
    qint32 length = 0;

    qint64 frameSize() const { return size + qint64(length); }

    // Reads a header from the first `available` bytes; Complete when the whole frame is there.
    // Inline: the quote stream parses one per push.
    static Status parse(const char *bytes, qint64 available, MRVFrameHeader &header)
    {
        if (available < size)
            return Status::NeedMore;
        header.opcode = static_cast<qint8>(bytes[0]);
        header.headerFlag = static_cast<qint8>(bytes[1]);
        header.errorID = static_cast<qint8>(bytes[2]);
        header.length = qFromBigEndian<qint32>(bytes + 3);
        // readFramePayloadLength: a length outside [0, maxBodyLength] can never be satisfied.
        if (header.length < 0 || header.length > maxBodyLength)
            return Status::Invalid;
        return available >= header.frameSize() ? Status::Complete : Status::NeedMore;
    }
    // Peeks at a device without consuming anything.
    static Status peek(QIODevice *device, MRVFrameHeader &header);
};
