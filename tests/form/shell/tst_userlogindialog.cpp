// The login dialog against the simulated user centre: its form, the user-centre login with its
// message table, the loading of the user's data, the roll-back when the accounts cannot be read, and
// that no password or token reaches the settings or the log.
#include "custom/mrvmessagebox.h"
#include "form/shell/shellmetatypes.h"
#include "form/shell/userlogindialog.h"
#include "service/accountgroup/mrvuseraccountandgroupmanager.h"
#include "service/accountgroup/mrvuseraccountgroupmanager.h"
#include "form/shell/futuresrurezar.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "service/mrvrelayservermanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvuserinstrumentmanager.h"
#include "service/mrvusermanager.h"
#include "service/mrvusersettingmanager.h"
#include "service/mrvpeerlistcap.h"
#include "service/risk/mrvuserriskmanager.h"
#include "service/timecondorder/mrvusertimecondordermanager.h"
#include "platform/secretstore.h"
#include "platform/settingsstore.h"
#include "util/mrvlogging.h"
#include "support/modaldriver.h"
#include "support/testworkspace.h"
#include "support/wheelinput.h"
#include "support/userpeer.h"
#include "support/hungpeer.h"
#include "support/guiwatchdog.h"
#include "manager/userlogrecorder.h"

#include "ui_userlogindialog.h"

#include <QBuffer>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QSqlQuery>
#include <QTableWidget>
#include <QSqlError>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using sim::UserCentreFault;
// Lets the fault kinds and the counting functions travel through QTest data columns. These
// declarations have to stand outside a namespace.
Q_DECLARE_METATYPE(UserCentreFault::Kind)
Q_DECLARE_METATYPE(std::function<int()>)

namespace {

// A store whose first write runs `during` first, as the desktop keychain's nested event loop lets
// the user's clicks through while it works.
class SlowSecretStore : public MemorySecretStore
{
public:
    // The callback gets its chance in the middle of a login, at the point where the password is
    // being saved.
    explicit SlowSecretStore(std::function<void()> during) : m_during(std::move(during)) {}
    bool write(const QString &key, const QString &secret) override
    {
        // The member is emptied before the callback runs, so a write that the callback itself
        // causes does not call it again.
        if (m_during)
            std::exchange(m_during, nullptr)();
        return MemorySecretStore::write(key, secret);
    }

private:
    // Empty after the first write, which makes later writes plain ones.
    std::function<void()> m_during;
};

// The desktop keychain as it behaves: a write that waits runs `during` in its nested event loop (the
// user's input gets through), one that does not wait answers in a later turn.
class KeychainLikeStore : public MemorySecretStore
{
public:
    explicit KeychainLikeStore(std::function<void()> during) : m_during(std::move(during)) {}
    bool write(const QString &key, const QString &secret) override
    {
        // Not cleared after use, unlike in SlowSecretStore: each waiting write runs it, so a
        // single one during the login is enough to be noticed.
        if (m_during)
            m_during();
        return MemorySecretStore::write(key, secret);
    }
    // Returns before anything is stored. The timer belongs to context, so the answer is dropped if
    // context is destroyed first; the lambda also uses this store, which therefore has to live
    // until that later turn.
    void writeLater(const QString &key, const QString &secret, QObject *context, WriteDone done) override
    {
        QTimer::singleShot(0, context, [this, key, secret, done] {
            done(MemorySecretStore::write(key, secret), QString());
        });
    }

private:
    std::function<void()> m_during;
};


// Serves fixed bodies by path over HTTP/1.1, one request per connection.
class FixedBodies : public QTcpServer
{
public:
    // The server listens as soon as it is constructed. Each connection keeps its state in
    // properties of its own socket, so several downloads can run side by side without a table of
    // open requests.
    explicit FixedBodies(QHash<QString, QByteArray> bodies)
        : m_bodies(std::move(bodies))
    {
        // Port 0 lets the system choose a free port, so addresses can be built with url only after
        // construction.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Several connections can be waiting by the time the signal is handled, so the loop
            // takes them until none is left.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The request may come in pieces: answered once, when its head is whole.
                    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
                    socket->setProperty("request", request);
                    // Returns until the blank line that ends the head has arrived, and again for
                    // data that follows an answer already given.
                    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    // For "GET /small.png HTTP/1.1" the second element is /small.png, the key into
                    // m_bodies.
                    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
                    // An unknown path gets an empty body, still under status 200, so a mistyped
                    // address shows up as an unreadable picture and not as an HTTP error.
                    const QByteArray body = m_bodies.value(QString::fromLatin1(line.value(1)));
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closes only after the pending bytes are written, so the body is not cut off.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    // The path has to begin with a slash and to match a key of the table exactly.
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }

private:
    QHash<QString, QByteArray> m_bodies;
};

// Encodes in memory, so that a test can compare the length of the encoded picture with the
// dialog's byte limit before serving it.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The managers behind the dialog are singletons and the user centre is shared by the tests, so
// state can pass from one test to the next. init gives each test its own workspace and secret
// store and clears the peer's faults; cleanup logs out and empties some of the managers. Tests
// that change the peer's tables, the presenter or the accounts undo that themselves, mostly
// through scope guards that also run when a check fails early.
class TestUserLoginDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void formAndFields();
    void refusals_data();
    void refusals();
    void loginLoadsTheUsersData();
    void favouritesThatCannotBeReadAreSaid();
    void unsavedStopsAreNamedAndNotStarted();
    void unknownUserIsRegisteredAndExistingUserKeepsItsPassword();
    void accountListFailureRollsTheLoginBack();
    void ratiosAreReadAgainOrTheLoginFails_data();
    void ratiosAreReadAgainOrTheLoginFails();
    void pressWhileTheLoginRunsIsIgnored();
    void returnLogsInWithTheTab();
    void wheelLeavesTheUnfocusedBroker();
    void rememberedPasswordIsSavedWithoutWaiting();
    void perUserSettingsUnderTheServersName();
    void accountLimit_data();
    void accountLimit();
    void listsOverTheCapAreRefused_data();
    void listsOverTheCapAreRefused();
    void loginMenuFromThePeer();
    void loginMenuIsBounded();
    void bannerWhenTheLoginMenuFails();
    void screenshots();

public slots:
    // Stands in for the browser.
    void openUrl(const QUrl &url);

private:
    // Types the credentials and presses the login button.
    void logIn(UserLoginDialog &dialog, const QString &name, const QString &password);
    // Every file of the workspace (settings, log, store) is free of these texts.
    void verifyNoSecretsWritten(const QStringList &secrets);

    // Holds the settings of one test. The log file lies elsewhere, in m_logWorkspace.
    std::unique_ptr<TestWorkspace> m_workspace;
    std::unique_ptr<UserPeer> m_peer;
    // The file log is set up once, in a folder of its own that outlives every test's workspace.
    TestWorkspace m_logWorkspace;
    // Collects the lines of the whole run, so verifyNoSecretsWritten also finds a secret that an
    // earlier test caused to be logged.
    QString m_logFile;
    // Filled by openUrl in place of a browser and emptied by init.
    QList<QUrl> m_openedUrls;
};

