#include "platform/monotonicwait.h"
#include "platform/programversion.h"
#include "platform/settingsstore.h"
#include "platform/textcodec.h"
#include "support/testworkspace.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void gbkRoundTrip_data();
    void gbkRoundTrip();
    void versionComesFromTheBuild();
    void waitKeepsEventsFlowing();
    void settingsLiveInTheWorkspace();
    void settingsSkipWritesThatChangeNothing();
};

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

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
