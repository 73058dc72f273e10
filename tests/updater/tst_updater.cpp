// The update program's window against the simulated update server: the install sequence, every
// failed download and package, the rollback, the waits, screenshots, and the program itself run
// from a copy of a fake installation.
#include "updatefixture.h"

#include "sim/updateserver.h"
#include "ui_updater.h"
#include "updater/packagedownload.h"
#include "updater/packageinstaller.h"
#include "updater/packageunpacker.h"
#include "updater/updateaddress.h"
#include "updater/updatelimits.h"
#include "updater/updater.h"
#include "updater/updatermessagebox.h"
#include "updater/updateversion.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace updatefixture;

namespace {

// What one run of the window leaves behind for a test to check. run() fills it through the
// presenter, the message handler and a polling timer; screenshots() fills only the steps and boxes
// itself.
struct Run
{
    // Stays -1 until the event loop returns. The watchdog in run() reports 99, so a hung run
    // differs from a refusal (1) and a finished install (0).
    int exitCode = -1;
    QStringList steps;
    QStringList boxes; // "title/text"
    // Read before the window is closed, and left empty by a run that succeeds.
    QString failedLabel; // what the window says once it has failed
    // Milliseconds from the "download finished:" message to the enabled restart button. It stays
    // -1 if the button never came on, which also fails the check in waitsTakeTenSeconds().
    qint64 finishedToButtonMs = -1;
};

// A Qt message handler is a plain function and cannot capture anything, so the run in progress is
// reached through globals. Both pointers refer to locals of that run and must be null again before
// those locals go.
QStringList *g_steps = nullptr;
QElapsedTimer *g_sinceFinished = nullptr;
QtMessageHandler g_previous = nullptr;
// Called from inside the message handler, while the window is still in the code that named the
// step. screenshots() uses this to catch a step that may pass too quickly for polling.
std::function<void(const QString &)> g_onStep;

// Turns the window's debug output into the list of steps the tests compare. Each message is still
// handed to the previous handler, so the normal test log stays complete.
void recordSteps(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The window names each step in a debug line: "step: <label>"; the download's end starts the waits.
    if (type == QtDebugMsg && message.startsWith(QLatin1String("download finished:")) && g_sinceFinished)
        g_sinceFinished->start();
    if (type == QtDebugMsg && message.startsWith(QLatin1String("step: "))) {
        // "step: " is six characters long. Streaming a QString to qDebug() puts quotes around it,
        // so a text such as "ab" with its quotes has size 4 and mid(1, 2) leaves ab.
        QString text = message.mid(6);
        if (text.startsWith('"'))
            text = text.mid(1, text.size() - 2);
        if (g_steps)
            *g_steps << text;
        // The step is already in g_steps here, so a hook can rely on the list being up to date.
        if (g_onStep)
            g_onStep(text);
    }
    g_previous(type, context, message);
}

// The lock of a run that was killed: it names a process that is gone.
bool writeKilledRunsLock(const QString &dir)
{
    // A real process is started and killed to get a process id that did exist on this machine.
    QProcess gone;
    gone.start("sleep", {"60"});
    if (!gone.waitForStarted())
        return false;
    const qint64 pid = gone.processId();
    gone.kill();
    // Waiting also reaps the child. Until then its id would still count as existing, and the lock
    // would look as if it were held.
    if (!gone.waitForFinished())
        return false;
    QFile stale(dir + "/" + PackageInstaller::lockName());
    if (!stale.open(QIODevice::WriteOnly))
        return false;
    // The layout QLockFile reads: process id, program name, host name, one per line. The host name
    // must be this machine's, because QLockFile can only tell that a process is gone on its own
    // host.
    stale.write(QByteArray::number(pid) + "\nUpdater\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    return true;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, pairs each X_data() with X(), and
// calls init() before every test function and every data row. The three servers are started once
// and shared, so tests that need another pace or another package set up a server of their own.
class TestUpdater : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void installsGoodPackages_data();
    void installsGoodPackages();
    void failedDownloadsLeaveTheInstallation_data();
    void failedDownloadsLeaveTheInstallation();
    void badPackagesLeaveTheInstallation_data();
    void badPackagesLeaveTheInstallation();
    void onlyPackagesSignedByTheFirmInstall_data();
    void onlyPackagesSignedByTheFirmInstall();
    void programVersionIsCheckedBeforeInstalling_data();
    void programVersionIsCheckedBeforeInstalling();
    void unreplaceableFileRollsBack();
    void nextRunFinishesAnInterruptedRollback();
    void interruptedJournalNeverBlocks_data();
    void interruptedJournalNeverBlocks();
    void stalledServerEndsTheDownload_data();
    void stalledServerEndsTheDownload();
    void tricklingServerEndsTheDownload();
    void slowSteadyLinkFinishes();
    void cancelStopsTheDownload();
    void newFoldersAreOpenWhateverTheUmask();
    void secondRunLeavesASwapInProgress();
    void unwritableFolderIsNotASecondRun_data();
    void unwritableFolderIsNotASecondRun();
    void killedRunsLeaveNoFolderBehind();
    void screenshots();
    void waitsTakeTenSeconds();
    void programInstallsIntoItsOwnFolder();

private:
    // A run as the terminal starts it; announced is the version the terminal hands over.
    Run run(const QString &address, const QString &appDir, const QString &announced = "1.1.1.80");

    sim::UpdateServer m_https{sim::UpdateServer::Https};
    sim::UpdateServer m_selfSigned{sim::UpdateServer::HttpsSelfSigned};
    sim::UpdateServer m_http{sim::UpdateServer::Http};
};

void TestUpdater::initTestCase()
{
    ::umask(022);
    // Set here as well as in init(), because initTestCase() runs before the first init().
    useTestLimits();
    // The simulated update servers listen on loopback, which only the demo configuration names.
    UpdateAddress::setExtraHosts({"127.0.0.1"});
    // The handler that was active is kept for recordSteps() to forward to and for
    // cleanupTestCase() to put back.
    g_previous = qInstallMessageHandler(recordSteps);
    for (sim::UpdateServer *server : {&m_https, &m_selfSigned, &m_http}) {
        QVERIFY(server->start());
        // With the signer set, a package needs no manifest of its own: good.zip and demo.zip get
        // none below, yet their rows pass the signature check as 1.1.1.80.
        server->setSigner(testSigner(), "1.1.1.80");
        server->setPackage("good.zip", goodPackage());
        const QMap<QString, QByteArray> bad = badPackages();
        for (auto it = bad.cbegin(); it != bad.cend(); ++it)
            server->setPackage(it.key() + ".zip", it.value());
        // 2 MiB that are not a zip either. The rows using it expect the download error, so a run
        // that accepted the size and failed while unpacking would show the wrong box.
        server->setPackage("oversized.zip", QByteArray(2 * 1024 * 1024, 'x'));
        // Signed manifests beside the broken answers, so that their download is what fails.
        for (const char *path : {"missing", "redirect"})
            server->setManifest(path, testSigner().manifest(goodPackage(), "1.1.1.80"));
        // Signed over zero bytes, so the signature matches the empty body and the run gets as far
        // as unpacking.
        server->setManifest("empty", testSigner().manifest(QByteArray(), "1.1.1.80"));
    }
    // Signed in every way but the right one.
    const QByteArray good = goodPackage();
    // Most of the packages from here on hold the same good bytes and differ in their manifest
    // alone, so a refusal can be put down to the manifest. Each name belongs to a row of
    // onlyPackagesSignedByTheFirmInstall() or programVersionIsCheckedBeforeInstalling().
    m_https.setPackage("unsigned.zip", good);
    m_https.setManifest("unsigned.zip", QByteArray());
    m_https.setPackage("otherkey.zip", good);
    // A newly made signer stands for a key the updater does not know; product, version and bytes
    // are all right.
    m_https.setManifest("otherkey.zip", sim::UpdateSigner().manifest(good, "1.1.1.80"));
    m_https.setPackage("demokey.zip", good);
    m_https.setManifest("demokey.zip", sim::UpdateSigner::demo().manifest(good, "1.1.1.80"));
    m_https.setPackage("otherproduct.zip", good);
    m_https.setManifest("otherproduct.zip", testSigner().manifest(good, "1.1.1.80", "KorvelTools"));
    m_https.setPackage("mislabelled.zip", good);
    m_https.setManifest("mislabelled.zip", testSigner().manifest(good, "1.1.1.81"));
    // A copy with one bit flipped at byte 100. The size stays the same, so the length cannot give
    // the change away, and good itself is untouched because QByteArray detaches on write.
    QByteArray changed = good;
    changed[100] = char(changed[100] ^ 1);
    m_https.setPackage("changed.zip", changed);
    m_https.setManifest("changed.zip", testSigner().manifest(good, "1.1.1.80"));
    m_https.setPackage("older.zip", good);
    m_https.setManifest("older.zip", testSigner().manifest(good, "0.9.0.0"));
    m_https.setPackage("same.zip", good);
    // Signed as the version already installed: the boundary case, where equal must count as not
    // newer.
    m_https.setManifest("same.zip", testSigner().manifest(good, UpdateVersion::own()));
    // A package without the program in it, for the check that an update really changes the
    // program's version.
    m_https.setPackage("demo.zip", sim::buildUpdatePackage({Entry::file("update-demo.txt", "only this\n")}));
    m_https.setPackage("badversion.zip", good);
    m_https.setManifest("badversion.zip", testSigner().manifest(good, "9.0.0.x"));
    // The test authority is trusted in this process only, through the download's seam.
    PackageDownload::setExtraAuthorities(QSslCertificate::fromData(m_https.authorityPem()));
}

// The presenter set by the last run writes into that run's own result, so it is dropped here along
// with the message handler.
void TestUpdater::cleanupTestCase()
{
    qInstallMessageHandler(g_previous);
    UpdaterMessageBox::setPresenter({});
}

// Several tests replace the current limits, and screenshots() leaves a hook that refers to its own
// local list. Resetting both before each test and row keeps one from affecting the next, even
// after a failed check has returned early.
void TestUpdater::init()
{
    useTestLimits();
    g_onStep = nullptr;
}

// Drives a whole update through the real window and its event loop. A timer polls the window's
// state: on failure it notes the label and closes the window, on success it clicks the restart
// button. Either way exec() returns and the result is handed back, so a test only compares fields.
Run TestUpdater::run(const QString &address, const QString &appDir, const QString &announced)
{
    Run result;
    g_steps = &result.steps;
    // Boxes are collected as "title/text" instead of waiting for someone to click them away.
    UpdaterMessageBox::setPresenter([&result](const QString &title, const QString &text) {
        result.boxes << title + '/' + text;
    });
    Updater window;
    window.setUrl(address);
    window.setAnnouncedVersion(announced);
    window.setApplicationDir(appDir);
    window.show();
    QElapsedTimer sinceFinished;
    // Not started here: recordSteps() starts it when the "download finished:" message comes by.
    g_sinceFinished = &sinceFinished;
    QTimer watcher;
    // Polling also catches a failure that happens inside startDownload(), before exec() is
    // running, since the first tick sees hasFailed().
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        Ui::UpdaterClass *ui = window.form();
        if (window.hasFailed()) {
            result.failedLabel = ui->lblCurrentProcess->text();
            // Stopped before the window is closed, so that no later tick acts on a window that is
            // already ending. The success branch does the same before its click.
            watcher.stop();
            window.close();
        } else if (ui->btnUpdateFinished->isEnabled()) {
            watcher.stop();
            result.finishedToButtonMs = sinceFinished.elapsed();
            // A real click rather than a call, so the button's own connection and the exit code it
            // leads to are tested too.
            QTest::mouseClick(ui->btnUpdateFinished, Qt::LeftButton);
        }
    });
    window.startDownload();
    watcher.start(5);
    // Ends a run that neither fails nor finishes after two minutes. The window is the timer's
    // context, so the shot is dropped with it and cannot end the event loop of a later run.
    QTimer::singleShot(120000, &window, [] { QCoreApplication::exit(99); });
    result.exitCode = QCoreApplication::exec();
    // Both pointers refer to locals of this function, and messages may still arrive between runs.
    g_steps = nullptr;
    g_sinceFinished = nullptr;
    return result;
}

