/*
 * Reads zip archives through libzip and unpacks entries piece by piece into a caller's sink.
 * open() must succeed first; entry() then turns an index into checked metadata, and extract() uses
 * that metadata to choose between libzip's own decoding and a raw LZMA decoder built on liblzma.
 * Both decoders pass their output through deliver(), which enforces the size bounds and keeps a
 * running CRC that extract() compares at the end. The open handle and the last error text are
 * shared by the methods.
 */
#include "updater/ziparchive.h"

#include <QFile>

#include <lzma.h>
#include <zip.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace {

// Input and output buffers have this fixed size, so memory for them doesn't grow with the entry.
constexpr qint64 chunkSize = 64 * 1024;

struct ZipFileCloser
{
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

// The text from zip_error_strerror belongs to the error object, so it is copied into a QString
// before the caller finishes that object.
QString zipErrorText(zip_error_t *error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

} // namespace

ZipArchive::~ZipArchive()
{
    close();
}

bool ZipArchive::open(const QString &path)
{
    // Drops an archive opened earlier, so its handle isn't leaked when m_zip is overwritten.
    close();
    int code = 0;
    // Consistency checks make libzip compare every local header with the central directory, so
    // an entry cannot show one name in the listing and another where its data lies.
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!m_zip) {
        // A failed zip_open returns no handle to ask for details; the text has to be built from
        // the code alone.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        m_error = zipErrorText(&error);
        zip_error_fini(&error);
        return false;
    }
    return true;
}

void ZipArchive::close()
{
    // Discarding frees the handle without writing anything back. Clearing the pointer afterwards
    // lets close() run again from open() or the destructor.
    if (m_zip)
        zip_discard(m_zip);
    m_zip = nullptr;
}

bool ZipArchive::fail(const QString &text)
{
    m_error = text;
    return false;
}

QByteArray ZipArchive::comment() const
{
    if (!m_zip)
        return {};
    int length = 0;
    // The raw flag returns the stored bytes without character conversion, and the explicit length
    // keeps any zero bytes inside the comment.
    const char *text = zip_get_archive_comment(m_zip, &length, ZIP_FL_ENC_RAW);
    return text ? QByteArray(text, length) : QByteArray();
}

qint64 ZipArchive::count() const
{
    return m_zip ? zip_get_num_entries(m_zip, 0) : 0;
}

bool ZipArchive::entry(qint64 index, Entry *out)
{
    if (!m_zip || index < 0 || index >= count())
        return fail(QStringLiteral("no entry %1").arg(index));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, quint64(index), ZIP_FL_ENC_RAW, &st) != 0)
        return fail(zipErrorText(zip_get_error(m_zip)));
    // libzip flags which fields it filled in; an entry lacking one of these is refused, because
    // the later size, CRC and method decisions depend on them.
    const quint64 needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD
        | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
    if ((st.valid & needed) != needed || !st.name)
        return fail(QStringLiteral("entry %1 is incomplete").arg(index));
    Entry e;
    e.name = QByteArray(st.name);
    e.size = st.size;
    e.compressedSize = st.comp_size;
    e.encrypted = st.encryption_method != ZIP_EM_NONE;
    e.method = st.comp_method;
    e.crc = st.crc;
    quint32 commentLength = 0;
    const char *comment = zip_file_get_comment(m_zip, quint64(index), &commentLength, ZIP_FL_ENC_RAW);
    if (comment)
        e.comment = QByteArray(comment, int(commentLength));

    // For Unix-made entries the upper 16 bits of the attributes hold the file mode: 0x81A40000 >>
    // 16 gives 0x81A4, octal 100644, a regular file. Without such a mode the name alone decides
    // the kind.
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(m_zip, quint64(index), 0, &opsys, &attributes) == 0
        && opsys == ZIP_OPSYS_UNIX && (attributes >> 16) != 0) {
        e.hasUnixMode = true;
        e.unixMode = attributes >> 16;
    }
    // A trailing slash marks a folder. A recorded type that contradicts the name makes the entry
    // Special: "bin/" recorded as a regular file is neither File nor Folder.
    const bool folderName = e.name.endsWith('/');
    e.kind = folderName ? Folder : File;
    if (e.hasUnixMode) {
        switch (e.unixMode & S_IFMT) {
        case 0: break; // no type recorded: the name decides
        case S_IFREG: e.kind = folderName ? Special : File; break;
        case S_IFDIR: e.kind = folderName ? Folder : Special; break;
        case S_IFLNK: e.kind = Link; break;
        default: e.kind = Special; break;
        }
    }
    *out = e;
    return true;
}

