#include "platform/descriptorlimit.h"
#include "platform/monotonicwait.h"
#include "platform/programversion.h"
#include "platform/settingsstore.h"
#include "platform/textcodec.h"
#include "support/testworkspace.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void gbkRoundTrip_data();
    void gbkRoundTrip();
    void versionComesFromTheBuild();
    void waitKeepsEventsFlowing();
    void waitBlocksInTheEventDispatcher();
    void waitSeesAConditionSetWithoutAnEvent();
    void waitOnAThreadWithoutEvents();
    void settingsLiveInTheWorkspace();
    void cachedSettingsFollowTheStoresChanges();
    void settingsSkipWritesThatChangeNothing();
    void descriptorLimitRisesToTheHardOne();
    void refusedSettingsWritesSaySoAndReadTheDisk();
};

void TestPlatform::descriptorLimitRisesToTheHardOne()
{
    rlimit limit{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max <= 256)
        QSKIP("no finite hard limit above the lowered one");
    rlimit lowered = limit;
    lowered.rlim_cur = 256;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    QCOMPARE(DescriptorLimit::soft(), 256L);
    QCOMPARE(DescriptorLimit::raiseSoftToHard(), long(limit.rlim_max));
    QCOMPARE(DescriptorLimit::soft(), long(limit.rlim_max));
}

void TestPlatform::gbkRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("gbk");
    QTest::newRow("ascii") << QStringLiteral("rb2105") << QByteArray("rb2105");
    QTest::newRow("chinese") << QStringLiteral("豆粕") << QByteArray("\xB6\xB9\xC6\xC9");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestPlatform::gbkRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, gbk);
    QCOMPARE(TextCodec::toGbk(text), gbk);
    QCOMPARE(TextCodec::fromGbk(gbk), text);
    QCOMPARE(TextCodec::fromGbk(gbk.constData()), text);
}

void TestPlatform::versionComesFromTheBuild()
{
    QCOMPARE(ProgramVersion::text(), QStringLiteral(KORVEL_VERSION));
    QVERIFY(ProgramVersion::text().count(QLatin1Char('.')) == 2);
}

void TestPlatform::waitKeepsEventsFlowing()
{
    bool fired = false;
    QTimer::singleShot(10, this, [&fired] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    MonotonicWait::waitMs(60);
    QVERIFY(clock.elapsed() >= 60);
    QVERIFY(fired);
}

// A wait that sleeps between event slices holds every event that arrives meanwhile back by up to the
// sleep (a GUI thread pacing account starts then answers its timers late); it has to wait for them in
// the event dispatcher instead.
void TestPlatform::waitBlocksInTheEventDispatcher()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    QVERIFY(dispatcher);
    int blocks = 0;
    const QMetaObject::Connection counting =
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [&blocks] { ++blocks; });
    MonotonicWait::waitMs(30);
    QVERIFY(blocks > 0);
    blocks = 0;
    QVERIFY(!MonotonicWait::waitUntil(30, [] { return false; }));
    QVERIFY(blocks > 0);
    disconnect(counting);
}

// done() may turn true on another thread that posts nothing to the waiting one: the wait still ends
// soon after, not at its end.
void TestPlatform::waitSeesAConditionSetWithoutAnEvent()
{
    std::atomic<bool> set{false};
    std::thread setter([&set] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        set = true;
    });
    QElapsedTimer clock;
    clock.start();
    const bool done = MonotonicWait::waitUntil(60000, [&set] { return set.load(); });
    setter.join();
    QVERIFY(done);
    QVERIFY(clock.elapsed() < 30000);
}

// A thread that has no event dispatcher (a plain std::thread) still waits its time and sees its
// condition, without asking for timers it cannot have.
void TestPlatform::waitOnAThreadWithoutEvents()
{
    static std::atomic<int> warnings{0};
    warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            ++warnings;
    });
    qint64 waited = -1;
    bool seen = false;
    bool hadDispatcher = true;
    std::thread plain([&] {
        hadDispatcher = QAbstractEventDispatcher::instance() != nullptr;
        QElapsedTimer clock;
        clock.start();
        MonotonicWait::waitMs(20);
        waited = clock.elapsed();
        int asked = 0;
        seen = MonotonicWait::waitUntil(60000, [&asked] { return ++asked == 3; });
    });
    plain.join();
    qInstallMessageHandler(previous);
    QVERIFY(!hadDispatcher);
    QVERIFY(waited >= 20);
    QVERIFY(seen);
    QCOMPARE(warnings.load(), 0);
}