void TestUpdater::installsGoodPackages_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("https with length") << "/good.zip";
    QTest::newRow("https without length") << "/nolength/good.zip";
    QTest::newRow("https trickle") << "/trickle/good.zip";
    // The prefix picks the plain server: mid(5) turns "http:/good.zip" into "/good.zip". The other
    // paths go to the https server.
    QTest::newRow("http loopback") << "http:/good.zip";
}

void TestUpdater::installsGoodPackages()
{
    QFETCH(QString, path);
    QTemporaryDir app;
    makeInstallation(app.path());
    const QString address = path.startsWith("http:") ? m_http.url(path.mid(5)) : m_https.url(path);
    const Run r = run(address, app.path());
    // Boxes are compared before the exit code, so a failing run shows its error text and not just
    // a number.
    QCOMPARE(r.boxes, QStringList());
    QCOMPARE(r.exitCode, 0);
    // The complete sequence in order: a step that is missing, repeated or out of place fails the
    // test.
    QCOMPARE(r.steps, QStringList({"正在下载更新包", "正在写入临时文件", "正在解压缩", "正在复制文件",
                                   "正在清理临时文件", "清理完毕", "请重新启动"}));
    QCOMPARE(snapshot(app.path()), expectedAfterGoodPackage());

    QFile log(app.filePath("update.txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    // The temporary folder lies inside the installation folder, under a name starting with
    // ".update-".
    QVERIFY(lines.value(0).startsWith("tempDirString:" + QDir(app.path()).absolutePath() + "/.update-"));
    QCOMPARE(lines.count("start copyFiles"), 3);
    QCOMPARE(lines.value(1), QString("start copyFiles"));
}

void TestUpdater::failedDownloadsLeaveTheInstallation_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("box");
    // Expected boxes are written "title/text", the form run() collects them in.
    const QString failed = "下载错误/下载过程中出现了错误";
    QTest::newRow("404 page") << m_https.url("/missing") << failed;
    QTest::newRow("redirect") << m_https.url("/redirect") << failed;
    // An empty body is a download like any other, and a package without a file.
    QTest::newRow("empty 200") << m_https.url("/empty") << "文件更新/更新文件解压失败";
    QTest::newRow("short body") << m_https.url("/short/good.zip") << failed;
    QTest::newRow("oversized body") << m_https.url("/oversized.zip") << failed;
    QTest::newRow("oversized without length") << m_https.url("/nolength/oversized.zip") << failed;
    // The package is the good one, so the certificate is all that can stop this download.
    QTest::newRow("self-signed certificate") << m_selfSigned.url("/good.zip") << failed;
    // Plain http is accepted from loopback only. The host is from a range reserved for
    // documentation, so no real server is meant.
    QTest::newRow("http to another host") << "http://192.0.2.1/good.zip" << failed;
    QTest::newRow("refused port") << "https://127.0.0.1:1/good.zip" << failed;
}

void TestUpdater::failedDownloadsLeaveTheInstallation()
{
    QFETCH(QString, address);
    QFETCH(QString, box);
    QTemporaryDir app;
    makeInstallation(app.path());
    const auto before = snapshot(app.path());
    const Run r = run(address, app.path());
    QCOMPARE(r.boxes, QStringList({box}));
    QCOMPARE(r.exitCode, 1);
    // Unpacking must have begun exactly when the expected box is an unpacking error. The empty
    // body's box starts with "文件更新", so the step must be there; the others start with "下载错误", so
    // it must not.
    QCOMPARE(r.steps.contains("正在解压缩"), box.startsWith("文件更新"));
    QCOMPARE(snapshot(app.path()), before);
}

void TestUpdater::badPackagesLeaveTheInstallation_data()
{
    QTest::addColumn<QString>("name");
    const QMap<QString, QByteArray> bad = badPackages();
    // Rows come from the same map that initTestCase() serves, so a bad package added to the
    // fixture is tested without a change here.
    for (auto it = bad.cbegin(); it != bad.cend(); ++it) {
        if (it.key() != QLatin1String("empty")) // an empty body is a failed download
            QTest::newRow(qPrintable(it.key())) << it.key();
    }
}

void TestUpdater::badPackagesLeaveTheInstallation()
{
    QFETCH(QString, name);
    QTemporaryDir app;
    makeInstallation(app.path());
    const auto before = snapshot(app.path());
    const Run r = run(m_https.url("/" + name + ".zip"), app.path());
    QCOMPARE(r.boxes, QStringList({"文件更新/更新文件解压失败"}));
    QCOMPARE(r.exitCode, 1);
    // The run stopped in the unpacking step, so copying into the installation was never announced.
    QCOMPARE(r.steps.last(), QString("正在解压缩"));
    QCOMPARE(snapshot(app.path()), before);
}

void TestUpdater::onlyPackagesSignedByTheFirmInstall_data()
{
    // Each row gives a package, the version the terminal announces and the expected box. An empty
    // box means the package must install.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("announced");
    QTest::addColumn<QString>("box");
    const QString invalid = "更新校验/更新包的签名无效，未安装任何文件";
    const QString notAbove = "更新校验/更新包的版本%1不高于已安装的版本" + UpdateVersion::own() + "，未安装任何文件";
    const QString notAnnounced = "更新校验/更新包的版本%1不是要安装的版本%2，未安装任何文件";
    const QString own = UpdateVersion::own();
    QTest::newRow("signed") << "good.zip" << "1.1.1.80" << QString();
    QTest::newRow("unsigned") << "unsigned.zip" << "1.1.1.80" << "更新校验/更新包没有签名，未安装任何文件";
    QTest::newRow("signed by another key") << "otherkey.zip" << "1.1.1.80" << invalid;
    // Anyone can sign with it: only the demo configuration trusts it.
    QTest::newRow("signed with korvel-sim's demo key")
        << "demokey.zip" << "1.1.1.80" << (UpdateAddress::isDemoConfiguration() ? QString() : invalid);
    QTest::newRow("signed for another product") << "otherproduct.zip" << "1.1.1.80" << invalid;
    QTest::newRow("one byte changed after signing") << "changed.zip" << "1.1.1.80" << "更新校验/更新包与签名不符，未安装任何文件";
    // A package the firm signed once stays signed: only the version announced now installs.
    QTest::newRow("signed, but not the announced version") << "good.zip" << "1.1.1.81" << notAnnounced.arg("1.1.1.80", "1.1.1.81");
    QTest::newRow("older signed package than announced") << "older.zip" << "1.1.1.80" << notAnnounced.arg("0.9.0.0", "1.1.1.80");
    QTest::newRow("no version announced") << "good.zip" << "" << "更新校验/没有指定要安装的版本，未安装任何文件";
    // Announced and signed versions agree here, so the comparison with the installed version is
    // what has to refuse it.
    QTest::newRow("announced and signed, but older") << "older.zip" << "0.9.0.0" << notAbove.arg("0.9.0.0");
    QTest::newRow("announced and signed, the installed version") << "same.zip" << own << notAbove.arg(own);
    // A version that is not all numbers makes the manifest invalid. The box is the one for a bad
    // signature, not the one for a version that was not announced.
    QTest::newRow("signed version not all numbers") << "badversion.zip" << "1.1.1.80" << invalid;
}

void TestUpdater::onlyPackagesSignedByTheFirmInstall()
{
    QFETCH(QString, name);
    QFETCH(QString, announced);
    QFETCH(QString, box);
    QTemporaryDir app;
    makeInstallation(app.path());
    const auto before = snapshot(app.path());
    const Run r = run(m_https.url("/" + name), app.path(), announced);
    // Rows without a box are installs and must give the full result of the good package. The
    // checks further down are for refusals.
    if (box.isEmpty()) {
        QCOMPARE(r.boxes, QStringList());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(snapshot(app.path()), expectedAfterGoodPackage());
        return;
    }
    QCOMPARE(r.boxes, QStringList({box}));
    QCOMPARE(r.exitCode, 1);
    // Refused on the manifest alone, before the package is opened.
    QVERIFY(!r.steps.contains("正在解压缩"));
    // Not the download's step at 100 %: the refusal itself.
    QCOMPARE(r.failedLabel, box.section('/', 1));
    QCOMPARE(snapshot(app.path()), before);
}

void TestUpdater::programVersionIsCheckedBeforeInstalling_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("box");
    // As the demo's package: one file beside the program, signed as a newer version.
    QTest::newRow("no program in the package")
        << "demo.zip" << "文件更新/更新包不会改变程序版本（仍为" + UpdateVersion::own() + "），未安装任何文件";
    QTest::newRow("the program is another version than signed")
        << "mislabelled.zip" << "文件更新/更新包中的程序版本为1.1.1.80，不是更新包的版本1.1.1.81，未安装任何文件";
}

