// The registration dialog against the simulated user centre: its form, the input checks as a user
// types them, the user centre's answers with their exact texts, and that the password reaches neither
// a file nor the log. It is also reached from the login dialog.
#include "form/shell/futuresrurezar.h"
#include "custom/mrvmessagebox.h"
#include "form/shell/shellmetatypes.h"
#include "form/shell/userlogindialog.h"
#include "form/shell/userregistdialog.h"
#include "manager/userlogrecorder.h"
#include "platform/settingsstore.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "support/userpeer.h"
#include "rest/httpclient.h"

#include "ui_userlogindialog.h"
#include "ui_userregistdialog.h"

#include <QAction>
#include <QDesktopServices>
#include <QDirIterator>
#include <QtTest>

#include <memory>

using sim::UserCentreFault;
// Qt Test keeps data-driven columns in QVariant, so the fault kind must be a known meta type
// before addColumn and QFETCH can name it. The macro has to stand at global scope, ahead of the
// first use.
Q_DECLARE_METATYPE(UserCentreFault::Kind)

// Receives the addresses the terminal hands to the browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Kept in the order of opening, so a case can check the count and the sequence together.
    QList<QUrl> urls;
public slots:
    // QDesktopServices finds this slot by the string "open" at run time and passes it one QUrl.
    // Renaming it or changing its parameter still compiles, but the handler no longer receives
    // anything.
    void open(const QUrl &url) { urls << url; }
};

// Each case builds its own dialog and gets a fresh workspace, while the simulated user centre
// lives from initTestCase to cleanupTestCase. A name registered by one case therefore stays taken
// in the later ones: "newcomer" and "twice" may each be registered successfully once per run. The
// dialog reports its outcome before the click on the register button returns, so the cases read
// the message line directly after typeAndRegister; the log lines may come later and are waited
// for.
class TestUserRegistDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void form();
    void inputChecks_data();
    void inputChecks();
    void userCentreAnswers_data();
    void userCentreAnswers();
    void secondRegistrationReplacesTheFirstMessage();
    void openedFromTheMainWindow();
    void loginDialogOpensTheWebPage();
    void screenshot();

private:
    // Types the three fields as a user does and presses "注册".
    static void typeAndRegister(UserRegistDialog &dialog, const QString &name, const QString &password,
                                const QString &repeated);
    int registRequests() const;
    void verifyNoSecretsWritten(const QString &secret);

    // Made anew by init and dropped by cleanup; verifyNoSecretsWritten searches everything the
    // case left below its path.
    std::unique_ptr<TestWorkspace> m_workspace;
    std::unique_ptr<UserPeer> m_peer;
    // Title and text of each message box raised since init; cleanup demands that it is empty.
    QStringList m_boxes;
};

void TestUserRegistDialog::initTestCase()
{
    registerShellMetaTypes();
    // The presenter stands in for real boxes: it notes title and text, joined by a blank, and
    // answers Ok at once, so no modal box can stall the run.
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << box.title + QLatin1Char(' ') + box.text;
        return QMessageBox::Ok;
    });
    // One user centre for all cases: each case registers names of its own.
    m_peer = std::make_unique<UserPeer>();
    // A failure here makes Qt Test skip the cases altogether, so none of them has to check that
    // the server runs.
    QVERIFY(m_peer->start());
    // No case waits for a time-out, so a long wait costs nothing; on a loaded machine the client's
    // own 5 s can run out before the peer has hashed the new password.
    Corvash::Http::HttpClient::setDefaultTimeoutMs(30000);
}

void TestUserRegistDialog::cleanupTestCase()
{
    // The time-out is a static setting of the client, so the long value is taken back explicitly.
    Corvash::Http::HttpClient::setDefaultTimeoutMs(Corvash::Http::HttpClient::defaultTimeoutMs);
    m_peer.reset();
}

