#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

struct zip;

// One open ZIP archive read through libzip. Entries are reached by their index in the central
// directory only: a name may be repeated or undecodable, so looking one up by name could pick another
// entry than the one that was checked. Errors come back as text; nothing here aborts.
class ZipArchive
{
public:
    enum Kind { File, Folder, Link, Special };

    struct Entry
    {
        QByteArray name; // as stored, undecoded
        quint64 size = 0;
        quint64 compressedSize = 0;
        bool encrypted = false;
        int method = 0;
        QByteArray comment;
        quint32 crc = 0;
        Kind kind = File;
        bool hasUnixMode = false;
        quint32 unixMode = 0; // st_mode bits, valid when hasUnixMode
    };

    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    bool open(const QString &path);
    void close();
    QString error() const { return m_error; }

    QByteArray comment() const;
    qint64 count() const;
    bool entry(qint64 index, Entry *out);

    // Decodes one entry and hands its bytes to sink in pieces; stops with an error as soon as more
    // than limit bytes come out, when the sink refuses a piece, or when the size or CRC-32 differs
    // from the central directory's. Stored, deflate and bzip2 go through libzip, LZMA (method 14)
    // is read raw and decoded with liblzma; other methods and encrypted entries are errors.
    using Sink = std::function<bool(const char *data, qint64 size)>;
    bool extract(qint64 index, quint64 limit, const Sink &sink);

private:
    bool fail(const QString &text);
    bool readLibzip(qint64 index, const Entry &e, quint64 limit, const Sink &sink, quint64 *written, quint32 *crc);
    bool readLzma(qint64 index, const Entry &e, quint64 limit, const Sink &sink, quint64 *written, quint32 *crc);

    zip *m_zip = nullptr;
    QString m_error;
};
