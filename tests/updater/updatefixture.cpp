/*
 * Makes the packages and folder trees that the updater's tests work with. goodEntries() is the
 * single source of the good case: goodPackage() packs its entries, and expectedAfterGoodPackage()
 * takes the same bytes from it and adds the modes they should end up with. A test fills a folder
 * with makeInstallation(), lets an update run, and compares snapshot() of that folder with the
 * expected map, so both sides must write keys and modes alike. The size and count cases of
 * badPackages() are measured against the caps of useTestLimits(), which have to be set before
 * those packages are tried.
 */
#include "updatefixture.h"

#include "platform/programversion.h"
#include "updater/packageinstaller.h"
#include "updater/packagemanifest.h"
#include "updater/packageunpacker.h"
#include "updater/updatelimits.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace updatefixture {

namespace {

// The mode is set by chmod after the file is closed, because a mode given at creation would be
// narrowed by the umask and the trees compare exact bits.
void writeFile(const QString &path, const QByteArray &data, uint mode)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Filler that is the same on each call for the same size and seed, which lets separately built
// entries and expectations agree. The letters are a to g, and at each 13th index, starting with 0,
// ten higher: k to q.
QByteArray pattern(int size, char seed)
{
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = char((x >> 16) % 7 + 'a' + (i % 13 == 0 ? 10 : 0));
    }
    return out;
}

Entry withMode(Entry e, quint32 mode)
{
    e.unixMode = mode;
    return e;
}

// Clears only the flag; the mode number stays in the entry.
Entry withoutMode(Entry e)
{
    e.hasUnixMode = false;
    return e;
}

} // namespace

QByteArray korvelProgram(const QByteArray &version)
{
    // The marker starts at offset 20000 with filler on both sides, so a search for the version has
    // to look inside the file and not just at its start or end.
    return pattern(20000, 1) + ProgramVersion::markerPrefix + version + ProgramVersion::markerEnd + pattern(20000, 8);
}

QList<Entry> goodEntries()
{
    // 11 entries and about 224 KB, the largest 70000 bytes, which fits the test caps of 12
    // entries, 512 KB in total and 256 KB per entry. Two more entries would exceed the count.
    return {
        withMode(Entry::file("Korvel", korvelProgram("1.1.1.80"), Entry::Stored), 0100644),
        Entry::file("Updater", pattern(30000, 2), Entry::Deflate),
        Entry::file("LICENSE", pattern(5000, 3), Entry::Bzip2),
        Entry::file(".config", "theme=dark\n", Entry::Deflate),
        Entry::file("empty.txt", QByteArray(), Entry::Stored),
        withMode(Entry::file("readme.txt", pattern(20000, 4), Entry::Lzma), 0100755),
        Entry::folder("bin"),
        withMode(Entry::file("bin/tool", pattern(70000, 5), Entry::Lzma), 0100755),
        Entry::folder("bin/lib"),
        withoutMode(Entry::file("bin/lib/core.so", pattern(50000, 6), Entry::Deflate)),
        Entry::file("bin/lib/data.bin", pattern(9000, 7), Entry::Bzip2),
    };
}

QByteArray goodPackage()
{
    // The version is also inside the Korvel entry, so change it in both places together.
    return sim::buildUpdatePackage(goodEntries(), "Korvel 1.1.1.80");
}

const sim::UpdateSigner &testSigner()
{
    // One signer for the whole process: the key written by makeInstallation() and the one in
    // expectedAfterGoodPackage() must be the same.
    static const sim::UpdateSigner signer;
    return signer;
}

void makeInstallation(const QString &dir)
{
    writeFile(dir + "/" + PackageManifest::keysFileName(), "# the tests' key\n" + testSigner().publicKey() + "\n", 0644);
    // 0750 differs from the 0644 of the package's Korvel entry and from the 0755 of a new program,
    // so a mode that was not kept shows up. The 0600 of core.so serves the same end.
    writeFile(dir + "/Korvel", "old terminal", 0750);
    writeFile(dir + "/readme.txt", "old readme", 0644);
    writeFile(dir + "/bin/lib/core.so", "old core", 0600);
    writeFile(dir + "/keep.dat", "not in the package", 0644);
}

