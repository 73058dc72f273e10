#pragma once

#include "updater/updatelimits.h"
#include "updater/ziparchive.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Unpacks an update package into an empty folder. The whole package is listed and checked before
// the first byte is written: a name that could leave the folder or collide with another, a link
// or special file, an encrypted entry or one with an unknown method, a passed cap or too little
// free space fails it as a whole. Every file entry is unpacked, empty ones and names without a dot
// included; folder entries only lead to folders that their files need.
class PackageUnpacker
{
public:
    // The listing printed for a package: the archive comment, the entry count and seven lines per
    // entry, control characters escaped.
    static QByteArray listing(ZipArchive &archive, QString *error);

    // Why an entry may not be unpacked, or an empty text.
    static QString refusal(const ZipArchive::Entry &entry);

    // The mode a new file of this entry gets: executable when its Unix mode has an execute bit or
    // it is one of the two programs.
    static uint newFileMode(const ZipArchive::Entry &entry);

    // Recreates destination (one level, its parent must exist), prints the listing on standard
    // output and unpacks every file entry; false with a reason on any refusal or error, when the
    // package holds no file at all, and when the files it names could not all be written.
    static bool unzipPackage(const QString &packagePath, const QString &destination, QString *error,
                             const UpdateLimits &limits = UpdateLimits::current());

    // The names of the package's files, in archive order (for the log and the tests).
    static QStringList fileNames(ZipArchive &archive);
};
