/*
 * The whole main window is driven in one process and checked from outside: its layout, the wiring
 * between its parts, the windows it opens and the order of steps on each way out. Before each test
 * a new settings workspace, window and recording service object are made. The managers behind them
 * are singletons that outlive the window, so a test which logs in, fills caches or changes an
 * interval has to undo that itself. Message boxes and the login dialog are replaced by functions
 * that record and answer from members set beforehand. Tests that need the user centre run a
 * simulated server that can hold or fail calls.
 */
#include "form/detail/accountdetailcombinationposition.h"
#include "form/clickprice/clickpriceorder.h"
#include "form/shell/futuresrurezar.h"
#include "custom/mrvdisabledlook.h"
#include "custom/mrvfittedlabel.h"
#include "form/instrument/instrumentdetail.h"
#include "form/shell/logtrace.h"
#include "custom/mrvmessagebox.h"
#include "custom/mrvscreenfit.h"
#include "form/shell/mrvshellservices.h"
#include "form/orderpanel/ctpconditionordermainformpanel.h"
#include "form/orderpanel/ordermainformpanel.h"
#include "form/shell/shellmetatypes.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "form/timecondorder/timecondorderlogform.h"
#include "form/timecondorder/timecondordermainform.h"
#include "form/shell/singleaccountinfoshow.h"
#include "form/instrument/userinstrumentdetail.h"
#include "form/shell/userlogindialog.h"
#include "custom/loadingwidget.h"
#include "custom/quoteview/mrvinstrumentlistmainview.h"
#include "custom/quoteview/mrvinstrumentlistview.h"
#include "custom/quoteview/mrvquotecategorytree.h"
#include "custom/quoteview/mrvquotefavourites.h"
#include "form/condition/conditionforminputs.h"
#include "form/condition/ctpconditionordermainform.h"
#include "form/order/ordermainform.h"
#include "message/quote/instrumentexdata.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "service/accountgroup/mrvuseraccountandgroupmanager.h"
#include "service/accountgroup/mrvuseraccountgroupmanager.h"
#include "service/mrvaccountratiouploader.h"
#include "service/mrvordergroupmanager.h"
#include "service/mrvrelayservermanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/mrvaccountvolumelimits.h"
#include "manager/mrvorderinserttimer.h"
#include "service/mrvusercaches.h"
#include "service/mrvuserinstrumentmanager.h"
#include "service/mrvusermanager.h"
#include "service/mrvusersettingmanager.h"
#include "service/risk/mrvuserriskmanager.h"
#include "service/timecondorder/mrvusertimecondordermanager.h"
#include "platform/settingsstore.h"
#include "service/timecondorder/mrvtimecondorderpoller.h"
#include "sim/usercentretimerules.h"
#include "platform/secretstore.h"
#include "platform/terminationsignals.h"
#include "support/modaldriver.h"
#include "support/paintedtexts.h"
#include "support/testworkspace.h"
#include "support/userpeer.h"
#include "rest/httpclient.h"
#include "rest/mrvhttpusercenter.h"
#include "rest/mrvhttpusercenterinstrument.h"
#include "rest/mrvhttptimecondorder.h"
#include "util/mrvapplicationquitting.h"
#include "util/mrvstartupvalues.h"

#include "ui_ctpconditionordermainform.h"
#include "ui_ctpconditionordermainformpanel.h"
#include "ui_futuresrurezarmain.h"
#include "ui_ordermainform.h"
#include "ui_ordermainformpanel.h"
#include "ui_userlogindialog.h"
#include "quote/mrvinstrumentresolver.h"

#include <QAction>
#include <QDialog>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QSignalSpy>
#include <QTimer>
#include <QToolBar>
#include <QSqlQuery>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The services as the window's close and exit use them, recording each call in order.
class RecordingServices : public MRVShellServices
{
public:
    // The log is a plain pointer into the test object. It has to outlive the services, which the
    // window owns once they are handed over.
    explicit RecordingServices(QStringList *log) : m_log(log) {}
    // What the services say about the login. The window's own login state comes from the login
    // dialog's result instead, so a test that needs both sets both.
    bool loggedIn = false;

    bool isLoggedIn() const override { return loggedIn; }
    QString userName() const override { return QStringLiteral("trader01"); }
    // False makes the store report a failure. The call is still logged as "save", so the order of
    // steps can be compared in that case too.
    bool storeOk = true;
    bool storeActiveAccounts() override
    {
        *m_log << QStringLiteral("save");
        // The hook runs after the log entry and before the result is returned, so it sees the
        // state at the moment the window saves.
        if (whileSaving)
            whileSaving();
        return storeOk;
    }
    // Runs where a refused store shows its box, the first wait after the user's decision.
    std::function<void()> whileSaving;
    void requestLogQuit() override { *m_log << QStringLiteral("logQuit"); }
    // The bool passes through arg as a number, so switching off is logged as "traderSignals 0".
    // The expected lists in the tests rely on that spelling.
    void setTraderSignalsEnabled(bool on) override { *m_log << QStringLiteral("traderSignals %1").arg(on); }
    int stopAllTradingSync() override
    {
        *m_log << QStringLiteral("stopCloud");
        if (whileStopping)
            whileStopping();
        return 0;
    }
    // Runs in the cloud stop, between the shut-down's pauses.
    std::function<void()> whileStopping;
    void setLocalSignalsEnabled(bool on) override { *m_log << QStringLiteral("localSignals %1").arg(on); }
    bool stopAllProcessUnits() override
    {
        *m_log << QStringLiteral("stopLocal");
        return true;
    }
    void stopQuote() override { *m_log << QStringLiteral("stopQuote"); }
    // The tests use -1 for a stop that failed and 0 or 2 for one that succeeded; a positive result
    // has to count as success.
    int stopResult = 0;
    int stopAndClearAllAccounts() override
    {
        *m_log << QStringLiteral("stopAndClear");
        return stopResult;
    }

private:
    QStringList *m_log;
};

// Sets only the id and the name. A test that needs a cloud or local account, a broker or an owner
// fills in those fields itself.
MRVHttpAccount account(qint64 id, const QString &name)
{
    MRVHttpAccount a;
    a.id = id;
    a.accountName = name;
    return a;
}

// The user centre up with its demo user logged in, so that the last ratio upload before a logout or
// the end can reach it; an upload after the token is gone would be refused.
struct RatioPeer
{
    // A constructor cannot use QVERIFY to end the test, so the outcome is kept in started and each
    // user of the struct has to check it. The login is tried only if the server came up, because
    // && stops at the first false.
    RatioPeer()
    {
        started = peer.start()
            && MRVUserManager::instance()->login(UserPeer::userIdValue, QStringLiteral("demo"), peer.token, QString());
    }
    // The body of a destructor runs before its members are destroyed, so the user is logged out
    // while the server is still there.
    ~RatioPeer() { MRVUserManager::instance()->logout(); }
    // An account of the demo user's.
    static MRVHttpAccount account()
    {
        // The leading :: is needed: inside the struct the plain name would find this function,
        // which takes no arguments.
        MRVHttpAccount a = ::account(1, QStringLiteral("80001001"));
        a.userId = UserPeer::userIdValue;
        return a;
    }
    // Reads the ratio from the server's own database, so it shows what arrived and not what the
    // window believes it sent. The result is empty when there is no row or the query fails.
    QString ratio()
    {
        QString out;
        peer.server.withDatabase([&out](QSqlDatabase &db) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT ratio FROM uc_ratio WHERE accountId = 1")) && q.next())
                out = q.value(0).toString();
        });
        return out;
    }
    UserPeer peer;
    bool started = false;
};

// Runs the application's event loop until something ends it; 99 when nothing did.
int runEventLoop()
{
    // The guard is local, so its timeout goes away with this run and cannot end a later event
    // loop. A window that never ends the loop costs 5 seconds and gives 99, which no test expects.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    return QCoreApplication::exec();
}

// One entry in each cache a login fills from the user centre.
void fillUserCaches()
{
    MRVHttpCustomBroker broker;
    broker.id = 4;
    MRVUserManager::instance()->setCustomBrokers({broker});
    MRVHttpUserInstrument favourite;
    favourite.instrumentId = QStringLiteral("rb2410");
    MRVUserInstrumentManager::instance()->setUserInstruments({favourite});
    MRVHttpRelayServer relay;
    relay.id = 3;
    MRVRelayServerManager::instance()->setRelayServers({relay});
    MRVRiskTemplate riskTemplate;
    riskTemplate.id = 8;
    MRVRiskRule rule;
    rule.id = 11;
    // filledUserCaches asks for the applications of account 101, so this entry must carry that
    // account id or the cache would look empty.
    MRVRiskRuleApply apply;
    apply.riskRuleId = 11;
    apply.accountId = 101;
    MRVUserRiskManager::instance()->replaceRiskData({riskTemplate}, {rule}, {apply});
    MRVTimeCondOrderRule timeRule;
    timeRule.id = 12;
    // The same rule goes into both lists. They are kept apart, and a clear that forgot one of them
    // would show under its own name.
    MRVUserTimeCondOrderManager::instance()->addTimeCondOrderRule(timeRule);
    MRVUserTimeCondOrderManager::instance()->addTimeRangeCondOrderRule(timeRule);
    MRVAccountGroupField group;
    group.id = 5;
    MRVUserAccountGroupManager::instance()->addAccountGroupField(group);
    MRVAccountAndGroupField link;
    link.id = 6;
    link.accountId = 101;
    link.accountGroupId = 5;
    MRVUserAccountAndGroupManager::instance()->addAccountAndGroupField(link);
}

// The caches that still hold something.
QStringList filledUserCaches()
{
    // The names are added in a fixed order, since the result is compared with allUserCaches as a
    // list and not as a set.
    QStringList filled;
    const auto note = [&filled](bool empty, const char *name) {
        if (!empty)
            filled << QLatin1String(name);
    };
    note(MRVUserManager::instance()->getCustomBrokers().isEmpty(), "brokers");
    note(MRVUserInstrumentManager::instance()->getUserInstruments().isEmpty(), "favourites");
    note(MRVRelayServerManager::instance()->getRelayServers().isEmpty(), "relays");
    note(MRVUserRiskManager::instance()->getRiskTemplates().isEmpty(), "risk templates");
    note(MRVUserRiskManager::instance()->getRiskRules().isEmpty(), "risk rules");
    note(MRVUserRiskManager::instance()->getRiskRuleApplyByAccount(101).isEmpty(), "risk applications");
    note(MRVUserTimeCondOrderManager::instance()->getTimeCondOrderRules().isEmpty(), "time rules");
    note(MRVUserTimeCondOrderManager::instance()->getTimeRangeCondOrderRules().isEmpty(), "time range rules");
    note(MRVUserAccountGroupManager::instance()->getAccountGroupFieldList().isEmpty(), "groups");
    note(MRVUserAccountAndGroupManager::instance()->getAccountAndGroupFieldList().isEmpty(), "group links");
    return filled;
}

// Has to name the same caches in the same order as filledUserCaches. A new cache needs an entry
// here, one there and one in fillUserCaches, or the logout test fails or overlooks it.
QStringList allUserCaches()
{
    return {"brokers", "favourites", "relays", "risk templates", "risk rules", "risk applications",
            "time rules", "time range rules", "groups", "group links"};
}

} // namespace

// Qt Test calls init and cleanup around each data row as well as around each plain test, so every
// row starts with a new window, empty logs and a rejected login. The singletons are not renewed,
// which is why many tests end with a scope guard or with explicit resets.
class TestFuturesRurezar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void formAndLayout();
    void actionStatesFollowTheLogin();
    void toolBarsAndStatusBarAtScale();
    void tabClicksReachBothPanels();
    void selectionsAreWired();
    void orderWindowsFollowTheTicks();
    void statusMessageShowsWarningsAndErrors();
    void closeAnsweredNoKeepsEverything();
    void closeAnsweredYesShutsDownInOrder_data();
    void closeAnsweredYesShutsDownInOrder();
    void terminationSignalsRunTheClosePath_data();
    void terminationSignalsRunTheClosePath();
    void signalDuringADialogClosesCleanly_data();
    void signalDuringADialogClosesCleanly();
    void exitCommandStopsWithoutClosing();
    void loginStepAndLoginCommand();
    void logout_data();
    void logout();
    void logoutTriedAgainKeepsTheSavedAccounts();
    void everyWayOutWithdrawsDelayedOrdersFirst_data();
    void everyWayOutWithdrawsDelayedOrdersFirst();
    void lastRatioUploadLocksTheWindowAndReportsLosses();
    void aLoginTakenOverElsewhereIsSaidOnce_data();
    void aLoginTakenOverElsewhereIsSaidOnce();
    void favouritesChangedElsewhereSinceAreAsked();
    void loginModesSwitchTheWindow();
    void theFundsStripShowsWholeNumbers_data();
    void theFundsStripShowsWholeNumbers();
    void theAccountTableCutsNoNumberAtItsEdge_data();
    void theAccountTableCutsNoNumberAtItsEdge();
    void menuCommands();
    void windowCommands();
    void doubleClicksReuseOneOrderWindow();
    void lockedWindowsComeBackWithTheirInstrument();
    void lockedVisibleWindowsKeepTheirCurrentInstrument_data();
    void lockedVisibleWindowsKeepTheirCurrentInstrument();
    void sidePanelsCollapseAndRestore();
    void themes_data();
    void themes();
    void screenshot();
    void loginCommandShowsFavouritesInStoredOrder();
    void firedRulesReachTheTimeConditionViews();
    void closeEndsTheProgramWhilePollsWait_data();
    void closeEndsTheProgramWhilePollsWait();
    void mainWindowWaitsWhileTheLoginDialogLoads_data();
    void mainWindowWaitsWhileTheLoginDialogLoads();

private:
    std::unique_ptr<TestWorkspace> m_workspace;
    // Declared after the workspace, so it would also be destroyed before it; cleanup keeps the
    // same order explicitly.
    std::unique_ptr<FuturesRurezar> m_window;
    // Not owned. The window holds the services, so the pointer is good only until m_window is
    // reset.
    RecordingServices *m_services = nullptr;
    QStringList m_serviceLog;
    QList<MRVMessageBox::Box> m_boxes;
    // The reply to Question boxes; other kinds are answered with Ok. init does not reset it, so a
    // test that expects a question has to set it first.
    QMessageBox::StandardButton m_answer = QMessageBox::No;
    int m_loginResult = QDialog::Rejected;
    // The parent of each login dialog in the order they were run; its size also tells how many
    // there were.
    QList<QObject *> m_dialogParents;
};

// Runs once. Both replacements are static and therefore hold for windows made later, including the
// second ones some tests build. The test that shows a real login dialog installs its own runner
// and puts an equal one back afterwards.
void TestFuturesRurezar::initTestCase()
{
    registerShellMetaTypes();
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << box;
        return box.kind == MRVMessageBox::Question ? m_answer : QMessageBox::Ok;
    });
    // The dialog is built but never shown: the runner returns the chosen result at once, so a test
    // decides a login by setting m_loginResult before the command.
    FuturesRurezar::setLoginDialogRunner([this](UserLoginDialog *dialog) {
        m_dialogParents << dialog->parent();
        return m_loginResult;
    });
}

void TestFuturesRurezar::init()
{
    // Made before the window, which reads stored settings while it is built. The other order would
    // let settings from outside the test decide its look.
    m_workspace = std::make_unique<TestWorkspace>();
    m_serviceLog.clear();
    m_boxes.clear();
    m_dialogParents.clear();
    m_loginResult = QDialog::Rejected;
    // A confirmed close leaves this process-wide flag at 1. Without the reset the next window
    // would start as if the program were ending.
    applicationQuitting = 0;
    m_window = std::make_unique<FuturesRurezar>();
    auto services = std::make_unique<RecordingServices>(&m_serviceLog);
    // The raw pointer has to be taken before the move, after which the unique_ptr is empty.
    m_services = services.get();
    m_window->setShellServices(std::move(services));
    // Shortens the pauses between the shut-down steps. They still turn the event loop, which the
    // tests of disabled commands need.
    m_window->setExitPauseMs(10);
}

void TestFuturesRurezar::cleanup()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    // The hub outlives the window, so accounts left in it would be found by the next test.
    for (const MRVHttpAccount &a : hub->getAllAccounts())
        hub->removeAccount(a);
    // Set back while the workspace still exists, because the choice is also a stored setting.
    MRVUserSettingManager::instance()->setWindowStayOnTop(false);
    // The window goes before the workspace, so nothing it does while being destroyed runs without
    // its settings.
    m_window.reset();
    m_workspace.reset();
    applicationQuitting = 0;
}

