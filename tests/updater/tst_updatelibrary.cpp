// The update program's library: address rule, progress, listing, checked unpacking and the
// journalled installation with its rollback.
#include "updatefixture.h"

#include "updater/packagedownload.h"
#include "updater/packageinstaller.h"
#include "updater/packagemanifest.h"
#include "updater/packageunpacker.h"
#include "updater/updateaddress.h"
#include "updater/updatelimits.h"
#include "updater/updatelog.h"
#include "updater/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace updatefixture;

// The tests go in the order of an update run: address, progress, listing, unpacking, installation.
// The installation tests compare snapshots of a whole application folder in a temporary directory.
// The work folder with the unpacked files and the backup lies inside that folder, so what a test
// adds there itself has to be gone before a comparison.
class TestUpdateLibrary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void addressRule_data();
    void addressRule();
    void blankArgumentTakesTheDefault();
    void defaultConfigurationTrustsNoPublishedKey();
    void progress_data();
    void progress();
    void listingIsGolden();
    void unpacksEveryFileEntry();
    void refusesBadPackages_data();
    void refusesBadPackages();
    void installsWithModesAndLog();
    void failedSwapRollsBack();
    void unverifiedSwapRollsBack();
    void interruptedSwapIsRolledBackByTheNextRun();

private:
    QString writePackage(const QTemporaryDir &dir, const QByteArray &bytes);
    // goodPackage() unpacked into work/temp, as a run stages it before its swap.
    bool stageGoodPackage(const QTemporaryDir &app, const QString &work);
};

// Sets process-wide state before any test runs. The umask takes group and other write permission
// off newly created files and folders, so the modes in the snapshots do not depend on the shell
// that starts the tests.
void TestUpdateLibrary::initTestCase()
{
    ::umask(022);
    useTestLimits();
    // The simulated update servers listen on loopback, which only the demo configuration names.
    UpdateAddress::setExtraHosts({"127.0.0.1", "::1"});
}

// The name is fixed, so a second package in the same directory replaces the first. A failed open
// is not reported here; it shows when the caller tries to read the package.
QString TestUpdateLibrary::writePackage(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath("update.zip");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}

// Only success or failure is returned; the error text stays local. The package file is removed
// again because it lies in the application folder and would otherwise show up as a difference in
// the later snapshot.
bool TestUpdateLibrary::stageGoodPackage(const QTemporaryDir &app, const QString &work)
{
    QString error;
    const bool ok = QDir().mkpath(work)
        && PackageUnpacker::unzipPackage(writePackage(app, goodPackage()), work + "/temp", &error);
    QFile::remove(app.filePath("update.zip"));
    return ok;
}

void TestUpdateLibrary::addressRule_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    // Taken from the build's default address, so the rows hold whatever host the build names.
    const QString firm = "https://" + QUrl(UpdateAddress::defaultAddress()).host();
    QTest::newRow("https") << firm + "/update.zip" << true;
    // toUpper() also raises the scheme, which is put back so that the host alone differs in case.
    // The path is added afterwards and stays as it was.
    QTest::newRow("https, host in capitals") << firm.toUpper().replace("HTTPS", "https") + "/update.zip" << true;
    // Only the hosts the build names serve packages.
    QTest::newRow("https another host") << "https://updates.example.com/update.zip" << false;
    // The host only begins with the accepted name and belongs to another domain. A prefix
    // comparison would let it through; the whole host has to match.
    QTest::newRow("https the firm's name inside another") << firm + ".example.com/update.zip" << false;
    QTest::newRow("https with port") << "https://127.0.0.1:8443/update.zip" << true;
    QTest::newRow("http loopback v4") << "http://127.0.0.1:8080/update.zip" << true;
    QTest::newRow("http loopback v6") << "http://[::1]:8080/update.zip" << true;
    QTest::newRow("http other host") << "http://updates.example.com/update.zip" << false;
    QTest::newRow("http private address") << "http://192.168.1.10/update.zip" << false;
    // Hosts are compared as written, without a name lookup: localhost is not in the list, even
    // though it usually leads to 127.0.0.1.
    QTest::newRow("http name of loopback") << "http://localhost/update.zip" << false;
    // The host is an accepted one here, so it is the scheme alone that gets the address refused.
    QTest::newRow("ftp") << "ftp://127.0.0.1/update.zip" << false;
    QTest::newRow("file") << "file:///tmp/update.zip" << false;
    QTest::newRow("no host") << "https:///update.zip" << false;
    QTest::newRow("no scheme") << "updates.example.com/update.zip" << false;
    QTest::newRow("padded") << "  " + firm + "/update.zip" << false;
}

