#include "message/mrvframeheader.h"

#include <QIODevice>
#include <QtEndian>

MRVFrameHeader::Status MRVFrameHeader::parse(const char *bytes, qint64 available, MRVFrameHeader &header)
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

MRVFrameHeader::Status MRVFrameHeader::peek(QIODevice *device, MRVFrameHeader &header)
{
    const qint64 available = device->bytesAvailable();
    if (available < size)
        return Status::NeedMore;
    char bytes[size];
    if (device->peek(bytes, size) != size)
        return Status::NeedMore;
    return parse(bytes, available, header);
}
