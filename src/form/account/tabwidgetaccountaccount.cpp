#include "form/account/tabwidgetaccountaccount.h"

#include "custom/mrvtypednumberbox.h"
#include "custom/mrvledgeradd.h"
#include "custom/mrvcheckboxtableheaderview.h"
#include "custom/mrvtableselection.h"
#include "custom/mrvtablesetup.h"
#include "custom/loadingwidget.h"
#include "form/detail/accountdetailcombinationposition.h"
#include "form/account/accountinputdialog.h"
#include "form/account/accountvaluedfunds.h"
#include "form/shell/futuresrurezar.h"
#include "custom/mrvmessagebox.h"
#include "custom/mrvplainlabels.h"
#include "form/account/newaccountgroup.h"
#include "form/risk/riskaccountactions.h"
#include "form/risk/riskapplymaindialog.h"
#include "form/account/settlementinfodetail.h"
#include "service/accountgroup/mrvuseraccountandgroupmanager.h"
#include "service/accountgroup/mrvuseraccountgroupmanager.h"
#include "manager/mrvaccountcommands.h"
#include "service/mrvaccountlinknotice.h"
#include "service/mrvaccountratiouploader.h"
#include "manager/mrvautologinlogoutmanager.h"
#include "quote/mrvquotemanager.h"
#include "service/mrvlogmanager.h"
#include "service/mrvmasterdatamanager.h"
#include "service/mrvrelayservermanager.h"
#include "service/mrvusersettingmanager.h"
#include "model/mrvlogmanagerdata.h"
#include "ui_tabwidgetaccountaccount.h"
#include "rest/mrvhttpaccountgroup.h"
#include "rest/mrvhttpresulttext.h"
#include "rest/mrvhttpusercenter.h"
#include "util/mrvlogging.h"
#include "util/mrvstringutil.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QSet>
#include <QTimerEvent>

#include <memory>

namespace {

enum Column {
    ColCheck = 0,
    ColName,
    ColMemo,
    ColStatus,
    ColOpen,
    ColClose,
    ColWarn,
    ColRatio,
    ColFund,
    ColOptionValue,
    ColAvailable,
    ColRisk,
    ColPositionProfit,
    ColumnCount
};

const char *const rowProperty = "SpinboxPropertyRow";
const char *const accountProperty = "SpinboxPropertyAccountId";
const int ratioPeriodMs = 5000;

bool startable(int status)
{
    return status == 0 || status == 4 || status == 8 || status == 9;
}

// The bulk stops' filter: running or on its way there.
bool runningForBulkStop(int status)
{
    return status == 1 || status == 2 || status == 3 || status == 5;
}

// An account whose dropped link logs in again by itself is the user's to stop, whatever its row
// reads between two tries: left out, it came back and traded after "全部停止".
bool reconnecting(const MRVHttpAccount &account)
{
    const MRVAccountCommands *road = MRVAccountCommands::forAccount(account);
    return road && road->isReconnecting(QString::number(account.id));
}

// The context menu's stop: what the row's state allows, and an account logging in again.
bool menuStops(bool stateStops, const MRVTraderDataManager::TraderData *td, const MRVHttpAccount &account)
{
    return stateStops || (td && reconnecting(account));
}

QString userName()
{
    return MRVUserManager::instance()->getUserName();
}

void addLog(int level, const QString &text)
{
    MRVLogManager::getInstance()->addLog(level, text);
}

QColor profitColour(double value)
{
    if (value == 0)
        return QColor(0, 0, 0);
    return value < 0 ? QColor(0, 200, 0) : QColor(200, 0, 0);
}

// What one start or stop request reports when it fails: the lines of the in-app log (a cloud road
// has one failure line, a local road a partial and a total one) and the box.
struct ReportTexts
{
    const char *noResult;
    const char *partial; // cloud: the failure line
    const char *total;   // local only
    const char *title;
    const char *prefix;
};

const ReportTexts localStart = {"用户%1本地账户启动失败，未能返回操作结果", "用户%1本地账户启动部分失败，失败的账户名为%2",
                                "用户%1本地账户启动失败，失败的账户名为%2", "启动本地账户", "以下账户启动发生了错误："};
const ReportTexts localStop = {"用户%1本地账户停止失败，未能返回操作结果", "用户%1本地账户停止部分失败，失败的账户名为%2",
                               "用户%1本地账户停止失败，失败的账户名为%2", "停止本地账户", "以下账户停止发生了错误："};

ReportTexts cloudTexts(TabWidgetAccountAccount::Operation op)
{
    using Op = TabWidgetAccountAccount::Operation;
    switch (op) {
    case Op::MenuStart:
        return {"用户%1远程账户启动失败，未能返回操作结果", "用户%1远程账户启动部分失败，失败的账户名为%2", nullptr,
                "启动远程账户", "以下账户启动发生了错误："};
    case Op::MenuStop:
    case Op::StopAll:
        return {"用户%1远程账户停止失败，未能返回操作结果", "用户%1远程账户停止部分失败，失败的账户名为%2", nullptr,
                "停止远程账户", "以下账户停止发生了错误："};
    case Op::StartAll:
        return {"用户%1的远程账户启动失败，未能返回操作结果", "用户%1的远程账户启动部分失败，失败的账户名为%2",
                nullptr, "启动远程账户", "以下账户启动发生了错误："};
    case Op::StartChecked:
        return {"用户%1的选中远程账户启动失败，未能返回操作结果", "用户%1选中远程账户启动部分失败，失败的账户名为%2",
                nullptr, "启动远程账户", "以下选中账户启动发生了错误："};
    case Op::StopChecked:
        return {"用户%1的远程账户停止失败，未能返回操作结果", "用户%1远程账户停止部分失败，失败的账户名为%2", nullptr,
                "停止远程账户", "以下账户停止发生了错误："};
    }
    return {};
}

// A user's name as a menu or tab shows it: an "&" stays an "&", not a shortcut mark, and a long
// name is cut to what an entry can show.
QString literalText(const QString &name)
{
    return MRVStringUtil::bounded(name, MRVStringUtil::entryChars).replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString token()
{
    return MRVUserManager::instance()->getToken();
}

bool groupHasLinks(qint64 groupId)
{
    for (const MRVAccountAndGroupField &link : MRVUserAccountAndGroupManager::instance()->getAccountAndGroupFieldList()) {
        if (link.accountGroupId == groupId)
            return true;
    }
    return false;
}

// A failed delete of an account or of its group links: the in-app error line and the box. A refusal
// names the reply's message in the line; the box says only that the record stayed.
void reportDeleteFailure(const MRVHttpResult &result, const QString &title, const QString &refusedLine,
                         const QString &failedLine)
{
    const bool refused = result.statusCode == 200;
    addLog(LogError, refused ? refusedLine.arg(userName(), result.message)
                             : failedLine.arg(userName()) + MRVHttpResultText::failureText(result));
    MRVMessageBox::critical(title, refused && !result.message.isEmpty()
                                       ? QCoreApplication::translate("TabWidgetAccountAccount", "未能删除数据库中的账户")
                                       : MRVHttpResultText::failureText(result));
}

bool isStart(TabWidgetAccountAccount::Operation op)
{
    using Op = TabWidgetAccountAccount::Operation;
    return op == Op::MenuStart || op == Op::StartAll || op == Op::StartChecked;
}


} // namespace

TabWidgetAccountAccount::MenuState TabWidgetAccountAccount::menuState(int hubStatus, int loginType, qint64 userId,
                                                                      MRVAccountRoad road)
{
    MenuState s;
    const bool known = hubStatus >= 0;
    s.start = known && startable(hubStatus);
    // Stoppable from the menu: everything but the idle and the transitional states.
    s.stop = known && !(startable(hubStatus) || hubStatus == 3 || hubStatus == 7);
    s.settlement = s.stop;
    s.deleteAccount = s.start && loginType != 0;
    s.edit = s.deleteAccount;
    s.newAccount = userId > 0;
    s.cloudRiskVisible = road == MRVAccountRoad::Cloud;
    return s;
}

TabWidgetAccountAccount::TabWidgetAccountAccount(FuturesRurezar *mainWindow, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TabWidgetAccountAccount)
    , m_mainWindow(mainWindow)
    , m_ratioUploader(new MRVAccountRatioUploader(this))
{
    ui->setupUi(this);
    buildTable();
    buildMenus();
    m_startedCount = MRVPlainLabels::plain(new QLabel(this));
    m_startedCount->setObjectName(QStringLiteral("lblStartedCount"));
    ui->gridLayout->addWidget(m_startedCount, 1, 0);
    m_startedCount->hide();

    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    connectSelection();
    connect(hub, &MRVTraderDataManager::accountChanged, this, &TabWidgetAccountAccount::hubAccountsChanged);
    // The funds valued at quotes follow the quote link going and coming.
    MRVQuoteManager *quotes = MRVQuoteManager::getInstance();
    connect(quotes, &MRVQuoteManager::signalLinkDoubtChanged, this, &TabWidgetAccountAccount::showValuedFundsOfAll);
    connect(quotes, &MRVQuoteManager::signalStatusChanged, this, &TabWidgetAccountAccount::showValuedFundsOfAll);
    connect(hub, &MRVTraderDataManager::accountUpdated, this, &TabWidgetAccountAccount::accountUpdatedSlot);
    // A login taken over elsewhere: the cloud rows' states, funds and lists are marked not live.
    connect(hub, &MRVTraderDataManager::liveChanged, this, [this] {
        for (int row = 0; row < m_accountRows.size(); ++row) {
            const MRVTraderDataManager::TraderData *td =
                MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_accountRows.at(row).account.id);
            if (td)
                setText(row, ColStatus, MRVTraderDataManager::statusText(*td));
        }
    });
    connect(ui->tableUserAccount, &QTableWidget::cellChanged, this, &TabWidgetAccountAccount::tableCellChangedSlot);
    connect(ui->tableUserAccount, &QTableWidget::itemDoubleClicked, this, &TabWidgetAccountAccount::accountDblClicked);
    hub->addListener(this);

