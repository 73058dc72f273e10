// The single-account login from the main window against the simulated counter front (in-process,
// port 0) and the broker list of the simulated trade server: the front's acceptance switches the
// window to single-account mode; its refusals show their box and change nothing; another account's
// outcome is not this login's; no password reaches the settings or the log; after a user-centre login
// and its logout the funds strip follows the single account again.
#include "form/shell/futuresrurezar.h"
#include "form/shell/singleaccountinfoshow.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "custom/mrvmessagebox.h"
#include "form/shell/shellmetatypes.h"
#include "form/account/brokerselectdialog.h"
#include "form/shell/userlogindialog.h"
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "manager/mrvautologinlogoutmanager.h"
#include "manager/mrvsingleaccountkeeper.h"
#include "manager/userlogrecorder.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvmasterdatamanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvuserinstrumentmanager.h"
#include "service/mrvusermanager.h"
#include "service/mrvusersettingmanager.h"
#include "manager/simthread.h"
#include "platform/secretstore.h"
#include "platform/settingsstore.h"
#include "sim/counterfront.h"
#include "sim/counterwire.h"
#include "support/modaldriver.h"
#include "support/testworkspace.h"
#include "support/typing.h"
#include "util/mrvlogging.h"

#include "ui_futuresrurezarmain.h"
#include "ui_brokerselectdialog.h"
#include "ui_userlogindialog.h"

#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using sim::CounterFront;

namespace {

const QString broker = QStringLiteral("9999");
const QString account = QStringLiteral("880001");
const QString password = QStringLiteral("123456");

MRVHttpMaster master(const QString &v1, const QString &v2)
{
    MRVHttpMaster m;
    m.value1 = v1;
    m.value2 = v2;
    return m;
}

bool hasLine(const UserLogRecorder &log, const QString &part)
{
    for (const QString &line : log.lines()) {
        if (line.contains(part))
            return true;
    }
    return false;
}

} // namespace

class TestSingleAccountLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void acceptedLoginSwitchesTheWindow();
    void refusals_data();
    void refusals();
    void anotherAccountsOutcomeIsNotThisLogin();
    void inputRefusals();
    void brokerNeedingAuthenticationIsRefusedAtOnce();
    void closedWhileWaitingStopsTheUnit();
    void pickedBrokerFillsTheComboAndLogsIn();
    void typedBrokerIsTheOneLoggedIn_data();
    void typedBrokerIsTheOneLoggedIn();
    void refusedInsideTheLogoutWindows();
    void droppedFrontLogsInAgain();
    void refusedReloginIsNotRetried();
    void dailyStopThenReconnect();
    void theStripFollowsItsAccountAfterAUserCentreLogin();
    void aUserCentreLoginAfterASingleLogoutHasItsAccountTable();

private:
    // Runs the main window's login step with a runner that types the account and presses the login
    // button, then waits for the dialog to close or for `waitMs` to pass; the dialog's result.
    int runLogin(FuturesRurezar &window, const QString &typedPassword, int waitMs,
                 const std::function<void(UserLoginDialog *)> &afterPress = nullptr,
                 const std::function<void(UserLoginDialog *)> &beforePress = nullptr);
    void verifyNoSecretsWritten();
    // How long the engine waits for the counter's login and first queries.
    static void setLoginWaitMs(int ms);

    TestWorkspace m_logWorkspace;
    QString m_logFile;
    std::unique_ptr<TestWorkspace> m_workspace;
    CounterFront m_front;
    SimThread m_sim;
    QList<MRVMessageBox::Box> m_boxes;
    bool m_answerYes = false; // a question's answer: "是" instead of the Ok it otherwise gets
    QString m_typedAccount; // the account runLogin types
    QString m_errorLine;
    QString m_otherTabsLine;
};

void TestSingleAccountLogin::initTestCase()
{
    registerShellMetaTypes();
    initLogging(0, nullptr);
    m_logFile = m_logWorkspace.filePath(QStringLiteral("myeasylog.log"));
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << box;
        return m_answerYes && box.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    MRVUserSettingManager::instance()->setSecretStore(std::make_unique<MemorySecretStore>());

    QVERIFY(m_front.listen());
    const QString front = QStringLiteral("tcp://127.0.0.1:%1").arg(m_front.port());
    m_sim.startPeers([front](sim::SimPeers &p) { p.brokerList().setCounterFront(front); });
    MRVMasterDataManager *md = MRVMasterDataManager::instance();
    md->addCtpServerTypes({master("DEZ", "Halvard"), master("VAVUDU", "Halvard模拟"), master("QS", "券商"),
                           master("RH", "融航"), master("JYS", "杰宜斯")});
    md->addTradeServers({master("127.0.0.1", QString::number(m_sim.tradePort()))});
    MRVBrokerInfoManager *brokers = MRVBrokerInfoManager::getInstance();
    brokers->setWaitTimes(5000, 10);
    brokers->reloadKnownGroups();
    QVERIFY(brokers->initBrokerInfo());
    QCOMPARE(brokers->getBrokerInfo(broker).frontAddresses.first(), front);

    MRVTraderDataManager::getInstance()->initConnections();
    LOCTradeProcessManager::getInstance()->setPacing(10, 20);
}

