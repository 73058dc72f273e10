/*
 * Runs the order window and its table of working orders. Each leg the base class fans out gets a
 * row before its request leaves; later pushes, refusals and withdrawals find that row again by
 * account id and custom number. A row starts out waiting, takes on the reported order in
 * applyPush, or ends as refused or as a withdrawn delayed order. The table widget, m_orderRows and
 * m_rowByOrder share one row index, so rows are appended at the end or cleared all together, never
 * removed singly. Closing only hides the window, and showForm brings it back.
 */
#include "form/order/ordermainform.h"

#include "custom/mrvplainlabels.h"
#include "custom/mrvdisabledlook.h"
#include "custom/itemdelegate.h"
#include "custom/mrvinstrumentidvalidator.h"
#include "custom/mrvmenurunner.h"
#include "custom/mrvquotepricedisplay.h"
#include "custom/mrvtablesetup.h"
#include "custom/mrvuserinstrumentcontrols.h"
#include "custom/mrvvolumeinputpopup.h"
#include "form/shell/futuresrurezar.h"
#include "custom/mrvmessagebox.h"
#include "form/order/orderconfirmdialog.h"
#include "manager/mrvaccountcommands.h"
#include "manager/mrvaccountvolumelimits.h"
#include "service/mrvordergroupmanager.h"
#include "manager/mrvorderfanout.h"
#include "manager/mrvorderfate.h"
#include "manager/mrvorderinserttimer.h"
#include "manager/mrvtraderdatamanager.h"
#include "model/mrvorderstate.h"
#include "service/mrvuserinstrumentmanager.h"
#include "service/mrvusermanager.h"
#include "service/mrvusersettingmanager.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvinstrumentresolver.h"
#include "ui_ordermainform.h"
#include "util/mrvformtopmost.h"
#include "util/mrvstringutil.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QTableWidgetItem>
#include <easylogging++.h>

namespace {

const char *const userInstrumentStatus = "userinstrumentstatus";

} // namespace