    m_ratioTimerId = startTimer(ratioPeriodMs, Qt::CoarseTimer);
    connect(MRVUserManager::instance(), &MRVUserManager::signalCustomLogin, this,
            &TabWidgetAccountAccount::loginTypeChanged);
    // Nobody is logged in until the next login says which kind it is: the accounts that kind starts
    // are confirmed before it says so, and a single-account login's lock on a row's tick is for its
    // own account only.
    connect(MRVUserManager::instance(), &MRVUserManager::signalCustomLogout, this, [this] {
        m_loginType = NobodyLoggedIn;
        resetGroupView();
    });
    if (m_mainWindow)
        m_mainWindow->setQuickStartGroupMenu(m_quickStartMenu);
}

TabWidgetAccountAccount::~TabWidgetAccountAccount()
{
    MRVTraderDataManager::getInstance()->removeListener(this);
}

QTableWidget *TabWidgetAccountAccount::table() const
{
    return ui->tableUserAccount;
}

void TabWidgetAccountAccount::buildTable()
{
    QTableWidget *table = ui->tableUserAccount;
    m_header = new MRVCheckBoxTableHeaderView(ColCheck, Qt::Horizontal, QString(), table);
    MRVTableSetup::setUp(table,
                         {{QStringLiteral(" "), 50, true},
                          {tr("账号"), 100},
                          {tr("备注"), 80},
                          {tr("状态"), 70},
                          {tr("开"), 25},
                          {tr("平"), 25},
                          {tr("警"), 25},
                          {tr("倍率"), 60},
                          {tr("权益"), 110},
                          {tr("期权市值"), 110},
                          {tr("可用资金"), 110},
                          {tr("资金使用率"), 90},
                          {tr("盯市浮盈"), 80}},
                         m_header);
    // The ratio box shows its widest value whole at any scale: a box cut to "1.2" reads as another
    // ratio than the 1.25 it holds.
    QDoubleSpinBox probe;
    probe.setDecimals(2);
    probe.setRange(0.01, 100);
    probe.setFont(table->font());
    table->setColumnWidth(ColRatio, qMax(table->columnWidth(ColRatio), probe.sizeHint().width()));
    connect(m_header, &MRVCheckBoxTableHeaderView::checkStatusChanged, this,
            &TabWidgetAccountAccount::accountSelectAllCheckBoxStatusChanged);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this,
            &TabWidgetAccountAccount::userAccountContextMenuRequestedSlot);
}

void TabWidgetAccountAccount::buildMenus()
{
    QTableWidget *table = ui->tableUserAccount;
    m_menu = new QMenu(table);
    m_startAction = m_menu->addAction(tr("启动"));
    m_stopAction = m_menu->addAction(tr("停止"));
    m_deleteAction = m_menu->addAction(tr("删除"));
    m_editAction = m_menu->addAction(tr("编辑"));
    m_settlementAction = m_menu->addAction(tr("查询结算信息"));
    m_menu->addSeparator();
    m_addToGroupMenu = new QMenu(tr("添加至账户组"), table);
    m_switchGroupMenu = new QMenu(tr("切换账户组"), table);
    m_deleteGroupMenu = new QMenu(tr("删除账户组"), table);
    m_leaveGroupAction = new QAction(tr("退出账户组"), table);
    m_leaveGroupAction->setEnabled(false);
    m_removeFromGroupAction = new QAction(tr("移除此账户组中账号"), table);
    m_removeFromGroupAction->setEnabled(false);
    m_newGroupAction = new QAction(tr("新增账户组名称"), table);
    m_menu->addMenu(m_addToGroupMenu);
    m_menu->addMenu(m_switchGroupMenu);
    m_menu->addAction(m_leaveGroupAction);
    m_menu->addAction(m_removeFromGroupAction);
    m_menu->addAction(m_newGroupAction);
    m_menu->addMenu(m_deleteGroupMenu);
    m_menu->addSeparator();
    m_newAccountAction = m_menu->addAction(tr("新增账户"));
    m_menu->addSeparator();
    m_cloudRiskAction = m_menu->addAction(tr("加载风控规则(云端)"));
    m_cloudRiskAction->setVisible(true);

    m_quickStartMenu = new QMenu(this);
    m_quickStartMenu->addMenu(m_addToGroupMenu);
    m_quickStartMenu->addMenu(m_switchGroupMenu);
    m_quickStartMenu->addAction(m_leaveGroupAction);
    m_quickStartMenu->addAction(m_removeFromGroupAction);
    m_quickStartMenu->addSeparator();
    m_quickStartMenu->addAction(m_newGroupAction);
    m_quickStartMenu->addMenu(m_deleteGroupMenu);

    connect(m_startAction, &QAction::triggered, this, &TabWidgetAccountAccount::traderStartActionTriggeredSlot);
    connect(m_stopAction, &QAction::triggered, this, &TabWidgetAccountAccount::traderStopActionTriggeredSlot);
    connect(m_settlementAction, &QAction::triggered, this, &TabWidgetAccountAccount::SettlementInfoTriggeredSlot);
    connect(m_deleteAction, &QAction::triggered, this, &TabWidgetAccountAccount::traderDeleteActionTriggeredSlot);
    connect(m_editAction, &QAction::triggered, this, &TabWidgetAccountAccount::traderEditActionTriggeredSlot);
    connect(m_newAccountAction, &QAction::triggered, this, &TabWidgetAccountAccount::newAccountTriggered);
    connect(m_cloudRiskAction, &QAction::triggered, this, &TabWidgetAccountAccount::cloudRiskTriggered);
    connect(m_leaveGroupAction, &QAction::triggered, this, &TabWidgetAccountAccount::leaveGroupTriggered);
    connect(m_removeFromGroupAction, &QAction::triggered, this, &TabWidgetAccountAccount::removeFromGroupTriggered);
    connect(m_newGroupAction, &QAction::triggered, this, &TabWidgetAccountAccount::newGroupTriggered);

    // Each group list follows the group cache when its menu is about to show.
    connect(m_addToGroupMenu, &QMenu::aboutToShow, this, [this] {
        rebuildGroupPool(m_addToGroupMenu, &m_addToGroupPool, &TabWidgetAccountAccount::accountGroupMenuItemTriggered);
    });
    connect(m_switchGroupMenu, &QMenu::aboutToShow, this, [this] {
        rebuildGroupPool(m_switchGroupMenu, &m_switchGroupPool,
                         &TabWidgetAccountAccount::entranceAccountGroupMenuItemTriggered);
    });
    connect(m_deleteGroupMenu, &QMenu::aboutToShow, this, [this] {
        rebuildGroupPool(m_deleteGroupMenu, &m_deleteGroupPool,
                         &TabWidgetAccountAccount::deleteAccountGroupMenuItemTriggered);
    });
    connect(m_quickStartMenu, &QMenu::aboutToShow, this, [this] {
        rebuildGroupPool(m_quickStartMenu, &m_quickStartPool,
                         &TabWidgetAccountAccount::entranceAccountGroupMenuItemTriggered);
    });
    // A menu listing the groups scrolls within the screen instead of spreading over it in columns,
    // however many groups the user centre holds (up to MRVPeerListCap::accountGroups).
    for (QMenu *menu : {m_addToGroupMenu, m_switchGroupMenu, m_deleteGroupMenu, m_quickStartMenu})
        menu->setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
    for (QMenu *menu : {m_menu, m_quickStartMenu}) {
        connect(menu, &QMenu::aboutToShow, this, &TabWidgetAccountAccount::holdMenuAccount);
        connect(menu, &QMenu::aboutToHide, this, &TabWidgetAccountAccount::releaseMenuAccount);
    }
}

void TabWidgetAccountAccount::setPositionTab(AccountDetailPosition *tab)
{
    m_positionTab = tab;
}

void TabWidgetAccountAccount::setCombinationPositionTab(AccountDetailCombinationPosition *tab)
{
    m_combinationPositionTab = tab;
}

void TabWidgetAccountAccount::setSettlementInfoDetail(SettlementInfoDetail *dialog)
{
    m_settlementDialog = dialog;
}

void TabWidgetAccountAccount::loginTypeChanged(SingleOrMultipleAccountLoginType type)
{
    m_loginType = type;
    if (type == 0 || type == 1) {
        m_deleteAction->setEnabled(type == 1);
        m_editAction->setEnabled(type == 1);
    }
    if (type == MultipleAccountLogin)
        resumeJournalledRatios();
}

