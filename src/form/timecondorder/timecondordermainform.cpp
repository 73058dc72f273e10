/*
 * Shows the cached time rules and time-range rules in two tables on two switchable pages, and
 * turns clicks into edits and deletes carried out by TimeCondRuleFlows. Both tables follow one
 * path: the selected row gives a rule id, the id is looked up in MRVUserTimeCondOrderManager, and
 * the rule found there is what gets edited or deleted. A successful edit rewrites one row, while a
 * successful add or delete refills the table from the cache. Logins, late-filed rules and a new
 * trading day refill it too, and the poller's findings rewrite single rows. The row helpers must
 * exist before any of these signals is handled, so the constructor builds the tables first.
 */
#include "form/timecondorder/timecondordermainform.h"

#include "custom/itemdelegate.h"
#include "custom/mrvmenurunner.h"
#include "custom/mrvtablesetup.h"
#include "custom/mrvmessagebox.h"
#include "form/timecondorder/timecondordersettingdetaildialog.h"
#include "form/timecondorder/timecondruleflows.h"
#include "form/timecondorder/timecondrulerows.h"
#include "service/mrvusermanager.h"
#include "service/timecondorder/mrvtimecondorderpoller.h"
#include "service/timecondorder/mrvusertimecondordermanager.h"
#include "ui_timecondordermainform.h"

#include <QCursor>
#include <QHeaderView>
#include <QMenu>

namespace {

// Gives a table its five columns, asking the header function for the text of columns 0 to 4. The
// table takes ownership of the header items, so nothing here deletes them.
void setHeaders(QTableWidget *table, QString (*header)(int), int pointSize)
{
    table->setColumnCount(5);
    for (int c = 0; c < 5; ++c) {
        auto *item = new QTableWidgetItem(header(c));
        // Starts from the item's own font so that only the size changes.
        QFont font = item->font();
        font.setPointSize(pointSize);
        item->setFont(font);
        table->setHorizontalHeaderItem(c, item);
    }
}

} // namespace

