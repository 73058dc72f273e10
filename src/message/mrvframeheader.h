#pragma once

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
    static Status parse(const char *bytes, qint64 available, MRVFrameHeader &header);
    // Peeks at a device without consuming anything.
    static Status peek(QIODevice *device, MRVFrameHeader &header);
};