void TestSingleAccountLogin::init()
{
    m_workspace = std::make_unique<TestWorkspace>();
    m_boxes.clear();
    m_answerYes = false;
    m_front.clearFaults();
    m_typedAccount = account;
    // The whole login, queries included, must fit in this wait: generous, since a loaded machine
    // takes seconds; tests of a counter that never answers shorten it.
    setLoginWaitMs(60000);
    // Nothing answers on the login-menu port: the dialog falls back to the (empty) banner at once.
    SettingsStore::setValue(QStringLiteral("loginMenu/port"), 1);
    MRVUserSettingManager *settings = MRVUserSettingManager::instance();
    settings->setLoginSingleAccountBrokerId(broker);
    settings->setSaveLoginSingleAccountPassword(true);
    MRVUserInstrumentManager::instance()->saveLocalUserInstruments({QStringLiteral("rb2410"), QStringLiteral("IF2409")});
}

void TestSingleAccountLogin::setLoginWaitMs(int ms)
{
    LOCUnitEnvironment env = LOCUnitEnvironment::standard();
    env.loginWaitMs = ms;
    // The counter front shares this thread: a loaded machine answers a login query late.
    env.answerSliceMs = 1000;
    LOCTradeProcessManager::getInstance()->setUnitEnvironment(env);
}

void TestSingleAccountLogin::cleanup()
{
    LOCTradeProcessManager *manager = LOCTradeProcessManager::getInstance();
    MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
    const QString id = QStringLiteral("0");
    QTRY_VERIFY(manager->getProcessUnitStatus(id) == 6
                || (manager->getProcessUnit(id) && manager->getProcessUnit(id)->isStopped()));
    manager->removeProcessUnit(id);
    MRVUserManager::instance()->setLoginType(NobodyLoggedIn);
    MRVUserInstrumentManager::instance()->clear();
    m_workspace.reset();
}

void TestSingleAccountLogin::cleanupTestCase()
{
    FuturesRurezar::setLoginDialogRunner(nullptr);
    MRVMessageBox::setPresenter(nullptr);
}

int TestSingleAccountLogin::runLogin(FuturesRurezar &window, const QString &typedPassword, int waitMs,
                                     const std::function<void(UserLoginDialog *)> &afterPress,
                                     const std::function<void(UserLoginDialog *)> &beforePress)
{
    int result = -1;
    FuturesRurezar::setLoginDialogRunner([&](UserLoginDialog *dialog) {
        Ui::UserLoginDialog *ui = dialog->form();
        ui->userName->setText(QStringLiteral(" %1 ").arg(m_typedAccount));
        ui->Password->setText(typedPassword);
        if (beforePress)
            beforePress(dialog);
        QTest::mouseClick(ui->BtnSingleAccountLogin, Qt::LeftButton);
        if (afterPress)
            afterPress(dialog);
        // The callers check the result, the boxes and the error line, whichever way the wait ended.
        (void)QTest::qWaitFor([this, dialog] { return dialog->result() == QDialog::Accepted || !m_boxes.isEmpty(); },
                              waitMs);
        // The tab's own refusals are on its own line; the other tab's stays empty.
        m_errorLine = ui->lblSingleErrorMessage->text();
        m_otherTabsLine = ui->lblErrorMessage->text();
        result = dialog->result();
        return result;
    });
    window.showLoginDialog();
    return result;
}

void TestSingleAccountLogin::verifyNoSecretsWritten()
{
    const QStringList leaks =
        filesHoldingSecrets({m_workspace->filePath(QStringLiteral("settings")), m_logFile}, {password});
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
}