void TestUpdater::programVersionIsCheckedBeforeInstalling()
{
    QFETCH(QString, name);
    QFETCH(QString, box);
    QTemporaryDir app;
    makeInstallation(app.path());
    const auto before = snapshot(app.path());
    // Each package is announced as the version it was signed for. With any other version the
    // signature stage would refuse it, and the program's version would never be looked at.
    const Run r = run(m_https.url("/" + name), app.path(), name == "demo.zip" ? "1.1.1.80" : "1.1.1.81");
    QCOMPARE(r.boxes, QStringList({box}));
    QCOMPARE(r.exitCode, 1);
    // Together these two lines place the refusal between unpacking and copying: the program has to
    // be unpacked before its version can be read, and nothing may be copied before it is known.
    QVERIFY(r.steps.contains("正在解压缩"));
    QVERIFY(!r.steps.contains("正在复制文件"));
    QCOMPARE(snapshot(app.path()), before);
}

void TestUpdater::unreplaceableFileRollsBack()
{
    QTemporaryDir app;
    makeInstallation(app.path());
    // A folder that is not empty stands where the package has a file. A file cannot be renamed
    // over it, so the copying fails, and this works for root as well.
    QVERIFY(QDir().mkpath(app.filePath("bin/lib/data.bin/inner")));
    const auto before = snapshot(app.path());
    const Run r = run(m_https.url("/good.zip"), app.path());
    QCOMPARE(r.boxes, QStringList({"文件更新/复制文件出现了错误"}));
    QCOMPARE(r.exitCode, 1);
    QVERIFY(!r.steps.contains("请重新启动"));
    QCOMPARE(snapshot(app.path()), before);
}

