/*
 * Keeps each account's orders in per-account records and shows those of the checked accounts in a
 * table, under a filter for all, working or cancelled orders. The hub's callbacks change the
 * record first; the old and new copy of the order then decide whether one row changes or the rows
 * are rebuilt. Cancels start from a copy of the selected row, are judged once more and go out
 * through the account's command port. Unfinished cloud orders can be written to a CSV file, and
 * such a file is read back, checked line by line and placed through one fan-out per hedge flag.
 */
#include "form/detail/accountdetailorder.h"

#include "model/mrvorderstate.h"

#include "custom/itemdelegate.h"
#include "custom/mrvtablesetup.h"
#include "form/shell/mrvfilechooser.h"
#include "custom/mrvmessagebox.h"
#include "manager/mrvaccountcommands.h"
#include "quote/mrvinstrumentresolver.h"
#include "service/mrvlogmanager.h"
#include "service/mrvordergroupmanager.h"
#include "util/mrvcustomnosequencer.h"
#include "model/mrvlogmanagerdata.h"
#include "model/mrvorderstate.h"
#include "util/mrvlogging.h"
#include "util/mrvstringutil.h"

#include "ui_accountdetailorder.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QSet>
#include <QTableWidget>

#include <algorithm>

namespace {

// The cells are matched to these headings by position alone: orderCells returns its 16 values in
// this same order, so a column added, removed or moved here needs the same change there.
QVector<MRVTableColumn> columns()
{
    return {{QStringLiteral("时间"), 80},    {QStringLiteral("品种"), 80},   {QStringLiteral("合约"), 100},
            {QStringLiteral("状态"), 80},    {QStringLiteral("买卖"), 50},   {QStringLiteral("开平"), 50},
            {QStringLiteral("委托价"), 100}, {QStringLiteral("委托量"), 50}, {QStringLiteral("可撤"), 50},
            {QStringLiteral("已成交"), 50},  {QStringLiteral("已撤单"), 50}, {QStringLiteral("成交价"), 100},
            {QStringLiteral("投保"), 70},    {QStringLiteral("预止损"), 100}, {QStringLiteral("sysid"), 150},
            {QStringLiteral("账号"), 100}};
}

} // namespace

AccountDetailOrder::AccountDetailOrder(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::AccountDetailOrder>())
{
    ui->setupUi(this);
    // setChecked does not emit clicked, the signal the filter buttons are connected to, so the
    // filter member is set by hand to agree with the button.
    ui->rdoAllOrder->setChecked(true);
    m_orderFilter = AllOrders;

    QTableWidget *table = ui->tableAccountOrder;
    MRVTableSetup::setUp(table, columns());
    // Whole rows are selected here and painted in the selection colour, not kept in their own.
    if (auto *delegate = qobject_cast<ItemDelegate *>(table->itemDelegate()))
        delegate->setUseBackgroundAsHighlight(false);
    table->setStyleSheet(QStringLiteral("selection-background-color:  rgb(255, 153, 51);"));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Without this policy the table does not emit customContextMenuRequested, and the cancel menu
    // would not open.
    table->setContextMenuPolicy(Qt::CustomContextMenu);

    // The menu and both actions are children of the table, which deletes them with itself.
    m_menu = new QMenu(table);
    m_cancelAction = new QAction(tr("撤单"), table);
    m_cancelBatchAction = new QAction(tr("同批次撤单"), table);
    m_menu->addAction(m_cancelAction);
    m_menu->addAction(m_cancelBatchAction);

    // The first function turns a row into its cells, the second into its key. The key joins
    // account id and order id, because two accounts may hold the same order id: order 12 of
    // account 7 becomes "7/12".
    m_rowTable = std::make_unique<AccountDetailRowTable<OrderTableData>>(
        table, [](const OrderTableData &r) { return orderCells(r.order, r.accountName, r.accountId); },
        [](const OrderTableData &r) { return QString::number(r.accountId) + QLatin1Char('/') + r.order.m_orderID; });

    connect(table, &QTableWidget::itemSelectionChanged, this, &AccountDetailOrder::tableItemSelectionChangedSlot);
    connect(ui->rdoAllOrder, &QRadioButton::clicked, this, [this] { setFilter(AllOrders); });
    connect(ui->rdoActiveOrder, &QRadioButton::clicked, this, [this] { setFilter(WorkingOrders); });
    connect(ui->rdoCancelledOrder, &QRadioButton::clicked, this, [this] { setFilter(CancelledOrders); });
    connect(ui->btnOutputUnfinished, &QPushButton::clicked, this, &AccountDetailOrder::exportUnfinishedOrders);
    connect(ui->btnImportOrder, &QPushButton::clicked, this, &AccountDetailOrder::importOrderFile);
    connect(m_cancelAction, &QAction::triggered, this, &AccountDetailOrder::cancelOrderActionTriggeredSlot);
    connect(m_cancelBatchAction, &QAction::triggered, this,
            &AccountDetailOrder::cancelSameProductPriceOrderActionTriggeredSlot);
    connect(table, &QTableWidget::customContextMenuRequested, this, &AccountDetailOrder::orderTableMenuRequestedSlot);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    connect(hub, &MRVTraderDataManager::accountChanged, this, &AccountDetailOrder::accountChangedSlot);
    connect(hub, &MRVTraderDataManager::accountUpdated, this, &AccountDetailOrder::accountUpdatedSlot);
    connect(hub, &MRVTraderDataManager::liveChanged, this, &AccountDetailOrder::rebuildRows);
    // Registered last, because the listener callbacks write through m_rowTable and the widget's
    // table, which must both be ready by then.
    hub->addListener(this);
}

