/*
 * Builds the main window and ties its parts together: account and order pages, detail tabs, quote
 * lists, tool bars, status bar and the stand-alone order windows. Selections travel by signals
 * from the account table and the detail tabs to the order panels, the order windows and the quote
 * area. m_isLogin gates the account commands and the tool bar's order windows; login and logout
 * change it. The program is left through closeEvent or onProgramExit, which withdraw delayed
 * orders, store a login's running accounts and upload pending changes before they stop the
 * services.
 */
#include "form/shell/futuresrurezar.h"
#include "custom/mrvplainlabels.h"
#include "manager/mrvsingleaccountkeeper.h"

#include "custom/mrvdisabledlook.h"
#include "custom/customtabstyle.h"
#include "custom/loadingwidget.h"
#include "custom/quoteview/mrvinstrumentlistview.h"
#include "custom/quoteview/mrvoptioninstrumentlistview.h"
#include "custom/quoteview/mrvquotecategorytree.h"
#include "form/detail/accountdetailcombinationposition.h"
#include "form/account/accountinputdialog.h"
#include "form/clickprice/clickpriceorder.h"
#include "form/condition/ctpconditionordermainform.h"
#include "form/instrument/instrumentdetail.h"
#include "form/shell/logtrace.h"
#include "custom/mrvmessagebox.h"
#include "custom/mrvmodalloops.h"
#include "form/shell/mrvshellservices.h"
#include "form/account/newaccountgroup.h"
#include "form/order/ordermainform.h"
#include "form/orderpanel/ctpconditionordermainformpanel.h"
#include "form/orderpanel/ordermainformpanel.h"
#include "form/risk/risksettingmaindialog.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "form/timecondorder/timecondorderlogform.h"
#include "form/timecondorder/timecondordermainform.h"
#include "form/instrument/userinstrumentdetail.h"
#include "form/shell/userlogindialog.h"
#include "form/shell/userregistdialog.h"
#include "form/account/settlementinfodetail.h"
#include "form/shell/singleaccountinfoshow.h"
#include "manager/mrvaccountcommands.h"
#include "manager/mrvengineservices.h"
#include "service/mrvlogmanager.h"
#include "service/mrvmasterdatamanager.h"
#include "service/mrvordergroupmanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvusercaches.h"
#include "service/mrvuserinstrumentmanager.h"
#include "service/mrvusersettingmanager.h"
#include "util/mrvapplicationquitting.h"
#include "util/mrvfileversion.h"
#include "util/mrvformtopmost.h"
#include "util/mrvmainwindowhandle.h"
#include "util/mrvlogging.h"
#include "util/mrvstartupvalues.h"
#include "util/mrvwait.h"

#include "ui_futuresrurezarmain.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QTreeWidgetItem>

#include <utility>

namespace {

const QString toolTipCtp = QStringLiteral("仅限Halvard及其模拟");

} // namespace

// The build steps depend on each other. Both pages must exist before the connections that name
// their panels, and buildDetailTabs must run before connectPanelSelections,
// connectAccountSelection and connectWindowSelections: a connect with a member that is still null
// only prints a warning and connects nothing. setupQuoteArea in turn needs m_orderPanel, which
// takes the double clicks of both quote lists.
FuturesRurezar::FuturesRurezar(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::FuturesRurezarMain)
    , m_services(std::make_unique<MRVShellServices>())
{
    ui->setupUi(this);
    m_singleKeeper = new MRVSingleAccountKeeper(this);
    // Said once, with the counter's words; the retries have ended and "重新连接" is the user's.
    connect(m_singleKeeper, &MRVSingleAccountKeeper::loginRefused, this, [this](const QString &text) {
        MRVMessageBox::criticalNotice(this, tr("重新连接"), tr("柜台拒绝了账户的登录：%1").arg(text));
    });

    ui->splitter_2->setHandleWidth(0);
    ui->splitter_3->setSizes({2000, 1700});
    ui->splitter_3->setStyleSheet(QStringLiteral("QSplitter::handle:vertical{ background-color: rgb(180,180,180);}"));
    ui->menuBar->setStyleSheet(
        MRVDisabledLook::withDisabledGrey(QStringLiteral("color: rgb(255, 255, 255); background-color: rgb(0, 0, 0);")));

    buildAccountPage();
    buildOrderPage();

    m_tabStyle = new CustomTabStyle();
    ui->tabWidgetAccount->tabBar()->setStyle(m_tabStyle);

    // The side tab bar tells both embedded panels which page is shown.
    connect(ui->tabWidgetAccount, &QTabWidget::tabBarClicked, m_orderPanel, &OrderMainFormPanel::slotOrderTabBarClicked);
    connect(ui->tabWidgetAccount, &QTabWidget::tabBarClicked, m_ctpConditionPanel,
            &CTPConditionOrderMainFormPanel::slotOrderTabBarClicked);
    connect(m_orderTabWidget, &QTabWidget::tabBarClicked, m_orderPanel, &OrderMainFormPanel::slotSubOrderTabBarClicked);
    connect(m_orderTabWidget, &QTabWidget::tabBarClicked, m_ctpConditionPanel,
            &CTPConditionOrderMainFormPanel::slotSubOrderTabBarClicked);

    buildDetailTabs();
    connectPanelSelections();
    setupQuoteArea();
    buildToolBars();
    connectAccountSelection();

    // The account table and the two position tabs point at each other, so these calls can only
    // come once all three exist; none of them can take its partner in its constructor.
    m_positionTab->setAccountTab(m_accountTab);
    m_accountTab->setPositionTab(m_positionTab);
    m_combinationPositionTab->setAccountTab(m_accountTab);
    m_accountTab->setCombinationPositionTab(m_combinationPositionTab);

    m_isLogin = false;
    updateActionStates();
    ui->actionKeepFront->setChecked(MRVUserSettingManager::instance()->isWindowStayOnTop());

    buildStatusBar();
    connect(MRVLogManager::getInstance(), &MRVLogManager::logReceived, this, &FuturesRurezar::logReceived);
    m_statusTimerId = startTimer(statusTimerIntervalMs, Qt::CoarseTimer);
    // startTimer returns 0 when no timer could be started. timerEvent then never counts down, and
    // a message in the status bar stays until the next one replaces it.
    if (m_statusTimerId == 0)
        LOG(ERROR) << tr("无法启动状态栏定时器");

    connectMenuActions();
    connectWindowSelections();
    connect(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin, this, &FuturesRurezar::onCustomLogin);
    connect(MRVUserManager::instance(), &MRVUserManager::signalCustomLogout, this, &FuturesRurezar::onCustomLogout);
    connect(MRVUserManager::instance(), &MRVUserManager::signalLoggedOut, this, &FuturesRurezar::clearLoginInfo);
    // Queued: the refusal is found inside a call's wait; the box comes after it.
    connect(MRVUserManager::instance(), &MRVUserManager::signalLoginTakenOver, this, &FuturesRurezar::onLoginTakenOver,
            Qt::QueuedConnection);

    buildSidePanels();

    connect(ui->tabWidgetDetail, &QTabWidget::currentChanged, m_timeCondOrderLogForm,
            &TimeCondOrderLogForm::slotInitRefreshTimeCondOrderRuleTable);
    connect(m_orderPanel, &OrderMainFormPanel::signalRefreshTimeCondOrderLogRuleTable, m_timeCondOrderLogForm,
            &TimeCondOrderLogForm::slotAddRefreshTimeCondOrderRuleTable);

    // Registered near the end, when m_quoteArea exists: the three listener methods call it without
    // a null test. The destructor removes the listener before it deletes anything.
    MRVUserInstrumentManager::instance()->addListener(this);
    MRVMainWindowHandle::set(this);
}

// Widgets are deleted one by one in a set order. The two order panels go before the tab widget
// that holds them; Qt takes a deleted child out of its parent, so the tab widget does not delete
// it a second time. m_accountTab is only set to null, because deleting m_accountTabWidget has
// deleted it as a page. The main window handle is cleared only if it still names this window, so
// that another window's registration survives.
FuturesRurezar::~FuturesRurezar()
{
    if (MRVMainWindowHandle::get() == this)
        MRVMainWindowHandle::set(nullptr);
    MRVUserInstrumentManager::instance()->removeListener(this);
    // The tab bar does not own its style.
    ui->tabWidgetAccount->tabBar()->setStyle(nullptr);
    delete m_tabStyle;
    m_tabStyle = nullptr;
    delete m_settlementDialog;
    m_settlementDialog = nullptr;
    delete m_orderPanel;
    m_orderPanel = nullptr;
    delete m_ctpConditionPanel;
    m_ctpConditionPanel = nullptr;
    delete m_accountTabWidget;
    m_accountTabWidget = nullptr;
    m_accountTab = nullptr;
    delete m_orderTabWidget;
    m_orderTabWidget = nullptr;
    delete m_timeCondOrderMainForm;
    m_timeCondOrderMainForm = nullptr;
    delete m_timeCondOrderLogForm;
    m_timeCondOrderLogForm = nullptr;
    delete m_combinationPositionTab;
    m_combinationPositionTab = nullptr;
    // The stand-alone windows have no parent: whatever the close left is deleted here.
    delete m_orderMainForm;
    delete m_ctpConditionOrderMainForm;
    // Taken out first: each window leaves the list as it goes.
    qDeleteAll(std::exchange(m_clickPriceOrders, {}));
    delete ui;
}