void TestUpdater::nextRunFinishesAnInterruptedRollback()
{
    QTemporaryDir app;
    makeInstallation(app.path());
    const auto before = snapshot(app.path());
    QVERIFY(interruptSwap(app.path(), 5));
    // Makes sure the interrupted swap really changed something; otherwise the comparison at the
    // end would hold without any rollback.
    QVERIFY(snapshot(app.path()) != before);

    // The next run rolls back first, then fails its own download here.
    const Run r = run(m_https.url("/missing"), app.path());
    QCOMPARE(r.boxes, QStringList({"下载错误/下载过程中出现了错误"}));
    QCOMPARE(snapshot(app.path()), before);
}

void TestUpdater::interruptedJournalNeverBlocks_data()
{
    // The journal is a text of tab-separated records in which %1 stands for the killed run's work
    // folder. swapBegun says whether files had already been moved, and box is what the next run
    // must say before its download error, if anything.
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<bool>("swapBegun");
    QTest::addColumn<QString>("box");
    // Killed right after creating the journal, or after its first records: nothing was done.
    QTest::newRow("empty") << QByteArray() << false << QString();
    QTest::newRow("no step") << QByteArray("backup\t%1/backup\ncleanup\t%1\n") << false << QString();
    QTest::newRow("a record cut short") << QByteArray("backup\t%1/backup\ncleanup\t%1\nmov") << false << QString();
    // Blocks of zeros after a power cut: the swap's records are lost, its backup is not.
    const QString restored = "文件更新/上次更新的记录无法读取，已从备份恢复原来的文件";
    QTest::newRow("unreadable, swap begun") << QByteArray(300, '\0') << true << restored;
    QTest::newRow("not records, swap begun") << QByteArray("\xff\xfe garbage\n") << true << restored;
}

