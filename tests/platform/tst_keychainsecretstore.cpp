/*
 * Runs two checks of the keychain store, first directly and then through the user setting manager,
 * which must keep the login password out of its files. initTestCase brings up the session and puts
 * either an empty text or the reason for its failure in m_skipReason, and both tests skip when a
 * reason is there. The bus has to come first, as the keyring daemon and this process need its
 * address; cleanupTestCase stops the two processes in reverse order.
 */
#include "service/mrvusersettingmanager.h"
#include "platform/keychainsecretstore.h"
#include "platform/settingsstore.h"
#include "support/testworkspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Runs the keychain store against a real Secret Service: a private D-Bus session with a keyring
// daemon, both started here and ended by the test, so the desktop's own keyring is never touched.
class TestKeychainSecretStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void secretsRoundTripThroughTheKeyring();
    void settingsKeepThePasswordInTheKeyring();

private:
    QString startSession();
    void stop(QProcess &process);

    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_skipReason;
    // The process number keeps the entries of one run apart from those of another.
    const QString m_service = QStringLiteral("KorvelTest-%1").arg(QCoreApplication::applicationPid());
};

// Returns an empty text once the Secret Service is on the bus, otherwise the first reason that
// stopped the start. Processes already running at that point are left to cleanupTestCase.
QString TestKeychainSecretStore::startSession()
{
    const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyringDaemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (busDaemon.isEmpty() || keyringDaemon.isEmpty())
        return QStringLiteral("dbus-daemon or gnome-keyring-daemon is not installed (scripts/test installs them)");
    if (!m_home.isValid())
        return QStringLiteral("no temporary folder");

    QDir home(m_home.path());
    home.mkpath(QStringLiteral("run"));
    // A runtime folder is expected to be open to its owner alone.
    QFile::setPermissions(home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With home and data folders inside m_home, the keyring's files land there and go away with
    // the temporary folder.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.remove(QStringLiteral("DISPLAY"));

    m_bus.setProcessEnvironment(env);
    // --nofork keeps the daemon our child so that stop can end it, and --print-address=1 sends the
    // address to standard output, which the loop below reads.
    m_bus.start(busDaemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(5000))
        return QStringLiteral("dbus-daemon did not start: %1").arg(m_bus.errorString());
    QByteArray address;
    QDeadlineTimer busDeadline(5000);
    // The address can arrive in pieces, so reading goes on until its newline; it gives up after 5
    // seconds or when the daemon exits.
    while (!address.contains('\n') && !busDeadline.hasExpired() && m_bus.state() == QProcess::Running) {
        m_bus.waitForReadyRead(100);
        address += m_bus.readAllStandardOutput();
    }
    address = address.trimmed();
    if (address.isEmpty())
        return QStringLiteral("dbus-daemon printed no address: %1").arg(QString::fromLocal8Bit(m_bus.readAllStandardError()));

    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address));
    m_keyring.setProcessEnvironment(env);
    m_keyring.start(keyringDaemon, {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                                    QStringLiteral("--foreground")});
    if (!m_keyring.waitForStarted(5000))
        return QStringLiteral("gnome-keyring-daemon did not start: %1").arg(m_keyring.errorString());
    // The login keyring is created with this password and left unlocked.
    m_keyring.write("korvel-test");
    // The daemon reads the password up to the end of its input, so it would keep waiting without
    // this.
    m_keyring.closeWriteChannel();

    // This process and libsecret talk to the private bus from now on.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // A named connection just for the probe, apart from the process-wide session bus; it is
    // dropped on both ways out of the loop.
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("korvel-probe"));
    QDeadlineTimer serviceDeadline(10000);
    // A started process may not have claimed its name on the bus yet, so this polls for it, for
    // about 10 seconds at most.
    while (!bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value()) {
        if (serviceDeadline.hasExpired() || m_keyring.state() != QProcess::Running) {
            QDBusConnection::disconnectFromBus(QStringLiteral("korvel-probe"));
            return QStringLiteral("the keyring daemon did not offer the Secret Service: %1")
                .arg(QString::fromLocal8Bit(m_keyring.readAllStandardError()));
        }
        QTest::qWait(50);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("korvel-probe"));
    return QString();
}