// The order of the steps matters: setupUi creates the widgets that setUpOrderForm is given, the
// fan-out hooks must be in params before they are handed over, and the table is ready before
// startOrderForm takes an instrument.
OrderMainForm::OrderMainForm(const QString &instrumentId, TimeCondOrderMainForm *timeCondForm, QWidget *parent)
    : OrderFormBase(parent, Qt::WindowFlags())
    , ui(std::make_unique<Ui::OrderMainForm>())
    , m_timeCondForm(timeCondForm)
{
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
    // Black text, but the buttons the window never enables ("撤单", "对价跟", "排队跟", "连续追")
    // and the locked instrument field look disabled.
    setStyleSheet(MRVDisabledLook::withDisabledGrey(QStringLiteral("color: rgb(0, 0, 0);")));
    setWindowFlags(Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The four order frames: a resting and a hover look each.
    for (MRVFrameEx *frame : {ui->frmBuyOuter, ui->frmSellOuter, ui->frmCloseOuter, ui->frmBackhandOuter})
        frame->useOrderFrameLook();

    MRVOrderFanOut::Params params = MRVOrderFanOut::orderWindowParams();
    // The row has to exist before the request goes out, because markAnswer and applyPush look it
    // up and drop what they cannot match.
    params.beforeRequest = [this](const MRVFanOutLeg &leg) {
        addOrderListTableRow(leg.customNo, leg.accountId, leg.accountName, leg.instrument, leg.direction, leg.offset,
                             leg.price, leg.volume, leg.orderType, leg.hedge, leg.batchId);
    };
    // A refused send gets no push: its row says so at once.
    params.answered = [this](const MRVFanOutLeg &leg, const MRVAccountCommandResult &r) {
        markAnswer(leg.accountId, leg.customNo, MRVOrderFanOut::refusalText(r));
    };
    // So does a delayed order refused when it falls due.
    MRVOrderInsertTimer *timer = MRVOrderInsertTimer::getInstance();
    connect(timer, &MRVOrderInsertTimer::delayedOrderRefused, this,
            [this](const QString &traderId, int customNo, bool conditional, const QString &text) {
                if (!conditional)
                    markAnswer(traderId, customNo, text);
            });
    // What is known of an order before its first push: sent, unanswered, its link ended.
    connect(MRVOrderFate::instance(), &MRVOrderFate::changed, this, &OrderMainForm::showFate);
    // A logout drops the rows of delayed orders too, unlike the change of trading day below.
    connect(MRVUserManager::instance(), &MRVUserManager::signalLoggedOut, this, &OrderMainForm::clearOrderRows);
    // A new day's reports never land on the old day's rows, but an order still delayed goes out on
    // the new day and is withdrawn from its row only.
    connect(MRVOrderGroupManager::instance(), &MRVOrderGroupManager::tradingDayChanged, this,
            &OrderMainForm::keepOnlyDelayedRows);
    // params is passed by value, so a hook assigned to it after this call would not reach the
    // fan-out.
    setUpOrderForm(OrderFormBase::Widgets::of(ui.get()), MRVQuotePriceDisplay::widgetsOf(ui.get()), Options(), params);
    initOrderTable();
    startOrderForm(instrumentId);
}

OrderMainForm::~OrderMainForm()
{
    // Batch records are queued by addOrderLater for a later moment; those still waiting are
    // written out now.
    MRVOrderGroupManager::instance()->flushQueuedOrders();
    // Called here and not left to the base destructor, where virtual calls no longer reach this
    // class's overrides.
    releaseOrderForm();
}

void OrderMainForm::showForm()
{
    // Read before show(), which would make it true in every case. A window that is already open
    // keeps its rows and its focus.
    const bool opening = !isVisible();
    // Before the hub replays its orders to the window: the rows it keeps are not at the server yet.
    if (opening)
        keepOnlyDelayedRows();
    MRVTraderDataManager::getInstance()->addListener(this);
    // Old margin rates go before the ticked accounts are read again, and the total is worked out
    // last, from the new accounts and a volume of 1.
    m_limits->clearMarginRates();
    ui->spnVolumeInput->setValue(1);
    m_limits->loadCheckedAccounts();
    updateVolumeTotal();
    // With no instrument there is nothing to add to the favourites, so the button falls back to
    // its "add" text, disabled, with the status property at 0.
    if (m_resolution.id().isEmpty() && m_loginType != 0) {
        ui->btnSelectUserInstrument->setText(tr("添加自选"));
        ui->btnSelectUserInstrument->setEnabled(false);
        ui->btnSelectUserInstrument->setProperty(userInstrumentStatus, 0);
    }
    show();
    // Takes a minimised window out of that state; show() alone would leave it minimised.
    setWindowState(Qt::WindowNoState);
    raise();
    // The first focus is where an order starts, not on a button that Space would press.
    if (opening)
        (ui->edtInstrumentID->isEnabled() ? static_cast<QWidget *>(ui->edtInstrumentID) : ui->spnVolumeInput)->setFocus();
}

void OrderMainForm::setMainWindow(FuturesRurezar *mainWindow)
{
    m_mainWindow = mainWindow;
}

bool OrderMainForm::isInstrumentLocked() const
{
    return !ui->edtInstrumentID->isEnabled();
}

// Button and field are set together, because isInstrumentLocked reads the lock from the field's
// enabled state and not from the button.
void OrderMainForm::setInstrumentLocked(bool locked)
{
    ui->btnLock->setChecked(locked);
    ui->edtInstrumentID->setEnabled(!locked);
}

// Blanks both labels so that the previous instrument's figures do not stand beside the new one
// while its quote is awaited.
void OrderMainForm::instrumentTaken()
{
    ui->lblMaxPrice->setText(QObject::tr("——"));
    ui->lblMinPrice->setText(QObject::tr("——"));
}

void OrderMainForm::quoteShown(const MRVInstrumentQuoteModel &quote)
{
    // Asked with each quote shown, using the quote's own instrument code. When rates change, the
    // base's marginRatesChanged hook works out the open maxima again.
    m_limits->queryMarginRates(quote.m_instrumentCode, TradeHedgeSpeculation);
}

// An account that drops has nothing closable any more: the hub has emptied its lists.
void OrderMainForm::statusChanged(MRVTraderDataManager::TraderData *account, MRVTraderStatus status)
{
    OrderFormBase::statusChanged(account, status);
    triggerCloseMaxVolumeUpdate();
}

void OrderMainForm::tradeChanged(MRVTraderDataManager::TraderData *, const QList<MRVTradeModel> &,
                                 MRVTraderDataManager::TradeChangeType)
{
    // The arguments are not looked at: the maxima are worked out afresh, so the account and the
    // kind of change make no difference.
    triggerCloseMaxVolumeUpdate();
}

// A trade's position may come after the trade itself: the close maxima follow both.
void OrderMainForm::positionChanged(MRVTraderDataManager::TraderData *, const QList<MRVInvestorPositionModel> &,
                                    MRVTraderDataManager::PositionChangeType)
{
    triggerCloseMaxVolumeUpdate();
}

// ---- the working-order table ----------------------------------------------------------------

void OrderMainForm::initOrderTable()
{
    QTableWidget *table = ui->tblOrder;
    // The column order is fixed by number elsewhere: addTableRow fills 14 texts in this order, and
    // updateTableRow writes columns 0, 3, 8, 9, 10 and 13. A column inserted in the middle means
    // changing both.
    MRVTableSetup::setUp(table, {{QStringLiteral("时间"), 80},   {QStringLiteral("账号"), 100},
                                 {QStringLiteral("合约"), 80},   {QStringLiteral("状态"), 85},
                                 {QStringLiteral("买卖"), 50},   {QStringLiteral("开平"), 50},
                                 {QStringLiteral("委托价"), 100}, {QStringLiteral("委托量"), 50},
                                 {QStringLiteral("可撤"), 50},   {QStringLiteral("已成交"), 50},
                                 {QStringLiteral("成交价"), 100}, {QStringLiteral("投保"), 70},
                                 {QStringLiteral("预止损"), 100}, {QStringLiteral("sysid"), 150}});
    // The selection shows in its own green over the row colours, so the user sees which row the
    // cancel entries take.
    if (auto *delegate = qobject_cast<ItemDelegate *>(table->itemDelegate()))
        delegate->setUseBackgroundAsHighlight(false);
    table->setStyleSheet(QStringLiteral("selection-background-color: rgb(85, 255, 0);"));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(table, &QTableWidget::itemSelectionChanged, this, &OrderMainForm::tableOrderItemSelectionChangedSlot);
    connect(ui->btnCancelOrder, &QPushButton::clicked, this, &OrderMainForm::cancelOrderButtonClickedSlot);
    connect(ui->btnFollowAsOppoPrice, &QPushButton::clicked, this, &OrderMainForm::followAsOppoPriceClickedSlot);
    connect(ui->btnFollowAsQueue, &QPushButton::clicked, this, &OrderMainForm::followAsQueuePriceClickedSlot);
    connect(table, &QTableWidget::itemDoubleClicked, this, &OrderMainForm::tableItemDoubleClickedSlot);

    // The menu and its actions are children of the table and are deleted with it.
    m_orderTableMenu = new QMenu(table);
    m_cancelOrderAction = new QAction(QStringLiteral("撤单(含延时单)"), table);
    connect(m_cancelOrderAction, &QAction::triggered, this, &OrderMainForm::cancelOrderActionTriggeredSlot);
    m_orderTableMenu->addAction(m_cancelOrderAction);
    m_cancelBatchAction = new QAction(QStringLiteral("同批次撤单"), table);
    connect(m_cancelBatchAction, &QAction::triggered, this,
            &OrderMainForm::cancelSameProductPriceOrderActionTriggeredSlot);
    m_orderTableMenu->addAction(m_cancelBatchAction);
    // customContextMenuRequested is emitted only under this policy.
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, &OrderMainForm::orderTableMenuRequestedSlot);
}