TimeCondOrderMainForm::TimeCondOrderMainForm(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TimeCondOrderMainFormClass>())
{
    ui->setupUi(this);
    ui->stackedWidget->setCurrentIndex(0);
    setWindowFlags(Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setWindowTitle(tr("时间条件单"));
    setMinimumSize(980, 680);
    setMouseTracking(true);

    // Each call creates the row helper that the refresh and update methods dereference without a
    // null check, so both must stay ahead of the connections and after setupUi().
    initTimeCondOrderRuleTable();
    initTimeRangeCondOrderRuleTable();

    connect(ui->addButton, &QPushButton::clicked, this, &TimeCondOrderMainForm::addButtonClicked);
    connect(ui->updateButton, &QPushButton::clicked, this, &TimeCondOrderMainForm::updateButtonClicked);
    // pushButton_4 is the delete button for time rules; the time-range page has its own,
    // deleteRangeBtn.
    connect(ui->pushButton_4, &QPushButton::clicked, this, &TimeCondOrderMainForm::deleteButtonClicked);
    // Page 0 holds the time rules and page 1 the time-range rules.
    connect(ui->timeCondBtn, &QPushButton::clicked, this, [this] { ui->stackedWidget->setCurrentIndex(0); });
    connect(ui->timeRangeCondBtn, &QPushButton::clicked, this, [this] { ui->stackedWidget->setCurrentIndex(1); });
    connect(ui->updateRangeBtn, &QPushButton::clicked, this, &TimeCondOrderMainForm::updateTimeRangeCondButtonClicked);
    connect(ui->deleteRangeBtn, &QPushButton::clicked, this, &TimeCondOrderMainForm::deleteTimeRangeCondButtonClicked);

    // The poll's requests run on its own thread; its findings come back queued to this thread.
    m_poller = new MRVTimeCondOrderPoller(this);
    connect(m_poller, &MRVTimeCondOrderPoller::signalTriggered, this, &TimeCondOrderMainForm::triggered);
    // A rule an unanswered add stored late is armed at the user centre: shown as soon as a poll files it.
    connect(MRVUserTimeCondOrderManager::instance(), &MRVUserTimeCondOrderManager::signalLateRulesFiled, this,
            &TimeCondOrderMainForm::refreshTimeCondOrderRuleTable);
    // Told from the quote thread: the trading day moved on and yesterday's rules read "往日".
    connect(MRVUserTimeCondOrderManager::instance(), &MRVUserTimeCondOrderManager::signalRulesDayTurned, this,
            &TimeCondOrderMainForm::refreshTimeCondOrderRuleTable, Qt::QueuedConnection);

    connect(ui->timeCondOrder, &QTableWidget::itemDoubleClicked, this,
            &TimeCondOrderMainForm::tableItemDoubleClickedSlot);
    m_menu = new QMenu(ui->timeCondOrder);
    m_updateAction = new QAction(tr("修改"), ui->timeCondOrder);
    m_deleteAction = new QAction(tr("删除"), ui->timeCondOrder);
    m_menu->addAction(m_updateAction);
    m_menu->addAction(m_deleteAction);
    connect(m_updateAction, &QAction::triggered, this, &TimeCondOrderMainForm::updateTimeCondSlot);
    connect(m_deleteAction, &QAction::triggered, this, &TimeCondOrderMainForm::deleteTimeCondSlot);
    // Without this policy the table would not emit customContextMenuRequested and the menu would
    // never open.
    ui->timeCondOrder->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->timeCondOrder, &QTableWidget::customContextMenuRequested, this,
            &TimeCondOrderMainForm::tableContexMenuRequested);

    // A new login (possibly another user) brings a newly loaded cache.
    connect(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin, this,
            [this](SingleOrMultipleAccountLoginType type) {
                // Any other login type leaves the rows as they are; whether the poll runs is
                // decided separately by followLogin.
                if (type != MultipleAccountLogin)
                    return;
                refreshTimeCondOrderRuleTable();
                refreshTimeRangeCondOrderRuleTable();
            });
    // The poll asks for the logged-in user's rules: without a user-centre user it has nobody to
    // ask for (a cancelled login, a single account, a logout).
    const auto followLogin = [this] {
        // Asks for the current login state instead of relying on the signal's argument, so one
        // handler serves both login and logout.
        if (MRVUserManager::instance()->isLoggedIn())
            m_poller->start();
        else
            m_poller->stop();
    };
    connect(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin, this, followLogin);
    connect(MRVUserManager::instance(), &MRVUserManager::signalCustomLogout, this, followLogin);
    // Goes straight to stop() and not through followLogin: this signal comes before the user is
    // forgotten, when isLoggedIn() may still be true.
    connect(MRVUserManager::instance(), &MRVUserManager::signalLoggedOut, m_poller, &MRVTimeCondOrderPoller::stop);
    // A login that happened before this window was built sent its signal too early to be seen
    // here, so the state is checked once by hand.
    followLogin();

    // A login taken over elsewhere: the rules shown may no longer be the user centre's, until the
    // next login or logout.
    const QString title = windowTitle();
    // The plain title is captured by value, so a second takeover builds on it again and the suffix
    // never appears twice.
    connect(MRVUserManager::instance(), &MRVUserManager::signalLoginTakenOver, this,
            [this, title] { setWindowTitle(title + tr("（登录已失效，规则可能不是最新）")); });
    const auto plainTitle = [this, title] { setWindowTitle(title); };
    connect(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin, this, plainTitle);
    connect(MRVUserManager::instance(), &MRVUserManager::signalLoggedOut, this, plainTitle);
}

// Deletes the poller by hand although it is a child of the window: left to the QWidget destructor,
// it would go only after the row helpers and ui, which are members, had already been destroyed.
TimeCondOrderMainForm::~TimeCondOrderMainForm()
{
    // The poller's destructor waits for a request in flight; findings still queued are dropped
    // with the window.
    delete m_poller;
    m_poller = nullptr;
}