void TestFuturesRurezar::formAndLayout()
{
    FuturesRurezar *w = m_window.get();
    Ui::FuturesRurezarMain *ui = w->form();
    QCOMPARE(w->objectName(), QStringLiteral("FuturesRurezarMain"));
    QCOMPARE(w->size(), QSize(1204, 864));
    QCOMPARE(w->minimumSize(), QSize(600, 400));
    QCOMPARE(w->windowTitle(), QStringLiteral("Korvel风控交易端"));
    QCOMPARE(ui->treeCategory->maximumWidth(), 250);
    QCOMPARE(ui->treeCategory->minimumHeight(), 200);
    QCOMPARE(ui->lblAccountHint->maximumWidth(), 250);
    QCOMPARE(ui->tabWidgetAccount->tabPosition(), QTabWidget::West);
    QVERIFY(ui->tabWidgetAccount->font().bold());
    QCOMPARE(ui->splitter_2->handleWidth(), 0);
    QCOMPARE(ui->stackedWidget->currentIndex(), 0);
    QCOMPARE(ui->stackedWidget_2->currentIndex(), 0);
    QCOMPARE(ui->menuBar->styleSheet(),
             MRVDisabledLook::withDisabledGrey(QStringLiteral("color: rgb(255, 255, 255); background-color: rgb(0, 0, 0);")));

    // Menus and their visible entries.
    QStringList menus;
    for (QAction *a : ui->menuBar->actions())
        menus << a->text();
    QCOMPARE(menus, (QStringList{"用户", "账号操作", "选项", "主色调"}));
    // Hidden entries are left out and separators appear as "-", so the lists below describe the
    // menu as a user sees it.
    auto visibleTexts = [](QMenu *m) {
        QStringList texts;
        for (QAction *a : m->actions())
            if (a->isVisible())
                texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    };
    QCOMPARE(visibleTexts(ui->menu_2), (QStringList{"登录...", "注销", "退出"}));
    QCOMPARE(visibleTexts(ui->menu), (QStringList{"新增...", "新建账户组", "-", "全部启动", "全部停止", "选中启动", "选中停止"}));
    QCOMPARE(visibleTexts(ui->menu_3), (QStringList{"保持最前", "风控定义"}));
    QCOMPARE(visibleTexts(ui->menubeing), (QStringList{"黑色", "白色"}));
    QVERIFY(ui->actionKeepFront->isCheckable());

    // The side pages, the order page and the eight bottom tabs in their fixed order.
    QCOMPARE(ui->tabWidgetAccount->count(), 2);
    QCOMPARE(ui->tabWidgetAccount->tabText(0), QStringLiteral("账号"));
    QCOMPARE(ui->tabWidgetAccount->tabText(1), QStringLiteral("下单"));
    QCOMPARE(ui->tabWidgetAccount->currentIndex(), 0);
    // The tabs stand at the left side, so a tab is 30 wide and 70 high and not the other way
    // round.
    QCOMPARE(ui->tabWidgetAccount->tabBar()->tabRect(0).size(), QSize(30, 70));
    QCOMPARE(w->accountTabWidget()->widget(0), static_cast<QWidget *>(w->accountTab()));
    QCOMPARE(w->quickStartGroupButton()->text(), QStringLiteral("快速启动组"));
    QTabWidget *orders = w->orderTabWidget();
    QCOMPARE(orders->count(), 3);
    QCOMPARE(orders->tabText(0), QStringLiteral("普通下单"));
    QCOMPARE(orders->tabText(1), QStringLiteral("CTP条件单"));
    // The third tab has no page to turn to. It is disabled and only gives room to the click-price
    // button, which is checked next.
    QVERIFY(!orders->isTabEnabled(2));
    QCOMPARE(orders->tabBar()->tabButton(2, QTabBar::RightSide), static_cast<QWidget *>(w->clickPriceTabButton()));
    QStringList titles;
    for (int i = 0; i < ui->tabWidgetDetail->count(); ++i)
        titles << ui->tabWidgetDetail->tabText(i);
    // The order matters beyond the look: other tests, like the code that turns tabs by number,
    // take index 2 for the orders and 7 for the time-condition log.
    QCOMPARE(titles, (QStringList{"持仓", "组合持仓", "委托", "成交", "合约", "自选合约", "日志", "条件单日志"}));
    QCOMPARE(ui->tabWidgetDetail->widget(6), static_cast<QWidget *>(w->logTrace()));
    QCOMPARE(ui->tabWidgetDetail->currentIndex(), 0);
    QCOMPARE(w->accountTab()->positionTab(), static_cast<QWidget *>(w->positionTab()));
    QCOMPARE(w->accountTab()->combinationPositionTab(), static_cast<QWidget *>(w->combinationPositionTab()));
}

void TestFuturesRurezar::actionStatesFollowTheLogin()
{
    Ui::FuturesRurezarMain *ui = m_window->form();
    // These follow the window's login state. The login command is the opposite case and must be
    // enabled while nobody is logged in.
    const QList<QAction *> loggedInOnly = {ui->userLogout, ui->newAccount, ui->startAllAccount, ui->stopAllAccount,
                                           ui->startSelectAccount, ui->stopSelectAccount, ui->actionRiskSetting};
    // userRegist and actionConfig stay invisible, which Qt reports as disabled.
    const QList<QAction *> always = {ui->programExit, ui->newAccountGroup, ui->actionKeepFront, ui->actionBlack,
                                     ui->actionWhite};
    QVERIFY(!ui->userRegist->isVisible());
    QVERIFY(!ui->actionConfig->isVisible());
    QVERIFY(!m_window->isLogin());
    QVERIFY(ui->userLogin->isEnabled());
    for (QAction *a : loggedInOnly)
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    for (QAction *a : always)
        QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
    QVERIFY(!ui->actionKeepFront->isChecked());

    // The check mark mirrors the stored stay-on-top setting.
    SettingsStore::setValue(QStringLiteral("window_stay_on_top"), 1);
    // A second window is needed because the check mark is set from the store during construction;
    // the first window was built before the value was written.
    FuturesRurezar second;
    QVERIFY(second.form()->actionKeepFront->isChecked());
    // The setting is meant for the windows the main window opens, so the main window itself stays
    // without the flag although the mark is set.
    QVERIFY(!(second.windowFlags() & Qt::WindowStaysOnTopHint));
}

void TestFuturesRurezar::toolBarsAndStatusBarAtScale()
{
    // The scale is a global read during construction. It is raised only while w is built, so the
    // tab width becomes 100 * 1.25 = 125 there and remains 100 in the window made by init.
    displayScale = 1.25;
    FuturesRurezar w;
    displayScale = 1.0;
    QCOMPARE(w.form()->tabWidgetDetail_1->styleSheet(), QStringLiteral("QTabBar::tab{width:125}"));
    QCOMPARE(m_window->form()->tabWidgetDetail_1->styleSheet(), QStringLiteral("QTabBar::tab{width:100}"));

    QStringList texts;
    for (QAction *a : w.toolBar()->actions())
        texts << a->text();
    QCOMPARE(texts, (QStringList{"CTP条件单", "时间条件单", "普通下单", "点价下单"}));
    QCOMPARE(w.toolBar()->actions().first()->toolTip(), QStringLiteral("仅限Halvard及其模拟"));
    QCOMPARE(w.toolBar()->styleSheet(),
             MRVDisabledLook::withDisabledGrey(
                 QStringLiteral("border:1px solid blue; color: rgb(0, 0, 255); font: 13pt \"Agency FB\";")));
    QCOMPARE(w.form()->tabWidgetDetail->cornerWidget(Qt::TopRightCorner), static_cast<QWidget *>(w.toolBar()));
    texts.clear();
    for (QAction *a : w.toolBarHidden()->actions())
        texts << a->text();
    // The second bar repeats three of the four commands; the time-condition order is not among
    // them. windowCommands picks the actions of both bars by these positions.
    QCOMPARE(texts, (QStringList{"CTP条件单", "普通下单", "点价下单"}));
    QVERIFY(w.toolBarHidden()->styleSheet().endsWith(QLatin1String("underline; ")));

    // Status bar: version, login and message labels, left to right, without frames.
    QVERIFY(w.versionLabel()->text().endsWith(QStringLiteral("  公共版")));
    QVERIFY(w.versionLabel()->text().startsWith(QStringLiteral(KORVEL_VERSION)));
    QCOMPARE(w.versionLabel()->font().pointSize(), 9);
    QCOMPARE(w.loginInfoLabel()->text(), QString());
    QCOMPARE(w.messageLabel()->font().pointSize(), 11);
    QVERIFY(w.messageLabel()->font().bold());
    QCOMPARE(w.statusBar()->styleSheet(), QStringLiteral("QStatusBar::item{border: 0px}"));
    // Their order shows only once the status bar is laid out (every label with a width).
    w.loginInfoLabel()->setText(QStringLiteral("demo"));
    // All three labels need a text, since an empty label may get no width and then its position
    // says nothing about the order.
    w.messageLabel()->setText(QStringLiteral("消息"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(w.versionLabel()->x() < w.loginInfoLabel()->x());
    QVERIFY(w.loginInfoLabel()->x() < w.messageLabel()->x());
}

void TestFuturesRurezar::tabClicksReachBothPanels()
{
    FuturesRurezar *w = m_window.get();
    // Both panels hear both tab bars (a disconnect finds only a connection that was made).
    QVERIFY(QObject::disconnect(w->form()->tabWidgetAccount, &QTabWidget::tabBarClicked, w->ctpConditionPanel(),
                                &CTPConditionOrderMainFormPanel::slotOrderTabBarClicked));
    QVERIFY(QObject::disconnect(w->orderTabWidget(), &QTabWidget::tabBarClicked, w->ctpConditionPanel(),
                                &CTPConditionOrderMainFormPanel::slotSubOrderTabBarClicked));
    QVERIFY(QObject::disconnect(w->form()->tabWidgetAccount, &QTabWidget::tabBarClicked, w->orderPanel(),
                                &OrderMainFormPanel::slotOrderTabBarClicked));
    QVERIFY(QObject::disconnect(w->orderTabWidget(), &QTabWidget::tabBarClicked, w->orderPanel(),
                                &OrderMainFormPanel::slotSubOrderTabBarClicked));

    // The time-condition log fills and makes its poll when the bottom tab turns to it (the poll
    // runs while a user-centre user is logged in), and refills when the order panel added rules.
    MRVUserTimeCondOrderManager *rules = MRVUserTimeCondOrderManager::instance();
    rules->clear();
    // The guard runs on every way out of the test. A failed QVERIFY returns at once, so a plain
    // call at the end would leave the rules to later tests.
    const auto cleared = qScopeGuard([rules] { rules->clear(); });
    MRVTimeCondOrderRule rule;
    rule.id = 11;
    rules->addTimeCondOrderRule(rule);
    TimeCondOrderLogForm *log = w->timeCondOrderLogForm();
    QTableWidget *logTable = log->findChild<QTableWidget *>(QStringLiteral("timeCondOrderTable"));
    QVERIFY(logTable);
    // Turning to some other tab must neither fill the table nor create the poll. That keeps the
    // poll's cost away from users who never open the log.
    w->form()->tabWidgetDetail->setCurrentIndex(2);
    QCOMPARE(logTable->rowCount(), 0);
    QVERIFY(!log->pollTimer());
    w->form()->tabWidgetDetail->setCurrentIndex(7);
    QCOMPARE(logTable->rowCount(), 1);
    QVERIFY(log->pollTimer());
    // Compared with the login state and not with true, so the check holds whether or not a user is
    // logged in at this point.
    QCOMPARE(log->pollTimer()->isActive(), MRVUserManager::instance()->isLoggedIn());
    rule.id = 12;
    rules->addTimeCondOrderRule(rule);
    // The rule was added to the manager without telling the log. The signal makes it read the
    // manager again, and the rows go from 1 to 2.
    emit w->orderPanel()->signalRefreshTimeCondOrderLogRuleTable();
    QCOMPARE(logTable->rowCount(), 2);
}

// Covers the wiring in three parts: what a selected row does to the panels, what the account list
// does to the detail tabs, and what reaches the time-condition window. The signals are emitted
// directly, so no table has to be filled or clicked.
void TestFuturesRurezar::selectionsAreWired()
{
    FuturesRurezar *w = m_window.get();
    const QStringList none;
    // Each detail tab's selection reaches both panels and locates the instrument.
    AccountDetailPosition::PositionTableData position;
    position.m_instrumentID = QStringLiteral("rb2405");
    emit w->positionTab()->positionTableDataSelected(position);
    QCOMPARE(w->lastLocatedInstrument(), QStringLiteral("rb2405"));
    MRVInvestorCombinationPositionModel combination;
    // An id with a space and an ampersand, as combinations have, must arrive unchanged.
    combination.instrumentId = QStringLiteral("SP a&b");
    emit w->combinationPositionTab()->positionTableDataSelected(combination);
    QCOMPARE(w->lastLocatedInstrument(), QStringLiteral("SP a&b"));
    AccountDetailOrder::OrderTableData orderRow;
    orderRow.order.m_instrumentCode = QStringLiteral("cu2406");
    emit w->orderTab()->orderTableDataSelected(orderRow);
    QCOMPARE(w->lastLocatedInstrument(), QStringLiteral("cu2406"));
    AccountDetailTrade::TradeTableData tradeRow;
    tradeRow.trade.m_instrumentCode = QStringLiteral("al2407");
    emit w->tradeTab()->tradeTableDataSelected(tradeRow);
    QCOMPARE(w->lastLocatedInstrument(), QStringLiteral("al2407"));
    MRVInstrumentModel im;
    im.m_instrumentID = QStringLiteral("IF2409");
    emit w->instrumentTab()->instrumentTableDataSelected(im);
    im.m_instrumentID = QStringLiteral("m2409");
    emit w->userInstrumentTab()->userInstrumentTableDataSelected(im);
    QCOMPARE(w->lastLocatedInstrument(), QStringLiteral("m2409"));
    // The disconnects come after the signals above have been used, because each one removes the
    // connection whose existence it proves. Nothing later in the test may depend on these
    // connections.
    CTPConditionOrderMainFormPanel *conditions = w->ctpConditionPanel();
    QVERIFY(QObject::disconnect(w->positionTab(), &AccountDetailPosition::positionTableDataSelected, conditions,
                                &CTPConditionOrderMainFormPanel::slotUpdateSelectedPosition));
    QVERIFY(QObject::disconnect(w->combinationPositionTab(), &AccountDetailCombinationPosition::positionTableDataSelected,
                                conditions, &CTPConditionOrderMainFormPanel::slotUpdateSelectedCombinationPosition));
    QVERIFY(QObject::disconnect(w->orderTab(), &AccountDetailOrder::orderTableDataSelected, conditions,
                                &CTPConditionOrderMainFormPanel::slotUpdateSelectedOrder));
    QVERIFY(QObject::disconnect(w->tradeTab(), &AccountDetailTrade::tradeTableDataSelected, conditions,
                                &CTPConditionOrderMainFormPanel::slotUpdateSelectedTrade));
    QVERIFY(QObject::disconnect(w->instrumentTab(), &InstrumentDetail::instrumentTableDataSelected, conditions,
                                &CTPConditionOrderMainFormPanel::slotUpdateSelectedInstrument));
    QVERIFY(QObject::disconnect(w->userInstrumentTab(), &UserInstrumentDetail::userInstrumentTableDataSelected,
                                conditions, &CTPConditionOrderMainFormPanel::slotUpdateSelectedUserInstrument));
    OrderMainFormPanel *panel = w->orderPanel();
    QVERIFY(QObject::disconnect(w->positionTab(), &AccountDetailPosition::positionTableDataSelected, panel,
                                &OrderMainFormPanel::slotUpdateSelectedPosition));
    QVERIFY(QObject::disconnect(w->combinationPositionTab(), &AccountDetailCombinationPosition::positionTableDataSelected,
                                panel, &OrderMainFormPanel::slotUpdateSelectedCombinationPosition));
    QVERIFY(QObject::disconnect(w->orderTab(), &AccountDetailOrder::orderTableDataSelected, panel,
                                &OrderMainFormPanel::slotUpdateSelectedOrder));
    QVERIFY(QObject::disconnect(w->tradeTab(), &AccountDetailTrade::tradeTableDataSelected, panel,
                                &OrderMainFormPanel::slotUpdateSelectedTrade));
    QVERIFY(QObject::disconnect(w->instrumentTab(), &InstrumentDetail::instrumentTableDataSelected, panel,
                                &OrderMainFormPanel::slotUpdateSelectedInstrument));
    QVERIFY(QObject::disconnect(w->userInstrumentTab(), &UserInstrumentDetail::userInstrumentTableDataSelected, panel,
                                &OrderMainFormPanel::slotUpdateSelectedUserInstrument));

    // The account list's selection feeds the four detail tabs.
    emit w->accountTab()->selectedAccountChanged({account(7, "a"), account(8, "b")});
    QVERIFY(w->positionTab()->findPositionDetailData(7) && w->positionTab()->findPositionDetailData(7)->selected);
    // These accounts are not added to the hub here, so the tabs have to create their entries from
    // the selection alone.
    for (qint64 id : {7, 8}) {
        QVERIFY(w->orderTab()->findOrderDetailData(id) && w->orderTab()->findOrderDetailData(id)->selected);
        QVERIFY(w->tradeTab()->findTradeDetailData(id) && w->tradeTab()->findTradeDetailData(id)->selected);
    }
    for (qint64 id : {7, 8}) {
        QVERIFY(w->combinationPositionTab()->findPositionDetailData(id)->selected);
        QVERIFY(w->combinationPositionTab()->findOrderDetailData(id)->selected);
    }

    // The time-condition window is built with the login step and wired to its senders.
    QVERIFY(!w->timeCondOrderMainForm());
    // The login dialog is answered as rejected, and the time-condition window has to be built all
    // the same.
    w->showLoginDialog();
    TimeCondOrderMainForm *tc = w->timeCondOrderMainForm();
    QVERIFY(tc);
    // Without a parent it is a window of its own and is not deleted along with its owner by Qt.
    // The close path has to remove it, which other tests check.
    QVERIFY(!tc->parent());
    QVERIFY(tc->windowFlags() & Qt::Dialog);
    QVERIFY(!tc->isVisible());
    MRVUserTimeCondOrderManager *rules = MRVUserTimeCondOrderManager::instance();
    const auto cleared = qScopeGuard([rules] { rules->clear(); });
    QTableWidget *table = tc->findChild<QTableWidget *>(QStringLiteral("timeCondOrder"));
    QVERIFY(table);
    MRVTimeCondOrderRule rule;
    for (qint64 id : {41, 42, 43}) {
        rule.id = id;
        rules->addTimeCondOrderRule(rule);
    }
    emit w->orderPanel()->signalRefreshTimeCondOrderLogRuleTable();
    QCOMPARE(table->rowCount(), 3);
    rule.id = 41;
    // The signal carries the rules to take out, here 41, so the table goes from three rows to two
    // and rule 42 moves up to row 0.
    emit w->accountTab()->NotifyFlushTimeCondTabSingna({rule});
    QCOMPARE(table->rowCount(), 2);
    rule.id = 42;
    // The changed rule comes with the signal. The table finds the row by the rule's id and writes
    // the new state into column 3.
    rule.triggerState = 1;
    emit w->timeCondOrderLogForm()->signalUpdateTimeCondOrderRule(rule);
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("已触发"));
    // The deletion in the manager has to come before the signal, which carries no rule: the table
    // can only learn from the manager what is gone. One row is left.
    rules->deleteTimeCondOrderRule(rule);
    emit w->timeCondOrderLogForm()->signalDeleteTimeCondOrderRule();
    QCOMPARE(table->rowCount(), 1);
    Q_UNUSED(none)
}

// Four places show the same total and have to follow the ticks in the account table: the order
// window, the conditional-order window and the two panels. The click-price window is checked by
// its account ids.
void TestFuturesRurezar::orderWindowsFollowTheTicks()
{
    FuturesRurezar *w = m_window.get();
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    // Cloud accounts, which the cleanup can remove.
    MRVHttpAccount a = account(7, QStringLiteral("a"));
    MRVHttpAccount b = account(8, QStringLiteral("b"));
    MRVHttpAccount c = account(9, QStringLiteral("c"));
    // Ratios 1, 2 and 3: a total over stale accounts shows. Confirmed, on the maker's counter:
    // every window sends to them.
    MRVHttpCustomBroker makers;
    makers.id = 61;
    makers.serverType = QStringLiteral("DEZ");
    MRVUserManager::instance()->addCustomBroker(makers);
    // The broker is captured by copy, so the guard can still name it whatever happens to the local
    // variable.
    const auto brokerGone = qScopeGuard([makers] { MRVUserManager::instance()->deleteCustomBroker(makers); });
    int ratio = 100;
    for (MRVHttpAccount *x : {&a, &b, &c}) {
        x->localRemoteType = 2;
        x->customBrokerId = makers.id;
        // The multiplier is in hundredths: 100, 200 and 300 are the ratios 1, 2 and 3. Different
        // ratios make each choice of two accounts give a different total.
        hub->addAccount(*x)->multiplier = ratio;
        // The account must be in the hub before its status can change, so this follows addAccount.
        hub->slotTraderStatusChanged(QString::number(x->id), TraderStatusConfirmed);
        ratio += 100;
    }
    hub->setAccountChecked(a, true);
    hub->setAccountChecked(b, true);
    hub->setAccountChecked(c, false);
    w->showOrderMainForm(QString());
    w->showClickPriceOrder();
    w->showCTPConditionOrderMainForm(QString());
    OrderMainForm *form = w->orderMainForm();
    ClickPriceOrder *ladder = w->clickPriceOrders().last();
    CTPConditionOrderMainForm *condition = w->ctpConditionOrderMainForm();
    // The three windows are separate from the main window, so they are closed here even if a check
    // in between fails.
    const auto closed = qScopeGuard([form, ladder, condition] {
        form->close();
        ladder->close();
        condition->close();
    });
    const QList<QLabel *> totals{form->form()->lblVolumeTotal, w->orderPanel()->form()->lblVolumeTotal,
                                 condition->form()->lblVolumeTotal, w->ctpConditionPanel()->form()->lblVolumeTotal};
    const auto totalTexts = [&totals] {
        QStringList texts;
        for (QLabel *label : totals)
            texts << label->text();
        return texts;
    };
    const auto everywhere = [](const QString &text) { return QStringList{text, text, text, text}; };
    emit w->accountTab()->selectedAccountChanged({a, b});
    // Accounts a and b have the ratios 1 and 2, which makes 1 + 2 = 3 lots in all four labels.
    QCOMPARE(totalTexts(), everywhere(QStringLiteral("共3手")));

    // The account table unticks b and ticks c: the hub's flags first, then its signal.
    hub->setAccountChecked(b, false);
    hub->setAccountChecked(c, true);
    emit w->accountTab()->selectedAccountChanged({a, c});
    // The ids of a and c. The same list is expected from each place, in this order.
    const QList<qint64> ticked{7, 9};
    QCOMPARE(w->orderPanel()->volumeLimits()->accountIds(), ticked);
    QCOMPARE(form->volumeLimits()->accountIds(), ticked);
    QCOMPARE(condition->inputs()->accountLimits()->accountIds(), ticked);
    QCOMPARE(ladder->checkedAccountIds(), (QStringList{QStringLiteral("7"), QStringLiteral("9")}));
    // Account b with ratio 2 is replaced by c with ratio 3, so the total is 1 + 3 = 4. A label
    // that kept the old choice would still show 3.
    QCOMPARE(totalTexts(), everywhere(QStringLiteral("共4手")));

    // The panel's page made current by keyboard reads the ticks again, as a click on its tab does.
    hub->setAccountChecked(a, false);
    // The hub's flag for a was changed without a signal. With the inner tab on the conditional
    // orders, turning the outer tab shows another panel's page, so the order panel still holds 7
    // and 9.
    w->orderTabWidget()->setCurrentIndex(1);
    w->form()->tabWidgetAccount->setCurrentIndex(1);
    QCOMPARE(w->orderPanel()->volumeLimits()->accountIds(), ticked);
    // Now the order panel's own page becomes current. It reads the hub again and drops account 7.
    w->orderTabWidget()->setCurrentIndex(0);
    QCOMPARE(w->orderPanel()->volumeLimits()->accountIds(), QList<qint64>{9});
    // The same is tried through the outer tab: the inner tab already stands on the order page, so
    // leaving and coming back has to trigger the reading.
    hub->setAccountChecked(a, true);
    w->form()->tabWidgetAccount->setCurrentIndex(0);
    w->form()->tabWidgetAccount->setCurrentIndex(1);
    QCOMPARE(w->orderPanel()->volumeLimits()->accountIds(), ticked);
}

// The message label counts timer ticks until it clears, five for a warning and eight for an error.
// The test sends the timer events itself, so it does not wait for real time.
void TestFuturesRurezar::statusMessageShowsWarningsAndErrors()
{
    FuturesRurezar *w = m_window.get();
    QLabel *label = w->messageLabel();
    auto entry = [](int level, const QString &text) {
        MRVLogManagerData d;
        d.m_level = level;
        d.m_text = text;
        // The milliseconds are 3, so the label has to pad them: 10:01:02.003.
        d.m_time = QTime(10, 1, 2, 3);
        return d;
    };
    auto tick = [w] {
        // The id belongs to no real timer. sendEvent hands the event straight to the window, which
        // counts it before the call returns.
        QTimerEvent event(987654);
        QCoreApplication::sendEvent(w, &event);
    };

    w->logReceived(entry(2, QStringLiteral("保证金不足")));
    QCOMPARE(label->text(), QStringLiteral("10:01:02.003  保证金不足"));
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(22, 7, 201));
    // Uses up two ticks of the warning, so the error below can show that it starts a new count
    // instead of inheriting what is left.
    tick();
    tick();
    // Levels 0 and 1 neither replace nor clear the shown warning.
    w->logReceived(entry(1, QStringLiteral("info")));
    w->logReceived(entry(0, QStringLiteral("record")));
    QCOMPARE(label->text(), QStringLiteral("10:01:02.003  保证金不足"));

    // An error replaces it at once and restarts the count: eight ticks.
    w->logReceived(entry(3, QStringLiteral("下单失败")));
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // Seven ticks leave the error in place and the eighth clears it. Had the two ticks before
    // counted, it would have gone after the sixth.
    for (int i = 0; i < 7; ++i)
        tick();
    QCOMPARE(label->text(), QStringLiteral("10:01:02.003  下单失败"));
    tick();
    QCOMPARE(label->text(), QString());

    // A warning clears after five ticks.
    w->logReceived(entry(2, QStringLiteral("w")));
    // Four ticks keep the warning and the fifth removes it, which also shows that the error's
    // longer count was not carried over.
    for (int i = 0; i < 4; ++i)
        tick();
    QVERIFY(!label->text().isEmpty());
    tick();
    QCOMPARE(label->text(), QString());
}