bool OrderMainForm::addOrderListTableRow(int customNo, const QString &accountId, const QString &accountName,
                                         const MRVInstrumentResolution &instrument, MRVTradeDirectionType direction,
                                         MRVTradeOffsetType offset, double price, int volume,
                                         MRVTradeOrderType orderType, MRVTradeHedgeType hedge,
                                         const QString &batchId)
{
    // Only the pair must be unique: the same custom number under another account is a different
    // order with its own row. A second row for one pair would leave the look-up able to find just
    // one of them.
    if (m_rowByOrder.find(accountId, customNo) >= 0) {
        LOG(ERROR) << tr("在列表中已经存在了相同customno的下单:%1").arg(customNo);
        return false;
    }
    ProcessedOrderTableInfo row;
    row.customNo = customNo;
    row.accountId = accountId;
    row.accountName = accountName;
    row.instrumentId = instrument.id();
    // The decimals are fixed when the row is made, so its prices keep their format after the
    // window moves on to another instrument.
    row.priceDecimals = rowPriceDecimals(instrument);
    row.direction = direction;
    row.offset = offset;
    row.price = price;
    row.volume = volume;
    row.orderType = orderType;
    row.hedge = hedge;
    // Kept for applyPush, which files the order under this batch once its order id is known.
    row.batchId = batchId;
    appendRow(row);
    return true;
}

