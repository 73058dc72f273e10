#pragma once

#include "message/mrvframeheader.h"
#include "util/mrvbytebufreader.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

// Cuts received frames from a fuzz input and hands each, in an exactly sized buffer of its own
// (so that a read past its end is caught by the address sanitizer), to the decoder. Stops at the
// first incomplete or invalid frame, as a receiver would.
class FrameCutter
{
public:
    using Decoder = std::function<void(const MRVFrameHeader &header, MRVByteBufReader &reader,
                                       const QByteArray &body)>;

    static void run(const uint8_t *data, size_t size, const Decoder &decode)
    {
        const char *p = reinterpret_cast<const char *>(data);
        qint64 left = qint64(size);
        while (left >= MRVFrameHeader::size) {
            MRVFrameHeader header;
            if (MRVFrameHeader::parse(p, left, header) != MRVFrameHeader::Status::Complete)
                return;
            const qint64 n = header.frameSize();
            std::unique_ptr<char[]> frame(new char[size_t(n)]);
            memcpy(frame.get(), p, size_t(n));
            MRVByteBufReader reader(frame.get(), quint32(n));
            qint8 opcode = 0, flag = 0, errorID = 0;
            qint32 length = 0;
            reader.readInt8(opcode).readInt8(flag).readInt8(errorID).readInt32(length);
            decode(header, reader, QByteArray(frame.get() + MRVFrameHeader::size, int(length)));
            p += n;
            left -= n;
        }
    }
};
