/*
 * Lists, checks and unpacks a zip package. unzipPackage() drives the rest in two passes: the first
 * runs refusal() on the entries, looks for clashing names and adds up declared sizes, and the
 * second writes the files that the first one collected. The helpers above it judge single names
 * and bytes. The caps are applied to the declared sizes and again to the bytes really unpacked. A
 * failure in the second pass leaves the files written so far in the destination, so the caller has
 * to discard that folder.
 */
#include "updater/packageunpacker.h"

#include "updater/packageinstaller.h"
#include "updater/packagemanifest.h"
#include "updater/updatelog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Takes an unsigned char because the bytes of UTF-8 letters, 0x80 and up, would be negative as
// signed chars and count as below 0x20.
bool isControl(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

// Control characters would let a name rewrite the terminal's or the log's lines.
QByteArray escaped(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // A backslash is doubled so that a name holding the four characters "\x0a" stays distinct
        // from one holding a newline, which becomes "\x0a" here.
        if (isControl(c) || c == '\\')
            out += c == '\\' ? QByteArray("\\\\") : QByteArray("\\x") + QByteArray::number(c, 16).rightJustified(2, '0');
        else
            out += ch;
    }
    return out;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned c = *p++;
        if (c < 0x80)
            continue;
        // The lead byte gives the number of bytes to follow, its own payload bits and the smallest
        // code that needs this length. E2 82 AC gives 0x2, then 0x82, then 0x20AC. C0 AF gives
        // 0x2F, below the minimum of 0x80, so this overlong "/" is refused.
        int more = 0;
        unsigned code = 0;
        unsigned minimum = 0;
        if ((c & 0xe0) == 0xc0) { more = 1; code = c & 0x1f; minimum = 0x80; }
        else if ((c & 0xf0) == 0xe0) { more = 2; code = c & 0x0f; minimum = 0x800; }
        else if ((c & 0xf8) == 0xf0) { more = 3; code = c & 0x07; minimum = 0x10000; }
        else return false;
        // Checked before the inner loop, which would otherwise read past the end on a cut-off
        // sequence.
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i) {
            const unsigned n = *p++;
            if ((n & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (n & 0x3f);
        }
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
    }
    return true;
}

// What the terminal keeps of the user in its working folder, which is the application folder when
// it runs from there: the local store, the logs, the crash reports and a settings file.
bool isUserData(const QByteArray &name)
{
    // These names match only at the top of the folder: "config.db" is caught, "sub/config.db" is
    // not. "logs" is compared with the first step, so it covers the folder and what lies below it.
    static const QList<QByteArray> files = {"config.db", "config.db-journal", "config.db-wal", "config.db-shm",
                                            "FuturesRurezar.ini"};
    const QByteArray first = name.split('/').first();
    return files.contains(name) || first == "logs"
        || (name.startsWith("Dump_") && name.endsWith(".dmp") && !name.contains('/'));
}

// Folder entries end in "/", and without it "a/" and "a" compare as the same path. Only one slash
// goes: "a//" becomes "a/", whose empty step refusal() then rejects.
QByteArray withoutSlash(const QByteArray &name)
{
    return name.endsWith('/') ? name.left(name.size() - 1) : name;
}

// write() may take fewer bytes than asked or be interrupted by a signal, so it goes on from where
// the last call stopped.
bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

// If an entry cannot be read, the partial text is dropped and error is set. On success error is
// left untouched.
QByteArray PackageUnpacker::listing(ZipArchive &archive, QString *error)
{
    const qint64 count = archive.count();
    QByteArray out;
    out += "[o] Listing archive (comment: '" + escaped(archive.comment()) + "'):\n";
    out += "[o] Entries count: " + QByteArray::number(count) + "\n";
    for (qint64 i = 0; i < count; ++i) {
        ZipArchive::Entry e;
        if (!archive.entry(i, &e)) {
            *error = archive.error();
            return {};
        }
        // Holds "0x", eight digits and the terminator, 11 bytes.
        char crc[16];
        std::snprintf(crc, sizeof crc, "0x%08X", e.crc);
        out += "[o] -- " + escaped(e.name) + "\n";
        out += "[o]   >> uncompressed size: " + QByteArray::number(e.size) + "\n";
        out += "[o]   >> compressed size: " + QByteArray::number(e.compressedSize) + "\n";
        out += QByteArray("[o]   >> password protected: ") + (e.encrypted ? "yes" : "no") + "\n";
        out += QByteArray("[o]   >> compression method: ") + (e.method == 8 ? "DEFLATE" : "stored") + "\n";
        out += "[o]   >> comment: " + escaped(e.comment) + "\n";
        out += QByteArray("[o]   >> crc32: ") + QByteArray(crc) + "\n";
    }
    out += "\n";
    return out;
}