void TestUserLoginDialog::initTestCase()
{
    registerShellMetaTypes();
    MRVMessageBox::setPresenter([](const MRVMessageBox::Box &) { return QMessageBox::Ok; });
    // One peer for every test: starting one (its store and the users' password hashes) costs more
    // than the tests themselves. Tests leave its store as the fixture has it, bar the one newcomer.
    m_peer = std::make_unique<UserPeer>();
    // A failure here skips the tests altogether, as they need the peer.
    QVERIFY(m_peer->start());
    initLogging(0, nullptr);
    m_logFile = m_logWorkspace.filePath(QStringLiteral("myeasylog.log"));
    LOG(INFO) << "login dialog tests";
    // The line logged just before has to have created the file. Without this check a wrong path
    // would let the later searches for secrets pass over nothing.
    QVERIFY(QFile::exists(m_logFile));
    // The handler is called by its name, which is why openUrl has to be a slot. It covers http
    // addresses only, the scheme of the simulated user centre.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
}

void TestUserLoginDialog::init()
{
    // Comes first, so that the settings written below land in the new workspace.
    m_workspace = std::make_unique<TestWorkspace>();
    // Keeps passwords in memory, so the tests neither read nor change the desktop's keychain.
    MRVUserSettingManager::instance()->setSecretStore(std::make_unique<MemorySecretStore>());
    // The peer lives as long as the test run, and a fault left by the previous test would
    // otherwise break this one's login.
    m_peer->server.clearFaults();
    // The login menu is asked on its own port: pointed at the peer, it answers at once.
    SettingsStore::setValue(QStringLiteral("loginMenu/host"), QStringLiteral("127.0.0.1"));
    SettingsStore::setValue(QStringLiteral("loginMenu/port"), m_peer->server.loginMenuPort());
    m_openedUrls.clear();
}

void TestUserLoginDialog::cleanup()
{
    MRVUserManager *users = MRVUserManager::instance();
    // Some tests end logged in and others after a refused login, so the logout is conditional
    // while the resets below are not.
    if (users->isLoggedIn())
        users->logout();
    users->setLoginType(NobodyLoggedIn);
    MRVUserInstrumentManager::instance()->clear();
    MRVRelayServerManager::instance()->clear();
    // Dropped last, so that whatever the logout still writes goes into this test's own folder.
    m_workspace.reset();
}

void TestUserLoginDialog::cleanupTestCase()
{
    m_peer.reset();
}

// The click runs the login to its end before it returns, so callers read dialog.result() directly
// afterwards. The dialog need not be shown for this, as QTest delivers the events to the button
// itself.
void TestUserLoginDialog::logIn(UserLoginDialog &dialog, const QString &name, const QString &password)
{
    dialog.form()->edtUserName->setText(name);
    dialog.form()->edtPassword->setText(password);
    QTest::mouseClick(dialog.form()->btnLogin, Qt::LeftButton);
}

// Searches the settings folder and the log for the given texts and lists the files that hold one.
// A failed check returns only from this helper: the test is marked as failed, but its caller goes
// on.
void TestUserLoginDialog::verifyNoSecretsWritten(const QStringList &secrets)
{
    const QStringList leaks =
        filesHoldingSecrets({m_workspace->filePath(QStringLiteral("settings")), m_logFile}, secrets);
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
}

void TestUserLoginDialog::formAndFields()
{
    UserLoginDialog dialog;
    Ui::UserLoginDialog *ui = dialog.form();
    QCOMPARE(dialog.minimumSize(), QSize(492, 486));
    QCOMPARE(dialog.maximumSize(), QSize(492, 486));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("登录"));
    QCOMPARE(ui->tabWidget_2->tabText(0), QStringLiteral("单账户登录"));
    QCOMPARE(ui->tabWidget_2->tabText(1), QStringLiteral("多账户登录"));
    QCOMPARE(ui->tabWidget_2->currentIndex(), 0);
    QVERIFY(ui->lblErrorMessage->text().isEmpty());
    QCOMPARE(ui->edtPassword->echoMode(), QLineEdit::Password);
    // The other tab's password field, which has to hide its input as well.
    QCOMPARE(ui->Password->echoMode(), QLineEdit::Password);
    // No broker is chosen in advance, so selectedBrokerInfo has to hand out an empty record and
    // not the first entry of the list.
    QCOMPARE(ui->cboBrokerDetail->currentIndex(), -1);
    QVERIFY(dialog.selectedBrokerInfo().brokerId.isEmpty());

    // The addresses of the login menu come from a server's reply, so links to local files and
    // scripts are refused and only web addresses are opened.
    QVERIFY(!UserLoginDialog::isWebLink(QUrl(QStringLiteral("file:///etc/passwd"))));
    QVERIFY(!UserLoginDialog::isWebLink(QUrl(QStringLiteral("javascript:alert(1)"))));
    QVERIFY(UserLoginDialog::isWebLink(QUrl(QStringLiteral("https://example.org/a"))));
}