void TabWidgetAccountAccount::resumeJournalledRatios()
{
    // Ratios an earlier run set but never stored (it was killed, or the user centre could not be
    // reached) hold over the ones just loaded where those are still what they were set against.
    // Where the stored value changed since (another terminal of the user, a later run), the
    // trader chooses: neither is written over the other unseen.
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QList<MRVAccountRatioUploader::JournalledRatio> kept;
    QList<MRVAccountRatioUploader::JournalledRatio> changed;
    QStringList lines;
    const auto text = [](int ratio) { return ratio > 0 ? QString::number(ratio / 100.0, 'f', 2) : tr("无"); };
    for (const MRVAccountRatioUploader::JournalledRatio &j : m_ratioUploader->readJournal()) {
        const MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(j.account.id);
        if (!td || td->multiplier == j.base) {
            kept << j;
        } else if (td->multiplier != j.ratio) {
            changed << j;
            lines << tr("%1：用户中心现为%2，本机未保存的为%3").arg(j.account.accountName, text(td->multiplier), text(j.ratio));
        }
    }
    if (!changed.isEmpty()
        && MRVMessageBox::confirmYesNo(tr("账户倍率"),
                                       tr("以下账户的倍率在上次未能保存之后已在用户中心改动（可能来自另一终端）：\n%1\n"
                                          "用本机未保存的倍率覆盖用户中心的吗？选“否”则保留用户中心的倍率。")
                                           .arg(MRVMessageBox::accountLines(lines))))
        kept += changed;
    const QMap<qint64, int> resumed = m_ratioUploader->resumeJournal(kept);
    if (resumed.isEmpty())
        return;
    QStringList names;
    for (auto it = resumed.cbegin(); it != resumed.cend(); ++it) {
        hub->setAccountMultiplier(it.key(), it.value());
        const int row = rowOfAccountId(it.key());
        if (row < 0)
            continue;
        names << m_accountRows.at(row).account.accountName;
        if (auto *box = qobject_cast<QDoubleSpinBox *>(ui->tableUserAccount->cellWidget(row, ColRatio))) {
            const QSignalBlocker quiet(box);
            box->setValue(it.value() / 100.0);
        }
    }
    addLog(LogInfo, tr("用户%1上次未能保存到用户中心的账户倍率现在上传：%2").arg(userName(), names.join(QLatin1Char(','))));
    m_ratioUploader->tick();
}

// ---- queries -------------------------------------------------------------------------------

int TabWidgetAccountAccount::firstAccountRow() const
{
    return ui->tableUserAccount->item(0, ColName) ? 0 : -1;
}

MRVHttpAccount TabWidgetAccountAccount::getAccountAt(int row) const
{
    if (row < 0 || row >= m_accountRows.size())
        return MRVHttpAccount();
    return m_accountRows.at(row).account;
}

int TabWidgetAccountAccount::firstSelectedRow() const
{
    const QList<QTableWidgetItem *> items = ui->tableUserAccount->selectedItems();
    return items.isEmpty() ? -1 : items.first()->row();
}

qint64 TabWidgetAccountAccount::accountIdOfTableRow(int row) const
{
    const QTableWidgetItem *name = ui->tableUserAccount->item(row, ColName);
    return name ? name->data(Qt::UserRole).toLongLong() : 0;
}

int TabWidgetAccountAccount::actionRow() const
{
    if (m_menuAccountId != 0)
        return rowOfAccountId(m_menuAccountId);
    return firstSelectedRow();
}

int TabWidgetAccountAccount::rowOfAccountId(qint64 accountId) const
{
    return m_rowOfAccount.value(accountId, -1);
}

void TabWidgetAccountAccount::setAccountRows(const QList<AccountTableRow> &rows)
{
    m_accountRows = rows;
    m_rowOfAccount.clear();
    m_rowOfAccount.reserve(rows.size());
    for (int i = rows.size() - 1; i >= 0; --i)
        m_rowOfAccount.insert(rows.at(i).account.id, i);
    updateStartedCount();
}

int TabWidgetAccountAccount::rowOfTraderData(const MRVTraderDataManager::TraderData *td) const
{
    return td ? rowOfAccountId(td->account.id) : -1;
}

QList<MRVHttpAccount> TabWidgetAccountAccount::checkedAccounts() const
{
    QList<MRVHttpAccount> out;
    for (const AccountTableRow &r : m_accountRows) {
        if (r.checked)
            out << r.account;
    }
    return out;
}

// ---- rows ----------------------------------------------------------------------------------

void TabWidgetAccountAccount::setText(int row, int col, const QString &text)
{
    if (QTableWidgetItem *item = ui->tableUserAccount->item(row, col))
        item->setText(text);
}

QDoubleSpinBox *TabWidgetAccountAccount::makeRatioBox(const MRVHttpAccount &account, int index,
                                                      const MRVTraderDataManager::TraderData *td)
{
    auto *box = new QDoubleSpinBox;
    MRVTypedNumberBox::installReading(box, MRVTypedNumberBox::Price);
    box->setAccelerated(true);
    box->setDecimals(2);
    box->setSingleStep(0.01);
    if (td && td->multiplier <= 0) {
        // A stored ratio the terminal refused: the account trades no lots, and the box says none
        // until the user sets one.
        box->setRange(0, 100);
        box->setSpecialValueText(tr("——"));
        box->setValue(0);
    } else {
        box->setRange(0.01, 100);
        // Without a hub record there is no multiplier to show or change.
        box->setValue(td ? td->multiplier / 100.0 : 1.0);
    }
    box->setEnabled(td != nullptr);
    box->setProperty(rowProperty, index);
    box->setProperty(accountProperty, account.id);
    // The account travels with the box: a rebuild between the change and its delivery may give the
    // row to another account, and a box that is gone has nothing left to say.
    const qint64 accountId = account.id;
    QPointer<QDoubleSpinBox> guard(box);
    connect(
        box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
        [this, guard, accountId](double d) {
            if (guard)
                multiplierValueChanged(guard, accountId, d);
        },
        Qt::QueuedConnection);
    return box;
}

void TabWidgetAccountAccount::fillAccountRow(const AccountTableRow &row, int index,
                                             const MRVTraderDataManager::TraderData *td)
{
    QTableWidget *table = ui->tableUserAccount;
    auto *check = new QTableWidgetItem;
    check->setCheckState(row.checked ? Qt::Checked : Qt::Unchecked);
    table->setItem(index, ColCheck, check);
    auto *name = new QTableWidgetItem(row.account.accountName);
    // The row's account travels with its items: whatever the rows did meanwhile, a selected item
    // names its account.
    name->setData(Qt::UserRole, row.account.id);
    table->setItem(index, ColName, name);
    table->setItem(index, ColMemo, new QTableWidgetItem(row.account.memo));
    table->setItem(index, ColStatus,
                   new QTableWidgetItem(td ? MRVTraderDataManager::statusText(*td) : QString()));

    using Reader = bool (MRVTraderDataManager::TraderData::*)(int *) const;
    const struct
    {
        int col;
        Reader read;
        QString (*text)(int);
    } permissions[] = {{ColOpen, &MRVTraderDataManager::TraderData::getOpenStatus, &MRVStringUtil::getOpenPermissionText},
                       {ColClose, &MRVTraderDataManager::TraderData::getCloseStatus, &MRVStringUtil::getClosePermissionText},
                       {ColWarn, &MRVTraderDataManager::TraderData::getWarnStatus, &MRVStringUtil::getWarnText}};
    for (const auto &p : permissions) {
        QString text;
        if (td && td->status == 5) {
            int value = 0;
            text = (td->*p.read)(&value) ? p.text(value) : QStringLiteral("?");
        }
        auto *item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(index, p.col, item);
    }

    table->setCellWidget(index, ColRatio, makeRatioBox(row.account, index, td));

    // At a rebuild only positive figures show; the preset -1.0, zero and losses wait for a push.
    for (int col : {ColFund, ColOptionValue, ColAvailable, ColRisk, ColPositionProfit})
        table->setItem(index, col, new QTableWidgetItem);
    showValuedFunds(index, td, true);
}

void TabWidgetAccountAccount::showValuedFunds(int row, const MRVTraderDataManager::TraderData *td, bool onlyPositive)
{
    const AccountValuedFunds texts = AccountValuedFunds::of(td, onlyPositive);
    const std::pair<int, const QString *> cells[] = {{ColFund, &texts.fund},
                                                     {ColOptionValue, &texts.optionValue},
                                                     {ColAvailable, &texts.available},
                                                     {ColRisk, &texts.risk},
                                                     {ColPositionProfit, &texts.positionProfit}};
    for (const auto &cell : cells) {
        QTableWidgetItem *item = ui->tableUserAccount->item(row, cell.first);
        if (item && item->text() != *cell.second)
            item->setText(*cell.second);
    }
    if (QTableWidgetItem *profit = ui->tableUserAccount->item(row, ColPositionProfit))
        profit->setForeground(texts.live && td ? profitColour(td->funds.positionProfit) : QColor(0, 0, 0));
}