// A refused close must have no side effects: no service is called, the quitting flag stays 0 and
// the time-condition window is still there. The question has to come before the first step of the
// shut-down.
void TestFuturesRurezar::closeAnsweredNoKeepsEverything()
{
    m_window->show();
    m_window->showLoginDialog();
    m_answer = QMessageBox::No;
    // close returns false when the window ignores the close event.
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().kind, MRVMessageBox::Question);
    QCOMPARE(m_boxes.first().title, QStringLiteral("退出程序"));
    QCOMPARE(m_boxes.first().text, QStringLiteral("确认退出程序吗？"));
    QCOMPARE(m_boxes.first().buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(m_serviceLog.isEmpty());
    QCOMPARE(applicationQuitting.load(), 0);
    QVERIFY(m_window->timeCondOrderMainForm());
}

void TestFuturesRurezar::closeAnsweredYesShutsDownInOrder_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("storeOk");
    // The steps expected ahead of the common order. Saving is the one step that depends on the
    // login, so the rest can be shared by the rows.
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QString>("box");
    QTest::newRow("logged out") << false << true << QStringList() << QString();
    QTest::newRow("logged in") << true << true << QStringList{"save"} << QString();
    // A full disk: the user hears that the next login will not start the accounts.
    QTest::newRow("store refused") << true << false << QStringList{"save"}
                                   << QStringLiteral("保存运行账户/运行中的账户一览未能保存，下次登录时仍会启动上次保存的一览中的账户，包括其后停止的账户");
}

// A refused store must not stop the shut-down: the steps after it are the same in all rows, and
// the only difference is one more box.
void TestFuturesRurezar::closeAnsweredYesShutsDownInOrder()
{
    QFETCH(bool, loggedIn);
    QFETCH(bool, storeOk);
    QFETCH(QStringList, saved);
    QFETCH(QString, box);
    m_services->loggedIn = loggedIn;
    m_services->storeOk = storeOk;
    m_window->show();
    m_window->showLoginDialog();
    // An open time-condition window must not keep the event loop running after the close.
    m_window->timeCondOrderMainForm()->show();
    // A ratio still queued reaches the user centre before the services stop.
    RatioPeer uc;
    QVERIFY(uc.started);
    // The upload needs the user's token and a working event loop, so it has to be finished before
    // the services and the program end.
    m_window->accountTab()->ratioUploader()->queue(RatioPeer::account(), 150);

    // The confirmed close ends the event loop.
    m_answer = QMessageBox::Yes;
    // The close is started from inside the event loop. A quit requested before exec is lost, so a
    // direct call here would leave the loop running until the guard ends it.
    QTimer::singleShot(0, this, [this] { m_window->close(); });
    // Zero comes from the window's own end of the loop; the guard would have given 99.
    QCOMPARE(runEventLoop(), 0);
    QVERIFY(!m_window->isVisible());
    QCOMPARE(applicationQuitting.load(), 1);
    QVERIFY(!m_window->timeCondOrderMainForm());
    // The cloud trading stops before the local signals are switched off. The exit command has
    // these two the other way round.
    const QStringList order = {"logQuit", "traderSignals 0", "stopCloud", "localSignals 0", "stopLocal", "stopQuote"};
    QCOMPARE(m_serviceLog, saved + order);
    QStringList boxes;
    // The first box is the question about the exit, so it is left out and only what was reported
    // afterwards is compared.
    for (const MRVMessageBox::Box &b : qAsConst(m_boxes).mid(1))
        boxes << b.title + QLatin1Char('/') + b.text;
    QCOMPARE(boxes, box.isEmpty() ? QStringList() : QStringList{box});
    // An empty queue alone could also mean that the ratio was dropped, so the server's database is
    // read as well.
    QVERIFY(m_window->accountTab()->ratioUploader()->pending().isEmpty());
    QCOMPARE(uc.ratio(), QStringLiteral("150"));
}

void TestFuturesRurezar::terminationSignalsRunTheClosePath_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// Raises a real signal in this process. The handler object passes it on as a Qt signal, which is
// connected here to the close path that asks nothing.
void TestFuturesRurezar::terminationSignalsRunTheClosePath()
{
    QFETCH(int, signalNumber);
    m_services->loggedIn = true;
    m_window->show();
    m_window->showLoginDialog();
    TerminationSignals termination;
    // Has to succeed before the raise, since the default action of these signals would end the
    // test program.
    QVERIFY(termination.install());
    connect(&termination, &TerminationSignals::received, m_window.get(), &FuturesRurezar::closeWithoutAsking);

    // The service manager's kill asks nothing: the close path runs whole and ends the event loop.
    m_answer = QMessageBox::No;
    // Raised only once the loop runs, so that the close it causes has a loop to end. The answer is
    // set to No: a question asked by mistake would keep the window open and fail the test.
    QTimer::singleShot(0, this, [signalNumber] { ::raise(signalNumber); });
    QCOMPARE(runEventLoop(), 0);
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_window->isExitRequested());
    QVERIFY(m_boxes.isEmpty());
    const QStringList order = {"save", "logQuit", "traderSignals 0", "stopCloud", "localSignals 0", "stopLocal",
                               "stopQuote"};
    QCOMPARE(m_serviceLog, order);
}

void TestFuturesRurezar::signalDuringADialogClosesCleanly_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("clickPrice");
    QTest::newRow("SIGTERM, time-condition window") << int(SIGTERM) << false;
    QTest::newRow("SIGHUP, click-price window") << int(SIGHUP) << true;
    QTest::newRow("SIGINT, time-condition window") << int(SIGINT) << false;
}

// A signal can arrive while a dialog runs its own event loop on top of the main one. Closing at
// once would delete the dialog's parent beneath it, so the dialog has to be ended first and the
// shut-down may start only after its exec has returned.
void TestFuturesRurezar::signalDuringADialogClosesCleanly()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, clickPrice);
    m_services->loggedIn = true;
    m_window->show();
    m_window->showLoginDialog();
    if (clickPrice)
        m_window->showClickPriceOrder();
    // A window the close deletes, with a dialog on its stack as "下单确认" is on the order window's.
    QWidget *owner = clickPrice ? static_cast<QWidget *>(m_window->clickPriceOrders().value(0))
                                : m_window->timeCondOrderMainForm();
    QVERIFY(owner);
    TerminationSignals termination;
    QVERIFY(termination.install());
    connect(&termination, &TerminationSignals::received, m_window.get(), &FuturesRurezar::closeWithoutAsking);

    // -1 is neither Rejected nor Accepted, so an exec that never returned cannot pass for a
    // refusal.
    int dialogResult = -1;
    QStringList servicesWhileOpen;
    QTimer::singleShot(0, owner, [&, owner, signalNumber] {
        // The dialog lives on the stack but has the window as its parent. If the window were
        // deleted during exec, it would delete this object too, and leaving the block would
        // destroy it again.
        QDialog confirmation(owner);
        confirmation.setWindowTitle(QStringLiteral("下单确认"));
        // Set up before exec and fired inside it, so the signal arrives in the dialog's own event
        // loop.
        QTimer::singleShot(0, [signalNumber] { ::raise(signalNumber); });
        dialogResult = confirmation.exec();
        // Back on the window's stack with the window still there: nothing of the close ran yet.
        servicesWhileOpen = m_serviceLog;
    });
    // The outer loop ends only after the dialog's caller has returned, and by then the postponed
    // close has run.
    QCOMPARE(runEventLoop(), 0);
    // The dialog was answered as refused, and nothing was asked.
    QCOMPARE(dialogResult, int(QDialog::Rejected));
    QVERIFY(servicesWhileOpen.isEmpty());
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(m_window->isExitRequested());
    const QStringList order = {"save", "logQuit", "traderSignals 0", "stopCloud", "localSignals 0", "stopLocal",
                               "stopQuote"};
    QCOMPARE(m_serviceLog, order);
    // The windows are deleted by the close, not just hidden, on both variants of the test.
    QVERIFY(m_window->clickPriceOrders().isEmpty());
    QVERIFY(!m_window->timeCondOrderMainForm());
}