// Must run before buildOrderPage: setAccountTabTitle, onCustomLogin and showAccountTab address
// this page as tab 0. The account table sits in an inner tab widget whose single tab has no title
// and no border; that inner widget is there to offer a corner for the quick-start button. The
// button's menu comes later through setQuickStartGroupMenu.
void FuturesRurezar::buildAccountPage()
{
    m_quickStartGroupButton = new QPushButton(QStringLiteral("快速启动组"));
    m_quickStartGroupButton->setMinimumHeight(20);
    m_quickStartGroupButton->setStyleSheet(
        MRVDisabledLook::withDisabledGrey(QStringLiteral("color: rgb(0, 0, 0); background-color: rgb(255, 255, 255);")));
    m_accountTabWidget = new QTabWidget(this);
    m_accountTab = new TabWidgetAccountAccount(this, this);
    m_accountTabWidget->addTab(m_accountTab, QString());
    m_accountTabWidget->setStyleSheet(QStringLiteral("QTabBar::tab{ border: 0px;}"));
    ui->tabWidgetAccount->addTab(m_accountTabWidget, accountTabTitle());
    ui->tabWidgetAccount->setStyleSheet(QStringLiteral("QTabBar::tab {min-height:30px}"));
    auto *corner = new QWidget(m_accountTabWidget);
    auto *layout = new QHBoxLayout(corner);
    layout->addWidget(m_quickStartGroupButton);
    m_accountTabWidget->setCornerWidget(corner, Qt::TopRightCorner);
}

// The panels sit in an inner tab widget, so whether one of them is on screen depends on two tab
// bars, the outer and the inner. That is why the constructor connects both bars to both panels and
// why panelShown tests both current pages.
void FuturesRurezar::buildOrderPage()
{
    m_orderPanel = new OrderMainFormPanel(QString(), this);
    m_ctpConditionPanel = new CTPConditionOrderMainFormPanel(QString(), this);
    m_orderTabWidget = new QTabWidget(this);
    m_orderTabWidget->addTab(m_orderPanel, tr("普通下单"));
    m_orderTabWidget->addTab(m_ctpConditionPanel, tr("CTP条件单"));
    // The position of this tab matters: setTabEnabled and setTabButton below name it by index 2. A
    // tab inserted before it means changing both.
    m_orderTabWidget->addTab(new QWidget(this), QString());
    // The third tab only carries its button: the tab cannot be selected, the button can be clicked.
    m_orderTabWidget->setTabEnabled(2, false);
    m_clickPriceTabButton = new QPushButton(QStringLiteral("点价下单"), this);
    m_clickPriceTabButton->setStyleSheet(QStringLiteral("border-style: none;"));
    m_orderTabWidget->tabBar()->setTabButton(2, QTabBar::RightSide, m_clickPriceTabButton);
    connect(m_clickPriceTabButton, &QPushButton::clicked, this, &FuturesRurezar::onClickPriceWindow);
    ui->tabWidgetAccount->addTab(m_orderTabWidget, tr("下单"));
}

void FuturesRurezar::buildDetailTabs()
{
    QTabWidget *tabs = ui->tabWidgetDetail;
    tabs->setStyleSheet(QStringLiteral("QTabBar::tab {min-height:30px}"));
    m_positionTab = new AccountDetailPosition(this);
    m_positionTab->setMainWindow(this);
    tabs->addTab(m_positionTab, tr("持仓"));
    m_combinationPositionTab = new AccountDetailCombinationPosition(this);
    m_combinationPositionTab->setMainWindow(this);
    tabs->addTab(m_combinationPositionTab, tr("组合持仓"));
    m_orderTab = new AccountDetailOrder(this);
    tabs->addTab(m_orderTab, tr("委托"));
    m_tradeTab = new AccountDetailTrade(this);
    tabs->addTab(m_tradeTab, tr("成交"));
    m_instrumentTab = new InstrumentDetail(this);
    tabs->addTab(m_instrumentTab, tr("合约"));
    m_userInstrumentTab = new UserInstrumentDetail(this);
    tabs->addTab(m_userInstrumentTab, tr("自选合约"));
    m_logTrace = new LogTrace(this);
    tabs->addTab(m_logTrace, tr("日志"));
    m_timeCondOrderLogForm = new TimeCondOrderLogForm(this);
    tabs->addTab(m_timeCondOrderLogForm, tr("条件单日志"));
    // The tab width follows the display scale and is cut to whole pixels: a scale of 1.25 gives
    // 125px, a scale of 1.333 gives 133px.
    ui->tabWidgetDetail_1->setStyleSheet(QStringLiteral("QTabBar::tab{width:%1}").arg(int(100 * displayScale)));
}

// feed is a generic lambda: Panel is the class behind the pointer passed in, so the same lines
// connect either panel. Both classes therefore need all six slots under the same names, and a
// missing one stops the build. Qt calls directly connected slots in the order of connection, which
// is why the first feed call decides who hears of a selection first.
void FuturesRurezar::connectPanelSelections()
{
    // The same six selections feed both embedded panels, the order panel first.
    auto feed = [this](auto *panel) {
        using Panel = std::remove_pointer_t<decltype(panel)>;
        connect(m_positionTab, &AccountDetailPosition::positionTableDataSelected, panel,
                &Panel::slotUpdateSelectedPosition);
        connect(m_combinationPositionTab, &AccountDetailCombinationPosition::positionTableDataSelected, panel,
                &Panel::slotUpdateSelectedCombinationPosition);
        connect(m_orderTab, &AccountDetailOrder::orderTableDataSelected, panel, &Panel::slotUpdateSelectedOrder);
        connect(m_tradeTab, &AccountDetailTrade::tradeTableDataSelected, panel, &Panel::slotUpdateSelectedTrade);
        connect(m_instrumentTab, &InstrumentDetail::instrumentTableDataSelected, panel,
                &Panel::slotUpdateSelectedInstrument);
        connect(m_userInstrumentTab, &UserInstrumentDetail::userInstrumentTableDataSelected, panel,
                &Panel::slotUpdateSelectedUserInstrument);
    };
    feed(m_orderPanel);
    feed(m_ctpConditionPanel);
}

void FuturesRurezar::setupQuoteArea()
{
    m_quoteArea = new MRVQuoteCategoryTree(ui->treeCategory, ui->stackedWidget, ui->wdgContainer,
                                           ui->wdgOptionContainer, this);
    m_quoteArea->setupQuoteArea();
    // A double click both feeds the embedded order panel and opens the stand-alone order window.
    MRVInstrumentListMainView *table = m_quoteArea->instrumentListView()->mainView;
    // For a double click the window's own slot is connected before the order panel's. With direct
    // connections the stand-alone window is thus opened or updated first, and the embedded panel
    // takes the instrument afterwards.
    connect(table, &MRVInstrumentListMainView::instrumentDoubleClicked, this, &FuturesRurezar::slotInstrumentDoubleClicked);
    connect(table, &MRVInstrumentListMainView::instrumentDoubleClicked, m_orderPanel,
            &OrderMainFormPanel::slotInstrumentDoubleClicked);
    MRVOptionInstrumentListMainView *options = m_quoteArea->optionListView()->mainView;
    connect(options, &MRVOptionInstrumentListMainView::optionDoubleClicked, this, &FuturesRurezar::slotOptionDoubleClicked);
    connect(options, &MRVOptionInstrumentListMainView::optionDoubleClicked, m_orderPanel,
            &OrderMainFormPanel::slotOptionDoubleClicked);
}

// Two bars are built because each detail tab widget needs its own corner widget. Their actions are
// separate objects but lead to the same handlers, so a change of behaviour belongs in the
// handlers. The time condition action is on the first bar only, and is a member because
// onCustomLogin switches it off for a single account and onCustomLogout switches it on again.
void FuturesRurezar::buildToolBars()
{
    m_toolBar = new QToolBar(this);
    auto *ctp = new QAction(tr("CTP条件单"), this);
    ctp->setToolTip(toolTipCtp);
    m_timeConditionAction = new QAction(tr("时间条件单"), this);
    auto *order = new QAction(tr("普通下单"), this);
    auto *clickPrice = new QAction(tr("点价下单"), this);
    m_toolBar->addActions({ctp, m_timeConditionAction, order, clickPrice});
    m_toolBar->setStyleSheet(MRVDisabledLook::withDisabledGrey(
        QStringLiteral("border:1px solid blue; color: rgb(0, 0, 255); font: 13pt \"Agency FB\";")));
    ui->tabWidgetDetail->setCornerWidget(m_toolBar, Qt::TopRightCorner);
    connect(order, &QAction::triggered, this, &FuturesRurezar::onOrderWindow);
    connect(ctp, &QAction::triggered, this, &FuturesRurezar::onConditionOrderWindow);
    connect(m_timeConditionAction, &QAction::triggered, this, &FuturesRurezar::onTimeConditionWindow);
    connect(clickPrice, &QAction::triggered, this, &FuturesRurezar::onClickPriceWindow);

    m_toolBarHidden = new QToolBar(this);
    auto *ctp2 = new QAction(tr("CTP条件单"), this);
    ctp2->setToolTip(toolTipCtp);
    auto *order2 = new QAction(tr("普通下单"), this);
    auto *clickPrice2 = new QAction(tr("点价下单"), this);
    m_toolBarHidden->addActions({ctp2, order2, clickPrice2});
    m_toolBarHidden->setStyleSheet(QStringLiteral(
        "border-style: flat; color: rgb(0, 0, 255); font: 13pt \"Agency FB\"; text-decoration: underline; "));
    ui->tabWidgetDetail_1->setCornerWidget(m_toolBarHidden, Qt::TopRightCorner);
    connect(order2, &QAction::triggered, this, &FuturesRurezar::onOrderWindow);
    connect(ctp2, &QAction::triggered, this, &FuturesRurezar::onConditionOrderWindow);
    connect(clickPrice2, &QAction::triggered, this, &FuturesRurezar::onClickPriceWindow);
}