// The text completes a sentence that starts with the entry's name, as in "entry x is a link"; an
// empty text lets the entry through. The name rules apply to folder entries too, since their names
// take part in the clash tests.
QString PackageUnpacker::refusal(const ZipArchive::Entry &e)
{
    if (e.kind == ZipArchive::Link)
        return QStringLiteral("is a link");
    if (e.kind == ZipArchive::Special)
        return QStringLiteral("is not a plain file or folder");
    const QByteArray name = withoutSlash(e.name);
    if (name.isEmpty())
        return QStringLiteral("has no name");
    if (name.startsWith('/'))
        return QStringLiteral("is absolute");
    if (name.contains('\\'))
        return QStringLiteral("holds a backslash");
    // The cast matters: isalpha() is undefined for negative values, which a plain char above 0x7f
    // can be.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return QStringLiteral("starts with a drive letter");
    for (const char c : name) {
        if (isControl(static_cast<unsigned char>(c)))
            return QStringLiteral("holds a control character");
    }
    // The name later becomes a QString, where malformed bytes turn into replacement characters;
    // two different byte names could then end as one path.
    if (!isUtf8(name))
        return QStringLiteral("is not UTF-8");
    // Empty and "." steps are refused with "..": each would let two names mean one path.
    for (const QByteArray &step : name.split('/')) {
        if (step.isEmpty() || step == "." || step == "..")
            return QStringLiteral("holds an empty, \".\" or \"..\" step");
    }
    // The journal, the lock and the log are the installer's own: a package file renamed over one
    // would take the record of the swap, the run's exclusion or the record of the run with it.
    if (name == PackageInstaller::journalName().toUtf8() || name == PackageInstaller::lockName().toUtf8()
        || name == UpdateLog::fileName().toUtf8())
        return QStringLiteral("is a file of the update program itself");
    // The keys file says whom the update program trusts: a package installing it would add a key
    // that every later package is checked against, and that no later package takes away.
    if (name == PackageManifest::keysFileName().toUtf8())
        return QStringLiteral("would change the keys the update program trusts");
    if (isUserData(name))
        return QStringLiteral("would replace the user's data");
    // Folder entries have no data to extract, so encryption and method count for files only.
    if (e.kind == ZipArchive::File) {
        if (e.encrypted)
            return QStringLiteral("is password protected");
        if (e.method != 0 && e.method != 8 && e.method != 12 && e.method != 14)
            return QStringLiteral("uses compression method %1").arg(e.method);
    }
    return {};
}

uint PackageUnpacker::newFileMode(const ZipArchive::Entry &e)
{
    // Without a slash lastIndexOf() gives -1, so the whole name is taken; "bin/Korvel" gives
    // "Korvel". The two program names therefore count at any depth.
    const QByteArray base = e.name.mid(e.name.lastIndexOf('/') + 1);
    const bool program = base == "Korvel" || base == "Updater";
    // One execute bit of owner, group or others is enough: 0100 gives 0755, while 0666 gives 0644.
    // Other bits of the archive's mode, such as set-uid, are not carried over.
    return (program || (e.hasUnixMode && (e.unixMode & 0111))) ? 0755 : 0644;
}

// An entry that cannot be read is left out without an error, so the list may be shorter than the
// archive.
QStringList PackageUnpacker::fileNames(ZipArchive &archive)
{
    QStringList names;
    for (qint64 i = 0; i < archive.count(); ++i) {
        ZipArchive::Entry e;
        if (archive.entry(i, &e) && e.kind == ZipArchive::File)
            names << QString::fromUtf8(e.name);
    }
    return names;
}

