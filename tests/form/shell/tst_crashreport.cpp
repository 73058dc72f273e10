/*
 * The test program starts itself again as a child that crashes on purpose, then reads the report
 * left in the child's working directory. An environment variable chooses the role in main: when it
 * is set the process crashes and runs no test, otherwise the test class runs. Each child gets a
 * new temporary directory, so counting its files shows that one crash leaves one report. The
 * remaining test writes reports by hand and checks the boxes the next start would show, caught by
 * a presenter that records them.
 */
#include "form/shell/mrvcrashreport.h"
#include "custom/mrvmessagebox.h"
#include "manager/mrvorderinserttimer.h"
#include "platform/crashhandler.h"
#include "platform/settingsstore.h"
#include "platform/threadsignalstack.h"
#include "service/mrvlogmanager.h"
#include "support/testworkspace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char childSwitch[] = "KORVEL_CRASH_CHILD";

// A real store through a null pointer, out of the sanitizers' sight (they would end the child
// their own way first).
__attribute__((noinline, no_sanitize("address", "undefined"))) void storeThroughNull(volatile int *where)
{
    *where = 1;
}

// Stays false. Being volatile, it forces a check on each call, so the compiler cannot treat the
// recursion as endless and drop it.
volatile bool g_bottom = false;

// Calls itself until the thread's stack is gone.
__attribute__((noinline, no_sanitize("address", "undefined"))) int overflow(int depth)
{
    // Each call takes at least these 256 bytes, so 8 MiB of stack would be gone after at most
    // 32768 calls. The addition after the recursive call keeps the frame in use and stops the call
    // from becoming a loop.
    volatile char frame[256];
    frame[0] = char(depth);
    if (g_bottom)
        return frame[0];
    return overflow(depth + 1) + frame[0];
}

// The child's crash, after the handler is installed as the start-up installs it.
[[noreturn]] void crashAsChild(const QByteArray &how, int argc, char **argv)
{
    // The machine's usual mask: the report's own mode keeps it from others.
    ::umask(022);
    CrashHandler::install("9.8.7.6");
    if (how == "null") {
        volatile int *volatile nowhere = nullptr;
        storeThroughNull(nowhere);
    } else if (how == "throw") {
        throw std::runtime_error("not caught");
    } else if (how == "sent") {
        // Waits for the parent's signal.
        std::fputs("ready\n", stdout);
        // Output to a pipe is buffered, so without the flush the parent would wait in vain. The
        // line comes after the install, so the signal finds the handler in place.
        std::fflush(stdout);
        for (;;)
            ::pause();
    } else if (how == "timer thread" || how == "log thread") {
        // A stack overflow on a thread the program starts: the delayed-order timer's, the in-app
        // log's.
        QCoreApplication app(argc, argv);
        if (how == "timer thread") {
            // Queued, so the call runs in the thread the timer object lives in and not in this
            // one.
            QMetaObject::invokeMethod(MRVOrderInsertTimer::getInstance(), [] { overflow(0); }, Qt::QueuedConnection);
        } else {
            // Without a context object the lambda runs in whichever thread emits the signal.
            QObject::connect(MRVLogManager::getInstance(), &MRVLogManager::logReceived, [] { overflow(0); });
            MRVLogManager::getInstance()->addLog(3, QStringLiteral("x"));
        }
        app.exec();
    }
    // Reached only when the crash did not happen. A normal exit with 3 fails the parent's check
    // for a crash exit.
    std::_Exit(3);
}

} // namespace

class TestCrashReport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void reportName();
    void crashLeavesOneReport_data();
    void crashLeavesOneReport();
    void nextStartShowsEachReportOnce();

private:
    QList<MRVMessageBox::Box> m_boxes;
};

void TestCrashReport::initTestCase()
{
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << box;
        return QMessageBox::Ok;
    });
}