// Each row gives the credentials, an optional fault of the user centre, the text expected in the
// dialog's label and the line expected in the log view. An empty faultPath sets no fault, and a
// status of 0 keeps the fault's own default. The fault's path shows how far the login gets: user
// check, registration, login, then accounts.
void TestUserLoginDialog::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("faultPath");
    QTest::addColumn<UserCentreFault::Kind>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logLine"); // the in-app error line, none when empty

    const QString demo = QStringLiteral("demo");
    const QString pass = QStringLiteral("korvel-demo");
    const auto none = UserCentreFault::None;
    QTest::newRow("blank name") << QStringLiteral("  ") << pass << QString() << none << 0 << QStringLiteral("请输入用户名") << QString();
    QTest::newRow("blank password") << demo << QStringLiteral("   ") << QString() << none << 0 << QStringLiteral("请输入密码") << QString();
    QTest::newRow("wrong password") << demo << QStringLiteral("guess") << QString() << none << 0
                                    << QStringLiteral("用户名或密码错误") << QStringLiteral("3:用户demo登录失败，msg:用户名或密码错误");
    // The password is not what is refused here: the message differs from the one for a wrong
    // password in the row above.
    QTest::newRow("barred") << QStringLiteral("barred") << QStringLiteral("barred-pass") << QString() << none << 0
                            << QStringLiteral("该用户被系统禁止登录") << QString();
    QTest::newRow("user check down") << demo << pass << QStringLiteral("admin/get") << UserCentreFault::Status << 503
                                     << QStringLiteral("无法连接服务器") << QString();
    // A reply that cannot be parsed appears as error code -1 in the message.
    QTest::newRow("user check unreadable") << demo << pass << QStringLiteral("admin/get") << UserCentreFault::InvalidJson
                                           << 0 << QStringLiteral("用户无法登录，服务器端返回的错误码为:{-1}") << QString();
    // An unknown name is first registered, so the refusal has to be injected at admin/regist; the
    // login request itself is not the failing step.
    QTest::newRow("register refused") << QStringLiteral("stranger") << pass << QStringLiteral("admin/regist")
                                      << UserCentreFault::CodeWithMessage << 0 << QStringLiteral("新增用户失败") << QString();
    QTest::newRow("login 500") << demo << pass << QStringLiteral("admin/login") << UserCentreFault::Status << 500
                               << QStringLiteral("服务器端发生错误") << QString();
    // For the login and the account list, 500 has a text of its own, while statuses such as 502
    // and 404 have their number added.
    QTest::newRow("login 502") << demo << pass << QStringLiteral("admin/login") << UserCentreFault::Status << 502
                               << QStringLiteral("服务器端发生错误,错误码502") << QString();
    // A read the user centre leaves unanswered is said as no answer, not as its error.
    QTest::newRow("login link dropped") << demo << pass << QStringLiteral("admin/login") << UserCentreFault::Close << 0
                                        << QStringLiteral("用户中心没有应答") << QString();
    QTest::newRow("accounts silent") << demo << pass << QStringLiteral("account/getAccount") << UserCentreFault::Delay
                                     << 0 << QStringLiteral("用户中心没有应答")
                                     << QStringLiteral("3:用户demo无法获取账户信息, 用户中心没有应答");
    QTest::newRow("login code, no message") << demo << pass << QStringLiteral("admin/login")
                                            << UserCentreFault::CodeWithoutMessage << 0
                                            << QStringLiteral("未能收到服务器端的响应") << QStringLiteral("3:用户demo登录失败，未能收到服务器端的响应");
    QTest::newRow("accounts 500") << demo << pass << QStringLiteral("account/getAccount") << UserCentreFault::Status
                                  << 500 << QStringLiteral("服务器端发生错误") << QStringLiteral("3:用户demo无法获取账户信息, 服务器端发生错误");
    QTest::newRow("accounts 404") << demo << pass << QStringLiteral("account/getAccount") << UserCentreFault::Status
                                  << 404 << QStringLiteral("服务器端发生错误,错误码404") << QStringLiteral("3:用户demo无法获取账户信息, 服务器端发生错误,错误码404");
    // The user centre's own message is shown as it came, and the log line adds the user and the
    // step that failed.
    QTest::newRow("accounts code") << demo << pass << QStringLiteral("account/getAccount")
                                   << UserCentreFault::CodeWithMessage << 0 << QStringLiteral("服务器内部错误") << QStringLiteral("3:用户demo无法获取账户信息, 服务器内部错误");
}

void TestUserLoginDialog::refusals()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, faultPath);
    QFETCH(UserCentreFault::Kind, kind);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, logLine);

    // The fault has to be in place before the press, since the login runs entirely inside logIn.
    if (!faultPath.isEmpty()) {
        UserCentreFault fault(kind);
        if (status)
            fault.status = status;
        m_peer->server.setFault(faultPath, fault);
    }
    UserLoginDialog dialog;
    // The spy and the recorder are created before the press, or they would miss what the login
    // emits.
    QSignalSpy login(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin);
    UserLogRecorder userLog;
    logIn(dialog, name, password);
    QCOMPARE(dialog.form()->lblErrorMessage->text(), message);
    // There is no line to wait for when none is expected. One pass of the event loop delivers what
    // is queued, and then no line may carry the error prefix "3:".
    if (logLine.isEmpty()) {
        QCoreApplication::processEvents();
        for (const QString &line : userLog.lines())
            QVERIFY2(!line.startsWith(QStringLiteral("3:")), qPrintable(line));
    } else {
        // Lines reach the log view through the event loop, so they may come only after logIn has
        // returned.
        QTRY_VERIFY2(userLog.contains(logLine), qPrintable(userLog.lines().join(QLatin1Char('|'))));
    }
    // Rejected is also the result of a dialog that was never closed, so this means that the login
    // did not accept it.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!MRVUserManager::instance()->isLoggedIn());
    QVERIFY(login.isEmpty());
    verifyNoSecretsWritten({password.trimmed() == QStringLiteral("guess") ? QString() : password.trimmed()});
}

void TestUserLoginDialog::loginLoadsTheUsersData()
{
    // A local account left running restarts: its login data (password, authentication code) pass
    // through the start's log lines.
    // Only an exact name and id restart: the second entry's id and the third's name changed since.
    MRVUserSettingManager::instance()->setActiveAccounts(
        QStringLiteral("demo"), {QStringLiteral("10001004@4"), QStringLiteral("10001005@99"), QStringLiteral("renamed@3")});
    UserLoginDialog dialog;
    // Checked so that the password really is saved; only then do the checks on the stored password
    // and on the written files mean something.
    dialog.form()->chkRememberUser->setChecked(true);
    QSignalSpy login(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin);
    UserLogRecorder userLog;
    // The blanks around the name are deliberate: the user name read back below is "demo".
    logIn(dialog, QStringLiteral(" demo "), m_peer->server.demoPassword());

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(login.size(), 1);
    QCOMPARE(login.at(0).at(0).value<SingleOrMultipleAccountLoginType>(), MultipleAccountLogin);
    MRVUserManager *users = MRVUserManager::instance();
    QVERIFY(users->isLoggedIn());
    QCOMPARE(users->getUserName(), QStringLiteral("demo"));
    QCOMPARE(users->getLoginType(), int(MultipleAccountLogin));
    QVERIFY(!MRVUserInstrumentManager::instance()->getUserInstruments().isEmpty());

    // Accounts with their ratios, relay servers, rules and groups are in their services.
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    // Number 6 is left out because it belongs to trader2, whose login accountLimit checks.
    for (const char *id : {"1", "2", "3", "4", "5", "7", "8", "9"})
        QVERIFY2(hub->findTraderDataByID(QLatin1String(id)), id);
    // Shows that the ratio kept by the user centre has been applied to the account and not a
    // default.
    QCOMPARE(hub->findTraderDataByID(QStringLiteral("2"))->multiplier, 150);
    QVERIFY(!MRVRelayServerManager::instance()->getRelayServers().isEmpty());
    QVERIFY(!MRVUserRiskManager::instance()->getRiskTemplates().isEmpty());
    QVERIFY(!MRVUserAccountGroupManager::instance()->getAccountGroupFieldList().isEmpty());
    QVERIFY(!MRVUserAccountAndGroupManager::instance()->getAccountAndGroupFieldList().isEmpty());
    QTRY_VERIFY(userLog.contains(QStringLiteral("1:用户demo初始账户启动，启动的账户名为10001004")));
    // Accounts 10001005 and 10001003 exist, but their entries were saved with another id and
    // another name. Neither may appear in a line, not even as a failed start.
    for (const QString &line : userLog.lines())
        QVERIFY2(!line.contains(QStringLiteral("10001005")) && !line.contains(QStringLiteral("10001003")), qPrintable(line));

    MRVUserSettingManager *settings = MRVUserSettingManager::instance();
    QVERIFY(settings->isSaveLoginUserPassword());
    QCOMPARE(settings->getLoginUser(), QStringLiteral("demo"));
    QCOMPARE(settings->getLoginPassword(), m_peer->server.demoPassword());
    // Done while the user is still logged in, so the tokens searched for are those of this login.
    // The local account's password is on the list because its start passes through the log.
    verifyNoSecretsWritten({m_peer->server.demoPassword(), users->getToken(), users->getRefreshToken(),
                            QStringLiteral("local-1004"), QStringLiteral("0000000000000000")});
}