void TestPlatform::settingsLiveInTheWorkspace()
{
    TestWorkspace workspace;
    QVERIFY(workspace.isValid());
    QVERIFY(!SettingsStore::value(QStringLiteral("test/key")).isValid());
    SettingsStore::setValue(QStringLiteral("test/key"), 42);
    QCOMPARE(SettingsStore::value(QStringLiteral("test/key")).toInt(), 42);
    QVERIFY(QFile::exists(workspace.filePath(QStringLiteral("settings/FuturesRurezar.ini"))));
    SettingsStore::remove(QStringLiteral("test/key"));
    QVERIFY(!SettingsStore::value(QStringLiteral("test/key")).isValid());
}

void TestPlatform::cachedSettingsFollowTheStoresChanges()
{
    TestWorkspace workspace;
    const QString key = QStringLiteral("test/cached");
    QVERIFY(!SettingsStore::cachedValue(key).isValid());
    SettingsStore::setValue(key, 300);
    QCOMPARE(SettingsStore::cachedValue(key).toInt(), 300);
    SettingsStore::setValue(key, 500);
    QCOMPARE(SettingsStore::cachedValue(key).toInt(), 500);
    SettingsStore::remove(key);
    QVERIFY(!SettingsStore::cachedValue(key).isValid());
    // A key with a built-in value gives it until stored otherwise.
    const QString port = QStringLiteral("loginMenu/port");
    QCOMPARE(SettingsStore::cachedValue(port), SettingsStore::defaultValue(port));
    SettingsStore::setValue(key, 7);
    QCOMPARE(SettingsStore::cachedValue(key).toInt(), 7);
    // Another folder is another store.
    TestWorkspace other;
    QVERIFY(!SettingsStore::cachedValue(key).isValid());
}

void TestPlatform::settingsSkipWritesThatChangeNothing()
{
    TestWorkspace workspace;
    const QString file = workspace.filePath(QStringLiteral("settings/FuturesRurezar.ini"));
    // Every write replaces the file with a new one: its inode tells whether the disk was touched.
    const auto inode = [&file] {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const QString key = QStringLiteral("loginMenu/port");
    const QVariant builtIn = SettingsStore::defaultValue(key);
    QVERIFY(builtIn.isValid());
    // A value equal to the built-in one is still stored once, so it no longer follows the default.
    SettingsStore::setValue(key, builtIn);
    QVERIFY(QSettings(file, QSettings::IniFormat).contains(key));
    const ino_t written = inode();
    QVERIFY(written != 0);

    SettingsStore::setValue(key, builtIn);
    SettingsStore::remove(QStringLiteral("test/never-written"));
    QCOMPARE(inode(), written);

    SettingsStore::setValue(key, 10087);
    QVERIFY(inode() != written);
    QCOMPARE(SettingsStore::value(key).toInt(), 10087);
    SettingsStore::remove(key);
    QCOMPARE(SettingsStore::value(key), builtIn);
}

void TestPlatform::refusedSettingsWritesSaySoAndReadTheDisk()
{
    TestWorkspace workspace;
    const QString key = QStringLiteral("test/key");
    QVERIFY(SettingsStore::setValue(key, 1));
    // A plain file where the store's folder must be: nothing can be written below it.
    const QString blocked = workspace.filePath(QStringLiteral("blocked"));
    QFile plain(blocked);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    SettingsStore::useFolder(blocked);
    QVERIFY(!SettingsStore::setValue(key, 2));
    // This run reads what the disk holds, as the next start will; a second try is tried again.
    QVERIFY(!SettingsStore::value(key).isValid());
    QVERIFY(!SettingsStore::cachedValue(key).isValid());
    QVERIFY(!SettingsStore::setValue(key, 2));
    QVERIFY(SettingsStore::remove(key)); // nothing stored: nothing to refuse
    SettingsStore::useFolder(workspace.filePath(QStringLiteral("settings")));
    QCOMPARE(SettingsStore::value(key).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