void TestCrashReport::reportName()
{
    char name[CrashHandler::nameLength];
    const QDateTime at(QDate(2024, 3, 7), QTime(9, 5, 3), Qt::UTC);
    CrashHandler::formatName(at.toSecsSinceEpoch(), name);
    QCOMPARE(QByteArray(name), QByteArray("Dump_2024_03_07_09_05_03.dmp"));
    const QDateTime lastSecond(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::UTC);
    CrashHandler::formatName(lastSecond.toSecsSinceEpoch(), name);
    QCOMPARE(QByteArray(name), QByteArray("Dump_1999_12_31_23_59_59.dmp"));
    // A calendar without the leap day would give 03_01 here; the time before it tests the last
    // second of a year.
    const QDateTime leapDay(QDate(2028, 2, 29), QTime(0, 0, 0), Qt::UTC);
    CrashHandler::formatName(leapDay.toSecsSinceEpoch(), name);
    QCOMPARE(QByteArray(name), QByteArray("Dump_2028_02_29_00_00_00.dmp"));
}

void TestCrashReport::crashLeavesOneReport_data()
{
    QTest::addColumn<QByteArray>("how");
    // The number the child must die of and, in the "sent" row, also the one the parent sends.
    QTest::addColumn<int>("signal");
    QTest::newRow("null pointer") << QByteArray("null") << int(SIGSEGV);
    QTest::newRow("uncaught exception") << QByteArray("throw") << int(SIGABRT);
    QTest::newRow("sent by another process") << QByteArray("sent") << int(SIGSEGV);
    QTest::newRow("overflow on the timer thread") << QByteArray("timer thread") << int(SIGSEGV);
    QTest::newRow("overflow on the log thread") << QByteArray("log thread") << int(SIGSEGV);
}

void TestCrashReport::crashLeavesOneReport()
{
    QFETCH(QByteArray, how);
    QFETCH(int, signal);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childSwitch), QString::fromLatin1(how));
    // The sanitizers' own fatal-signal handlers stay out of the child's way.
    // Nor do they give threads alternate stacks of their own, which the program's build has not.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("handle_segv=0:handle_sigbus=0:handle_abort=0:"
                                                              "handle_sigfpe=0:handle_sigill=0:detect_leaks=0:"
                                                              "use_sigaltstack=0"));
    env.insert(QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("halt_on_error=0:print_stacktrace=0"));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(folder.path());
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    if (how == "sent") {
        QVERIFY(child.waitForReadyRead(60000));
        QCOMPARE(child.readLine(), QByteArray("ready\n"));
        QCOMPARE(::kill(pid_t(child.processId()), signal), 0);
    }
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // After a crash the exit code is the signal's number, so the handler must still let the
    // process die of the original signal.
    QCOMPARE(child.exitCode(), signal);

    const QStringList reports = QDir(folder.path()).entryList({QStringLiteral("Dump_*.dmp")}, QDir::Files);
    QCOMPARE(reports.size(), 1);
    // Counts files of every name: no temporary file may stay beside the report.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^Dump_\\d{4}(_\\d\\d){5}\\.dmp$")).match(reports.first()).hasMatch());
    // Under the child's mask of 022 a file created with 0666 would be 0644 and readable by others,
    // so passing needs a stricter mode from the handler.
    QFile file(folder.filePath(reports.first()));
    // It holds the process's memory map and frames: the user's alone.
    QCOMPARE(int(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                       | QFileDevice::WriteOther)),
             0);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray report = file.readAll();
    QVERIFY2(report.startsWith("signal: " + QByteArray::number(signal) + "\ncode: "), report.left(200).constData());
    QVERIFY(report.contains("\naddress: 0x"));
    if (how == "null" || how == "sent")
        QVERIFY(report.contains("\naddress: 0x0\n"));
    // A signal sent by another process names its sender, not as an address; the others none.
    const QByteArray sender = "\nsender: " + QByteArray::number(QCoreApplication::applicationPid()) + "\n";
    QCOMPARE(report.contains("\nsender: "), how == "sent");
    if (how == "sent") {
        QVERIFY(report.contains(sender));
        QCOMPARE(MRVCrashReport::boxText(report).section(QLatin1Char('\n'), 1),
                 QStringLiteral("Signal:SIGSEGV  Sender:%1").arg(QCoreApplication::applicationPid()));
    }
    QVERIFY(report.contains("\nthread: "));
    QVERIFY(report.contains("\nversion: 9.8.7.6\n"));
    const int frames = report.indexOf("\nframes:\n");
    const int map = report.indexOf("\nmemory map:\n");
    QVERIFY(frames > 0 && map > frames);
    // The marker "\nframes:\n" holds two line ends itself, and the last frame's line end belongs
    // to the next marker. More than 3 therefore means at least three frame lines: 2 + 2 = 4.
    QVERIFY(report.mid(frames, map - frames).count('\n') > 3);
    // Linux marks the main thread's stack this way near the end of the map, so a map cut off early
    // fails here.
    QVERIFY(report.mid(map).contains("[stack]"));
}