QMap<QString, FileState> expectedAfterGoodPackage()
{
    QMap<QString, FileState> tree;
    const QList<Entry> entries = goodEntries();
    // Looks an entry up by name; a name that is not in the list gives empty bytes, so a renamed
    // entry has to be renamed here too.
    const auto data = [&entries](const char *name) {
        for (const Entry &e : entries) {
            if (e.name == name)
                return e.data;
        }
        return QByteArray();
    };
    tree["Korvel"] = {data("Korvel"), 0750};           // replaced: keeps its mode
    tree["Updater"] = {data("Updater"), 0755};         // new, a program
    tree["LICENSE"] = {data("LICENSE"), 0644};
    tree[".config"] = {data(".config"), 0644};
    tree["empty.txt"] = {QByteArray(), 0644};
    tree["readme.txt"] = {data("readme.txt"), 0644};   // replaced: the entry's execute bit is not taken
    // Folders are keyed with a trailing slash and carry the folder type bits, as snapshot() writes
    // them. These two exist since makeInstallation(), where mkpath creates them with 0777 less the
    // umask, which is 0755 under a umask of 022.
    tree["bin/"] = {QByteArray(), 040755};
    tree["bin/tool"] = {data("bin/tool"), 0755};       // new, executable by its entry
    tree["bin/lib/"] = {QByteArray(), 040755};
    tree["bin/lib/core.so"] = {data("bin/lib/core.so"), 0600}; // replaced, entry without a mode
    tree["bin/lib/data.bin"] = {data("bin/lib/data.bin"), 0644};
    tree["keep.dat"] = {"not in the package", 0644};
    tree[PackageManifest::keysFileName()] = {"# the tests' key\n" + testSigner().publicKey() + "\n", 0644};
    return tree;
}

QMap<QString, FileState> snapshot(const QString &dir)
{
    QMap<QString, FileState> tree;
    // Hidden is needed for .config and for leftover dot folders, System for broken links and
    // special files, which the listing would otherwise leave out. Links to folders are listed but
    // not entered.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // The relative name is cut off by length, so dir has to be an absolute path, or the iterator's
    // paths would not begin with root.
    const QString root = QDir(dir).absolutePath() + '/';
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = path.mid(root.size());
        if (rel == QLatin1String("update.txt"))
            continue;
        struct stat st;
        // lstat describes the link itself; stat would follow it and report the target's kind and
        // mode.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        FileState s;
        if (S_ISDIR(st.st_mode)) {
            s.mode = 040000 | (st.st_mode & 07777);
            tree[rel + '/'] = s;
            continue;
        }
        s.mode = st.st_mode & 07777;
        if (S_ISLNK(st.st_mode)) {
            s.mode |= 0120000;
            // symLinkTarget() gives an absolute path, so a relative link is recorded by where it
            // leads and not by its stored text.
            s.data = QFile::symLinkTarget(path).toUtf8();
        } else {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                s.data = f.readAll();
        }
        tree[rel] = s;
    }
    return tree;
}