// The list size before the append is the new row's index in all three stores. With two rows
// present, the table row, the look-up entry and the list position are all 2; appending to the list
// first would make the look-up say 3.
void OrderMainForm::appendRow(const ProcessedOrderTableInfo &row)
{
    addTableRow(row, m_orderRows.size());
    m_rowByOrder.insert(row.accountId, row.customNo, m_orderRows.size());
    m_orderRows.append(row);
}

void OrderMainForm::keepOnlyDelayedRows()
{
    // Orders the delayed-order timer still holds are withdrawn from these rows and nowhere else
    // (the orders tab lists pushed orders only).
    MRVOrderInsertTimer *timer = MRVOrderInsertTimer::getInstance();
    // Full copies, since clearOrderRows empties the list they come from.
    QList<ProcessedOrderTableInfo> kept;
    for (const ProcessedOrderTableInfo &row : qAsConst(m_orderRows)) {
        // Both tests are needed: a row can be unanswered although its order has left the timer,
        // and such a row is dropped.
        if (isWaiting(row) && timer->holdsDelayedOrder(row.accountId, row.customNo))
            kept.append(row);
    }
    // Clearing and appending again renumbers the rows and rebuilds the look-up: if rows 1 and 4
    // are kept, they become 0 and 1.
    clearOrderRows();
    for (const ProcessedOrderTableInfo &row : qAsConst(kept))
        appendRow(row);
}

// Table, list and look-up are emptied together; a leftover look-up entry would point at a row that
// is gone or belongs to another order.
void OrderMainForm::clearOrderRows()
{
    ui->tblOrder->clearContents();
    ui->tblOrder->setRowCount(0);
    m_orderRows.clear();
    m_rowByOrder.clear();
}

// A negative result means that no row has this order; callers must test for it before indexing
// m_orderRows.
int OrderMainForm::findOrderTableRow(const QString &accountId, int customNo) const
{
    return m_rowByOrder.find(accountId, customNo);
}

int OrderMainForm::rowPriceDecimals(const MRVInstrumentResolution &instrument)
{
    if (instrument.product.m_productID.isEmpty()) {
        LOG(ERROR) << tr("无法获取product的基本数据:%1").arg(instrument.id());
        // Without product data the price is still shown, with three decimals, and the gap is
        // logged.
        return 3;
    }
    return instrument.product.m_priceDecimals;
}

// row must be the index the entry is about to get in m_orderRows; appendRow sees to that.
void OrderMainForm::addTableRow(const ProcessedOrderTableInfo &info, int row)
{
    const int decimals = info.priceDecimals;
    const QString none = QObject::tr("——");
    QTableWidget *table = ui->tblOrder;
    table->insertRow(row);
    // One text per column, in the order set by initOrderTable. The status is what MRVOrderFate
    // knows so far, as no report has been applied to a fresh row; the empty cells are filled later
    // by updateTableRow.
    const QStringList texts{QString(),
                            info.accountName,
                            info.instrumentId,
                            MRVOrderFate::instance()->textOf(info.accountId, info.customNo),
                            info.direction == TradeDirectionBuy ? QStringLiteral("买") : QStringLiteral("卖"),
                            MRVStringUtil::getOffsetText(info.offset),
                            MRVStringUtil::formatDouble(info.price, decimals),
                            QString::number(info.volume),
                            none,
                            QString(),
                            QString(),
                            MRVStringUtil::getHedgeText(info.hedge),
                            QString(),
                            QString()};
    for (int c = 0; c < texts.size(); ++c) {
        auto *item = new QTableWidgetItem(texts.at(c));
        if (c > 0)
            item->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, c, item);
    }
    // A row that already holds a reported order needs its figures filled in as well; any other row
    // needs only its colour.
    if (info.orderedflag)
        updateTableRow(info, row);
    else
        setTableRowWidgetBackground(row, info.orderedflag, info.errorflag, info.delaycancelflag);
}