// The exit command ends the event loop but leaves the window visible and the quitting flag at 0,
// unlike a close. It is run twice, first refused and then confirmed, with a ratio waiting in the
// queue.
void TestFuturesRurezar::exitCommandStopsWithoutClosing()
{
    m_window->show();
    // Both login states are needed: this one makes the exit save the accounts, and the accepted
    // dialog below switches on the commands that are checked midway.
    m_services->loggedIn = true;
    m_loginResult = QDialog::Accepted;
    m_window->form()->userLogin->trigger();
    QVERIFY(m_window->form()->userLogout->isEnabled());
    RatioPeer uc;
    QVERIFY(uc.started);
    m_window->accountTab()->ratioUploader()->queue(RatioPeer::account(), 150);
    m_answer = QMessageBox::No;
    m_window->form()->programExit->trigger();
    QVERIFY(m_serviceLog.isEmpty());
    // A refused exit leaves the waiting ratio in the queue; it must be neither sent nor thrown
    // away.
    QCOMPARE(m_window->accountTab()->ratioUploader()->pending().size(), 1);

    m_answer = QMessageBox::Yes;
    // The exit turns events between its pauses: no command may start a logout or a login there.
    QStringList enabledMidway;
    // The hook runs inside the cloud stop, while the exit is in progress. It notes the commands
    // found enabled and leaves the judging to the test, so a failure can name them.
    m_services->whileStopping = [&] {
        Ui::FuturesRurezarMain *ui = m_window->form();
        for (QAction *a : {ui->userLogout, ui->userLogin, ui->programExit}) {
            if (a->isEnabled())
                enabledMidway << a->text();
        }
    };
    int code = -5;
    QTimer::singleShot(0, this, [this] { m_window->form()->programExit->trigger(); });
    code = runEventLoop();
    QCOMPARE(code, 0);
    QVERIFY(m_window->isVisible());
    QCOMPARE(applicationQuitting.load(), 0);
    // The exit stores the accounts the user left running, as the close does.
    const QStringList expected = {"save", "logQuit", "traderSignals 0", "localSignals 0", "stopCloud", "stopLocal",
                                  "stopQuote"};
    // Here the local signals go off before the cloud stop; on a close it is the other way round. A
    // change that shares the steps between the two paths has to keep or settle this difference.
    QCOMPARE(m_serviceLog, expected);
    QVERIFY2(enabledMidway.isEmpty(), qPrintable(enabledMidway.join(',')));
    QVERIFY(m_window->accountTab()->ratioUploader()->pending().isEmpty());
    QCOMPARE(uc.ratio(), QStringLiteral("150"));
}

// There are two ways to the login dialog, the start-up step and the menu command. Both log the
// window in, but only the command reports success in a box.
void TestFuturesRurezar::loginStepAndLoginCommand()
{
    FuturesRurezar *w = m_window.get();
    Ui::FuturesRurezarMain *ui = w->form();
    // A closed dialog leaves the window logged out, with the time-condition window built anyway.
    w->showLoginDialog();
    QCOMPARE(m_dialogParents, QList<QObject *>{w});
    QVERIFY(!w->isLogin());
    QVERIFY(w->timeCondOrderMainForm());
    ui->userLogin->trigger();
    QVERIFY(!w->isLogin());
    QVERIFY(m_boxes.isEmpty());

    m_loginResult = QDialog::Accepted;
    ui->userLogin->trigger();
    // Three dialogs so far: the start-up step, the refused command and the accepted one.
    QCOMPARE(m_dialogParents.size(), 3);
    QVERIFY(w->isLogin());
    // Login and logout are never both enabled: once logged in, the user has to log out before
    // another login.
    QVERIFY(!ui->userLogin->isEnabled());
    QVERIFY(ui->userLogout->isEnabled() && ui->startAllAccount->isEnabled() && ui->actionRiskSetting->isEnabled());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QStringLiteral("用户登录"));
    QCOMPARE(m_boxes.first().text, QStringLiteral("登录成功"));

    // The start-up's login step accepted: logged in, no box.
    FuturesRurezar second;
    m_boxes.clear();
    second.showLoginDialog();
    QVERIFY(second.isLogin());
    QVERIFY(m_boxes.isEmpty());
}

void TestFuturesRurezar::logout_data()
{
    // Each row combines the reply to the question, the result of the stop and the kind of login.
    // The remaining columns say what must follow: whether the user is out, which services ran and
    // the text of the second box.
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("stopResult");
    QTest::addColumn<int>("loginType");
    QTest::addColumn<bool>("loggedOut");
    QTest::addColumn<QStringList>("services");
    QTest::addColumn<QString>("box");
    const QStringList saveAndStop = {"save", "stopAndClear"};
    QTest::newRow("answered no") << int(QMessageBox::No) << 0 << int(MultipleAccountLogin) << false << QStringList()
                                 << QString();
    // The accounts are saved before the stop, so both calls are logged although the logout fails
    // and the user stays logged in.
    QTest::newRow("stop timed out") << int(QMessageBox::Yes) << -1 << int(MultipleAccountLogin) << false << saveAndStop
                                    << QStringLiteral("操作失败");
    // A result of 2 is not an error: the logout goes through as it does with 0.
    QTest::newRow("user centre") << int(QMessageBox::Yes) << 2 << int(MultipleAccountLogin) << true << saveAndStop
                                 << QStringLiteral("退出成功");
    QTest::newRow("single account") << int(QMessageBox::Yes) << 0 << int(SingleAccountLogin) << true << saveAndStop
                                    << QStringLiteral("退出成功");
    // With no login type set, the logout still runs in full, but no logout signal is expected
    // since there is no kind of login to report.
    QTest::newRow("already logged out type") << int(QMessageBox::Yes) << 0 << int(NobodyLoggedIn) << true
                                             << saveAndStop << QStringLiteral("退出成功");
}

// A successful logout has to send the waiting ratio, clear the caches and tell the rest of the
// program. A refused or failed one has to leave all three as they were, so the same checks are
// read in both directions through loggedOut.
void TestFuturesRurezar::logout()
{
    QFETCH(int, answer);
    QFETCH(int, stopResult);
    QFETCH(int, loginType);
    QFETCH(bool, loggedOut);
    QFETCH(QStringList, services);
    QFETCH(QString, box);

    FuturesRurezar *w = m_window.get();
    Ui::FuturesRurezarMain *ui = w->form();
    m_loginResult = QDialog::Accepted;
    ui->userLogin->trigger();
    MRVUserManager *users = MRVUserManager::instance();
    // Set after the login command, because the replaced dialog only returns a result and does not
    // choose a login type.
    users->setLoginType(loginType);
    fillUserCaches();
    m_services->stopResult = stopResult;
    m_boxes.clear();
    QSignalSpy logoutSignal(users, &MRVUserManager::signalCustomLogout);

    // A queued ratio reaches the user centre while the user's token still holds, and the queue is
    // empty after the logout.
    RatioPeer uc;
    QVERIFY(uc.started);
    // Read before the ratio is queued. In the rows that stay logged in, the server must still have
    // this value afterwards.
    const QString stored = uc.ratio();
    w->accountTab()->ratioUploader()->queue(RatioPeer::account(), 150);
    m_answer = QMessageBox::StandardButton(answer);
    ui->userLogout->trigger();

    QCOMPARE(m_serviceLog, services);
    QCOMPARE(m_boxes.first().title, QStringLiteral("用户登出"));
    QCOMPARE(m_boxes.first().text, QStringLiteral("确认用户登出吗？"));
    // The question is always there; the second box exists only in the rows that name a text.
    QCOMPARE(m_boxes.size(), box.isEmpty() ? 1 : 2);
    if (!box.isEmpty())
        QCOMPARE(m_boxes.last().text, box);
    QCOMPARE(w->isLogin(), !loggedOut);
    // The two commands are checked in opposite directions, so a logout that forgets to switch one
    // of them is found.
    QCOMPARE(ui->userLogin->isEnabled(), loggedOut);
    QCOMPARE(ui->userLogout->isEnabled(), !loggedOut);
    // Nothing the user centre gave this user stays for the next one.
    QCOMPARE(filledUserCaches(), loggedOut ? QStringList() : allUserCaches());
    // After a refused logout the ratio is still waiting, since the user goes on working and the
    // next upload will take it.
    QCOMPARE(w->accountTab()->ratioUploader()->pending().isEmpty(), loggedOut);
    QCOMPARE(uc.ratio(), loggedOut ? QStringLiteral("150") : stored);
    // Empties the queue in the rows that stayed logged in, while the server is still up.
    w->accountTab()->ratioUploader()->flush();
    if (loggedOut && loginType != NobodyLoggedIn) {
        // One signal, and it carries the kind of login that has ended and not the new state.
        // Listeners such as the single-account layout need that to know whether it concerns them.
        QCOMPARE(logoutSignal.size(), 1);
        QCOMPARE(logoutSignal.at(0).at(0).value<SingleOrMultipleAccountLoginType>(),
                 SingleOrMultipleAccountLoginType(loginType));
    } else {
        QVERIFY(logoutSignal.isEmpty());
    }
    QCOMPARE(users->getLoginType(), loggedOut ? int(NobodyLoggedIn) : loginType);
    // The rows that stayed logged in still have full caches. They live in singletons and would
    // spoil the next row.
    MRVUserCaches::clear();
    users->setLoginType(NobodyLoggedIn);
}

void TestFuturesRurezar::logoutTriedAgainKeepsTheSavedAccounts()
{
    // Every try stores the user's own list before its stop; a failed stop, which stopped the
    // accounts all the same, changes nothing of it (the list follows only the user's starts and
    // stops), and the logout is refused until a stop succeeds.
    FuturesRurezar *w = m_window.get();
    Ui::FuturesRurezarMain *ui = w->form();
    m_loginResult = QDialog::Accepted;
    ui->userLogin->trigger();
    m_services->loggedIn = true;
    // The same failing stop is used for two tries, then the third succeeds. The log must show a
    // save before each stop, giving three equal pairs.
    m_services->stopResult = -1;
    m_answer = QMessageBox::Yes;
    ui->userLogout->trigger();
    QVERIFY(w->isLogin());
    ui->userLogout->trigger();
    QVERIFY(w->isLogin());
    m_services->stopResult = 0;
    ui->userLogout->trigger();
    QVERIFY(!w->isLogin());
    QCOMPARE(m_serviceLog, QStringList({"save", "stopAndClear", "save", "stopAndClear", "save", "stopAndClear"}));
    MRVUserCaches::clear();
    MRVUserManager::instance()->setLoginType(NobodyLoggedIn);
    m_services->loggedIn = false;
}

void TestFuturesRurezar::everyWayOutWithdrawsDelayedOrdersFirst_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("close") << QStringLiteral("close");
    QTest::newRow("signal") << QStringLiteral("signal");
    QTest::newRow("exit") << QStringLiteral("exit");
    QTest::newRow("logout") << QStringLiteral("logout");
    // The stop failed, but the local accounts stopped all the same: their order must not go out at
    // their next start.
    QTest::newRow("failed logout") << QStringLiteral("failed logout");
}

// A delayed order waits in a timer of its own and could fall due while the program is saving or
// stopping. So the withdrawal has to be the first step after the user's decision, and the test
// looks at the queue at the first point where events may run.
void TestFuturesRurezar::everyWayOutWithdrawsDelayedOrdersFirst()
{
    QFETCH(QString, way);
    MRVOrderInsertTimer *timer = MRVOrderInsertTimer::getInstance();
    m_window->show();
    m_loginResult = QDialog::Accepted;
    m_window->form()->userLogin->trigger();
    m_services->loggedIn = true;
    // -1 only for the failed logout. The other ways do not use this result or need it to succeed.
    m_services->stopResult = way == QLatin1String("failed logout") ? -1 : 0;
    MRVHttpAccount local = account(9301, QStringLiteral("L1"));
    local.localRemoteType = 1;
    // The order is given the account itself besides its id and name. The next line makes sure it
    // was accepted, as an empty queue at the end would otherwise prove nothing.
    timer->addDelayedOrder(QStringLiteral("9301"), local.accountName, MRVInstrumentResolver::resolve(QStringLiteral("rb2501")), TradeDirectionBuy,
                           TradeOffsetOpen, 3500, 2, 41, TradeOrderLimitPrice, TradeHedgeSpeculation, 1, 300, local);
    QCOMPARE(timer->waitingOrderCount(), 1);
    // Anything that may wait after the decision finds nothing left to fall due.
    int heldAtFirstWait = -1;
    m_services->whileSaving = [&] { heldAtFirstWait = timer->waitingOrderCount(); };
    m_answer = QMessageBox::Yes;
    // A logout is finished when the command returns. The other three ways end the event loop and
    // so have to be started inside one.
    if (way.contains(QLatin1String("logout"))) {
        m_window->form()->userLogout->trigger();
        // Only a failed logout leaves the user logged in, yet its delayed order has to be gone as
        // well.
        QCOMPARE(m_window->isLogin(), way == QLatin1String("failed logout"));
    } else {
        QTimer::singleShot(0, this, [this, way] {
            if (way == QLatin1String("exit"))
                m_window->form()->programExit->trigger();
            else if (way == QLatin1String("signal"))
                m_window->closeWithoutAsking();
            else
                m_window->close();
        });
        QCOMPARE(runEventLoop(), 0);
    }
    // Zero waiting orders at the save: they were withdrawn before it and not merely by the end.
    QCOMPARE(heldAtFirstWait, 0);
    QCOMPARE(timer->waitingOrderCount(), 0);
    MRVUserCaches::clear();
    MRVUserManager::instance()->setLoginType(NobodyLoggedIn);
    m_services->loggedIn = false;
}

// Follows two last uploads at a logout. The first is held by the server to look at the window
// while it waits; the second is refused to see what the user is told. In both cases the logout
// itself goes through.
void TestFuturesRurezar::lastRatioUploadLocksTheWindowAndReportsLosses()
{
    FuturesRurezar *w = m_window.get();
    Ui::FuturesRurezarMain *ui = w->form();
    m_loginResult = QDialog::Accepted;
    ui->userLogin->trigger();
    MRVUserManager::instance()->setLoginType(MultipleAccountLogin);
    RatioPeer uc;
    QVERIFY(uc.started);
    MRVHttpAccount other = ::account(2, QStringLiteral("80001002"));
    other.userId = UserPeer::userIdValue;

    // While the user centre holds the upload, the window turns its events under the loading
    // indicator with its commands off.
    w->show();
    // Keeps the request open until releaseHeld, so the waiting state lasts long enough to be
    // looked at.
    uc.peer.server.setFault(QStringLiteral("ratio/add"), sim::UserCentreFault(sim::UserCentreFault::Hold));
    w->accountTab()->ratioUploader()->queue(RatioPeer::account(), 150);
    bool locked = false;
    QStringList enabled;
    QTimer poll;
    // The logout blocks this function, but the window turns events while it waits, so the timer
    // still fires and can look at it from inside.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (uc.peer.server.heldRequests() == 0)
            return;
        // Stopped first, so the state is recorded once.
        poll.stop();
        // The indicator is a modal widget. That keeps clicks from the window, while the disabled
        // commands cover the menu actions.
        locked = qobject_cast<LoadingWidget *>(QApplication::activeModalWidget()) != nullptr;
        for (QAction *a : {ui->userLogout, ui->programExit, ui->userLogin, ui->startAllAccount})
            if (a->isEnabled())
                enabled << a->text();
        // Released only after everything was noted; without this the logout would wait for the
        // request to time out.
        uc.peer.server.releaseHeld();
    });
    poll.start(10);
    m_answer = QMessageBox::Yes;
    m_boxes.clear();
    // Returns when the whole logout is over, so the lines below need no waiting.
    ui->userLogout->trigger();
    QVERIFY(locked);
    QVERIFY2(enabled.isEmpty(), qPrintable(enabled.join(',')));
    QCOMPARE(uc.ratio(), QStringLiteral("150"));
    QCOMPARE(m_boxes.last().text, QStringLiteral("退出成功"));
    QVERIFY(!QApplication::activeModalWidget());

    // A refused last upload is not silent: a box names every account whose ratio did not arrive.
    MRVUserManager::instance()->login(UserPeer::userIdValue, QStringLiteral("demo"), uc.peer.token, QString());
    // The logout ended both the user's session and the window's login, so both have to be set up
    // again for the second part.
    ui->userLogin->trigger();
    uc.peer.server.setFault(QStringLiteral("ratio/add"), sim::UserCentreFault(sim::UserCentreFault::Status));
    w->accountTab()->ratioUploader()->queue(RatioPeer::account(), 170);
    w->accountTab()->ratioUploader()->queue(other, 180);
    m_boxes.clear();
    ui->userLogout->trigger();
    // The question, the report of the lost ratios and the success of the logout. A lost ratio is
    // reported but does not keep the user logged in.
    QCOMPARE(m_boxes.size(), 3);
    QCOMPARE(m_boxes.at(1).kind, MRVMessageBox::Critical);
    QCOMPARE(m_boxes.at(1).title, QStringLiteral("上传账户倍率"));
    QCOMPARE(m_boxes.at(1).text, QStringLiteral("以下账户的倍率未能保存到用户中心：80001001,80001002"));
    // Still the value of the first upload: of the refused 170 nothing was stored.
    QCOMPARE(uc.ratio(), QStringLiteral("150"));
    QVERIFY(w->accountTab()->ratioUploader()->pending().isEmpty());
    MRVUserManager::instance()->setLoginType(NobodyLoggedIn);
}