// Qt drops the signal connections of a destroyed object by itself, but the listener entry is a
// plain registration; left in place, the hub would call into a deleted widget.
AccountDetailOrder::~AccountDetailOrder()
{
    MRVTraderDataManager::getInstance()->removeListener(this);
}

QTableWidget *AccountDetailOrder::table() const
{
    return ui->tableAccountOrder;
}

// The one meaning of "working" for the filter and the cells: the order can still be cancelled on
// its account's road.
bool AccountDetailOrder::isWorking(const MRVOrderModel &order, qint64 accountId)
{
    return MRVAccountCommands::isCancellable(order, accountId);
}

// Builds the text of one row. The three volume cells come from two numbers: an order of 10 with 4
// left shows 6 filled, with 4 cancellable and 0 cancelled while it works; once its status is 3 the
// 4 move to the cancelled cell, and the cancellable cell shows "--" when the order can no longer
// be cancelled.
QStringList AccountDetailOrder::orderCells(const MRVOrderModel &order, const QString &accountName, qint64 accountId)
{
    const AccountDetailReference ref = AccountDetailReference::lookUp(order.m_instrumentCode);
    const bool working = isWorking(order, accountId);
    return {order.insertTime,
            ref.productName(),
            ref.instrumentCode(),
            MRVOrderState::statusText(order),
            order.m_directionType == 0 ? QStringLiteral("买") : QStringLiteral("卖"),
            MRVStringUtil::getOffsetText(order.m_offsetType),
            MRVOrderState::priceText(order, ref.decimals),
            QString::number(order.volumn),
            working ? QString::number(order.volumnLeft) : QStringLiteral("--"),
            QString::number(order.volumn - order.volumnLeft),
            order.orderStatus == 3 ? QString::number(order.volumnLeft) : QStringLiteral("0"),
            MRVStringUtil::formatDouble(order.averagePrice, ref.decimals),
            MRVStringUtil::getHedgeText(order.hedgeType),
            MRVStringUtil::formatDouble(order.stopPrice, ref.decimals),
            order.sysID,
            MRVTraderDataManager::getInstance()->shownAccountName(accountId, accountName)};
}

// The single test of whether the filter lets an order through. It is asked about old and new
// copies alike, so it must depend on the order and account passed in, not on what the table shows
// now.
bool AccountDetailOrder::admits(const MRVOrderModel &order, qint64 accountId) const
{
    switch (m_orderFilter) {
    case AllOrders: return true;
    case WorkingOrders: return isWorking(order, accountId);
    // The filter takes status 3 and 4 alike, though the cancelled-volume cell counts the remaining
    // lots for status 3 alone.
    case CancelledOrders: return order.orderStatus == 3 || order.orderStatus == 4;
    default: return false;
    }
}

