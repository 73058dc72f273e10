#pragma once

#include "sim/updatepackage.h"
#include "sim/updatesigner.h"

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

// A stand-in for the terminal's program: bytes around the version marker of version.
QByteArray korvelProgram(const QByteArray &version);

// A good package: stored, deflate, bzip2 and LZMA entries in three folder levels, an empty file,
// names without a dot or with a leading one, an executable, a new Updater, and replacements of
// installed files (one without a Unix mode). Its Korvel carries version 1.1.1.80.
QList<Entry> goodEntries();
QByteArray goodPackage();

// The firm's key of the tests: every fake installation trusts it through its keys file.
const sim::UpdateSigner &testSigner();

// Writes a small installation into dir: Korvel, readme.txt, bin/lib/core.so, keep.dat and the
// keys file naming testSigner()'s key.
void makeInstallation(const QString &dir);

// The installation after goodPackage() went in.
QMap<QString, FileState> expectedAfterGoodPackage();

// Every file, folder and link below dir with its kind, mode and bytes, except update.txt; two
// equal snapshots mean an unchanged tree.
QMap<QString, FileState> snapshot(const QString &dir);

// The hostile or broken packages, by case name; each must fail its unpacking as a whole.
QMap<QString, QByteArray> badPackages();

// A swap of goodPackage() stopped after this many renames, as a killed run leaves it: journal and
// temporary folder ".update-killed" in place. False when it could not be set up.
bool interruptSwap(const QString &appDir, int renames);

// Caps lowered so that the bomb cases stay small.
void useTestLimits();

} // namespace updatefixture