void TestUserRegistDialog::init()
{
    m_workspace = std::make_unique<TestWorkspace>();
    // Faults and the request log belong to the shared server. Without clearing them, a fault set
    // for one data row would answer the next row too, and registRequests would count presses of
    // earlier cases.
    m_peer->server.clearFaults();
    m_peer->server.clearRequestLog();
    m_boxes.clear();
}

void TestUserRegistDialog::cleanup()
{
    // Every outcome is told in the dialog's own line, never in a box.
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('|'))));
    m_workspace.reset();
}

// Clears the fields first, so that a second call on the same dialog does not append to the old
// entries. The text goes in as key events rather than through setText, so the fields' length limit
// and edit signals take part as they do for a user.
void TestUserRegistDialog::typeAndRegister(UserRegistDialog &dialog, const QString &name, const QString &password,
                                           const QString &repeated)
{
    Ui::UserRegistDialog *ui = dialog.form();
    for (QLineEdit *edit : {ui->edtUserName, ui->edtPassword, ui->edtRePassword})
        edit->clear();
    QTest::keyClicks(ui->edtUserName, name);
    QTest::keyClicks(ui->edtPassword, password);
    QTest::keyClicks(ui->edtRePassword, repeated);
    QTest::mouseClick(ui->btnRegist, Qt::LeftButton);
}

// Counts the log lines that carry the registration path. Since init empties the log, the number is
// that of the current case; login requests do not match.
int TestUserRegistDialog::registRequests() const
{
    int n = 0;
    for (const QString &line : m_peer->server.requestLog())
        n += line.contains(QStringLiteral("admin/regist")) ? 1 : 0;
    return n;
}

// Reads each file found below the workspace, subfolders included, and looks for the secret as
// UTF-8 bytes; a hit reports the file's name. The check macros return from this helper alone: the
// case is marked as failed, but the caller runs on.
void TestUserRegistDialog::verifyNoSecretsWritten(const QString &secret)
{
    QDirIterator it(m_workspace->path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(!f.readAll().contains(secret.toUtf8()), qPrintable(f.fileName()));
    }
}