void TestUpdater::interruptedJournalNeverBlocks()
{
    QFETCH(QByteArray, journal);
    QFETCH(bool, swapBegun);
    QFETCH(QString, box);
    QTemporaryDir app;
    makeInstallation(app.path());
    const auto before = snapshot(app.path());
    const QString work = app.filePath(".update-killed");
    if (swapBegun) {
        // A real half-done swap with its backup; its journal is then overwritten with the row's
        // bytes.
        QVERIFY(interruptSwap(app.path(), 5));
    } else {
        QVERIFY(QDir().mkpath(work + "/backup"));
    }
    QFile file(app.filePath(PackageInstaller::journalName()));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Only rows with a placeholder go through QString. The broken ones are written byte for byte,
    // since decoding bytes such as 0xff as UTF-8 would replace them, and arg() warns when there is
    // no marker.
    file.write(journal.contains("%1") ? QString::fromUtf8(journal).arg(work).toUtf8() : journal);
    // Closed now so that the bytes are on disk before the run reads them.
    file.close();

    // The next run goes on: with the old files back where a swap had begun.
    const Run r = run(m_https.url("/missing"), app.path());
    const QStringList expected = box.isEmpty() ? QStringList() : QStringList({box});
    // Joined into one text, so a mismatch prints all the boxes at once.
    QCOMPARE(r.boxes.join(" | "), (expected + QStringList({"下载错误/下载过程中出现了错误"})).join(" | "));
    QVERIFY(!QFile::exists(file.fileName()));
    const auto after = snapshot(app.path());
    // Each file of the old installation must be back as it was. Files that were not there before
    // are not looked at here.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
    // And the run after it installs.
    const Run next = run(m_https.url("/good.zip"), app.path());
    QCOMPARE(next.boxes, QStringList());
    QCOMPARE(next.exitCode, 0);
}

void TestUpdater::stalledServerEndsTheDownload_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("no answer") << QByteArray();
    // Announces 1000 bytes and sends 2, so the stall is met in the middle of the body. The other
    // row stalls before any header.
    QTest::newRow("head, then nothing") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nPK");
}