void TestUpdateLibrary::addressRule()
{
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    QCOMPARE(UpdateAddress::isAccepted(address), accepted);
}

// No argument and an argument of nothing but spaces both give the default address, which must
// itself pass the rule.
void TestUpdateLibrary::blankArgumentTakesTheDefault()
{
    const QString fallback = UpdateAddress::defaultAddress();
    QVERIFY(fallback.endsWith("/update.zip"));
    QVERIFY(UpdateAddress::isAccepted(fallback));
    QCOMPARE(UpdateAddress::fromArguments({}), fallback);
    QCOMPARE(UpdateAddress::fromArguments({"   "}), fallback);
    // An address with spaces around it is used as given (and then refused by the rule).
    QCOMPARE(UpdateAddress::fromArguments({" https://a.example/u.zip "}), QString(" https://a.example/u.zip "));
}

// Checks the hosts and keys of the build itself, so the loopback hosts from initTestCase() have to
// be taken out first. In a demo build the test is skipped before it changes anything.
void TestUpdateLibrary::defaultConfigurationTrustsNoPublishedKey()
{
    if (UpdateAddress::isDemoConfiguration())
        QSKIP("this build is the demo configuration");
    UpdateAddress::setExtraHosts({});
    // A failing QVERIFY or QCOMPARE returns from the function at once. The guard puts the loopback
    // hosts back on that path too, so later tests see the same state.
    const auto restore = qScopeGuard([] { UpdateAddress::setExtraHosts({"127.0.0.1", "::1"}); });
    // korvel-sim's demo key, whose private half lies in sim/, is no key of a build's own.
    QVERIFY(!PackageManifest::builtInKeys().contains(QByteArray::fromBase64(sim::UpdateSigner::demo().publicKey())));
    // The list must hold the default host and nothing else; an additional built-in host would fail
    // here.
    QCOMPARE(UpdateAddress::hosts(), QStringList({QUrl(UpdateAddress::defaultAddress()).host()}));
    QVERIFY(!UpdateAddress::isAccepted("http://127.0.0.1:8080/update.zip"));
    QVERIFY(!UpdateAddress::isAccepted("https://127.0.0.1:8443/update.zip"));
}

// Percentages are rounded to the nearest whole number: 1 of 3 gives 33, 2 of 3 gives 67. The 1 of
// 200 row settles the halves: 0.5 must become 1, where truncation or rounding to even would give
// 0.
void TestUpdateLibrary::progress_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("value");
    QTest::newRow("half") << qint64(512) << qint64(1024) << 50;
    QTest::newRow("all") << qint64(1024) << qint64(1024) << 100;
    QTest::newRow("third") << qint64(1) << qint64(3) << 33;
    QTest::newRow("two thirds") << qint64(2) << qint64(3) << 67;
    QTest::newRow("half a percent") << qint64(1) << qint64(200) << 1;
    QTest::newRow("one and a half") << qint64(3) << qint64(200) << 2;
    // Qt reports a download of unknown length with a total of -1. That and a total of 0 both yield
    // -1, so there is no division by zero and no false percentage.
    QTest::newRow("unknown total") << qint64(500) << qint64(-1) << -1;
    QTest::newRow("zero total") << qint64(0) << qint64(0) << -1;
}

void TestUpdateLibrary::progress()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(int, value);
    QCOMPARE(PackageDownload::percent(received, total), value);
}