// Rewrites the cells that change over an order's life from the row's record. Account, instrument,
// direction, offset, price, volume and hedge were written once by addTableRow and stay. Call it
// after each change to the record, or the table shows the old state.
void OrderMainForm::updateTableRow(const ProcessedOrderTableInfo &info, int row)
{
    const int decimals = info.priceDecimals;
    QTableWidget *table = ui->tblOrder;
    // The figures come from the last report: an order of 10 with 4 left shows 6 traded, and 4
    // under "可撤" as long as isWorking holds, a dash after that.
    const MRVOrderModel &o = info.order;
    const auto set = [table, row](int column, const QString &text) {
        if (QTableWidgetItem *item = table->item(row, column))
            item->setText(text);
    };
    set(0, info.orderedflag ? o.insertTime : QString());
    const bool refused = !info.refusal.isEmpty();
    // The first match wins: a withdrawn delayed order, then a refusal text, then the reported
    // order's own status, and only without any of these what is known of the send.
    QString status;
    if (info.delaycancelflag)
        status = QStringLiteral("延时取消");
    else if (refused)
        status = info.refusal;
    else if (info.orderedflag)
        status = MRVOrderState::statusText(o);
    else
        status = MRVOrderFate::instance()->textOf(info.accountId, info.customNo);
    set(3, status);
    set(8, isWorking(info) ? QString::number(o.volumnLeft) : QObject::tr("——"));
    set(9, info.orderedflag ? QString::number(o.volumn - o.volumnLeft) : QString());
    set(10, info.orderedflag ? MRVStringUtil::formatDouble(o.averagePrice, decimals) : QString());
    set(13, info.orderedflag ? o.sysID : QString());
    // A refusal is painted as an order that failed.
    setTableRowWidgetBackground(row, info.orderedflag || refused, info.errorflag || refused, info.delaycancelflag);
}

void OrderMainForm::showFate(const QString &accountId, int customNo)
{
    // The signal can name an order that has no row here. A row with a report is left alone, since
    // its status now comes from the order itself.
    const int index = findOrderTableRow(accountId, customNo);
    if (index >= 0 && !m_orderRows.at(index).orderedflag)
        updateTableRow(m_orderRows.at(index), index);
}

void OrderMainForm::markAnswer(const QString &accountId, int customNo, const QString &refusal)
{
    if (refusal.isEmpty())
        return;
    const int index = findOrderTableRow(accountId, customNo);
    // Once pushed, the row shows the order the server holds, whatever the answer said (an answer
    // lost on the way comes after the push).
    if (index < 0 || m_orderRows.at(index).orderedflag)
        return;
    ProcessedOrderTableInfo &row = m_orderRows[index];
    // With a refusal set, isWaiting turns false: the row can no longer be withdrawn, and
    // keepOnlyDelayedRows will not keep it.
    row.refusal = refusal;
    updateTableRow(row, index);
}

void OrderMainForm::setTableRowWidgetBackground(int row, bool orderedflag, bool errorflag, bool delaycancelflag)
{
    // Red is what remains when no test below matches, that is, an order reported with an error.
    // The tests run in order: white for reported without error, dark grey for a withdrawn delayed
    // order, light grey for one not reported yet. updateTableRow passes a refusal as reported with
    // error, so it comes out red.
    QColor colour(220, 100, 100);
    if (orderedflag && !errorflag)
        colour = QColor(255, 255, 255);
    else if (delaycancelflag)
        colour = QColor(120, 120, 120);
    else if (!orderedflag)
        colour = QColor(220, 220, 220);
    MRVTableSetup::paintRow(ui->tblOrder, row, colour);
}

// A row the server can still cancel: reported, not refused, and cancellable by its last known
// state. It excludes isWaiting, which needs orderedflag to be false.
bool OrderMainForm::isWorking(const ProcessedOrderTableInfo &row) const
{
    return row.orderedflag && row.refusal.isEmpty()
        && MRVAccountCommands::isCancellable(row.order, row.accountId.toLongLong());
}

