#pragma once

#include "sim/updatepackage.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Packages and fake installations shared by the update program's tests.
namespace updatefixture {

using Entry = sim::UpdatePackageEntry;

// What a file of the tree is: its bytes and its permission bits.
struct FileState
{
    QByteArray data;
    uint mode = 0;
    bool operator==(const FileState &o) const { return data == o.data && mode == o.mode; }
};

// A good package: stored, deflate, bzip2 and LZMA entries in three folder levels, an empty file,
// names without a dot or with a leading one, an executable, a new Updater, and replacements of
// installed files (one without a Unix mode).
QList<Entry> goodEntries();
QByteArray goodPackage();

// Writes a small installation into dir: Korvel, readme.txt, bin/lib/core.so, keep.dat.
void makeInstallation(const QString &dir);

// The installation after goodPackage() went in.
QMap<QString, FileState> expectedAfterGoodPackage();

// Every file, folder and link below dir with its kind, mode and bytes, except update.txt; two
// equal snapshots mean an unchanged tree.
QMap<QString, FileState> snapshot(const QString &dir);

// The hostile or broken packages, by case name; each must fail its unpacking as a whole.
QMap<QString, QByteArray> badPackages();

// Caps lowered so that the bomb cases stay small.
void useTestLimits();

} // namespace updatefixture
