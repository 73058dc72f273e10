/*
 * Builds ZIP archives in memory, including ones whose headers deliberately disagree with their
 * data. Each entry's bytes go through the compressor for its method; the local header and packed
 * bytes are then appended to one buffer while the matching central directory record grows in a
 * second. The second buffer is joined on after the last entry, followed by the end record, so a
 * single pass is enough and each record can point back at an offset already known. A compressor
 * that fails throws std::runtime_error, and no partial archive is returned.
 */
#include "sim/updatepackage.h"

#include <QString>
#include <QtEndian>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace sim {

namespace {

void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

// Low byte first on any host, as ZIP requires: 0x04034b50 becomes 50 4b 03 04, the "PK" that opens
// a local header.
void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

QByteArray deflateRaw(const QByteArray &data)
{
    z_stream s{};
    // Negative window bits select a raw deflate stream with a 32 KiB window. ZIP method 8 has no
    // room for the zlib header and checksum that a positive value would add.
    if (deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives the worst-case size, so the single Z_FINISH call can complete; any result
    // but Z_STREAM_END means it did not.
    QByteArray out(int(deflateBound(&s, uLong(data.size()))), Qt::Uninitialized);
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    const int r = deflate(&s, Z_FINISH);
    // The size is taken and the stream freed before the result is tested, so the throw leaks
    // nothing.
    out.resize(int(s.total_out));
    deflateEnd(&s);
    if (r != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

QByteArray bzip2(const QByteArray &data)
{
    // Covers bzip2's worst case of 1% growth plus 600 bytes: 10000 bytes of input get 10800.
    // length goes in as this capacity and comes back as the compressed size.
    QByteArray out(data.size() + data.size() / 100 + 700, Qt::Uninitialized);
    unsigned int length = unsigned(out.size());
    if (BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char *>(data.constData()),
                                 unsigned(data.size()), 9, 0, 0) != BZ_OK)
        throw std::runtime_error("bzip2");
    out.resize(int(length));
    return out;
}

// The ZIP form of LZMA: version 9.20, 5 properties bytes, then a raw LZMA1 stream with its end
// marker (flag bit 1).
QByteArray lzma(const QByteArray &data)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    // Replaces the preset's 8 MiB dictionary. The value is encoded in the properties bytes, so it
    // must be set before they are written, and encoder and header must share these options.
    options.dict_size = 1u << 20;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint32_t propertiesSize = 0;
    lzma_properties_size(&propertiesSize, &filters[0]);
    QByteArray out;
    // These 2 version bytes, 2 size bytes and the 5 properties bytes count as packed data: the
    // compressed size in the headers includes all 9.
    out.append(char(9));
    out.append(char(20));
    put16(out, quint16(propertiesSize));
    QByteArray properties(int(propertiesSize), Qt::Uninitialized);
    lzma_properties_encode(&filters[0], reinterpret_cast<uint8_t *>(properties.data()));
    out += properties;
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&s, filters) != LZMA_OK)
        throw std::runtime_error("lzma_raw_encoder");
    // One lzma_code call has to finish the stream, so there is spare room for data that does not
    // shrink and for empty input, which still yields an end marker.
    QByteArray body(data.size() + data.size() / 2 + 4096, Qt::Uninitialized);
    s.next_in = reinterpret_cast<const uint8_t *>(data.constData());
    s.avail_in = size_t(data.size());
    s.next_out = reinterpret_cast<uint8_t *>(body.data());
    s.avail_out = size_t(body.size());
    const lzma_ret r = lzma_code(&s, LZMA_FINISH);
    body.resize(int(s.total_out));
    lzma_end(&s);
    if (r != LZMA_STREAM_END)
        throw std::runtime_error("lzma");
    return out + body;
}

} // namespace

UpdatePackageEntry UpdatePackageEntry::file(const QByteArray &name, const QByteArray &data, Method method)
{
    UpdatePackageEntry e;
    e.name = name;
    e.data = data;
    e.method = method;
    return e;
}

UpdatePackageEntry UpdatePackageEntry::folder(const QByteArray &name)
{
    UpdatePackageEntry e;
    // The trailing slash is what marks a folder: buildUpdatePackage sets the directory attribute
    // from it. "bin" becomes "bin/", and "bin/" stays as it is.
    e.name = name.endsWith('/') ? name : name + '/';
    e.method = Stored;
    e.unixMode = 040755;
    return e;
}