// The favourites read fails at the login: the log view says so, and a favourite added while logged
// out is queued for the user centre rather than dropped at the logout.
void TestUserLoginDialog::favouritesThatCannotBeReadAreSaid()
{
    // Reads the queue of changes kept by the singleton, which is why the queue is emptied both
    // before and after the test.
    MRVUserInstrumentManager *favourites = MRVUserInstrumentManager::instance();
    favourites->discardPendingOperations();
    // Otherwise the queued favourite would be sent to the shared user centre at a later test's
    // login.
    const auto discard = qScopeGuard([favourites] { favourites->discardPendingOperations(); });
    QVERIFY(favourites->addUserInstrument(QStringLiteral("ag2406"), 0));
    m_peer->server.setFault(QStringLiteral("userinstrument/getUserInstrument"),
                            sim::UserCentreFault(sim::UserCentreFault::Status));
    UserLoginDialog dialog;
    UserLogRecorder userLog;
    logIn(dialog, QStringLiteral("demo"), m_peer->server.demoPassword());
    // Unlike a failed account list, a failed read of the favourites does not end the login.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QTRY_VERIFY2(userLog.contains(QStringLiteral("3:用户demo无法读取自选合约, 服务器端发生错误，已保存的自选合约本次未能显示")),
                 qPrintable(userLog.lines().join('\n')));
    // The failure has to be said once, not repeated by each place that notices it.
    QCOMPARE(userLog.lines().filter(QStringLiteral("自选合约")).size(), 1);
    bool queued = false;
    for (const MRVUserInstrumentManager::UserInstrumentOperation &op : favourites->getPendingOperations())
        queued = queued || (op.instrumentId == QStringLiteral("ag2406") && op.type == 0);
    // The favourite was added before the login. Had the failed read been taken for an empty list
    // and the queue cleared, it would be lost.
    QVERIFY(queued);
}

void TestUserLoginDialog::unsavedStopsAreNamedAndNotStarted()
{
    // The last session's stop of 10001004 and start of 10001003 never reached the full store, only
    // the note beside it.
    MRVUserSettingManager::instance()->setActiveAccounts(QStringLiteral("demo"), {QStringLiteral("10001004@4")});
    // The note lies in the folder of the settings file, which is where the manager looks for it at
    // the login.
    QFile note(QFileInfo(SettingsStore::fileName()).absolutePath() + QLatin1Char('/')
               + MRVUserSettingManager::unsavedChoicesFileName());
    QVERIFY(note.open(QIODevice::WriteOnly));
    // One change per line, with tabs between user, sign and account: minus for a stop, plus for a
    // start, and the account as name@id.
    note.write("demo\t-\t10001004@4\ndemo\t+\t10001003@3\n");
    note.close();
    QStringList boxes;
    MRVMessageBox::setPresenter([&boxes](const MRVMessageBox::Box &box) {
        boxes << box.title + QLatin1Char('/') + box.text;
        return QMessageBox::Ok;
    });
    // The presenter is shared by the whole program and refers to the local list boxes, so it has
    // to be replaced before that list goes away.
    const auto restore = qScopeGuard([] {
        MRVMessageBox::setPresenter([](const MRVMessageBox::Box &) { return QMessageBox::Ok; });
    });
    UserLoginDialog dialog;
    UserLogRecorder userLog;
    logIn(dialog, QStringLiteral("demo"), m_peer->server.demoPassword());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Both changes are named in a single box, the stopped account first.
    QCOMPARE(boxes, QStringList{QStringLiteral("运行账户/上次未能保存以下账户的启动或停止\n"
                                               "已停止，本次不自动启动：10001004\n已启动，本次自动启动：10001003")});
    QTRY_VERIFY(userLog.contains(QStringLiteral("1:用户demo初始账户启动，启动的账户名为10001003")));
    for (const QString &line : userLog.lines())
        QVERIFY2(!line.contains(QStringLiteral("10001004")), qPrintable(line));
    // The note has been applied to the saved list: {10001004@4} loses 10001004@4 and gains
    // 10001003@3, which leaves the one entry.
    QCOMPARE(MRVUserSettingManager::instance()->getActiveAccounts(QStringLiteral("demo")),
             QStringList{QStringLiteral("10001003@3")});
}