void TestFuturesRurezar::aLoginTakenOverElsewhereIsSaidOnce_data()
{
    // Whether the user picks the new login in the box. Both rows share everything up to that
    // answer.
    QTest::addColumn<bool>("again");
    QTest::newRow("later") << false;
    QTest::newRow("log in again") << true;
}

// A second login of the same user elsewhere ends this login's session: one box says so and offers
// to log in again, the ratios, rules and groups shown are marked as maybe stale, and the ratio
// uploads rest until the next login instead of failing every period. A user centre out of reach
// is no take-over.
void TestFuturesRurezar::aLoginTakenOverElsewhereIsSaidOnce()
{
    QFETCH(bool, again);
    FuturesRurezar *w = m_window.get();
    Ui::FuturesRurezarMain *ui = w->form();
    m_loginResult = QDialog::Accepted;
    ui->userLogin->trigger();
    MRVUserManager *users = MRVUserManager::instance();
    users->setLoginType(MultipleAccountLogin);
    RatioPeer uc;
    QVERIFY(uc.started);
    const auto restore = qScopeGuard([users] {
        users->stopRefreshTimer();
        users->setRefreshIntervalMs(MRVUserManager::defaultRefreshIntervalMs);
        MRVUserCaches::clear();
        users->setLoginType(NobodyLoggedIn);
    });
    // A rules window without a connection to this main window. It must pick up the take-over and
    // the new login on its own, which shows in its title.
    TimeCondOrderMainForm rules;
    const QString rulesTitle = rules.windowTitle();
    MRVAccountRatioUploader *ratios = w->accountTab()->ratioUploader();
    sim::UserCentreServer &server = uc.peer.server;
    // Counts the server's log entries containing the path, so the test can tell a request that was
    // made from one that was left out.
    const auto calls = [&server](const QString &path) { return server.requestLog().filter(path).size(); };
    // Counts by title, since other boxes may lie in the same list.
    const auto takenOverBoxes = [this] {
        return std::count_if(m_boxes.cbegin(), m_boxes.cend(),
                             [](const MRVMessageBox::Box &b) { return b.title == QStringLiteral("登录已失效"); });
    };
    // Turns of the refresh timer, each answered.
    const auto refreshes = [&](int turns) {
        // The earlier calls are counted first and the wait is for that many more, so refreshes of
        // a previous step cannot satisfy this one.
        const int before = calls(QStringLiteral("admin/refresh"));
        users->setRefreshIntervalMs(20);
        users->startRefreshTimer();
        QTRY_VERIFY(calls(QStringLiteral("admin/refresh")) >= before + turns);
        users->stopRefreshTimer();
        // The short interval is put back at once, so that a timer started later by a login does
        // not run every 20 ms.
        users->setRefreshIntervalMs(MRVUserManager::defaultRefreshIntervalMs);
    };
    QSignalSpy batches(ratios, &MRVAccountRatioUploader::batchFinished);

    // Out of reach: uploads and refreshes fail, nothing is taken over.
    server.setFault(QStringLiteral("ratio/add"), sim::UserCentreFault(sim::UserCentreFault::Close));
    server.setFault(QStringLiteral("admin/refresh"), sim::UserCentreFault(sim::UserCentreFault::Close));
    m_boxes.clear();
    ratios->queue(RatioPeer::account(), 150);
    ratios->tick();
    // One batch has finished, though without success, and the ratio of 150 stays in the queue. The
    // later steps use it again.
    QTRY_COMPARE(batches.size(), 1);
    refreshes(2);
    // The faults are removed before the second login elsewhere, so what is refused after this is
    // refused because of the token alone.
    server.clearFaults();
    // Lets events already posted be handled first; otherwise a wrongly shown box could still be on
    // its way when the count is taken.
    QCoreApplication::processEvents();
    QCOMPARE(takenOverBoxes(), 0);
    QVERIFY(w->staleLabel()->isHidden());
    QVERIFY(!users->isLoginTakenOver());

    // The same user logs in elsewhere: the next upload is refused, and that is said once.
    QVERIFY(!server.issueTokens(UserPeer::userIdValue, QStringLiteral("demo")).token.isEmpty());
    m_answer = again ? QMessageBox::Yes : QMessageBox::No;
    // The new tokens have made the old one invalid. The ratio left from the failed batch is sent
    // again and the refusal tells the window about it.
    ratios->tick();
    QTRY_COMPARE(takenOverBoxes(), 1);
    // The list was cleared before and nothing else has asked since, so the first box is the one
    // about the lost login.
    const MRVMessageBox::Box box = m_boxes.first();
    QCOMPARE(box.kind, MRVMessageBox::Question);
    QVERIFY2(box.text.contains(QStringLiteral("用户demo的本次登录已失效")) && box.text.contains(QStringLiteral("重新登录")),
             qPrintable(box.text));
    // The trading side too: the cloud accounts' reports reach the other terminal only. The
    // refreshes out of reach got no answer, so the box cannot know the renewal was not theirs.
    QVERIFY2(box.text.contains(QStringLiteral("云账户的委托、成交、持仓和资金回报已发往另一终端"))
                 && box.text.contains(QStringLiteral("本终端不再向云账户下单"))
                 && box.text.contains(QStringLiteral("此前的刷新未收到用户中心的答复")),
             qPrintable(box.text));

    if (again) {
        // The logout and the login dialog, as the menu runs them; what did not reach the user
        // centre stays journalled for the next login, which asks before writing it.
        QCOMPARE(m_serviceLog, QStringList({"save", "stopAndClear"}));
        QStringList texts;
        for (const MRVMessageBox::Box &b : qAsConst(m_boxes))
            texts << b.text;
        // Behind the first box there are just two more: the ratio that could not be stored and the
        // successful login. On this way the logout shows no success box of its own.
        QCOMPARE(texts.mid(1), QStringList({QStringLiteral("以下账户的倍率未能保存到用户中心：80001001"),
                                            QStringLiteral("登录成功")}));
        QVERIFY(w->isLogin());
        QVERIFY(w->staleLabel()->isHidden());
        QCOMPARE(rules.windowTitle(), rulesTitle);
        QCOMPARE(MRVUserSettingManager::instance()
                     ->getPendingChanges(QStringLiteral("demo"), MRVUserSettingManager::PendingQueue::Ratios)
                     .size(),
                 1);
        // This row is finished; what follows applies to a user who chose to go on without a new
        // login.
        return;
    }

    // Later: the mark stays, nothing more is said, and the uploads rest.
    QVERIFY(!w->staleLabel()->isHidden());
    QVERIFY(w->staleLabel()->text().contains(QStringLiteral("可能不是最新")));
    QVERIFY(rules.windowTitle().contains(QStringLiteral("登录已失效")));
    // Counted before the ticks, so that an upload made in spite of the rest would raise the
    // number.
    const int uploads = calls(QStringLiteral("ratio/add"));
    for (int i = 0; i < 3; ++i)
        ratios->tick();
    // The refreshes do still reach the server, otherwise the wait inside would fail. Their
    // refusals must not bring up a second box.
    refreshes(3);
    QCoreApplication::processEvents();
    QCOMPARE(takenOverBoxes(), 1);
    QCOMPARE(calls(QStringLiteral("ratio/add")), uploads);
    // The ratio is kept under its account id 1 while the uploads rest.
    QCOMPARE(ratios->pending().value(1), 150);

    // A fresh login clears the mark and sends what waited.
    users->login(UserPeer::userIdValue, QStringLiteral("demo"),
                 server.issueTokens(UserPeer::userIdValue, QStringLiteral("demo")).token, QString());
    // login only sets the user and the token. This signal is what announces a login to the windows
    // that show its state.
    users->emitCustomLogin(MultipleAccountLogin);
    QVERIFY(w->staleLabel()->isHidden());
    QCOMPARE(rules.windowTitle(), rulesTitle);
    // Cleared so that the wait below is for a new batch and not for the failed ones from before.
    batches.clear();
    ratios->tick();
    QTRY_COMPARE(batches.size(), 1);
    // The signal's first argument tells whether the batch succeeded.
    QCOMPARE(batches.first().first().toBool(), true);
    QCOMPARE(uc.ratio(), QStringLiteral("150"));
}

// A favourite change this terminal could not store yet, and the same favourite changed by another
// terminal of the user meanwhile: the next login asks, showing both, and "否" keeps the user
// centre's.
void TestFuturesRurezar::favouritesChangedElsewhereSinceAreAsked()
{
    UserPeer peer;
    QVERIFY(peer.start());
    MRVUserManager *users = MRVUserManager::instance();
    MRVUserInstrumentManager *favourites = MRVUserInstrumentManager::instance();
    // The pending change is discarded before the logout, so that it is not left for the user's
    // next login in another test.
    const auto restore = qScopeGuard([users, favourites] {
        favourites->discardPendingOperations();
        favourites->clear();
        users->logout();
        users->setLoginType(NobodyLoggedIn);
        users->emitCustomLogout(MultipleAccountLogin);
    });
    // Does what a real login does, in its order: token, login type, favourites from the server,
    // then the signal. The favourites have to be loaded before the signal, because the comparison
    // with the pending changes follows it.
    const auto logIn = [&](const QString &token) {
        users->login(UserPeer::userIdValue, QStringLiteral("demo"), token, QString());
        users->setLoginType(MultipleAccountLogin);
        favourites->clear();
        favourites->setUserInstruments(MRVHttpUserCenter::getUserInstrument(peer.userId(), token).instruments);
        users->emitCustomLogin(MultipleAccountLogin);
    };
    favourites->discardPendingOperations();
    logIn(peer.token);
    // With nothing pending there is nothing to compare, so the first login must not ask.
    QVERIFY(m_boxes.isEmpty());
    // Not sent: no upload runs in this test.
    QVERIFY(favourites->removeUserInstrument(QStringLiteral("rb2410")));
    // A second set of tokens for the same user stands for the other terminal. Its calls go
    // straight to the server and this terminal's favourites know nothing of them.
    const QString other = peer.server.issueTokens(UserPeer::userIdValue, QStringLiteral("demo")).token;
    // Removed and added again in group 3, so the server still has the instrument but not as this
    // terminal last saw it. That difference is what makes the next login ask.
    QVERIFY(MRVHttpUserCenter::deleteUserInstrumentByInstrumentId(QStringLiteral("rb2410"), 1, other).isSuccess());
    QVERIFY(MRVHttpUserCenter::addUserInstrumentList({{QStringLiteral("rb2410"), 3}}, other, 1).isSuccess());

    users->logout();
    // The refusal must drop the pending removal and keep the server's entry.
    m_answer = QMessageBox::No;
    logIn(peer.server.issueTokens(UserPeer::userIdValue, QStringLiteral("demo")).token);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QStringLiteral("自选合约"));
    QVERIFY2(m_boxes.first().text.contains(QStringLiteral("rb2410：用户中心现为在自选合约中（分组3），本机未保存的为不在自选合约中")),
             qPrintable(m_boxes.first().text));
    QVERIFY(favourites->getPendingOperations().isEmpty());
    QVERIFY(favourites->containsUserInstrument(QStringLiteral("rb2410")));
    // Nothing is left to send. The one deletion in the server's log is the other terminal's, so a
    // second one would mean the dropped change was sent after all.
    favourites->flushPendingOperations();
    QVERIFY(peer.server.requestLog().filter(QStringLiteral("deleteByInstrumentID")).size() == 1);
}

namespace {
// The screens traders use, as the rows of a column "available": their areas in logical pixels,
// each less a task bar of 48.
void addScreenRows()
{
    QTest::addColumn<QRect>("available");
    QTest::newRow("1366x768") << QRect(0, 0, 1366, 768 - 48);
    // The scale divides the pixels: 1920 / 1.5 = 1280 and 1080 / 1.5 = 720, less 48 leaves 672. At
    // 200% it is 960 by 492, the tightest row for the layout.
    QTest::newRow("1920x1080 at 150%") << QRect(0, 0, 1280, 720 - 48);
    QTest::newRow("1920x1080 at 200%") << QRect(0, 0, 960, 540 - 48);
}
} // namespace

void TestFuturesRurezar::theFundsStripShowsWholeNumbers_data()
{
    addScreenRows();
}

// The single-account strip at the window's default layout with the widest figures an account
// shows: every figure whole, none cut so that it reads as another number.
void TestFuturesRurezar::theFundsStripShowsWholeNumbers()
{
    QFETCH(QRect, available);
    FuturesRurezar *w = m_window.get();
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVHttpAccount a = account(880, QStringLiteral("8800012345678"));
    a.localRemoteType = qint8(MRVAccountRoad::Cloud); // a road, so that the clean-up removes it
    hub->addAccountInit({a}, {});
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The strip belongs to the single-account layout, so the mode is switched on before the window
    // is fitted and measured.
    MRVUserManager::instance()->emitCustomLogin(SingleAccountLogin);
    // The area is passed in and not taken from the real screen, so all rows can run on one
    // machine.
    MRVScreenFit::fitInto(w, available);
    SingleAccountInfoShow *strip = w->form()->accountInfoWidget;
    strip->accountChangedSlot({a}, false);
    // The account is confirmed before its figures arrive, as in a running session.
    hub->slotTraderStatusChanged(QStringLiteral("880"), TraderStatusConfirmed);
    MRVAccountModel funds;
    funds.fund = 123456789.25;
    funds.available = 123456789.25;
    funds.risk = 0.9999;
    funds.positionProfit = -123456789.25;
    funds.extraAmount = 123456789.25;
    hub->slotTraderAccountChanged(QStringLiteral("880"), funds, false);
    // Makes sure the figures have reached the labels. Empty labels would pass every check of width
    // below.
    QCOMPARE(strip->findChild<QLabel *>(QStringLiteral("dingshiFuying"))->text(), QStringLiteral("-123456789.25"));
    QApplication::processEvents(); // the layout after the new texts
    // Each label shows its whole text, or a figure that does not fit shows its start and "…".
    QStringList cut;
    for (QLabel *label : strip->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(strip))
            continue;
        // A fitted label may paint less than its text and says what it paints; a plain label
        // paints its text as it is.
        const auto *fitted = qobject_cast<MRVFittedLabel *>(label);
        const QString shown = fitted ? fitted->shownText() : label->text();
        const int room = label->contentsRect().width();
        // Both conditions are needed: the full text is shown, and its width fits into the label. A
        // plain label with too long a text meets the first but is cut by its border.
        const bool whole = shown == label->text() && label->fontMetrics().horizontalAdvance(shown) <= room;
        // A shortened figure is accepted only with its mark. "123456…" cannot be taken for a
        // number, but "123456" could. Without the mark the rest must be the start of the real
        // text, and the whole must fit.
        const bool marked = shown.endsWith(QStringLiteral("…")) && label->text().startsWith(shown.chopped(1))
            && label->fontMetrics().horizontalAdvance(shown) <= room;
        if (!whole && !marked)
            cut << QStringLiteral("%1 \"%2\" as \"%3\" in %4").arg(label->objectName(), label->text(), shown).arg(room);
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String(", "))));
    // A long figure does not widen the window past the screen.
    QVERIFY(strip->minimumSizeHint().width() <= available.width());
    MRVUserManager::instance()->emitCustomLogout(SingleAccountLogin);
}

void TestFuturesRurezar::theAccountTableCutsNoNumberAtItsEdge_data()
{
    addScreenRows();
    QTest::newRow("default on 1920x1080") << QRect(0, 0, 1920, 1080 - 48);
}

