#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "util/mrvcustomnoutil.h"
#include "util/mrvlogging.h"

#include <easylogging++.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <cstdio>
#include <locale>
#include <unistd.h>
#include <memory>
#include <thread>
#include <vector>

class TestLogging : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void secondInitIsRefused();
    void lineFormat();
    void sourceNames_data();
    void sourceNames();
    void rollOverKeepsEveryLine();
    void rollNamesDoNotCollide();
    void pruneKeepsTheNewest_data();
    void pruneKeepsTheNewest();
    void rollOversStayWithinTheLimits();
    void levelSwitch();
    void linesReachTheDiskAtOnce();
    void consoleCopyIsFlushedWithoutAFlushPerLine();
    void writersBesideTheFlushThreadLeaveEveryLineOnce();
    void cleanupTestCase();

private:
    static QString readAll(const QString &path);

    std::unique_ptr<TestWorkspace> m_workspace;
};

QString TestLogging::readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void TestLogging::initTestCase()
{
    m_workspace = std::make_unique<TestWorkspace>();
    QVERIFY(m_workspace->isValid());
    // A locale this machine does not have: the set-up falls back instead of throwing.
    qputenv("LC_ALL", "xx_YY.NOT-A-LOCALE");
    QVERIFY(initLogging(0, nullptr));
    qputenv("LC_ALL", "C.UTF-8");
    QCOMPARE(QString::fromStdString(std::locale().name()), QStringLiteral("C.UTF-8"));
}

void TestLogging::secondInitIsRefused()
{
    QVERIFY(!initLogging(0, nullptr));
    LOG(INFO) << "still one log file";
    el::Loggers::flushAll();
    QVERIFY(readAll(m_workspace->filePath(QStringLiteral("myeasylog.log"))).contains(QStringLiteral("still one log file")));
}

void TestLogging::lineFormat()
{
    LogCapture log;
    LOG(WARNING) << QStringLiteral("警告 %1 %loc %msg %srcloc stays");
    MRVCustomNoUtil::getCustomNo(CustomNoOrderTypeNormal, 9, 30, 5, 1, 3, false);
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 2);
    const QRegularExpression format(QStringLiteral(
        R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} WARNING tests/util/tst_mrvlogging:\d+ 警告 %1 %loc %msg %srcloc stays$)"));
    QVERIFY2(format.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
    QVERIFY2(QRegularExpression(QStringLiteral(R"( INFO util/mrvcustomnoutil:\d+ 当前使用的customNO为347875376$)"))
                 .match(lines.at(1))
                 .hasMatch(),
             qPrintable(lines.at(1)));
    // The file gets the same lines (the capture stamps its own copy, so the time may differ).
    el::Loggers::flushAll();
    const QString file = readAll(m_workspace->filePath(QStringLiteral("myeasylog.log")));
    const QString afterTime = lines.at(1).mid(QStringLiteral("yyyy-MM-dd hh:mm:ss,zzz").size());
    QVERIFY(QRegularExpression(QStringLiteral(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3})")
                               + QRegularExpression::escape(afterTime))
                .match(file)
                .hasMatch());
}

void TestLogging::linesReachTheDiskAtOnce()
{
    // No flush by the caller: a killed process must not lose a warning or an error, nor the lines
    // before them; an information line reaches the disk within a second on its own.
    const QString path = m_workspace->filePath(QStringLiteral("myeasylog.log"));
    LOG(INFO) << "unflushed info line";
    QTRY_VERIFY_WITH_TIMEOUT(readAll(path).contains(QStringLiteral("unflushed info line")), 5000);
    LOG(INFO) << "info line before a warning";
    LOG(WARNING) << "unflushed warning line";
    const QString afterWarning = readAll(path);
    QVERIFY(afterWarning.contains(QStringLiteral("unflushed warning line")));
    QVERIFY(afterWarning.contains(QStringLiteral("info line before a warning")));
    LOG(ERROR) << "unflushed error line";
    QVERIFY(readAll(path).contains(QStringLiteral("unflushed error line")));
}