void TestSingleAccountLogin::acceptedLoginSwitchesTheWindow()
{
    FuturesRurezar window;
    window.show();
    QSignalSpy login(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin);
    QCOMPARE(runLogin(window, password, 60000), int(QDialog::Accepted));

    QVERIFY(window.isLogin());
    QCOMPARE(login.size(), 1);
    QCOMPARE(login.at(0).at(0).value<SingleOrMultipleAccountLoginType>(), SingleAccountLogin);
    QCOMPARE(MRVUserManager::instance()->getLoginType(), int(SingleAccountLogin));
    Ui::FuturesRurezarMain *ui = window.form();
    QVERIFY(!ui->menuBar->isVisible());
    QCOMPARE(ui->tabWidgetAccount->tabText(0), QStringLiteral("下单"));
    QVERIFY(ui->accountInfoWidget->isVisible());
    QVERIFY(window.settlementButton() && window.settlementButton()->isVisible());
    QVERIFY(m_boxes.isEmpty());

    // The account runs in the data hub, the favourites come from the local file, the account (never
    // its password) is remembered.
    QTRY_VERIFY(MRVTraderDataManager::getInstance()->findTraderDataByID(QStringLiteral("0"))
                && MRVTraderDataManager::getInstance()->findTraderDataByID(QStringLiteral("0"))->status == 5);
    QCOMPARE(MRVTraderDataManager::getInstance()->findTraderDataByID(QStringLiteral("0"))->account.accountName,
             account);
    QCOMPARE(MRVUserInstrumentManager::instance()->getUserInstruments().size(), 2);
    MRVUserSettingManager *settings = MRVUserSettingManager::instance();
    QCOMPARE(settings->getLoginAccount(), account);
    QVERIFY(settings->getLoginPassword1().isEmpty());
    verifyNoSecretsWritten();
    // The strip names the account and the broker it is at.
    QCOMPARE(ui->accountInfoWidget->findChild<QLabel *>(QStringLiteral("accountName"))->text(),
             QStringLiteral("880001  华岚期货 【9999】"));
    QVERIFY(window.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/mainwindow-single-account.png")));
}

void TestSingleAccountLogin::refusals_data()
{
    QTest::addColumn<QString>("typedAccount");
    QTest::addColumn<QString>("typedPassword");
    QTest::addColumn<QString>("brokerId");
    QTest::addColumn<int>("faultType"); // the request the front answers with the fault; 0 none
    QTest::addColumn<int>("faultKind");
    QTest::addColumn<int>("errorId");
    QTest::addColumn<QString>("errorMessage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logLine"); // what the log view's line for the account holds
    const QString unknown = QStringLiteral("990001");
    const int none = int(CounterFront::FaultKind::None);
    const int error = int(CounterFront::FaultKind::ErrorAnswer);
    const int silent = int(CounterFront::FaultKind::NeverAnswer);
    const int authenticate = int(counterwire::Authenticate);
    const int login = int(counterwire::UserLogin);
    const int confirm = int(counterwire::SettlementInfoConfirm);
    const QString illegal = QStringLiteral("CTP:不合法的登录（错误码：3）");
    // The counter's own words (GB18030 on the wire), with its code.
    QTest::newRow("unknown account") << unknown << password << broker << 0 << none << 0 << QString() << illegal
                                     << QStringLiteral("3:用户990001验证失败：") + illegal;
    QTest::newRow("unknown account, counter without login ids")
        << unknown << password << QStringLiteral("1010") << 0 << none << 0 << QString() << illegal
        << QStringLiteral("3:用户990001验证失败：") + illegal;
    QTest::newRow("wrong password") << account << QStringLiteral("654321") << broker << 0 << none << 0 << QString()
                                    << illegal << QStringLiteral("3:用户880001登录失败：") + illegal;
    QTest::newRow("refused authentication")
        << account << password << broker << authenticate << error << 63 << QStringLiteral("CTP:客户端认证失败")
        << QStringLiteral("CTP:客户端认证失败（错误码：63）")
        << QStringLiteral("3:用户880001验证失败：CTP:客户端认证失败（错误码：63）");
    QTest::newRow("too many failures")
        << account << password << broker << login << error << 75 << QStringLiteral("CTP:连续登录失败次数超限")
        << QStringLiteral("CTP:连续登录失败次数超限（错误码：75）")
        << QStringLiteral("3:用户880001登录失败：CTP:连续登录失败次数超限（错误码：75）");
    QTest::newRow("too many failures, no text") << account << password << broker << login << error << 75 << QString()
                                                << QStringLiteral("连续登录失败次数超限，登录被禁止")
                                                << QStringLiteral("3:用户880001登录失败");
    QTest::newRow("other id") << account << password << broker << login << error << 131 << QStringLiteral("CTP:拒绝")
                              << QStringLiteral("CTP:拒绝（错误码：131）")
                              << QStringLiteral("3:用户880001登录失败：CTP:拒绝（错误码：131）");
    QTest::newRow("refused settlement confirmation")
        << account << password << broker << confirm << error << 42 << QStringLiteral("CTP:结算结果确认失败")
        << QStringLiteral("CTP:结算结果确认失败（错误码：42）")
        << QStringLiteral("3:用户880001结算单确认失败：CTP:结算结果确认失败（错误码：42）");
    QTest::newRow("refused funds query") << account << password << broker << int(counterwire::QryTradingAccount)
                                         << error << 90 << QStringLiteral("CTP:查询未就绪")
                                         << QStringLiteral("用户880001账户数据获取失败")
                                         << QStringLiteral("3:用户880001账户数据获取失败");
    // Nothing answers: the box says so, the log view names the fronts.
    QTest::newRow("silent front") << account << password << broker << authenticate << silent << 0 << QString()
                                  << QStringLiteral("前置无响应") << QStringLiteral("3:用户880001登录失败：柜台前置");
    QTest::newRow("no login answer in time") << account << password << broker << login << silent << 0 << QString()
                                             << QStringLiteral("前置无响应")
                                             << QStringLiteral("3:用户880001登录失败：柜台前置");
}

void TestSingleAccountLogin::refusals()
{
    QFETCH(QString, typedAccount);
    QFETCH(QString, typedPassword);
    QFETCH(QString, brokerId);
    QFETCH(int, faultType);
    QFETCH(int, faultKind);
    QFETCH(int, errorId);
    QFETCH(QString, errorMessage);
    QFETCH(QString, text);
    QFETCH(QString, logLine);
    if (faultType != 0) {
        CounterFront::Fault fault;
        fault.kind = CounterFront::FaultKind(faultKind);
        fault.errorId = errorId;
        fault.errorMessage = errorMessage;
        m_front.setFault(quint16(faultType), fault);
        if (fault.kind == CounterFront::FaultKind::NeverAnswer)
            setLoginWaitMs(1500); // the refusal for no answer in time comes after this
    }
    m_typedAccount = typedAccount;
    UserLogRecorder log;
    MRVUserSettingManager *settings = MRVUserSettingManager::instance();
    settings->setLoginAccount(QStringLiteral("earlier"));
    settings->setLoginSingleAccountBrokerId(brokerId);
    FuturesRurezar window;
    window.show();
    QSignalSpy login(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin);
    // Ends at the outcome; the bound only keeps a lost one from hanging the test.
    const int result = runLogin(window, typedPassword, 60000, nullptr);

    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().kind, MRVMessageBox::Critical);
    QCOMPARE(m_boxes.first().title, QStringLiteral("用户登录"));
    QCOMPARE(m_boxes.first().text, text);
    // The log view's line for the account carries the same reason, as on the multi-account road.
    QTRY_VERIFY2(hasLine(log, logLine), qPrintable(log.lines().join(QLatin1Char('\n'))));
    // Nothing of the login stays: window, favourites, login type, settings, data hub.
    QVERIFY(!window.isLogin());
    QVERIFY(login.isEmpty());
    QVERIFY(window.form()->menuBar->isVisible());
    QCOMPARE(window.form()->tabWidgetAccount->tabText(0), QStringLiteral("账号"));
    QVERIFY(!window.settlementButton());
    QVERIFY(MRVUserInstrumentManager::instance()->getUserInstruments().isEmpty());
    QCOMPARE(MRVUserManager::instance()->getLoginType(), int(NobodyLoggedIn));
    QCOMPARE(settings->getLoginAccount(), QStringLiteral("earlier"));
    QVERIFY(!MRVTraderDataManager::getInstance()->findTraderDataByID(QStringLiteral("0")));
    verifyNoSecretsWritten();
    if (typedPassword != password) {
        const QStringList leaks =
            filesHoldingSecrets({m_workspace->filePath(QStringLiteral("settings")), m_logFile}, {typedPassword});
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    }
}