void TabWidgetAccountAccount::showValuedFundsOfAll()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    for (int row = 0; row < m_accountRows.size(); ++row) {
        const MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(m_accountRows.at(row).account.id);
        // Nothing shown yet (a stopped account, or before its first funds): nothing to follow.
        if (!td || startable(td->status))
            continue;
        const QTableWidgetItem *available = ui->tableUserAccount->item(row, ColAvailable);
        showValuedFunds(row, td, available && available->text().isEmpty());
    }
}

void TabWidgetAccountAccount::positionChanged(MRVTraderDataManager::TraderData *td, const QList<MRVInvestorPositionModel> &,
                                              MRVTraderDataManager::PositionChangeType)
{
    const int row = rowOfTraderData(td);
    if (row < 0)
        return;
    const QTableWidgetItem *available = ui->tableUserAccount->item(row, ColAvailable);
    showValuedFunds(row, td, available && available->text().isEmpty());
}

void TabWidgetAccountAccount::accountChangedSlot(QList<MRVHttpAccount> accountList, bool initFlag)
{
    Q_UNUSED(initFlag)
    rebuildRows(accountList, Ticks::KeepTicks);
}

void TabWidgetAccountAccount::hubAccountsChanged(QList<MRVHttpAccount> accountList, bool initFlag)
{
    // An account that left the hub is new to the user should it come back.
    QSet<qint64> inHub;
    for (const MRVHttpAccount &a : qAsConst(accountList))
        inHub.insert(a.id);
    m_listedAccounts.intersect(inHub);
    if (m_viewGroupId == 0) {
        accountChangedSlot(accountList, initFlag);
        return;
    }
    // A group view stays the group's: an account added or deleted elsewhere changes only its members.
    QSet<qint64> members;
    for (const MRVAccountAndGroupField &link : MRVUserAccountAndGroupManager::instance()->getAccountAndGroupFieldList()) {
        if (link.accountGroupId == m_viewGroupId)
            members.insert(link.accountId);
    }
    QList<MRVHttpAccount> shown;
    for (const MRVHttpAccount &a : qAsConst(accountList)) {
        if (members.contains(a.id))
            shown << a;
    }
    // None of the group's accounts is left: the view ends, title and actions included.
    if (shown.isEmpty() && !accountList.isEmpty()) {
        showAllAccounts(Ticks::HubTicks);
        return;
    }
    rebuildRows(shown, Ticks::KeepTicks);
}

void TabWidgetAccountAccount::rebuildRows(const QList<MRVHttpAccount> &accountList, Ticks ticks)
{
    QTableWidget *table = ui->tableUserAccount;
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    disconnect(table, &QTableWidget::cellChanged, this, &TabWidgetAccountAccount::tableCellChangedSlot);
    clearRowMarks();
    if (m_positionTab)
        m_positionTab->highlightAccountPositions({});
    // Clearing the contents resets the model and with it the selection: the trader's choice is
    // taken by account and given back to the same accounts, wherever their rows went.
    const MRVTableSelection picked(table, [this](int row) {
        const qint64 id = accountIdOfTableRow(row);
        return id != 0 ? QString::number(id) : QString();
    });
    table->clearContents();
    table->setRowCount(accountList.size());

    QList<AccountTableRow> rows;
    rows.reserve(accountList.size());
    for (const MRVHttpAccount &account : accountList) {
        const int existing = rowOfAccountId(account.id);
        if (existing >= 0) {
            rows << m_accountRows.at(existing);
            continue;
        }
        // A new row starts from the hub's state, so the bulk operations see a running account as
        // running (e.g. after leaving a group view).
        // An account new to the table is ticked; one already listed keeps the user's tick. Where a
        // group view ends by itself, an account hidden by it keeps the tick the hub holds: the
        // order windows must not gain accounts the user never ticked again.
        const MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(account.id);
        const bool hubTick = ticks == Ticks::HubTicks && td && m_listedAccounts.contains(account.id);
        rows << AccountTableRow{account, hubTick ? td->checked : true, td ? int(td->status) : 0};
    }
    bool all = !rows.isEmpty();
    for (int j = 0; j < rows.size(); ++j) {
        m_listedAccounts.insert(rows.at(j).account.id);
        if (ticks == Ticks::TickAll)
            rows[j].checked = true;
        all = all && rows.at(j).checked;
        // The hub's flag is what the order windows read: it mirrors the row.
        hub->setAccountChecked(rows.at(j).account, rows.at(j).checked);
        fillAccountRow(rows.at(j), j, hub->findTraderDataByAccountID(rows.at(j).account.id));
    }
    setAccountRows(rows);
    m_header->setChecked(all);
    connect(table, &QTableWidget::cellChanged, this, &TabWidgetAccountAccount::tableCellChangedSlot);
    picked.restore(table, [this](const QString &id) { return rowOfAccountId(id.toLongLong()); });

    emit selectedAccountChanged(checkedAccounts());
    addLog(LogInfo, tr("用户%1进行账户重新设置，账户总数为%2").arg(userName()).arg(accountList.size()));
}

void TabWidgetAccountAccount::accountUpdatedSlot(MRVHttpAccount account)
{
    const int row = rowOfAccountId(account.id);
    if (row < 0)
        return;
    addLog(LogInfo, tr("用户%1进行账户修改，修改前账户名为%2，修改后账户名为%3")
                        .arg(userName(), m_accountRows.at(row).account.accountName, account.accountName));
    setText(row, ColName, account.accountName);
    setText(row, ColMemo, account.memo);
    m_accountRows[row].account = account;
}

void TabWidgetAccountAccount::clearAccountFunds(int row)
{
    for (int col : {ColFund, ColOptionValue, ColAvailable, ColRisk, ColPositionProfit, ColOpen, ColClose, ColWarn})
        setText(row, col, QString());
    if (QTableWidgetItem *item = ui->tableUserAccount->item(row, ColPositionProfit))
        item->setForeground(QColor(0, 0, 0));
}

void TabWidgetAccountAccount::statusChanged(MRVTraderDataManager::TraderData *td, MRVTraderStatus status)
{
    const int row = rowOfTraderData(td);
    if (row < 0)
        return;
    setText(row, ColStatus, MRVTraderDataManager::statusText(*td));
    m_accountRows[row].status = status;
    if ((status == 3 || status == 5) && m_loginType == 0) {
        // The account in use of a single-account login stays chosen while it runs.
        if (QTableWidgetItem *check = ui->tableUserAccount->item(row, ColCheck))
            check->setFlags(check->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    }
    if (startable(status))
        clearAccountFunds(row);
    updateStartedCount();
}

void TabWidgetAccountAccount::updateStartedCount()
{
    int up = 0;
    int starting = 0;
    for (const AccountTableRow &r : qAsConst(m_accountRows)) {
        up += r.status == TraderStatusConfirmed ? 1 : 0;
        starting += r.status == TraderStatusConnecting || r.status == TraderStatusLoggingIn
                || r.status == TraderStatusConfirming
            ? 1
            : 0;
    }
    m_startedCount->setVisible(up + starting > 0);
    m_startedCount->setText(starting > 0 ? tr("已启动%1个账户，%2个启动中").arg(up).arg(starting)
                                         : tr("已启动%1个账户").arg(up));
}

void TabWidgetAccountAccount::accountChanged(MRVTraderDataManager::TraderData *td, const MRVAccountModel &funds,
                                             MRVTraderDataManager::AccountChangeType kind)
{
    Q_UNUSED(funds)
    Q_UNUSED(kind)
    const int row = rowOfTraderData(td);
    if (row < 0)
        return;
    showValuedFunds(row, td, false);
}

void TabWidgetAccountAccount::accountStatusChanged(
    MRVTraderDataManager::TraderData *td, PushAccountStatusType type, qint64 timestamp,
    const QList<MRVTradePushAccountStatusMessage::AccountStatusData> &list)
{
    Q_UNUSED(type)
    Q_UNUSED(timestamp)
    const int row = rowOfTraderData(td);
    if (row < 0)
        return;
    for (const auto &entry : list) {
        switch (entry.statusKind) {
        case 1:
            setText(row, ColOpen, MRVStringUtil::getOpenPermissionText(entry.statusValue));
            break;
        case 2:
            setText(row, ColClose, MRVStringUtil::getClosePermissionText(entry.statusValue));
            break;
        case 3:
            setText(row, ColWarn, MRVStringUtil::getWarnText(entry.statusValue));
            break;
        default:
            break;
        }
    }
}

// ---- check boxes ---------------------------------------------------------------------------

void TabWidgetAccountAccount::tableCellChangedSlot(int row, int col)
{
    if (col != ColCheck || row < 0 || row >= m_accountRows.size())
        return;
    QTableWidget *table = ui->tableUserAccount;
    QTableWidgetItem *item = table->item(row, ColCheck);
    if (!item)
        return;
    AccountTableRow &record = m_accountRows[row];
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    if (item->checkState() == Qt::Checked && !record.checked) {
        record.checked = true;
        hub->setAccountChecked(record.account, true);
    } else if (item->checkState() == Qt::Unchecked && record.checked) {
        record.checked = false;
        hub->setAccountChecked(record.account, false);
    } else {
        return;
    }
    // The tick-all box tells the tabs once, after its last row: each telling rebuilds the detail
    // tabs over the day's orders.
    if (m_tickingAll) {
        m_tickAllChanged = true;
        return;
    }
    m_header->setChecked(record.checked && allRowsTicked());
    emit selectedAccountChanged(checkedAccounts());
}

bool TabWidgetAccountAccount::allRowsTicked() const
{
    QTableWidget *table = ui->tableUserAccount;
    for (int r = 0; r < table->rowCount(); ++r) {
        QTableWidgetItem *box = table->item(r, ColCheck);
        if (!box || box->checkState() != Qt::Checked)
            return false;
    }
    return true;
}

void TabWidgetAccountAccount::accountSelectAllCheckBoxStatusChanged(bool checked)
{
    QTableWidget *table = ui->tableUserAccount;
    m_tickingAll = true;
    m_tickAllChanged = false;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (QTableWidgetItem *item = table->item(r, ColCheck))
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    m_tickingAll = false;
    m_header->setChecked(table->rowCount() > 0 && allRowsTicked());
    if (m_tickAllChanged)
        emit selectedAccountChanged(checkedAccounts());
}

void TabWidgetAccountAccount::accountDblClicked(QTableWidgetItem *item)
{
    if (m_loginType != 1 || !item)
        return;
    const int row = item->row();
    if (row < 0 || row >= m_accountRows.size())
        return;
    QTableWidgetItem *check = ui->tableUserAccount->item(row, ColCheck);
    if (!check)
        return;
    const bool record = m_accountRows.at(row).checked;
    if (check->checkState() == Qt::Unchecked && !record)
        check->setCheckState(Qt::Checked);
    else if (check->checkState() == Qt::Checked && record)
        check->setCheckState(Qt::Unchecked);
}

// ---- ratios --------------------------------------------------------------------------------

void TabWidgetAccountAccount::multiplierValueChanged(QDoubleSpinBox *box, qint64 accountId, double d)
{
    if (QLineEdit *edit = box->findChild<QLineEdit *>())
        edit->deselect();
    const int row = rowOfAccountId(accountId);
    if (row < 0)
        return;
    const int ratio = qRound(d * 100);
    // The box of a refused ratio goes down to "——", which is no ratio to store.
    if (ratio < 1)
        return;
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(accountId);
    const int base = td ? td->multiplier : -1;
    if (!hub->setAccountMultiplier(accountId, ratio))
        return;
    m_ratioUploader->queue(m_accountRows.at(row).account, ratio, base);
    // After a rebuild the account's row has a new box, made before this change was applied.
    auto *current = qobject_cast<QDoubleSpinBox *>(ui->tableUserAccount->cellWidget(row, ColRatio));
    if (current && current != box) {
        const QSignalBlocker quiet(current);
        current->setValue(ratio / 100.0);
    }
}

void TabWidgetAccountAccount::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_ratioTimerId)
        return;
    m_ratioUploader->tick();
}