bool ZipArchive::extract(qint64 index, quint64 limit, const Sink &sink)
{
    Entry e;
    if (!entry(index, &e))
        return false;
    if (e.encrypted)
        return fail(QStringLiteral("entry is password protected"));
    // Both totals start at zero and are advanced by deliver() with each piece.
    quint64 written = 0;
    quint32 crc = 0;
    bool ok = false;
    switch (e.method) {
    case ZIP_CM_STORE:
    case ZIP_CM_DEFLATE:
    case ZIP_CM_BZIP2:
        ok = readLibzip(index, e, limit, sink, &written, &crc);
        break;
    case ZIP_CM_LZMA:
        ok = readLzma(index, e, limit, sink, &written, &crc);
        break;
    default:
        return fail(QStringLiteral("compression method %1 is not supported").arg(e.method));
    }
    if (!ok)
        return false;
    // deliver() already stops an entry that is too long, so this catches one that ended early. The
    // sink has received data by now, so on false the caller must discard what it wrote.
    if (written != e.size)
        return fail(QStringLiteral("size %1 differs from the recorded %2").arg(written).arg(e.size));
    if (crc != e.crc)
        return fail(QStringLiteral("CRC-32 mismatch"));
    return true;
}

// Hands out one decoded piece, counting it against the recorded size and the caller's limit before
// the sink sees it: a lying header never gets more bytes through than it declared.
static bool deliver(const char *data, qint64 size, quint64 declared, quint64 limit,
                    const ZipArchive::Sink &sink, quint64 *written, quint32 *crc, QString *error)
{
    if (size <= 0)
        return true;
    // With 100 bytes declared and 64 written, a piece of 40 would reach 104 and is refused whole;
    // the sink gets none of it.
    const quint64 after = *written + quint64(size);
    if (after > declared) {
        *error = QStringLiteral("entry holds more than its recorded size %1").arg(declared);
        return false;
    }
    if (after > limit) {
        *error = QStringLiteral("entry passes the size cap");
        return false;
    }
    *crc = lzma_crc32(reinterpret_cast<const uint8_t *>(data), size_t(size), *crc);
    *written = after;
    if (!sink(data, size)) {
        *error = QStringLiteral("cannot write the entry");
        return false;
    }
    return true;
}

bool ZipArchive::readLibzip(qint64 index, const Entry &e, quint64 limit, const Sink &sink,
                            quint64 *written, quint32 *crc)
{
    ZipFile file(zip_fopen_index(m_zip, quint64(index), 0));
    if (!file)
        return fail(zipErrorText(zip_get_error(m_zip)));
    std::unique_ptr<char[]> buffer(new char[chunkSize]);
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer.get(), chunkSize);
        if (n < 0)
            return fail(zipErrorText(zip_file_get_error(file.get())));
        if (n == 0)
            return true;
        if (!deliver(buffer.get(), n, e.size, limit, sink, written, crc, &m_error))
            return false;
    }
}

