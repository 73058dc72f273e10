/*
 * Keeps the table of conditional orders in step with what the accounts report. Entry i of m_rows
 * belongs to table row i, and m_rowByOrder leads from account and custom number to that index, so
 * the three have to change together. Rows come from a send or are adopted from an account's order
 * list; reports then pass through applyReport(), refusals through markAnswer() or cancelRefusal,
 * and updateTableRow() redraws the result. Logout and a new trading day thin the rows out in
 * dropRows(), while the context menu cancels a single order or its whole batch.
 */
#include "form/condition/ctpconditionorderlist.h"

#include "custom/itemdelegate.h"
#include "custom/mrvmenurunner.h"
#include "custom/mrvtablesetup.h"
#include "custom/mrvmessagebox.h"
#include "service/mrvordergroupmanager.h"
#include "manager/mrvaccountcommands.h"
#include "manager/mrvorderfate.h"
#include "manager/mrvkeptconditionorders.h"
#include "manager/mrvorderinserttimer.h"
#include "model/mrvorderstate.h"
#include "service/mrvlogmanager.h"
#include "service/mrvusermanager.h"
#include "quote/mrvinstrumentresolver.h"
#include "util/mrvstringutil.h"

#include <QCursor>
#include <algorithm>
#include <QMenu>
#include <QSet>
#include <QTableWidget>
#include <easylogging++.h>

namespace {
// The values are cell indexes, so the header list in initOrderTable() and the texts in
// addTableRow() must keep this order. Columns stays last: with Time at 0 and SysId at 10 it equals
// the number of columns, 11.
enum Column { Time, Account, Instrument, Status, Side, Offset, Trigger, Price, Volume, Validity, SysId, Columns };
} // namespace