void TabWidgetAccountAccount::clearPendingRatios()
{
    if (m_ratioUploader->pending().isEmpty() && !m_ratioUploader->isUploading() && m_ratioUploader->refused().isEmpty())
        return;
    QList<MRVHttpAccount> lost;
    {
        // Input stays locked until the user centre has answered.
        LoadingGuard loading(this);
        lost = m_ratioUploader->flush();
    }
    if (lost.isEmpty())
        return;
    // The next login loads the ratios the user centre has: the user must know which are older.
    MRVMessageBox::critical(tr("上传账户倍率"),
                            tr("以下账户的倍率未能保存到用户中心：") + MRVTraderDataManager::joinedNames(lost));
}

// ---- marks ---------------------------------------------------------------------------------

void TabWidgetAccountAccount::setRowBackgroundColor(int row, const QColor &colour)
{
    MRVTableSetup::paintRow(ui->tableUserAccount, row, colour, {ColRatio});
}

void TabWidgetAccountAccount::clearRowMarks()
{
    for (int row : qAsConst(m_markedRows))
        setRowBackgroundColor(row, MRVTableSetup::clearColour());
    m_markedRows.clear();
}

void TabWidgetAccountAccount::markSelectedRow(int row)
{
    markRows({row});
}

void TabWidgetAccountAccount::markRows(const QList<int> &rows)
{
    for (int row : qAsConst(m_markedRows)) {
        if (!rows.contains(row))
            setRowBackgroundColor(row, MRVTableSetup::clearColour());
    }
    for (int row : rows) {
        if (!m_markedRows.contains(row))
            setRowBackgroundColor(row, MRVTableSetup::markColour());
    }
    m_markedRows = rows;
}

// Both reactions to the table's selection, the positions tab's first.
void TabWidgetAccountAccount::connectSelection()
{
    connect(ui->tableUserAccount, &QTableWidget::itemSelectionChanged, this,
            &TabWidgetAccountAccount::tableItemSelectionChangedSlot);
    connect(ui->tableUserAccount, &QTableWidget::itemSelectionChanged, this,
            &TabWidgetAccountAccount::combinationPositionTableItemSelectionChangedSlot);
}

void TabWidgetAccountAccount::disconnectSelection()
{
    disconnect(ui->tableUserAccount, &QTableWidget::itemSelectionChanged, this,
               &TabWidgetAccountAccount::tableItemSelectionChangedSlot);
    disconnect(ui->tableUserAccount, &QTableWidget::itemSelectionChanged, this,
               &TabWidgetAccountAccount::combinationPositionTableItemSelectionChangedSlot);
}

void TabWidgetAccountAccount::tableItemSelectionChangedSlot()
{
    const QList<QTableWidgetItem *> items = ui->tableUserAccount->selectedItems();
    if (items.isEmpty()) {
        clearRowMarks();
        if (m_positionTab)
            m_positionTab->highlightAccountPositions({});
        return;
    }
    const int row = items.last()->row();
    markSelectedRow(row);
    if (m_positionTab)
        m_positionTab->highlightAccountPositions({getAccountAt(row)});
}

void TabWidgetAccountAccount::highlightPositionAccounts(const AccountDetailPosition::PositionTableData &data)
{
    if (data.m_accountItems.isEmpty() || data.m_instrumentID.isEmpty()) {
        clearRowMarks();
    } else {
        QList<int> rows;
        for (const auto &item : data.m_accountItems)
            rows << rowOfAccountId(item.m_accountID);
        markRows(rows);
    }
    // Clearing the own selection must not undo the marks just painted.
    disconnectSelection();
    ui->tableUserAccount->setCurrentItem(nullptr);
    connectSelection();
}

void TabWidgetAccountAccount::combinationPositionTableItemSelectionChangedSlot()
{
    const QList<QTableWidgetItem *> items = ui->tableUserAccount->selectedItems();
    if (items.isEmpty()) {
        clearRowMarks();
        if (m_combinationPositionTab)
            m_combinationPositionTab->highlightAccountPositions({});
        return;
    }
    const int row = items.last()->row();
    markSelectedRow(row);
    if (m_combinationPositionTab)
        m_combinationPositionTab->highlightAccountPositions({getAccountAt(row)});
}

void TabWidgetAccountAccount::highlightCombinationPositionAccounts(const MRVInvestorCombinationPositionModel &data)
{
    const int row = data.instrumentId.isEmpty() ? -1 : rowOfAccountId(data.accountId);
    if (row < 0)
        clearRowMarks();
    else
        markRows({row});
    // Clearing the own selection must not undo the marks just painted.
    disconnectSelection();
    ui->tableUserAccount->setCurrentItem(nullptr);
    connectSelection();
}

// ---- context menu --------------------------------------------------------------------------

void TabWidgetAccountAccount::updateMenuFor(int row)
{
    const MRVHttpAccount account = getAccountAt(row);
    const MRVTraderDataManager::TraderData *td =
        row >= 0 ? MRVTraderDataManager::getInstance()->findTraderDataByAccountID(account.id) : nullptr;
    const MenuState s = menuState(td ? int(td->status) : -1, m_loginType, MRVUserManager::instance()->getUserId(),
                                  account.road());
    m_startAction->setEnabled(s.start);
    m_stopAction->setEnabled(menuStops(s.stop, td, account));
    m_settlementAction->setEnabled(s.settlement);
    m_deleteAction->setEnabled(s.deleteAccount);
    m_editAction->setEnabled(s.edit);
    m_newAccountAction->setEnabled(s.newAccount);
    m_cloudRiskAction->setVisible(s.cloudRiskVisible);
    m_cloudRiskAction->setEnabled(true);
}

void TabWidgetAccountAccount::userAccountContextMenuRequestedSlot(QPoint pos)
{
    Q_UNUSED(pos)
    const int row = firstSelectedRow();
    if (row < 0)
        return;
    updateMenuFor(row);
    m_menu->exec(QCursor::pos());
}

void TabWidgetAccountAccount::holdMenuAccount()
{
    // A push or a group change may rebuild the rows while a menu is open: its entries act on the
    // account chosen when it opened, by id, not on whatever row that index holds by then.
    m_menuAccountId = accountIdOfTableRow(firstSelectedRow());
}

void TabWidgetAccountAccount::releaseMenuAccount()
{
    // An entry is triggered after its menu hid, in the same turn: the account is let go after it.
    QMetaObject::invokeMethod(this, [this] { m_menuAccountId = 0; }, Qt::QueuedConnection);
}

// ---- start and stop ------------------------------------------------------------------------