QMap<QString, QByteArray> badPackages()
{
    // Puts a harmless file before the bad entry, so a test can tell whether a refusal leaves
    // ok.txt behind.
    const auto one = [](const Entry &e) { return sim::buildUpdatePackage({Entry::file("ok.txt", "fine"), e}); };
    QMap<QString, QByteArray> cases;
    cases["absolute"] = one(Entry::file("/tmp/korvel-escaped", "x"));
    cases["dotdot"] = one(Entry::file("bin/../../escaped", "x"));
    cases["backslash"] = one(Entry::file("..\\escaped", "x"));
    cases["drive"] = one(Entry::file("C:escaped", "x"));
    cases["control"] = one(Entry::file("evil\nname", "x"));
    cases["notutf8"] = one(Entry::file("\xff\xfe.txt", "x"));
    cases["dotstep"] = one(Entry::file("./ok.txt", "x"));
    cases["duplicate"] = one(Entry::file("ok.txt", "other"));
    // Not an exact repeat, which the ZIP library refuses itself: one path as a file and a folder.
    cases["fileasfolder"] = one(Entry::folder("ok.txt"));
    cases["fileandfolder"] = one(Entry::file("ok.txt/inner", "x"));
    cases["link"] = one(Entry::link("bin", "/usr/bin"));
    cases["ownfile"] = one(Entry::file("update.journal", "moved\tKorvel\n"));
    // A key of its own would be trusted by every later run.
    cases["keysfile"] = one(Entry::file("update-keys.txt", sim::UpdateSigner().publicKey() + "\n"));
    // The user's data where the terminal runs from its own folder.
    cases["localstore"] = one(Entry::file("config.db", "SQLite format 3"));
    cases["logs"] = one(Entry::file("logs/Korvel_20261214093000.log", "x"));
    cases["logsfolder"] = one(Entry::folder("logs"));
    cases["crashreport"] = one(Entry::file("Dump_2026_12_14_09_30_00.dmp", "x"));
    cases["settings"] = one(Entry::file("FuturesRurezar.ini", "[General]\n"));
    Entry fifo = Entry::file("pipe", QByteArray(), Entry::Stored);
    // 010000 is the type of a named pipe; a regular file would have 0100000, one octal digit more.
    fifo.unixMode = 010644;
    cases["special"] = one(fifo);
    Entry encrypted = Entry::file("secret.txt", "password protected");
    encrypted.encrypted = true;
    cases["encrypted"] = one(encrypted);
    Entry badCrc = Entry::file("crc.txt", "checked bytes");
    badCrc.badCrc = true;
    cases["badcrc"] = one(badCrc);
    Entry lying = Entry::file("bomb.bin", QByteArray(600 * 1024, '\0'));
    // The header promises 100 bytes but 614400 come out, so the excess shows only by counting
    // while unpacking.
    lying.declaredSize = 100;
    cases["lyingsize"] = one(lying);
    // 300 KB breaks the cap of 256 KB per entry but stays below the total of 512 KB, so only the
    // first can refuse it.
    cases["entrybomb"] = one(Entry::file("bomb.bin", QByteArray(300 * 1024, '\0')));
    // Each entry is below 256 KB, but the third brings the sum to 600 KB, over the total of 512
    // KB.
    cases["totalbomb"] = sim::buildUpdatePackage({Entry::file("a", QByteArray(200 * 1024, '\0')),
                                                  Entry::file("b", QByteArray(200 * 1024, '\0')),
                                                  Entry::file("c", QByteArray(200 * 1024, '\0'))});
    QList<Entry> many;
    // One more than the cap of 12 entries.
    for (int i = 0; i < 13; ++i)
        many << Entry::file("f" + QByteArray::number(i), "x");
    cases["count"] = sim::buildUpdatePackage(many);
    cases["nofiles"] = sim::buildUpdatePackage({Entry::folder("bin"), Entry::folder("bin/lib")});
    cases["garbage"] = QByteArray("<html><body>not a package</body></html>");
    cases["empty"] = QByteArray();
    return cases;
}

bool interruptSwap(const QString &appDir, int renames)
{
    const QString work = appDir + "/.update-killed";
    QFile package(work + "/update.zip");
    if (!QDir().mkpath(work) || !package.open(QIODevice::WriteOnly))
        return false;
    package.write(goodPackage());
    package.close();
    QString error;
    if (!PackageUnpacker::unzipPackage(package.fileName(), work + "/temp", &error))
        return false;
    PackageInstaller killed(appDir, nullptr);
    killed.setInterruptAfter(renames);
    // Both conditions count: install() must have stopped short, and the journal must exist, or
    // there would be no begun swap to recover. An install() that reports success therefore gives
    // false.
    return !killed.install(work + "/temp", work + "/backup", work, &error)
        && QFile::exists(appDir + "/" + PackageInstaller::journalName());
}

void useTestLimits()
{
    // Fields not set here keep their defaults. setCurrent() replaces the limits for the whole
    // process, so they also hold for the tests that follow.
    UpdateLimits limits;
    limits.entries = 12;
    limits.entryBytes = 256 * 1024;
    limits.totalBytes = 512 * 1024;
    limits.packageBytes = 1024 * 1024;
    limits.waitScale = 0;
    UpdateLimits::setCurrent(limits);
}

} // namespace updatefixture