void TestLogging::consoleCopyIsFlushedWithoutAFlushPerLine()
{
    // The library writes the console copy without a flush; the log's own flush thread sends it on,
    // within a second for information lines and at once after a warning or an error. An optimised
    // build writes no console copy at all: it is switched on here, as the debug build has it.
    el::Logger *logger = el::Loggers::getLogger(el::base::consts::kDefaultLoggerId, false);
    QVERIFY(logger);
    const el::Configurations before = *logger->configurations();
    el::Configurations withConsole = before;
    withConsole.setGlobally(el::ConfigurationType::ToStandardOutput, "true");
    reconfigureDefaultLogger(withConsole);
    const auto restore = qScopeGuard([&before] { reconfigureDefaultLogger(before); });
    const QString path = m_workspace->filePath(QStringLiteral("console.txt"));
    QFile console(path);
    QVERIFY(console.open(QIODevice::WriteOnly));
    // The test's own report goes to the console too: it is given back however the test ends.
    struct Redirect
    {
        int saved = -1;
        explicit Redirect(int to)
        {
            std::fflush(stdout);
            saved = dup(STDOUT_FILENO);
            dup2(to, STDOUT_FILENO);
        }
        ~Redirect()
        {
            std::fflush(stdout);
            dup2(saved, STDOUT_FILENO);
            close(saved);
        }
    } redirect(console.handle());
    QVERIFY(redirect.saved >= 0);
    LOG(INFO) << "console info line";
    QTRY_VERIFY_WITH_TIMEOUT(readAll(path).contains(QStringLiteral("console info line")), 5000);
    LOG(INFO) << "console line before an error";
    LOG(ERROR) << "console error line";
    QTRY_VERIFY_WITH_TIMEOUT(readAll(path).contains(QStringLiteral("console error line")), 5000);
    QVERIFY(readAll(path).contains(QStringLiteral("console line before an error")));
}

void TestLogging::writersBesideTheFlushThreadLeaveEveryLineOnce()
{
    // Several threads write while the flush thread runs: every warning wakes it at once, so its
    // flushes fall between and inside the other threads' writes.
    const QString path = m_workspace->filePath(QStringLiteral("myeasylog.log"));
    const int threads = 8;
    const int linesPerThread = 2000;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < linesPerThread; ++i) {
                if (i % 25 == 0)
                    LOG(WARNING) << "concurrent writer " << t << " line " << i << " end";
                else
                    LOG(INFO) << "concurrent writer " << t << " line " << i << " end";
            }
        });
    }
    for (std::thread &writer : writers)
        writer.join();
    LOG(WARNING) << "concurrent writers done";
    QTRY_VERIFY_WITH_TIMEOUT(readAll(path).contains(QStringLiteral("concurrent writers done")), 5000);

    const QString all = readAll(path);
    const QRegularExpression line(QStringLiteral(R"(concurrent writer (\d+) line (\d+) end\n)"));
    std::vector<int> seen(threads * linesPerThread, 0);
    int malformed = 0;
    for (auto it = line.globalMatch(all); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int t = match.captured(1).toInt();
        const int i = match.captured(2).toInt();
        if (t < threads && i < linesPerThread)
            ++seen[t * linesPerThread + i];
        else
            ++malformed;
    }
    QCOMPARE(malformed, 0);
    int missing = 0;
    int doubled = 0;
    for (int count : seen) {
        missing += count == 0;
        doubled += count > 1;
    }
    QCOMPARE(missing, 0);
    QCOMPARE(doubled, 0);
    // Every written line of the file is a whole line: nothing of one landed inside another.
    QCOMPARE(all.count(QStringLiteral("concurrent writer ")), threads * linesPerThread);
}

void TestLogging::sourceNames_data()
{
    const QString root = QString::fromUtf8(KORVEL_TEST_SOURCE_DIR);
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("under src") << root + "/src/message/mrvmessagebase.cpp" << "message/mrvmessagebase";
    QTest::newRow("nested folder") << root + "/src/message/push/mrvpushmessage.h" << "message/push/mrvpushmessage";
    QTest::newRow("outside src") << root + "/sim/frameserver.cpp" << "sim/frameserver";
    QTest::newRow("another checkout") << "/elsewhere/korvel/src/util/mrvstringutil.cpp" << "util/mrvstringutil";
    QTest::newRow("dot in a folder") << "/x.y/src/quote/mrvquotemanager" << "quote/mrvquotemanager";
    QTest::newRow("relative to the build folder") << "../tests/util/tst_mrvlogging.cpp" << "tests/util/tst_mrvlogging";
    QTest::newRow("relative, under src") << "../src/util/mrvwait.cpp" << "util/mrvwait";
}