// Spreads a change of the account selection to every view that depends on it. The combination tab
// is connected three times, to three different slots; these are not duplicates, and dropping one
// leaves one of its reactions out. The stand-alone windows are not here: they connect themselves
// to the same signal when they are built.
void FuturesRurezar::connectAccountSelection()
{
    connect(m_accountTab, &TabWidgetAccountAccount::selectedAccountChanged, m_positionTab,
            &AccountDetailPosition::selectedAccountChanged);
    connect(m_accountTab, &TabWidgetAccountAccount::selectedAccountChanged, m_combinationPositionTab,
            &AccountDetailCombinationPosition::selectedAccountChanged);
    connect(m_accountTab, &TabWidgetAccountAccount::selectedAccountChanged, m_combinationPositionTab,
            &AccountDetailCombinationPosition::selectedAccountChangedCombinationPosition);
    connect(m_accountTab, &TabWidgetAccountAccount::selectedAccountChanged, m_orderTab,
            &AccountDetailOrder::selectedAccountChanged);
    connect(m_accountTab, &TabWidgetAccountAccount::selectedAccountChanged, m_combinationPositionTab,
            &AccountDetailCombinationPosition::selectedAccountChangedOrder);
    connect(m_accountTab, &TabWidgetAccountAccount::selectedAccountChanged, m_tradeTab,
            &AccountDetailTrade::selectedAccountChanged);
    // The order panel sends to the accounts ticked now: it reads them again when a tick changes
    // and whenever its page becomes current, by mouse or by keyboard.
    connect(m_accountTab, &TabWidgetAccountAccount::selectedAccountChanged, m_orderPanel,
            &OrderMainFormPanel::reloadCheckedAccounts);
    connect(m_accountTab, &TabWidgetAccountAccount::selectedAccountChanged, m_ctpConditionPanel,
            &CTPConditionOrderMainFormPanel::reloadCheckedAccounts);
    // Both tab widgets call this on a change of page, and it acts only when the order page and,
    // within it, the order panel are current. Switching the inner tab to the CTP panel, for
    // example, passes the first test and fails the second. m_orderPanel is the context object of
    // both connections, so they end when the destructor deletes it and the lambda cannot touch a
    // deleted panel.
    const auto panelShown = [this] {
        if (ui->tabWidgetAccount->currentWidget() == m_orderTabWidget && m_orderTabWidget->currentWidget() == m_orderPanel)
            m_orderPanel->reloadCheckedAccounts();
    };
    connect(ui->tabWidgetAccount, &QTabWidget::currentChanged, m_orderPanel, panelShown);
    connect(m_orderTabWidget, &QTabWidget::currentChanged, m_orderPanel, panelShown);
}

void FuturesRurezar::buildStatusBar()
{
    // Makes one label and adds it to the status bar, so the order of the calls below is the order
    // on screen. The minimum size is taken once, from the text given here: the version label keeps
    // room for its full text, while the labels that start empty get a minimum that does not grow
    // with later texts.
    auto makeLabel = [this](int pointSize, bool bold, const QString &text, Qt::Alignment alignment) {
        // Error lines carry counter and server refusals and rule texts: drawn as sent.
        auto *label = MRVPlainLabels::plain(new QLabel(this));
        QFont font = label->font();
        font.setPointSize(pointSize);
        font.setBold(bold);
        label->setFont(font);
        label->setText(text);
        label->setMinimumSize(label->sizeHint());
        label->setAlignment(alignment);
        statusBar()->addWidget(label, 0);
        return label;
    };
    m_versionLabel = makeLabel(9, false, getFileVersion(QCoreApplication::applicationFilePath()) + QStringLiteral("  公共版"),
                               Qt::AlignCenter);
    m_loginInfoLabel = makeLabel(11, false, QString(), Qt::AlignLeft);
    m_messageLabel = makeLabel(11, true, QString(), Qt::AlignLeft);
    // Kept until the next login or logout: what the user centre gave this login may be stale.
    m_staleLabel = makeLabel(11, true, QString(), Qt::AlignLeft);
    QPalette stale = m_staleLabel->palette();
    stale.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_staleLabel->setPalette(stale);
    // Hidden as long as the login is good; onLoginTakenOver fills and shows it, clearStaleMark
    // empties and hides it.
    m_staleLabel->hide();
    statusBar()->setStyleSheet(QStringLiteral("QStatusBar::item{border: 0px}"));
}

// The actions are connected by triggered, which a setChecked() from code does not emit. Setting
// the tick of actionKeepFront from the stored setting therefore does not run onKeepFront.
void FuturesRurezar::connectMenuActions()
{
    connect(ui->userRegist, &QAction::triggered, this, &FuturesRurezar::onUserRegist);
    connect(ui->userLogin, &QAction::triggered, this, &FuturesRurezar::onUserLogin);
    connect(ui->userLogout, &QAction::triggered, this, &FuturesRurezar::onUserLogout);
    connect(ui->programExit, &QAction::triggered, this, &FuturesRurezar::onProgramExit);
    connect(ui->newAccount, &QAction::triggered, this, &FuturesRurezar::onNewAccount);
    connect(ui->newAccountGroup, &QAction::triggered, this, &FuturesRurezar::onNewAccountGroup);
    connect(ui->startAllAccount, &QAction::triggered, this, &FuturesRurezar::onStartAllAccounts);
    connect(ui->stopAllAccount, &QAction::triggered, this, &FuturesRurezar::onStopAllAccounts);
    connect(ui->startSelectAccount, &QAction::triggered, this, &FuturesRurezar::onStartSelectedAccounts);
    connect(ui->stopSelectAccount, &QAction::triggered, this, &FuturesRurezar::onStopSelectedAccounts);
    connect(ui->actionKeepFront, &QAction::triggered, this, &FuturesRurezar::onKeepFront);
    connect(ui->actionRiskSetting, &QAction::triggered, this, &FuturesRurezar::onRiskSetting);
    connect(ui->actionConfig, &QAction::triggered, this, &FuturesRurezar::onConfig);
    connect(ui->actionBlack, &QAction::triggered, this, &FuturesRurezar::onBlackTheme);
    connect(ui->actionWhite, &QAction::triggered, this, &FuturesRurezar::onWhiteTheme);
}

// Whatever row is picked in a detail tab, the quote area moves to its instrument. Each tab hands
// over its own data type, so each lambda only picks the instrument id out of it. These connections
// come after those of connectPanelSelections, so the order panels have taken the selection before
// the quote area moves.
void FuturesRurezar::connectWindowSelections()
{
    connect(m_positionTab, &AccountDetailPosition::positionTableDataSelected, this,
            [this](const AccountDetailPosition::PositionTableData &d) { locateInstrument(d.m_instrumentID); });
    connect(m_combinationPositionTab, &AccountDetailCombinationPosition::positionTableDataSelected, this,
            [this](const MRVInvestorCombinationPositionModel &d) { locateInstrument(d.instrumentId); });
    connect(m_orderTab, &AccountDetailOrder::orderTableDataSelected, this,
            [this](const AccountDetailOrder::OrderTableData &d) { locateInstrument(d.order.m_instrumentCode); });
    connect(m_tradeTab, &AccountDetailTrade::tradeTableDataSelected, this,
            [this](const AccountDetailTrade::TradeTableData &d) { locateInstrument(d.trade.m_instrumentCode); });
    connect(m_instrumentTab, &InstrumentDetail::instrumentTableDataSelected, this,
            [this](const MRVInstrumentModel &m) { locateInstrument(m.m_instrumentID); });
    connect(m_userInstrumentTab, &UserInstrumentDetail::userInstrumentTableDataSelected, this,
            [this](const MRVInstrumentModel &m) { locateInstrument(m.m_instrumentID); });
}