void TestSingleAccountLogin::anotherAccountsOutcomeIsNotThisLogin()
{
    CounterFront::Fault fault;
    fault.kind = CounterFront::FaultKind::NeverAnswer;
    m_front.setFault(counterwire::UserLogin, fault);
    setLoginWaitMs(1500);
    FuturesRurezar window;
    LOCTradeProcessManager *manager = LOCTradeProcessManager::getInstance();
    const int result = runLogin(window, password, 300, [manager](UserLoginDialog *) {
        emit manager->signalLOCLoginErrorId(QStringLiteral("17"), 0, QString());
        emit manager->signalLOCLoginErrorId(QStringLiteral("17"), 3, QStringLiteral("CTP:不合法的登录（错误码：3）"));
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(!window.isLogin());
}

void TestSingleAccountLogin::inputRefusals()
{
    // No broker: the message line says so, nothing starts.
    MRVUserSettingManager::instance()->setLoginSingleAccountBrokerId(QString());
    FuturesRurezar window;
    QCOMPARE(runLogin(window, password, 0), int(QDialog::Rejected));
    QCOMPARE(m_errorLine, QStringLiteral("请选择期货公司"));
    QCOMPARE(LOCTradeProcessManager::getInstance()->getProcessUnitStatus(QStringLiteral("0")), 6);
    QCOMPARE(runLogin(window, QStringLiteral("   "), 0), int(QDialog::Rejected));
    QCOMPARE(m_errorLine, QStringLiteral("请输入密码"));
    QVERIFY(m_otherTabsLine.isEmpty());
    QVERIFY(m_boxes.isEmpty());
}

void TestSingleAccountLogin::typedBrokerIsTheOneLoggedIn_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("loggedInAt"); // empty: refused, nothing starts
    QTest::addColumn<QString>("refusal");
    QTest::newRow("the picked broker as shown") << QStringLiteral("华岚期货  【9999】") << broker << QString();
    QTest::newRow("another broker's id") << QStringLiteral(" 0059 ") << QStringLiteral("0059") << QString();
    QTest::newRow("another broker as listed") << QStringLiteral("永澄期货(备) 【0059】") << QStringLiteral("0059") << QString();
    QTest::newRow("an unknown id") << QStringLiteral("7777") << QString() << QStringLiteral("未找到期货公司：7777");
    QTest::newRow("a name that is not the id's") << QStringLiteral("华岚期货 【0059】") << QString()
                                                  << QStringLiteral("未找到期货公司：华岚期货 【0059】");
    QTest::newRow("emptied") << QString() << QString() << QStringLiteral("请选择期货公司");
}

void TestSingleAccountLogin::typedBrokerIsTheOneLoggedIn()
{
    QFETCH(QString, typed);
    QFETCH(QString, loggedInAt);
    QFETCH(QString, refusal);
    FuturesRurezar window;
    m_front.clearRequests();
    // Typed over the remembered broker (9999), as a user types into the editable box.
    const int result = runLogin(window, password, loggedInAt.isEmpty() ? 0 : 60000, nullptr, [&](UserLoginDialog *d) {
        QLineEdit *editor = d->form()->cboBrokerDetail->lineEdit();
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        typeAsAUser(editor, typed);
    });
    QStringList brokersAtThePeer;
    for (const sim::CounterRequest &r : m_front.requests()) {
        if (r.type == counterwire::UserLogin)
            brokersAtThePeer << r.brokerId;
    }
    if (loggedInAt.isEmpty()) {
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(m_errorLine, refusal);
        QVERIFY(brokersAtThePeer.isEmpty());
        QCOMPARE(LOCTradeProcessManager::getInstance()->getProcessUnitStatus(QStringLiteral("0")), 6);
        return;
    }
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(brokersAtThePeer, QStringList{loggedInAt});
    QTRY_VERIFY(MRVTraderDataManager::getInstance()->findTraderDataByID(QStringLiteral("0")));
    QCOMPARE(MRVTraderDataManager::getInstance()->findTraderDataByID(QStringLiteral("0"))->account.brokerid, loggedInAt);
}

void TestSingleAccountLogin::refusedInsideTheLogoutWindows()
{
    // The quote server's clock says 19:56: no session starts, the user is told why at once.
    MRVQuoteServerStatusModel clock;
    clock.hour = 19;
    clock.minute = 56;
    MRVAutoLoginLogoutManager::getInstance()->setQuoteServerStatus(clock);
    m_front.clearRequests();
    FuturesRurezar window;
    const int result = runLogin(window, password, 0);
    clock.hour = 12;
    clock.minute = 0;
    MRVAutoLoginLogoutManager::getInstance()->setQuoteServerStatus(clock);
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QStringLiteral("无法启动"));
    QCOMPARE(m_boxes.first().text, QStringLiteral("当前时间段禁止启动账户"));
    QVERIFY(m_front.requests().isEmpty());
    QCOMPARE(LOCTradeProcessManager::getInstance()->getProcessUnitStatus(QStringLiteral("0")), 6);
    QVERIFY(!window.isLogin());
}

