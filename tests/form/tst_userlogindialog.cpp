// The login dialog against the simulated user centre: its form, the user-centre login with its
// message table, the loading of the user's data, the roll-back when the accounts cannot be read, and
// that no password or token reaches the settings or the log.
#include "form/mrvmessagebox.h"
#include "form/shellmetatypes.h"
#include "form/userlogindialog.h"
#include "manager/mrvrelayservermanager.h"
#include "manager/mrvuserinstrumentmanager.h"
#include "manager/mrvusermanager.h"
#include "manager/mrvusersettingmanager.h"
#include "platform/secretstore.h"
#include "platform/settingsstore.h"
#include "util/mrvlogging.h"
#include "support/testworkspace.h"
#include "support/userpeer.h"

#include "ui_userlogindialog.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using sim::UserCentreFault;
// The data table keeps its values as variants, so the enum needs a meta type before refusals_data
// can use it as a column and refusals can fetch it.
Q_DECLARE_METATYPE(UserCentreFault::Kind)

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
    void unknownUserIsRegisteredAndExistingUserKeepsItsPassword();
    void accountListFailureRollsTheLoginBack();
    void loginMenuFromThePeer();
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

    // Made anew in init and dropped in cleanup, so settings written by one test or data row never
    // reach the next.
    std::unique_ptr<TestWorkspace> m_workspace;
    // Lives from initTestCase to cleanupTestCase, so a fault set on its server stays until
    // clearFaults is called.
    std::unique_ptr<UserPeer> m_peer;
    // The file log is set up once, in a folder of its own that outlives every test's workspace.
    TestWorkspace m_logWorkspace;
    // Lies in m_logWorkspace, not in m_workspace. The log grows over the whole run, so
    // verifyNoSecretsWritten also sees the lines of earlier tests.
    QString m_logFile;
    // Filled by openUrl and emptied in init, so its size counts the links opened by the current
    // test.
    QList<QUrl> m_openedUrls;
};

void TestUserLoginDialog::initTestCase()
{
    registerShellMetaTypes();
    // Answers with Ok and shows nothing, so a box that comes through the presenter cannot hold up
    // an unattended run.
    MRVMessageBox::setPresenter([](const MRVMessageBox::Box &) { return QMessageBox::Ok; });
    // One peer for every test: starting one (its store and the users' password hashes) costs more
    // than the tests themselves. Tests leave its store as the fixture has it, bar the one newcomer.
    m_peer = std::make_unique<UserPeer>();
    QVERIFY(m_peer->start());
    initLogging(0, nullptr);
    m_logFile = m_logWorkspace.filePath(QStringLiteral("myeasylog.log"));
    // One line is logged and the file looked for at once, because a later search of a log that is
    // not at this path would prove nothing.
    LOG(INFO) << "login dialog tests";
    QVERIFY(QFile::exists(m_logFile));
    // The handler is called by name, so openUrl has to stay a slot with this signature. It is set
    // for http alone; a link with another scheme would still go to the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
}

void TestUserLoginDialog::init()
{
    // The workspace comes before the settings below, which have to land in this test's own folder.
    m_workspace = std::make_unique<TestWorkspace>();
    // A new store in memory for each test: a remembered password can be read back through the
    // settings manager without being in a file, and the next test does not find it.
    MRVUserSettingManager::instance()->setSecretStore(std::make_unique<MemorySecretStore>());
    // The peer is shared and init also runs before each data row, so a fault left by the row
    // before would otherwise decide this one.
    m_peer->server.clearFaults();
    // The login menu is asked on its own port: pointed at the peer, it answers at once.
    SettingsStore::setValue(QStringLiteral("loginMenu/host"), QStringLiteral("127.0.0.1"));
    SettingsStore::setValue(QStringLiteral("loginMenu/port"), m_peer->server.loginMenuPort());
    m_openedUrls.clear();
}

void TestUserLoginDialog::cleanup()
{
    // The managers are single instances that outlive the test. Cleanup runs after a failed test
    // too, so a login left standing by a failed check does not reach the next test.
    MRVUserManager *users = MRVUserManager::instance();
    if (users->isLoggedIn())
        users->logout();
    users->setLoginType(NobodyLoggedIn);
    MRVUserInstrumentManager::instance()->clear();
    MRVRelayServerManager::instance()->clear();
    // Dropped last, so the folder is still there while the managers log out and clear.
    m_workspace.reset();
}

void TestUserLoginDialog::cleanupTestCase()
{
    m_peer.reset();
}