bool ZipArchive::readLzma(qint64 index, const Entry &e, quint64 limit, const Sink &sink,
                          quint64 *written, quint32 *crc)
{
    // The compressed flag makes libzip hand over the stored bytes undecoded, since the decoding
    // happens here.
    ZipFile file(zip_fopen_index(m_zip, quint64(index), ZIP_FL_COMPRESSED));
    if (!file)
        return fail(zipErrorText(zip_get_error(m_zip)));
    // The entry's data begins with a 4-byte LZMA header (version, properties size) and the
    // properties; the raw LZMA1 stream follows, with or without an end marker.
    unsigned char header[9];
    if (zip_fread(file.get(), header, 4) != 4)
        return fail(QStringLiteral("LZMA header is short"));
    // The length is little-endian: bytes 05 00 give 5, the size of LZMA1 properties and all that
    // the rest of header can hold.
    const unsigned propertiesSize = header[2] | (header[3] << 8);
    if (propertiesSize != 5)
        return fail(QStringLiteral("LZMA properties of %1 bytes").arg(propertiesSize));
    if (zip_fread(file.get(), header + 4, 5) != 5)
        return fail(QStringLiteral("LZMA properties are short"));

    lzma_filter filters[2];
    filters[0].id = LZMA_FILTER_LZMA1;
    filters[0].options = nullptr;
    filters[1].id = LZMA_VLI_UNKNOWN;
    filters[1].options = nullptr;
    if (lzma_properties_decode(&filters[0], nullptr, header + 4, 5) != LZMA_OK)
        return fail(QStringLiteral("bad LZMA properties"));
    // liblzma allocates the options with malloc when no allocator is given, so free releases them
    // on each return path below.
    std::unique_ptr<lzma_options_lzma, decltype(&std::free)> options(
        static_cast<lzma_options_lzma *>(filters[0].options), &std::free);
    // The recorded size bounds the stream; an end marker at that point is accepted too.
    filters[0].id = LZMA_FILTER_LZMA1EXT;
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    // The 64-bit size is passed as two halves: 5 GiB, 0x140000000, becomes low 0x40000000 and high
    // 1.
    options->ext_size_low = quint32(e.size);
    options->ext_size_high = quint32(e.size >> 32);
    // The dictionary a header asks for is allocated up front; a hostile one asks for 4 GiB.
    if (options->dict_size > (64u << 20))
        return fail(QStringLiteral("LZMA dictionary too large"));

    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
        return fail(QStringLiteral("cannot start the LZMA decoder"));
    // Created only after the decoder started, this releases its memory on every way out of the
    // loop.
    std::unique_ptr<lzma_stream, decltype(&lzma_end)> guard(&stream, &lzma_end);

    std::unique_ptr<uint8_t[]> in(new uint8_t[chunkSize]);
    std::unique_ptr<uint8_t[]> out(new uint8_t[chunkSize]);
    bool inputDone = false;
    for (;;) {
        // Refills only once the decoder has used up the previous input; a read of 0 bytes marks
        // the end and switches the calls to LZMA_FINISH.
        if (stream.avail_in == 0 && !inputDone) {
            const zip_int64_t n = zip_fread(file.get(), in.get(), chunkSize);
            if (n < 0)
                return fail(zipErrorText(zip_file_get_error(file.get())));
            stream.next_in = in.get();
            stream.avail_in = size_t(n);
            inputDone = n == 0;
        }
        stream.next_out = out.get();
        stream.avail_out = size_t(chunkSize);
        const lzma_ret ret = lzma_code(&stream, inputDone ? LZMA_FINISH : LZMA_RUN);
        // The space left in the buffer tells how much was decoded: 60000 of 65536 bytes still free
        // means 5536 produced.
        const qint64 produced = chunkSize - qint64(stream.avail_out);
        // Delivered before ret is examined, because the call that reports the stream's end can
        // also return its last bytes.
        if (!deliver(reinterpret_cast<const char *>(out.get()), produced, e.size, limit, sink, written, crc, &m_error))
            return false;
        if (ret == LZMA_STREAM_END)
            return true;
        if (ret != LZMA_OK)
            return fail(QStringLiteral("LZMA data error %1").arg(int(ret)));
        // With no input left and nothing produced, the stream was cut off before its end; another
        // round could make no progress.
        if (inputDone && produced == 0)
            return fail(QStringLiteral("LZMA data is short"));
    }
}