void TestUpdater::stalledServerEndsTheDownload()
{
    QFETCH(QByteArray, answer);
    // Limits are changed by copying the current ones, altering a field and setting them again, so
    // the other test values stay. init() undoes it before the next test.
    UpdateLimits limits = UpdateLimits::current();
    limits.stallMs = 300;
    UpdateLimits::setCurrent(limits);
    // Accepts, answers as far as the row says and keeps the connection open without another byte.
    QTcpServer server;
    // No port is given, so the system picks a free one, which goes into the address below.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, answer] {
        // Several connections may be waiting at one signal, so they are taken until none is left.
        // The sockets belong to the server and stay open until it is destroyed at the end of the
        // test.
        while (QTcpSocket *socket = server.nextPendingConnection())
            socket->write(answer);
    });
    QTemporaryDir app;
    makeInstallation(app.path());
    const auto before = snapshot(app.path());
    const Run r = run(QString("http://127.0.0.1:%1/good.zip").arg(server.serverPort()), app.path());
    QCOMPARE(r.boxes, QStringList({"下载错误/服务器长时间没有响应，已停止下载"}));
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(snapshot(app.path()), before);
}

namespace {

// A server that sends the package 16 bytes at a time, 20 ms apart: never stalled, never done.
struct TricklingServer
{
    sim::UpdateServer server{sim::UpdateServer::Http};
    bool start()
    {
        server.setSigner(testSigner(), "1.1.1.80");
        server.setPackage("good.zip", goodPackage());
        // 16 bytes every 20 ms is 50 pieces, or 800 bytes, a second.
        server.setTrickleDelayMs(20);
        server.setTricklePieceBytes(16);
        return server.start();
    }
};

} // namespace

void TestUpdater::tricklingServerEndsTheDownload()
{
    // A deadline well below the trickle's minute: the floor is the only bound it meets.
    UpdateLimits limits = UpdateLimits::current();
    // At 800 bytes a second the download is far below the 262,144 demanded here. Bytes keep coming
    // all the while, so the box must name the slow speed and not a silent server.
    limits.deadlineBaseMs = 300;
    limits.minimumBytesPerSecond = 256 * 1024;
    UpdateLimits::setCurrent(limits);
    TricklingServer slow;
    QVERIFY(slow.start());
    QTemporaryDir app;
    makeInstallation(app.path());
    const auto before = snapshot(app.path());
    const Run r = run(slow.server.url("/trickle/good.zip"), app.path());
    QCOMPARE(r.boxes, QStringList({"下载错误/下载速度过慢，已停止下载"}));
    QCOMPARE(r.exitCode, 1);
    QVERIFY(!r.steps.contains("正在写入临时文件"));
    QCOMPARE(snapshot(app.path()), before);
}

void TestUpdater::slowSteadyLinkFinishes()
{
    // The program's own bounds, and a link of 8 KiB/s carrying a package of some 300 KiB: no
    // 30 seconds of it bring 256 KiB, yet it ends long before its deadline.
    UpdateLimits limits = UpdateLimits::current();
    // A default-constructed UpdateLimits holds the program's own values. Just these three are
    // taken from it; the waits keep their test length.
    limits.deadlineBaseMs = UpdateLimits().deadlineBaseMs;
    limits.minimumBytesPerSecond = UpdateLimits().minimumBytesPerSecond;
    limits.stallMs = UpdateLimits().stallMs;
    UpdateLimits::setCurrent(limits);
    QList<Entry> entries = goodEntries();
    // Stored, not compressed: 240 KiB of one letter would otherwise shrink to almost nothing and
    // the package would be too small for this test.
    entries << Entry::file("bin/lib/slow.dat", QByteArray(240 * 1024, 's'), Entry::Stored);
    const QByteArray package = sim::buildUpdatePackage(entries);
    // Guards the premise. At 8 KiB/s anything above 256 KiB takes more than 32 seconds, so the
    // download really outlasts a 30-second span.
    QVERIFY(package.size() > 256 * 1024);
    sim::UpdateServer slow{sim::UpdateServer::Http};
    slow.setSigner(testSigner(), "1.1.1.80");
    slow.setPackage("big.zip", package);
    // 1024 bytes every 125 ms is 8 pieces, or 8 KiB, a second. Some 300 KiB then take about 37
    // seconds, well inside the two minutes run() allows.
    slow.setTrickleDelayMs(125);
    slow.setTricklePieceBytes(1024);
    QVERIFY(slow.start());
    QTemporaryDir app;
    makeInstallation(app.path());
    const Run r = run(slow.url("/trickle/big.zip"), app.path());
    QCOMPARE(r.boxes, QStringList());
    QCOMPARE(r.exitCode, 0);
    QVERIFY(QFile::exists(app.filePath("bin/lib/slow.dat")));
}