void TestUserRegistDialog::form()
{
    UserRegistDialog dialog;
    Ui::UserRegistDialog *ui = dialog.form();
    QCOMPARE(dialog.size(), QSize(507, 331));
    QCOMPARE(dialog.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(dialog.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("用户注册"));
    QCOMPARE(ui->edtUserName->placeholderText(), QStringLiteral("请输入用户名"));
    QCOMPARE(ui->edtPassword->placeholderText(), QStringLiteral("请输入密码"));
    QCOMPARE(ui->edtRePassword->placeholderText(), QStringLiteral("请再次输入密码"));
    QCOMPARE(ui->edtUserName->echoMode(), QLineEdit::Normal);
    QCOMPARE(ui->edtPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(ui->edtRePassword->echoMode(), QLineEdit::Password);
    for (QLineEdit *edit : {ui->edtUserName, ui->edtPassword, ui->edtRePassword})
        QCOMPARE(edit->maxLength(), 30);
    QVERIFY(ui->lblErrorMessage->text().isEmpty());
    QCOMPARE(ui->btnRegist->text(), QStringLiteral("注册"));
    QCOMPARE(ui->btnCancel->text(), QStringLiteral("结束"));

    // A name longer than the field takes is cut as it is typed.
    QTest::keyClicks(ui->edtUserName, QString(40, QLatin1Char('a')));
    // Of the 40 letters typed, the first 30 stay, in line with the maxLength checked above.
    QCOMPARE(ui->edtUserName->text().size(), 30);

    // "结束" closes the dialog as done.
    dialog.show();
    // The dialog was shown first, so that isVisible turning false proves the click closed it.
    QTest::mouseClick(ui->btnCancel, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// The rows fix the order of the checks as well as their texts: name, password, repetition, length,
// then match. Where a row breaks several rules, the message of the earliest one must win, so
// reordering the checks in the dialog fails here.
void TestUserRegistDialog::inputChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<QString>("message");

    // Seven characters, the shortest length that passes: the rule asks for more than 6.
    const QString good = QStringLiteral("abcdefg");
    QTest::newRow("blank name") << QStringLiteral("   ") << good << good << QStringLiteral("请输入用户名");
    // Three things are wrong at once: no name, a password of three characters and no repetition.
    // The name is the one reported.
    QTest::newRow("name checked first") << QString() << QStringLiteral("abc") << QString()
                                        << QStringLiteral("请输入用户名");
    QTest::newRow("no password") << QStringLiteral("alice") << QString() << good << QStringLiteral("请输入密码");
    QTest::newRow("blank password") << QStringLiteral("alice") << QStringLiteral("  ") << good
                                    << QStringLiteral("请输入密码");
    QTest::newRow("blank repetition") << QStringLiteral("alice") << good << QStringLiteral("   ")
                                      << QStringLiteral("请重复输入密码");
    // Six is the boundary: "abc123" has exactly 6 characters and is still refused.
    QTest::newRow("six characters") << QStringLiteral("alice") << QStringLiteral("abc123")
                                    << QStringLiteral("abc123") << QStringLiteral("密码长度必须大于6");
    // Ten characters are typed, but the blanks are cut before counting, which leaves 6, so the
    // length message appears.
    QTest::newRow("six once trimmed") << QStringLiteral("alice") << QStringLiteral("  abc123  ")
                                      << QStringLiteral("  abc123  ") << QStringLiteral("密码长度必须大于6");
    // The two entries differ and both have 3 characters; the length is reported, not the mismatch.
    QTest::newRow("length before match") << QStringLiteral("alice") << QStringLiteral("abc")
                                         << QStringLiteral("xyz") << QStringLiteral("密码长度必须大于6");
    // Both entries have 7 characters and pass the length check; they differ in the last letter's
    // case alone, so the comparison must be case-sensitive.
    QTest::newRow("differ in case") << QStringLiteral("alice") << good << QStringLiteral("abcdefG")
                                    << QStringLiteral("两次输入的密码不一致");
}

void TestUserRegistDialog::inputChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, repeated);
    QFETCH(QString, message);

    UserRegistDialog dialog;
    dialog.show();
    // A refusal replaces whatever the line showed before.
    dialog.form()->lblErrorMessage->setText(QStringLiteral("earlier"));
    typeAndRegister(dialog, name, password, repeated);
    QCOMPARE(dialog.form()->lblErrorMessage->text(), message);
    // A refused entry is stopped in the dialog: nothing is sent to the user centre.
    QCOMPARE(registRequests(), 0);
    QVERIFY(dialog.isVisible());
    // The field still holds the raw text, blanks included, so the user can correct it instead of
    // typing it again.
    QCOMPARE(dialog.form()->edtPassword->text(), password);
}

// Rows without a fault are answered from the server's own users: "demo" has to exist there already
// and "newcomer" must not. The other rows force a reply for "stranger", who is never created. A
// status of 0 means that the fault keeps its own. The log line normally repeats the message shown;
// the row refused without a message shows a fallback text while its log line ends after the full
// stop.
void TestUserRegistDialog::userCentreAnswers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<UserCentreFault::Kind>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logLine");

    const auto none = UserCentreFault::None;
    const auto status = UserCentreFault::Status;
    QTest::newRow("registered") << QStringLiteral("newcomer") << none << 0 << QStringLiteral("注册成功")
                                << QStringLiteral("1:账户注册成功，注册的账户名为newcomer");
    QTest::newRow("name taken") << QStringLiteral("demo") << none << 0 << QStringLiteral("用户名已存在")
                                << QStringLiteral("3:账户注册失败。用户名已存在");
    QTest::newRow("refused with a message") << QStringLiteral("stranger") << UserCentreFault::CodeWithMessage << 0
                                            << QStringLiteral("服务器内部错误")
                                            << QStringLiteral("3:账户注册失败。服务器内部错误");
    QTest::newRow("refused without a message") << QStringLiteral("stranger") << UserCentreFault::CodeWithoutMessage
                                               << 0 << QStringLiteral("未能收到服务器端的响应")
                                               << QStringLiteral("3:账户注册失败。");
    QTest::newRow("unreadable reply") << QStringLiteral("stranger") << UserCentreFault::InvalidJson << 0
                                      << QStringLiteral("无法解析服务器返回的数据")
                                      << QStringLiteral("3:账户注册失败。无法解析服务器返回的数据");
    // Status 500 has a text of its own without a number. Other failures append the code, as 404
    // does below, and a connection closed without a reply counts as code 0.
    QTest::newRow("status 500") << QStringLiteral("stranger") << status << 500 << QStringLiteral("服务器端发生错误")
                                << QStringLiteral("3:账户注册失败。服务器端发生错误");
    QTest::newRow("status 404") << QStringLiteral("stranger") << status << 404
                                << QStringLiteral("服务器端发生错误,错误码404")
                                << QStringLiteral("3:账户注册失败。服务器端发生错误,错误码404");
    QTest::newRow("no reply") << QStringLiteral("stranger") << UserCentreFault::Close << 0
                              << QStringLiteral("服务器端发生错误,错误码0")
                              << QStringLiteral("3:账户注册失败。服务器端发生错误,错误码0");
}