bool AccountDetailOrder::addOrderToTableWidget(const MRVOrderModel &order, const QString &accountName, int row)
{
    AccountDetailRows::writeRow(ui->tableAccountOrder, row, orderCells(order, accountName, 0));
    return true;
}

// Builds the rows anew from the records, putting each order offered through admits. It is the way
// out for a change that a single row cannot express, such as another filter, another account
// selection or an order that enters the filter.
void AccountDetailOrder::rebuildRows()
{
    m_rowTable->rebuild(m_records.all(), &OrderDetailData::orders,
                        [this](const MRVOrderModel &o, const OrderDetailData &r) { return admits(o, r.account.id); });
}

// Brings the table in line with a record that has already been changed. oldOrder matters for
// ChangedOrder alone; the other kinds ignore it, and callers pass an empty order there.
void AccountDetailOrder::updateOrderTableWidget(int kind, const MRVOrderModel &order, OrderDetailData *record,
                                                const MRVOrderModel &oldOrder)
{
    switch (kind) {
    case Rebuild:
        rebuildRows();
        break;
    case NewOrder: {
        if (!admits(order, record->account.id))
            return;
        // The record appends a new order at its end, while the row goes to the top of its
        // account's block.
        m_rowTable->insertAtBlockTop({order, record->account.accountName, record->account.id});
        break;
    }
    case ChangedOrder: {
        const bool wasShown = admits(oldOrder, record->account.id);
        const bool shown = admits(order, record->account.id);
        // A shown order's row changes in place; one that comes into the filter takes its place in
        // record order through a rebuild.
        const OrderTableData row{order, record->account.accountName, record->account.id};
        const auto same = [&order](const OrderTableData &r) { return r.order.m_orderID == order.m_orderID; };
        // Under the working filter, an order whose last lots fill was shown and no longer is, so
        // null is passed in place of a row. If the block reports that it replaced nothing, the
        // rebuild below takes over.
        if (wasShown && m_rowTable->replaceInBlock(record->account.id, same, shown ? &row : nullptr))
            break;
        // An order outside the filter both before and after the change has no row, so the table is
        // left alone.
        if (wasShown || shown)
            rebuildRows();
        break;
    }
    default:
        break;
    }
}

void AccountDetailOrder::setFilter(int filter)
{
    // A click on the radio button that is already checked emits clicked again; this spares the
    // rebuild.
    if (filter == m_orderFilter)
        return;
    m_orderFilter = filter;
    rebuildRows();
}

void AccountDetailOrder::selectedAccountChanged(QList<MRVHttpAccount> accountList)
{
    // The selection is stored in the records before the rebuild, which reads them.
    m_records.select(accountList);
    rebuildRows();
}

// Brings the records in line with the new account list and leaves the rows as they are; the next
// rebuild works from the synced records.
void AccountDetailOrder::accountChangedSlot(QList<MRVHttpAccount> accountList, bool initFlag)
{
    Q_UNUSED(initFlag)
    m_records.syncAccountList(accountList);
}

void AccountDetailOrder::accountUpdatedSlot(MRVHttpAccount account)
{
    m_records.updateAccount(account);
}

// found may be null. Without a record the result is a default-made account, so a caller that has
// to tell the two apart must pass found.
MRVHttpAccount AccountDetailOrder::findAccount(qint64 accountId, bool *found) const
{
    const OrderDetailData *r = m_records.find(accountId);
    if (found)
        *found = r != nullptr;
    return r ? r->account : MRVHttpAccount();
}