bool TabWidgetAccountAccount::refuseStartInLogoutWindow()
{
    if (MRVAutoLoginLogoutManager::getInstance()->getState() != 1)
        return false;
    MRVMessageBox::warning(tr("无法启动"), tr("当前时间段禁止启动账户"));
    addLog(LogInfo, tr("当前时间段禁止启动账户"));
    return true;
}

void TabWidgetAccountAccount::report(Operation op, const MRVAccountCommandResult &result)
{
    const bool local = result.road == MRVAccountRoad::Local;
    const ReportTexts texts = local ? (isStart(op) ? localStart : localStop) : cloudTexts(op);
    // A cloud start also names the accounts whose custom broker nobody knows: their start never began,
    // and the log view says why.
    if (!result.missingBrokerAccounts.isEmpty())
        addLog(LogError, tr("用户%1以下账户的自定义交易服务器已不存在，无法启动，请重新选择交易服务器：%2")
                             .arg(userName(), MRVTraderDataManager::joinedNames(result.missingBrokerAccounts)));
    QList<MRVHttpAccount> failed = result.failedAccounts + result.missingBrokerAccounts;
    if (failed.isEmpty()) {
        if (result.code < 0)
            addLog(LogError, tr(texts.noResult).arg(userName()));
        return;
    }
    const QString list = MRVTraderDataManager::joinedNames(failed);
    // The cloud road has one failure line; the local one tells some from all.
    if (!local || result.code == 1)
        addLog(LogError, tr(texts.partial).arg(userName(), list));
    else if (result.code == 2)
        addLog(LogError, tr(texts.total).arg(userName(), list));
    // Other accounts may still be starting: the box leaves the trader's stop, logout and exit free.
    MRVMessageBox::criticalNotice(window(), tr(texts.title), tr(texts.prefix) + list);
}

void TabWidgetAccountAccount::sendStartStop(Operation op, bool start, const QList<MRVHttpAccount> &requested)
{
    QList<MRVHttpAccount> accounts = requested;
    if (start) {
        QList<MRVHttpAccount> twins;
        accounts = MRVTraderDataManager::getInstance()->withoutSecondRecords(requested, &twins);
        if (!twins.isEmpty()) {
            MRVMessageBox::critical(tr("启动账户"),
                                    tr("以下账户与已启动或一同启动的账户是同一资金账户，未启动：")
                                        + MRVTraderDataManager::joinedNames(twins));
        }
        if (accounts.isEmpty())
            return;
    }
    // The cloud road first, then the local one; an account of no road goes the cloud way, where the
    // trader manager refuses it.
    const QList<MRVHttpAccount> local = MRVAccountCommands::onRoad(accounts, MRVAccountRoad::Local);
    QList<MRVHttpAccount> cloud;
    for (const MRVHttpAccount &a : accounts) {
        if (a.road() != MRVAccountRoad::Local)
            cloud << a;
    }
    // The user's own choice, kept for the next login whatever the starts and stops come to.
    if (start)
        MRVUserSettingManager::instance()->addActiveAccounts(accounts);
    else
        MRVUserSettingManager::instance()->removeActiveAccounts(accounts);
    auto handler = [this, op](const MRVAccountCommandResult &result) { report(op, result); };
    for (const auto &part : {qMakePair(MRVAccountRoad::Cloud, cloud), qMakePair(MRVAccountRoad::Local, local)}) {
        if (part.second.isEmpty())
            continue;
        MRVAccountCommands *road = MRVAccountCommands::forRoad(part.first);
        if (start)
            road->startAccounts(part.second, this, handler);
        else
            road->stopAccounts(part.second, this, handler);
    }
}

void TabWidgetAccountAccount::traderStartActionTriggeredSlot(bool checked)
{
    Q_UNUSED(checked)
    if (refuseStartInLogoutWindow())
        return;
    const int row = actionRow();
    if (row < 0) {
        MRVMessageBox::warning(tr("启动账户"), tr("未选中启动对象"));
        return;
    }
    const MRVHttpAccount account = getAccountAt(row);
    const MRVTraderDataManager::TraderData *td =
        MRVTraderDataManager::getInstance()->findTraderDataByAccountID(account.id);
    if (!menuState(td ? int(td->status) : -1, m_loginType, 0, account.road()).start) {
        MRVMessageBox::critical(tr("启动账户"), tr("当前账户状态无法启动"));
        return;
    }
    addLog(LogInfo, tr("用户%1进行账户启动，启动的账户名为%2").arg(userName(), account.accountName));
    if (!MRVAccountCommands::forAccount(account)) {
        MRVMessageBox::critical(tr("启动账户"), tr("以下账户启动方法未知：") + account.accountName);
        return;
    }
    sendStartStop(Operation::MenuStart, true, {account});
}

void TabWidgetAccountAccount::traderStopActionTriggeredSlot(bool checked)
{
    Q_UNUSED(checked)
    const int row = actionRow();
    if (row < 0) {
        MRVMessageBox::warning(tr("停止账户"), tr("未选中停止对象"));
        return;
    }
    const MRVHttpAccount account = getAccountAt(row);
    const MRVTraderDataManager::TraderData *td =
        MRVTraderDataManager::getInstance()->findTraderDataByAccountID(account.id);
    if (!menuStops(menuState(td ? int(td->status) : -1, m_loginType, 0, account.road()).stop, td, account)) {
        MRVMessageBox::critical(tr("停止账户"), tr("当前账户状态无法停止"));
        return;
    }
    addLog(LogInfo, tr("用户%1进行账户停止，停止的账户名为%2").arg(userName(), account.accountName));
    if (!MRVAccountCommands::forAccount(account)) {
        MRVMessageBox::critical(tr("停止账户"), tr("以下账户停止方法未知：") + account.accountName);
        return;
    }
    sendStartStop(Operation::MenuStop, false, {account});
}

void TabWidgetAccountAccount::runBulk(Operation op)
{
    const bool start = isStart(op);
    if (start && refuseStartInLogoutWindow())
        return;
    const bool checkedOnly = op == Operation::StartChecked || op == Operation::StopChecked;
    QList<MRVHttpAccount> accounts;
    QList<MRVHttpAccount> named;
    for (const AccountTableRow &r : qAsConst(m_accountRows)) {
        if (checkedOnly && !r.checked)
            continue;
        named << r.account;
        if (start ? startable(r.status) : runningForBulkStop(r.status) || reconnecting(r.account))
            accounts << r.account;
    }
    // A stop of all (or of the ticked) is the user's word for accounts already stopped too, say by
    // the automatic logout or a dropped link: none of them starts again at the next login, and the
    // user's next start of one is no return from an outage.
    if (!start) {
        MRVUserSettingManager::instance()->removeActiveAccounts(named);
        const MRVAccountLinkNotice::Batch reports;
        for (const MRVHttpAccount &a : qAsConst(named))
            MRVAccountLinkNotice::linkStopped(QString::number(a.id));
        // A start under way (a paced "全部启动") ends for every account the stop names, not only
        // for those already running: the roads leave out what a stop named after their start
        // began, and say so in the start's report. The others' stop is no request to report on.
        QSet<qint64> running;
        for (const MRVHttpAccount &a : qAsConst(accounts))
            running.insert(a.id);
        QList<MRVHttpAccount> notRunning;
        for (const MRVHttpAccount &a : qAsConst(named)) {
            if (!running.contains(a.id))
                notRunning << a;
        }
        MRVAccountCommands::forEachRoad(notRunning, [](MRVAccountCommands *road, const QList<MRVHttpAccount> &some) {
            road->stopAccounts(some, nullptr, {});
        });
    }
    if (accounts.isEmpty()) {
        switch (op) {
        case Operation::StartAll:
            MRVMessageBox::critical(tr("启动账户"), tr("没有需要启动的账户"));
            break;
        case Operation::StopAll:
            MRVMessageBox::critical(tr("停止账户"), tr("没有需要停止的账户"));
            break;
        case Operation::StartChecked:
            MRVMessageBox::critical(tr("启动选中账户"), tr("没有需要启动的选中账户"));
            break;
        default:
            MRVMessageBox::critical(tr("停止选中账户"), tr("没有需要停止的选中账户"));
            break;
        }
        return;
    }
    sendStartStop(op, start, accounts);
}

void TabWidgetAccountAccount::startAllAccounts()
{
    runBulk(Operation::StartAll);
}

void TabWidgetAccountAccount::stopAllAccounts()
{
    runBulk(Operation::StopAll);
}

void TabWidgetAccountAccount::startSelectedAccounts()
{
    runBulk(Operation::StartChecked);
}

void TabWidgetAccountAccount::stopSelectedAccounts()
{
    runBulk(Operation::StopChecked);
}

// ---- settlement statements -----------------------------------------------------------------

bool TabWidgetAccountAccount::sendSettlementQuery(const MRVHttpAccount &account, QuerySettlementInfoType type,
                                                  const QString &date, bool logFailure)
{
    if (!m_settlementDialog)
        return false;
    // The previous account's statement goes whatever happens: it is not the one asked for.
    m_settlementDialog->expectStatement(account.id);
    MRVAccountCommands *road = MRVAccountCommands::forAccount(account);
    if (!road) {
        MRVMessageBox::warning(tr("查询结算信息"), tr("账户%1的交易方式未知，无法查询结算信息").arg(account.accountName));
        return false;
    }
    road->querySettlementInfo(QString::number(account.id), type, date, m_settlementDialog,
                              m_settlementDialog->answerHandler(account.id, logFailure));
    return true;
}