void TestUserRegistDialog::userCentreAnswers()
{
    QFETCH(QString, name);
    QFETCH(UserCentreFault::Kind, kind);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, logLine);

    if (kind != UserCentreFault::None) {
        UserCentreFault fault(kind);
        if (status)
            fault.status = status;
        // The fault is bound to the registration path, so the server's other paths keep answering
        // normally.
        m_peer->server.setFault(QStringLiteral("admin/regist"), fault);
    }
    // The repetition is typed without blanks and the password with one on either side, so the two
    // agree only if the dialog trims before comparing.
    const QString password = QStringLiteral("secret-pass");
    // Both log collectors exist before the button is pressed; lines written during the press would
    // otherwise be lost to the checks below.
    UserLogRecorder log;
    LogCapture fileLog;
    UserRegistDialog dialog;
    dialog.show();
    // Blanks around the entries are not part of them: the trimmed texts are compared and sent.
    typeAndRegister(dialog, QLatin1Char(' ') + name + QLatin1Char(' '), QStringLiteral(" secret-pass "), password);

    QCOMPARE(dialog.form()->lblErrorMessage->text(), message);
    // One press, one registration, also when the connection drops before the answer.
    QCOMPARE(registRequests(), 1);
    QVERIFY(dialog.isVisible());
    // Trimming applies to what is sent; the field keeps the name with its blanks.
    QCOMPARE(dialog.form()->edtUserName->text(), QLatin1Char(' ') + name + QLatin1Char(' '));
    QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == &dialog);
    // The outcome's log line may arrive after the message is shown, so it is polled for.
    QTRY_VERIFY2(log.contains(logLine), qPrintable(log.lines().join(QLatin1Char('|'))));
    // The attempt is logged before its outcome, with the trimmed name, in failing rows too.
    QCOMPARE(log.lines().first(), QStringLiteral("1:账户注册，注册的账户名为") + name);
    for (const QString &line : log.lines() + fileLog.lines())
        QVERIFY2(!line.contains(password), qPrintable(line));
    verifyNoSecretsWritten(password);

    // The row with the taken name has no fault either, so the message is needed to pick out the
    // one successful row.
    if (kind == UserCentreFault::None && message == QStringLiteral("注册成功")) {
        // The user exists with the trimmed password and the new user's account limit.
        const MRVHttpLoginResult login = MRVHttpUserCenter::adminLogin(name, password);
        QCOMPARE(login.code, 0);
        QCOMPARE(login.maxAccount, UserRegistDialog::maxAccountOfNewUser);
    }
}