void TestCrashReport::nextStartShowsEachReportOnce()
{
    TestWorkspace workspace;
    auto write = [&workspace](const QString &name, const QByteArray &content) {
        QFile f(workspace.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    write(QStringLiteral("Dump_2024_03_07_09_05_03.dmp"),
          "signal: 11\ncode: 1\naddress: 0x0\nthread: 4242\nversion: 1.0.0.0\nframes:\n");
    m_boxes.clear();
    QCOMPARE(MRVCrashReport::showNewReports(workspace.path()), 1);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().kind, MRVMessageBox::Warning);
    QCOMPARE(m_boxes.first().title, QStringLiteral("Dump"));
    // The figures are hexadecimal: signal 11 reads b. The report's code stands after ErrorFlag,
    // and the address loses its 0x.
    QCOMPARE(m_boxes.first().text, QStringLiteral("ErrorCodeb  ErrorAddr：0  ErrorFlag:1 ErrorPara:0\nSignal:SIGSEGV"));
    // Shown once.
    QCOMPARE(MRVCrashReport::showNewReports(workspace.path()), 0);
    // A later crash is new; an abort's negative code shows as its 32-bit value.
    write(QStringLiteral("Dump_2024_03_08_10_00_00.dmp"),
          "signal: 6\ncode: -6\naddress: 0x7f00dead\nthread: 1\nversion: 1.0.0.0\nframes:\n");
    m_boxes.clear();
    QCOMPARE(MRVCrashReport::showNewReports(workspace.path()), 1);
    // The code -6 becomes 4294967296 - 6 = 4294967290, which is fffffffa.
    QCOMPARE(m_boxes.first().text,
             QStringLiteral("ErrorCode6  ErrorAddr：7f00dead  ErrorFlag:fffffffa ErrorPara:0\nSignal:SIGABRT"));
    // A signal another process sent: named, with its sender.
    write(QStringLiteral("Dump_2024_03_09_10_00_00.dmp"),
          "signal: 15\ncode: 0\naddress: 0x0\nsender: 4321\nthread: 1\nversion: 1.0.0.0\nframes:\n");
    m_boxes.clear();
    QCOMPARE(MRVCrashReport::showNewReports(workspace.path()), 1);
    // Signal 15 reads f, and the sender is added to the signal's line only when the report has
    // one.
    QCOMPARE(m_boxes.first().text,
             QStringLiteral("ErrorCodef  ErrorAddr：0  ErrorFlag:0 ErrorPara:0\nSignal:SIGTERM  Sender:4321"));
    QCOMPARE(MRVCrashReport::showNewReports(workspace.path()), 0);
}

int main(int argc, char **argv)
{
    const QByteArray how = qgetenv(childSwitch);
    // Decided before a QApplication exists, so a child needs no display; the thread crashes make
    // their own QCoreApplication.
    if (!how.isEmpty())
        crashAsChild(how, argc, argv);
    QApplication app(argc, argv);
    TestCrashReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashreport.moc"