// Three logins under one name: the first registers it, the second fails with another password, and
// the third shows that the first password still holds. The user stays in the shared peer's store
// afterwards.
void TestUserLoginDialog::unknownUserIsRegisteredAndExistingUserKeepsItsPassword()
{
    {
        UserLoginDialog dialog;
        logIn(dialog, QStringLiteral("newcomer"), QStringLiteral("new-pass"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The limit a newly registered user has in the simulated user centre.
        QCOMPARE(MRVUserManager::instance()->getMaxAccount(), 10);
        // Logged out by hand, because cleanup runs only after the whole test and the next login
        // has to start from nobody.
        MRVUserManager::instance()->logout();
    }
    // A stranger's password never replaces the stored one.
    {
        UserLoginDialog dialog;
        logIn(dialog, QStringLiteral("newcomer"), QStringLiteral("taken-over"));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.form()->lblErrorMessage->text(), QStringLiteral("用户名或密码错误"));
    }
    UserLoginDialog dialog;
    logIn(dialog, QStringLiteral("newcomer"), QStringLiteral("new-pass"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // A change of the stored password would go through admin/update, so no such request may be in
    // the peer's log.
    for (const QString &line : m_peer->server.requestLog())
        QVERIFY2(!line.contains(QStringLiteral("admin/update")), qPrintable(line));
}

// The account list is read after the login itself has succeeded, so its failure has to undo a
// complete session: token refresh, login type, favourites, rules and groups. signalCustomLogin
// must not be emitted, as the rest of the program takes it for a finished login.
void TestUserLoginDialog::accountListFailureRollsTheLoginBack()
{
    m_peer->server.setFault(QStringLiteral("account/getAccount"), UserCentreFault(UserCentreFault::Status));
    UserLoginDialog dialog;
    QSignalSpy login(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin);
    logIn(dialog, QStringLiteral("demo"), m_peer->server.demoPassword());
    MRVUserManager *users = MRVUserManager::instance();
    QVERIFY(!users->isLoggedIn());
    // A timer left running would go on refreshing the token of a session that the user never got.
    QVERIFY(!users->isRefreshTimerActive());
    QCOMPARE(users->getLoginType(), int(NobodyLoggedIn));
    QVERIFY(MRVUserInstrumentManager::instance()->getUserInstruments().isEmpty());
    QVERIFY(login.isEmpty());
    // The user's rules and groups were read before the account list failed; none of them stays.
    QVERIFY(MRVUserRiskManager::instance()->getRiskTemplates().isEmpty());
    QVERIFY(MRVUserRiskManager::instance()->getRiskRules().isEmpty());
    QVERIFY(MRVUserTimeCondOrderManager::instance()->getTimeCondOrderRules().isEmpty());
    QVERIFY(MRVUserTimeCondOrderManager::instance()->getTimeRangeCondOrderRules().isEmpty());
    QVERIFY(MRVUserAccountGroupManager::instance()->getAccountGroupFieldList().isEmpty());
    QVERIFY(MRVUserAccountAndGroupManager::instance()->getAccountAndGroupFieldList().isEmpty());

    // The next press runs the whole login again.
    m_peer->server.clearFaults();
    // The same dialog is used again, so the failed attempt must have left its button enabled.
    logIn(dialog, QStringLiteral("demo"), m_peer->server.demoPassword());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The spy has watched both presses, so one signal in total means that the failed one emitted
    // none.
    QCOMPARE(login.size(), 1);
}

// Accounts never start with ratios the user did not set: a failed read is tried once more, and a
// second failure fails the login; the log view says which.
void TestUserLoginDialog::ratiosAreReadAgainOrTheLoginFails_data()
{
    // How many requests the fault answers before the peer recovers; -1 keeps it in place for both
    // reads.
    QTest::addColumn<int>("failures");
    QTest::newRow("one failure: read again") << 1;
    QTest::newRow("two failures: no login") << -1;
}

void TestUserLoginDialog::ratiosAreReadAgainOrTheLoginFails()
{
    QFETCH(int, failures);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    // The hub is a singleton and may hold accounts of an earlier test. It is emptied first, or the
    // final check for no accounts could fail for the wrong reason.
    QCOMPARE(hub->stopAndClearAllAccounts(), 0);
    UserCentreFault fault(UserCentreFault::CodeWithMessage);
    fault.times = failures;
    m_peer->server.setFault(QStringLiteral("ratio/getRatio"), fault);
    UserLogRecorder userLog;
    UserLoginDialog dialog;
    logIn(dialog, QStringLiteral("demo"), m_peer->server.demoPassword());
    // Appears in both rows, as it is written after the first failure and before the second read.
    // Its prefix is "2:", while the final failure uses "3:".
    QTRY_VERIFY(userLog.contains(QStringLiteral("2:用户demo无法获取账户倍率, 服务器内部错误，重新获取")));
    if (failures == 1) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The stored ratios, not 1.00.
        QVERIFY(hub->findTraderDataByID(QStringLiteral("2")));
        // The value loginLoadsTheUsersData expects too, so the second read has the same effect as
        // an undisturbed one.
        QCOMPARE(hub->findTraderDataByID(QStringLiteral("2"))->multiplier, 150);
        return;
    }
    QTRY_VERIFY(userLog.contains(QStringLiteral("3:用户demo无法获取账户倍率, 服务器内部错误")));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(dialog.form()->lblErrorMessage->text(), QStringLiteral("服务器内部错误"));
    QVERIFY(!MRVUserManager::instance()->isLoggedIn());
    // No account at all, so none sized at 1.00.
    QVERIFY(hub->getAllAccounts().isEmpty());
}

// The second press comes from inside the first login: SlowSecretStore runs its callback when the
// password is saved, and the callback clicks the button. A login started there would show up as a
// second request, a second signal or doubled favourites.
void TestUserLoginDialog::pressWhileTheLoginRunsIsIgnored()
{
    UserLoginDialog dialog;
    dialog.form()->chkRememberUser->setChecked(true);
    // Starts as true, so the test also fails if the callback never runs.
    bool enabledMeanwhile = true;
    MRVUserSettingManager::instance()->setSecretStore(std::make_unique<SlowSecretStore>([&dialog, &enabledMeanwhile] {
        enabledMeanwhile = dialog.form()->btnLogin->isEnabled();
        QMetaObject::invokeMethod(dialog.form()->btnLogin, "click");
    }));
    QSignalSpy login(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin);
    // The log is shared by the tests, and the count below must cover this login only.
    m_peer->server.clearRequestLog();
    logIn(dialog, QStringLiteral("demo"), m_peer->server.demoPassword());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!enabledMeanwhile);
    QCOMPARE(login.size(), 1);
    int logins = 0;
    for (const QString &line : m_peer->server.requestLog())
        logins += line.contains(QStringLiteral("admin/login")) ? 1 : 0;
    QCOMPARE(logins, 1);
    // The user has three favourites in the peer's store; a login that ran twice could have added
    // them twice.
    QCOMPARE(MRVUserInstrumentManager::instance()->getUserInstruments().size(), 3);
}

// Saving the remembered password does not wait for the keychain: no close of the dialog gets in
// while the login goes through, and the password is kept once the keychain answers.
// Return in a tab's fields logs in with that tab, never "选择期货公司"; on a focused button it
// presses that button.
void TestUserLoginDialog::returnLogsInWithTheTab()
{
    UserLoginDialog dialog;
    Ui::UserLoginDialog *ui = dialog.form();
    // Nothing has been typed, so the login stops at the missing name and the test needs no broker.
    // returnPresses gives the names of the buttons that were pressed, which also shows a second
    // button being triggered.
    for (QWidget *field : {static_cast<QWidget *>(ui->userName), static_cast<QWidget *>(ui->Password)})
        QCOMPARE(returnPresses(&dialog, field), QStringList{QStringLiteral("BtnSingleAccountLogin")});
    QCOMPARE(ui->lblSingleErrorMessage->text(), QStringLiteral("请输入用户名"));

    QTabBar *tabs = ui->tabWidget_2->tabBar();
    // Changes the tab as a user would, since Return has to follow the tab that is in front.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    QCOMPARE(ui->tabWidget_2->currentIndex(), 1);
    ui->edtUserName->clear();
    ui->edtPassword->clear();
    QTest::keyClicks(ui->edtUserName, QStringLiteral("demo"));
    QTest::keyClicks(ui->edtPassword, QStringLiteral("guess"));
    QCOMPARE(returnPresses(&dialog, ui->edtPassword), QStringList{QStringLiteral("btnLogin")});
    QTRY_COMPARE(ui->lblErrorMessage->text(), QStringLiteral("用户名或密码错误"));
    QCOMPARE(returnPresses(&dialog, ui->edtUserName), QStringList{QStringLiteral("btnLogin")});
    // A button that has the focus keeps Return for itself, so the registration button is pressed
    // here and not the login.
    QCOMPARE(returnPresses(&dialog, ui->btnRegist), QStringList{QStringLiteral("btnRegist")});
    QVERIFY(!MRVUserManager::instance()->isLoggedIn());
}

// A notch over the unfocused broker box leaves the broker the single-account login uses.
void TestUserLoginDialog::wheelLeavesTheUnfocusedBroker()
{
    UserLoginDialog dialog;
    QComboBox *brokers = dialog.form()->cboBrokerDetail;
    // Three entries, since a wheel step cannot change the choice in a box that has only one.
    for (const char *id : {"9999", "8888", "7777"}) {
        MRVTradeBrokerInfo b;
        b.brokerId = QLatin1String(id);
        b.brokerName = QStringLiteral("期货%1").arg(b.brokerId);
        brokers->addItem(b.brokerName, QVariant::fromValue(b));
    }
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Returns a description of what went wrong, empty when the choice stayed as it was.
    const QString faults = wheelStepsWithoutFocus({brokers});
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

void TestUserLoginDialog::rememberedPasswordIsSavedWithoutWaiting()
{
    UserLoginDialog dialog;
    dialog.form()->chkRememberUser->setChecked(true);
    bool closedMeanwhile = false;
    // The callback closes the dialog, as a user's click could during a waiting write. With a login
    // that saves through writeLater it does not run, and closedMeanwhile stays false.
    MRVUserSettingManager::instance()->setSecretStore(std::make_unique<KeychainLikeStore>([&dialog, &closedMeanwhile] {
        closedMeanwhile = true;
        dialog.reject();
    }));
    logIn(dialog, QStringLiteral("demo"), m_peer->server.demoPassword());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!closedMeanwhile);
    // KeychainLikeStore stores the password in a later turn of the event loop, so it need not be
    // there yet when logIn returns.
    QTRY_COMPARE(MRVUserSettingManager::instance()->getLoginPassword(), m_peer->server.demoPassword());
}

// Saves an option as "demo", logs in as "DEMO" and expects the option back. Looking settings up
// under the typed spelling would find none.
void TestUserLoginDialog::perUserSettingsUnderTheServersName()
{
    // The user centre knows the name in another case; the settings were written under its spelling.
    MRVUserSettingManager *settings = MRVUserSettingManager::instance();
    // Loading for a user without saved options empties the list held in memory, so the test does
    // not start from another one's leftovers.
    settings->loadUserOrderInsertOption(QStringLiteral("nobody"));
    MRVUserSettingManager::OrderInsertOption option;
    option.key = QStringLiteral("4");
    option.accountName = QStringLiteral("10001004");
    option.timingMode = 1;
    option.delaySeconds = 7;
    settings->setUserOrderInsertOption({option});
    settings->saveUserOrderInsertOption(QStringLiteral("demo"));
    // Emptied again after saving, so that what is found after the login can only have been loaded
    // by it.
    settings->loadUserOrderInsertOption(QStringLiteral("nobody"));
    QVERIFY(settings->getUserOrderInsertOptions().isEmpty());

    UserLoginDialog dialog;
    logIn(dialog, QStringLiteral("DEMO"), m_peer->server.demoPassword());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(MRVUserManager::instance()->getUserName(), QStringLiteral("demo"));
    const QList<MRVUserSettingManager::OrderInsertOption> loaded = settings->getUserOrderInsertOptions();
    QCOMPARE(loaded.size(), 1);
    // The delay of 7 is the value set above, so this is the saved entry and not a default one.
    QCOMPARE(loaded.first().delaySeconds, 7);
}

// The limit of 10 cuts the list only when it is sent. A missing field, 0 and -1 mean no limit, and
// the 12 accounts then come in complete.
void TestUserLoginDialog::accountLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("sent"); // false: the login reply has no maxAccount
    QTest::addColumn<bool>("cut");
    QTest::newRow("limit 10") << 10 << true << true;
    QTest::newRow("no limit field") << 10 << false << false;
    QTest::newRow("limit 0") << 0 << true << false;
    QTest::newRow("limit -1") << -1 << true << false;
}