// The second press comes without retyping: the fields still hold the accepted entries, so the same
// name is sent again and the server, not the dialog, refuses it.
void TestUserRegistDialog::secondRegistrationReplacesTheFirstMessage()
{
    UserRegistDialog dialog;
    dialog.show();
    const QString password = QStringLiteral("first-pass");
    typeAndRegister(dialog, QStringLiteral("twice"), password, password);
    QCOMPARE(dialog.form()->lblErrorMessage->text(), QStringLiteral("注册成功"));
    QTest::mouseClick(dialog.form()->btnRegist, Qt::LeftButton);
    QCOMPARE(dialog.form()->lblErrorMessage->text(), QStringLiteral("用户名已存在"));
    QCOMPARE(registRequests(), 2);
    // The first password stands: the second press did not overwrite the user.
    QCOMPARE(MRVHttpUserCenter::adminLogin(QStringLiteral("twice"), password).code, 0);
}

void TestUserRegistDialog::openedFromTheMainWindow()
{
    FuturesRurezar window;
    window.show();
    QString opened;
    // trigger() below blocks while the dialog is open, so the look at it and the click on its
    // cancel button must be queued beforehand and run inside the dialog's own event loop. With no
    // registration dialog on top, "opened" stays empty and the comparison fails.
    QTimer::singleShot(0, this, [&opened] {
        auto *regist = qobject_cast<UserRegistDialog *>(QApplication::activeModalWidget());
        if (!regist)
            return;
        opened = regist->windowTitle() + (regist->parentWidget() ? QStringLiteral(" child") : QString());
        QTest::mouseClick(regist->form()->btnCancel, Qt::LeftButton);
    });
    auto *action = window.findChild<QAction *>(QStringLiteral("userRegist"));
    QVERIFY(action);
    // The action is hidden from the user, yet triggering it still opens the dialog.
    QVERIFY(!action->isVisible());
    action->trigger();
    QCOMPARE(opened, QStringLiteral("用户注册 child"));
    // The dialog is a child of the window; once closed it must be gone rather than pile up with
    // each opening.
    QVERIFY(!window.findChild<UserRegistDialog *>());
}

void TestUserRegistDialog::loginDialogOpensTheWebPage()
{
    SettingsStore::setValue(QStringLiteral("loginMenu/port"), m_peer->server.loginMenuPort());
    UserLoginDialog login;
    login.show();
    UrlCatcher catcher;
    // The handler catches https addresses, so no browser starts. It points at a local object and
    // has to be unset before that object goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QTest::mouseClick(login.form()->btnRegist, Qt::LeftButton);
    // Changed while the login dialog stays open: the second click must use the new address, so the
    // setting is read at each click and not once at construction. The first click shows the
    // built-in default.
    SettingsStore::setValue(QStringLiteral("web/registUrl"), QStringLiteral("https://example.org/register"));
    QTest::mouseClick(login.form()->btnRegist, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(catcher.urls, (QList<QUrl>{QUrl(QStringLiteral("https://www.korvel.cn/register")),
                                        QUrl(QStringLiteral("https://example.org/register"))}));
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(login.isVisible());
}

void TestUserRegistDialog::screenshot()
{
    UserRegistDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The entries differ in their last letter, so the picture shows the mismatch message and no
    // user is registered.
    typeAndRegister(dialog, QStringLiteral("newcomer"), QStringLiteral("abcdefg"), QStringLiteral("abcdefh"));
    QVERIFY(dialog.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/regist-dialog.png")));
}

// The test classes are declared in this .cpp, so the generated .moc has to be included after them.
QTEST_MAIN(TestUserRegistDialog)
#include "tst_userregistdialog.moc"