// Sets the fields directly and sends the click to a dialog that need not be shown. The callers
// compare the outcome as soon as this returns, without waiting, so they rely on the login running
// to its end inside the click.
void TestUserLoginDialog::logIn(UserLoginDialog &dialog, const QString &name, const QString &password)
{
    dialog.form()->edtUserName->setText(name);
    dialog.form()->edtPassword->setText(password);
    QTest::mouseClick(dialog.form()->btnLogin, Qt::LeftButton);
}

void TestUserLoginDialog::verifyNoSecretsWritten(const QStringList &secrets)
{
    // An empty list means that none of the texts was found; otherwise its entries become the
    // failure message, one to a line.
    const QStringList leaks =
        filesHoldingSecrets({m_workspace->filePath(QStringLiteral("settings")), m_logFile}, secrets);
    // A failure here leaves this helper but not its caller, which is why the tests call it as
    // their last step.
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
}

void TestUserLoginDialog::formAndFields()
{
    UserLoginDialog dialog;
    Ui::UserLoginDialog *ui = dialog.form();
    // Minimum and maximum are the same, which fixes the size of the dialog.
    QCOMPARE(dialog.minimumSize(), QSize(492, 486));
    QCOMPARE(dialog.maximumSize(), QSize(492, 486));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("登录"));
    QCOMPARE(ui->tabWidget_2->tabText(0), QStringLiteral("单账户登录"));
    QCOMPARE(ui->tabWidget_2->tabText(1), QStringLiteral("多账户登录"));
    QCOMPARE(ui->tabWidget_2->currentIndex(), 0);
    QVERIFY(ui->lblErrorMessage->text().isEmpty());
    QCOMPARE(ui->edtPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(ui->Password->echoMode(), QLineEdit::Password);
    // With no broker chosen the index is -1, and selectedBrokerInfo has to answer with an empty
    // broker id rather than the first entry.
    QCOMPARE(ui->cboBrokerDetail->currentIndex(), -1);
    QVERIFY(dialog.selectedBrokerInfo().brokerId.isEmpty());

    // The link check has to tell web addresses from others: a local file and a script are turned
    // down, an https address passes.
    QVERIFY(!UserLoginDialog::isWebLink(QUrl(QStringLiteral("file:///etc/passwd"))));
    QVERIFY(!UserLoginDialog::isWebLink(QUrl(QStringLiteral("javascript:alert(1)"))));
    QVERIFY(UserLoginDialog::isWebLink(QUrl(QStringLiteral("https://example.org/a"))));
}

// The rows follow the login's steps: the blank checks, admin/get, admin/regist for an unknown
// name, admin/login, then account/getAccount. An empty faultPath leaves the peer answering
// normally, and a status of 0 keeps the fault's own default. For example, "login 502" makes
// admin/login answer 502 and expects the text that ends in that number, while a 500 has a text
// without one.
void TestUserLoginDialog::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("faultPath");
    QTest::addColumn<UserCentreFault::Kind>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    const QString demo = QStringLiteral("demo");
    const QString pass = QStringLiteral("korvel-demo");
    const auto none = UserCentreFault::None;
    // Two spaces count as blank, so the name is judged after trimming; the password row below does
    // the same with three.
    QTest::newRow("blank name") << QStringLiteral("  ") << pass << QString() << none << 0 << QStringLiteral("请输入用户名");
    QTest::newRow("blank password") << demo << QStringLiteral("   ") << QString() << none << 0 << QStringLiteral("请输入密码");
    QTest::newRow("wrong password") << demo << QStringLiteral("guess") << QString() << none << 0
                                    << QStringLiteral("用户名或密码错误");
    QTest::newRow("barred") << QStringLiteral("barred") << QStringLiteral("barred-pass") << QString() << none << 0
                            << QStringLiteral("该用户被系统禁止登录");
    QTest::newRow("user check down") << demo << pass << QStringLiteral("admin/get") << UserCentreFault::Status << 503
                                     << QStringLiteral("无法连接服务器");
    QTest::newRow("user check unreadable") << demo << pass << QStringLiteral("admin/get") << UserCentreFault::InvalidJson
                                           << 0 << QStringLiteral("用户无法登录，服务器端返回的错误码为:{-1}");
    // Needs a name the peer does not know, or the login would not get as far as registering. As
    // the registration is refused, the name stays unknown.
    QTest::newRow("register refused") << QStringLiteral("stranger") << pass << QStringLiteral("admin/regist")
                                      << UserCentreFault::CodeWithMessage << 0 << QStringLiteral("新增用户失败");
    QTest::newRow("login 500") << demo << pass << QStringLiteral("admin/login") << UserCentreFault::Status << 500
                               << QStringLiteral("服务器端发生错误");
    QTest::newRow("login 502") << demo << pass << QStringLiteral("admin/login") << UserCentreFault::Status << 502
                               << QStringLiteral("服务器端发生错误,错误码502");
    QTest::newRow("login code, no message") << demo << pass << QStringLiteral("admin/login")
                                            << UserCentreFault::CodeWithoutMessage << 0
                                            << QStringLiteral("未能收到服务器端的响应");
    // The account rows fail after admin/login has been accepted, so the common checks in refusals
    // also show that the login was taken back.
    QTest::newRow("accounts 500") << demo << pass << QStringLiteral("account/getAccount") << UserCentreFault::Status
                                  << 500 << QStringLiteral("服务器端发生错误");
    QTest::newRow("accounts 404") << demo << pass << QStringLiteral("account/getAccount") << UserCentreFault::Status
                                  << 404 << QStringLiteral("服务器端发生错误,错误码404");
    QTest::newRow("accounts code") << demo << pass << QStringLiteral("account/getAccount")
                                   << UserCentreFault::CodeWithMessage << 0 << QStringLiteral("服务器内部错误");
}