void TestUpdater::cancelStopsTheDownload()
{
    TricklingServer slow;
    QVERIFY(slow.start());
    QTemporaryDir app;
    makeInstallation(app.path());
    const auto before = snapshot(app.path());
    QStringList boxes;
    // The window is driven by hand here, because run() has no point at which to press cancel.
    UpdaterMessageBox::setPresenter([&boxes](const QString &t, const QString &x) { boxes << t + '/' + x; });
    Updater window;
    window.setUrl(slow.server.url("/trickle/good.zip"));
    window.setAnnouncedVersion("1.1.1.80");
    window.setApplicationDir(app.path());
    window.show();
    window.startDownload();
    Ui::UpdaterClass *ui = window.form();
    // Waits for the first progress, so that the click meets a download in full flow and not one
    // about to start.
    QTRY_VERIFY_WITH_TIMEOUT(ui->pgsDownloadProgress->value() > 0, 30000);
    QVERIFY(ui->btnCancel->isEnabled());
    QTest::mouseClick(ui->btnCancel, Qt::LeftButton);
    // A cancelled update counts as failed for the window, but it shows no box: the label alone
    // tells the user.
    QTRY_VERIFY_WITH_TIMEOUT(window.hasFailed(), 30000);
    QCOMPARE(ui->lblCurrentProcess->text(), QString("已取消更新，原来的版本未改变"));
    QCOMPARE(boxes, QStringList());
    QVERIFY(!ui->btnUpdateFinished->isEnabled());
    // The temporary folder goes off the GUI thread.
    QTRY_COMPARE_WITH_TIMEOUT(snapshot(app.path()), before, 30000);
}

void TestUpdater::newFoldersAreOpenWhateverTheUmask()
{
    QTemporaryDir app;
    makeInstallation(app.path());
    // With bin gone, the install has to create its folders instead of finding them, and that is
    // where the umask would show.
    QVERIFY(QDir(app.filePath("bin")).removeRecursively());
    QMap<QString, FileState> expected = expectedAfterGoodPackage();
    expected["bin/lib/core.so"].mode = 0644; // new now, from an entry without a mode
    // The umask belongs to the whole process, so it is set for the run alone and put back before
    // the checks, which return early when they fail. Under 077 a file created as 0666 would end up
    // 0600, where 0644 is expected.
    const mode_t previous = ::umask(077);
    const Run r = run(m_https.url("/good.zip"), app.path());
    ::umask(previous);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(snapshot(app.path()), expected);
}

void TestUpdater::secondRunLeavesASwapInProgress()
{
    QTemporaryDir app;
    makeInstallation(app.path());
    const auto before = snapshot(app.path());
    QVERIFY(interruptSwap(app.path(), 5));
    {
        // The first run, still swapping, holds the lock: the second touches nothing.
        QLockFile first(app.filePath(PackageInstaller::lockName()));
        // Taken without waiting. The process holding it is this test, which is alive, so the
        // updater cannot treat the lock as stale.
        QVERIFY(first.tryLock(0));
        // Taken halfway through the swap: the second run may neither install nor roll back what
        // the first has begun.
        const auto during = snapshot(app.path());
        const Run r = run(m_https.url("/good.zip"), app.path());
        QCOMPARE(r.boxes, QStringList({"文件更新/另一个更新程序正在运行"}));
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!r.steps.contains("正在解压缩"));
        QCOMPARE(snapshot(app.path()), during);
    }
    // A lock left by a run that was killed: the next run takes it.
    QVERIFY(writeKilledRunsLock(app.path()));
    // A download that fails again, so that the return to the old files is the rollback's work.
    const Run next = run(m_https.url("/missing"), app.path());
    QCOMPARE(next.boxes, QStringList({"下载错误/下载过程中出现了错误"}));
    QCOMPARE(snapshot(app.path()), before);
}

void TestUpdater::unwritableFolderIsNotASecondRun_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("killedRunsLock");
    // A path below a plain file cannot be created, whoever runs the test.
    QTest::newRow("below a file") << "file.txt/app" << false << false;
    // Permissions do not bite for root; the row above shows the same for it.
    QTest::newRow("read-only") << "app" << true << false;
    // The lock is there but held by no one: it cannot be taken over, which is no second run.
    QTest::newRow("read-only, killed run's lock") << "app" << true << true;
}