void TestUpdateLibrary::listingIsGolden()
{
    QTemporaryDir dir;
    Entry lzma = Entry::file("bin/tool", "tool", Entry::Lzma);
    // The name holds an escape sequence that would clear a terminal if printed raw, and the
    // comment below holds a tab. The listing has to show both as \x escapes.
    Entry evil = Entry::file("evil\x1b[2Jname", "abc", Entry::Stored);
    evil.comment = "tab\there";
    const QString path = writePackage(dir, sim::buildUpdatePackage(
        {Entry::folder("bin"), lzma, Entry::file("a.dll", "hello hello hello", Entry::Deflate), evil}, "v2"));
    ZipArchive archive;
    QVERIFY2(archive.open(path), qPrintable(archive.error()));
    QString error;
    const QByteArray text = PackageUnpacker::listing(archive, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The size of the compressed LZMA data is computed, so the golden text does not depend on what
    // the encoder produces. From a package with this one entry it takes the 8-byte name, stored
    // twice, the local header (30), the central directory header (46) and the end record (22).
    const QByteArray lzmaSize = QByteArray::number(sim::buildUpdatePackage({lzma}).size() - 2 * 8 - 30 - 46 - 22);
    // Entries appear in package order, not sorted. The match is byte for byte, including the space
    // after an empty comment and the blank line at the end. The LZMA entry is expected to read
    // "stored"; DEFLATE is the only other method named here.
    const QByteArray golden =
        "[o] Listing archive (comment: 'v2'):\n"
        "[o] Entries count: 4\n"
        "[o] -- bin/\n"
        "[o]   >> uncompressed size: 0\n"
        "[o]   >> compressed size: 0\n"
        "[o]   >> password protected: no\n"
        "[o]   >> compression method: stored\n"
        "[o]   >> comment: \n"
        "[o]   >> crc32: 0x00000000\n"
        "[o] -- bin/tool\n"
        "[o]   >> uncompressed size: 4\n"
        "[o]   >> compressed size: " + lzmaSize + "\n"
        "[o]   >> password protected: no\n"
        "[o]   >> compression method: stored\n"
        "[o]   >> comment: \n"
        "[o]   >> crc32: 0x20F33ED1\n"
        "[o] -- a.dll\n"
        "[o]   >> uncompressed size: 17\n"
        "[o]   >> compressed size: 10\n"
        "[o]   >> password protected: no\n"
        "[o]   >> compression method: DEFLATE\n"
        "[o]   >> comment: \n"
        "[o]   >> crc32: 0xE5F98880\n"
        "[o] -- evil\\x1b[2Jname\n"
        "[o]   >> uncompressed size: 3\n"
        "[o]   >> compressed size: 3\n"
        "[o]   >> password protected: no\n"
        "[o]   >> compression method: stored\n"
        "[o]   >> comment: tab\\x09here\n"
        "[o]   >> crc32: 0x352441C2\n"
        "\n";
    QCOMPARE(text, golden);
}

void TestUpdateLibrary::unpacksEveryFileEntry()
{
    QTemporaryDir dir;
    const QString path = writePackage(dir, goodPackage());
    const QString dest = dir.filePath("temp");
    // A leftover in the destination must be gone afterwards: unpacking starts from an empty
    // folder, so remains of an earlier run cannot be installed with the new files.
    QDir().mkpath(dest + "/stale");
    QString error;
    QVERIFY2(PackageUnpacker::unzipPackage(path, dest, &error), qPrintable(error));
    const QMap<QString, FileState> tree = snapshot(dest);
    QVERIFY(!tree.contains("stale/"));
    for (const Entry &e : goodEntries()) {
        // Folder entries end in a slash, as do folder keys in the snapshot; they have no content
        // or mode to compare here.
        if (e.name.endsWith('/')) {
            QVERIFY2(tree.contains(QString::fromUtf8(e.name)), e.name.constData());
            continue;
        }
        const FileState got = tree.value(QString::fromUtf8(e.name));
        QCOMPARE(got.data, e.data);
        // Unpacked files get one of two modes. The two named programs are executable whatever the
        // package records, other files only if a recorded Unix mode has any execute bit. The
        // remaining recorded bits are not carried over: 0600 becomes 0644 and 0711 becomes 0755.
        const bool executable = e.name == "Updater" || e.name == "Korvel" || (e.hasUnixMode && (e.unixMode & 0111));
        QCOMPARE(got.mode, executable ? 0755u : 0644u);
    }
}

void TestUpdateLibrary::refusesBadPackages_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QString>("reason");
    // Each case fails for its own reason, not for an earlier one it happens to share.
    const QMap<QString, QString> reasons = {
        {"absolute", "is absolute"}, {"backslash", "backslash"}, {"badcrc", "CRC"},
        {"control", "control character"}, {"count", "entries, more than the cap"},
        {"dotdot", "step"}, {"dotstep", "step"}, {"drive", "drive letter"},
        {"duplicate", "exists"}, {"empty", "Not a zip"}, {"encrypted", "password protected"},
        {"entrybomb", "entry size cap"}, {"fileandfolder", "below a file"},
        {"fileasfolder", "repeats another name"}, {"garbage", "Not a zip"},
        {"link", "is a link"}, {"lyingsize", "recorded size"}, {"nofiles", "no file"},
        {"notutf8", "not UTF-8"}, {"ownfile", "update program itself"}, {"keysfile", "keys the update program trusts"},
        {"localstore", "user's data"}, {"logs", "user's data"}, {"logsfolder", "user's data"},
        {"crashreport", "user's data"}, {"settings", "user's data"}, {"special", "not a plain file"}, {"totalbomb", "total size cap"},
    };
    // A case without an entry in the table gets "?" as its reason, which the error text is not
    // expected to contain, so a new bad package fails until its reason is added above.
    const QMap<QString, QByteArray> cases = badPackages();
    for (auto it = cases.cbegin(); it != cases.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.value() << reasons.value(it.key(), "?");
}

void TestUpdateLibrary::refusesBadPackages()
{
    QFETCH(QByteArray, package);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString dest = dir.filePath("temp");
    QString error;
    QVERIFY(!PackageUnpacker::unzipPackage(writePackage(dir, package), dest, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // Nothing was written beside the destination; whatever a refusal found late stays inside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);
    QVERIFY(!QFile::exists("/tmp/korvel-escaped"));
    QVERIFY(!QFile::exists(dir.filePath("escaped")));
}

// Unpacks directly instead of through stageGoodPackage(), so that an unpacking error is shown with
// its text. The log is closed before it is read back, and the package and work folder are removed
// before the snapshot.
void TestUpdateLibrary::installsWithModesAndLog()
{
    QTemporaryDir app;
    makeInstallation(app.path());
    const QString work = app.filePath(".update-test");
    QVERIFY(QDir().mkpath(work));
    QString error;
    QVERIFY2(PackageUnpacker::unzipPackage(writePackage(app, goodPackage()), work + "/temp", &error), qPrintable(error));
    QFile::remove(app.filePath("update.zip"));

    UpdateLog log;
    QVERIFY(log.open(app.filePath("update.txt")));
    PackageInstaller installer(app.path(), &log);
    QVERIFY2(installer.install(work + "/temp", work + "/backup", work, &error), qPrintable(error));
    log.close();
    QVERIFY(QDir(work).removeRecursively());
    QCOMPARE(snapshot(app.path()), expectedAfterGoodPackage());

    QFile f(app.filePath("update.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    const QString root = QDir(app.path()).absolutePath();
    // The log is fixed line by line. Each folder opens with a start line, its source and its
    // destination; each file then adds its source path and its target path. Files come before
    // subfolders and are sorted by character code, so .config and the capitals precede empty.txt.
    const QStringList expected = {
        "start copyFiles", "src dir:" + work + "/temp/", "dest dir:" + root + "/",
        work + "/temp/.config", root + "/.config",
        work + "/temp/Korvel", root + "/Korvel",
        work + "/temp/LICENSE", root + "/LICENSE",
        work + "/temp/Updater", root + "/Updater",
        work + "/temp/empty.txt", root + "/empty.txt",
        work + "/temp/readme.txt", root + "/readme.txt",
        "start copyFiles", "src dir:" + work + "/temp/bin/", "dest dir:" + root + "/bin/",
        work + "/temp/bin/tool", root + "/bin/tool",
        "start copyFiles", "src dir:" + work + "/temp/bin/lib/", "dest dir:" + root + "/bin/lib/",
        work + "/temp/bin/lib/core.so", root + "/bin/lib/core.so",
        work + "/temp/bin/lib/data.bin", root + "/bin/lib/data.bin",
    };
    QCOMPARE(lines, expected);
}

// The blocked file, bin/lib/data.bin, is the last one in the copy order that
// installsWithModesAndLog() pins down, so nearly the whole package has to be undone. The snapshot
// is taken after the blocking folder is made, so that folder must survive the rollback as well.
void TestUpdateLibrary::failedSwapRollsBack()
{
    QTemporaryDir app;
    makeInstallation(app.path());
    // A folder where the package puts a file: found only when the swap reaches it, after the
    // files before it have gone in.
    QVERIFY(QDir().mkpath(app.filePath("bin/lib/data.bin/inner")));
    const auto before = snapshot(app.path());
    const QString work = app.filePath(".update-test");
    QString error;
    QVERIFY(stageGoodPackage(app, work));
    // The installer accepts a null log and then runs without writing one.
    PackageInstaller installer(app.path(), nullptr);
    QVERIFY(!installer.install(work + "/temp", work + "/backup", work, &error));
    QVERIFY(error.contains("data.bin"));
    QVERIFY(QDir(work).removeRecursively());
    QCOMPARE(snapshot(app.path()), before);
}

void TestUpdateLibrary::unverifiedSwapRollsBack()
{
    QTemporaryDir app;
    makeInstallation(app.path());
    const auto before = snapshot(app.path());
    const QString work = app.filePath(".update-test");
    QString error;
    QVERIFY(stageGoodPackage(app, work));
    PackageInstaller installer(app.path(), nullptr);
    // The check sees the swapped folder, journal still there; its refusal puts the old files back.
    QByteArray seen;
    // The callback only records what it sees and the checks follow after install(). QVERIFY and
    // QCOMPARE leave with a plain return, which a lambda returning bool cannot contain.
    bool journalled = false;
    const bool installed = installer.install(work + "/temp", work + "/backup", work, &error, [&](QString *why) {
        seen = snapshot(app.path()).value("Korvel").data;
        journalled = QFile::exists(app.filePath(PackageInstaller::journalName()));
        *why = "refused by the check";
        return false;
    });
    QVERIFY(!installed);
    // Relies on Korvel being the first of goodEntries(); reordering that list breaks this
    // comparison.
    QCOMPARE(seen, goodEntries().at(0).data);
    QVERIFY(journalled);
    // The text set by the callback must come out of install() unchanged, not replaced by a message
    // about the rollback.
    QCOMPARE(error, QString("refused by the check"));
    QVERIFY(QDir(work).removeRecursively());
    QCOMPARE(snapshot(app.path()), before);
}

void TestUpdateLibrary::interruptedSwapIsRolledBackByTheNextRun()
{
    // Breaks off the installation at twelve successive points, each in a new application folder.
    // Every point has to fall before the swap is complete, otherwise install() would succeed and
    // the check on it would fail; a smaller goodPackage() may therefore need a lower bound.
    for (int stop = 1; stop <= 12; ++stop) {
        QTemporaryDir app;
        makeInstallation(app.path());
        const auto before = snapshot(app.path());
        const QString work = app.filePath(".update-killed");
        QString error;
        QVERIFY(stageGoodPackage(app, work));
        {
            // The inner block destroys this installer before recovery starts, as the end of a
            // process would.
            PackageInstaller killed(app.path(), nullptr);
            killed.setInterruptAfter(stop);
            QVERIFY(!killed.install(work + "/temp", work + "/backup", work, &error));
        }
        // The journal must already exist at the earliest stopping point, since the next run has
        // nothing else to tell it that a swap was under way. The number shown on failure is the
        // stopping point.
        QVERIFY2(QFile::exists(app.filePath(PackageInstaller::journalName())), qPrintable(QString::number(stop)));
        QVERIFY(snapshot(app.path()) != before);
        // A new object that knows only the application folder, so what it needs for the rollback
        // has to come from disk.
        PackageInstaller next(app.path(), nullptr);
        QVERIFY2(next.recover(&error), qPrintable(error));
        // Unlike in the other rollback tests, the work folder is not removed by hand first;
        // recover() alone has to bring the snapshot back to its earlier state.
        QCOMPARE(snapshot(app.path()), before);
        // A second recovery finds nothing left to do.
        QVERIFY(next.recover(&error));
    }
}

QTEST_GUILESS_MAIN(TestUpdateLibrary)
#include "tst_updatelibrary.moc"