void TestSingleAccountLogin::brokerNeedingAuthenticationIsRefusedAtOnce()
{
    // The broker's counter needs client authentication, which a typed single account does not carry:
    // refused at once, saying what is missing, and nothing starts.
    MRVUserSettingManager::instance()->setLoginSingleAccountBrokerId(QStringLiteral("8888"));
    FuturesRurezar window;
    QSignalSpy login(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin);
    m_front.clearRequests();
    QCOMPARE(runLogin(window, password, 0), int(QDialog::Rejected));
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(m_errorLine, QStringLiteral("期货公司国衡期货 【8888】的柜台登录需要AppID和授权码，单账户登录无法提供，请使用多账户登录"));
    QVERIFY(m_front.requests().isEmpty());
    QCOMPARE(LOCTradeProcessManager::getInstance()->getProcessUnitStatus(QStringLiteral("0")), 6);
    QVERIFY(login.isEmpty());
    QVERIFY(!window.isLogin());
    verifyNoSecretsWritten();
}

void TestSingleAccountLogin::closedWhileWaitingStopsTheUnit()
{
    // The counter never answers the first attempt, whose dialog is closed meanwhile.
    CounterFront::Fault fault;
    fault.kind = CounterFront::FaultKind::NeverAnswer;
    m_front.setFault(counterwire::UserLogin, fault);
    LOCTradeProcessManager *manager = LOCTradeProcessManager::getInstance();
    const QString id = QStringLiteral("0");
    FuturesRurezar window;
    bool pressIgnored = false;
    const int first = runLogin(window, password, 0, [&](UserLoginDialog *dialog) {
        QTRY_VERIFY(manager->getProcessUnit(id) && manager->getProcessUnit(id)->isWorking());
        // A second press while the first waits starts nothing.
        QVERIFY(!dialog->form()->BtnSingleAccountLogin->isEnabled());
        dialog->singleAccountLoginButtonClicked();
        pressIgnored = manager->getProcessUnit(id)->isWorking() && m_boxes.isEmpty();
        dialog->reject();
    });
    QCOMPARE(first, int(QDialog::Rejected));
    QVERIFY(pressIgnored);
    QVERIFY(manager->getProcessUnit(id));
    QVERIFY(!manager->getProcessUnit(id)->isWorking());

    // The retry is the one the engine runs: the counter answers it and the dialog takes its outcome,
    // never the abandoned attempt's time-out.
    m_front.clearFaults();
    QSignalSpy login(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin);
    QCOMPARE(runLogin(window, password, 60000), int(QDialog::Accepted));
    QCOMPARE(login.size(), 1);
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(window.isLogin());
}

