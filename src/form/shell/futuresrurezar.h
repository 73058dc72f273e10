#pragma once

#include "form/detail/accountdetailorder.h"
#include "form/detail/accountdetailposition.h"
#include "form/detail/accountdetailtrade.h"
#include "service/iuserinstrumentlistener.h"
#include "model/mrvlogmanagerdata.h"
#include "service/mrvusermanager.h"
#include "model/mrvinstrumentmodel.h"
#include "model/mrvoptioninstrumentmodel.h"

#include <QList>
#include <QMainWindow>

#include <functional>
#include <initializer_list>
#include <memory>

class AccountDetailCombinationPosition;
class CTPConditionOrderMainForm;
class CTPConditionOrderMainFormPanel;
class ClickPriceOrder;
class CustomTabStyle;
class InstrumentDetail;
class LogTrace;
class MRVQuoteCategoryTree;
class MRVShellServices;
class MRVSingleAccountKeeper;
class OrderMainForm;
class OrderMainFormPanel;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QTreeWidgetItem;
class TabWidgetAccountAccount;
class TimeCondOrderLogForm;
class TimeCondOrderMainForm;
class UserInstrumentDetail;
class SettlementInfoDetail;
class UserLoginDialog;

namespace Ui {
class FuturesRurezarMain;
}

// The terminal's one main window: the quote area above, the account list with the embedded order
// panels and the eight detail tabs below, the menus, two tool bars and the status bar. It hosts
// the windows of the other parts of the terminal and wires them to each other.
class FuturesRurezar : public QMainWindow, public IUserInstrumentListener
{
    Q_OBJECT
public:
    static constexpr int statusTimerIntervalMs = 1000;
    static constexpr int errorMessageTicks = 8;
    static constexpr int warningMessageTicks = 5;
    static constexpr int exitPauseMs = 500;
    // Colour themes as the quote lists number them.
    enum Theme { BlackTheme = 0, WhiteTheme = 1 };

    explicit FuturesRurezar(QWidget *parent = nullptr);
    ~FuturesRurezar() override;

    // Runs the login dialog modally and returns when it closes, whatever the outcome; then builds
    // the time-condition window.
    void showLoginDialog();
    // How the login dialog is run: exec() unless replaced (tests answer the dialog in its place).
    // The runner returns the dialog's result.
    using LoginDialogRunner = std::function<int(UserLoginDialog *dialog)>;
    static void setLoginDialogRunner(LoginDialogRunner runner);
    // Enables the menu actions by the login state.
    void updateActionStates();
    bool isLogin() const { return m_isLogin; }

    // Operations for the other parts of the terminal.
    // Invokable: the user manager's logout reaches it through the main-window handle.
    Q_INVOKABLE void clearLoginInfo();
    // The account tab's own title, shown whenever no group is.
    static QString accountTabTitle();
    void setAccountTabTitle(const QString &text);
    void setQuickStartGroupMenu(QMenu *menu);
    void setAccountHint(const QString &text);
    void locateInstrument(const QString &instrumentId);

    // Replaces the services the close, exit and logout act on (tests); the window owns them.
    void setShellServices(std::unique_ptr<MRVShellServices> services);
    // The pause between the exit command's steps; tests shorten it.
    void setExitPauseMs(int ms) { m_exitPauseMs = ms; }
    // The confirmed close or "退出" asked the program to end. Asked before the event loop runs (in a
    // wait of the start-up's login step), the start-up ends the program: the loop would drop it.
    bool isExitRequested() const { return m_exitRequested; }
    // The close without its question: a termination signal (SIGTERM, SIGHUP, SIGINT) ends the
    // program as the confirmed close does.
    void closeWithoutAsking();