bool OrderMainForm::isWaiting(const ProcessedOrderTableInfo &row) const
{
    // Nothing has come back for this row yet, neither a report nor a refusal, and it was not
    // withdrawn. The order may sit in the delay timer or be on its way; this test does not tell
    // which.
    return !row.orderedflag && !row.delaycancelflag && row.refusal.isEmpty();
}

// The one place where a reported order enters its row. Returns the row's index, or -1 when no row
// matches. error paints the row as failed; recordGroup allows the batch record, which orderError
// and orderAction do not ask for.
int OrderMainForm::applyPush(MRVTraderDataManager::TraderData *account, const MRVOrderModel &o, bool error,
                             bool recordGroup)
{
    const int index = reportRow(account, o);
    if (index < 0) {
        LOG(ERROR) << tr("未能获取到customno为%1的对应order数据").arg(o.custom);
        return -1;
    }
    ProcessedOrderTableInfo &row = m_orderRows[index];
    // The first working push that brings the order id records the order in its send's batch.
    if (recordGroup && !o.m_orderID.isEmpty() && row.order.m_orderID.trimmed().isEmpty()
        && (o.orderStatus == 0 || o.orderStatus == 1)) {
        MRVDBOrderGroup group;
        group.orderGroupId = row.batchId;
        group.orderId = o.m_orderID;
        group.accountId = row.accountId.toLongLong();
        group.userId = MRVUserManager::instance()->getUserId();
        // The key goes through batchKey, as the look-up for cancelling a batch does, so that both
        // sides form it alike.
        group.customNo = MRVTraderDataManager::getInstance()->batchKey(group.accountId, o.m_orderID, row.customNo).customNo;
        // One transaction for all the groups of this event-loop turn.
        MRVOrderGroupManager::instance()->addOrderLater(group);
    }
    // Must stay below the batch test, which relies on the old order having no id. Stored earlier,
    // the new id would make the test fail and the batch would never be recorded.
    row.order = o;
    row.orderedflag = true;
    // A later report without error sets this back to false, so a failed row can turn white again.
    row.errorflag = error;
    // A later report of the order speaks for itself again.
    if (!error)
        row.refusal.clear();
    updateTableRow(row, index);
    return index;
}

int OrderMainForm::reportRow(const MRVTraderDataManager::TraderData *account, const MRVOrderModel &o) const
{
    // A matching custom number is not enough. isReportOfRow also weighs instrument, direction,
    // volume and the order the row already holds, and a report that does not fit counts as having
    // no row.
    const int index = account ? findOrderTableRow(account->id, o.custom) : -1;
    if (index < 0)
        return -1;
    const ProcessedOrderTableInfo &row = m_orderRows.at(index);
    return MRVOrderFanOut::isReportOfRow(o, row.instrumentId, row.direction, row.volume,
                                         row.orderedflag ? &row.order : nullptr)
        ? index
        : -1;
}

void OrderMainForm::orderChanged(MRVTraderDataManager::TraderData *account, const QList<MRVOrderModel> &orders,
                                 MRVTraderDataManager::OrderChangeType kind)
{
    // A whole list is compared with the rows; a single added or updated order goes straight to its
    // row. Other kinds of change are ignored.
    if (kind == MRVTraderDataManager::OrderChangeAll) {
        applyOrderList(account, orders);
        return;
    }
    if ((kind != MRVTraderDataManager::OrderChangeAdded && kind != MRVTraderDataManager::OrderChangeUpdated)
        || orders.isEmpty())
        return;
    applyPush(account, orders.first(), false, true);
}

