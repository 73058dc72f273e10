/*
 * Copies just the header but passes parse() the full available count, so it can tell a complete
 * frame from a partial one.
 */
#include "message/mrvframeheader.h"

#include <QIODevice>
#include <QtEndian>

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
