#include "form/timecondorder/timecondorderlogform.h"

#include "custom/itemdelegate.h"
#include "custom/mrvmenurunner.h"
#include "custom/mrvtablesetup.h"
#include "custom/mrvmessagebox.h"
#include "form/timecondorder/timecondruleflows.h"
#include "form/timecondorder/timecondrulerows.h"
#include "rest/httpclient.h"
#include "service/mrvusermanager.h"
#include "service/timecondorder/mrvusertimecondordermanager.h"
#include "ui_timecondorderlogform.h"

#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>

namespace {
const int logTabIndex = 7;
}

TimeCondOrderLogForm::TimeCondOrderLogForm(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TimeCondOrderLogFormClass>())
{
    ui->setupUi(this);
    QTableWidget *table = ui->timeCondOrderTable;
    MRVTableSetup::setUp(table, {{TimeCondRuleRows::timeHeader(0), 500},
                                 {TimeCondRuleRows::timeHeader(1), 150},
                                 {TimeCondRuleRows::timeHeader(2), 150},
                                 {TimeCondRuleRows::timeHeader(3), 100},
                                 {TimeCondRuleRows::timeHeader(4), 130}});
    // A selected cell keeps its own text colour (the red "已触发"), under the orange selection.
    if (auto *delegate = qobject_cast<ItemDelegate *>(table->itemDelegate()))
        delegate->setUseBackgroundAsHighlight(false);
    table->setStyleSheet(QStringLiteral("selection-background-color:  rgb(255, 153, 51);"));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_rows = std::make_unique<TimeCondRuleRows>(table, TimeCondRuleRows::TimeRules);
    m_rows->setRedOnUpdate(true);

    m_menu = new QMenu(table);
    m_updateAction = new QAction(tr("修改"), table);
    m_deleteAction = new QAction(tr("删除"), table);
    m_menu->addAction(m_updateAction);
    m_menu->addAction(m_deleteAction);

    connect(ui->updateBtn, &QPushButton::clicked, this, &TimeCondOrderLogForm::updateButtonClicked);
    connect(ui->deleteBtn, &QPushButton::clicked, this, &TimeCondOrderLogForm::deleteButtonClicked);
    connect(m_updateAction, &QAction::triggered, this, &TimeCondOrderLogForm::updateTimeCondSlot);
    connect(m_deleteAction, &QAction::triggered, this, &TimeCondOrderLogForm::deleteTimeCondSlot);
    connect(table, &QTableWidget::customContextMenuRequested, this, &TimeCondOrderLogForm::tableContexMenuRequested);

    // A new login (possibly another user) brings a newly loaded cache.
    connect(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin, this,
            [this](SingleOrMultipleAccountLoginType type) {
                if (type == MultipleAccountLogin)
                    refreshTimeCondOrderRuleTable();
            });
    // The cache changed under the rows: rules an unanswered add stored late, and the trading day's
    // change (told from the quote thread) that turns yesterday's rules to "往日".
    connect(MRVUserTimeCondOrderManager::instance(), &MRVUserTimeCondOrderManager::signalLateRulesFiled, this,
            &TimeCondOrderLogForm::refreshTimeCondOrderRuleTable, Qt::QueuedConnection);
    connect(MRVUserTimeCondOrderManager::instance(), &MRVUserTimeCondOrderManager::signalRulesDayTurned, this,
            &TimeCondOrderLogForm::refreshTimeCondOrderRuleTable, Qt::QueuedConnection);
    // The poll asks for the logged-in user's rules: without a user-centre user it has nobody to
    // ask for (a cancelled login, a single account, a logout).
    connect(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin, this, &TimeCondOrderLogForm::followLogin);
    connect(MRVUserManager::instance(), &MRVUserManager::signalCustomLogout, this, &TimeCondOrderLogForm::followLogin);
    // Told before the user is forgotten: the poll stops whatever the login still says.
    connect(MRVUserManager::instance(), &MRVUserManager::signalLoggedOut, this, [this] {
        if (m_pollTimer)
            m_pollTimer->stop();
    });
}

TimeCondOrderLogForm::~TimeCondOrderLogForm()
{
    if (m_pollTimer) {
        m_pollTimer->stop();
        delete m_pollTimer;
    }
}

void TimeCondOrderLogForm::setPollInterval(int ms)
{
    m_pollIntervalMs = ms;
    if (m_pollTimer)
        m_pollTimer->setInterval(ms);
}

void TimeCondOrderLogForm::stopPolling()
{
    m_pollStopped = true;
    if (m_pollTimer)
        m_pollTimer->stop();
}