void TimeCondOrderMainForm::showAndRaise()
{
    show();
    // Clears the minimized state, since show() alone would leave a minimized window in the
    // taskbar. It also ends a maximized or full-screen state.
    setWindowState(Qt::WindowNoState);
    raise();
}

// Sets up the time-rule table and fills it for the first time. Columns come before the resize
// modes, and the row helper before the refresh that uses it.
void TimeCondOrderMainForm::initTimeCondOrderRuleTable()
{
    QTableWidget *table = ui->timeCondOrder;
    auto *delegate = new ItemDelegate(table);
    delegate->setUseBackgroundAsHighlight(false);
    table->setItemDelegate(delegate);
    table->setStyleSheet(QStringLiteral("selection-background-color:  rgb(255, 153, 51);"));
    setHeaders(table, &TimeCondRuleRows::timeHeader, 15);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One whole row at most can be selected, which lets selectedTimeRule() take the first range's
    // top row as the answer.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Keeps a double click from opening an in-cell editor, as it is used to open the rule editor
    // instead.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(true);
    table->setAlternatingRowColors(true);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setFocusPolicy(Qt::NoFocus);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Must follow the call above, which sets every column to Stretch and would overwrite this
    // exception for column 0.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_timeRows = std::make_unique<TimeCondRuleRows>(table, TimeCondRuleRows::TimeRules);
    refreshTimeCondOrderRuleTable();
}