CTPConditionOrderList::CTPConditionOrderList(QTableWidget *table, MRVOrderFanOut *fanOut, QWidget *boxParent,
                                             QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_fanOut(fanOut)
    , m_boxParent(boxParent)
{
    // Has to precede addListener(): the lists replayed there can already add rows, which need the
    // columns set up.
    initOrderTable();
    // The hub replays each account's lists to a new listener: a window opened after the accounts'
    // lists arrived shows their held long-term orders at once.
    MRVTraderDataManager::getInstance()->addListener(this);
    MRVUserManager *users = MRVUserManager::instance();
    connect(users, &MRVUserManager::signalLoggedOut, this, &CTPConditionOrderList::clearRows);
    // The long-term rows a logout kept are their user's: the login of another user, or of a
    // single account, starts without them.
    connect(users, &MRVUserManager::signalCustomLogin, this, [this](SingleOrMultipleAccountLoginType type) {
        // Rows stay only if both parts hold: a multiple-account login, and the same user id that
        // clearRows() noted. After a single-account session m_keptForUser is -1.
        settleKeptRows(type == MultipleAccountLogin && MRVUserManager::instance()->getUserId() == m_keptForUser);
    });
    connect(MRVOrderGroupManager::instance(), &MRVOrderGroupManager::tradingDayChanged, this,
            [this] { dropRows(true, true); });
    // A delayed order refused when it falls due gets no report either.
    MRVOrderInsertTimer *timer = MRVOrderInsertTimer::getInstance();
    connect(timer, &MRVOrderInsertTimer::delayedOrderRefused, this,
            [this](const QString &traderId, int customNo, bool conditional, const QString &text) {
                if (conditional)
                    markAnswer(traderId, customNo, text);
            });
    // What is known of an order before its first report: sent, unanswered, its link ended.
    connect(MRVOrderFate::instance(), &MRVOrderFate::changed, this, [this](const QString &accountId, int customNo) {
        const int index = findOrderListRow(accountId, customNo);
        // Once an order is reported, its status text comes from the report and no longer from
        // MRVOrderFate, so a change there needs no redraw.
        if (index >= 0 && !m_rows.at(index).orderedFlag)
            updateTableRow(m_rows.at(index), index);
    });
}

CTPConditionOrderList::~CTPConditionOrderList()
{
    // Pairs with addListener() in the constructor; without it the hub would go on calling a
    // destroyed object.
    MRVTraderDataManager::getInstance()->removeListener(this);
}

void CTPConditionOrderList::initOrderTable()
{
    MRVTableSetup::setUp(m_table, {{QStringLiteral("时间"), 80},   {QStringLiteral("账号"), 100},
                                   {QStringLiteral("合约"), 80},   {QStringLiteral("状态"), 85},
                                   {QStringLiteral("买卖"), 50},   {QStringLiteral("开平"), 50},
                                   {QStringLiteral("触发条件"), 120}, {QStringLiteral("委托价"), 70},
                                   {QStringLiteral("委托量"), 50}, {QStringLiteral("有效期间"), 100},
                                   {QStringLiteral("sysid"), 150}});
    // The selection shows in its own green over the row colours.
    m_table->setItemDelegate(new ItemDelegate(m_table));
    m_table->setStyleSheet(QStringLiteral("selection-background-color: rgb(85, 255, 0);"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(m_table, &QTableWidget::itemSelectionChanged, this,
            &CTPConditionOrderList::tableOrderItemSelectionChangedSlot);

    m_menu = new QMenu(m_table);
    m_cancelAction = new QAction(tr("撤单(含延时单)"), m_table);
    connect(m_cancelAction, &QAction::triggered, this, &CTPConditionOrderList::cancelOrderActionTriggeredSlot);
    m_menu->addAction(m_cancelAction);
    m_cancelBatchAction = new QAction(tr("同批次撤单"), m_table);
    connect(m_cancelBatchAction, &QAction::triggered, this,
            &CTPConditionOrderList::cancelSameProductPriceOrderActionTriggeredSlot);
    m_menu->addAction(m_cancelBatchAction);
    // Needed for customContextMenuRequested to be emitted at all; under the default policy Qt
    // calls the widget's contextMenuEvent() instead.
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, &CTPConditionOrderList::orderTableMenuRequestedSlot);
}

// Gives the index shared by m_rows and the table, or a negative number if no row has this account
// and custom number.
int CTPConditionOrderList::findOrderListRow(const QString &accountId, int customNo) const
{
    return m_rowByOrder.find(accountId, customNo);
}

// Runs at logout. Delayed orders not sent yet lose their rows here, unlike on a change of trading
// day; long-term orders still working stay and are marked, so that the next login can settle them.
void CTPConditionOrderList::clearRows()
{
    // Read before the user manager forgets the user.
    MRVUserManager *users = MRVUserManager::instance();
    // Only a multiple-account login has a user whose rows can be recognised later; -1 stands for
    // none.
    m_keptForUser = users->getLoginType() == MultipleAccountLogin ? users->getUserId() : -1;
    dropRows(false, true);
    for (ProcessedConditionOrderTableInfo &row : m_rows)
        row.keptOverLogout = true;
}

// Decides about the rows a logout left behind: for the same user they lose their mark and become
// ordinary rows, otherwise they go.
void CTPConditionOrderList::settleKeptRows(bool sameUser)
{
    // The accounts start, and their lists may arrive, before the login is said: a row adopted from
    // them is the new session's own and is never dropped here.
    for (int i = m_rows.size() - 1; i >= 0; --i) {
        if (!m_rows.at(i).keptOverLogout)
            continue;
        if (sameUser) {
            m_rows[i].keptOverLogout = false;
            continue;
        }
        m_table->removeRow(i);
        m_rows.removeAt(i);
        m_rowByOrder.removeRow(i);
    }
}

// Keeps two kinds of row: with keepDelayed, unsent orders the timer still holds; with
// keepLongTerm, long-term orders that are still working. Everything else leaves the table, and the
// index is rebuilt because the positions change.
void CTPConditionOrderList::dropRows(bool keepDelayed, bool keepLongTerm)
{
    // A long-term order still working at the server lives on past the day and the session: its row
    // stays, found by its later reports (and by the order lists of the next login) on any day. An
    // order the delayed-order timer still holds goes out on the new day, its row found on that day.
    MRVOrderInsertTimer *timer = MRVOrderInsertTimer::getInstance();
    QList<ProcessedConditionOrderTableInfo> kept;
    QList<bool> delayed;
    // Going from the end keeps i valid for the table while rows disappear, and prepending restores
    // the original order. With rows A, B, C and only B kept, row 2 is removed, B is stored, row 0
    // is removed, and B ends up at index 0 in both.
    for (int i = m_rows.size() - 1; i >= 0; --i) {
        const ProcessedConditionOrderTableInfo &row = m_rows.at(i);
        const bool waiting =
            keepDelayed && isWaiting(row) && timer->holdsDelayedOrder(row.accountId, row.customNo, true);
        if (waiting || (keepLongTerm && row.validTimeRange == ConditionValidLongTerm && isWorking(row))) {
            kept.prepend(row);
            delayed.prepend(waiting);
        } else {
            m_table->removeRow(i);
        }
    }
    // Replaced only after the loop, which reads the old list by the old indexes.
    m_rows = kept;
    m_rowByOrder.clear();
    for (int i = 0; i < m_rows.size(); ++i) {
        // The two kinds are entered differently: insert() ties a delayed order to the new day,
        // keep() leaves a long-term one to be found on any day.
        if (delayed.at(i))
            m_rowByOrder.insert(m_rows.at(i).accountId, m_rows.at(i).customNo, i);
        else
            m_rowByOrder.keep(m_rows.at(i).accountId, m_rows.at(i).customNo, i);
    }
}

// Adds the row of an order about to be reported, with the terms it was sent with. Returns false
// and adds nothing if the account already has a row with this custom number.
bool CTPConditionOrderList::addOrderListTableRow(const MRVFanOutLeg &leg)
{
    // The index is claimed for m_rows.size(), the position the row takes when it is appended
    // below.
    if (!m_rowByOrder.insert(leg.accountId, leg.customNo, m_rows.size())) {
        LOG(ERROR) << tr("在列表中已经存在了相同customno的下单:%1").arg(leg.customNo);
        return false;
    }
    ProcessedConditionOrderTableInfo row;
    row.customNo = leg.customNo;
    row.accountId = leg.accountId;
    row.accountName = leg.accountName;
    row.instrumentId = leg.instrument.id();
    row.triggerMode = leg.triggerMode;
    row.triggerPrice = leg.triggerPrice;
    row.direction = leg.direction;
    row.offset = leg.offset;
    row.validTimeRange = leg.validTimeRange;
    row.priceInputMode = leg.priceInputMode;
    row.orderPrice = leg.price;
    row.volume = leg.volume;
    // Kept for applyReport(), which records the order under this batch when its order id becomes
    // known.
    row.batchId = leg.batchId;
    const int index = m_rows.size();
    addTableRow(row, index, leg.instrument.product);
    m_rows.append(row);
    return true;
}

// The first state that applies wins, so the order of the tests is the priority. A refused cancel,
// for example, hides the state of an order that is still held until the next report clears
// cancelRefusal. The last line covers rows without any report.
QString CTPConditionOrderList::statusText(const ProcessedConditionOrderTableInfo &row)
{
    if (row.delayCancelFlag)
        return tr("延时取消");
    if (!row.refusal.isEmpty())
        return row.refusal;
    if (row.unlisted)
        return tr("已失效");
    if (!row.cancelRefusal.isEmpty())
        return tr("撤单失败:%1").arg(row.cancelRefusal);
    if (isHeld(row))
        return MRVOrderState::statusText(row.orderModel);
    if (row.orderedFlag)
        return MRVStringUtil::getOrderStatusText(row.orderModel.orderStatus);
    return MRVOrderFate::instance()->textOf(row.accountId, row.customNo);
}

// White is a reported order without error, dark grey a withdrawn delayed one, light grey one not
// reported yet, and red a failed one. The delay test must come before the light grey one, because
// a withdrawn delayed order has no report either.
QColor CTPConditionOrderList::backgroundOf(bool ordered, bool error, bool delayCancelled)
{
    if (ordered && !error)
        return QColor(255, 255, 255);
    if (delayCancelled)
        return QColor(120, 120, 120);
    if (!ordered)
        return QColor(220, 220, 220);
    return QColor(220, 100, 100);
}

// Inserts the cells only; the caller adds the entry to m_rows and m_rowByOrder at the same index.
// product matters just for the number of decimals, so a row without product data is logged and
// still shown.
void CTPConditionOrderList::addTableRow(const ProcessedConditionOrderTableInfo &row, int index,
                                        const MRVProductModel &product)
{
    const bool known = !product.m_productID.isEmpty();
    if (!known)
        LOG(ERROR) << tr("无法获取合约%1的product信息").arg(row.instrumentId);
    // Without product data prices show 3 decimals.
    const int decimals = known ? product.m_priceDecimals : 3;
    const QString texts[Columns] = {
        row.orderedFlag ? row.orderModel.insertTime : QString(),
        row.accountName,
        row.instrumentId,
        statusText(row),
        row.direction != TradeDirectionBuy ? tr("卖") : tr("买"),
        MRVStringUtil::getOffsetText(row.offset),
        MRVStringUtil::getTriggerModeText(row.triggerMode) + tr(" ")
            + MRVStringUtil::formatDouble(row.triggerPrice, decimals),
        row.priceInputMode != ConditionPriceCustom ? MRVStringUtil::getPriceInputModeText(row.priceInputMode)
                                                   : MRVStringUtil::formatDouble(row.orderPrice, decimals),
        QString::number(row.volume),
        MRVStringUtil::getValidTimeRangeText(row.validTimeRange),
        row.orderedFlag ? row.orderModel.sysID : QString(),
    };
    m_table->insertRow(index);
    // One brush shared by the row's cells.
    const QBrush background(backgroundOf(row.orderedFlag, row.errorFlag, row.delayCancelFlag));
    for (int c = 0; c < Columns; ++c) {
        auto *item = new QTableWidgetItem(texts[c]);
        if (c != Time)
            item->setTextAlignment(Qt::AlignCenter);
        item->setBackground(background);
        m_table->setItem(index, c, item);
    }
}

// Rewrites the three texts that reports change, time, status and sysid, and the colours. The other
// cells keep what addTableRow() wrote.
void CTPConditionOrderList::updateTableRow(const ProcessedConditionOrderTableInfo &row, int index)
{
    const auto set = [this, index](int column, const QString &text) {
        if (QTableWidgetItem *item = m_table->item(index, column))
            item->setText(text);
    };
    set(Time, row.orderedFlag ? row.orderModel.insertTime : QString());
    set(Status, statusText(row));
    set(SysId, row.orderedFlag ? row.orderModel.sysID : QString());
    // A refusal, or an order the peer no longer holds, is painted as an order that failed.
    const bool refused = !row.refusal.isEmpty() || row.unlisted;
    MRVTableSetup::paintRow(m_table, index,
                            backgroundOf(row.orderedFlag || refused, row.errorFlag || refused, row.delayCancelFlag));
}

// An answer without a refusal gives an empty text, which markAnswer() ignores.
void CTPConditionOrderList::sendAnswered(const MRVFanOutLeg &leg, const MRVAccountCommandResult &answer)
{
    markAnswer(leg.accountId, leg.customNo, MRVOrderFanOut::refusalText(answer));
}

// Puts a refusal on a row that has no report yet. Both the answer to a send and a delayed order
// refused when due end here.
void CTPConditionOrderList::markAnswer(const QString &accountId, int customNo, const QString &refusal)
{
    if (refusal.isEmpty())
        return;
    const int index = findOrderListRow(accountId, customNo);
    // Once reported, the row shows the order the counter holds, whatever the answer said.
    if (index < 0 || m_rows.at(index).orderedFlag)
        return;
    ProcessedConditionOrderTableInfo &row = m_rows[index];
    row.refusal = refusal;
    updateTableRow(row, index);
}

// Finds the row a report belongs to, or -1. A matching custom number is not enough: instrument,
// direction, volume and the last reported order, if there is one, go into the comparison too, so a
// foreign order with the same number does not overwrite the row.
int CTPConditionOrderList::reportRow(const MRVTraderDataManager::TraderData *account,
                                     const MRVOrderModel &order) const
{
    const int index = account ? findOrderListRow(account->id, order.custom) : -1;
    if (index < 0)
        return -1;
    const ProcessedConditionOrderTableInfo &row = m_rows.at(index);
    return MRVOrderFanOut::isReportOfRow(order, row.instrumentId, row.direction, row.volume,
                                         row.orderedFlag ? &row.orderModel : nullptr)
        ? index
        : -1;
}

// Takes a report into its row and returns the row's index, or -1 if there is none. error marks the
// order as failed, and recordBatch lets the report enter the order in its batch.
int CTPConditionOrderList::applyReport(MRVTraderDataManager::TraderData *account, const MRVOrderModel &order,
                                       bool error, bool recordBatch)
{
    const int index = reportRow(account, order);
    if (index < 0) {
        // Every order of the account is reported here; only a conditional one may have a row.
        CTPConditionOrderPriceTriggerMode mode;
        if (MRVOrderState::triggerModeOf(order.conditionType, &mode))
            LOG(ERROR) << tr("未能获取到customno为%1的对应order数据").arg(order.custom);
        return -1;
    }
    ProcessedConditionOrderTableInfo &row = m_rows[index];
    // The first working report that brings the order id records the order in its send's batch.
    if (recordBatch && !order.m_orderID.isEmpty() && row.orderModel.m_orderID.trimmed().isEmpty()
        && (order.orderStatus == 0 || order.orderStatus == 1)) {
        // row.orderModel still holds the previous report here. Status 0 with an id, on a row
        // without one, records the order; the next report finds the id in place and skips this.
        MRVDBOrderGroup group;
        group.orderGroupId = row.batchId;
        group.orderId = order.m_orderID;
        group.accountId = row.accountId.toLongLong();
        group.userId = MRVUserManager::instance()->getUserId();
        // Stored under the number batchKey() gives, the same key the batch cancel uses for its
        // lookup.
        group.customNo = MRVTraderDataManager::getInstance()->batchKey(group.accountId, order.m_orderID, row.customNo).customNo;
        MRVOrderGroupManager::instance()->addOrderLater(group);
    }
    // Must follow the batch step above, which compares the new order id with the one held so far.
    row.orderModel = order;
    row.orderedFlag = true;
    row.errorFlag = error;
    row.keptOverLogout = false;
    // Set once and not taken back here, so a later report with status 0 is not read as held again.
    // Besides status 5, a trade is proof enough: volume 5 with 3 left means the trigger was met.
    if (order.orderStatus == 5 || order.tradeVolumn > 0 || order.volumnLeft < order.volumn)
        row.triggered = true;
    // A report shows that the peer knows the order, which overrides an earlier finding that it was
    // gone from the list.
    row.unlisted = false;
    row.cancelRefusal.clear();
    // A later report of the order speaks for itself again.
    if (!error)
        row.refusal.clear();
    updateTableRow(row, index);
    return index;
}

// A whole list is reconciled with the rows, while an added or updated order counts as a single
// report, of which the first entry is used. Other kinds of change are ignored.
void CTPConditionOrderList::orderChanged(MRVTraderDataManager::TraderData *account,
                                         const QList<MRVOrderModel> &orders,
                                         MRVTraderDataManager::OrderChangeType kind)
{
    if (kind == MRVTraderDataManager::OrderChangeAll) {
        applyOrderList(account, orders);
        return;
    }
    if ((kind != MRVTraderDataManager::OrderChangeAdded && kind != MRVTraderDataManager::OrderChangeUpdated)
        || orders.isEmpty())
        return;
    applyReport(account, orders.first(), false, true);
}

// The steps build on each other: numbers are matched first so that reports find their rows, then
// changes are applied, then missing orders are marked, and last the held orders without a row are
// adopted.
void CTPConditionOrderList::applyOrderList(MRVTraderDataManager::TraderData *account,
                                           const QList<MRVOrderModel> &orders)
{
    // An account's whole list (after a reconnect) brings what reports lost meanwhile, such as the
    // order of a send whose answer and report went with the connection. Orders of no row are no error.
    if (!account)
        return;
    followNumbers(account, orders);
    const QList<MRVOrderModel> changes = MRVOrderFanOut::listChanges(
        orders, [this, account](const MRVOrderModel &o) { return reportRow(account, o); },
        [this](int index) { return m_rows.at(index).orderedFlag ? &m_rows.at(index).orderModel : nullptr; });
    for (const MRVOrderModel &o : changes)
        applyReport(account, o, false, true);
    // Until the account's orders are known to be listed, an order missing from the list proves
    // nothing, so no row is marked and none is adopted.
    if (!account->ordersListed)
        return;
    // The callback offers an order only for working rows of this account; null takes the others
    // out of the search, so an order that has already ended is not reported as lost.
    const QList<int> ended = MRVOrderFanOut::unlistedRows(orders, m_rows.size(), [this, account](int index) {
        const ProcessedConditionOrderTableInfo &row = m_rows.at(index);
        return row.accountId == account->id && isWorking(row) ? &row.orderModel : nullptr;
    });
    for (int index : ended) {
        ProcessedConditionOrderTableInfo &row = m_rows[index];
        row.unlisted = true;
        updateTableRow(row, index);
        // The trigger text is taken from the cell, where it is already formatted with the
        // product's decimals.
        const QTableWidgetItem *trigger = m_table->item(index, Trigger);
        MRVLogManager::getInstance()->addLog(LogError, tr("账户%1的条件单%2（%3）已不在委托列表中，已失效")
                                                           .arg(row.accountName, row.instrumentId,
                                                                trigger ? trigger->text() : QString()));
    }
    adoptHeldOrders(account, orders);
}

// Brings a row's custom number in line when the list gives the same order id under another number.
// Otherwise reportRow(), which searches by number, would miss the order.
void CTPConditionOrderList::followNumbers(MRVTraderDataManager::TraderData *account,
                                          const QList<MRVOrderModel> &orders)
{
    QHash<QString, int> rowOfOrder;
    for (int i = 0; i < m_rows.size(); ++i) {
        const ProcessedConditionOrderTableInfo &row = m_rows.at(i);
        if (row.orderedFlag && row.accountId == account->id && !row.orderModel.m_orderID.isEmpty())
            rowOfOrder.insert(row.orderModel.m_orderID, i);
    }
    if (rowOfOrder.isEmpty())
        return;
    for (const MRVOrderModel &o : orders) {
        const int i = rowOfOrder.value(o.m_orderID, -1);
        // Skipped are orders without a row, numbers that already agree, and numbers another row of
        // the account holds, since two rows must not share a key.
        if (i < 0 || m_rows.at(i).customNo == o.custom || findOrderListRow(account->id, o.custom) >= 0)
            continue;
        ProcessedConditionOrderTableInfo &row = m_rows[i];
        // The old key has to go before customNo changes. If order A moves from number 7 to 12,
        // forget() needs the 7 and keep() then enters the 12 for the same index.
        m_rowByOrder.forget(row.accountId, row.customNo);
        row.customNo = o.custom;
        m_rowByOrder.keep(row.accountId, row.customNo, i);
    }
}

// Adds rows for held long-term conditional orders that the list brings but the table lacks, such
// as those sent in an earlier session. Plain orders, triggered ones and those valid for the day
// are passed over.
void CTPConditionOrderList::adoptHeldOrders(MRVTraderDataManager::TraderData *account,
                                            const QList<MRVOrderModel> &orders)
{
    const qint64 userId = MRVUserManager::instance()->getUserId();
    const bool cloud = account->account.road() == MRVAccountRoad::Cloud;
    if (cloud)
        MRVKeptConditionOrders::keepListed(userId, account->id, orders);
    for (const MRVOrderModel &o : orders) {
        CTPConditionOrderPriceTriggerMode mode;
        if (!MRVOrderState::isHeld(o) || !MRVOrderState::triggerModeOf(o.conditionType, &mode))
            continue;
        // A validity of 0 or more is taken at its word. Only a negative one on the Cloud road is
        // decided by what MRVKeptConditionOrders holds for this user and account.
        const bool longTerm =
            o.validity == ConditionValidLongTerm
            || (o.validity < 0 && cloud && MRVKeptConditionOrders::isLongTerm(userId, account->id, o));
        if (!longTerm)
            continue;
        // Compared by order id, and before the check of the custom number: an order already shown
        // would otherwise be logged as a duplicate.
        const auto shown = std::find_if(m_rows.begin(), m_rows.end(), [&](const ProcessedConditionOrderTableInfo &r) {
            return r.orderedFlag && r.accountId == account->id && r.orderModel.m_orderID == o.m_orderID;
        });
        if (shown != m_rows.end()) {
            // This session's list holds it: the row is this session's, whoever kept it.
            shown->keptOverLogout = false;
            continue;
        }
        if (findOrderListRow(account->id, o.custom) >= 0) {
            LOG(ERROR) << tr("在列表中已经存在了相同customno的下单:%1").arg(o.custom);
            continue;
        }
        ProcessedConditionOrderTableInfo row;
        row.customNo = o.custom;
        row.accountId = account->id;
        row.accountName = account->account.accountName;
        row.instrumentId = o.m_instrumentCode;
        row.triggerMode = mode;
        row.triggerPrice = o.stopPrice;
        row.direction = o.m_directionType == 0 ? TradeDirectionBuy : TradeDirectionSell;
        row.offset = MRVTradeOffsetType(o.m_offsetType);
        // Fixed, because o.validity may be negative for an order recognised through the kept
        // record.
        row.validTimeRange = ConditionValidLongTerm;
        row.priceInputMode = MRVOrderState::priceInputModeOf(o.priceType);
        row.orderPrice = o.m_price;
        row.volume = o.volumn;
        // Marked as reported with its order in place, so status, sysid and cancelling work at
        // once, without waiting for another report.
        row.orderedFlag = true;
        row.orderModel = o;
        const int index = m_rows.size();
        // keep() instead of insert(), as for the other long-term rows: later reports have to find
        // it on any day.
        m_rowByOrder.keep(row.accountId, row.customNo, index);
        addTableRow(row, index, MRVInstrumentResolver::resolve(row.instrumentId).product);
        m_rows.append(row);
    }
}

// Handles failures of the order itself from three sources; the rest are left alone. The order is
// applied as a failed report, and no batch entry is made.
void CTPConditionOrderList::orderError(MRVTraderDataManager::TraderData *account, TradeOrderErrorSourceType source,
                                       int, QString errorText, const MRVOrderModel &order)
{
    if (source != OrderErrorSourceExchangeOrder && source != OrderErrorSourceCounterOrder
        && source != OrderErrorSourceExchangeCheck)
        return;
    const int index = applyReport(account, order, true, false);
    // The counter refused the send itself: the row carries its text.
    if (source == OrderErrorSourceCounterOrder && index >= 0) {
        // Written after applyReport(), which has already drawn the row, so a second redraw is
        // needed to show the text.
        m_rows[index].refusal = errorText;
        updateTableRow(m_rows.at(index), index);
    }
}

// Counts as an ordinary report without error, except that it never records the order in a batch.
void CTPConditionOrderList::orderAction(MRVTraderDataManager::TraderData *account, const MRVOrderModel &order)
{
    applyReport(account, order, false, false);
}

void CTPConditionOrderList::orderActionError(MRVTraderDataManager::TraderData *account,
                                             TradeOrderErrorSourceType source, int, QString errorText,
                                             const MRVOrderModel &order)
{
    // The road has written the refusal to the log view; the row says it until the next report.
    if (source != OrderErrorSourceCounterAction)
        return;
    // Only looks the row up and does not apply the order: a refused cancel leaves the order as it
    // was, so it can still be cancelled again.
    const int index = reportRow(account, order);
    if (index < 0)
        return;
    ProcessedConditionOrderTableInfo &row = m_rows[index];
    // A text is needed even if none came, because an empty cancelRefusal means that no cancel was
    // refused.
    row.cancelRefusal = errorText.isEmpty() ? tr("撤单被拒绝") : errorText;
    updateTableRow(row, index);
}

// True while a reported order can still be cancelled at the peer. That depends on the account's
// road as well as on the order; an account the hub does not know counts as MRVAccountRoad::None.
bool CTPConditionOrderList::isWorking(const ProcessedConditionOrderTableInfo &row)
{
    if (!row.orderedFlag || !row.refusal.isEmpty() || row.unlisted)
        return false;
    const MRVTraderDataManager::TraderData *td =
        MRVTraderDataManager::getInstance()->findTraderDataByAccountID(row.accountId.toLongLong());
    return MRVAccountCommands::isCancellable(row.orderModel, td ? td->account.road() : MRVAccountRoad::None);
}

bool CTPConditionOrderList::isHeld(const ProcessedConditionOrderTableInfo &row)
{
    // Both roads report a held conditional order as not traded (0) until its trigger is met, when
    // they report it triggered (5) once; after that it is a plain order at the peer.
    return row.orderedFlag && !row.errorFlag && !row.triggered && row.refusal.isEmpty() && !row.unlisted
        && MRVOrderState::isHeld(row.orderModel);
}

// A row between its send and its first report, neither withdrawn nor refused. Whether the timer
// still holds the order is for the caller to ask.
bool CTPConditionOrderList::isWaiting(const ProcessedConditionOrderTableInfo &row)
{
    return !row.orderedFlag && !row.delayCancelFlag && row.refusal.isEmpty();
}

// Cancels at the peer if the order is working, or withdraws it from the delayed ones if it is
// waiting. True for a working order means the request was accepted by the fan-out; its row changes
// only when a report arrives.
bool CTPConditionOrderList::cancelOrderListRow(int index)
{
    if (index < 0 || index >= m_rows.size())
        return false;
    ProcessedConditionOrderTableInfo &row = m_rows[index];
    if (isWorking(row))
        return m_fanOut->cancelOrder(row.accountId, row.accountName, row.orderModel.m_orderID);
    if (!isWaiting(row))
        return false;
    // The row is marked only after the withdrawal succeeded. Marked earlier, it would read as
    // cancelled while the order could still go out.
    if (!m_fanOut->cancelDelayedCondition(row.accountId, row.customNo))
        return false;
    row.delayCancelFlag = true;
    updateTableRow(row, index);
    return true;
}

int CTPConditionOrderList::firstSelectedRow() const
{
    const QList<QTableWidgetItem *> items = m_table->selectedItems();
    return items.isEmpty() ? -1 : items.first()->row();
}

void CTPConditionOrderList::tableOrderItemSelectionChangedSlot()
{
}

void CTPConditionOrderList::orderTableMenuRequestedSlot(QPoint)
{
    const int index = firstSelectedRow();
    bool enabled = false;
    // Without a valid selection the menu still opens, with both entries disabled.
    if (index >= 0 && index < m_rows.size()) {
        const ProcessedConditionOrderTableInfo &row = m_rows.at(index);
        // A withdrawn row that never got a report has nothing left to cancel.
        enabled = row.orderedFlag ? isWorking(row) : !row.delayCancelFlag;
    }
    m_cancelAction->setEnabled(enabled);
    m_cancelBatchAction->setEnabled(enabled);
    MRVMenuRunner::exec(m_menu, QCursor::pos());
}

// Nothing selected ends quietly; a selected order that cannot be cancelled gets the warning box.
void CTPConditionOrderList::cancelOrderActionTriggeredSlot(bool)
{
    const int index = firstSelectedRow();
    if (index < 0 || cancelOrderListRow(index))
        return;
    MRVMessageBox::Box box;
    box.kind = MRVMessageBox::Warning;
    box.title = tr("无法撤单");
    box.text = tr("选中的挂单无法撤销");
    box.buttons = QMessageBox::Ok;
    box.parent = m_boxParent;
    MRVMessageBox::show(box);
}

// Cancels the orders sent in the same batch as the selected one. The batch is looked up by order
// id, so a row that has none yet cannot start it.
void CTPConditionOrderList::cancelSameProductPriceOrderActionTriggeredSlot(bool)
{
    const int selected = firstSelectedRow();
    if (selected < 0 || selected >= m_rows.size())
        return;
    // A copy, so the selected order's data does not depend on m_rows while the cancels below
    // change its entries.
    const ProcessedConditionOrderTableInfo row = m_rows.at(selected);
    if (row.orderModel.m_orderID.isEmpty())
        return;
    const MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const QSet<MRVOrderGroupKey> batch = MRVOrderGroupManager::instance()->sameBatch(
        hub->batchKey(row.accountId.toLongLong(), row.orderModel.m_orderID, row.customNo));
    // cancelOrderListRow() removes no rows, so the indexes hold throughout. Its result is ignored:
    // an order that has already ended does not stop the others from being cancelled.
    for (int i = 0; i < m_rows.size(); ++i) {
        const ProcessedConditionOrderTableInfo &r = m_rows.at(i);
        if (!r.orderModel.m_orderID.isEmpty()
            && batch.contains(hub->batchKey(r.accountId.toLongLong(), r.orderModel.m_orderID, r.customNo)))
            cancelOrderListRow(i);
    }
}