UpdatePackageEntry UpdatePackageEntry::link(const QByteArray &name, const QByteArray &target)
{
    UpdatePackageEntry e;
    e.name = name;
    // A symbolic link's target is the entry's data; the type bits in 0120777 tell an unpacker to
    // read it that way.
    e.data = target;
    e.method = Stored;
    e.unixMode = 0120777;
    return e;
}

// Writes no ZIP64 records, so names, comments and the entry count must fit in 16 bits, and sizes
// and offsets in 32.
QByteArray buildUpdatePackage(const QList<UpdatePackageEntry> &entries, const QByteArray &comment)
{
    QByteArray out;
    QByteArray central;
    // DOS time keeps hours from bit 11, minutes from bit 5 and two-second units below. Being
    // fixed, the stamp keeps the clock out of the archive's bytes.
    const quint16 time = (12 << 11) | (30 << 5); // 12:30:00
    const quint16 date = ((2026 - 1980) << 9) | (12 << 5) | 14;
    for (const UpdatePackageEntry &e : entries) {
        QByteArray packed;
        // The version needed to extract, times ten: 2.0 for deflate, lowered to 1.0 for stored
        // data and raised to 4.6 for bzip2 and 6.3 for LZMA.
        quint16 version = 20;
        // The UTF-8 flag only over names that need it and are UTF-8, as common tools set it.
        const bool ascii = std::all_of(e.name.cbegin(), e.name.cend(), [](char c) { return (c & 0x80) == 0; });
        // Bytes that are not valid UTF-8 decode to replacement characters, so the round trip
        // differs and the flag stays clear.
        quint16 flags = !ascii && QString::fromUtf8(e.name).toUtf8() == e.name ? 0x0800 : 0;
        switch (e.method) {
        case UpdatePackageEntry::Stored: packed = e.data; version = 10; break;
        case UpdatePackageEntry::Deflate: packed = deflateRaw(e.data); break;
        case UpdatePackageEntry::Bzip2: packed = bzip2(e.data); version = 46; break;
        case UpdatePackageEntry::Lzma: packed = lzma(e.data); version = 63; flags |= 0x0002; break;
        }
        if (e.encrypted)
            flags |= 0x0001;
        // Taken over the unpacked data, as ZIP defines it, not over packed.
        quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(e.data.constData()), uInt(e.data.size())));
        if (e.badCrc)
            crc += 1;
        // Only the unpacked size can be overridden, and 0 is a valid override. The packed size
        // stays true, so a reader still finds where the entry ends.
        const quint32 size = quint32(e.declaredSize >= 0 ? e.declaredSize : e.data.size());
        // Taken before the local header is appended, so it points at the header's first byte; it
        // is 0 for the first entry.
        const quint32 offset = quint32(out.size());

        put32(out, 0x04034b50);
        put16(out, version);
        put16(out, flags);
        put16(out, quint16(e.method));
        put16(out, time);
        put16(out, date);
        put32(out, crc);
        put32(out, quint32(packed.size()));
        put32(out, size);
        put16(out, quint16(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += packed;

        put32(central, 0x02014b50);
        // The high byte names the host system: 3 is Unix, which tells readers to look for a mode
        // in the external attributes; 0 is DOS.
        put16(central, quint16((e.hasUnixMode ? 3 : 0) << 8 | 63));
        put16(central, version);
        put16(central, flags);
        put16(central, quint16(e.method));
        put16(central, time);
        put16(central, date);
        put32(central, crc);
        put32(central, quint32(packed.size()));
        put32(central, size);
        put16(central, quint16(e.name.size()));
        put16(central, 0);
        put16(central, quint16(e.comment.size()));
        put16(central, 0);
        put16(central, 0);
        const bool folder = e.name.endsWith('/');
        // The Unix mode fills the upper 16 bits and 0x10 is the DOS directory bit: a folder with
        // 040755 gives 0x41ED0010.
        put32(central, e.hasUnixMode ? (e.unixMode << 16) | (folder ? 0x10 : 0) : (folder ? 0x10 : 0));
        put32(central, offset);
        central += e.name;
        central += e.comment;
    }
    // Must be read before central is appended, while out still ends where the directory will
    // begin.
    const quint32 centralOffset = quint32(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size()));
    put32(out, quint32(central.size()));
    put32(out, centralOffset);
    put16(out, quint16(comment.size()));
    out += comment;
    return out;
}

} // namespace sim