    Ui::FuturesRurezarMain *form() const { return ui; }
    QToolBar *toolBar() const { return m_toolBar; }
    QToolBar *toolBarHidden() const { return m_toolBarHidden; }
    QLabel *versionLabel() const { return m_versionLabel; }
    QLabel *loginInfoLabel() const { return m_loginInfoLabel; }
    QLabel *messageLabel() const { return m_messageLabel; }
    // Shown while this login is taken over elsewhere: ratios, rules and groups may be stale.
    QLabel *staleLabel() const { return m_staleLabel; }
    QTabWidget *accountTabWidget() const { return m_accountTabWidget; }
    QTabWidget *orderTabWidget() const { return m_orderTabWidget; }
    QPushButton *quickStartGroupButton() const { return m_quickStartGroupButton; }
    QPushButton *clickPriceTabButton() const { return m_clickPriceTabButton; }
    TabWidgetAccountAccount *accountTab() const { return m_accountTab; }
    OrderMainFormPanel *orderPanel() const { return m_orderPanel; }
    CTPConditionOrderMainFormPanel *ctpConditionPanel() const { return m_ctpConditionPanel; }
    AccountDetailPosition *positionTab() const { return m_positionTab; }
    AccountDetailCombinationPosition *combinationPositionTab() const { return m_combinationPositionTab; }
    AccountDetailOrder *orderTab() const { return m_orderTab; }
    AccountDetailTrade *tradeTab() const { return m_tradeTab; }
    InstrumentDetail *instrumentTab() const { return m_instrumentTab; }
    UserInstrumentDetail *userInstrumentTab() const { return m_userInstrumentTab; }
    LogTrace *logTrace() const { return m_logTrace; }
    TimeCondOrderLogForm *timeCondOrderLogForm() const { return m_timeCondOrderLogForm; }
    TimeCondOrderMainForm *timeCondOrderMainForm() const { return m_timeCondOrderMainForm; }
    QPushButton *settlementButton() const { return m_settlementButton; }
    // The single-account mode's own buttons: its menu bar is hidden.
    QPushButton *reconnectButton() const { return m_reconnectButton; }
    QPushButton *singleLogoutButton() const { return m_singleLogoutButton; }
    QPushButton *singleExitButton() const { return m_singleExitButton; }
    MRVSingleAccountKeeper *singleAccountKeeper() const { return m_singleKeeper; }
    QAction *timeConditionAction() const { return m_timeConditionAction; }
    QList<ClickPriceOrder *> clickPriceOrders() const { return m_clickPriceOrders; }
    QString lastLocatedInstrument() const { return m_lastLocatedInstrument; }
    // Stand-alone windows. The order window is also opened by the position tabs' double clicks.
    void showOrderMainForm(const QString &instrumentId);
    void closeOrderMainForm();
    void showCTPConditionOrderMainForm(const QString &instrumentId);
    void closeCTPConditionOrderMainForm();
    void showTimeCondOrderMainForm();
    void closeTimeCondOrderMainForm();
    void showClickPriceOrder();
    OrderMainForm *orderMainForm() const { return m_orderMainForm; }
    CTPConditionOrderMainForm *ctpConditionOrderMainForm() const { return m_ctpConditionOrderMainForm; }
    // Side-panel buttons: account side (collapse, restore) and tree side (collapse, futures
    // restore, option restore).
    QList<QPushButton *> sidePanelButtons() const
    {
        return {m_panelLeftButton, m_panelRightButton, m_panelLeftButton22, m_panelRightButton22,
                m_panelRightButton22Option};
    }

    // The category tree and the futures quote list of the quote area.
    MRVQuoteCategoryTree *quoteArea() const { return m_quoteArea; }

