#include "platform/monotonicwait.h"
#include "platform/programversion.h"
#include "platform/settingsstore.h"
#include "platform/textcodec.h"
#include "support/testworkspace.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void gbkRoundTrip_data();
    void gbkRoundTrip();
    void versionComesFromTheBuild();
    void waitKeepsEventsFlowing();
    void settingsLiveInTheWorkspace();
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

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