// The account table in its panel at the window's default layout, scrolled across step by step: the
// table's edge cuts no number so that it reads as another (a ratio of 1.25 as "1.2", 123456789.25 as
// "1234567"). A number in view is whole, or cut where it shows with "…".
void TestFuturesRurezar::theAccountTableCutsNoNumberAtItsEdge()
{
    QFETCH(QRect, available);
    FuturesRurezar *w = m_window.get();
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QList<MRVHttpAccount> accounts;
    QList<MRVHttpRatio> ratios;
    for (int i = 0; i < 3; ++i) {
        MRVHttpAccount a = account(881 + i, QStringLiteral("880001234567%1").arg(i));
        a.localRemoteType = qint8(MRVAccountRoad::Cloud); // a road, so that the clean-up removes it
        accounts << a;
        MRVHttpRatio r;
        r.accountId = a.id;
        // In hundredths: 125 is shown as 1.25 and 10000 as 100.00.
        r.ratio = i == 0 ? 125 : 10000;
        ratios << r;
    }
    hub->addAccountInit(accounts, ratios);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    MRVScreenFit::fitInto(w, available);
    // Figures that fit their columns, and figures too wide for them.
    for (const MRVHttpAccount &a : accounts) {
        // The first account has figures that fit and the other two have figures too wide, so one
        // table shows both behaviours in the same columns.
        const bool fitting = a.id == accounts.first().id;
        MRVAccountModel funds;
        funds.fund = fitting ? 1234567.25 : 123456789.25;
        funds.available = funds.fund;
        funds.risk = 0.9999;
        funds.positionProfit = fitting ? -1234.25 : -123456789.25;
        funds.extraAmount = funds.fund;
        hub->slotTraderStatusChanged(QString::number(a.id), TraderStatusConfirmed);
        hub->slotTraderAccountChanged(QString::number(a.id), funds, false);
    }
    QTableWidget *table = w->accountTab()->table();
    QTRY_COMPARE(table->rowCount(), 3);
    // Row 1 is an account with wide figures. The item keeps the full number even where the painted
    // cell has to shorten it.
    QCOMPARE(table->item(1, 8)->text(), QStringLiteral("123456789.25"));
    QApplication::processEvents(); // the layout after the new texts

    QStringList cut;
    // Scroll positions at which the screen still differed from a fresh painting after the wait.
    QList<int> stale;
    // Texts seen uncut at one of the positions at least. Only figures that fit their columns are
    // asked for at the end; the wide ones may be shortened wherever they appear.
    QSet<QString> whole;
    QScrollBar *across = table->horizontalScrollBar();
    // Twelve steps give thirteen positions, both ends included.
    const int steps = 12;
    for (int step = 0; step <= steps; ++step) {
        // Multiplied before dividing, so the last step reaches the maximum exactly. With a maximum
        // of 100, step 1 gives 8 and step 12 gives 100.
        across->setValue(across->maximum() * step / steps);
        QApplication::processEvents();
        // The screen after the scroll shows what a fresh paint shows: a cell drawn for where it
        // stood is not moved along.
        QWidget *port = table->viewport();
        const auto screenIsFresh = [port] {
            const QRect seen = port->visibleRegion().boundingRect(); // the window may show a part
            const QPoint at = port->mapTo(port->window(), seen.topLeft());
            // Takes the pixels really on the screen, while grab below paints the widget anew.
            // Scrolling may move old pixels instead of painting, and only this comparison shows
            // it.
            const QImage screen = port->screen()
                                      ->grabWindow(port->window()->winId(), at.x(), at.y(), seen.width(), seen.height())
                                      .toImage()
                                      .convertToFormat(QImage::Format_RGB32);
            // Both pictures are brought to the same format first, otherwise equal colours could
            // compare as different.
            return screen == port->grab(seen).toImage().convertToFormat(QImage::Format_RGB32);
        };
        // The screen may lag behind the painting, so the comparison is repeated for up to 2
        // seconds before the position is noted.
        if (!QTest::qWaitFor(screenIsFresh, 2000))
            stale << across->value();
        const double edge = table->viewport()->width();
        for (const PaintedText &t : paintedTexts(table->viewport())) {
            const double right = t.left + t.width;
            // Texts without width or wholly outside the visible part cannot be misread.
            if (t.width <= 0 || right <= 0 || t.left >= edge)
                continue; // nothing of it in view
            // Half a pixel is allowed on each side, since positions are fractions. A text that
            // goes further over the edge is cut there, without a mark.
            if (t.left < -0.5 || right > edge + 0.5)
                cut << QStringLiteral("\"%1\" from %2 to %3 at %4").arg(t.text).arg(t.left).arg(right).arg(across->value());
            else
                whole << t.text;
        }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("viewport %1: ").arg(table->viewport()->width())
                                       + cut.join(QLatin1String(", "))));
    QVERIFY2(stale.isEmpty(),
             qPrintable(QStringLiteral("the screen after scrolling to %1 differs from a fresh paint").arg(stale.value(0))));
    // Every number is seen whole at some place across.
    for (const QString &number : {QStringLiteral("1.25"), QStringLiteral("100.00"), QStringLiteral("1234567.25"),
                                  QStringLiteral("-1234.25"), QStringLiteral("99.99%")})
        QVERIFY2(whole.contains(number), qPrintable(number + QStringLiteral(" among ") + QStringList(whole.values()).join(QLatin1Char(' '))));
    across->setValue(0);
}

// The two login signals switch the window between its layouts. They are emitted directly, so no
// account or server takes part, and the window is led through both modes and back.
void TestFuturesRurezar::loginModesSwitchTheWindow()
{
    FuturesRurezar *w = m_window.get();
    Ui::FuturesRurezarMain *ui = w->form();
    w->show();
    MRVUserManager *users = MRVUserManager::instance();

    users->emitCustomLogin(MultipleAccountLogin);
    QVERIFY(!ui->accountInfoWidget->isVisible());
    // The strip no longer listens to the hub: removing it again finds nothing.
    QVERIFY(!MRVTraderDataManager::getInstance()->removeListener(ui->accountInfoWidget));
    QVERIFY(ui->menuBar->isVisible());
    // The button is made for the single-account mode and does not exist before.
    QVERIFY(!w->settlementButton());

    users->emitCustomLogin(SingleAccountLogin);
    QVERIFY(!ui->menu->isEnabled());
    QVERIFY(!ui->menu_3->isEnabled());
    QVERIFY(!w->timeConditionAction()->isEnabled());
    QCOMPARE(w->timeConditionAction()->toolTip(), QStringLiteral("单账户登录不支持时间条件单"));
    QVERIFY(!ui->menuBar->isVisible());
    // The account tab is taken out, so the order tab becomes the first and only one.
    QCOMPARE(ui->tabWidgetAccount->count(), 1);
    QCOMPARE(ui->tabWidgetAccount->tabText(0), QStringLiteral("下单"));
    QVERIFY(ui->accountInfoWidget->isVisible());
    QPushButton *button = w->settlementButton();
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("查询结算信息"));
    QVERIFY(w->statusBar()->isAncestorOf(button));
    // A second single-account login keeps the one button and the remaining tab.
    users->emitCustomLogin(SingleAccountLogin);
    // The same pointer shows that a repeated login did not add another button.
    QCOMPARE(w->settlementButton(), button);
    // Settlement, "重新连接", "注销", "退出": the mode's own buttons, the menu bar being hidden.
    QCOMPARE(w->statusBar()->findChildren<QPushButton *>().size(), 4);
    QCOMPARE(ui->tabWidgetAccount->count(), 1);
    // With no account in the table the settlement query only asks for one.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().kind, MRVMessageBox::Warning);
    QCOMPARE(m_boxes.first().title, QStringLiteral("选中账户"));
    QCOMPARE(m_boxes.first().text, QStringLiteral("请至少选中一个账户"));

    // Its logout gives back the two menus, the action and the menu bar, where the next login is
    // chosen.
    users->emitCustomLogout(MultipleAccountLogin);
    // A logout of the other kind must not undo the single-account layout, so the menu is still
    // disabled.
    QVERIFY(!ui->menu->isEnabled());
    users->emitCustomLogout(SingleAccountLogin);
    QVERIFY(ui->menu->isEnabled());
    QVERIFY(ui->menu_3->isEnabled());
    QVERIFY(w->timeConditionAction()->isEnabled());
    // Without a tool tip of its own an action shows its text.
    QCOMPARE(w->timeConditionAction()->toolTip(), w->timeConditionAction()->text());
    QVERIFY(!ui->menuBar->isHidden());
    // The account tab is back first, for a user-centre login to see, tick, start and stop its
    // accounts; the strip shows no account.
    QCOMPARE(ui->tabWidgetAccount->count(), 2);
    // The tab has to return to position 0. Appended at the end, it would turn every use of the
    // tabs by index around.
    QCOMPARE(ui->tabWidgetAccount->widget(0), w->accountTabWidget());
    QCOMPARE(ui->tabWidgetAccount->tabText(0), QStringLiteral("账号"));
    QCOMPARE(ui->tabWidgetAccount->tabText(1), QStringLiteral("下单"));
}

// Triggers the menu entries one by one. The table holds no account, so the four trading commands
// can be told apart by the box each one shows.
void TestFuturesRurezar::menuCommands()
{
    FuturesRurezar *w = m_window.get();
    Ui::FuturesRurezarMain *ui = w->form();
    m_loginResult = QDialog::Accepted;
    // The commands are disabled until a login, and triggering a disabled action does nothing.
    ui->userLogin->trigger();
    // The four commands reach the account table, which has no account to act on.
    m_boxes.clear();
    ui->startAllAccount->trigger();
    ui->stopAllAccount->trigger();
    ui->startSelectAccount->trigger();
    ui->stopSelectAccount->trigger();
    QStringList texts;
    for (const MRVMessageBox::Box &box : qAsConst(m_boxes))
        texts << box.title + QLatin1Char('/') + box.text;
    QCOMPARE(texts, (QStringList{"启动账户/没有需要启动的账户", "停止账户/没有需要停止的账户",
                                 "启动选中账户/没有需要启动的选中账户", "停止选中账户/没有需要停止的选中账户"}));

    m_boxes.clear();
    // Made visible first, because Qt treats an invisible action as disabled and would ignore the
    // trigger.
    ui->actionConfig->setVisible(true);
    ui->actionConfig->trigger();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QStringLiteral("施工中"));
    QCOMPARE(m_boxes.first().text, QStringLiteral("功能尚未完成"));

    // The account dialogs: a closed one shows nothing, an accepted one its success box; the risk
    // dialog gets the risk categories.
    auto answerDialog = [](int result) {
        // Set before the command that opens the dialog: the command blocks until the dialog
        // closes, and the timer fires inside the dialog's own event loop. If no dialog is open it
        // does nothing.
        QTimer::singleShot(0, qApp, [result] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->done(result);
        });
    };
    m_boxes.clear();
    answerDialog(QDialog::Rejected);
    ui->newAccount->trigger();
    answerDialog(QDialog::Rejected);
    ui->newAccountGroup->trigger();
    QVERIFY(m_boxes.isEmpty());
    answerDialog(QDialog::Accepted);
    ui->newAccount->trigger();
    answerDialog(QDialog::Accepted);
    ui->newAccountGroup->trigger();
    answerDialog(QDialog::Accepted);
    ui->actionRiskSetting->trigger();
    // Three dialogs were accepted but there are two boxes: the risk settings close without one.
    QCOMPARE(m_boxes.size(), 2);
    QCOMPARE(m_boxes.at(0).title, QStringLiteral("添加账户"));
    QCOMPARE(m_boxes.at(0).text, QStringLiteral("账户添加成功"));
    QCOMPARE(m_boxes.at(1).title, QStringLiteral("添加账户组名称"));
    QCOMPARE(m_boxes.at(1).text, QStringLiteral("账户组名称添加成功"));

    // Keep on top with no stand-alone window open only stores the choice.
    ui->actionKeepFront->trigger();
    // Triggered twice, so the setting is on and then off again; the second time also leaves the
    // store as it was.
    QVERIFY(MRVUserSettingManager::instance()->isWindowStayOnTop());
    ui->actionKeepFront->trigger();
    QVERIFY(!MRVUserSettingManager::instance()->isWindowStayOnTop());
}

// Declared ahead, since windowCommands uses it before its definition further down.
static void seedOrderInstruments();