void OrderMainForm::applyOrderList(MRVTraderDataManager::TraderData *account, const QList<MRVOrderModel> &orders)
{
    // An account's whole list (after a reconnect) brings what pushes lost meanwhile, such as the order
    // of a send whose answer and push went with the connection. Orders of no row are no error here.
    if (!account || m_orderRows.isEmpty())
        return;
    // The first callback finds the row of a listed order, the second gives the order that row
    // already holds, or null when none was reported, so the two can be compared.
    const QList<MRVOrderModel> changes = MRVOrderFanOut::listChanges(
        orders, [this, account](const MRVOrderModel &o) { return reportRow(account, o); },
        [this](int index) { return m_orderRows.at(index).orderedflag ? &m_orderRows.at(index).order : nullptr; });
    for (const MRVOrderModel &o : changes)
        applyPush(account, o, false, true);
    // Once the hub holds the peer's whole list, a working row whose order it lacks was ended unheard.
    if (!account->ordersListed)
        return;
    // Runs after the changes are applied, so rows are judged by their newest state. The null for
    // other accounts' rows and for rows not working keeps those from being ended because this list
    // lacks them.
    const QList<int> ended = MRVOrderFanOut::unlistedRows(orders, m_orderRows.size(), [this, account](int index) {
        const ProcessedOrderTableInfo &row = m_orderRows.at(index);
        return row.accountId == account->id && isWorking(row) ? &row.order : nullptr;
    });
    for (int index : ended) {
        // Stored as a refusal, it makes isWorking false and paints the row as failed. A later
        // report without error clears it again.
        m_orderRows[index].refusal = tr("已失效");
        updateTableRow(m_orderRows.at(index), index);
    }
}

void OrderMainForm::orderError(MRVTraderDataManager::TraderData *account, TradeOrderErrorSourceType source, int,
                               QString message, const MRVOrderModel &order)
{
    if (source != OrderErrorSourceExchangeOrder && source != OrderErrorSourceCounterOrder
        && source != OrderErrorSourceExchangeCheck)
        return;
    // The row is found and marked first; an error that matches no row ends here, without a message
    // box.
    const int index = applyPush(account, order, true, false);
    if (index < 0)
        return;
    // The counter refused the send itself: the row carries its text.
    if (source == OrderErrorSourceCounterOrder) {
        m_orderRows[index].refusal = message;
        // applyPush has already drawn the row, so it is drawn again to show the text just stored.
        updateTableRow(m_orderRows.at(index), index);
    }
    // With any other login type the row alone carries the error.
    if (m_loginType != 0)
        return;
    // Not inside the hub's call: a modal loop there could let the hub delete what it walks.
    m_orderErrors.append(message);
    QMetaObject::invokeMethod(this, &OrderMainForm::showNextOrderError, Qt::QueuedConnection);
}

void OrderMainForm::showNextOrderError()
{
    // A modal box runs its own event loop, in which further queued calls arrive. They return here
    // and their messages stay in the list, so the boxes come one after another: with three errors
    // at once, the second box opens after the first is closed.
    if (m_orderErrorShowing || m_orderErrors.isEmpty())
        return;
    m_orderErrorShowing = true;
    MRVMessageBox::Box box;
    box.kind = MRVMessageBox::Information;
    box.title = QStringLiteral("消息提示");
    // The server's text is shown as text, never as markup.
    box.text = QStringLiteral("<font color=red>%1").arg(m_orderErrors.takeFirst().toHtmlEscaped());
    box.textFormat = Qt::RichText;
    box.buttons = QMessageBox::Ok;
    box.parent = this;
    MRVMessageBox::show(box);
    // Cleared before the next call is queued, which would otherwise return at once and leave the
    // remaining messages unshown.
    m_orderErrorShowing = false;
    if (!m_orderErrors.isEmpty())
        QMetaObject::invokeMethod(this, &OrderMainForm::showNextOrderError, Qt::QueuedConnection);
}

void OrderMainForm::orderAction(MRVTraderDataManager::TraderData *account, const MRVOrderModel &order)
{
    applyPush(account, order, false, false);
}

// Withdraws by the row's state: a working order at the server by its order id, a waiting one from
// the delay by its custom number. False means that nothing was withdrawn, which the single-row
// callers answer with a warning. Rows are neither added nor removed here, so a caller may loop
// over indexes.
bool OrderMainForm::cancelOrderTableRow(int index)
{
    if (index < 0 || index >= m_orderRows.size())
        return false;
    ProcessedOrderTableInfo &row = m_orderRows[index];
    if (isWorking(row)) {
        // A refusal (no such account, no road) is logged; the withdrawal counts as done.
        m_fanOut->cancelOrder(row.accountId, row.accountName, row.order.m_orderID);
        // The row itself is not changed; it follows the server's next report of the order.
        return true;
    }
    if (!isWaiting(row))
        return false;
    if (!m_fanOut->cancelDelayed(row.accountId, row.accountName, row.customNo))
        return false;
    // Set only once the delayed order was really taken back. From then on isWaiting is false, so a
    // second try returns false.
    row.delaycancelflag = true;
    updateTableRow(row, index);
    return true;
}