// Prepares two independent collapsible pairs: the account and detail tabs in one splitter, and in
// the other, under the members ending in 22, the category tree and the quote lists. The second
// pair has two restore buttons, because its right side is one of two pages and each page needs a
// button of its own. Sizes, icons and places follow in showEvent.
void FuturesRurezar::buildSidePanels()
{
    m_panelInited = false;
    m_panelLeft = ui->tabWidgetAccount;
    m_panelRight = ui->tabWidgetDetail;
    m_panelSplitter = ui->splitter;
    m_panelLeftButton = new QPushButton(ui->tabWidgetAccount);
    m_panelRightButton = new QPushButton(ui->tabWidgetDetail);
    // These connections name signals and slots as text, which Qt looks up at run time. Renaming a
    // slot or changing its parameters still compiles and only leaves a warning in the log, so the
    // strings must be changed along with it.
    connect(m_panelSplitter, SIGNAL(splitterMoved(int,int)), this, SLOT(sl_splitterMoved(int,int)));
    connect(m_panelLeftButton, SIGNAL(clicked()), this, SLOT(sl_btnClicked()));
    connect(m_panelRightButton, SIGNAL(clicked()), this, SLOT(sl_btnClicked()));

    m_panelInited22 = false;
    m_panelLeft22 = ui->treeCategory;
    m_panelRight22 = ui->wdgContainer;
    m_panelRight22Option = ui->wdgOptionContainer;
    m_panelSplitter22 = ui->splitter_2;
    m_panelLeftButton22 = new QPushButton(ui->treeCategory);
    m_panelRightButton22 = new QPushButton(ui->wdgContainer);
    m_panelRightButton22Option = new QPushButton(ui->wdgOptionContainer);
    connect(m_panelSplitter22, SIGNAL(splitterMoved(int,int)), this, SLOT(sl_splitterMoved22(int,int)));
    connect(m_panelLeftButton22, SIGNAL(clicked()), this, SLOT(sl_btnClicked22()));
    connect(m_panelRightButton22, SIGNAL(clicked()), this, SLOT(sl_btnClicked22()));
    connect(m_panelRightButton22Option, SIGNAL(clicked()), this, SLOT(sl_btnClicked22()));
    // Hidden until the side panels give them their size, icon and place: unplaced they would
    // cover the first tab of each panel.
    for (QPushButton *b : {m_panelLeftButton, m_panelRightButton, m_panelLeftButton22, m_panelRightButton22,
                           m_panelRightButton22Option})
        b->hide();
}

// The services made by the constructor, or set earlier, are destroyed by this assignment, so no
// pointer to them may be kept elsewhere. The argument must not be null: closeEvent, onProgramExit
// and endLogin call m_services without a test.
void FuturesRurezar::setShellServices(std::unique_ptr<MRVShellServices> services)
{
    m_services = std::move(services);
}

namespace {

// One runner serves the whole process. It is built at the first call and handed out by reference,
// so setLoginDialogRunner writes the same object runLoginDialog reads. While it is empty the
// dialog's own exec() runs; a runner set here gets the dialog instead, and its return value counts
// as the dialog's result.
FuturesRurezar::LoginDialogRunner &loginDialogRunner()
{
    static FuturesRurezar::LoginDialogRunner runner;
    return runner;
}

} // namespace

void FuturesRurezar::setLoginDialogRunner(LoginDialogRunner runner)
{
    loginDialogRunner() = std::move(runner);
}

int FuturesRurezar::runLoginDialog()
{
    // The dialog lives on the stack, so the handler may refer to it only as long as this call
    // runs. Passing the dialog as the first argument ties the handler's life to it.
    UserLoginDialog dialog(this);
    // The connection ends with the dialog; the outcome comes from a unit's thread, queued.
    MRVEngineServices::onLocalLoginOutcome(&dialog, [&dialog](QString traderId, int errorId, QString reason) {
        dialog.loginErrorIdSlot(traderId, errorId, reason);
    });
    const LoginDialogRunner &runner = loginDialogRunner();
    return runner ? runner(&dialog) : dialog.exec();
}

// Besides the login itself this builds the time condition window, whether or not the login was
// accepted. The early return lets the build and its connections happen once: a second pass would
// leak the first window and connect its successor beside it. showTimeCondOrderMainForm relies on
// this step and does nothing without it.
void FuturesRurezar::showLoginDialog()
{
    if (runLoginDialog() == QDialog::Accepted) {
        m_isLogin = true;
        updateActionStates();
    }
    if (m_timeCondOrderMainForm)
        return;
    m_timeCondOrderMainForm = new TimeCondOrderMainForm(nullptr);
    m_timeCondOrderMainForm->setWindowFlags(m_timeCondOrderMainForm->windowFlags() | Qt::Dialog);
    connect(m_accountTab, &TabWidgetAccountAccount::NotifyFlushTimeCondTabSingna, m_timeCondOrderMainForm,
            &TimeCondOrderMainForm::FlushTimeCondTabSlot);
    connect(m_orderPanel, &OrderMainFormPanel::signalRefreshTimeCondOrderLogRuleTable, m_timeCondOrderMainForm,
            &TimeCondOrderMainForm::slotAddRefreshTimeCondOrderRuleTable);
    connect(m_timeCondOrderLogForm, &TimeCondOrderLogForm::signalUpdateTimeCondOrderRule, m_timeCondOrderMainForm,
            &TimeCondOrderMainForm::slotUpdateRefreshTimeCondOrderRuleTable);
    connect(m_timeCondOrderLogForm, &TimeCondOrderLogForm::signalDeleteTimeCondOrderRule, m_timeCondOrderMainForm,
            &TimeCondOrderMainForm::slotDeleteRefreshTimeCondOrderRuleTable);
}

// Derives the state of the commands from m_isLogin alone, so it has to be called after each change
// of that flag. Registering and leaving the program stay possible in both states. endLogin also
// needs this call to lift the block that uploadPendingRatios puts on all of these actions.
void FuturesRurezar::updateActionStates()
{
    ui->userLogin->setEnabled(!m_isLogin);
    ui->userLogout->setEnabled(m_isLogin);
    ui->userRegist->setEnabled(true);
    ui->programExit->setEnabled(true);
    for (QAction *a : {ui->newAccount, ui->startAllAccount, ui->stopAllAccount, ui->startSelectAccount,
                       ui->stopSelectAccount, ui->actionRiskSetting, ui->actionConfig})
        a->setEnabled(m_isLogin);
}

// Runs on the user manager's signalLoggedOut. The stale mark describes the data of the login that
// has just ended, so it goes along with the login text.
void FuturesRurezar::clearLoginInfo()
{
    m_loginInfoLabel->setText(QString());
    clearStaleMark();
}

void FuturesRurezar::clearStaleMark()
{
    m_staleLabel->clear();
    m_staleLabel->hide();
}

// The listener methods do not patch single rows: a reload, an added and a removed favourite all
// rebuild the list, and the arguments naming the change are not needed for that.
void FuturesRurezar::userInstrumentReloaded(MRVUserInstrumentManager *manager)
{
    Q_UNUSED(manager)
    m_quoteArea->refreshUserInstrumentList();
}

void FuturesRurezar::userInstrumentAdded(QString instrumentId, int groupId)
{
    Q_UNUSED(instrumentId)
    Q_UNUSED(groupId)
    m_quoteArea->refreshUserInstrumentList();
}

void FuturesRurezar::userInstrumentRemoved(QString instrumentId)
{
    Q_UNUSED(instrumentId)
    m_quoteArea->refreshUserInstrumentList();
}

// More than a label: onCustomLogin compares the text of tab 0 with this title to find out whether
// the account page is still there. Whoever changes one has to look at the other.
QString FuturesRurezar::accountTabTitle()
{
    return tr("账号");
}

void FuturesRurezar::setAccountTabTitle(const QString &text)
{
    ui->tabWidgetAccount->setTabText(0, text);
}

void FuturesRurezar::setQuickStartGroupMenu(QMenu *menu)
{
    m_quickStartGroupButton->setMenu(menu);
}

void FuturesRurezar::setAccountHint(const QString &text)
{
    ui->lblAccountHint->setText(text);
}

void FuturesRurezar::locateInstrument(const QString &instrumentId)
{
    m_lastLocatedInstrument = instrumentId;
    m_quoteArea->locateInstrument(instrumentId);
}

void FuturesRurezar::slotInstrumentDoubleClicked(MRVInstrumentModel model, signed char dot, int status)
{
    Q_UNUSED(dot)
    Q_UNUSED(status)
    showOrderMainForm(model.m_instrumentID);
}

void FuturesRurezar::slotOptionDoubleClicked(MRVOptionInstrumentModel model, int status)
{
    Q_UNUSED(status)
    showOrderMainForm(model.m_instrumentID);
}

namespace {

// The instrument a reused window shows: an unlocked one takes the requested id; a locked one keeps
// the instrument it shows while visible, and comes back hidden with the one it had when it was last
// closed (its close clears the current one).
template <typename Form>
void setReusedInstrument(Form *form, const QString &instrumentId)
{
    // The lock wins over the request. With the window locked on rb2410 and cu2405 asked for, a
    // visible window stays on rb2410; a hidden one has lost its current instrument, so its last
    // one is set again. If neither gives an id, nothing is set.
    if (!form->isInstrumentLocked()) {
        form->setCurrentInstrument(instrumentId);
        return;
    }
    const QString kept = form->isVisible() ? form->currentInstrumentModel().m_instrumentID
                                           : form->getLastInstrument().m_instrumentID;
    if (!kept.isEmpty())
        form->setCurrentInstrument(kept);
}

bool stayOnTop()
{
    return MRVUserSettingManager::instance()->isWindowStayOnTop();
}

// Hides a stand-alone window; with stay-on-top on, neither it nor the main window stays above.
void closeStandAlone(QWidget *mainWindow, QWidget *window, void (*stacking)(QWidget *, QWidget *, int, bool))
{
    if (window)
        window->close();
    if (stayOnTop())
        stacking(mainWindow, window, 0, false);
}

} // namespace