// Goes through the commands in the states a user can be in: not logged in, logged in without a
// checked account, and with one. The two tool bars hold the same commands at different positions,
// so the index lists next to them matter.
void TestFuturesRurezar::windowCommands()
{
    FuturesRurezar *w = m_window.get();
    const QList<QAction *> bar1 = w->toolBar()->actions(); // CTP条件单, 时间条件单, 普通下单, 点价下单
    const QList<QAction *> bar2 = w->toolBarHidden()->actions(); // CTP条件单, 普通下单, 点价下单
    QCOMPARE(bar1.at(2)->text(), QStringLiteral("普通下单"));
    QCOMPARE(bar2.at(1)->text(), QStringLiteral("普通下单"));

    // Not logged in: nothing at all.
    for (QAction *a : bar1 + bar2)
        a->trigger();
    w->clickPriceTabButton()->click();
    QVERIFY(!w->orderMainForm() && !w->ctpConditionOrderMainForm() && w->clickPriceOrders().isEmpty());
    QVERIFY(m_boxes.isEmpty());

    m_loginResult = QDialog::Accepted;
    w->showLoginDialog();
    QVERIFY(w->isLogin());

    // Logged in without a checked account: the box, no window.
    for (QAction *a : {bar1.at(0), bar1.at(1), bar1.at(2), bar1.at(3), bar2.at(0), bar2.at(1), bar2.at(2)}) {
        m_boxes.clear();
        a->trigger();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().kind, MRVMessageBox::Critical);
        QCOMPARE(m_boxes.first().title, QStringLiteral("勾选账户"));
        QCOMPARE(m_boxes.first().text, QStringLiteral("请勾选至少一个账户"));
    }
    // A refused command must not create its window in secret; the time-condition window exists
    // since the login step and must stay hidden.
    QVERIFY(!w->orderMainForm() && !w->ctpConditionOrderMainForm() && w->clickPriceOrders().isEmpty());
    QVERIFY(!w->timeCondOrderMainForm()->isVisible());

    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->addAccount(account(7, QStringLiteral("8800")));
    // The account has to be in the hub before it can be checked.
    QVERIFY(hub->setAccountChecked(account(7, QStringLiteral("8800")), true));
    m_boxes.clear();

    // Each of the two order commands hides the other window first.
    bar1.at(0)->trigger();
    QVERIFY(w->ctpConditionOrderMainForm() && w->ctpConditionOrderMainForm()->isVisible());
    QVERIFY(w->ctpConditionOrderMainForm()->windowFlags() & Qt::Dialog);
    // Taken from the other bar on purpose, so both bars prove to be connected to the same
    // commands.
    bar2.at(1)->trigger();
    QVERIFY(w->orderMainForm() && w->orderMainForm()->isVisible());
    // Hidden, not deleted: the pointer can still be used and the next command shows the same
    // window again.
    QVERIFY(!w->ctpConditionOrderMainForm()->isVisible());
    bar2.at(0)->trigger();
    QVERIFY(w->ctpConditionOrderMainForm()->isVisible());
    QVERIFY(!w->orderMainForm()->isVisible());
    bar1.at(2)->trigger();
    QVERIFY(w->orderMainForm()->isVisible());
    QVERIFY(!w->ctpConditionOrderMainForm()->isVisible());
    QVERIFY(m_boxes.isEmpty());

    // Three click-price requests: three windows, each wired and above the others.
    seedOrderInstruments();
    // The three ways to a click-price window are the two bars and the button in the order tabs.
    // Each request makes a new window, whereas the order windows are reused. The instruments are
    // set before, since each window takes the ids known when it is built.
    bar1.at(3)->trigger();
    bar2.at(2)->trigger();
    w->clickPriceTabButton()->click();
    const QList<ClickPriceOrder *> ladders = w->clickPriceOrders();
    QCOMPARE(ladders.size(), 3);
    MRVInstrumentModel model;
    model.m_instrumentID = QStringLiteral("rb2410");
    // One press in the quote list has to reach all open click-price windows, not just the newest.
    emit w->quoteArea()->instrumentListView()->mainView->instrumentMousePress(model, 0, 0);
    emit w->accountTab()->selectedAccountChanged({account(7, QStringLiteral("8800")), account(8, QStringLiteral("9911"))});
    for (ClickPriceOrder *ladder : ladders) {
        QVERIFY(ladder->isVisible());
        QVERIFY(!ladder->parent());
        // These windows take over the main window's flags and are put on top in any case, without
        // asking the setting.
        QCOMPARE(ladder->windowFlags(), w->windowFlags() | Qt::WindowStaysOnTopHint);
        QCOMPARE(ladder->currentInstrumentModel().m_instrumentID, QStringLiteral("rb2410"));
    }

    // Stay-on-top on: the time-condition window goes above, the main window does not.
    MRVUserSettingManager::instance()->setWindowStayOnTop(true);
    bar1.at(1)->trigger();
    QVERIFY(w->timeCondOrderMainForm()->isVisible());
    QVERIFY(w->timeCondOrderMainForm()->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(w->windowFlags() & Qt::WindowStaysOnTopHint));
    // So does the conditional-order window; closing it releases both.
    bar1.at(0)->trigger();
    QVERIFY(w->ctpConditionOrderMainForm()->windowFlags() & Qt::WindowStaysOnTopHint);
    w->closeCTPConditionOrderMainForm();
    // Closing the window takes back the flag as well, although the setting is still on.
    QVERIFY(!(w->ctpConditionOrderMainForm()->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(!(w->windowFlags() & Qt::WindowStaysOnTopHint));
}

// The instruments the order window tests pick; the window knows the ids it was built with.
static void seedOrderInstruments()
{
    QList<InstrumentExData> known;
    QList<MRVProductModel> products;
    for (const QString &id : {QStringLiteral("rb2410"), QStringLiteral("ag2412"), QStringLiteral("cu2410"),
                              QStringLiteral("al2410"), QStringLiteral("IF2409")}) {
        InstrumentExData d;
        d.exchangeID = QStringLiteral("SHFE");
        d.instrumentID = id;
        // Drops the four digits at the end: "rb2410" gives "rb" and "IF2409" gives "IF".
        d.productID = id.left(id.size() - 4);
        d.volumeMultiple = 10;
        known << d;
        MRVProductModel p;
        p.m_exchangeID = d.exchangeID;
        p.m_productID = d.productID;
        p.m_priceTick = 1;
        products << p;
    }
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(known);
    MRVOptionInstrumentModel option;
    // The option has a product of its own, "m_o", with a tick of 0.5. It cannot be derived by the
    // rule above and so is written out.
    option.m_instrumentID = QStringLiteral("m2501-C-3000");
    option.m_productID = QStringLiteral("m_o");
    option.m_volumeMultiple = 10;
    MRVQuoteInstrumentManager::getInstance()->setOptionInstrumentModel({option});
    MRVProductModel optionProduct;
    optionProduct.m_productID = QStringLiteral("m_o");
    optionProduct.m_priceTick = 0.5f;
    products << optionProduct;
    // The option's product has to be in the list before it is handed over.
    MRVQuoteProductManager::getInstance()->setProductModel(products);
}

void TestFuturesRurezar::doubleClicksReuseOneOrderWindow()
{
    seedOrderInstruments();
    FuturesRurezar *w = m_window.get();
    MRVInstrumentModel first;
    first.m_instrumentID = QStringLiteral("rb2410");
    MRVInstrumentModel second;
    second.m_instrumentID = QStringLiteral("ag2412");
    // No login and no checked account needed.
    w->slotInstrumentDoubleClicked(first, 0, 0);
    OrderMainForm *form = w->orderMainForm();
    QVERIFY(form && form->isVisible() && !form->parent());
    QVERIFY(form->windowFlags() & Qt::Dialog);
    // Not modal, so the lists stay usable while the order window is open. That is how the next
    // double click can change its instrument.
    QVERIFY(!form->testAttribute(Qt::WA_ShowModal));
    w->slotInstrumentDoubleClicked(second, 0, 0);
    // The same pointer: a second double click changes the instrument of the open window and makes
    // no new one.
    QCOMPARE(w->orderMainForm(), form);
    QCOMPARE(form->currentInstrumentModel().m_instrumentID, second.m_instrumentID);
    MRVOptionInstrumentModel option;
    option.m_instrumentID = QStringLiteral("m2501-C-3000");
    w->slotOptionDoubleClicked(option, 0);
    QCOMPARE(form->currentInstrumentModel().m_instrumentID, option.m_instrumentID);
    QVERIFY(m_boxes.isEmpty());

    // The detail tabs' selections reach the window.
    AccountDetailPosition::PositionTableData row;
    row.m_instrumentID = QStringLiteral("IF2409");
    emit w->positionTab()->positionTableDataSelected(row);
    QCOMPARE(form->currentInstrumentModel().m_instrumentID, QStringLiteral("IF2409"));
    emit w->instrumentTab()->instrumentTableDataSelected(first);
    QCOMPARE(form->currentInstrumentModel().m_instrumentID, QStringLiteral("rb2410"));

    // A locked window that was never closed keeps its own instrument.
    form->setInstrumentLocked(true);
    // The lock is stronger than the instrument named in the request, and the window is merely
    // shown again.
    w->showOrderMainForm(QStringLiteral("cu2410"));
    QCOMPARE(form->currentInstrumentModel().m_instrumentID, first.m_instrumentID);
}

void TestFuturesRurezar::lockedWindowsComeBackWithTheirInstrument()
{
    seedOrderInstruments();
    FuturesRurezar *w = m_window.get();
    w->showOrderMainForm(QStringLiteral("rb2410"));
    w->orderMainForm()->setInstrumentLocked(true);
    // Closed while locked on rb2410. The window remembers the instrument, so the request for
    // ag2412 below brings it back with the old one.
    w->orderMainForm()->close();
    QVERIFY(!w->orderMainForm()->isVisible());
    w->showOrderMainForm(QStringLiteral("ag2412"));
    QVERIFY(w->orderMainForm()->isVisible());
    QCOMPARE(w->orderMainForm()->currentInstrumentModel().m_instrumentID, QStringLiteral("rb2410"));
    // Unlocked, the request holds.
    w->orderMainForm()->setInstrumentLocked(false);
    // Without the lock the same request is followed, which shows that the lock alone made the
    // difference.
    w->showOrderMainForm(QStringLiteral("ag2412"));
    QCOMPARE(w->orderMainForm()->currentInstrumentModel().m_instrumentID, QStringLiteral("ag2412"));

    w->showCTPConditionOrderMainForm(QStringLiteral("cu2410"));
    w->ctpConditionOrderMainForm()->setInstrumentLocked(true);
    // The conditional-order window is closed through the main window's function, the order window
    // by its own close. Both ways have to remember the instrument.
    w->closeCTPConditionOrderMainForm();
    w->showCTPConditionOrderMainForm(QStringLiteral("al2410"));
    QVERIFY(w->ctpConditionOrderMainForm()->isVisible());
    QCOMPARE(w->ctpConditionOrderMainForm()->currentInstrumentModel().m_instrumentID, QStringLiteral("cu2410"));
}

void TestFuturesRurezar::lockedVisibleWindowsKeepTheirCurrentInstrument_data()
{
    QTest::addColumn<bool>("condition"); // the conditional-order window, else the order window
    QTest::newRow("order window") << false;
    QTest::newRow("conditional-order window") << true;
}

// Closed on one instrument, reopened and switched to another, then locked: a further request
// leaves the visible window on the instrument it shows, not the one it was closed with.
void TestFuturesRurezar::lockedVisibleWindowsKeepTheirCurrentInstrument()
{
    QFETCH(bool, condition);
    seedOrderInstruments();
    FuturesRurezar *w = m_window.get();
    const QString x = QStringLiteral("rb2410");
    const QString y = QStringLiteral("ag2412");
    MRVInstrumentModel z;
    z.m_instrumentID = QStringLiteral("al2410");
    if (condition) {
        w->showCTPConditionOrderMainForm(x);
        CTPConditionOrderMainForm *form = w->ctpConditionOrderMainForm();
        // Closing on rb2410 leaves a remembered instrument behind. It must be used only for a
        // window that comes back, not for one still visible.
        w->closeCTPConditionOrderMainForm();
        w->showCTPConditionOrderMainForm(x);
        // The switch to another instrument has to succeed while unlocked, or the lock below would
        // hold the first one and the test would say nothing.
        QVERIFY(form->setCurrentInstrument(y));
        form->setInstrumentLocked(true);
        w->showCTPConditionOrderMainForm(z.m_instrumentID);
        QVERIFY(form->isVisible());
        QCOMPARE(form->currentInstrumentModel().m_instrumentID, y);
    } else {
        w->showOrderMainForm(x);
        OrderMainForm *form = w->orderMainForm();
        form->close();
        w->showOrderMainForm(x);
        QVERIFY(form->setCurrentInstrument(y));
        form->setInstrumentLocked(true);
        // This row goes through the double click, the other through the direct request. For a
        // visible locked window both have to leave ag2412 in place.
        w->slotInstrumentDoubleClicked(z, 0, 0);
        QVERIFY(form->isVisible());
        QCOMPARE(form->currentInstrumentModel().m_instrumentID, y);
    }
}

void TestFuturesRurezar::sidePanelsCollapseAndRestore()
{
    FuturesRurezar *w = m_window.get();
    Ui::FuturesRurezarMain *ui = w->form();
    // By position: 0 collapses the account side and 1 restores it, 2 collapses the tree, 3
    // restores it on the futures page and 4 on the option page.
    const QList<QPushButton *> buttons = w->sidePanelButtons();
    w->resize(1204, 864);
    w->show();
    // The sizes and positions below exist only after the window has been laid out on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    for (QPushButton *b : buttons) {
        QCOMPARE(b->size(), QSize(32, 32));
        QCOMPARE(b->iconSize(), QSize(16, 16));
        QCOMPARE(b->styleSheet(), QStringLiteral("border:none;"));
    }

    // Account side: the collapse button halfway down the open side.
    const QList<int> first = ui->splitter->sizes();
    const int total = first.at(0) + first.at(1);
    QVERIFY(first.at(0) > 0);
    QVERIFY(buttons.at(0)->isVisibleTo(w) && !buttons.at(1)->isVisibleTo(w));
    QCOMPARE(buttons.at(0)->pos(), QPoint(0, ui->tabWidgetAccount->height() / 2));
    // A drag before collapsing does not change what a restore returns to.
    ui->splitter->setSizes({first.at(0) / 2, total - first.at(0) / 2});
    buttons.at(0)->click();
    // The whole width goes to the other side, so the sum stays the same. With 300 and 900 the
    // result is 0 and 1200.
    QCOMPARE(ui->splitter->sizes(), (QList<int>{0, total}));
    QVERIFY(!buttons.at(0)->isVisibleTo(w) && buttons.at(1)->isVisibleTo(w));
    // The restore button sits in the middle of the height: its own 32 pixels are taken off before
    // halving.
    QCOMPARE(buttons.at(1)->pos(), QPoint(0, (ui->tabWidgetDetail->height() - 32) / 2));
    buttons.at(1)->click();
    // Returns to the sizes from before the drag. With 300 and 900 at first and 150 and 1050 after
    // the drag, it must be 300 and 900 again.
    QCOMPARE(ui->splitter->sizes(), first);
    QVERIFY(buttons.at(0)->isVisibleTo(w) && !buttons.at(1)->isVisibleTo(w));

    // Tree side on the option page: only the option page's restore button changes.
    const QList<int> first22 = ui->splitter_2->sizes();
    ui->stackedWidget->setCurrentIndex(1);
    // Noted and compared later: collapsing on the option page must not change the button on the
    // page that is not shown.
    const bool futuresRestoreHidden = buttons.at(3)->isHidden();
    buttons.at(2)->click();
    QCOMPARE(ui->splitter_2->sizes(), (QList<int>{0, first22.at(0) + first22.at(1)}));
    QVERIFY(buttons.at(2)->isHidden());
    QVERIFY(buttons.at(4)->isVisibleTo(ui->wdgOptionContainer));
    QCOMPARE(buttons.at(3)->isHidden(), futuresRestoreHidden);
    buttons.at(4)->click();
    QCOMPARE(ui->splitter_2->sizes(), first22);
    QVERIFY(buttons.at(4)->isHidden());
    QVERIFY(!buttons.at(2)->isHidden());
}

// The rows hold the complete style sheets, down to their spaces, as they are compared as text.
void TestFuturesRurezar::themes_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("scrollBar");
    QTest::addColumn<QString>("splitter");
    QTest::addColumn<QString>("menuBar");
    QTest::addColumn<QColor>("cell");
    QTest::newRow("white") << "QTreeWidget { background-color: #FFFFFF; color: black;}"
                           << "QScrollBar:vertical{ background-color: #FFFFFF;}"
                           << "QSplitter { background-color: #FFFFFF;}"
                           << MRVDisabledLook::withDisabledGrey(
                                  QStringLiteral("color: rgb(0, 0, 0); background-color: rgb(255, 255, 255);"))
                           << QColor(255, 255, 255);
    // A new window is already dark, so choosing black alone would prove nothing. Going through
    // white first shows that each part is really set back.
    QTest::newRow("white then black") << "QTreeWidget { background-color: #000000; color: rgb(220, 220, 0);}"
                                      << "QScrollBar:vertical{ background-color: #000000;}"
                                      << "QSplitter {background-color: #000000;}"
                                      << MRVDisabledLook::withDisabledGrey(
                                             QStringLiteral("color: rgb(255, 255, 255); background-color: rgb(0, 0, 0);"))
                                      << QColor(0, 0, 0);
}

void TestFuturesRurezar::themes()
{
    QFETCH(QString, tree);
    QFETCH(QString, scrollBar);
    QFETCH(QString, splitter);
    QFETCH(QString, menuBar);
    QFETCH(QColor, cell);
    FuturesRurezar *w = m_window.get();
    Ui::FuturesRurezarMain *ui = w->form();
    MRVInstrumentListView *list = w->quoteArea()->instrumentListView();
    ui->actionWhite->trigger();
    // The tag of the row decides whether the second command follows, so the tags are part of the
    // logic and cannot be renamed freely.
    if (QByteArray(QTest::currentDataTag()) != "white")
        ui->actionBlack->trigger();
    QCOMPARE(ui->treeCategory->styleSheet(), tree);
    QCOMPARE(ui->treeCategory->verticalScrollBar()->styleSheet(), scrollBar);
    QCOMPARE(ui->splitter_2->styleSheet(), splitter);
    QCOMPARE(ui->menuBar->styleSheet(), menuBar);
    QCOMPARE(list->mainView->m_evenRowColor, cell);
    // The list keeps the theme for the next category it shows.
    QTreeWidgetItem *other = w->quoteArea()->categoryItems().last();
    // Another category fills the list again. The colour must survive that, not just apply to the
    // rows shown when the theme was chosen.
    w->quoteArea()->categoryClicked(other, 0);
    QCOMPARE(list->mainView->m_evenRowColor, cell);

    // The choice is not kept: a new window starts dark.
    FuturesRurezar fresh;
    QCOMPARE(fresh.form()->menuBar->styleSheet(),
             MRVDisabledLook::withDisabledGrey(QStringLiteral("color: rgb(255, 255, 255); background-color: rgb(0, 0, 0);")));
    QCOMPARE(fresh.quoteArea()->instrumentListView()->mainView->m_evenRowColor, QColor(0, 0, 0));
}

// Saves two pictures beside the test program for a person to look at. The test itself checks only
// the size, the collapsed side and that the files were written.
void TestFuturesRurezar::screenshot()
{
    m_window->resize(1204, 864);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QVERIFY(QDir().mkpath(folder));
    const QImage image = m_window->grab().toImage();
    // The picture is in device pixels: with a ratio of 2 it must be 2408 by 1728.
    QCOMPARE(image.size(), QSize(1204, 864) * image.devicePixelRatio());
    QVERIFY(image.save(folder + QStringLiteral("/mainwindow.png")));

    // White, with the account side collapsed.
    m_window->form()->actionWhite->trigger();
    m_window->sidePanelButtons().first()->click();
    QCOMPARE(m_window->form()->splitter->sizes().first(), 0);
    QVERIFY(m_window->grab().save(folder + QStringLiteral("/mainwindow-white-collapsed.png")));
}

namespace {

// Favourites kept in a list, in the order given.
struct ListedFavourites : MRVQuoteFavourites
{
    // Pairs of instrument id and group, returned just as they stand here.
    QList<QPair<QString, int>> list;
    bool containsUserInstrument(const QString &id) const override
    {
        return std::any_of(list.cbegin(), list.cend(), [&id](const QPair<QString, int> &f) { return f.first == id; });
    }
    // Changes are refused, so the order under test stays the one the test set.
    bool addUserInstrument(const QString &, int) override { return false; }
    bool removeUserInstrument(const QString &) override { return false; }
    QList<QPair<QString, int>> getUserInstruments() const override { return list; }
};

} // namespace