void AccountDetailOrder::statusChanged(MRVTraderDataManager::TraderData *td, MRVTraderStatus status)
{
    OrderDetailData *r = m_records.find(td->account.id);
    if (!r) {
        LOG(ERROR) << QStringLiteral("statusChanged, 未能找到对应的现有数据。%1").arg(td->account.toString());
        return;
    }
    // Taken before the status is overwritten, since the test at the end compares the two online
    // states.
    const bool wasOnline = AccountDetailStatus::isOnline(r->status);
    r->status = status;
    // The orders are dropped ahead of the rebuild below, so that it reads the emptied list.
    if (AccountDetailStatus::dropsData(status))
        r->orders.clear();
    // A step between two online states, or between two offline ones, does not rebuild the table.
    if (wasOnline != AccountDetailStatus::isOnline(status))
        rebuildRows();
}

// Stores the reported orders and passes the change on to the table. OrderChangeAll replaces the
// account's whole list; the added and updated kinds read just the first order of the list and
// return on an empty one.
void AccountDetailOrder::orderChanged(MRVTraderDataManager::TraderData *td, const QList<MRVOrderModel> &orders,
                                      MRVTraderDataManager::OrderChangeType kind)
{
    OrderDetailData *r = m_records.findOrAddReported(td->account, "orderDetailData");
    switch (kind) {
    case MRVTraderDataManager::OrderChangeAll:
        r->orders = orders;
        // Orders of an unchecked account are stored all the same, so they are at hand when
        // selectedAccountChanged selects it and rebuilds.
        if (r->selected)
            rebuildRows();
        break;
    case MRVTraderDataManager::OrderChangeAdded:
        if (orders.isEmpty())
            return;
        r->orders.append(orders.first());
        // A new order of an account that is not checked has no row to take.
        if (r->selected)
            updateOrderTableWidget(NewOrder, orders.first(), r, MRVOrderModel());
        break;
    case MRVTraderDataManager::OrderChangeUpdated: {
        if (orders.isEmpty())
            return;
        MRVOrderModel old;
        // replaceOrder hands back the copy it overwrote. The table needs it to know whether the
        // order had a row under the filter, which the record can no longer tell.
        if (r->replaceOrder(orders.first(), &old))
            updateOrderTableWidget(ChangedOrder, orders.first(), r, old);
        else
            LOG(ERROR) << QStringLiteral("orderChanged, update.未能找到对应的现有挂单:%1").arg(orders.first().toString());
        break;
    }
    default:
        LOG(ERROR) << QStringLiteral("orderChanged 无法识别的changeType:%1").arg(int(kind));
        break;
    }
}

// The record decides what a rejected order means for it, and its answer picks the row change: a
// replaced order is treated as changed, an added one as new, and an unchanged record leaves the
// table alone.
void AccountDetailOrder::orderError(MRVTraderDataManager::TraderData *td, TradeOrderErrorSourceType source,
                                    int errorId, QString errorText, const MRVOrderModel &order)
{
    Q_UNUSED(errorId)
    Q_UNUSED(errorText)
    OrderDetailData *r = m_records.findOrAddReported(td->account, "orderDetailData");
    MRVOrderModel old;
    switch (r->applyOrderError(source, order, false, &old)) {
    case OrderDetailData::Replaced:
        updateOrderTableWidget(ChangedOrder, order, r, old);
        break;
    case OrderDetailData::Added:
        if (r->selected)
            updateOrderTableWidget(NewOrder, order, r, MRVOrderModel());
        break;
    case OrderDetailData::Unchanged:
        break;
    }
}

void AccountDetailOrder::orderAction(MRVTraderDataManager::TraderData *td, const MRVOrderModel &order)
{
    // The hub's replay and the login's order list give every account a record first.
    OrderDetailData *r = m_records.find(td->account.id);
    MRVOrderModel old;
    if (r && r->replaceOrder(order, &old))
        updateOrderTableWidget(ChangedOrder, order, r, old);
    else
        LOG(ERROR) << QStringLiteral("在orderAction回调时无法找到对应order，orderid:%1").arg(order.m_orderID);
}