// One order window is kept and reused; it is built at the first request and its connections are
// made only then. Its constructor gets the time condition window as the member stands at that
// moment, so a window built by the login step has to exist before this call to be known to it.
void FuturesRurezar::showOrderMainForm(const QString &instrumentId)
{
    if (m_orderMainForm) {
        setReusedInstrument(m_orderMainForm, instrumentId);
        m_orderMainForm->showForm();
        return;
    }
    m_orderMainForm = new OrderMainForm(instrumentId, m_timeCondOrderMainForm, nullptr);
    m_orderMainForm->setMainWindow(this);
    connect(m_accountTab, &TabWidgetAccountAccount::selectedAccountChanged, m_orderMainForm,
            &OrderMainForm::reloadCheckedAccounts);
    connect(m_positionTab, &AccountDetailPosition::positionTableDataSelected, m_orderMainForm,
            &OrderMainForm::slotUpdateSelectedPosition);
    connect(m_orderTab, &AccountDetailOrder::orderTableDataSelected, m_orderMainForm,
            &OrderMainForm::slotUpdateSelectedOrder);
    connect(m_tradeTab, &AccountDetailTrade::tradeTableDataSelected, m_orderMainForm,
            &OrderMainForm::slotUpdateSelectedTrade);
    connect(m_instrumentTab, &InstrumentDetail::instrumentTableDataSelected, m_orderMainForm,
            &OrderMainForm::slotUpdateSelectedInstrument);
    connect(m_userInstrumentTab, &UserInstrumentDetail::userInstrumentTableDataSelected, m_orderMainForm,
            &OrderMainForm::slotUpdateSelectedUserInstrument);
    m_orderMainForm->setAttribute(Qt::WA_ShowModal, false);
    // setWindowFlags hides a widget that is already on screen, so the flags are settled before
    // show(). Qt::Dialog is added to the flags the window has, not put in their place.
    m_orderMainForm->setWindowFlags(m_orderMainForm->windowFlags() | Qt::Dialog);
    m_orderMainForm->show();
}

void FuturesRurezar::closeOrderMainForm()
{
    closeStandAlone(this, m_orderMainForm, setOrderFormTopMost);
}

// Works like showOrderMainForm: the first call builds and connects the window, later calls only
// give it an instrument and bring it back. With the stay-on-top setting on, both paths end in the
// same stacking call, since closing the window earlier has taken the main window and this one down
// from the top.
void FuturesRurezar::showCTPConditionOrderMainForm(const QString &instrumentId)
{
    if (m_ctpConditionOrderMainForm) {
        setReusedInstrument(m_ctpConditionOrderMainForm, instrumentId);
        m_ctpConditionOrderMainForm->resetAndShow();
    } else {
        m_ctpConditionOrderMainForm = new CTPConditionOrderMainForm(instrumentId, nullptr);
        connect(m_accountTab, &TabWidgetAccountAccount::selectedAccountChanged, m_ctpConditionOrderMainForm,
                &CTPConditionOrderMainForm::reloadCheckedAccounts);
        m_ctpConditionOrderMainForm->setWindowFlags(m_ctpConditionOrderMainForm->windowFlags() | Qt::Dialog);
        m_ctpConditionOrderMainForm->show();
    }
    if (stayOnTop())
        setConditionFormTopMost(this, m_ctpConditionOrderMainForm, 1, true);
}

void FuturesRurezar::closeCTPConditionOrderMainForm()
{
    closeStandAlone(this, m_ctpConditionOrderMainForm, setConditionFormTopMost);
}

void FuturesRurezar::showTimeCondOrderMainForm()
{
    // Built by the login step, which every caller has passed.
    if (!m_timeCondOrderMainForm)
        return;
    // The window exists already from the login step, so it is only shown and raised, and only the
    // stacking depends on the stay-on-top setting.
    m_timeCondOrderMainForm->showAndRaise();
    if (stayOnTop())
        setFormPairTopMost(this, m_timeCondOrderMainForm, 1, true);
}

void FuturesRurezar::closeTimeCondOrderMainForm()
{
    closeStandAlone(this, m_timeCondOrderMainForm, setFormPairTopMost);
}

// Unlike the other order windows there may be several of these at once, one more for each request.
// Each follows the instrument pressed in the futures list and the account selection through its
// own connections, which Qt drops when the window is deleted. m_clickPriceOrders holds those still
// open, so that the close and the destructor can delete them.
void FuturesRurezar::showClickPriceOrder()
{
    auto *w = new ClickPriceOrder(this, nullptr);
    connect(m_quoteArea->instrumentListView()->mainView, &MRVInstrumentListMainView::instrumentMousePress, w,
            &ClickPriceOrder::externalCallAfterInstrumentSelectedSlot);
    connect(m_accountTab, &TabWidgetAccountAccount::selectedAccountChanged, w,
            &ClickPriceOrder::selectedAccountChangedOrder);
    connect(m_accountTab, &TabWidgetAccountAccount::selectedAccountChanged, w,
            &ClickPriceOrder::selectedAccountChangedPosition);
    connect(m_accountTab, &TabWidgetAccountAccount::selectedAccountChanged, w, &ClickPriceOrder::reloadCheckedAccounts);
    m_clickPriceOrders.append(w);
    // A closed window is never shown again (each request opens a new one): it goes at once, with
    // its ladder and follower, rather than at exit.
    w->setAttribute(Qt::WA_DeleteOnClose);
    // When destroyed arrives, w is no longer a usable window: the lambda only compares its
    // address. During qDeleteAll(std::exchange(m_clickPriceOrders, {})) the member list is already
    // empty, so removeOne finds nothing and does not change the list being walked.
    connect(w, &QObject::destroyed, this, [this, w] { m_clickPriceOrders.removeOne(w); });
    w->setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    w->show();
}

// The common gate of the tool bar's window commands. Without a login it refuses silently; with no
// account ticked it says so. positionInstrumentId is written only when the result is true, and is
// empty when no position row is selected, which does not stop the window from opening.
bool FuturesRurezar::canOpenOrderWindow(QString *positionInstrumentId) const
{
    if (!m_isLogin)
        return false;
    if (MRVTraderDataManager::getInstance()->getCheckedTraderDatas().isEmpty()) {
        MRVMessageBox::critical(tr("勾选账户"), tr("请勾选至少一个账户"));
        return false;
    }
    bool found = false;
    const AccountDetailPosition::PositionTableData row = m_positionTab->getSelectedPositionTableData(&found);
    *positionInstrumentId = found ? row.m_instrumentID : QString();
    return true;
}

// Only errors and warnings reach the status bar; other levels return before anything is changed.
// The latest message wins whatever its level: a warning that follows an error replaces its text,
// its colour and its remaining time. The ticks set here are counted down by timerEvent.
void FuturesRurezar::logReceived(MRVLogManagerData lmd)
{
    QColor colour;
    int ticks = 0;
    if (lmd.m_level == LogError) {
        colour = QColor(255, 0, 0);
        ticks = errorMessageTicks;
    } else if (lmd.m_level == LogWarning) {
        colour = QColor(22, 7, 201);
        ticks = warningMessageTicks;
    } else {
        return;
    }
    m_messageLabel->setText(lmd.m_time.toString(Qt::ISODateWithMs) + QStringLiteral("  ") + lmd.m_text);
    QPalette palette;
    palette.setColor(QPalette::WindowText, colour);
    m_messageLabel->setPalette(palette);
    m_messageTicks = ticks;
}

// One tick passes per timer interval. With m_messageTicks at 3 the calls leave 2, 1 and 0, and the
// third clears the text. At 0 the first test fails, so the counter does not go below zero and an
// empty label is not cleared over and over.
void FuturesRurezar::timerEvent(QTimerEvent *event)
{
    Q_UNUSED(event)
    if (m_messageTicks > 0 && --m_messageTicks == 0)
        m_messageLabel->clear();
}

void FuturesRurezar::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
}

// The sizes are read here because the splitters have no final layout while the constructor runs.
// The two flags let this happen once: the window is shown again after being minimised or hidden,
// perhaps with a side collapsed, and reading the sizes then would make the collapsed state the one
// to restore.
void FuturesRurezar::showEvent(QShowEvent *event)
{
    // The side panels' sizes are those of the first show: every restore returns to them.
    if (!m_panelInited) {
        m_panelInited = true;
        m_panelSizes = m_panelSplitter->sizes();
        styleSidePanelButtons({m_panelLeftButton, m_panelRightButton});
        updatePanelButtons();
    }
    if (!m_panelInited22) {
        m_panelInited22 = true;
        m_panelSizes22 = m_panelSplitter22->sizes();
        styleSidePanelButtons({m_panelLeftButton22, m_panelRightButton22, m_panelRightButton22Option});
        updatePanelButtons22();
    }
    QMainWindow::showEvent(event);
}

// Makes all buttons of a pair visible; the update call that follows in showEvent hides the one
// that does not fit the state. The fixed height of 32 also enters the placing of the restore
// button.
void FuturesRurezar::styleSidePanelButtons(std::initializer_list<QPushButton *> buttons)
{
    for (QPushButton *b : buttons) {
        b->setFixedSize(32, 32);
        b->setIconSize(QSize(16, 16));
        b->setVisible(true);
        b->setStyleSheet(QStringLiteral("border:none;"));
    }
}