    // The favourites changed: the quote area shows them again.
    void userInstrumentReloaded(MRVUserInstrumentManager *manager) override;
    void userInstrumentAdded(QString instrumentId, int groupId) override;
    void userInstrumentRemoved(QString instrumentId) override;

public slots:
    void slotInstrumentDoubleClicked(MRVInstrumentModel model, signed char dot, int status);
    void slotOptionDoubleClicked(MRVOptionInstrumentModel model, int status);
    void logReceived(MRVLogManagerData lmd);
    void categoryClicked(QTreeWidgetItem *item, int column);
    void slotSingleAccountQrySettlementInfo();
    void sl_splitterMoved(int pos, int index);
    void sl_btnClicked();
    void sl_splitterMoved22(int pos, int index);
    void sl_btnClicked22();

protected:
    void timerEvent(QTimerEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The last ratio and favourites upload before a logout or the end; the window's commands are left
    // disabled.
    void uploadPendingRatios();
    // The close's, "退出"'s and the logout's store of the accounts the user left running; a box
    // says when the store refused it (none when a signal ended the program: nobody is there).
    void storeActiveAccounts();
    void buildAccountPage();
    void buildOrderPage();
    void buildDetailTabs();
    void connectPanelSelections();
    // The quote lists and the category tree; the quote views fill this area.
    void setupQuoteArea();
    void buildToolBars();
    void connectAccountSelection();
    void buildStatusBar();
    void connectMenuActions();
    void connectWindowSelections();
    void buildSidePanels();

    // Menu, tool-bar and login-mode handlers; their behaviour comes with the account commands,
    // the colour themes and the stand-alone windows.
    void onUserRegist();
    void onUserLogin();
    void onUserLogout();
    // The logout itself, after the question: false when the accounts' stop failed (said in a box).
    bool endLogin();
    // The user centre ended this login (a login of the same user elsewhere): the stale mark, and
    // one box offering to log in again (logout, then the login dialog).
    void onLoginTakenOver(const QString &userName);
    void clearStaleMark();
    // At a user-centre login: asks about the favourite changes the login held back.
    void askAboutHeldFavourites();
    void onProgramExit();
    void onNewAccount();
    void onNewAccountGroup();
    void onStartAllAccounts();
    void onStopAllAccounts();
    void onStartSelectedAccounts();
    void onStopSelectedAccounts();
    void onKeepFront();
    void onRiskSetting();
    void onConfig();
    void onBlackTheme();
    void onWhiteTheme();
    void onOrderWindow();
    void onConditionOrderWindow();
    void onTimeConditionWindow();
    void onClickPriceWindow();
    void onCustomLogin(SingleOrMultipleAccountLoginType type);
    void onCustomLogout(SingleOrMultipleAccountLoginType type);
    void applyTheme(int theme);
    // The login and checked-account tests of the window commands; the instrument of the position
    // row selected (empty when none).
    bool canOpenOrderWindow(QString *positionInstrumentId) const;
    void addSingleAccountButtons();
    // The account table's tab, first, when the single-account mode took it away.
    void showAccountTab();
    void styleSidePanelButtons(std::initializer_list<QPushButton *> buttons);
    void updatePanelButtons();
    void updatePanelButtons22();
    // A login dialog for this call, wired to the local engine's login outcome; its result.
    int runLoginDialog();
    // The quote area shows the "自选合约" item.
    bool isFavouritesShown() const;

    Ui::FuturesRurezarMain *ui = nullptr;
    MRVQuoteCategoryTree *m_quoteArea = nullptr;
    std::unique_ptr<MRVShellServices> m_services;
    bool m_isLogin = false;
    int m_exitPauseMs = exitPauseMs;
    bool m_exitRequested = false;
    bool m_closeConfirmed = false;
    bool m_closedBySignal = false;

    QTabWidget *m_accountTabWidget = nullptr;
    TabWidgetAccountAccount *m_accountTab = nullptr;
    QPushButton *m_quickStartGroupButton = nullptr;
    QTabWidget *m_orderTabWidget = nullptr;
    OrderMainFormPanel *m_orderPanel = nullptr;
    CTPConditionOrderMainFormPanel *m_ctpConditionPanel = nullptr;
    QPushButton *m_clickPriceTabButton = nullptr;
    CustomTabStyle *m_tabStyle = nullptr;

    AccountDetailPosition *m_positionTab = nullptr;
    AccountDetailCombinationPosition *m_combinationPositionTab = nullptr;
    AccountDetailOrder *m_orderTab = nullptr;
    AccountDetailTrade *m_tradeTab = nullptr;
    InstrumentDetail *m_instrumentTab = nullptr;
    UserInstrumentDetail *m_userInstrumentTab = nullptr;
    LogTrace *m_logTrace = nullptr;
    TimeCondOrderLogForm *m_timeCondOrderLogForm = nullptr;

    QToolBar *m_toolBar = nullptr;
    QToolBar *m_toolBarHidden = nullptr;
    QAction *m_timeConditionAction = nullptr;

    QLabel *m_versionLabel = nullptr;
    QLabel *m_loginInfoLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QLabel *m_staleLabel = nullptr;
    int m_statusTimerId = 0;
    int m_messageTicks = 0;

    QWidget *m_panelLeft = nullptr;
    QWidget *m_panelRight = nullptr;
    QSplitter *m_panelSplitter = nullptr;
    QPushButton *m_panelLeftButton = nullptr;
    QPushButton *m_panelRightButton = nullptr;
    bool m_panelInited = false;
    QList<int> m_panelSizes;
    QWidget *m_panelLeft22 = nullptr;
    QWidget *m_panelRight22 = nullptr;
    QWidget *m_panelRight22Option = nullptr;
    QSplitter *m_panelSplitter22 = nullptr;
    QPushButton *m_panelLeftButton22 = nullptr;
    QPushButton *m_panelRightButton22 = nullptr;
    QPushButton *m_panelRightButton22Option = nullptr;
    bool m_panelInited22 = false;
    QList<int> m_panelSizes22;

    OrderMainForm *m_orderMainForm = nullptr;
    CTPConditionOrderMainForm *m_ctpConditionOrderMainForm = nullptr;
    TimeCondOrderMainForm *m_timeCondOrderMainForm = nullptr;
    QList<ClickPriceOrder *> m_clickPriceOrders;
    QPushButton *m_settlementButton = nullptr;
    QPushButton *m_reconnectButton = nullptr;
    QPushButton *m_singleLogoutButton = nullptr;
    QPushButton *m_singleExitButton = nullptr;
    MRVSingleAccountKeeper *m_singleKeeper = nullptr;
    SettlementInfoDetail *m_settlementDialog = nullptr; // once opened

    QString m_lastLocatedInstrument;
};
