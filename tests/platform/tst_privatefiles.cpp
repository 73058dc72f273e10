// The terminal's files hold account names, orders and the user's choices: whether a file is new or
// was left readable by all by an earlier version, the terminal keeps it for its user only.
#include "db/mrvlocaldbmanager.h"
#include "platform/privatefiles.h"
#include "platform/settingsstore.h"
#include "support/testworkspace.h"
#include "util/mrvlogging.h"

#include <easylogging++.h>

#include <QFile>
#include <QtTest>

#include <sys/stat.h>

class TestPrivateFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void filesAreTheUsersOnly_data();
    void filesAreTheUsersOnly();
    void newFilesOfTheProcess();
};

namespace {

constexpr QFileDevice::Permissions othersAndGroup = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                   | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                   | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

void TestPrivateFiles::initTestCase()
{
    // The machine's usual mask: files are made readable by all unless the terminal says otherwise.
    ::umask(022);
}

namespace {

enum class Writer { Log, Store, Settings };

void write(Writer writer)
{
    switch (writer) {
    case Writer::Log:
        QVERIFY(initLogging(0, nullptr));
        LOG(WARNING) << "private files";
        break;
    case Writer::Store:
        QCOMPARE(MRVLocalDBManager::instance()->dbInit(), 1);
        break;
    case Writer::Settings:
        QVERIFY(SettingsStore::setValue(QStringLiteral("login_user"), QStringLiteral("alice")));
        break;
    }
}

} // namespace

void TestPrivateFiles::filesAreTheUsersOnly_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<QString>("name"); // in the workspace; empty: the settings file
    QTest::addColumn<bool>("leftByAnEarlierVersion");
    // The log is set up once per process: its row runs once, over a file an earlier run left.
    QTest::newRow("log file") << int(Writer::Log) << QStringLiteral("myeasylog.log") << true;
    QTest::newRow("local store, new") << int(Writer::Store) << QStringLiteral("config.db") << false;
    QTest::newRow("local store, earlier") << int(Writer::Store) << QStringLiteral("config.db") << true;
    QTest::newRow("settings, new") << int(Writer::Settings) << QString() << false;
    QTest::newRow("settings, earlier") << int(Writer::Settings) << QString() << true;
}

void TestPrivateFiles::filesAreTheUsersOnly()
{
    QFETCH(int, writer);
    QFETCH(QString, name);
    QFETCH(bool, leftByAnEarlierVersion);
    TestWorkspace workspace;
    const QString path = name.isEmpty() ? SettingsStore::fileName() : workspace.filePath(name);
    if (leftByAnEarlierVersion) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.close();
        QVERIFY(earlier.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                       | QFileDevice::ReadOther));
    }
    write(Writer(writer));
    QVERIFY(QFile::exists(path));
    QCOMPARE(int(QFile(path).permissions() & othersAndGroup), 0);
}

void TestPrivateFiles::newFilesOfTheProcess()
{
    // What the program sets first: the files a library makes (the store's journal, a rolled log)
    // are the user's too.
    PrivateFiles::restrictNewFiles();
    const mode_t mask = ::umask(022);
    QCOMPARE(int(mask), int(S_IRWXG | S_IRWXO));
}

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