// Sets up the time-range table, with fixed scaled widths instead of stretched columns. It gets no
// context menu or double-click handling, so its rules are changed through the page's two buttons.
void TimeCondOrderMainForm::initTimeRangeCondOrderRuleTable()
{
    QTableWidget *table = ui->timeRangCondTab;
    auto *delegate = new ItemDelegate(table);
    delegate->setUseBackgroundAsHighlight(false);
    table->setItemDelegate(delegate);
    setHeaders(table, &TimeCondRuleRows::rangeHeader, 15);
    const QString section = QStringLiteral("QHeaderView::section{background:rgb(245,245,245);}");
    table->horizontalHeader()->setStyleSheet(section);
    table->verticalHeader()->setStyleSheet(section);
    table->setStyleSheet(QStringLiteral("selection-background-color: rgb(245, 245, 250);"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int widths[] = {210, 230, 210, 210, 280};
    for (int c = 0; c < 5; ++c)
        table->setColumnWidth(c, MRVTableSetup::scaledWidth(widths[c]));
    m_rangeRows = std::make_unique<TimeCondRuleRows>(table, TimeCondRuleRows::RangeRules);
    refreshTimeRangeCondOrderRuleTable();
}

void TimeCondOrderMainForm::refreshTimeCondOrderRuleTable()
{
    m_timeRows->refill(MRVUserTimeCondOrderManager::instance()->getTimeCondOrderRules());
}

void TimeCondOrderMainForm::refreshTimeRangeCondOrderRuleTable()
{
    m_rangeRows->refill(MRVUserTimeCondOrderManager::instance()->getTimeRangeCondOrderRules());
}

void TimeCondOrderMainForm::updateTimeCondOrderRuleRow(const MRVTimeCondOrderRule &rule)
{
    m_timeRows->updateRow(rule);
}

void TimeCondOrderMainForm::updateTimeRangeCondOrderRuleRow(const MRVTimeCondOrderRule &rule)
{
    m_rangeRows->updateRow(rule);
}

// Rewrites only the rows of the rules reported by the poll, each list going to its own table.
// Empty lists change nothing, and neither table is refilled, so row positions stay put.
void TimeCondOrderMainForm::triggered(const QList<MRVTimeCondOrderRule> &timeRules,
                                      const QList<MRVTimeCondOrderRule> &rangeRules)
{
    for (const MRVTimeCondOrderRule &rule : timeRules)
        updateTimeCondOrderRuleRow(rule);
    for (const MRVTimeCondOrderRule &rule : rangeRules)
        updateTimeRangeCondOrderRuleRow(rule);
}

// Takes the given rules out of the cache one by one, then refills once after the loop. An empty
// list still causes the refill.
void TimeCondOrderMainForm::FlushTimeCondTabSlot(QList<MRVTimeCondOrderRule> timeCondList)
{
    MRVUserTimeCondOrderManager *cache = MRVUserTimeCondOrderManager::instance();
    for (const MRVTimeCondOrderRule &rule : qAsConst(timeCondList))
        cache->deleteTimeCondOrderRule(rule);
    refreshTimeCondOrderRuleTable();
}

void TimeCondOrderMainForm::slotAddRefreshTimeCondOrderRuleTable()
{
    refreshTimeCondOrderRuleTable();
}

// Shows the rule exactly as passed in; the cache is neither read nor written here.
void TimeCondOrderMainForm::slotUpdateRefreshTimeCondOrderRuleTable(MRVTimeCondOrderRule rule)
{
    updateTimeCondOrderRuleRow(rule);
}

void TimeCondOrderMainForm::slotDeleteRefreshTimeCondOrderRuleTable()
{
    refreshTimeCondOrderRuleTable();
}

void TimeCondOrderMainForm::addButtonClicked(bool)
{
    // The result is true also when the editor was cancelled after storing a rule for some account,
    // so the refill depends on what was stored and not on how the editor was closed.
    if (TimeCondOrderSettingDetailDialog::addRulesThroughEditor())
        refreshTimeCondOrderRuleTable();
}

// Goes from the selection to a row, from the row to its rule id, and from the id to the cached
// rule. The id is used because a row may be older than the cache, and the rule handed out must be
// the cache's current one.
bool TimeCondOrderMainForm::selectedTimeRule(MRVTimeCondOrderRule *rule)
{
    const QList<QTableWidgetSelectionRange> ranges = ui->timeCondOrder->selectedRanges();
    if (ranges.isEmpty())
        return false;
    const qint64 id = m_timeRows->ruleIdAt(ranges.first().topRow());
    if (TimeCondRuleFlows::findRule(MRVUserTimeCondOrderManager::instance()->getTimeCondOrderRules(), id, rule))
        return true;
    // The row shows a rule another view changed away: show the cache as it is, act on nothing.
    refreshTimeCondOrderRuleTable();
    return false;
}

bool TimeCondOrderMainForm::selectedRangeRule(MRVTimeCondOrderRule *rule)
{
    // Cells without an item are missing from selectedItems() but still count in selectedRanges(),
    // so both are asked. If only empty cells of row 2 are selected, the item list is empty and the
    // range's topRow() still gives 2.
    const QList<QTableWidgetItem *> items = ui->timeRangCondTab->selectedItems();
    const QList<QTableWidgetSelectionRange> ranges = ui->timeRangCondTab->selectedRanges();
    if (items.isEmpty() && ranges.isEmpty())
        return false;
    // With several rows selected, just one of them is acted on.
    const int row = items.isEmpty() ? ranges.first().topRow() : items.first()->row();
    const qint64 id = m_rangeRows->ruleIdAt(row);
    if (TimeCondRuleFlows::findRule(MRVUserTimeCondOrderManager::instance()->getTimeRangeCondOrderRules(), id, rule))
        return true;
    refreshTimeRangeCondOrderRuleTable();
    return false;
}

// Shared by the button, the double click and the menu. Only the button passes true and so explains
// a missing selection; the other two stay silent.
void TimeCondOrderMainForm::editTimeRule(bool tellNoSelection)
{
    // Checked here as well as in selectedTimeRule(), whose false does not tell an empty selection
    // from a row whose rule has left the cache. The message fits only the first case.
    if (ui->timeCondOrder->selectedRanges().isEmpty()) {
        if (tellNoSelection)
            MRVMessageBox::critical(tr("选择编辑对象"), tr("请选择想要编辑的时间条件单规则"));
        return;
    }
    MRVTimeCondOrderRule rule;
    if (!selectedTimeRule(&rule))
        return;
    MRVTimeCondOrderRule stored;
    // The row gets the rule handed back in stored, not the one that was sent to the editor. A
    // cancelled or failed edit leaves the row alone.
    if (TimeCondRuleFlows::editTimeRule(rule, &stored))
        updateTimeCondOrderRuleRow(stored);
}

void TimeCondOrderMainForm::deleteTimeRule(bool tellNoSelection)
{
    if (ui->timeCondOrder->selectedRanges().isEmpty()) {
        if (tellNoSelection)
            MRVMessageBox::critical(tr("选择删除对象"), tr("请选择想要删除的时间条件单规则"));
        return;
    }
    // The question comes before the lookup on purpose: signals handled while it is open can refill
    // the table, and a rule read earlier could be out of date by the time the user answers.
    if (!TimeCondRuleFlows::confirmDelete())
        return;
    MRVTimeCondOrderRule rule;
    if (!selectedTimeRule(&rule))
        return;
    // The last argument tells the two kinds apart: false for a time rule here, true for a
    // time-range rule in deleteTimeRangeCondButtonClicked().
    if (TimeCondRuleFlows::deleteRule(this, rule, false))
        refreshTimeCondOrderRuleTable();
}

void TimeCondOrderMainForm::updateButtonClicked(bool)
{
    editTimeRule(true);
}

void TimeCondOrderMainForm::deleteButtonClicked(bool)
{
    deleteTimeRule(true);
}

void TimeCondOrderMainForm::tableItemDoubleClickedSlot(QTableWidgetItem *)
{
    editTimeRule(false);
}

void TimeCondOrderMainForm::tableContexMenuRequested(const QPoint &pos)
{
    // A right click on empty space opens no menu. The position serves only this test, since the
    // menu's actions work on the selected row.
    if (!ui->timeCondOrder->itemAt(pos))
        return;
    MRVMenuRunner::exec(m_menu, QCursor::pos());
}

void TimeCondOrderMainForm::updateTimeCondSlot(bool)
{
    editTimeRule(false);
}

void TimeCondOrderMainForm::deleteTimeCondSlot(bool)
{
    deleteTimeRule(false);
}

// Follows deleteTimeRule() step by step on the other table, including the lookup after the
// question. A false from selectedRangeRule() ends it without a request.
void TimeCondOrderMainForm::deleteTimeRangeCondButtonClicked(bool)
{
    if (ui->timeRangCondTab->selectedItems().isEmpty() && ui->timeRangCondTab->selectedRanges().isEmpty()) {
        MRVMessageBox::critical(tr("选择删除对象"), tr("请选择想要删除的时间条件单规则"));
        return;
    }
    if (!TimeCondRuleFlows::confirmDelete())
        return;
    MRVTimeCondOrderRule rule;
    if (!selectedRangeRule(&rule))
        return;
    if (TimeCondRuleFlows::deleteRule(this, rule, true))
        refreshTimeRangeCondOrderRuleTable();
}

void TimeCondOrderMainForm::updateTimeRangeCondButtonClicked(bool)
{
    // The same test as in selectedRangeRule(), so a selection of empty cells is not reported as no
    // selection.
    if (ui->timeRangCondTab->selectedItems().isEmpty() && ui->timeRangCondTab->selectedRanges().isEmpty()) {
        MRVMessageBox::critical(tr("选择编辑对象"), tr("请选择想要编辑的时间范围条件单规则"));
        return;
    }
    MRVTimeCondOrderRule rule;
    if (!selectedRangeRule(&rule))
        return;
    MRVTimeCondOrderRule stored;
    // Uses the range editor and the range table's row helper; the cached rule and the stored
    // result stay separate, so a failed edit cannot alter what is shown.
    if (TimeCondRuleFlows::editRangeRule(rule, &stored))
        updateTimeRangeCondOrderRuleRow(stored);
}