void TestFuturesRurezar::loginCommandShowsFavouritesInStoredOrder()
{
    // Stored neither by exchange nor by id.
    QList<InstrumentExData> known;
    for (const auto &pair : {qMakePair(QStringLiteral("SHFE"), QStringLiteral("rb2410")),
                             qMakePair(QStringLiteral("DCE"), QStringLiteral("m2405")),
                             qMakePair(QStringLiteral("CFFEX"), QStringLiteral("IF2403"))}) {
        InstrumentExData d;
        d.exchangeID = pair.first;
        d.instrumentID = pair.second;
        d.productID = pair.second.left(pair.second.size() - 4);
        d.volumeMultiple = 10;
        known << d;
    }
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(known);
    ListedFavourites favourites;
    favourites.list = {{QStringLiteral("rb2410"), 1}, {QStringLiteral("m2405"), 1}, {QStringLiteral("IF2403"), 2}};
    // The list in use before is kept, since the installed one is a local object.
    MRVQuoteFavourites *before = MRVQuoteFavourites::current();
    MRVQuoteFavourites::install(&favourites);
    // Made after the favourites and therefore run before they are destroyed, so no pointer to the
    // local object stays installed.
    const auto restore = qScopeGuard([before] {
        MRVQuoteFavourites::install(before);
        MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({});
    });

    FuturesRurezar *w = m_window.get();
    QTreeWidgetItem *all = w->quoteArea()->categoryItems().first();
    QCOMPARE(all->text(0), QStringLiteral("自选合约"));
    // The favourites are already on view before the login. The login command has to refresh them
    // without another click.
    emit all->treeWidget()->itemClicked(all, 0);
    m_loginResult = QDialog::Accepted;
    w->form()->userLogin->trigger();
    QVERIFY(w->isLogin());
    // Sorting by exchange or by id would each give exactly the reverse, IF2403, m2405, rb2410, so
    // no sorting can pass unnoticed.
    QCOMPARE(w->quoteArea()->instrumentListView()->mainView->displayedInstrumentIds(),
             (QStringList{"rb2410", "m2405", "IF2403"}));
}

// A rule fires at the server when its clock passes the rule's time. Both views learn of it by
// polling, and at the end the program is closed while a poll is still waiting for its answer.
void TestFuturesRurezar::firedRulesReachTheTimeConditionViews()
{
    // The window made by the login step polls on its own; the log tab from its first showing.
    UserPeer peer;
    QVERIFY(peer.start());
    MRVUserManager *users = MRVUserManager::instance();
    users->login(UserPeer::userIdValue, QStringLiteral("demo"), peer.token, QString());
    // Keeps token refreshes out of this test, so that the requests it waits for are those of the
    // two polls.
    users->stopRefreshTimer();
    MRVUserTimeCondOrderManager *rules = MRVUserTimeCondOrderManager::instance();
    const auto restore = qScopeGuard([rules, users] {
        rules->clear();
        users->logout();
        Corvash::Http::HttpClient::setDefaultTimeoutMs(30000);
    });
    const QDate day(2024, 1, 2);
    // One hour before the rule's time, so the rule is certainly not triggered when the windows
    // first read it.
    sim::setUserCentreClock(peer.server, QDateTime(day, QTime(9, 0)));
    MRVTimeCondOrderRule rule;
    rule.userId = UserPeer::userIdValue;
    rule.accountId = 2;
    rule.instrumentId = QStringLiteral("rb2405");
    rule.time = QStringLiteral("10:00:00");
    rule.triggerPrice = 0;
    rule.volume = 1;
    // The rule is first stored at the server and then loaded from there, so that the local copy
    // has the server's id and the polls can match it.
    QVERIFY(MRVHttpTimeCondOrder::addTimeCondOrderRule(rule, peer.token).isSuccess());
    QVERIFY(rules->loadTimeCondOrderRules(peer.userId(), peer.token));

    m_loginResult = QDialog::Accepted;
    m_window->show();
    m_window->showLoginDialog();
    TimeCondOrderMainForm *tc = m_window->timeCondOrderMainForm();
    QVERIFY(tc && !tc->isVisible());
    // The normal interval is checked before it is shortened, so the test does not have to wait 6
    // seconds for a turn.
    QCOMPARE(tc->poller()->interval(), 6000);
    tc->poller()->setInterval(100);
    QTableWidget *table = tc->findChild<QTableWidget *>(QStringLiteral("timeCondOrder"));
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("未触发"));
    TimeCondOrderLogForm *log = m_window->timeCondOrderLogForm();
    log->setPollInterval(100);

    // The peer's clock passes the rule's time.
    sim::setUserCentreClock(peer.server, QDateTime(day, QTime(10, 0, 1)));
    QTRY_COMPARE(table->item(0, 3)->text(), QStringLiteral("已触发"));
    // The window was updated while hidden: its poll does not depend on being shown.
    QVERIFY(!tc->isVisible());
    m_window->form()->tabWidgetDetail->setCurrentIndex(7);
    QTableWidget *logTable = log->findChild<QTableWidget *>(QStringLiteral("timeCondOrderTable"));
    QTRY_COMPARE(logTable->item(0, 3)->text(), QStringLiteral("已触发"));

    // Closing the program while both polls wait at the user centre: the close ends the poll
    // thread's wait instead of sitting out the held request, and the event loop ends with the
    // window even when the log tab's next poll is due at once. The loop's end is waited on itself.
    Corvash::Http::HttpClient::setDefaultTimeoutMs(500);
    peer.server.setFault(QStringLiteral("timecondorderrule/getLastTimeCondOrderRule"),
                         sim::UserCentreFault(sim::UserCentreFault::Hold));
    // The close must not start before a poll is really waiting, otherwise the case under test
    // would not occur.
    QTRY_VERIFY(peer.server.heldRequests() > 0);
    // From now on the log's poll is due at each turn of the loop, the hardest case for ending it.
    log->setPollInterval(0);
    m_answer = QMessageBox::Yes;
    bool closed = false;
    QTimer::singleShot(0, this, [this, &closed] { closed = m_window->close(); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(closed);
    QVERIFY(!m_window->isVisible());
    QVERIFY(!m_window->timeCondOrderMainForm());
    QCOMPARE(applicationQuitting.load(), 1);
    // Lets the server finish the kept requests before it is destroyed.
    peer.server.releaseHeld();
}

void TestFuturesRurezar::closeEndsTheProgramWhilePollsWait_data()
{
    // What polls the user centre on this thread, waiting for a held call, when the window closes.
    QTest::addColumn<QString>("poll");
    QTest::newRow("order groups") << QStringLiteral("order groups");
    QTest::newRow("token refresh") << QStringLiteral("token refresh");
    QTest::newRow("another poll") << QStringLiteral("another");
}

// A poll made on this thread waits in an event loop of its own inside the main one. If the close
// only ended the inner one, or the poll began again at once, exec would not return. Three kinds of
// poll are tried with the same close.
void TestFuturesRurezar::closeEndsTheProgramWhilePollsWait()
{
    QFETCH(QString, poll);
    UserPeer peer;
    QVERIFY(peer.start());
    MRVUserManager *users = MRVUserManager::instance();
    MRVOrderGroupManager *groups = MRVOrderGroupManager::instance();
    users->login(UserPeer::userIdValue, QStringLiteral("demo"), peer.token, QString());
    const auto restore = qScopeGuard([&peer, users, groups] {
        peer.server.releaseHeld();
        users->logout();
        users->setRefreshIntervalMs(MRVUserManager::defaultRefreshIntervalMs);
        groups->setPollIntervalMs(MRVOrderGroupManager::defaultPollIntervalMs);
        Corvash::Http::HttpClient::setDefaultTimeoutMs(Corvash::Http::HttpClient::defaultTimeoutMs);
    });
    // The poll is due all the time; its held call answers nothing and each wait runs out quickly, so
    // a poll waits whenever the window closes, and starts again after it unless it was stopped.
    Corvash::Http::HttpClient::setDefaultTimeoutMs(300);
    const bool refresh = poll == QLatin1String("token refresh");
    // Only the call of the poll under test is held; other calls are answered normally.
    peer.server.setFault(refresh ? QStringLiteral("admin/refresh") : QStringLiteral("serverstatus/getTradingStatus"),
                         sim::UserCentreFault(sim::UserCentreFault::Hold));
    QTimer another;
    // While a call waits, its inner event loop lets the timer fire again. The flag keeps those
    // turns from starting a second call inside the first.
    bool calling = false;
    bool closed = false;
    int pollsAfterClose = 0;
    if (refresh) {
        users->setRefreshIntervalMs(0);
        users->startRefreshTimer();
    } else if (poll == QLatin1String("order groups")) {
        groups->setPollIntervalMs(0);
    } else {
        another.setInterval(0);
        connect(&another, &QTimer::timeout, this, [&calling, &closed, &pollsAfterClose] {
            if (std::exchange(calling, true))
                return;
            // Still polling many times over after the close: the close did not end the loop.
            if (closed && ++pollsAfterClose > 20)
                QCoreApplication::exit(1);
            MRVHttpUserCenter::getTradingStatus();
            calling = false;
        });
        another.start();
    }
    m_window->show();
    QTRY_VERIFY(peer.server.heldRequests() > 0);

    m_answer = QMessageBox::Yes;
    QTimer::singleShot(0, this, [this, &closed] { closed = m_window->close(); });
    // 1 would come from the poll above when it goes on after the close, so the test fails instead
    // of hanging.
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(closed);
    QVERIFY(m_window->isExitRequested());
    // The window's own polls are over.
    QVERIFY(!users->isRefreshTimerActive());
    // Both polls are checked in every row, as the close has to stop them whether or not they were
    // waiting.
    QVERIFY(!groups->isPollTimerActive());
}

namespace {

// A secret store that answers only once released, like a desktop keychain slow to answer: a read
// that has to wait does so in a local event loop, as the keychain's does.
class HeldSecretStore : public MemorySecretStore
{
public:
    bool isWaiting() const { return m_waiting; }
    // Answers everything that waits. The flag is set first, so a read made from within one of the
    // answers goes straight through and does not wait again.
    void release()
    {
        m_released = true;
        m_waiting = false;
        if (m_loop)
            m_loop->quit();
        // The list is emptied before the answers run, so an answer that adds a new one does not
        // change the list being walked.
        for (const std::function<void()> &answer : std::exchange(m_later, {}))
            answer();
    }
    bool read(const QString &key, QString *secret) override
    {
        // Only the first read waits. Another one during the wait goes on at once, since a second
        // loop inside the first would hide it from release.
        if (!m_released && !m_waiting) {
            QEventLoop loop;
            m_loop = &loop;
            m_waiting = true;
            loop.exec();
            // The loop is a local object, so the pointer must not outlive it.
            m_loop = nullptr;
        }
        return MemorySecretStore::read(key, secret);
    }
    void readLater(const QString &key, QObject *context, ReadDone done) override
    {
        // The asking object may be destroyed before the answer comes. The QPointer turns null then
        // and the answer is dropped.
        QPointer<QObject> alive(context);
        auto answer = [this, key, alive, done] {
            QString secret;
            const bool ok = MemorySecretStore::read(key, &secret);
            if (alive)
                done(ok, secret);
        };
        if (m_released) {
            // Even with the store open the answer comes by a later turn of the loop, so the caller
            // never gets it in the middle of its own call.
            QTimer::singleShot(0, context, answer);
        } else {
            m_waiting = true;
            m_later << answer;
        }
    }

private:
    bool m_released = false;
    // True from the first held read until the release. The test watches it to know that the dialog
    // is loading.
    bool m_waiting = false;
    QEventLoop *m_loop = nullptr;
    QList<std::function<void()>> m_later;
};

} // namespace

void TestFuturesRurezar::mainWindowWaitsWhileTheLoginDialogLoads_data()
{
    // What the dialog waits for; the other comes at once.
    QTest::addColumn<bool>("menuHeld");
    QTest::newRow("remembered password") << false;
    QTest::newRow("login menu") << true;
}

// While the login dialog loads, events run and the user could choose menu entries of the main
// window. A second dialog or an exit at that point would run inside the first. Two timers play the
// user: one closes the dialog, the other picks the entries.
void TestFuturesRurezar::mainWindowWaitsWhileTheLoginDialogLoads()
{
    QFETCH(bool, menuHeld);
    UserPeer peer;
    QVERIFY(peer.start());
    // The menu's address is a stored setting, so it can be pointed at the simulated server before
    // the dialog is built.
    SettingsStore::setValue(QStringLiteral("loginMenu/host"), QStringLiteral("127.0.0.1"));
    SettingsStore::setValue(QStringLiteral("loginMenu/port"), peer.server.loginMenuPort());
    if (menuHeld)
        peer.server.setFault(QLatin1String(sim::UserCentreServer::loginMenuPath),
                             sim::UserCentreFault(sim::UserCentreFault::Hold));
    const QString remembered = QStringLiteral("remembered-pw");
    MRVUserSettingManager *settings = MRVUserSettingManager::instance();
    auto secrets = std::make_unique<HeldSecretStore>();
    // The manager takes ownership, so the pointer is kept for releasing the store later.
    HeldSecretStore *store = secrets.get();
    settings->setSecretStore(std::move(secrets));
    settings->setSaveLoginUserPassword(true);
    settings->setLoginUser(QStringLiteral("demo"));
    // The password goes in through the new store, so the store has to be set first.
    QVERIFY(settings->setLoginPassword(remembered));
    // With the menu held, the password must come at once, so that the dialog waits for one thing
    // only.
    if (menuHeld)
        store->release();
    int dialogs = 0;
    // Here the real dialog runs, unlike in the other tests. The counter shows whether a second one
    // was opened.
    FuturesRurezar::setLoginDialogRunner([&dialogs](UserLoginDialog *dialog) {
        ++dialogs;
        return dialog->exec();
    });
    // The runner is static and refers to a local counter, so the usual one has to be back before
    // this function ends.
    const auto restore = qScopeGuard([this, &peer] {
        peer.server.releaseHeld();
        MRVUserSettingManager::instance()->setSecretStore(std::make_unique<MemorySecretStore>());
        FuturesRurezar::setLoginDialogRunner([this](UserLoginDialog *dialog) {
            m_dialogParents << dialog->parent();
            return m_loginResult;
        });
    });
    m_answer = QMessageBox::Yes;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    Ui::FuturesRurezarMain *ui = m_window->form();

    // The user closes the dialog: once its password is in, or while its menu is still on the way.
    // A timer's slot is not entered again while it runs, so a second dialog opened by the user's
    // timer is closed by this one.
    int closerTicks = 0;
    // The closing timer's tick at which the first dialog was closed, or -1 before that.
    int closedAt = -1;
    QTimer closer;
    closer.setInterval(10);
    connect(&closer, &QTimer::timeout, this, [&] {
        ++closerTicks;
        auto *dialog = qobject_cast<UserLoginDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // For the menu, a dialog is ready to be closed once its request is held, and any later one
        // at once. For the password it is ready when the field has the stored text.
        const bool loaded = menuHeld ? closedAt >= 0 || peer.server.heldRequests() > 0
                                     : dialog->form()->edtPassword->text() == remembered;
        if (!loaded)
            return;
        dialog->reject();
        // Keeps the first time only, so closing a second dialog does not move the mark the other
        // timer compares with.
        if (closedAt < 0)
            closedAt = closerTicks;
    });
    // Meanwhile the user picks "登录..." and "退出" in the window: while the password is read, or
    // after the dialog was closed (a later turn of the event loop) with its menu still on the way.
    bool clicked = false;
    QTimer user;
    user.setInterval(10);
    connect(&user, &QTimer::timeout, this, [&] {
        // In the menu case at least one more tick must have passed since the closing, so the pick
        // falls into a later turn of the loop and not into the closing itself.
        const bool loading = menuHeld ? closedAt >= 0 && closerTicks > closedAt : store->isWaiting();
        if (clicked || !loading)
            return;
        // Set before the picks, since they may run an event loop in which this timer's condition
        // holds again.
        clicked = true;
        peer.server.clearFaults(); // a second dialog, if one opened, loads at once
        chooseMenuEntry(m_window.get(), ui->menu_2, ui->userLogin);
        chooseMenuEntry(m_window.get(), ui->menu_2, ui->programExit);
        // Released after both picks, so they happen while the password is still being read.
        store->release();
    });
    user.start();
    closer.start();
    // Blocks until the dialog is over; both timers work inside it and are stopped right after.
    m_window->showLoginDialog();
    user.stop();
    closer.stop();
    // The login entry picked meanwhile opened no second dialog, and the empty log below shows that
    // the exit did nothing either.
    QCOMPARE(dialogs, 1);
    QVERIFY2(m_serviceLog.isEmpty(), qPrintable(m_serviceLog.join(QLatin1Char(','))));
    // Closed during its fetch, the dialog returned without waiting for it.
    QCOMPARE(peer.server.heldRequests() > 0, menuHeld);

    // With the dialog gone, "退出" ends the program.
    QTimer::singleShot(0, this, [&] { chooseMenuEntry(m_window.get(), ui->menu_2, ui->programExit); });
    QCOMPARE(QCoreApplication::exec(), 0);
    // The quote service is the last step of the exit, so finding it shows that the exit ran to its
    // end.
    QVERIFY(m_serviceLog.contains(QStringLiteral("stopQuote")));
    QVERIFY(m_window->isExitRequested());
    QCOMPARE(dialogs, 1);
}

QTEST_MAIN(TestFuturesRurezar)
#include "tst_futuresrurezar.moc"