// A failed cancel changes neither record nor row. It is checked only for naming an order the
// record knows, and an unknown one is logged; errors from other sources are ignored.
void AccountDetailOrder::orderActionError(MRVTraderDataManager::TraderData *td, TradeOrderErrorSourceType source,
                                          int errorId, QString errorText, const MRVOrderModel &order)
{
    Q_UNUSED(errorId)
    Q_UNUSED(errorText)
    if (source != OrderErrorSourceCounterAction)
        return;
    const OrderDetailData *r = m_records.find(td->account.id);
    const bool known = r && std::any_of(r->orders.cbegin(), r->orders.cend(), [&](const MRVOrderModel &o) {
                           return o.m_orderID == order.m_orderID;
                       });
    if (!known)
        LOG(ERROR) << QStringLiteral(
                          "在orderActionError/TradeOrderErrorSourceType_OnRspOrderAction回调时无法找到对应的order,orderid=%1")
                          .arg(order.m_orderID);
}

void AccountDetailOrder::accountChanged(MRVTraderDataManager::TraderData *td, const MRVAccountModel &funds,
                                        MRVTraderDataManager::AccountChangeType kind)
{
    Q_UNUSED(funds)
    logUnknown(td, int(kind));
}

void AccountDetailOrder::positionChanged(MRVTraderDataManager::TraderData *td,
                                         const QList<MRVInvestorPositionModel> &positions,
                                         MRVTraderDataManager::PositionChangeType kind)
{
    Q_UNUSED(positions)
    logUnknown(td, int(kind));
}

void AccountDetailOrder::tradeChanged(MRVTraderDataManager::TraderData *td, const QList<MRVTradeModel> &trades,
                                      MRVTraderDataManager::TradeChangeType kind)
{
    Q_UNUSED(trades)
    logUnknown(td, int(kind));
}

// Shared by the callbacks whose data this table does not show: funds, positions and trades. They
// do no more than log an account that has no record.
void AccountDetailOrder::logUnknown(MRVTraderDataManager::TraderData *td, int kind) const
{
    if (!m_records.find(td->account.id))
        LOG(ERROR) << QStringLiteral("无法查找到对用的orderDetailData:%1 %2").arg(td->account.toString()).arg(kind);
}

// Gives an index into m_rowTable->rows(), not a table row, or -1 with nothing selected. The cancel
// actions work from this one row even when several are selected.
int AccountDetailOrder::firstSelectedRow() const
{
    const QList<QTableWidgetItem *> items = ui->tableAccountOrder->selectedItems();
    return items.isEmpty() ? -1 : m_rowTable->indexOfTableRow(items.first()->row());
}

void AccountDetailOrder::tableItemSelectionChangedSlot()
{
    const QList<QTableWidgetItem *> items = ui->tableAccountOrder->selectedItems();
    // An emptied selection sends no signal, so receivers keep the order they were last told of.
    if (items.isEmpty())
        return;
    const int row = m_rowTable->indexOfTableRow(items.last()->row());
    if (row >= 0)
        emit orderTableDataSelected(m_rowTable->rows().at(row));
}

// Decides whether the menu's entries are enabled. Besides a cancellable order it asks for a trader
// whose status is TraderStatusConfirmed.
bool AccountDetailOrder::canCancelOrder(int row) const
{
    if (row < 0 || row >= m_rowTable->rows().size())
        return false;
    const auto *td = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_rowTable->rows().at(row).accountId);
    return td && td->status == TraderStatusConfirmed
        && MRVAccountCommands::isCancellable(m_rowTable->rows().at(row).order, td->account.road());
}

// Judges the row's copy of the order by the road its account has at this moment; an account the
// hub no longer knows gives false.
bool AccountDetailOrder::isCancellableNow(const OrderTableData &data) const
{
    const auto *td = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(data.accountId);
    return td && MRVAccountCommands::isCancellable(data.order, td->account.road());
}

void AccountDetailOrder::orderTableMenuRequestedSlot(QPoint pos)
{
    Q_UNUSED(pos)
    const int row = firstSelectedRow();
    const bool enabled = row >= 0 && canCancelOrder(row);
    m_cancelAction->setEnabled(enabled);
    m_cancelBatchAction->setEnabled(enabled);
    // exec runs its own event loop until the menu closes, so orders may change and rows move
    // meanwhile. The action slots therefore look up the selected row and test the order again.
    m_menu->exec(QCursor::pos());
}