void TestSingleAccountLogin::pickedBrokerFillsTheComboAndLogsIn()
{
    // A fresh install: no remembered broker, so the combo starts empty until the picker fills it.
    MRVUserSettingManager *settings = MRVUserSettingManager::instance();
    settings->setLoginSingleAccountBrokerId(QString());
    FuturesRurezar window;
    window.show();
    QStringList listed;
    QString current;
    const int result = runLogin(window, password, 10000, nullptr, [&](UserLoginDialog *dialog) {
        Ui::UserLoginDialog *ui = dialog->form();
        QCOMPARE(ui->cboBrokerDetail->count(), 0);
        whenModal<BrokerSelectDialog>([](BrokerSelectDialog *picker) {
            auto *dez = picker->form()->tabBroker->widget(0)->findChild<QTableWidget *>();
            const auto cells = dez->findItems(QStringLiteral("华岚期货"), Qt::MatchExactly);
            QCOMPARE(cells.size(), 1);
            emit dez->itemClicked(cells.first());
            picker->form()->okButton->click();
        });
        QTest::mouseClick(ui->btnSelectBroker, Qt::LeftButton);
        for (int i = 0; i < ui->cboBrokerDetail->count(); ++i)
            listed << ui->cboBrokerDetail->itemText(i);
        current = ui->cboBrokerDetail->currentText();
    });
    // Every broker of the picked broker's tab, the picked one current and remembered.
    QCOMPARE(listed, QStringList({QStringLiteral("华岚期货  【9999】"), QStringLiteral("永澄期货(备)  【0059】")}));
    QCOMPARE(current, QStringLiteral("华岚期货  【9999】"));
    QCOMPARE(settings->getLoginSingleAccountBrokerId(), broker);
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(window.isLogin());
    QTRY_VERIFY(MRVTraderDataManager::getInstance()->findTraderDataByID(QStringLiteral("0"))
                && MRVTraderDataManager::getInstance()->findTraderDataByID(QStringLiteral("0"))->status == 5);
    QCOMPARE(MRVTraderDataManager::getInstance()->findTraderDataByID(QStringLiteral("0"))->account.brokerid, broker);
}

namespace {

int loginsAt(const CounterFront &front)
{
    int logins = 0;
    for (const sim::CounterRequest &r : front.requests())
        logins += r.type == counterwire::UserLogin;
    return logins;
}

MRVTraderStatus singleStatus()
{
    const MRVTraderDataManager::TraderData *td = MRVTraderDataManager::getInstance()->findTraderDataByID(QStringLiteral("0"));
    return td ? td->status : TraderStatusNoTrader;
}

void serverClockAt(int hour, int minute, int beats)
{
    MRVQuoteServerStatusModel clock;
    clock.hour = qint8(hour);
    clock.minute = qint8(minute);
    for (int i = 0; i < beats; ++i)
        MRVAutoLoginLogoutManager::getInstance()->setQuoteServerStatus(clock);
}

} // namespace