bool PackageUnpacker::unzipPackage(const QString &packagePath, const QString &destination, QString *error,
                                   const UpdateLimits &limits)
{
    const auto failWith = [error](const QString &text) {
        *error = text;
        return false;
    };
    // Whatever the destination held is deleted. The exclusive creation of files below relies on
    // this fresh tree.
    QDir dest(destination);
    if (dest.exists() && !dest.removeRecursively())
        return failWith(QStringLiteral("cannot empty %1").arg(destination));
    if (!QDir().mkdir(destination))
        return failWith(QStringLiteral("cannot create %1").arg(destination));

    // Tested before the archive is opened, so an oversized file is not parsed. A missing file has
    // size 0 here and fails at open() instead.
    if (QFileInfo(packagePath).size() > limits.packageBytes)
        return failWith(QStringLiteral("the package passes the size cap"));
    ZipArchive archive;
    if (!archive.open(packagePath))
        return failWith(QStringLiteral("cannot open the package: %1").arg(archive.error()));
    const qint64 count = archive.count();
    if (count > limits.entries)
        return failWith(QStringLiteral("the package holds %1 entries, more than the cap").arg(count));

    // A string of its own, because the caller's error may already hold text and only a new message
    // may count as a failure.
    QString listError;
    const QByteArray text = listing(archive, &listError);
    if (!listError.isEmpty())
        return failWith(listError);
    // Printed ahead of the entry checks, so a refused package still shows what it held.
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);

    // Every entry is checked before anything is written.
    QVector<qint64> files;
    QVector<uint> modes;
    // names holds files and folders to find repeats; fileNamesSeen holds only files, for the test
    // of files used as folders.
    QSet<QByteArray> names;
    QSet<QByteArray> fileNamesSeen;
    quint64 declaredTotal = 0;
    for (qint64 i = 0; i < count; ++i) {
        ZipArchive::Entry e;
        if (!archive.entry(i, &e))
            return failWith(archive.error());
        const QString why = refusal(e);
        const QString shown = QString::fromUtf8(escaped(e.name));
        if (!why.isEmpty())
            return failWith(QStringLiteral("entry %1 %2").arg(shown, why));
        const QByteArray key = withoutSlash(e.name);
        if (names.contains(key))
            return failWith(QStringLiteral("entry %1 repeats another name").arg(shown));
        names.insert(key);
        if (e.kind != ZipArchive::File)
            continue;
        if (e.size > quint64(limits.entryBytes))
            return failWith(QStringLiteral("entry %1 passes the entry size cap").arg(shown));
        // Testing after each addition keeps the sum from wrapping: it was within the total cap
        // before, and the size added is within the entry cap.
        declaredTotal += e.size;
        if (declaredTotal > quint64(limits.totalBytes))
            return failWith(QStringLiteral("the package passes the total size cap"));
        fileNamesSeen.insert(key);
        files << i;
        modes << newFileMode(e);
    }
    // A file and a folder may not share a path ("a" and "a/b").
    for (const QByteArray &name : names) {
        // For "a/b/c" this looks up "a" and then "a/b", but not the full name, so a file does not
        // clash with itself. It runs after the loop above because the file "a" may be listed later
        // than "a/b".
        for (int slash = name.indexOf('/'); slash > 0; slash = name.indexOf('/', slash + 1)) {
            if (fileNamesSeen.contains(name.left(slash)))
                return failWith(QStringLiteral("entry %1 lies below a file").arg(QString::fromUtf8(escaped(name))));
        }
    }
    if (files.isEmpty())
        return failWith(QStringLiteral("the package holds no file"));
    // The destination exists by now, so its own file system is measured. If that cannot be
    // determined, the test is skipped and a full disk shows up as a write error.
    const QStorageInfo storage(destination);
    if (storage.isValid() && quint64(storage.bytesAvailable()) < declaredTotal)
        return failWith(QStringLiteral("not enough free space"));

    const QString root = QFileInfo(destination).absoluteFilePath() + QLatin1Char('/');
    quint64 writtenTotal = 0;
    for (int k = 0; k < files.size(); ++k) {
        ZipArchive::Entry e;
        archive.entry(files[k], &e);
        const QString target = root + QString::fromUtf8(e.name);
        const QString folder = QFileInfo(target).absolutePath();
        // Parents come from the file's own path, so the package needs no folder entries and their
        // order does not matter. A folder without files is not created.
        if (!QDir().mkpath(folder))
            return failWith(QStringLiteral("cannot create %1").arg(folder));
        // The tree is fresh and every step checked; O_EXCL and O_NOFOLLOW still make sure that no
        // file is written twice or through a link.
        const int fd = ::open(QFile::encodeName(target).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return failWith(QStringLiteral("cannot create %1").arg(target));
        // A header may declare less than its data unpacks to, so the caps are applied again to
        // real bytes. With 3.5 GiB written of a 4 GiB total, the next entry may have 0.5 GiB even
        // if the entry cap is 1 GiB.
        const quint64 left = quint64(limits.totalBytes) - writtenTotal;
        const quint64 limit = qMin(quint64(limits.entryBytes), left);
        quint64 written = 0;
        const bool ok = archive.extract(files[k], limit, [fd, &written](const char *data, qint64 size) {
            written += quint64(size);
            return writeAll(fd, data, size);
        });
        writtenTotal += written;
        // The file was created as 0600; fchmod() sets the final mode exactly, where a mode given
        // to open() would be reduced by the umask.
        const bool moded = ::fchmod(fd, modes[k]) == 0;
        // close() stands first so that the descriptor is released even when fchmod() failed. Its
        // result counts, as a delayed write error can surface there.
        const bool closed = ::close(fd) == 0 && moded;
        if (!ok)
            return failWith(QStringLiteral("entry %1: %2").arg(QString::fromUtf8(escaped(e.name)), archive.error()));
        if (!closed)
            return failWith(QStringLiteral("cannot write %1").arg(target));
    }
    return true;
}