void AccountDetailOrder::cancelOrderActionTriggeredSlot(bool checked)
{
    Q_UNUSED(checked)
    const int row = firstSelectedRow();
    if (row < 0 || row >= m_rowTable->rows().size())
        return;
    // A copy, not a reference: cancelOrder still reads it after calls that could lead to the rows
    // being rebuilt.
    const OrderTableData data = m_rowTable->rows().at(row);
    if (isCancellableNow(data))
        cancelOrder(data);
}

// Cancels the orders that belong to the same batch as the selected one. The group manager gives
// the batch as a set of keys, and the rows of the table are matched against it, so a member hidden
// by the filter or by an unchecked account is not cancelled.
void AccountDetailOrder::cancelSameProductPriceOrderActionTriggeredSlot(bool checked)
{
    Q_UNUSED(checked)
    const int row = firstSelectedRow();
    if (row < 0 || row >= m_rowTable->rows().size())
        return;
    const OrderTableData selected = m_rowTable->rows().at(row);
    if (selected.order.m_orderID.isEmpty())
        return;
    const MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const QSet<MRVOrderGroupKey> batch = MRVOrderGroupManager::instance()->sameBatch(
        hub->batchKey(selected.accountId, selected.order.m_orderID, selected.order.custom));
    const QList<OrderTableData> shown = m_rowTable->rows(); // a cancel's answer may rebuild the rows
    for (const OrderTableData &r : shown) {
        if (!batch.contains(hub->batchKey(r.accountId, r.order.m_orderID, r.order.custom)))
            continue;
        // A finished member's id may name a later order of its account at a server that numbered
        // again: only a member still working is cancelled.
        if (isCancellableNow(r))
            cancelOrder(r);
    }
}

// Sends one cancel and logs its outcome. It does not touch the row; that changes when the hub
// reports the order. The start line is logged before the account is looked up, so an account
// without a record leaves that line and nothing more.
void AccountDetailOrder::cancelOrder(const OrderTableData &row)
{
    MRVLogManager::getInstance()->addLog(LogInfo,
                                         tr("账号%1开始撤单。%2").arg(row.accountName, row.order.m_orderID));
    bool found = false;
    const MRVHttpAccount account = findAccount(row.accountId, &found);
    if (!found)
        return;
    MRVAccountCommands *port = MRVAccountCommands::forAccount(account);
    if (!port) // an account of no known road goes to the local engine, which refuses what it does not know
        port = MRVAccountCommands::forRoad(MRVAccountRoad::Local);
    // The answer arrives through a callback that may outlive the row, so the callback keeps its
    // own copy of the name.
    const QString name = row.accountName;
    port->cancelOrder(QString::number(account.id), row.order.m_orderID, this,
                      [name](const MRVAccountCommandResult &r) {
                          // Tested from the outside in: no answer, then an error from the server,
                          // then a nonzero return code in a proper answer. The code says something
                          // only once the first two are ruled out, and zero logs nothing.
                          if (r.unanswered())
                              MRVLogManager::getInstance()->addLog(
                                  LogError, MRVOrderFanOut::unansweredLine(r.command, name));
                          else if (!r.ok())
                              MRVLogManager::getInstance()->addLog(
                                  LogError, tr("用户%1撤单时返回了服务器端错误，%2").arg(name, r.message));
                          else if (r.returnCode != 0)
                              MRVLogManager::getInstance()->addLog(
                                  LogError, tr("用户%1撤单时返回了错误，%2")
                                                .arg(name, MRVStringUtil::getOrderActionResultText(r.returnCode)));
                      });
}

// ---- the order file ------------------------------------------------------------------------