void TestUserLoginDialog::refusals()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, faultPath);
    QFETCH(UserCentreFault::Kind, kind);
    QFETCH(int, status);
    QFETCH(QString, message);

    if (!faultPath.isEmpty()) {
        UserCentreFault fault(kind);
        if (status)
            fault.status = status;
        m_peer->server.setFault(faultPath, fault);
    }
    UserLoginDialog dialog;
    // The spy must exist before the button is pressed, or a signal sent during the login would be
    // missed.
    QSignalSpy login(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin);
    logIn(dialog, name, password);
    QCOMPARE(dialog.form()->lblErrorMessage->text(), message);
    // Rejected is also the value a new dialog starts with, so this shows that the refused login
    // did not accept the dialog.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!MRVUserManager::instance()->isLoggedIn());
    QVERIFY(login.isEmpty());
    verifyNoSecretsWritten({password.trimmed() == QStringLiteral("guess") ? QString() : password.trimmed()});
}

void TestUserLoginDialog::loginLoadsTheUsersData()
{
    // A local account left running restarts: its login data (password, authentication code) pass
    // through the start's log lines.
    MRVUserSettingManager::instance()->setActiveAccounts(QStringLiteral("demo"), {QStringLiteral("10001004@4")});
    UserLoginDialog dialog;
    // Without this tick the checks further down, that the user and password can be read back from
    // the settings manager, would have nothing to find.
    dialog.form()->chkRememberUser->setChecked(true);
    QSignalSpy login(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin);
    // The name is typed with a space on both sides and has to arrive as "demo" in both the user
    // manager and the settings.
    logIn(dialog, QStringLiteral(" demo "), m_peer->server.demoPassword());

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(login.size(), 1);
    QCOMPARE(login.at(0).at(0).value<SingleOrMultipleAccountLoginType>(), MultipleAccountLogin);
    MRVUserManager *users = MRVUserManager::instance();
    QVERIFY(users->isLoggedIn());
    QCOMPARE(users->getUserName(), QStringLiteral("demo"));
    QCOMPARE(users->getLoginType(), int(MultipleAccountLogin));
    QVERIFY(!MRVUserInstrumentManager::instance()->getUserInstruments().isEmpty());

    MRVUserSettingManager *settings = MRVUserSettingManager::instance();
    QVERIFY(settings->isSaveLoginUserPassword());
    QCOMPARE(settings->getLoginUser(), QStringLiteral("demo"));
    QCOMPARE(settings->getLoginPassword(), m_peer->server.demoPassword());
    // The tokens exist only once the login is through, so they are read here, while the user is
    // still logged in.
    verifyNoSecretsWritten({m_peer->server.demoPassword(), users->getToken(), users->getRefreshToken(),
                            QStringLiteral("local-1004"), QStringLiteral("0000000000000000")});
}