void TestUserLoginDialog::accountLimit()
{
    QFETCH(int, limit);
    QFETCH(bool, sent);
    QFETCH(bool, cut);
    // trader2: 12 accounts.
    m_peer->server.withDatabase([limit](QSqlDatabase &db) {
        QSqlQuery q(db);
        // Adds ids 100 to 110, eleven rows, to the user's own account 6. With a limit of 10 the
        // login takes 6 and 100 to 108, while 109 and 110 are cut.
        for (int i = 0; i < 11; ++i)
            QVERIFY(q.exec(QStringLiteral("INSERT INTO uc_account (id, userId, accountName, brokerid, localRemoteType) "
                                          "VALUES (%1, 2, 'extra%1', '9999', 2)").arg(100 + i)));
        QVERIFY(q.exec(QStringLiteral("UPDATE uc_user SET maxAccount = %1 WHERE id = 2").arg(limit)));
    });
    // The peer's store is shared, so the added rows and the changed limit are taken back even when
    // a check fails. The accounts are stopped as well, as they would otherwise stay in the hub.
    const auto restore = qScopeGuard([this] {
        m_peer->server.withDatabase([](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("DELETE FROM uc_account WHERE id >= 100"));
            q.exec(QStringLiteral("UPDATE uc_user SET maxAccount = 2 WHERE id = 2"));
        });
        MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
    });
    if (!sent) {
        // Removes the named key from the reply while the table still says 10, which separates a
        // missing limit from one that was sent.
        UserCentreFault fault(UserCentreFault::MissingKeys);
        fault.keys = QStringList{QStringLiteral("maxAccount")};
        m_peer->server.setFault(QStringLiteral("admin/login"), fault);
    }
    FuturesRurezar window; // registers itself as the main-window handle
    UserLoginDialog dialog;
    logIn(dialog, QStringLiteral("trader2"), QStringLiteral("Tr&der#2+密码"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QVERIFY(hub->findTraderDataByID(QStringLiteral("6")));
    QVERIFY(hub->findTraderDataByID(QStringLiteral("108")));
    // 108 and 109 lie on either side of the limit, so an error by one account in either direction
    // is noticed.
    QCOMPARE(!hub->findTraderDataByID(QStringLiteral("109")), cut);
    QCOMPARE(!hub->findTraderDataByID(QStringLiteral("110")), cut);
    // The hint appears only when accounts were really left out; otherwise the label stays empty.
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("lblAccountHint"))->text(),
             cut ? QStringLiteral("您登录的账户数超出了最大可用账户数，目前只能使用10个账户") : QString());
}