void TestLogging::sourceNames()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(logSourceName(path), name);
}

void TestLogging::rollOverKeepsEveryLine()
{
    const QString logs = m_workspace->filePath(QStringLiteral("logs"));
    QDir(logs).removeRecursively();
    setLogFileMaxSize(4000);
    const int lines = 200;
    for (int i = 0; i < lines; ++i)
        LOG(INFO) << "roll-over line " << i << " end";
    setLogFileMaxSize(10000000);
    el::Loggers::flushAll();

    const QStringList rolled = QDir(logs).entryList(QDir::Files, QDir::Name);
    QVERIFY2(rolled.size() >= 2, qPrintable(rolled.join(' ')));
    const QRegularExpression name(QStringLiteral(R"(^myeasylog_\d{14}(_\d+)?\.log$)"));
    QString all = readAll(m_workspace->filePath(QStringLiteral("myeasylog.log")));
    for (const QString &file : rolled) {
        QVERIFY2(name.match(file).hasMatch(), qPrintable(file));
        all += readAll(QDir(logs).filePath(file));
    }
    QVERIFY(QFileInfo(m_workspace->filePath(QStringLiteral("myeasylog.log"))).size() < 4000 + 200);
    for (int i = 0; i < lines; ++i)
        QVERIFY2(all.count(QStringLiteral("roll-over line %1 end").arg(i)) == 1, qPrintable(QString::number(i)));
}