void TabWidgetAccountAccount::querySettlementInfo(const QString &tradingDay, int type)
{
    const QuerySettlementInfoType kind = type == 1 ? QuerySettlementInfoMonthly : QuerySettlementInfoDaily;
    const QString date = kind == QuerySettlementInfoMonthly ? tradingDay.left(6) : tradingDay;
    const int loginType = MRVUserManager::instance()->getLoginType();
    if (loginType == 1) {
        const int row = firstSelectedRow();
        if (row < 0) {
            MRVMessageBox::warning(tr("选中账户"), tr("请至少选中一个账户"));
            return;
        }
        sendSettlementQuery(getAccountAt(row), kind, date, false);
    } else if (loginType == 0) {
        // The single-account login asks for its one account; its cloud statements are not shown there.
        if (m_accountRows.isEmpty() || m_accountRows.first().account.road() != MRVAccountRoad::Local)
            return;
        sendSettlementQuery(m_accountRows.first().account, kind, date, false);
    }
}

void TabWidgetAccountAccount::SettlementInfoTriggeredSlot(bool checked)
{
    Q_UNUSED(checked)
    const int row = actionRow();
    if (row < 0) {
        MRVMessageBox::warning(tr("选中账户"), tr("请至少选中一个账户"));
        return;
    }
    if (!m_settlementDialog)
        m_settlementDialog = new SettlementInfoDetail(this, this);
    if (sendSettlementQuery(getAccountAt(row), QuerySettlementInfoPlain, QString(), true))
        m_settlementDialog->exec();
}

// ---- account maintenance -------------------------------------------------------------------

bool TabWidgetAccountAccount::canDeleteRow(int row) const
{
    if (row < 0 || row >= m_accountRows.size())
        return false;
    const MRVHttpAccount account = getAccountAt(row);
    const MRVTraderDataManager::TraderData *td =
        MRVTraderDataManager::getInstance()->findTraderDataByAccountID(account.id);
    return menuState(td ? int(td->status) : -1, m_loginType, 0, account.road()).deleteAccount;
}

void TabWidgetAccountAccount::traderDeleteActionTriggeredSlot(bool checked)
{
    Q_UNUSED(checked)
    const int row = actionRow();
    if (row < 0) {
        MRVMessageBox::warning(tr("删除账户"), tr("未选中删除对象"));
        return;
    }
    if (!canDeleteRow(row)) {
        MRVMessageBox::critical(tr("删除账户"), tr("当前账户状态无法删除"));
        return;
    }
    const MRVHttpAccount account = getAccountAt(row);
    if (!MRVMessageBox::confirmYesNo(tr("删除"), tr("确定要删除该账户吗?")))
        return;
    addLog(LogInfo, tr("用户%1进行账户删除，删除的账户名为%2").arg(userName(), account.accountName));
    // The user centre first: an account it refuses to delete, or whose delete got no answer, still
    // exists and stays in the hub and the table. Input stays locked while the call waits: the table
    // must not change under it.
    MRVHttpTimeCondOrderRuleListResult result;
    bool gone = false;
    {
        LoadingGuard loading(this);
        result = MRVHttpUserCenter::deleteAccount(account.id, token());
        // A delete whose answer went astray (or an earlier one that did) may have been done: the
        // stored accounts tell.
        if (!result.isSuccess()) {
            const MRVHttpAccountListResult stored =
                MRVHttpUserCenter::getAccount(QString::number(MRVUserManager::instance()->getUserId()), token());
            gone = stored.isSuccess()
                && std::none_of(stored.data.begin(), stored.data.end(),
                                [&account](const MRVHttpAccount &a) { return a.id == account.id; });
        }
    }
    if (!result.isSuccess() && !gone) {
        // The user centre still holds the account: its queued ratio goes up as ever.
        reportDeleteFailure(result, tr("删除账户"), tr("用户%1删除账户失败。%2"), tr("用户%1删除账户失败。"));
        return;
    }
    // The hub's change signal rebuilds the table without the account.
    if (!MRVTraderDataManager::getInstance()->removeAccount(account)) {
        addLog(LogError, tr("用户%1删除账户失败，无法删除选中对象:%2").arg(userName(), account.accountName));
        MRVMessageBox::critical(tr("删除账户"), tr("无法删除选中对象"));
        return;
    }
    // Only now is the account gone: a ratio of it would be refused.
    m_ratioUploader->forget(account.id);
    addLog(LogInfo, tr("用户%1删除账户成功").arg(userName()));
    MRVMessageBox::information(tr("删除账户"), tr("账户删除成功"));
    // The user centre dropped the account's time-conditional rules with it.
    if (!result.data.isEmpty())
        emit NotifyFlushTimeCondTabSingna(result.data);
    deleteAccountLinks(account);
}

void TabWidgetAccountAccount::deleteAccountLinks(const MRVHttpAccount &account)
{
    MRVUserAccountAndGroupManager *links = MRVUserAccountAndGroupManager::instance();
    QList<MRVAccountAndGroupField> doomed;
    for (const MRVAccountAndGroupField &link : links->getAccountAndGroupFieldList()) {
        if (link.accountId == account.id)
            doomed << link;
    }
    // A failed link stays in the cache and the user centre; the next one is still tried.
    for (const MRVAccountAndGroupField &link : qAsConst(doomed)) {
        MRVHttpResult result;
        {
            LoadingGuard loading(this);
            result = MRVHttpAccountGroup::deleteAccountAndGroup(link, token(), MRVHttpAccountGroup::DeleteById);
        }
        if (!result.isSuccess()) {
            reportDeleteFailure(result, tr("删除账户组名称和账户关联域"), tr("用户%1删除账户组名称和账户关联域时失败。%2"),
                                tr("用户%1删除账户组名称和账户关联域失败。"));
            continue;
        }
        links->deleteAccountAndGroupField(link.id);
    }
    // Only the view on show ends, and only once its group has no account left; another group
    // losing its last link renames nothing.
    if (m_viewGroupId != 0 && !groupHasLinks(m_viewGroupId))
        showAllAccounts(Ticks::HubTicks);
}