void AccountDetailOrder::exportUnfinishedOrders()
{
    const QString path = MRVFileChooser::choose(
        {MRVFileChooser::Save, this, tr("将输出保存为"), QStringLiteral("order.csv"), tr("CSV Files (*.csv)")});
    if (path.isEmpty())
        return;
    // Only the cloud road keeps unfinished orders to report.
    MRVAccountCommands::forRoad(MRVAccountRoad::Cloud)
        ->queryUnfinishedOrders(this, [path](const MRVAccountCommandResult &r) {
            MRVLogManager *log = MRVLogManager::getInstance();
            if (!r.ok()) {
                log->addLog(LogError, tr("输出未完成的挂单时出现了错误"));
                return;
            }
            const QStringList lines = MRVOrderFile::formatLines(r.unfinishedOrders);
            // The local accounts' working orders are not in the file: said, so that a count of the
            // cloud road's alone is not read as the whole day's.
            const int leftOut = localWorkingOrders();
            // Called after an empty result and after a written file, but not after a failed query
            // or write, where no count was given that could mislead.
            const auto sayLeftOut = [log, leftOut] {
                if (leftOut > 0)
                    log->addLog(LogWarning, tr("本地账户的%1条未完成挂单未输出（只输出云端账户的挂单）").arg(leftOut));
            };
            // Tested before the write, so that an export with no orders does not touch the chosen
            // file.
            if (lines.isEmpty()) {
                log->addLog(LogWarning, tr("没有需要输出的指令，无需输出"));
                sayLeftOut();
                return;
            }
            if (!MRVOrderFile::write(path, lines)) {
                log->addLog(LogError, tr("无法打开选定的文件"));
                return;
            }
            log->addLog(LogWarning, tr("共输出了%1条指令").arg(lines.size()));
            sayLeftOut();
        });
}

// Counts over the hub's traders rather than this widget's records, so checked accounts and filter
// play no part. Must stay static: the export callback calls it without holding this.
int AccountDetailOrder::localWorkingOrders()
{
    int count = 0;
    for (const MRVTraderDataManager::TraderData *td : MRVTraderDataManager::getInstance()->traderDatas()) {
        if (td->account.road() != MRVAccountRoad::Local)
            continue;
        // A cancellable order adds 1 and any other 0, so local accounts with 3 and 2 cancellable
        // orders give 5.
        for (const MRVOrderModel &o : td->orders)
            count += MRVAccountCommands::isCancellable(o, MRVAccountRoad::Local);
    }
    return count;
}

// Works in two passes: each line is checked on its own, then the accepted ones are placed together
// in file order. A line that fails is logged and skipped without stopping those after it.
void AccountDetailOrder::importOrderFile()
{
    const QString path = MRVFileChooser::choose(
        {MRVFileChooser::Open, this, tr("选取挂单文件"), QStringLiteral("order.csv"), tr("CSV Files (*.csv)")});
    if (path.isEmpty())
        return;
    MRVLogManager *log = MRVLogManager::getInstance();
    QStringList lines;
    if (!MRVOrderFile::readLines(path, &lines)) {
        log->addLog(LogError, tr("无法打开选定的文件"));
        return;
    }
    if (lines.isEmpty()) {
        log->addLog(LogError, tr("所选择的CSV文件没有数据"));
        return;
    }
    MRVAccountCommands *cloud = MRVAccountCommands::forRoad(MRVAccountRoad::Cloud);
    QList<MRVOrderFile::Line> orders;
    for (const QString &text : qAsConst(lines)) {
        MRVOrderFile::Line line;
        if (!MRVOrderFile::parseLine(text, &line)) {
            log->addLog(LogError, tr("导入的数据不正确:%1").arg(text));
            continue;
        }
        // The file keeps a held conditional order's condition; sent as a plain order it would
        // trade at once, whatever the trigger. Not placed, and named.
        if (line.conditional()) {
            log->addLog(LogError, tr("导入的数据为条件单，不作为普通单下单:%1").arg(text));
            continue;
        }
        // The line's order is made here: its instrument is resolved once and travels with it.
        line.instrument = MRVInstrumentResolver::resolve(line.instrumentId);
        // Asked after the instrument is set on the line, so that the check sees the resolved
        // instrument.
        const QString refusal = MRVOrderFile::refusal(line);
        if (!refusal.isEmpty()) {
            log->addLog(LogError, tr("导入的数据不正确:%1，%2").arg(text, refusal));
            continue;
        }
        // Local accounts have no cloud trader: they are unknown here as well.
        const int state = cloud->liveState(line.traderId);
        // Tested apart from readiness, so that an unknown trader id and an account still logging
        // in get different messages.
        if (state == TraderStatusNoTrader) {
            log->addLog(LogError, tr("无法找到TraderID为%1的账号").arg(line.traderId));
            continue;
        }
        if (!cloud->isReady(state)) {
            log->addLog(LogError, tr("TraderID为%1的账号尚未登录完毕").arg(line.traderId));
            continue;
        }
        // Placed again as a plain close: a close-today order of yesterday's file would be refused.
        if (line.offset == TradeOffsetCloseToday)
            line.offset = TradeOffsetClose;
        orders << line;
    }
    placeImportedOrders(orders);
}