void TestKeychainSecretStore::initTestCase()
{
    m_skipReason = startSession();
    if (!m_skipReason.isEmpty())
        qWarning("No Secret Service for this test, skipping: %s", qPrintable(m_skipReason));
}

void TestKeychainSecretStore::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // Three seconds to end by itself, then kill.
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

void TestKeychainSecretStore::cleanupTestCase()
{
    // The keyring goes first, while the bus it is connected to still runs.
    stop(m_keyring);
    stop(m_bus);
}

void TestKeychainSecretStore::secretsRoundTripThroughTheKeyring()
{
    if (!m_skipReason.isEmpty())
        QSKIP(qPrintable(m_skipReason));
    KeychainSecretStore store(m_service);
    // A missing entry counts as success with an empty result, so the old text must be cleared, not
    // left in place.
    QString secret = QStringLiteral("stale");
    QVERIFY2(store.read(QStringLiteral("missing"), &secret), qPrintable(store.errorText()));
    QVERIFY(secret.isEmpty());

    QVERIFY2(store.write(QStringLiteral("login_password"), QStringLiteral("初值&1")), qPrintable(store.errorText()));
    // The second write must replace the first; the text outside ASCII also checks the encoding.
    QVERIFY(store.write(QStringLiteral("login_password"), QStringLiteral("第二个 pass")));
    QVERIFY(store.read(QStringLiteral("login_password"), &secret));
    QCOMPARE(secret, QStringLiteral("第二个 pass"));

    // Another client of the same keyring sees it: the secret really left this process.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("secret-tool"));
    if (!tool.isEmpty()) {
        QProcess lookup;
        // The entry is found with the store's service name as the server attribute and the key as
        // user.
        lookup.start(tool, {QStringLiteral("lookup"), QStringLiteral("server"), m_service, QStringLiteral("user"),
                            QStringLiteral("login_password")});
        QVERIFY(lookup.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(lookup.readAllStandardOutput()).trimmed(), QStringLiteral("第二个 pass"));
    }

    QVERIFY(store.remove(QStringLiteral("login_password")));
    // Removing an entry that is already gone succeeds too.
    QVERIFY(store.remove(QStringLiteral("login_password")));
    QVERIFY(store.read(QStringLiteral("login_password"), &secret));
    QVERIFY(secret.isEmpty());
}

void TestKeychainSecretStore::settingsKeepThePasswordInTheKeyring()
{
    if (!m_skipReason.isEmpty())
        QSKIP(qPrintable(m_skipReason));
    TestWorkspace ws;
    MRVUserSettingManager *settings = MRVUserSettingManager::instance();
    settings->setSecretStore(std::make_unique<KeychainSecretStore>(m_service));
    settings->setSaveLoginUserPassword(true);
    settings->setLoginUser(QStringLiteral("alice"));
    QVERIFY(settings->setLoginPassword(QStringLiteral("in-the-keyring")));
    QCOMPARE(settings->getLoginPassword(), QStringLiteral("in-the-keyring"));
    // Also without waiting, as the login dialog reads it.
    QObject context;
    QString later = QStringLiteral("none yet");
    // later may change only when the event loop runs: the check right after still finds the old
    // text, and QTRY_COMPARE then lets the answer in.
    settings->readLoginPasswordLater(&context, [&later](const QString &password) { later = password; });
    QCOMPARE(later, QStringLiteral("none yet"));
    QTRY_COMPARE(later, QStringLiteral("in-the-keyring"));

    QDirIterator it(ws.filePath(QStringLiteral("settings")), QDir::Files, QDirIterator::Subdirectories);
    // Without at least one file the search below would pass with nothing examined.
    QVERIFY(it.hasNext());
    while (it.hasNext()) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("in-the-keyring"));
    }
    QVERIFY(settings->setLoginPassword(QString()));
    QVERIFY(settings->getLoginPassword().isEmpty());
}

QTEST_GUILESS_MAIN(TestKeychainSecretStore)
#include "tst_keychainsecretstore.moc"