namespace {

// Collapsed: (0, total); otherwise the sizes of the first show.
void toggleSidePanel(QSplitter *splitter, QWidget *left, const QList<int> &firstSizes)
{
    // With first sizes {300, 900} and the left side open, the splitter gets {0, 1200}, so the
    // right side takes the whole width. The next click finds a left width of 0 and sets {300, 900}
    // again. Widths the user dragged in between are not remembered.
    if (left->width() != 0 && firstSizes.size() >= 2)
        splitter->setSizes({0, firstSizes.at(0) + firstSizes.at(1)});
    else
        splitter->setSizes(firstSizes);
}

// The open side shows its collapse button halfway down; the collapsed side's restore button sits
// in the middle of the right part.
void placeSidePanelButtons(QWidget *left, QPushButton *collapse, QWidget *right, QPushButton *restore)
{
    // A left width of 0 is the only sign of a collapsed side; no separate flag is kept. Open with
    // a height of 600, the collapse button sits at y 300. Collapsed beside a right part 632 high,
    // the restore button, 32 high, sits at (632 - 32) / 2 = 300.
    if (left->width() != 0) {
        restore->hide();
        collapse->show();
        collapse->move(0, left->height() / 2);
        collapse->setIcon(QIcon(QStringLiteral(":/images/images/left.png")));
    } else {
        collapse->hide();
        restore->show();
        restore->move(0, (right->height() - restore->height()) / 2);
        restore->setIcon(QIcon(QStringLiteral(":/images/images/right.png")));
    }
}

} // namespace

void FuturesRurezar::updatePanelButtons()
{
    placeSidePanelButtons(m_panelLeft, m_panelLeftButton, m_panelRight, m_panelRightButton);
}

void FuturesRurezar::updatePanelButtons22()
{
    // Only the restore button of the page shown is touched; the restore button moves within its
    // own container by the futures container's height.
    QPushButton *restore = ui->stackedWidget->currentIndex() == 1 ? m_panelRightButton22Option : m_panelRightButton22;
    placeSidePanelButtons(m_panelLeft22, m_panelLeftButton22, m_panelRight22, restore);
}

// Ends the program without a question. m_closeConfirmed makes closeEvent skip its box, and
// m_closedBySignal keeps storeActiveAccounts from opening a warning that nobody may be there to
// answer.
void FuturesRurezar::closeWithoutAsking()
{
    // A second signal while the close runs changes nothing.
    if (m_closeConfirmed)
        return;
    m_closeConfirmed = true;
    m_closedBySignal = true;
    // A dialog open on a window's stack ("下单确认", a box) would be freed with its window by the
    // close while its loop still runs: the open modal loops end first.
    MRVModalLoops::endThen(this, [this] { close(); });
}