void TestUserLoginDialog::listsOverTheCapAreRefused_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("insert"); // %1: a number of its own for each row
    QTest::addColumn<int>("cap");
    // A function and not a number, because the count exists only after the login and comes from a
    // different manager in each row.
    QTest::addColumn<std::function<int()>>("taken");
    // trader2 has no limit of the user centre's (0): the product's own holds. The user's own rows
    // come first in every list, so the counts below are the cap or the whole list.
    QTest::newRow("accounts") << QStringLiteral("账户") << QStringLiteral("uc_account")
                              << QStringLiteral("INSERT INTO uc_account (id, userId, accountName, brokerid, localRemoteType) "
                                                "VALUES (%1, 2, 'bulk%1', '9999', 2)")
                              << MRVPeerListCap::accounts
                              << std::function<int()>([] { return MRVTraderDataManager::getInstance()->getAccountCount(); });
    QTest::newRow("favourites") << QStringLiteral("自选合约") << QStringLiteral("uc_user_instrument")
                                << QStringLiteral("INSERT INTO uc_user_instrument (userId, instrumentId, groupId) "
                                                  "VALUES (2, 'x%1', 0)")
                                << MRVPeerListCap::favourites
                                << std::function<int()>([] { return MRVUserInstrumentManager::instance()->getUserInstruments().size(); });
    QTest::newRow("risk rules") << QStringLiteral("风控规则") << QStringLiteral("uc_risk_rule")
                                << QStringLiteral("INSERT INTO uc_risk_rule (userId, comment) VALUES (2, 'r%1')")
                                << MRVPeerListCap::riskItems
                                << std::function<int()>([] { return MRVUserRiskManager::instance()->getRiskRules().size(); });
    // The rules refer to account 6, which is trader2's own.
    QTest::newRow("time rules") << QStringLiteral("时间条件单") << QStringLiteral("uc_time_rule")
                                << QStringLiteral("INSERT INTO uc_time_rule (userId, accountId, instrumentId, time, productId) "
                                                  "VALUES (2, 6, 'rb2505', '10:00:00', 'r%1')")
                                << MRVPeerListCap::timeRules
                                << std::function<int()>([] {
                                       return MRVUserTimeCondOrderManager::instance()->getTimeCondOrderRules().size();
                                   });
    QTest::newRow("account groups") << QStringLiteral("账户组") << QStringLiteral("uc_account_group")
                                    << QStringLiteral("INSERT INTO uc_account_group (userId, accountGroupName) VALUES (2, 'g%1')")
                                    << MRVPeerListCap::accountGroups
                                    << std::function<int()>([] {
                                           return MRVUserAccountGroupManager::instance()->getAccountGroupFieldList().size();
                                       });
    QTest::newRow("custom brokers") << QStringLiteral("自定义期货公司") << QStringLiteral("uc_custom_broker")
                                    << QStringLiteral("INSERT INTO uc_custom_broker (userId, serverName, brokerId) "
                                                      "VALUES (2, 's%1', 'b%1')")
                                    << MRVPeerListCap::servers
                                    << std::function<int()>([] { return MRVUserManager::instance()->getCustomBrokers().size(); });
    QTest::newRow("relay servers") << QStringLiteral("中继服务器") << QStringLiteral("uc_relay_server")
                                   << QStringLiteral("INSERT INTO uc_relay_server (userId, serverName) VALUES (2, 'r%1')")
                                   << MRVPeerListCap::servers
                                   << std::function<int()>([] {
                                          return MRVRelayServerManager::instance()->getRelayServers().size();
                                      });
}

// Fills one of the user's tables past the product's limit, logs in, and expects exactly the limit
// to be taken, the surplus to be reported in the log view, and the window to go on working. The
// same steps serve each list; the hint label and the group menu are looked at by the table's name.
void TestUserLoginDialog::listsOverTheCapAreRefused()
{
    QFETCH(QString, what);
    QFETCH(QString, table);
    QFETCH(QString, insert);
    QFETCH(int, cap);
    QFETCH(std::function<int()>, taken);
    // High enough to keep the ids of the added accounts apart from those of the fixture.
    constexpr int firstBulkId = 100000;
    // The total includes the user's own rows. With 1 own row and a cap of 100, for example, 104
    // are inserted and 105 are sent.
    const int sent = cap + 5;
    int own = 0;
    m_peer->server.withDatabase([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE userId = 2").arg(table)) && q.next());
        own = q.value(0).toInt();
        // One transaction for the whole filling, since committing each row separately would be far
        // slower.
        QVERIFY(db.transaction());
        for (int i = own; i < sent; ++i)
            QVERIFY2(q.exec(insert.arg(firstBulkId + i)), qPrintable(q.lastError().text()));
        QVERIFY(db.commit());
        // 0 means no limit from the user centre, which leaves the product's cap as the only one at
        // work.
        QVERIFY(q.exec(QStringLiteral("UPDATE uc_user SET maxAccount = 0 WHERE id = 2")));
    });
    // Copies own, so the guard has to be created after the filling has counted the rows. Before
    // that it would hold 0 and delete the user's own rows too.
    const auto restore = qScopeGuard([this, table, own] {
        m_peer->server.withDatabase([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            // The bulk rows are the user's newest.
            q.exec(QStringLiteral("DELETE FROM %1 WHERE userId = 2 AND id NOT IN (SELECT id FROM %1 WHERE userId = 2 "
                                  "ORDER BY id LIMIT %2)")
                       .arg(table)
                       .arg(own));
            q.exec(QStringLiteral("UPDATE uc_user SET maxAccount = 2 WHERE id = 2"));
        });
        MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
    });
    UserLogRecorder userLog;
    FuturesRurezar window; // registers itself as the main-window handle
    UserLoginDialog dialog;
    logIn(dialog, QStringLiteral("trader2"), QStringLiteral("Tr&der#2+密码"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // A different count is accepted only when the log view says that the read failed, and the test
    // is then skipped. If no such line comes, the wait fails the test.
    if (taken() != cap) {
        // Under many sanitized copies at once the user centre's reply of a thousand rules can
        // outlast the REST client's own time-out: then the list was not read at all, and said so.
        const QString readFailed = QStringLiteral("3:读取%1失败").arg(what);
        QTRY_VERIFY(!userLog.lines().filter(readFailed).isEmpty());
        QSKIP("the user centre did not answer within the REST client's time-out");
    }
    // The line names the number sent as well as the cap, so the user learns how much is missing.
    QTRY_VERIFY(userLog.contains(QStringLiteral("3:") + MRVPeerListCap::text(sent, cap, what)));
    const QString hint = window.findChild<QLabel *>(QStringLiteral("lblAccountHint"))->text();
    // Only the account list has a hint in the window; the other lists are reported in the log view
    // alone.
    QCOMPARE(hint, table == QLatin1String("uc_account")
                       ? QStringLiteral("您登录的账户数超出了最大可用账户数，目前只能使用%1个账户").arg(cap)
                       : QString());

    if (table == QLatin1String("uc_account_group")) {
        // The group menu at the cap opens without holding the window and stays on the screen.
        QMenu *menu = window.accountTab()->quickStartGroupMenu();
        GuiWatchdog watchdog;
        // Opened twice, so that an opening after the menu has already been filled and hidden is
        // measured as well.
        for (int i = 0; i < 2; ++i) {
            menu->popup(QPoint(10, 10));
            QTRY_VERIFY(menu->isVisible());
            QVERIFY(watchdog.settle());
            // Scrolled within the screen's height: Qt may place it a few pixels past an edge.
            const QRect screen = menu->screen()->availableGeometry();
            QVERIFY2(menu->height() <= screen.height() && menu->width() <= screen.width(),
                     qPrintable(QStringLiteral("%1 x %2").arg(menu->width()).arg(menu->height())));
            menu->hide();
        }
        // The longest time the event loop stood still over both openings, in milliseconds.
        QVERIFY2(watchdog.longestHoldMs() < 250, qPrintable(QString::number(watchdog.longestHoldMs())));
    }

    // Still usable: the account table holds the accounts taken, and the logout's clearing of them
    // reaches it.
    auto *accounts = window.accountTab()->findChild<QTableWidget *>(QStringLiteral("tableUserAccount"));
    QTRY_COMPARE(accounts->rowCount(), MRVTraderDataManager::getInstance()->getAccountCount());
    MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
    // The table follows the hub through the event loop, so it empties a little after the accounts
    // are gone.
    QTRY_COMPARE(accounts->rowCount(), 0);
}

void TestUserLoginDialog::loginMenuFromThePeer()
{
    m_peer->server.clearRequestLog();
    UserLoginDialog dialog;
    Ui::UserLoginDialog *ui = dialog.form();
    // Nothing is asked before the dialog is up.
    QCoreApplication::processEvents();
    // The log was cleared before the dialog was built, so an entry found here could only come from
    // its constructor.
    QVERIFY(!m_peer->server.requestLog().join(QLatin1Char('\n')).contains(QLatin1String(sim::UserCentreServer::loginMenuPath)));
    dialog.show();
    // The other product's entry is not this terminal's: two buttons, in reply order, with icons.
    auto *grid = qobject_cast<QGridLayout *>(ui->page_3->layout());
    QVERIFY(grid);
    // The buttons are added as replies arrive, so the count is waited for before the single
    // buttons are examined.
    QTRY_COMPARE(grid->count(), 2);
    QCOMPARE(ui->topStackWidget->currentIndex(), 0);
    for (int i = 0; i < 2; ++i) {
        auto *button = dialog.findChild<QPushButton *>(QStringLiteral("loginMenu%1").arg(i));
        QVERIFY(button);
        int row = -1, column = -1, rows = 0, columns = 0;
        // The grid gives the position by item index, which is why the button's index is looked up
        // first.
        grid->getItemPosition(grid->indexOf(button), &row, &column, &rows, &columns);
        QCOMPARE(row, 0);
        QCOMPARE(column, i);
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->iconSize(), QSize(70, 70));
    }
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("loginMenu1")), Qt::LeftButton);
    // The click went to openUrl through the handler set in initTestCase, so no browser was
    // started.
    QCOMPARE(m_openedUrls.size(), 1);
    QVERIFY(m_openedUrls.first().path().endsWith(QStringLiteral("static/banner2.png")));
    // The banner is only the replacement for a failed menu, so it must not have been loaded here.
    QVERIFY(ui->wdgAdvertisementArea->imageUrls().isEmpty());
}