void TabWidgetAccountAccount::traderEditActionTriggeredSlot(bool checked)
{
    Q_UNUSED(checked)
    const int row = actionRow();
    if (row < 0) {
        MRVMessageBox::warning(tr("编辑账户"), tr("未选中编辑对象"));
        return;
    }
    if (!canEditRow(row)) {
        MRVMessageBox::critical(tr("编辑账户"), tr("当前账户状态无法编辑"));
        return;
    }
    const MRVHttpAccount account = getAccountAt(row);
    addLog(LogInfo, tr("用户%1进行账户编辑，编辑的账户名为%2").arg(userName(), account.accountName));
    // The dialog stores the change in the user centre and the hub itself.
    AccountInputDialog dialog(MRVRelayServerManager::instance()->getRelayServers(), account, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    addLog(LogInfo, tr("用户%1进行账户编辑成功").arg(userName()));
    MRVMessageBox::information(tr("编辑账户"), tr("修改成功"));
}

void TabWidgetAccountAccount::newAccountTriggered()
{
    AccountInputDialog::runAdd(this);
}

void TabWidgetAccountAccount::cloudRiskTriggered()
{
    const int row = actionRow();
    if (row < 0) {
        MRVMessageBox::warning(tr("加载风控规则"), tr("未选中加载对象"));
        return;
    }
    const MRVHttpAccount account = getAccountAt(row);
    // Only a read that succeeded tells an account without risk data: the form for new data would add
    // a second record beside one a failed read did not bring.
    QList<MRVRiskAccountData> records;
    if (!RiskAccountActions::readRiskAccountData(this, account.id, tr("加载风控规则"), &records))
        return;
    const QList<MRVMasterDataManager::RiskCategoryInfo> categories =
        MRVMasterDataManager::instance()->getRiskCategories();
    const std::unique_ptr<RiskApplyMainDialog> dialog(
        records.isEmpty() ? new RiskApplyMainDialog(account, categories, this)
                          : new RiskApplyMainDialog(account, records.first(), categories, this));
    dialog->exec();
}

void TabWidgetAccountAccount::traderRiskDataTriggerSlot(bool checked)
{
    Q_UNUSED(checked)
    const int row = actionRow();
    const MRVHttpAccount account = getAccountAt(row);
    RiskAccountActions::editRiskData(this, row < 0 ? nullptr : &account);
}

// ---- account groups ------------------------------------------------------------------------

void TabWidgetAccountAccount::rebuildGroupPool(QMenu *menu, QList<QAction *> *pool, GroupSlot slot)
{
    const QList<MRVAccountGroupField> groups = MRVUserAccountGroupManager::instance()->getAccountGroupFieldList();
    while (pool->size() < groups.size()) {
        auto *action = new QAction(this);
        connect(action, &QAction::triggered, this, slot);
        menu->addAction(action);
        pool->append(action);
    }
    for (int i = 0; i < pool->size(); ++i) {
        QAction *action = pool->at(i);
        const bool used = i < groups.size();
        action->setText(used ? literalText(groups.at(i).accountGroupName) : QString());
        action->setData(used ? QVariant::fromValue(groups.at(i)) : QVariant());
        action->setVisible(used);
        action->setEnabled(used);
    }
}

MRVAccountGroupField TabWidgetAccountAccount::groupOf(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    return action ? action->data().value<MRVAccountGroupField>() : MRVAccountGroupField();
}

void TabWidgetAccountAccount::setAccountTabTitle(const QString &text)
{
    if (m_mainWindow)
        m_mainWindow->setAccountTabTitle(text);
}

void TabWidgetAccountAccount::setGroupView(qint64 groupId)
{
    m_viewGroupId = groupId;
    const bool on = groupId != 0;
    m_leaveGroupAction->setEnabled(on);
    m_removeFromGroupAction->setEnabled(on);
    m_deleteAction->setEnabled(!on);
}

void TabWidgetAccountAccount::showAllAccounts(Ticks ticks)
{
    setGroupView(0);
    rebuildRows(MRVTraderDataManager::getInstance()->getAllAccounts(), ticks);
    setAccountTabTitle(FuturesRurezar::accountTabTitle());
}

void TabWidgetAccountAccount::resetGroupView()
{
    // The next user starts from all of the accounts, under the plain title. Only a group view
    // renames the tab: after a single-account login the account tab is gone from the window.
    m_shownGroup = MRVAccountGroupField();
    if (m_viewGroupId == 0)
        return;
    setGroupView(0);
    setAccountTabTitle(FuturesRurezar::accountTabTitle());
}

void TabWidgetAccountAccount::accountGroupMenuItemTriggered(bool checked)
{
    Q_UNUSED(checked)
    const int row = actionRow();
    if (row < 0) {
        MRVMessageBox::warning(tr("加入账户组"), tr("未选中要加入账户组的账户"));
        return;
    }
    const MRVHttpAccount account = getAccountAt(row);
    const MRVAccountGroupField group = groupOf(sender());
    if (account.id <= 0 || group.accountGroupName.isEmpty())
        return;
    MRVUserAccountAndGroupManager *links = MRVUserAccountAndGroupManager::instance();
    for (const MRVAccountAndGroupField &link : links->getAccountAndGroupFieldList()) {
        if (link.accountId == account.id && link.accountGroupId == group.id) {
            MRVMessageBox::warning(tr("加入账户组"), tr("账户已在此账户组内，请勿重复添加。"));
            return;
        }
    }
    MRVAccountAndGroupField link;
    link.userId = MRVUserManager::instance()->getUserId();
    link.accountId = account.id;
    link.accountGroupId = group.id;
    link.accountName = account.accountName;
    link.accountGroupName = group.accountGroupName;
    link.valid = 1;
    const auto asked = MRVLedgerAdd::add(this, MRVUserAccountAndGroupManager::addPath(), link, tr("加入账户组"),
                                         tr("上次把此账户加入账户组没有收到用户中心的答复，现在还没有保存，但稍后仍可能保存。"
                                            "再次加入，它可能保存两次。仍要再次加入吗？"));
    if (!asked)
        return;
    const MRVWriteLedger::Added<MRVAccountAndGroupField> &added = *asked;
    if (added.outcome == MRVWriteLedger::Unreadable) {
        MRVMessageBox::critical(tr("加入账户组出错"), tr("无法确认上次加入账户组是否已经保存，请稍后再试"));
        return;
    }
    // Unsure: the next add of the link reads the stored links first.
    if (!added.isStored()) {
        MRVMessageBox::critical(tr("加入账户组出错"),
                                MRVLedgerAdd::notStoredText(
                                    added, tr("账户%1加入“%2”").arg(account.accountName, group.accountGroupName)));
        return;
    }
    MRVHttpAccountAndGroupResult result;
    static_cast<MRVHttpResult &>(result) = added.head;
    result.link = added.stored;
    links->addAccountAndGroupField(result.link);
    MRVMessageBox::information(tr("加入账户组"), tr("成功"));
}

void TabWidgetAccountAccount::entranceAccountGroupMenuItemTriggered(bool checked)
{
    Q_UNUSED(checked)
    const MRVAccountGroupField group = groupOf(sender());
    if (group.accountGroupName.isEmpty())
        return;
    QSet<qint64> ids;
    for (const MRVAccountAndGroupField &link : MRVUserAccountAndGroupManager::instance()->getAccountAndGroupFieldList()) {
        if (link.accountGroupId == group.id)
            ids.insert(link.accountId);
    }
    if (ids.isEmpty())
        return;
    setGroupView(group.id);
    setAccountTabTitle(literalText(group.accountGroupName));
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QList<MRVHttpAccount> shown;
    for (const MRVHttpAccount &a : hub->getAllAccounts()) {
        const bool member = ids.contains(a.id);
        hub->setAccountChecked(a, member);
        if (member)
            shown << a;
    }
    rebuildRows(shown, Ticks::TickAll);
    m_shownGroup = group;
}

void TabWidgetAccountAccount::leaveGroupTriggered()
{
    showAllAccounts(Ticks::TickAll);
    m_shownGroup = MRVAccountGroupField();
}

void TabWidgetAccountAccount::removeFromGroupTriggered()
{
    if (m_shownGroup.accountGroupName.isEmpty())
        return;
    const int row = actionRow();
    if (row < 0) {
        MRVMessageBox::warning(tr("从账户组移除账户"), tr("请选中要移除的账户"));
        return;
    }
    const MRVHttpAccount account = getAccountAt(row);
    if (!MRVMessageBox::confirmYesNo(tr("移除"), tr("确定要移除该账户吗?")))
        return;
    addLog(LogInfo, tr("用户%1进行账户从账户组移除，移除的账户名为%2").arg(userName(), account.accountName));
    MRVUserAccountAndGroupManager *links = MRVUserAccountAndGroupManager::instance();
    MRVAccountAndGroupField link;
    for (const MRVAccountAndGroupField &l : links->getAccountAndGroupFieldList()) {
        if (l.accountId == account.id && l.accountGroupId == m_shownGroup.id) {
            link = l;
            break;
        }
    }
    if (link.id == 0)
        return;
    MRVHttpResult result;
    {
        LoadingGuard loading(this);
        result = MRVHttpAccountGroup::deleteAccountAndGroup(link, token(), MRVHttpAccountGroup::DeleteById);
    }
    if (!result.isSuccess()) {
        MRVMessageBox::critical(tr("移除账户组中的一条账户错误"), MRVHttpResultText::failureText(result));
        return;
    }
    MRVMessageBox::information(tr("移除账户组中的一条账户"), tr("移除成功"));
    MRVTraderDataManager::getInstance()->setAccountChecked(account, false);
    if (!links->deleteAccountAndGroupField(link.id))
        return;
    const int at = rowOfAccountId(account.id);
    if (at >= 0) {
        QList<AccountTableRow> rows = m_accountRows;
        rows.removeAt(at);
        setAccountRows(rows);
    }
    if (m_accountRows.isEmpty()) {
        // The group is empty now: all accounts again, the shown group kept.
        showAllAccounts(Ticks::HubTicks);
        return;
    }
    QList<MRVHttpAccount> remaining;
    for (const AccountTableRow &r : qAsConst(m_accountRows))
        remaining << r.account;
    rebuildRows(remaining, Ticks::KeepTicks);
}

void TabWidgetAccountAccount::newGroupTriggered()
{
    NewAccountGroup::runAdd(this);
}

void TabWidgetAccountAccount::deleteAccountGroupMenuItemTriggered(bool checked)
{
    Q_UNUSED(checked)
    const MRVAccountGroupField group = groupOf(sender());
    if (group.accountGroupName.isEmpty())
        return;
    if (!MRVMessageBox::confirmYesNo(tr("删除"), tr("确定要删除该账户组名称吗?")))
        return;
    addLog(LogInfo, tr("用户%1进行账户删除，删除的账户组名称为%2").arg(userName(), group.accountGroupName));
    MRVHttpResult result;
    {
        LoadingGuard loading(this);
        result = MRVHttpAccountGroup::deleteAccountGroup(group.id, token());
    }
    if (!result.isSuccess()) {
        MRVMessageBox::critical(tr("删除账户组名称错误"), MRVHttpResultText::failureText(result));
        return;
    }
    if (m_shownGroup.id == group.id)
        m_shownGroup = MRVAccountGroupField();
    // A view of a group that is gone ends at once, before its links leave the cache.
    if (m_viewGroupId == group.id)
        showAllAccounts(Ticks::HubTicks);
    MRVUserAccountGroupManager::instance()->deleteAccountGroupField(group);
    if (groupHasLinks(group.id)) {
        MRVHttpResult linkResult;
        bool linksGone = false;
        {
            LoadingGuard loading(this);
            linksGone = MRVUserAccountAndGroupManager::instance()->deleteAccountAndGroupFieldByGroupId(
                group.id, token(), &linkResult);
        }
        // The links the user centre kept stay in the cache too; no success follows the failure.
        if (!linksGone) {
            MRVMessageBox::critical(tr("删除账户组名称关联账户域时错误"), MRVHttpResultText::failureText(linkResult));
            return;
        }
        MRVMessageBox::information(tr("删除账户组名称"), tr("删除删除账户组名称成功"));
    }
    MRVMessageBox::information(tr("删除账户组名称"), tr("成功"));
}