// Returns the fan-out of one hedge flag, made on first use. The flag is fixed in the parameters,
// so orders of different flags cannot share one. The widget owns it as its Qt parent, and the map
// keeps it for later imports.
MRVOrderFanOut *AccountDetailOrder::importFanOut(MRVTradeHedgeType hedge)
{
    if (MRVOrderFanOut *f = m_importFanOuts.value(int(hedge)))
        return f;
    MRVOrderFanOut::Params p;
    p.hedge = hedge;
    // Each line is placed as it stands, under the one custom number of imported orders.
    p.splitCloses = false;
    p.customNo = [](const MRVCustomNoStamp &, bool) { return importedCustomNo; };
    // Readiness was checked on import, but the orders leave in slices over later turns of the
    // event loop, so the fan-out has its own test.
    p.isReady = [](const MRVTraderDataManager::TraderData &td) {
        return MRVAccountCommands::forRoad(MRVAccountRoad::Cloud)->isReady(QString::number(td.account.id));
    };
    // The lines name accounts by trader id; no start line is written.
    const MRVOrderFanOut::LegTexts texts{QString(), QString(), tr("TraderID为%1下单时返回了服务器端错误，%2"),
                                         tr("TraderID为%1下单时返回了错误，%2")};
    // Opens and both kinds of close share the same texts, as the import messages do not tell them
    // apart.
    p.open = texts;
    p.close = texts;
    p.closeToday = texts;
    p.unknownAccount = tr("无法找到TraderID为%1的账号");
    p.notReady = tr("TraderID为%1的账号尚未登录完毕");
    auto *f = new MRVOrderFanOut(p, this);
    m_importFanOuts.insert(int(hedge), f);
    return f;
}

// Sends the accepted lines in runs of equal hedge flag. Flags 1, 1, 3, 1 make three calls, with
// two, one and one orders, the first and last going to the same fan-out. With an empty list
// nothing is sent.
void AccountDetailOrder::placeImportedOrders(const QList<MRVOrderFile::Line> &orders)
{
    MRVCustomNoSequencer *sequencer = MRVCustomNoSequencer::instance();
    // Taken once, so the whole import shares one batch id, while each line gets its own number
    // from next().
    const QString batchId = sequencer->nextBatchId();
    // One fan-out per hedge flag, each sending a slice per turn of the event loop; a run of lines of
    // one flag goes to its fan-out together, so that the lines leave in file order.
    QList<MRVOrderFanOut::AccountOrder> run;
    int runHedge = -1;
    for (const MRVOrderFile::Line &o : orders) {
        // The run is sent before runHedge changes, since its orders belong to the previous flag.
        // The empty test keeps the starting -1 from ever being used as a flag.
        if (o.hedge != runHedge && !run.isEmpty()) {
            importFanOut(MRVTradeHedgeType(runHedge))->sendAccounts(run);
            run.clear();
        }
        runHedge = o.hedge;
        run << MRVOrderFanOut::AccountOrder{o.traderId, o.traderId, o.instrument, MRVTradeDirectionType(o.direction),
                                            MRVTradeOffsetType(o.offset), o.price, o.volume, sequencer->next(), batchId};
    }
    // The loop sends a run only when a different flag follows, so the last one is still waiting
    // here.
    if (!run.isEmpty())
        importFanOut(MRVTradeHedgeType(runHedge))->sendAccounts(run);
}