void TestSingleAccountLogin::droppedFrontLogsInAgain()
{
    // Nothing else could start the account in this mode: when the front drops every session while
    // it keeps listening, the account logs in again by itself, and the log view says so both ways.
    FuturesRurezar window;
    window.show();
    window.singleAccountKeeper()->setRetryIntervalMs(100);
    UserLogRecorder log;
    QCOMPARE(runLogin(window, password, 60000), int(QDialog::Accepted));
    QTRY_COMPARE(singleStatus(), TraderStatusConfirmed);
    const int logins = loginsAt(m_front);
    m_front.disconnectAll();
    QTRY_VERIFY(hasLine(log, QStringLiteral("880001与交易前置的连接断开")));
    QTRY_VERIFY_WITH_TIMEOUT(loginsAt(m_front) > logins, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(singleStatus(), TraderStatusConfirmed, 30000);
    QTRY_VERIFY(hasLine(log, QStringLiteral("880001已重新连接交易前置")));
    // A logout ends the following: a drop after it starts nothing.
    m_answerYes = true;
    QVERIFY(window.singleLogoutButton()->isVisible());
    window.singleLogoutButton()->click();
    QVERIFY(!window.isLogin());
    QVERIFY(window.form()->menuBar->isVisible());
    QVERIFY(!window.singleAccountKeeper()->following());
}

// After a dropped front, a login the counter refuses (the password changed meanwhile) is asked
// once: one message with the counter's words, no further attempts, and "重新连接" left to the user.
void TestSingleAccountLogin::refusedReloginIsNotRetried()
{
    FuturesRurezar window;
    window.show();
    window.singleAccountKeeper()->setRetryIntervalMs(50);
    UserLogRecorder log;
    QCOMPARE(runLogin(window, password, 60000), int(QDialog::Accepted));
    QTRY_COMPARE(singleStatus(), TraderStatusConfirmed);
    const auto restore = qScopeGuard([this] { m_front.addAccount(CounterFront::account(broker, account, password)); });
    m_front.addAccount(CounterFront::account(broker, account, QStringLiteral("changed")));
    m_boxes.clear();
    const int logins = loginsAt(m_front);
    m_front.disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(!m_boxes.isEmpty(), 30000);
    QCOMPARE(m_boxes.first().title, QStringLiteral("重新连接"));
    QVERIFY2(m_boxes.first().text.contains(QStringLiteral("不合法的登录")), qPrintable(m_boxes.first().text));
    QPushButton *reconnect = window.reconnectButton();
    QTRY_VERIFY(reconnect->isEnabled());
    // Twenty beats of the retry timer later, still the one attempt and the one message.
    QTest::qWait(1000);
    QCOMPARE(loginsAt(m_front), logins + 1);
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(hasLine(log, QStringLiteral("880001的登录被柜台拒绝")));

    // The user puts it right and reconnects.
    m_front.addAccount(CounterFront::account(broker, account, password));
    QTest::mouseClick(reconnect, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(singleStatus(), TraderStatusConfirmed, 30000);
    QCOMPARE(m_boxes.size(), 1);
}

void TestSingleAccountLogin::dailyStopThenReconnect()
{
    FuturesRurezar window;
    window.show();
    window.singleAccountKeeper()->setRetryIntervalMs(50);
    QCOMPARE(runLogin(window, password, 60000), int(QDialog::Accepted));
    QTRY_COMPARE(singleStatus(), TraderStatusConfirmed);
    QPushButton *reconnect = window.reconnectButton();
    QVERIFY(reconnect && reconnect->isVisible());
    QVERIFY(!reconnect->isEnabled());
    // 19:56: the automatic logout stops the account; nothing starts it inside the window.
    const int logins = loginsAt(m_front);
    serverClockAt(19, 56, 3);
    QTRY_COMPARE(singleStatus(), TraderStatusDisconnected);
    QTest::qWait(300);
    QCOMPARE(loginsAt(m_front), logins);
    QVERIFY(!reconnect->isEnabled());
    // 20:31: the window has passed; "重新连接" starts the same account again.
    serverClockAt(20, 31, 1);
    QTRY_VERIFY(reconnect->isEnabled());
    QTest::mouseClick(reconnect, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(loginsAt(m_front) > logins, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(singleStatus(), TraderStatusConfirmed, 30000);
    QVERIFY(!reconnect->isEnabled());
    serverClockAt(12, 0, 1);
}

void TestSingleAccountLogin::theStripFollowsItsAccountAfterAUserCentreLogin()
{
    FuturesRurezar window;
    window.show();
    // A user-centre login as the login dialog ends one, then "注销".
    FuturesRurezar::setLoginDialogRunner([](UserLoginDialog *) {
        MRVUserManager::instance()->setLoginType(MultipleAccountLogin);
        MRVUserManager::instance()->emitCustomLogin(MultipleAccountLogin);
        return int(QDialog::Accepted);
    });
    window.showLoginDialog();
    QVERIFY(window.isLogin());
    m_answerYes = true;
    window.form()->userLogout->trigger();
    QVERIFY(!window.isLogin());
    m_boxes.clear();

    // The single-account login in the same run: the strip shows the account's state and funds as
    // the hub reports them.
    QCOMPARE(runLogin(window, password, 60000), int(QDialog::Accepted));
    QVERIFY(m_boxes.isEmpty());
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QTRY_VERIFY(hub->findTraderDataByID(QStringLiteral("0"))
                && hub->findTraderDataByID(QStringLiteral("0"))->status == TraderStatusConfirmed);
    auto *state = window.form()->accountInfoWidget->findChild<QLabel *>(QStringLiteral("state"));
    auto *funds = window.form()->accountInfoWidget->findChild<QLabel *>(QStringLiteral("quanYi"));
    QVERIFY(state && funds);
    QTRY_COMPARE(state->text(), QStringLiteral("已确认"));
    // It names the account and the broker it logged in at.
    QCOMPARE(window.form()->accountInfoWidget->findChild<QLabel *>(QStringLiteral("accountName"))->text(),
             QStringLiteral("880001  华岚期货 【9999】"));
    MRVAccountModel pushed;
    pushed.fund = 123456.78;
    hub->slotTraderAccountChanged(QStringLiteral("0"), pushed, false);
    QCOMPARE(funds->text(), QStringLiteral("123456.78"));
}

// Single-account login, "注销", user-centre login: the account table is back first and lists the
// user's accounts, the menus are there, and the strip no longer shows the stopped account.
void TestSingleAccountLogin::aUserCentreLoginAfterASingleLogoutHasItsAccountTable()
{
    FuturesRurezar window;
    window.show();
    QTabWidget *tabs = window.form()->tabWidgetAccount;
    QCOMPARE(runLogin(window, password, 60000), int(QDialog::Accepted));
    QTRY_COMPARE(singleStatus(), TraderStatusConfirmed);
    QCOMPARE(tabs->indexOf(window.accountTabWidget()), -1);
    QVERIFY(!window.form()->menuBar->isVisible());
    SingleAccountInfoShow *strip = window.form()->accountInfoWidget;
    auto label = [strip](const char *name) { return strip->findChild<QLabel *>(QLatin1String(name))->text(); };
    QTRY_COMPARE(label("state"), QStringLiteral("已确认"));
    QTRY_VERIFY(!label("quanYi").isEmpty());

    m_answerYes = true;
    window.singleLogoutButton()->click();
    QVERIFY(!window.isLogin());
    for (const char *name : {"accountName", "state", "quanYi", "keyongZijin"})
        QVERIFY2(label(name).isEmpty(), name);
    QCOMPARE(tabs->indexOf(window.accountTabWidget()), 0);
    QCOMPARE(tabs->tabText(0), QStringLiteral("账号"));
    QVERIFY(window.form()->menuBar->isVisible());
    QVERIFY(window.form()->menu->isEnabled());
    // The broker this login used is the one the next login dialog shows.
    QCOMPARE(MRVUserSettingManager::instance()->getLoginSingleAccountBrokerId(), broker);

    // A user-centre login of two accounts, ended as the login dialog ends one.
    FuturesRurezar::setLoginDialogRunner([](UserLoginDialog *) {
        QList<MRVHttpAccount> accounts;
        for (qint64 id : {71, 72}) {
            MRVHttpAccount a;
            a.id = id;
            a.accountName = QStringLiteral("acc%1").arg(id);
            a.localRemoteType = 2;
            accounts << a;
        }
        MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
        hub->addAccountInit(accounts, QList<MRVHttpRatio>());
        // The login starts the accounts it found running and says which kind it is afterwards.
        hub->slotTraderStatusChanged(QStringLiteral("71"), TraderStatusConfirmed);
        MRVUserManager::instance()->setLoginType(MultipleAccountLogin);
        MRVUserManager::instance()->emitCustomLogin(MultipleAccountLogin);
        return int(QDialog::Accepted);
    });
    m_answerYes = false;
    window.form()->userLogin->trigger();
    QVERIFY(window.isLogin());
    QCOMPARE(tabs->indexOf(window.accountTabWidget()), 0);
    QTableWidget *table = window.accountTab()->table();
    QTRY_COMPARE(table->rowCount(), 2);
    QVERIFY(!strip->isVisible());
    // Every tick is the user's: a click takes the confirmed account out of the next order.
    tabs->setCurrentIndex(0);
    QTRY_VERIFY(table->isVisible());
    for (int row = 0; row < 2; ++row) {
        QTableWidgetItem *check = table->item(row, 0);
        QCOMPARE(check->checkState(), Qt::Checked);
        QStyleOptionViewItem option;
        option.initFrom(table);
        option.rect = table->visualItemRect(check);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
        QVERIFY2(check->checkState() == Qt::Unchecked, qPrintable(table->item(row, 1)->text()));
    }
    QVERIFY(MRVTraderDataManager::getInstance()->getCheckedTraderDatas().isEmpty());
}

QTEST_MAIN(TestSingleAccountLogin)
#include "tst_singleaccountlogin.moc"
