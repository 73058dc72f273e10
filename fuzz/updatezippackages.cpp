// Any bytes as an update package: listing, checks and unpacking into a fresh folder. Afterwards
// nothing may lie outside that folder and what lies inside must keep the caps.
#include "fuzz/fuzzinputs.h"

#include "updater/packageunpacker.h"
#include "updater/updatelimits.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Ends the process with abort instead of returning an error, because a fuzzer takes an abnormal
// end as a finding; the text on stderr tells which rule was broken.
void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "updatezip: %s\n", what);
        std::abort();
    }
}

} // namespace

int fuzzUpdateZip(const uint8_t *data, size_t size)
{
    // One folder serves all inputs of the process, so a run has to leave nothing behind for the
    // next: the package is truncated on opening and the destination is removed at the end.
    static QTemporaryDir work;
    check(work.isValid(), "no work folder");
    UpdateLimits limits;
    limits.entries = 64;
    limits.entryBytes = 1 << 20;
    // Two entries at their full cap of 1048576 bytes reach exactly this total of 2097152 and still
    // pass; one more byte breaks the total cap though no entry breaks its own.
    limits.totalBytes = 2 << 20;
    limits.packageBytes = 1 << 20;

    const QString package = work.filePath(QStringLiteral("update.zip"));
    const QString destination = work.filePath(QStringLiteral("temp"));
    QFile file(package);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the package");
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    QString error;
    // The result is ignored on purpose: a refused or half unpacked package has to satisfy the
    // checks below just as a good one does.
    PackageUnpacker::unzipPackage(package, destination, &error, limits);

    // Only the package and the destination folder may lie in the work folder.
    const QStringList top = QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : top)
        check(name == QLatin1String("update.zip") || name == QLatin1String("temp"), "a file was written outside the folder");
    qint64 files = 0;
    qint64 total = 0;
    QDirIterator it(destination, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Tested before isDir, which follows a link and would let a link to a folder pass as a
        // folder.
        check(!info.isSymLink(), "a link was written");
        if (info.isDir())
            continue;
        check(info.isFile(), "a special file was written");
        check(info.size() <= limits.entryBytes, "an entry passed its cap");
        check(!(info.permissions() & QFileDevice::WriteOther), "a file is writable for all");
        total += info.size();
        ++files;
    }
    check(files <= limits.entries, "more files than the entry cap");
    check(total <= limits.totalBytes, "the total cap was passed");
    QDir(destination).removeRecursively();
    return 0;
}