// Three logins under one name: the first registers it with "new-pass", the second is refused for
// another password, and the third shows that "new-pass" still holds.
void TestUserLoginDialog::unknownUserIsRegisteredAndExistingUserKeepsItsPassword()
{
    {
        UserLoginDialog dialog;
        logIn(dialog, QStringLiteral("newcomer"), QStringLiteral("new-pass"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(MRVUserManager::instance()->getMaxAccount(), 10);
        // Logged out by hand, since cleanup runs only at the end of the test and the next dialog
        // has to start with nobody logged in.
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
    // The peer's own record of requests is the proof that no call to change a user was sent,
    // whatever the dialog showed.
    for (const QString &line : m_peer->server.requestLog())
        QVERIFY2(!line.contains(QStringLiteral("admin/update")), qPrintable(line));
}

void TestUserLoginDialog::accountListFailureRollsTheLoginBack()
{
    m_peer->server.setFault(QStringLiteral("account/getAccount"), UserCentreFault(UserCentreFault::Status));
    UserLoginDialog dialog;
    QSignalSpy login(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin);
    logIn(dialog, QStringLiteral("demo"), m_peer->server.demoPassword());
    MRVUserManager *users = MRVUserManager::instance();
    // By now admin/login has succeeded, so the session, the refresh timer, the login type and the
    // instruments all have to be back at their logged-out state.
    QVERIFY(!users->isLoggedIn());
    QVERIFY(!users->isRefreshTimerActive());
    QCOMPARE(users->getLoginType(), int(NobodyLoggedIn));
    QVERIFY(MRVUserInstrumentManager::instance()->getUserInstruments().isEmpty());
    QVERIFY(login.isEmpty());

    // The next press runs the whole login again.
    m_peer->server.clearFaults();
    logIn(dialog, QStringLiteral("demo"), m_peer->server.demoPassword());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The same spy watched both presses, so a count of one belongs to the second.
    QCOMPARE(login.size(), 1);
}

void TestUserLoginDialog::loginMenuFromThePeer()
{
    UserLoginDialog dialog;
    Ui::UserLoginDialog *ui = dialog.form();
    QCOMPARE(ui->topStackWidget->currentIndex(), 0);
    // The other product's entry is not this terminal's: two buttons, in reply order, with icons.
    auto *grid = qobject_cast<QGridLayout *>(ui->page_3->layout());
    QVERIFY(grid);
    // The buttons appear once the peer has replied, so the count is waited for. The lookups below
    // depend on it, as they find the buttons by name.
    QTRY_COMPARE(grid->count(), 2);
    for (int i = 0; i < 2; ++i) {
        auto *button = dialog.findChild<QPushButton *>(QStringLiteral("loginMenu%1").arg(i));
        QVERIFY(button);
        int row = -1, column = -1, rows = 0, columns = 0;
        // The position is read from the grid itself: loginMenu0 must be at row 0, column 0 and
        // loginMenu1 at row 0, column 1.
        grid->getItemPosition(grid->indexOf(button), &row, &column, &rows, &columns);
        QCOMPARE(row, 0);
        QCOMPARE(column, i);
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->iconSize(), QSize(70, 70));
    }
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("loginMenu1")), Qt::LeftButton);
    // The peer's link is plain http, so the handler set in initTestCase catches it and no browser
    // starts.
    QCOMPARE(m_openedUrls.size(), 1);
    QVERIFY(m_openedUrls.first().path().endsWith(QStringLiteral("static/banner2.png")));
    QVERIFY(ui->wdgAdvertisementArea->imageUrls().isEmpty());
}

void TestUserLoginDialog::bannerWhenTheLoginMenuFails()
{
    // Set before the dialog is built, because the dialog asks for the login menu without any
    // action by the user.
    m_peer->server.setFault(QLatin1String(sim::UserCentreServer::loginMenuPath),
                            UserCentreFault(UserCentreFault::Status));
    UserLoginDialog dialog;
    Ui::UserLoginDialog *ui = dialog.form();
    // Compared without waiting: the banner page has to be in front as soon as the constructor
    // returns.
    QCOMPARE(ui->topStackWidget->currentIndex(), 1);
    const QStringList images = ui->wdgAdvertisementArea->imageUrls();
    QVERIFY(!images.isEmpty());
    // The images have to come from the local peer, so the test does not depend on an outside
    // server.
    for (const QString &url : images)
        QVERIFY2(url.startsWith(QStringLiteral("http://127.0.0.1:")), qPrintable(url));
    QCOMPARE(ui->page_3->layout()->count(), 0);
}

void TestUserLoginDialog::screenshots()
{
    UserLoginDialog dialog;
    dialog.show();
    // The window has to be on screen before it is grabbed, so that the picture shows the finished
    // layout.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/login-dialog-single.png")));
    dialog.form()->tabWidget_2->setCurrentIndex(1);
    // The text is set directly, so the second picture shows an error without a login being run.
    dialog.setErrorMessage(QStringLiteral("用户名或密码错误"));
    QVERIFY(dialog.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/login-dialog-usercentre.png")));
}

void TestUserLoginDialog::openUrl(const QUrl &url)
{
    m_openedUrls << url;
}

// The dialog is made of widgets, so the test needs the full application object that this macro
// creates.
QTEST_MAIN(TestUserLoginDialog)
#include "tst_userlogindialog.moc"