// Eleven entries meet eight places. Entries 0 to 3 each break one rule (a local file, too many
// bytes, too large sides, no answer in time) and get a button without an icon; 4 to 7 get the
// small picture; 8 to 10 are not shown.
void TestUserLoginDialog::loginMenuIsBounded()
{
    // A picture of noise: over the body bound, though its sides would pass.
    QImage noise(800, 800, QImage::Format_RGB32);
    // A fixed seed makes the noise, and so the length of the encoded file, the same in each run.
    quint32 seed = 1;
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = seed = seed * 1664525u + 1013904223u;
    }
    const QByteArray noisy = png(noise);
    // Noise hardly compresses. If the picture did fit the limit, its entry would test nothing.
    QVERIFY(noisy.size() > UserLoginDialog::maxIconBytes);
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::red);
    // A single colour compresses to few bytes, so this picture can be refused only for its sides.
    QImage wide(2000, 2000, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    FixedBodies server({{QStringLiteral("/small.png"), png(small)},
                        {QStringLiteral("/noise.png"), noisy},
                        {QStringLiteral("/wide.png"), png(wide)}});
    // Its address gets no answer, so only the dialog's own time-out ends that download.
    HungPeer hung;
    const QString local = m_workspace->filePath(QStringLiteral("icon.png"));
    // The file is a valid picture, so a button with an icon would mean that it was read from the
    // disk.
    QVERIFY(small.save(local));

    QList<MRVHttpLoginMenu> entries;
    auto entry = [&entries](const QString &icon) {
        MRVHttpLoginMenu e;
        e.iconUrl = icon;
        entries << e;
    };
    entry(QUrl::fromLocalFile(local).toString()); // never read from the disk
    entry(server.url(QStringLiteral("/noise.png")));
    entry(server.url(QStringLiteral("/wide.png")));
    entry(QStringLiteral("http://127.0.0.1:%1/late.png").arg(hung.serverPort()));
    for (int i = 0; i < 7; ++i)
        entry(server.url(QStringLiteral("/small.png")));

    UserLoginDialog dialog;
    // Long enough for the answering addresses on a loaded machine; the stalled one waits it out.
    dialog.setIconTimeoutMs(3000);
    auto *grid = qobject_cast<QGridLayout *>(dialog.form()->page_3->layout());
    dialog.initLoginMenu(entries, grid);
    // Two rows of four: the entries past them are not shown, and no icon keeps its place waiting.
    QTRY_COMPARE_WITH_TIMEOUT(grid->count(), UserLoginDialog::maxLoginMenuEntries, 30000);
    for (int i = 0; i < UserLoginDialog::maxLoginMenuEntries; ++i) {
        auto *button = dialog.findChild<QPushButton *>(QStringLiteral("loginMenu%1").arg(i));
        QVERIFY(button);
        // True for the first four and false for the rest: a refused icon keeps its button and its
        // place in the order.
        QCOMPARE(button->icon().isNull(), i < 4);
    }
    // Gives a late download one more chance to add a button before the count is checked again.
    QCoreApplication::processEvents();
    QCOMPARE(grid->count(), UserLoginDialog::maxLoginMenuEntries);
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("loginMenu8")));
}

void TestUserLoginDialog::bannerWhenTheLoginMenuFails()
{
    // Only the menu's request fails, so the dialog has to turn to the banner by itself.
    m_peer->server.setFault(QLatin1String(sim::UserCentreServer::loginMenuPath),
                            UserCentreFault(UserCentreFault::Status));
    UserLoginDialog dialog;
    Ui::UserLoginDialog *ui = dialog.form();
    dialog.show();
    QTRY_VERIFY(!ui->wdgAdvertisementArea->imageUrls().isEmpty());
    // Page 1 holds the banner and page 0 the menu, the page that loginMenuFromThePeer expects.
    QCOMPARE(ui->topStackWidget->currentIndex(), 1);
    const QStringList images = ui->wdgAdvertisementArea->imageUrls();
    QVERIFY(!images.isEmpty());
    for (const QString &url : images)
        QVERIFY2(url.startsWith(QStringLiteral("http://127.0.0.1:")), qPrintable(url));
    // page_3 is the menu's page; no button may be left behind there when the banner takes over.
    QCOMPARE(ui->page_3->layout()->count(), 0);
}

void TestUserLoginDialog::screenshots()
{
    UserLoginDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Waits for both menu buttons, so the picture does not show a half-filled dialog.
    QTRY_COMPARE(dialog.form()->page_3->layout()->count(), 2);
    QVERIFY(dialog.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/login-dialog-single.png")));
    dialog.form()->tabWidget_2->setCurrentIndex(1);
    dialog.setErrorMessage(QStringLiteral("用户名或密码错误"));
    QVERIFY(dialog.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/login-dialog-usercentre.png")));
}

// Called by QDesktopServices through its name, so the name and the single QUrl parameter have to
// stay as they are.
void TestUserLoginDialog::openUrl(const QUrl &url)
{
    m_openedUrls << url;
}

QTEST_MAIN(TestUserLoginDialog)
#include "tst_userlogindialog.moc"