// The order of the steps is the point here. Refusing the question leaves everything as it was.
// After it, delayed orders are withdrawn first, then the running accounts are stored and the
// ratios uploaded while the services still work, and only then are the services stopped.
// m_closeConfirmed is set before the waits, so a further close request arriving meanwhile does not
// ask again.
void FuturesRurezar::closeEvent(QCloseEvent *event)
{
    if (!m_closeConfirmed && MRVMessageBox::question(tr("退出程序"), tr("确认退出程序吗？")) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    m_closeConfirmed = true;
    // Withdrawn as the user decides, before anything below waits: an order falling due meanwhile
    // would go out after the exit was confirmed.
    m_services->withdrawDelayedOrders();
    applicationQuitting = 1;
    // Deleted here and not left to the destructor, so that no order can be entered in these
    // windows while the steps below wait. The pointers are set to null at once, which makes the
    // destructor's delete do nothing.
    delete m_orderMainForm;
    m_orderMainForm = nullptr;
    delete m_ctpConditionOrderMainForm;
    m_ctpConditionOrderMainForm = nullptr;
    if (m_services->isLoggedIn())
        storeActiveAccounts();
    // Ratios still queued reach the user centre before the log and the services go.
    uploadPendingRatios();
    m_services->requestLogQuit();
    // Signals are switched off before the thing they report on is stopped: the trader signals
    // before trading, the local ones before the process units. What the stopping itself sets off
    // is thus kept from the window.
    m_services->setTraderSignalsEnabled(false);
    m_services->stopAllTradingSync();
    m_services->setLocalSignalsEnabled(false);
    m_services->stopAllProcessUnits();
    m_services->stopQuote();
    // The list is emptied into a temporary first, because each window's destroyed signal removes
    // it from m_clickPriceOrders.
    qDeleteAll(std::exchange(m_clickPriceOrders, {}));
    // A visible time-condition window would keep the event loop running with every service
    // stopped: it closes with the rest.
    delete m_timeCondOrderMainForm;
    m_timeCondOrderMainForm = nullptr;
    // The log tab's poll waits for the user centre in a local event loop on this thread; one
    // started as the window goes loses the application's quit request, and the program runs on
    // without a window. No poll starts after the close.
    m_timeCondOrderLogForm->stopPolling();
    MRVOrderGroupManager::instance()->stopPolling();
    MRVUserManager::instance()->stopRefreshTimer();
    event->accept();
    // Ended here, not by the last window's close, which a wait running meanwhile can drop.
    m_exitRequested = true;
    QCoreApplication::quit();
}

// Stays silent when the list was stored, and also when the close came from a signal. Otherwise the
// user is warned, with one of two texts: if the unsaved starts and stops were noted, the next
// login will list them and stopped accounts stay stopped; if not, the next login starts the
// accounts of the last stored list, including those stopped since.
void FuturesRurezar::storeActiveAccounts()
{
    if (m_services->storeActiveAccounts() || m_closedBySignal)
        return;
    // Said as it will be: the next login starts the list the store still holds, unless the note
    // beside it took the starts and stops it lacks.
    if (m_services->unsavedChoicesNoted())
        MRVMessageBox::warning(tr("保存运行账户"),
                               tr("运行中的账户一览未能保存，下次登录时会列出未保存启动或停止的账户，已停止的账户不会自动启动"));
    else
        MRVMessageBox::warning(tr("保存运行账户"),
                               tr("运行中的账户一览未能保存，下次登录时仍会启动上次保存的一览中的账户，包括其后停止的账户"));
}

// Shared by the close, the exit and the logout, and called while the user centre can still be
// reached. Each command that could start another request or change accounts belongs in this list;
// one added to updateActionStates should be considered here too. The method itself does not enable
// anything again.
void FuturesRurezar::uploadPendingRatios()
{
    // The window's commands wait for the user centre's answer: none of them may start meanwhile.
    // They stay off afterwards: the close and the exit go on turning events until the end, and the
    // logout enables them itself once it is done.
    for (QAction *a : {ui->userLogin, ui->userLogout, ui->userRegist, ui->programExit, ui->newAccount,
                       ui->startAllAccount, ui->stopAllAccount, ui->startSelectAccount, ui->stopSelectAccount,
                       ui->actionRiskSetting, ui->actionConfig})
        a->setEnabled(false);
    m_accountTab->clearPendingRatios();
    // Favourites changed since the worker's last run go up with them.
    MRVUserInstrumentManager::instance()->flushPendingOperations();
}

// The exit from the menu asks its own question and does not pass through closeEvent. It keeps the
// same rule: withdraw, store, upload, then switch the signals off and stop. The windows are left
// to the destructor, which runs after the event loop has ended.
void FuturesRurezar::onProgramExit()
{
    if (MRVMessageBox::question(tr("退出程序"), tr("确认退出程序吗？")) != QMessageBox::Yes)
        return;
    // As the close does, before any wait.
    m_services->withdrawDelayedOrders();
    // As the close does: the accounts the user left running start again at the next login.
    if (m_services->isLoggedIn())
        storeActiveAccounts();
    uploadPendingRatios();
    m_services->requestLogQuit();
    m_services->setTraderSignalsEnabled(false);
    m_services->setLocalSignalsEnabled(false);
    // The first pause lies between switching the signals off and stopping trading, the second
    // between the stops and the end of the event loop. Both last m_exitPauseMs.
    waitMs(m_exitPauseMs);
    m_services->stopAllTradingSync();
    m_services->stopAllProcessUnits();
    m_services->stopQuote();
    waitMs(m_exitPauseMs);
    m_exitRequested = true;
    QCoreApplication::exit(0);
}

void FuturesRurezar::onUserRegist()
{
    // The action stays hidden; the dialog is modal over the window and gone when it closes.
    UserRegistDialog dialog(this);
    dialog.exec();
}

// A cancelled dialog changes nothing. After a success the favourites are loaded again only when
// their category is the one shown, because endLogin emptied that list; with another category on
// screen there is nothing to refill.
void FuturesRurezar::onUserLogin()
{
    if (runLoginDialog() != QDialog::Accepted)
        return;
    m_isLogin = true;
    updateActionStates();
    if (isFavouritesShown())
        m_quoteArea->showAllFavourites();
    MRVMessageBox::information(tr("用户登录"), tr("登录成功"));
}

bool FuturesRurezar::isFavouritesShown() const
{
    // No category may be selected yet, in which case the item is null and the answer is no.
    const QTreeWidgetItem *item = m_quoteArea->currentCategoryItem();
    return item && item->type() == MRVQuoteCategoryTree::FavouritesItem;
}

void FuturesRurezar::onUserLogout()
{
    if (MRVMessageBox::question(tr("用户登出"), tr("确认用户登出吗？")) != QMessageBox::Yes)
        return;
    if (endLogin())
        MRVMessageBox::information(tr("用户登出"), tr("退出成功"));
}

// Tells the user that the login no longer holds and offers a new one. The mark in the status bar
// is set before the question and stays when the answer is no, as a reminder that the data shown
// may be old; the next login or logout removes it. On yes the old login is ended first, and the
// login dialog opens only if that worked.
void FuturesRurezar::onLoginTakenOver(const QString &userName)
{
    // Queued: a logout or a fresh login in between leaves nothing to say.
    if (!m_isLogin || !MRVUserManager::instance()->isLoginTakenOver())
        return;
    // Without an answer to an earlier refresh, a login elsewhere is one cause of two: said as possible.
    const bool unsure = MRVUserManager::instance()->isLoginLostAfterUnansweredRefresh();
    m_staleLabel->setText(unsure ? tr("登录已失效：云账户的回报可能已发往另一终端，账户倍率、条件单规则和账户组可能不是最新")
                                 : tr("登录已失效：云账户的回报已发往另一终端，账户倍率、条件单规则和账户组可能不是最新"));
    m_staleLabel->show();
    const QString cause =
        unsure ? tr("用户%1的本次登录已失效：此前的刷新未收到用户中心的答复，登录凭证可能已由它更新，也可能同一用户已在别处登录。\n"
                    "若已在别处登录，云账户的委托、成交、持仓和资金回报已发往另一终端：本终端显示的这些账户可能已不是实时，"
                    "本终端不再向云账户下单。\n")
               : tr("用户%1的本次登录已失效，同一用户可能已在别处登录。\n"
                    "云账户的委托、成交、持仓和资金回报现已发往另一终端：本终端显示的这些账户已不是实时，"
                    "本终端不再向云账户下单。\n");
    const QString text = cause.arg(userName)
                         + tr("账户倍率、条件单规则和账户组可能已不是最新，改动无法保存到用户中心。\n"
                              "重新登录会先退出登录（停止所有账户），再打开登录窗口。是否现在重新登录？");
    if (MRVMessageBox::question(tr("登录已失效"), text) != QMessageBox::Yes)
        return;
    // The box waited: the user may have logged out or in meanwhile.
    if (m_isLogin && MRVUserManager::instance()->isLoginTakenOver() && endLogin())
        onUserLogin();
}

// Ends the login in an order that later steps rely on. The account list is stored before the
// accounts stop, since afterwards none would be running. Ratios go up before logout() ends the
// session. The caches are cleared after that, and updateActionStates comes behind
// uploadPendingRatios because it has to enable the login command again. Returns false only when
// the accounts could not be stopped.
bool FuturesRurezar::endLogin()
{
    // As the user decides, before any wait, and kept so when the stop fails.
    m_services->endSessionHeldOrders();
    // Stored before anything stops: the logout's own stop takes no account out of the list.
    storeActiveAccounts();
    int stopped = 0;
    {
        // The guard covers only the stop, so it is gone before the failure box below opens.
        LoadingGuard loading(this);
        stopped = m_services->stopAndClearAllAccounts();
    }
    if (stopped < 0) {
        // The login is kept on failure: m_isLogin is still true, the token and the caches are
        // untouched, and the user can try the logout again. Only the held orders stay withdrawn.
        MRVMessageBox::critical(tr("用户登出"), tr("操作失败"));
        return false;
    }

    m_isLogin = false;
    // Queued ratios go up while the token is still valid.
    uploadPendingRatios();
    MRVUserManager *users = MRVUserManager::instance();
    users->logout();
    MRVUserSettingManager::instance()->endActiveAccounts();
    // The next user, maybe someone else, starts from nothing: brokers, favourites, relay servers,
    // risk rules, time rules and account groups all go.
    MRVUserCaches::clear();
    // The list on screen holds the former user's favourites, which clearing the caches does not
    // take off it. A list of another category does not belong to the user and stays.
    if (isFavouritesShown())
        m_quoteArea->instrumentListView()->setInstrumentList(QList<MRVInstrumentModel>(), 0, false);
    m_userInstrumentTab->clearUserInstrument();
    updateActionStates();
    // The type is set to NobodyLoggedIn before the signal goes out, so a receiver that asks the
    // manager finds nobody logged in; which kind of login ended is told by the argument. A type
    // that is neither single nor multiple sends no signal.
    const int previous = users->getLoginType();
    if (previous == SingleAccountLogin || previous == MultipleAccountLogin) {
        users->setLoginType(NobodyLoggedIn);
        users->emitCustomLogout(SingleOrMultipleAccountLoginType(previous));
    }
    return true;
}

void FuturesRurezar::onNewAccount()
{
    AccountInputDialog::runAdd(this);
}

void FuturesRurezar::onNewAccountGroup()
{
    NewAccountGroup::runAdd(this);
}

void FuturesRurezar::onStartAllAccounts()
{
    m_accountTab->startAllAccounts();
}

void FuturesRurezar::onStopAllAccounts()
{
    m_accountTab->stopAllAccounts();
}

void FuturesRurezar::onStartSelectedAccounts()
{
    m_accountTab->startSelectedAccounts();
}

void FuturesRurezar::onStopSelectedAccounts()
{
    m_accountTab->stopSelectedAccounts();
}

// The tick has changed by the time triggered arrives, so isChecked() gives the new state.
// Switching on raises one window at most, the order window before the condition window, and only a
// visible one. Switching off lowers both, hidden ones too, so that none comes back on top later.
// The setting is stored in either case, and showing or closing a window reads it afterwards.
void FuturesRurezar::onKeepFront()
{
    if (ui->actionKeepFront->isChecked()) {
        if (m_orderMainForm && m_orderMainForm->isVisible())
            setOrderFormTopMost(this, m_orderMainForm, 1, true);
        else if (m_ctpConditionOrderMainForm && m_ctpConditionOrderMainForm->isVisible())
            setConditionFormTopMost(this, m_ctpConditionOrderMainForm, 1, true);
        MRVUserSettingManager::instance()->setWindowStayOnTop(true);
    } else {
        if (m_orderMainForm)
            setOrderFormTopMost(this, m_orderMainForm, 0, false);
        if (m_ctpConditionOrderMainForm)
            setConditionFormTopMost(this, m_ctpConditionOrderMainForm, 0, false);
        MRVUserSettingManager::instance()->setWindowStayOnTop(false);
    }
}

void FuturesRurezar::onRiskSetting()
{
    // The categories are fetched at each opening, and the dialog keeps its own list for as long as
    // it is open.
    RiskSettingMainDialog dialog(MRVMasterDataManager::instance()->getRiskCategories(), this);
    dialog.exec();
}

void FuturesRurezar::onConfig()
{
    MRVMessageBox::information(tr("施工中"), tr("功能尚未完成"));
}

void FuturesRurezar::onBlackTheme()
{
    applyTheme(BlackTheme);
}

void FuturesRurezar::onWhiteTheme()
{
    applyTheme(WhiteTheme);
}

void FuturesRurezar::applyTheme(int theme)
{
    // The lists first: they keep the theme for every later list they show.
    MRVInstrumentListView *futures = m_quoteArea->instrumentListView();
    futures->setColorStyle(theme);
    futures->setStyleType(theme);
    futures->setMenuStyle(theme);
    MRVOptionInstrumentListView *options = m_quoteArea->optionListView();
    options->setColorStyle(theme);
    options->setStyleType(theme);
    // Everything that is not WhiteTheme gets the dark sheets, so a third theme would need its own
    // branch in each of the choices below.
    const bool white = theme == WhiteTheme;
    ui->treeCategory->setStyleSheet(white ? QStringLiteral("QTreeWidget { background-color: #FFFFFF; color: black;}")
                                          : QStringLiteral("QTreeWidget { background-color: #000000; color: rgb(220, 220, 0);}"));
    ui->treeCategory->verticalScrollBar()->setStyleSheet(
        white ? QStringLiteral("QScrollBar:vertical{ background-color: #FFFFFF;}")
              : QStringLiteral("QScrollBar:vertical{ background-color: #000000;}"));
    ui->splitter_2->setStyleSheet(white ? QStringLiteral("QSplitter { background-color: #FFFFFF;}")
                                        : QStringLiteral("QSplitter {background-color: #000000;}"));
    // The same wrapper as in the constructor is applied again, because setStyleSheet replaces the
    // whole sheet and the grey of disabled entries would be lost without it.
    ui->menuBar->setStyleSheet(MRVDisabledLook::withDisabledGrey(
        white ? QStringLiteral("color: rgb(0, 0, 0); background-color: rgb(255, 255, 255);")
              : QStringLiteral("color: rgb(255, 255, 255); background-color: rgb(0, 0, 0);")));
}

// The order window and the CTP condition window take each other's place: here the condition window
// is closed before the order window opens, and onConditionOrderWindow does the reverse. The check
// comes first, so a refused request leaves the other window open.
void FuturesRurezar::onOrderWindow()
{
    QString id;
    if (!canOpenOrderWindow(&id))
        return;
    closeCTPConditionOrderMainForm();
    showOrderMainForm(id);
}

void FuturesRurezar::onConditionOrderWindow()
{
    QString id;
    if (!canOpenOrderWindow(&id))
        return;
    closeOrderMainForm();
    showCTPConditionOrderMainForm(id);
}

// Runs the same check as the other commands, but the instrument id it yields is not used, as this
// window is not opened for an instrument. Closing it before showing it brings a window that is
// already open up anew.
void FuturesRurezar::onTimeConditionWindow()
{
    QString id;
    if (!canOpenOrderWindow(&id))
        return;
    closeTimeCondOrderMainForm();
    showTimeCondOrderMainForm();
}

// Closes none of the other windows; the id from the check is not passed on either, since the new
// window follows the instrument pressed in the quote list.
void FuturesRurezar::onClickPriceWindow()
{
    QString id;
    if (!canOpenOrderWindow(&id))
        return;
    showClickPriceOrder();
}

// Switches the window between its two layouts. A single account needs no menus and no account
// table: both go, and the strip with the account's funds and a row of status bar buttons take
// their place. A user-centre login brings the table back and takes the strip off the data hub. The
// stale mark of an earlier login is cleared for either type.
void FuturesRurezar::onCustomLogin(SingleOrMultipleAccountLoginType type)
{
    clearStaleMark();
    if (type == SingleAccountLogin) {
        ui->menu->setEnabled(false);
        ui->menu_3->setEnabled(false);
        m_timeConditionAction->setEnabled(false);
        m_timeConditionAction->setToolTip(tr("单账户登录不支持时间条件单"));
        ui->stackedWidget_2->setCurrentIndex(0);
        ui->menuBar->hide();
        // The title test protects the order page: once the account page is gone, the order page is
        // tab 0, and a second single login would remove it. removeTab does not delete the page, so
        // showAccountTab can put the same widget back.
        if (ui->tabWidgetAccount->tabText(0) == accountTabTitle())
            ui->tabWidgetAccount->removeTab(0);
        ui->accountInfoWidget->show();
        // A user-centre login earlier in the run took the strip off the hub.
        ui->accountInfoWidget->addTraderDataListener();
        // The buttons are created at the first single login and only hidden at logout, so
        // m_settlementButton stands for the whole set. Testing it keeps a later login from adding
        // and connecting them a second time.
        if (!m_settlementButton) {
            m_settlementButton = new QPushButton(tr("查询结算信息"), this);
            statusBar()->addWidget(m_settlementButton, 0);
            statusBar()->addPermanentWidget(m_settlementButton, 0);
            connect(m_settlementButton, &QPushButton::clicked, this, &FuturesRurezar::slotSingleAccountQrySettlementInfo);
            addSingleAccountButtons();
        }
        for (QPushButton *b : {m_settlementButton, m_reconnectButton, m_singleLogoutButton, m_singleExitButton})
            b->show();
        // The account the login started: kept trading through a dropped front, started again by the
        // user after the daily logout.
        if (const MRVTraderDataManager::TraderData *td = MRVTraderDataManager::getInstance()->findTraderDataByID(
                QStringLiteral("0")))
            m_singleKeeper->follow(td->account);
    } else if (type == MultipleAccountLogin) {
        ui->stackedWidget_2->setCurrentIndex(0);
        showAccountTab();
        ui->accountInfoWidget->hide();
        ui->accountInfoWidget->removeTraderDataListener();
        askAboutHeldFavourites();
    }
}

// Asks one question for all held changes together, and the answer applies to all of them: yes
// writes this terminal's changes over the user centre's, no keeps what the user centre has. With
// nothing held no box appears.
void FuturesRurezar::askAboutHeldFavourites()
{
    // Favourite changes this terminal never stored whose favourite the user centre changed since
    // (another terminal of the user, a later run): the trader chooses, neither is written over the
    // other unseen.
    MRVUserInstrumentManager *favourites = MRVUserInstrumentManager::instance();
    const QList<MRVUserInstrumentManager::HeldChange> held = favourites->heldChanges();
    if (held.isEmpty())
        return;
    // Words one side of a conflict. If the user centre has an instrument in group 2 and the
    // unsaved change here removed it, the line reads as being a favourite in group 2 there and as
    // no favourite here.
    const auto text = [](int group) {
        return group == MRVUserInstrumentManager::notAFavourite ? tr("不在自选合约中") : tr("在自选合约中（分组%1）").arg(group);
    };
    QStringList lines;
    for (const MRVUserInstrumentManager::HeldChange &c : held)
        lines << tr("%1：用户中心现为%2，本机未保存的为%3").arg(c.instrumentId, text(c.stored), text(c.mine));
    favourites->resolveHeldChanges(MRVMessageBox::confirmYesNo(
        tr("自选合约"), tr("以下自选合约在本机的修改未能保存之后已在用户中心改动（可能来自另一终端）：\n%1\n"
                        "用本机未保存的修改覆盖用户中心的吗？选“否”则保留用户中心的自选合约。")
                         .arg(lines.join(QLatin1Char('\n')))));
}

// Can be called at any time: the page is inserted only when the tab widget does not hold it. It
// goes in at index 0 because the other methods expect it there.
void FuturesRurezar::showAccountTab()
{
    if (ui->tabWidgetAccount->indexOf(m_accountTabWidget) < 0)
        ui->tabWidgetAccount->insertTab(0, m_accountTabWidget, accountTabTitle());
}

// Gives the single account login what the hidden menu bar would offer. The logout and exit buttons
// trigger the menu actions, so both ways run the same handlers with the same questions. The
// reconnect button starts disabled and follows the keeper, which alone knows when a reconnect is
// possible.
void FuturesRurezar::addSingleAccountButtons()
{
    m_reconnectButton = new QPushButton(tr("重新连接"), this);
    m_reconnectButton->setEnabled(false);
    connect(m_reconnectButton, &QPushButton::clicked, m_singleKeeper, &MRVSingleAccountKeeper::reconnect);
    connect(m_singleKeeper, &MRVSingleAccountKeeper::reconnectableChanged, m_reconnectButton, &QWidget::setEnabled);
    m_singleLogoutButton = new QPushButton(ui->userLogout->text(), this);
    connect(m_singleLogoutButton, &QPushButton::clicked, ui->userLogout, &QAction::trigger);
    m_singleExitButton = new QPushButton(ui->programExit->text(), this);
    connect(m_singleExitButton, &QPushButton::clicked, ui->programExit, &QAction::trigger);
    for (QPushButton *b : {m_reconnectButton, m_singleLogoutButton, m_singleExitButton})
        statusBar()->addPermanentWidget(b, 0);
}

// Undoes what onCustomLogin did for a single account; a user-centre login changed none of this, so
// other types return at once. The keeper is ended first, so that it does not go on tending an
// account that has been stopped.
void FuturesRurezar::onCustomLogout(SingleOrMultipleAccountLoginType type)
{
    if (type != SingleAccountLogin)
        return;
    m_singleKeeper->end();
    for (QPushButton *b : {m_settlementButton, m_reconnectButton, m_singleLogoutButton, m_singleExitButton}) {
        // The buttons are null until a single login has created them.
        if (b)
            b->hide();
    }
    // Back to the menus and the account table: the next login is chosen there, and a user-centre
    // login needs the table to see, tick, start and stop its accounts. The strip no longer shows
    // the stopped account's state and funds.
    showAccountTab();
    ui->accountInfoWidget->clear();
    ui->menuBar->show();
    ui->menu->setEnabled(true);
    ui->menu_3->setEnabled(true);
    m_timeConditionAction->setEnabled(true);
    m_timeConditionAction->setToolTip(QString());
}

void FuturesRurezar::categoryClicked(QTreeWidgetItem *item, int column)
{
    m_quoteArea->categoryClicked(item, column);
}
// Uses the first account row, and warns when the table has none. The dialog is created at the
// first query and reused, and the account table is told of it once. The dialog learns which
// account to expect before the query is sent, so an early answer already finds it prepared; exec()
// then blocks this handler until the dialog is closed.
void FuturesRurezar::slotSingleAccountQrySettlementInfo()
{
    const int row = m_accountTab->firstAccountRow();
    if (row < 0) {
        MRVMessageBox::warning(tr("选中账户"), tr("请至少选中一个账户"));
        return;
    }
    if (!m_settlementDialog) {
        m_settlementDialog = new SettlementInfoDetail(m_accountTab, this);
        m_accountTab->setSettlementInfoDetail(m_settlementDialog);
    }
    const MRVHttpAccount account = m_accountTab->getAccountAt(row);
    // The statement reaches the dialog through the data hub, which only a local account's does; a
    // cloud account's would come back in the answer, which this dialog does not show.
    m_settlementDialog->expectStatement(account.id);
    // Only a local account's query is sent. For any other the dialog still opens, but without a
    // request behind it.
    if (account.road() == MRVAccountRoad::Local)
        MRVAccountCommands::forAccount(account)->querySettlementInfo(
            QString::number(account.id), QuerySettlementInfoPlain, QString(), m_settlementDialog,
            m_settlementDialog->answerHandler(account.id, true));
    m_settlementDialog->exec();
}

// Reacts only when dragging has closed the left side completely, which is when the collapse button
// has to give way to the restore button.
void FuturesRurezar::sl_splitterMoved(int pos, int index)
{
    Q_UNUSED(pos)
    Q_UNUSED(index)
    // Dragging open again leaves the buttons as they are.
    if (m_panelLeft->width() == 0)
        updatePanelButtons();
}

// The buttons are updated here because setSizes() called from code does not emit splitterMoved, so
// sl_splitterMoved would not run after a click. The update has to follow the toggle, since it
// reads the new width of the left side.
void FuturesRurezar::sl_btnClicked()
{
    toggleSidePanel(m_panelSplitter, m_panelLeft, m_panelSizes);
    updatePanelButtons();
}

void FuturesRurezar::sl_splitterMoved22(int pos, int index)
{
    Q_UNUSED(pos)
    Q_UNUSED(index)
    if (m_panelLeft22->width() == 0)
        updatePanelButtons22();
}

// Serves the collapse button and both restore buttons of the quote area. Which of them was clicked
// does not matter: the toggle goes by the width of the category tree.
void FuturesRurezar::sl_btnClicked22()
{
    toggleSidePanel(m_panelSplitter22, m_panelLeft22, m_panelSizes22);
    updatePanelButtons22();
}