int OrderMainForm::firstSelectedRow() const
{
    const QList<QTableWidgetItem *> items = ui->tblOrder->selectedItems();
    // Returns -1 when nothing is selected; the callers check for that.
    return items.isEmpty() ? -1 : items.first()->row();
}

void OrderMainForm::warnNotCancelled()
{
    MRVMessageBox::Box box;
    box.kind = MRVMessageBox::Warning;
    box.title = QStringLiteral("无法撤单");
    box.text = QStringLiteral("选中的挂单无法撤销");
    box.buttons = QMessageBox::Ok;
    box.parent = this;
    MRVMessageBox::show(box);
}

void OrderMainForm::tableOrderItemSelectionChangedSlot()
{
}

void OrderMainForm::tableItemDoubleClickedSlot(QTableWidgetItem *)
{
    const QList<QTableWidgetItem *> items = ui->tblOrder->selectedItems();
    if (items.isEmpty())
        return;
    // Takes the last selected item where the menu entries take the first; with a single row
    // selected they name the same row.
    const int row = items.last()->row();
    if (row >= 0 && !cancelOrderTableRow(row))
        warnNotCancelled();
}

void OrderMainForm::orderTableMenuRequestedSlot(QPoint)
{
    const int row = firstSelectedRow();
    // The same two tests decide in cancelOrderTableRow, so the entries are offered only for a row
    // that is working or waiting when the menu opens.
    const bool enabled = row >= 0 && row < m_orderRows.size()
        && (isWorking(m_orderRows.at(row)) || isWaiting(m_orderRows.at(row)));
    m_cancelOrderAction->setEnabled(enabled);
    m_cancelBatchAction->setEnabled(enabled);
    // The global cursor position is used in place of the signal's point, which is relative to the
    // widget.
    MRVMenuRunner::exec(m_orderTableMenu, QCursor::pos());
}

void OrderMainForm::cancelOrderActionTriggeredSlot(bool)
{
    const int row = firstSelectedRow();
    // The order can change while the menu is open, so cancelOrderTableRow tests the state again
    // and a failure is reported.
    if (row >= 0 && !cancelOrderTableRow(row))
        warnNotCancelled();
}

void OrderMainForm::cancelSameProductPriceOrderActionTriggeredSlot(bool)
{
    const int selected = firstSelectedRow();
    if (selected < 0 || selected >= m_orderRows.size())
        return;
    const ProcessedOrderTableInfo row = m_orderRows.at(selected);
    // The batch is looked up with the order id, so a row that has none yet ends here.
    if (row.order.m_orderID.isEmpty())
        return;
    const MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const QSet<MRVOrderGroupKey> batch = MRVOrderGroupManager::instance()->sameBatch(
        hub->batchKey(row.accountId.toLongLong(), row.order.m_orderID, row.customNo));
    // Goes over the rows of all accounts, since a batch spans the accounts of one send. Members
    // that are already finished are passed over: cancelOrderTableRow returns false for them and no
    // warning is shown.
    for (int i = 0; i < m_orderRows.size(); ++i) {
        const ProcessedOrderTableInfo &r = m_orderRows.at(i);
        if (batch.contains(hub->batchKey(r.accountId.toLongLong(), r.order.m_orderID, r.customNo)))
            cancelOrderTableRow(i);
    }
}

// The three buttons under the table stay disabled: the window offers no follow action.
void OrderMainForm::cancelOrderButtonClickedSlot(bool)
{
}

void OrderMainForm::followAsOppoPriceClickedSlot(bool)
{
}

void OrderMainForm::followAsQueuePriceClickedSlot(bool)
{
}

void OrderMainForm::closeEvent(QCloseEvent *event)
{
    // Kept before deregistInstrument lets go of the instrument.
    m_lastInstrument = m_resolution.instrument;
    deregistInstrument();
    if (MRVUserSettingManager::instance()->isWindowStayOnTop())
        setOrderFormTopMost(m_mainWindow, this, 0, false);
    hide();
    // Refusing the event keeps Qt from closing the window itself: the form is only hidden, and its
    // rows live on until showForm sorts out which to keep.
    event->ignore();
}