void TimeCondOrderLogForm::followLogin()
{
    if (!m_pollTimer)
        return;
    if (!m_pollStopped && MRVUserManager::instance()->isLoggedIn()) {
        if (!m_pollTimer->isActive())
            m_pollTimer->start();
    } else {
        m_pollTimer->stop();
    }
}

void TimeCondOrderLogForm::refreshTimeCondOrderRuleTable()
{
    m_rows->refill(MRVUserTimeCondOrderManager::instance()->getTimeCondOrderRules());
}

void TimeCondOrderLogForm::updateTimeCondOrderRuleRow(const MRVTimeCondOrderRule &rule)
{
    m_rows->updateRow(rule);
}

void TimeCondOrderLogForm::slotInitRefreshTimeCondOrderRuleTable(int index)
{
    if (index != logTabIndex)
        return;
    refreshTimeCondOrderRuleTable();
    if (m_pollTimer)
        return;
    m_pollTimer = new QTimer;
    connect(m_pollTimer, &QTimer::timeout, this, &TimeCondOrderLogForm::poll);
    m_pollTimer->setInterval(m_pollIntervalMs);
    followLogin();
}

void TimeCondOrderLogForm::slotAddRefreshTimeCondOrderRuleTable()
{
    refreshTimeCondOrderRuleTable();
}

void TimeCondOrderLogForm::poll()
{
    // The request waits in a local event loop, where the next tick may come: it is dropped, not
    // nested. Nor does it wait inside the wait of a call the user waits for (an editor's OK): it is
    // put off until that wait ends.
    if (m_polling)
        return;
    m_polling = true;
    Corvash::Http::HttpClient::whenNotWaiting(this, [this] {
        const QList<MRVTimeCondOrderRule> fired =
            MRVUserTimeCondOrderManager::instance()->getTriggeredTimeCondOrderRules();
        m_polling = false;
        for (const MRVTimeCondOrderRule &rule : fired)
            updateTimeCondOrderRuleRow(rule);
    });
}

bool TimeCondOrderLogForm::ruleOfRow(int row, MRVTimeCondOrderRule *rule)
{
    if (TimeCondRuleFlows::findRule(MRVUserTimeCondOrderManager::instance()->getTimeCondOrderRules(),
                                    m_rows->ruleIdAt(row), rule))
        return true;
    // The row shows a rule another view changed away: show the cache as it is, act on nothing.
    refreshTimeCondOrderRuleTable();
    return false;
}

void TimeCondOrderLogForm::editRow(int row)
{
    MRVTimeCondOrderRule rule;
    if (!ruleOfRow(row, &rule))
        return;
    MRVTimeCondOrderRule stored;
    if (!TimeCondRuleFlows::editTimeRule(rule, &stored))
        return;
    updateTimeCondOrderRuleRow(stored);
    emit signalUpdateTimeCondOrderRule(stored);
}

void TimeCondOrderLogForm::deleteRow(int row)
{
    if (!TimeCondRuleFlows::confirmDelete())
        return;
    MRVTimeCondOrderRule rule;
    if (!ruleOfRow(row, &rule))
        return;
    if (!TimeCondRuleFlows::deleteRule(this, rule, false))
        return;
    refreshTimeCondOrderRuleTable();
    emit signalDeleteTimeCondOrderRule();
}

void TimeCondOrderLogForm::updateButtonClicked(bool)
{
    const QList<QTableWidgetItem *> items = ui->timeCondOrderTable->selectedItems();
    if (items.isEmpty()) {
        MRVMessageBox::critical(tr("选择编辑对象"), tr("请选择想要编辑的时间条件单规则"));
        return;
    }
    editRow(items.first()->row());
}

void TimeCondOrderLogForm::updateTimeCondSlot(bool)
{
    const QList<QTableWidgetItem *> items = ui->timeCondOrderTable->selectedItems();
    if (!items.isEmpty())
        editRow(items.last()->row());
}

void TimeCondOrderLogForm::deleteButtonClicked(bool)
{
    const QList<QTableWidgetItem *> items = ui->timeCondOrderTable->selectedItems();
    if (items.isEmpty()) {
        MRVMessageBox::critical(tr("选择删除对象"), tr("请选择想要删除的时间条件单规则"));
        return;
    }
    deleteRow(items.first()->row());
}

void TimeCondOrderLogForm::deleteTimeCondSlot(bool)
{
    const QList<QTableWidgetItem *> items = ui->timeCondOrderTable->selectedItems();
    if (!items.isEmpty())
        deleteRow(items.last()->row());
}

void TimeCondOrderLogForm::tableContexMenuRequested(const QPoint &pos)
{
    if (!ui->timeCondOrderTable->itemAt(pos))
        return;
    MRVMenuRunner::exec(m_menu, QCursor::pos());
}