void TestUpdater::unwritableFolderIsNotASecondRun()
{
    QFETCH(QString, folder);
    QFETCH(bool, readOnly);
    QFETCH(bool, killedRunsLock);
    if (readOnly && ::geteuid() == 0)
        QSKIP("root writes into read-only folders");
    QTemporaryDir root;
    QFile file(root.filePath("file.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // For the first row this path runs through the plain file created above, so no folder can
    // exist there.
    const QString app = root.filePath(folder);
    if (readOnly) {
        // The installation and the killed run's lock have to be in place before the folder loses
        // its write permission.
        makeInstallation(app);
        if (killedRunsLock)
            QVERIFY(writeKilledRunsLock(app));
        // Read and execute let the run enter and list the folder, but not create, rename or delete
        // anything in it.
        QVERIFY(QFile::setPermissions(app, QFile::ReadOwner | QFile::ExeOwner));
    }
    const Run r = run(m_https.url("/good.zip"), app);
    // Given back before the checks, since a failing one returns at once and QTemporaryDir could
    // not then delete the folder's contents.
    if (readOnly)
        QFile::setPermissions(app, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Not the box of a second run: with nobody else updating, that one would send the user looking
    // for a program that does not exist.
    QCOMPARE(r.boxes, QStringList({"文件更新/无法写入安装文件夹"}));
    QCOMPARE(r.exitCode, 1);
    QVERIFY(!r.steps.contains("正在解压缩"));
}

void TestUpdater::killedRunsLeaveNoFolderBehind()
{
    QTemporaryDir app;
    makeInstallation(app.path());
    // Folders of runs killed while downloading or unpacking, before any journal was written.
    for (const QString &left : {QString(".update-a1B2c3/temp/bin"), QString(".update-zzzzzz")}) {
        QVERIFY(QDir().mkpath(app.filePath(left)));
        QFile f(app.filePath(left + "/update.zip"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("partial");
    }
    const Run r = run(m_https.url("/good.zip"), app.path());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(snapshot(app.path()), expectedAfterGoodPackage());
}

void TestUpdater::screenshots()
{
    QTemporaryDir app;
    makeInstallation(app.path());
    QStringList saved;
    // Runs inside the message handler, so the picture is taken just as the step is named. The
    // updater window is preferred over any other top-level widget.
    g_onStep = [&saved](const QString &step) {
        const QWidget *window = QApplication::topLevelWidgets().value(0);
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<Updater *>(w))
                window = w;
        }
        const char *file = step == QStringLiteral("正在解压缩") ? "/updater-unpacking.png" : nullptr;
        // The step is noted only when the picture was really written, so the list compared at the
        // end stands for the files as well.
        if (file && window && const_cast<QWidget *>(window)->grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR) + file))
            saved << step;
    };
    Run r;
    {
        g_steps = &r.steps;
        UpdaterMessageBox::setPresenter([&r](const QString &t, const QString &x) { r.boxes << t + '/' + x; });
        Updater window;
        // The trickling address keeps the download going long enough to be caught with its
        // progress bar partly filled.
        window.setUrl(m_https.url("/trickle/good.zip"));
        window.setAnnouncedVersion("1.1.1.80");
        window.setApplicationDir(app.path());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.startDownload();
        QTRY_VERIFY_WITH_TIMEOUT(window.form()->pgsDownloadProgress->value() > 0, 30000);
        QVERIFY(window.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/updater-downloading.png")));
        QTRY_VERIFY_WITH_TIMEOUT(window.form()->btnUpdateFinished->isEnabled(), 30000);
        QCOMPARE(window.form()->lblCurrentProcess->text(), QString("请重新启动"));
        // The swap is committed: its lock is free before "更新完毕" is clicked.
        QLockFile probe(app.filePath(PackageInstaller::lockName()));
        QVERIFY(probe.tryLock(0));
        // Released at once; the probe was only to show that the lock could be had.
        probe.unlock();
        QVERIFY(window.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/updater-restart.png")));
        // Added by hand, as the hook takes a picture of the unpacking step only.
        saved << r.steps.last();
        g_steps = nullptr;
    }
    QCOMPARE(saved, QStringList({"正在解压缩", "请重新启动"}));
    QCOMPARE(r.boxes, QStringList());
}

void TestUpdater::waitsTakeTenSeconds()
{
    UpdateLimits limits = UpdateLimits::current();
    // A scale of 1 gives the waits their full length, which the other tests do without.
    limits.waitScale = 1;
    UpdateLimits::setCurrent(limits);
    QTemporaryDir app;
    makeInstallation(app.path());
    const Run r = run(m_https.url("/good.zip"), app.path());
    QCOMPARE(r.exitCode, 0);
    // Only a lower bound, since a busy machine may take longer. The measured time is printed when
    // the check fails.
    QVERIFY2(r.finishedToButtonMs >= 10000, qPrintable(QString::number(r.finishedToButtonMs)));
}

void TestUpdater::programInstallsIntoItsOwnFolder()
{
    // A copy of the program (as built, accepting the loopback server) in a fake installation,
    // started as the terminal starts it: the package address, then the announced version. The
    // loopback http server needs no trusted authority.
    QTemporaryDir app;
    makeInstallation(app.path());
    // The copy is named Updater and lies in the fake installation, so the folder it finds itself
    // in is the one it has to update.
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/loopback-updater", app.filePath("Updater")));
    QMap<QString, FileState> expected = expectedAfterGoodPackage();
    QProcess program;
    // Kept apart because the steps come on standard error and the package listing on standard
    // output, and each is checked by itself.
    program.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window open on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    // Deliberately not the installation folder, or the check on update.txt at the end would prove
    // nothing.
    program.setWorkingDirectory(QDir::tempPath());
    program.start(app.filePath("Updater"), {m_http.url("/good.zip"), "1.1.1.80"});
    QVERIFY(program.waitForStarted());
    QByteArray errors;
    // Each read empties the pipe, so the output is added up across the polls. A program that ends
    // early also stops the wait, and the next check then shows what it had written.
    QTRY_VERIFY_WITH_TIMEOUT((errors += program.readAllStandardError()).contains("请重新启动")
                                 || program.state() == QProcess::NotRunning, 60000);
    QVERIFY2(errors.contains("请重新启动"), errors.constData());
    // The listing went to standard output.
    QVERIFY(program.readAllStandardOutput().contains("[o] Entries count: 11"));
    // The swap is committed: the lock is gone while the window still waits for "更新完毕".
    QVERIFY(!QFile::exists(app.filePath(PackageInstaller::lockName())));
    // Nobody will click the button in this process, so it is killed. The files are already in
    // place by then, and the comparison shows that the kill costs nothing.
    program.kill();
    program.waitForFinished();
    QCOMPARE(snapshot(app.path()), expected);
    // The log lies in the program's folder, not in the folder it was started from.
    QVERIFY(QFile::exists(app.filePath("update.txt")));
}

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// declaration it refers to.
QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