void TestLogging::rollNamesDoNotCollide()
{
    const QDateTime when(QDate(2021, 3, 23), QTime(14, 5, 9));
    const QString source = m_workspace->filePath(QStringLiteral("app.trace.log"));
    QStringList targets;
    for (int i = 0; i < 3; ++i) {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("content ") + QByteArray::number(i));
        file.close();
        targets << rollLogFileAt(source, when);
        QVERIFY(!QFile::exists(source));
    }
    const QString logs = m_workspace->filePath(QStringLiteral("logs/"));
    QCOMPARE(targets, QStringList({logs + "app.trace_20210323140509.log", logs + "app.trace_20210323140509_1.log",
                                   logs + "app.trace_20210323140509_2.log"}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(readAll(targets.at(i)), QStringLiteral("content %1").arg(i));
}

void TestLogging::pruneKeepsTheNewest_data()
{
    QTest::addColumn<int>("maxFiles");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("maxAgeDays");
    QTest::addColumn<QStringList>("kept");
    // Six rolled files of 100 bytes, oldest first: two 40 days old, then four of the last day, two of
    // them in one second (the later one named _1, then _2 ... _10 after it).
    const QStringList all{"app_20210210090000.log", "app_20210211090000.log", "app_20210322090000.log",
                          "app_20210323140509.log", "app_20210323140509_2.log", "app_20210323140509_10.log"};
    QTest::newRow("no bounds") << 0 << qint64(0) << 0 << all;
    QTest::newRow("newest three") << 3 << qint64(0) << 0 << QStringList(all.mid(3));
    QTest::newRow("350 bytes") << 0 << qint64(350) << 0 << QStringList(all.mid(3));
    QTest::newRow("30 days") << 0 << qint64(0) << 30 << QStringList(all.mid(2));
    QTest::newRow("the newest stays over any bound") << 1 << qint64(10) << 0 << QStringList(all.mid(5));
    QTest::newRow("the tighter bound wins") << 5 << qint64(250) << 30 << QStringList(all.mid(4));
}

void TestLogging::pruneKeepsTheNewest()
{
    QFETCH(int, maxFiles);
    QFETCH(qint64, maxBytes);
    QFETCH(int, maxAgeDays);
    QFETCH(QStringList, kept);
    QDir folder(m_workspace->filePath(QStringLiteral("prune")));
    folder.removeRecursively();
    QVERIFY(folder.mkpath(QStringLiteral("logs")));
    const QString live = folder.filePath(QStringLiteral("app.log"));
    // Other files in logs/ and the file being written are never the log's to remove.
    const QStringList others{"app_20200101000000.txt", "app_old.log", "other_20200101000000.log", "notes.txt"};
    const QStringList rolled{"app_20210210090000.log", "app_20210211090000.log", "app_20210322090000.log",
                             "app_20210323140509.log", "app_20210323140509_2.log", "app_20210323140509_10.log"};
    for (const QString &name : rolled + others + QStringList{QStringLiteral("../app.log")}) {
        QFile file(folder.filePath(QStringLiteral("logs/") + name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, 'x'));
    }
    const RolledLogLimits limits{maxFiles, maxBytes, maxAgeDays};
    const QStringList removed = pruneRolledLogs(live, limits, QDateTime(QDate(2021, 3, 23), QTime(15, 0)));
    QStringList left = QDir(folder.filePath(QStringLiteral("logs"))).entryList(QDir::Files);
    for (const QString &name : others)
        QVERIFY2(left.removeOne(name), qPrintable(name));
    QVERIFY(QFile::exists(live));
    left.sort();
    kept.sort();
    QCOMPARE(left, kept);
    QCOMPARE(removed.size(), rolled.size() - kept.size());
}

void TestLogging::rollOversStayWithinTheLimits()
{
    // The program's own roll-over prunes as it rolls: with a tiny file, many rolls, and logs/ holds
    // no more than the limits allow.
    const QString logs = m_workspace->filePath(QStringLiteral("logs"));
    QDir(logs).removeRecursively();
    const RolledLogLimits saved = rolledLogLimits();
    const auto rolledFiles = [&logs] {
        return QDir(logs).entryInfoList({QStringLiteral("myeasylog_*.log")}, QDir::Files, QDir::Name);
    };
    struct Case
    {
        RolledLogLimits limits;
        int files;
        qint64 bytes;
    };
    for (const Case &c : {Case{{3, 0, 0}, 3, 0}, Case{{0, 5000, 0}, 0, 5000}}) {
        setRolledLogLimits(c.limits);
        setLogFileMaxSize(2000);
        for (int i = 0; i < 300; ++i)
            LOG(INFO) << "bounded roll-over line " << i << " end";
        setLogFileMaxSize(10000000);
        el::Loggers::flushAll();
        const QFileInfoList rolled = rolledFiles();
        QVERIFY(!rolled.isEmpty());
        if (c.files > 0)
            QCOMPARE(rolled.size(), c.files);
        qint64 total = 0;
        for (const QFileInfo &file : rolled)
            total += file.size();
        if (c.bytes > 0)
            QVERIFY2(total <= c.bytes && total > c.bytes - 2200, qPrintable(QString::number(total)));
        // The last lines are still there: in the file being written and the newest rolled ones.
        QString recent = readAll(m_workspace->filePath(QStringLiteral("myeasylog.log")));
        for (const QFileInfo &file : rolled)
            recent += readAll(file.absoluteFilePath());
        QVERIFY(recent.contains(QStringLiteral("bounded roll-over line 299 end")));
        QVERIFY(recent.contains(QStringLiteral("bounded roll-over line 280 end")));
    }
    setRolledLogLimits(saved);
}

// Hot paths skip building a line's text when logLevelOn says the level is off: it must say so
// exactly when the writer would drop the line, and follow a reconfiguration.
void TestLogging::levelSwitch()
{
    el::Logger *logger = el::Loggers::getLogger("default");
    const el::Configurations saved = *logger->configurations();
    QVERIFY(logLevelOn(el::Level::Info));
    QVERIFY(logLevelOn(el::Level::Error));

    el::Configurations infoOff = saved;
    infoOff.set(el::Level::Info, el::ConfigurationType::Enabled, "false");
    reconfigureDefaultLogger(infoOff);
    {
        LogCapture log;
        QVERIFY(!logLevelOn(el::Level::Info));
        QVERIFY(logLevelOn(el::Level::Error));
        LOG(INFO) << "dropped";
        LOG(ERROR) << "kept";
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().at(0).endsWith(QStringLiteral("kept")));
    }

    reconfigureDefaultLogger(saved);
    QVERIFY(logLevelOn(el::Level::Info));

    // An error wakes the flush thread at once: a reconfiguration right behind it must not run
    // beside its flush (the sanitizer build reads freed memory otherwise).
    for (int i = 0; i < 1000; ++i) {
        LOG(ERROR) << "wakes the flush " << i;
        reconfigureDefaultLogger(i % 2 ? saved : infoOff);
    }
    reconfigureDefaultLogger(saved);
}

void TestLogging::cleanupTestCase()
{
    m_workspace.reset();
}

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_mrvlogging.moc"
