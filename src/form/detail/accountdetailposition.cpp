/*
 * Shows the positions of the checked, ready accounts as table rows and sends closes, adds,
 * reverses and a clear-all for them. Listener calls from the hub update per-account records of
 * positions, funds and orders. refreshPositionTable turns those records into m_rows, and a
 * zero-delay timer then has fillTable write m_rows to the table, so the table can lag behind the
 * rows for a moment. The target of the buttons is therefore remembered by instrument, direction
 * and account instead of by row number. Orders go out through four MRVOrderFanOut objects, one per
 * kind of action, after a live-quote check.
 */
#include "form/detail/accountdetailposition.h"

#include "custom/mrvtablebrushes.h"
#include "custom/mrvtableitempool.h"
#include "custom/mrvtablesetup.h"
#include "form/shell/futuresrurezar.h"
#include "custom/mrvmessagebox.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "manager/mrvaccountcommands.h"
#include "service/mrvlogmanager.h"
#include "model/mrvlogmanagerdata.h"
#include "util/mrvcustomnosequencer.h"
#include "util/mrvwait.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquotemanager.h"
#include "quote/mrvquotevaluation.h"
#include "util/mrvlogging.h"
#include "util/mrvstringutil.h"

#include "ui_accountdetailposition.h"

#include <QAction>
#include <QBrush>
#include <QCursor>
#include <QElapsedTimer>
#include <QPointer>
#include <QHash>
#include <QMenu>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QTableWidget>
#include <QTimerEvent>

#include <cmath>

namespace {

// The order must follow the column indices that positionCells fills, because writeCells puts cell
// number c into table column c. A title moved or inserted here without the matching index would
// stand over another column's figures.
QVector<MRVTableColumn> columns()
{
    return {{QStringLiteral("品种"), 80},     {QStringLiteral("合约"), 100},    {QStringLiteral("多空"), 40},
            {QStringLiteral("持仓"), 50},     {QStringLiteral("可用"), 50},     {QStringLiteral("昨仓"), 50},
            {QStringLiteral("今仓"), 50},     {QStringLiteral("开仓均价"), 90}, {QStringLiteral("盈利价差"), 90},
            {QStringLiteral("逐笔浮盈"), 90}, {QStringLiteral("浮盈比例"), 90}, {QStringLiteral("保证金"), 90},
            {QStringLiteral("资金占比"), 70}, {QStringLiteral("持仓均价"), 90}, {QStringLiteral("盯市浮盈"), 90},
            {QStringLiteral("投保"), 40},     {QStringLiteral("账号"), 120}};
}

const QColor black(0, 0, 0);

// "--" in black: a figure that cannot be computed.
AccountDetailPosition::Cell none()
{
    return {QStringLiteral("--"), black};
}

// The value comes apart from the text so that the colour follows the unrounded number: a tiny gain
// whose text has been rounded to zero still counts as a gain.
AccountDetailPosition::Cell coloured(const QString &text, double value)
{
    return {text, AccountDetailPosition::profitColour(value)};
}

// The caller has to rule out a zero denominator, as positionCells does for both the opening cost
// and the account funds. Example: a margin of 1500 on funds of 60000 gives 0.025 * 100, shown as
// "2.50%".
QString percent(double numerator, double denominator)
{
    return QString::number(numerator / denominator * 100.0, 'f', 2) + QLatin1Char('%');
}

// Puts the cells into the table row, its first item carrying the row's key (AccountDetailRows::rowKey;
// empty for the totals row). They are born unmarked: no background looks as the clear one does, and a
// background on every cell would double a refill's cost.
void writeCells(QTableWidget *table, int tableRow, const QVector<AccountDetailPosition::Cell> &cells,
                const QString &key, MRVTableBrushes &brushes, MRVTableItemPool *pool = nullptr,
                const QFont *font = nullptr)
{
    // The list may be shorter than the table is wide: totalCells stops at the mark-to-market
    // profit, so the totals row gets no items in the columns after it.
    for (int c = 0; c < cells.size(); ++c) {
        auto *item = pool ? pool->item(cells.at(c).text) : new QTableWidgetItem(cells.at(c).text);
        if (font)
            item->setFont(*font);
        if (cells.at(c).colour.isValid())
            item->setForeground(brushes.of(cells.at(c).colour));
        // A pooled item may still carry the key of the row it showed before.
        if (c == 0 && (!key.isEmpty() || item->data(Qt::UserRole).isValid()))
            item->setData(Qt::UserRole, key.isEmpty() ? QVariant() : QVariant(key));
        // The table owns the item from here on, whether it came from the pool or was newly made.
        table->setItem(tableRow, c, item);
    }
}

// Funds not reported yet carry the record's default.
bool fundUnreported(double fund)
{
    // An exact comparison is right here, since the value is the untouched default and not a
    // computed one. refreshPositionTable writes the same default back into a merged row, so that
    // the mark survives the merging.
    return fund == MRVAccountModel().fund;
}

// A volume-weighted mean of two averages; the first when the summed volume is 0.
double mergedAverage(double price, int volume, double otherPrice, int otherVolume)
{
    // Example: 2 lots at 3500 and 3 lots at 3510 give (7000 + 10530) / 5 = 3506. A NaN price makes
    // the result NaN unless the summed volume is 0, so a merged row with an unpriced part reads as
    // unpriced too.
    const int sum = volume + otherVolume;
    return sum == 0 ? price : (price * volume + otherPrice * otherVolume) / sum;
}

} // namespace

// Sets up the table, the buttons, the menu and the fan-outs first and joins the hub as a listener
// only after that, so the listener methods find the widgets and timers they use already in place.
AccountDetailPosition::AccountDetailPosition(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::AccountDetailPosition>())
{
    ui->setupUi(this);
    ui->rdoSeparatePosition->setChecked(true);
    m_viewMode = SeparateView;

    MRVUserManager *users = MRVUserManager::instance();
    connect(users, &MRVUserManager::signalCustomLogin, this, &AccountDetailPosition::onCustomLogin);
    connect(users, &MRVUserManager::signalCustomLogout, this, &AccountDetailPosition::onCustomLogout);

    QTableWidget *table = ui->tableAccountPosition;
    MRVTableSetup::setUp(table, columns());

    // With an interval of 0 the fill runs once control is back in the event loop. Several
    // refreshPositionTable calls in one turn restart the same timer and so cost a single refill.
    m_fillTimer.setSingleShot(true);
    m_fillTimer.setInterval(0);
    connect(&m_fillTimer, &QTimer::timeout, this, &AccountDetailPosition::fillTable);

    connect(table, &QTableWidget::itemSelectionChanged, this, &AccountDetailPosition::tableItemSelectionChangedSlot);
    connect(table, &QTableWidget::itemDoubleClicked, this, &AccountDetailPosition::tableItemDoubleClickedSlot);

    // The clicked signal reports the user's clicks and is not emitted by setChecked. That is why
    // the constructor, onCustomLogin and onCustomLogout, which check a button from code, set
    // m_viewMode themselves.
    connect(ui->rdoCombinePosition, &QRadioButton::clicked, this, [this] { setViewMode(CombinedView); });
    connect(ui->rdoSeparatePosition, &QRadioButton::clicked, this, [this] { setViewMode(SeparateView); });
    connect(ui->btnClose33, &QPushButton::clicked, this, [this] { closePositionCheck(33); });
    connect(ui->btnClose50, &QPushButton::clicked, this, [this] { closePositionCheck(50); });
    connect(ui->btnClose100, &QPushButton::clicked, this, [this] { closePositionCheck(100); });
    connect(ui->btnCloseCustom, &QPushButton::clicked, this, [this] {
        const QString typed = ui->lineEditCloseCustom->text().trimmed();
        if (typed.isEmpty())
            return;
        // Only a whole percent from 1 to 100 closes; anything else is said, never read as another number.
        static const QRegularExpression whole(QStringLiteral("^(100|[1-9][0-9]?)$"));
        // "7", "33" and "100" pass; "0", "05", "1.5" and "101" do not. A match also guarantees
        // that the toInt below succeeds.
        if (!whole.match(typed).hasMatch()) {
            MRVMessageBox::critical(this, tr("平仓比例"), tr("请输入1到100之间的整数：%1").arg(typed));
            return;
        }
        closePositionCheck(typed.toInt());
    });
    // The caption repeats what is typed, valid or not: "25" gives "平25%". The last percent sign in
    // the pattern has no digit after it, so arg leaves it in the text.
    connect(ui->lineEditCloseCustom, &QLineEdit::textChanged, this, [this](const QString &text) {
        ui->btnCloseCustom->setText(text.isEmpty() ? tr("自定义") : tr("平%1%").arg(text));
    });
    connect(ui->btnClearStorage, &QPushButton::clicked, this, &AccountDetailPosition::clearStorageSlot);
    // No validator: one drops the keys it refuses and joins the digits around them ("1.5" became
    // "15"); the text stays as typed and the button checks it.

    m_menu = new QMenu(table);
    m_addMenu = m_menu->addMenu(tr("加仓"));
    m_closeMenu = m_menu->addMenu(tr("平仓"));
    m_menu->addSeparator();
    m_backhandMenu = m_menu->addMenu(tr("反手"));
    // The percent travels as the action's data, which the triggered slots read back through
    // sender(). The reverse carries none, because its slot passes no percent on.
    const auto addAction = [this](QMenu *menu, const QString &text, const QVariant &percent, auto slot) {
        QAction *a = menu->addAction(text);
        a->setData(percent);
        connect(a, &QAction::triggered, this, slot);
    };
    addAction(m_addMenu, tr("加仓30%"), 33, &AccountDetailPosition::addPositionActionTriggeredSlot);
    addAction(m_addMenu, tr("加仓50%"), 50, &AccountDetailPosition::addPositionActionTriggeredSlot);
    addAction(m_addMenu, tr("加仓100%"), 100, &AccountDetailPosition::addPositionActionTriggeredSlot);
    addAction(m_closeMenu, tr("平仓33%"), 33, &AccountDetailPosition::closePositionActionTriggeredSlot);
    addAction(m_closeMenu, tr("平仓50%"), 50, &AccountDetailPosition::closePositionActionTriggeredSlot);
    addAction(m_closeMenu, tr("平仓100%"), 100, &AccountDetailPosition::closePositionActionTriggeredSlot);
    addAction(m_backhandMenu, tr("反手100%"), QVariant(), &AccountDetailPosition::backhandPositionActionTriggeredSlot);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QTableWidget::customContextMenuRequested, this,
            &AccountDetailPosition::positionTableMenuRequestedSlot);

    // The fan-outs are children of the tab and go with it. Each kind of action has its own because
    // the readiness test, the log texts and the way of refusing are fixed in its parameters.
    m_closeFanOut = new MRVOrderFanOut(fanOutParams(CloseAction), this);
    m_addFanOut = new MRVOrderFanOut(fanOutParams(AddAction), this);
    m_reverseFanOut = new MRVOrderFanOut(fanOutParams(ReverseAction), this);
    // Same parameters as a normal close; just the refusal differs, so the clear-all keeps the
    // readiness test and log texts of the close button.
    MRVOrderFanOut::Params clearAll = fanOutParams(CloseAction);
    // The clear-all goes on with the next row instead of stopping at a box.
    clearAll.refuse = [this](const QString &, const QString &) {
        // The callback is handed no more than a title and a text, so the instrument has to come
        // from m_clearingInstrument, which closePositionDirect sets just before it sends.
        MRVLogManager::getInstance()->addLog(LogError, tr("合约%1无有效对手价，无法下单").arg(m_clearingInstrument));
    };
    m_clearFanOut = new MRVOrderFanOut(clearAll, this);

    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    connect(hub, &MRVTraderDataManager::accountChanged, this, &AccountDetailPosition::accountChangedSlot);
    connect(hub, &MRVTraderDataManager::accountUpdated, this, &AccountDetailPosition::accountUpdatedSlot);
    connect(hub, &MRVTraderDataManager::liveChanged, this, &AccountDetailPosition::refreshPositionTable);
    hub->addListener(this);
    // The price columns show only live quotes: a lost, doubtful or regained quote link refills them.
    const auto refill = [this] {
        // The rows hold no quotes; fillTable reads them afresh. Restarting the fill is therefore
        // enough here, and m_rows need not be rebuilt. With no rows there is nothing whose price
        // could change.
        if (!m_rows.isEmpty())
            m_fillTimer.start();
    };
    connect(MRVQuoteManager::getInstance(), &MRVQuoteManager::signalStatusChanged, this, refill);
    connect(MRVQuoteManager::getInstance(), &MRVQuoteManager::signalLinkDoubtChanged, this, refill);
    m_refreshTimerId = startTimer(defaultRefreshIntervalMs, Qt::CoarseTimer);
    // Connected after onCustomLogin on the same signal. Qt calls the slots of a signal in the
    // order of their connection, so the view mode is already settled when the visibility of the
    // buttons is decided.
    connect(users, &MRVUserManager::signalCustomLogin, this, &AccountDetailPosition::showRadioButtons);
}

// Qt drops the signal connections of a destroyed object by itself, but the hub's listener list is
// a plain registration: without this call it would keep a pointer to a deleted tab.
AccountDetailPosition::~AccountDetailPosition()
{
    MRVTraderDataManager::getInstance()->removeListener(this);
}

// The window is not owned. It may stay unset, in which case a double click on a row does nothing.
void AccountDetailPosition::setMainWindow(FuturesRurezar *w)
{
    m_mainWindow = w;
}

// Not owned either, and may stay unset: the selection handler checks for null before it tells the
// account table which accounts to highlight.
void AccountDetailPosition::setAccountTab(TabWidgetAccountAccount *accountTab)
{
    m_accountTab = accountTab;
}

QTableWidget *AccountDetailPosition::table() const
{
    return ui->tableAccountPosition;
}

// The old timer has to be stopped first. Once m_refreshTimerId is overwritten, timerEvent would
// ignore its ticks, yet it would keep firing. A refresh already marked as pending waits for the
// first tick of the new timer.
void AccountDetailPosition::setRefreshIntervalMs(int ms)
{
    if (m_refreshTimerId > 0)
        killTimer(m_refreshTimerId);
    m_refreshTimerId = startTimer(ms, Qt::CoarseTimer);
}

// Red for a gain and green for a loss, as is usual on Chinese markets. Zero is black, and so is
// NaN, since both comparisons fail for it.
QColor AccountDetailPosition::profitColour(double value)
{
    if (value > 0)
        return QColor(200, 0, 0);
    if (value < 0)
        return QColor(0, 200, 0);
    return black;
}

// For callers without the reference data at hand. A caller with many rows of one instrument should
// look it up once and use the other overload, as fillTable does.
QVector<AccountDetailPosition::Cell> AccountDetailPosition::positionCells(const PositionTableData &row,
                                                                          const MRVInstrumentQuoteModel &quote)
{
    return positionCells(row, quote, AccountDetailReference::lookUp(row.m_instrumentID));
}

// Computes the cell texts of one row from its figures, one quote and the reference data, without
// touching the table. The two optional pointers hand back the profits that the cells show, so that
// a total can be summed from the same numbers the user sees.
QVector<AccountDetailPosition::Cell> AccountDetailPosition::positionCells(const PositionTableData &row,
                                                                          const MRVInstrumentQuoteModel &quote,
                                                                          const AccountDetailReference &ref,
                                                                          double *tradeProfitShown,
                                                                          double *positionProfitShown)
{
    // Filled before anything else, so that on the path without a price, where the cells show "--",
    // the caller still gets the row's own figures and not an unset number.
    if (tradeProfitShown)
        *tradeProfitShown = row.m_tradeProfit;
    if (positionProfitShown)
        *positionProfitShown = row.m_positionProfit;
    const int decimals = ref.decimals;
    const auto price = [decimals](double value) { return MRVStringUtil::formatDouble(value, decimals); };
    QVector<Cell> cells(ColumnCount);
    cells[ProductColumn] = {ref.productName(), {}};
    cells[InstrumentColumn] = {row.m_instrumentID, {}};
    cells[DirectionColumn] = {row.m_directionType == 0 ? QStringLiteral("多") : QStringLiteral("空"), {}};
    cells[PositionColumn] = {QString::number(row.m_position), {}};
    // What working close orders still hold cannot be closed again: with 10 lots held and 3 waiting
    // in close orders, 7 are available.
    cells[AvailableColumn] = {QString::number(row.m_position - row.m_closingVolume), {}};
    cells[YdPositionColumn] = {QString::number(row.m_ydPosition), {}};
    cells[TdPositionColumn] = {QString::number(row.m_tdPosition), {}};
    // A holding whose instrument the quote list lacks has no price (the local road marks it NaN).
    const bool priced = std::isfinite(row.m_price);
    cells[OpenPriceColumn] = priced ? Cell{price(row.m_price), {}} : none();

    // Outside trading time the last price is stale: the settlement price, once there is one, counts.
    // A quote that is not live, or a price without value, is no price: every profit is blank.
    const double current = MRVQuoteValuation::shownPrice(quote);
    if (!priced || !std::isfinite(current)) {
        cells[PriceDifferenceColumn] = none();
        cells[TradeProfitColumn] = none();
        cells[TradeProfitRatioColumn] = none();
        cells[PositionProfitColumn] = none();
    } else {
        // Positive means a gain on either side. A short opened at 3500 with the price now at 3480
        // gives 3500 - 3480 = 20 and is shown in red; a long with the same prices gives -20.
        const double difference = row.m_directionType == 0 ? current - row.m_price : row.m_price - current;
        cells[PriceDifferenceColumn] = coloured(price(difference), difference);
        // Both profits are worked out from the price shown at the same moment: the row's own
        // figures follow the quote later (or not at all for a local option); they stand only where
        // the multiple is unknown. The mark-to-market profit values today's lots from their price
        // and yesterday's from theirs, so lots opened today show the same as their trade profit.
        const int multiple = ref.instrumentKnown ? ref.instrument.m_volumeMultiple : 0;
        const double tradeProfit = multiple > 0
                                       ? MRVQuoteValuation::profitAt(current, row.m_price, row.m_directionType,
                                                                     row.m_position, multiple)
                                       : row.m_tradeProfit;
        // A part without lots is left out instead of multiplied, because 0 times a NaN price is
        // NaN and would spoil the whole sum.
        const double held = (row.m_tdPosition > 0 ? row.m_tdPosition * row.m_tdPrice : 0.0)
                            + (row.m_ydPosition > 0 ? row.m_ydPosition * row.m_ydPrice : 0.0);
        // The average entry price of the held lots is held / heldLots. Example: 2 lots of today at
        // 3510 and 3 of yesterday at 3500 give (7020 + 10500) / 5 = 3504. With no lots the
        // division is skipped and the row's own profit stands.
        const int heldLots = qMax(0, row.m_tdPosition) + qMax(0, row.m_ydPosition);
        const double positionProfit =
            multiple > 0 && heldLots > 0 && std::isfinite(held)
                ? MRVQuoteValuation::profitAt(current, held / heldLots, row.m_directionType, heldLots, multiple)
                : row.m_positionProfit;
        if (tradeProfitShown)
            *tradeProfitShown = tradeProfit;
        if (positionProfitShown)
            *positionProfitShown = positionProfit;
        cells[TradeProfitColumn] = coloured(price(tradeProfit), tradeProfit);
        // The ratio is taken on the opening cost, not on the margin. A zero cost shows "--" and
        // keeps percent from dividing by zero.
        cells[TradeProfitRatioColumn] = row.m_openCost == 0.0
                                            ? none()
                                            : coloured(percent(tradeProfit, row.m_openCost), tradeProfit);
        cells[PositionProfitColumn] = coloured(price(positionProfit), positionProfit);
    }

    cells[MarginColumn] = {MRVStringUtil::formatPrice2(row.m_margin), {}};
    // The share's base, the account's 权益, is valued at all its held quotes: none while one is not live.
    const auto fundsLive = [&row] {
        MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
        for (const PositionTableDataAccountItem &item : row.m_accountItems) {
            const MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(item.m_accountID);
            // One holding account with a quote that is not live blanks the share of the whole
            // merged row, since its funds are part of the sum. An account the hub does not know is
            // passed over.
            if (td && !MRVQuoteValuation::heldQuotesLive(td->positions))
                return false;
        }
        return true;
    };
    // The order of the tests matters for cost and for correctness: the zero test protects the
    // division, and the walk over the accounts' positions runs last, when the cheap tests have not
    // already decided for "--".
    cells[FundShareColumn] = row.m_accountFund == 0.0 || fundUnreported(row.m_accountFund) || !fundsLive()
                                 ? none()
                                 : Cell{percent(row.m_margin, row.m_accountFund), {}};
    // No lots, no average: the test also keeps the division below from dividing by zero.
    if (row.m_position == 0) {
        cells[HoldingPriceColumn] = none();
    } else {
        const double held = (row.m_tdPosition > 0 ? row.m_tdPosition * row.m_tdPrice : 0.0)
                            + (row.m_ydPosition > 0 ? row.m_ydPosition * row.m_ydPrice : 0.0);
        // Either part's price unknown (NaN, as for the open price) leaves the average unknown.
        const double average = held / row.m_position;
        cells[HoldingPriceColumn] = std::isfinite(average) ? Cell{price(average), {}} : none();
    }
    cells[HedgeColumn] = {MRVStringUtil::getHedgeText(row.m_hedgeType), {}};
    QStringList names;
    for (const PositionTableDataAccountItem &item : row.m_accountItems)
        names << MRVTraderDataManager::getInstance()->shownAccountName(item.m_accountID, item.m_accountName);
    cells[AccountColumn] = {names.join(QLatin1Char(',')), {}};
    return cells;
}

// Sums the columns that can be added over different instruments; prices, ratios and the fund share
// keep "--". The rows passed in should already carry the profits as shown, which is how fillTable
// calls it, or the totals would differ from the cells above them.
QVector<AccountDetailPosition::Cell> AccountDetailPosition::totalCells(const QList<PositionTableData> &rows,
                                                                       bool profitsShown)
{
    int position = 0, available = 0, yd = 0, td = 0;
    double tradeProfit = 0, positionProfit = 0, margin = 0;
    // The sums are written with the decimals their rows show (the finest of their instruments').
    int decimals = 0;
    // Remembers the instruments already looked up, so the reference data is read once for each
    // instrument and not once per row.
    QSet<QString> seen;
    for (const PositionTableData &r : rows) {
        if (!seen.contains(r.m_instrumentID)) {
            seen.insert(r.m_instrumentID);
            // Example: rows of an instrument with 0 decimals and of one with 2 give totals with 2
            // decimals, so no part of a shown figure is cut off in the sum.
            decimals = qMax(decimals, AccountDetailReference::lookUp(r.m_instrumentID).decimals);
        }
        position += r.m_position;
        available += r.m_position - r.m_closingVolume;
        yd += r.m_ydPosition;
        td += r.m_tdPosition;
        tradeProfit += r.m_tradeProfit;
        positionProfit += r.m_positionProfit;
        margin += r.m_margin;
    }
    const Cell dash{QStringLiteral("--"), {}};
    QVector<Cell> cells(PositionProfitColumn + 1, dash);
    cells[ProductColumn] = {tr("总计"), {}};
    cells[PositionColumn] = {QString::number(position), {}};
    cells[AvailableColumn] = {QString::number(available), {}};
    cells[YdPositionColumn] = {QString::number(yd), {}};
    cells[TdPositionColumn] = {QString::number(td), {}};
    cells[MarginColumn] = {MRVStringUtil::formatPrice2(margin), {}};
    // When even one row has no price, a sum of the others would look complete without being so.
    // Both profit totals then keep their "--", while volumes and margin are still summed.
    if (profitsShown) {
        cells[TradeProfitColumn] = coloured(MRVStringUtil::formatDouble(tradeProfit, decimals), tradeProfit);
        cells[PositionProfitColumn] = coloured(MRVStringUtil::formatDouble(positionProfit, decimals), positionProfit);
    }
    return cells;
}

// Gives the lots of one account that working close orders already claim on one side of an
// instrument. Example: for a long position, a sell order to close 5 lots of which 2 have traded
// counts with its remaining 3. An opening order in the same direction does not count.
int AccountDetailPosition::getClosingVolume(const QString &instrumentId, int direction,
                                            const PositionDetailData &record) const
{
    // An account gets its order record with its first order event. Having none therefore means
    // that no orders are known, which claims no volume.
    const OrderDetailData *orders = m_orderRecords.find(record.account.id);
    if (!orders)
        return 0;
    // A sell closes a long position, a buy a short one. What is still held is what the orders have
    // not traded yet, as the hub's closable volumes count it.
    const int closingDirection = direction == 0 ? 1 : 0;
    int volume = 0;
    for (const MRVOrderModel &o : orders->orders) {
        if (MRVAccountCommands::isCancellable(o, orders->account.road()) && o.m_instrumentCode == instrumentId
            && (o.m_offsetType == 1 || o.m_offsetType == 2) && o.m_directionType == closingDirection)
            volume += o.volumnLeft;
    }
    return volume;
}

// Makes the row of one position of one account, as the separate view shows it; the combined view
// adds such rows together. The closing volume and the funds are copied in at this moment, so a
// later change of orders or funds shows only after another refresh.
AccountDetailPosition::PositionTableData AccountDetailPosition::rowOf(const MRVInvestorPositionModel &p,
                                                                      const PositionDetailData &record) const
{
    PositionTableData row;
    row.m_instrumentID = p.m_instrumentID;
    row.m_directionType = p.m_directionType;
    row.m_price = p.m_price;
    row.m_position = p.m_position;
    row.m_ydPosition = p.m_ydPosition;
    row.m_tdPosition = p.m_tdPosition;
    row.m_hedgeType = p.m_hedgeType;
    row.m_closeProfit = p.m_closeProfit;
    row.m_positionProfit = p.m_positionProfit;
    row.m_commission = p.m_commission;
    row.m_tradeProfit = p.m_openCostProfit;
    row.m_margin = p.m_margin;
    row.m_positionCost = p.m_positionCost;
    row.m_openCost = p.m_openCost;
    row.m_tdPrice = p.m_tdPrice;
    row.m_ydPrice = p.m_ydPrice;
    row.m_closingVolume = getClosingVolume(p.m_instrumentID, p.m_directionType, record);
    row.m_accountFund = record.funds.fund;
    // Exactly one account item goes in here. The merge takes it with first(), and rowKey and
    // matchesKeys rely on it as the identity of a separate row.
    PositionTableDataAccountItem item;
    item.m_accountID = record.account.id;
    item.m_accountName = record.account.accountName;
    item.m_position = p.m_position;
    item.m_ydPosition = p.m_ydPosition;
    item.m_tdPosition = p.m_tdPosition;
    row.m_accountItems.append(item);
    return row;
}

// Rebuilds m_rows from the records of the accounts that are both checked and confirmed, then
// schedules the fill. In the separate view each position becomes a row; in the combined view
// positions of the same instrument and direction are folded into the first such row. The result is
// built aside and moved in whole.
void AccountDetailPosition::refreshPositionTable()
{
    QList<PositionTableData> rows;
    for (const PositionDetailData *record : m_positionRecords.all()) {
        if (!record->selected || record->status != TraderStatusConfirmed)
            continue;
        for (const MRVInvestorPositionModel &p : record->positions) {
            PositionTableData next = rowOf(p, *record);
            // The end iterator stands for "nothing to merge with". The separate view never
            // searches, so each of its positions is appended.
            auto merged = rows.end();
            if (m_viewMode == CombinedView) {
                merged = std::find_if(rows.begin(), rows.end(), [&](const PositionTableData &r) {
                    return r.m_instrumentID == next.m_instrumentID && r.m_directionType == next.m_directionType;
                });
            }
            if (merged == rows.end()) {
                rows.append(next);
                continue;
            }
            PositionTableData &r = *merged;
            // The three averages must be merged while the volumes still belong to the old row.
            // With 2 lots at 3500 and 3 at 3510 the result is 3506; if m_position were raised to 5
            // first, it would be (17500 + 10530) / 8 = 3503.75.
            r.m_price = mergedAverage(r.m_price, r.m_position, next.m_price, next.m_position);
            r.m_tdPrice = mergedAverage(r.m_tdPrice, r.m_tdPosition, next.m_tdPrice, next.m_tdPosition);
            r.m_ydPrice = mergedAverage(r.m_ydPrice, r.m_ydPosition, next.m_ydPrice, next.m_ydPosition);
            r.m_position += next.m_position;
            r.m_ydPosition += next.m_ydPosition;
            r.m_tdPosition += next.m_tdPosition;
            r.m_closingVolume += next.m_closingVolume;
            r.m_closeProfit += next.m_closeProfit;
            r.m_positionProfit += next.m_positionProfit;
            r.m_commission += next.m_commission;
            r.m_tradeProfit += next.m_tradeProfit;
            r.m_margin += next.m_margin;
            r.m_positionCost += next.m_positionCost;
            r.m_openCost += next.m_openCost;
            // One holding account without funds leaves the sum unknown.
            r.m_accountFund = fundUnreported(r.m_accountFund) || fundUnreported(next.m_accountFund)
                                  ? MRVAccountModel().fund
                                  : r.m_accountFund + next.m_accountFund;
            // Each account keeps its own volume inside the merged row, because a close or an add
            // works out its lots per account and not from the sum.
            r.m_accountItems.append(next.m_accountItems.first());
        }
    }
    m_rows = std::move(rows);
    // Until the timer fires, m_rows may already differ from what the table shows. Code that starts
    // from a table row has to go through the row key, not the row number.
    m_fillTimer.start();
}

// Writes m_rows and a totals row into the table, reusing the old items and restoring the marks.
// Item and model signals are held back while it works, so the refill itself is not taken for a
// selection made by the user.
void AccountDetailPosition::fillTable()
{
    // Stopping the timer lets this fill stand for one that is still due, so that a direct call is
    // not followed by a second refill of the same rows.
    m_fillTimer.stop();
    QTableWidget *table = ui->tableAccountPosition;
    // A refill is no choice of the user: no selection handling, no signal, no call into the
    // account table.
    const QSignalBlocker handlers(table);
    MRVTableItemPool pool;
    // Has to come before clearContents, which deletes the items still in the table; the ones taken
    // out here are reused for the new rows.
    pool.takeAll(table);
    table->clearContents(); // resets the model: the view forgets its selection and repaints whole
    if (m_rows.isEmpty()) {
        table->setRowCount(0);
    } else {
        // One row more than there are positions, for the totals. It is set before the model's
        // signals are blocked, because the view must learn the new number of rows.
        table->setRowCount(m_rows.size() + 1);
        // Past the reset the view repaints every cell anyway: a change note per cell would only
        // cost a signal each.
        const QSignalBlocker quiet(table->model());
        // Rows of one instrument share its reference data and its snapshot, read once per refill.
        QHash<QString, InstrumentSources> sources;
        MRVTableBrushes brushes;
        bool profitsShown = true;
        // A copy, because positionCells writes the shown profits into it. Changing m_rows itself
        // would overwrite the accounts' own figures, which later fills need as their fallback.
        QList<PositionTableData> shown = m_rows; // with the profits the rows show, for the totals
        for (int i = 0; i < m_rows.size(); ++i) {
            const PositionTableData &row = m_rows.at(i);
            auto s = sources.find(row.m_instrumentID);
            if (s == sources.end())
                s = sources.insert(row.m_instrumentID, InstrumentSources::of(row.m_instrumentID));
            const QVector<Cell> cells = positionCells(row, s->quote, s->reference, &shown[i].m_tradeProfit,
                                                      &shown[i].m_positionProfit);
            // A row that shows "--" for its trade profit had no price, and that one row is enough
            // to blank the profit totals.
            profitsShown = profitsShown && cells.at(TradeProfitColumn).text != none().text;
            writeCells(table, i, cells, rowKey(row), brushes, &pool);
        }
        QFont totalFont; // the items' own font, larger
        totalFont.setPointSize(12);
        writeCells(table, m_rows.size(), totalCells(shown, profitsShown), QString(), brushes, &pool, &totalFont);
        // The new cells are born unmarked: only the marked rows are painted.
        for (int r : markedRows())
            setRowBackgroundColor(r, MRVTableSetup::markColour());
        // The model's signals are blocked here, so the view is not told about the new items and
        // has to be asked for a repaint.
        table->viewport()->update();
    }
    ++m_tableRebuilds;
}

AccountDetailPosition::InstrumentSources AccountDetailPosition::InstrumentSources::of(const QString &instrumentId)
{
    // The price columns change only with a rebuild: the snapshot is taken here, nothing subscribed.
    // A quote that is not live shows no price: the row reads as unpriced until pushes come again.
    return {AccountDetailReference::lookUp(instrumentId),
            MRVQuoteManager::getInstance()->getLiveQuoteSnapshot(instrumentId)};
}

// Writes a single row in place, without the item pool and without changing the totals. The table
// row must already exist. The result is always true.
bool AccountDetailPosition::addPositionToTableWidget(const PositionTableData &row, int tableRow)
{
    const InstrumentSources s = InstrumentSources::of(row.m_instrumentID);
    MRVTableBrushes brushes;
    writeCells(ui->tableAccountPosition, tableRow, positionCells(row, s.quote, s.reference), rowKey(row), brushes);
    return true;
}

// Tells whether a row is the chosen position by comparing keys, since a rebuild can move the
// position to another index. In the combined view the account is left out of the comparison,
// because a row may stand for several.
bool AccountDetailPosition::matchesKeys(const PositionTableData &row) const
{
    if (row.m_instrumentID != m_selectedInstrumentID || row.m_directionType != m_selectedDirection)
        return false;
    return m_viewMode == CombinedView
           || (!row.m_accountItems.isEmpty() && row.m_accountItems.first().m_accountID == m_selectedAccountID);
}

void AccountDetailPosition::paintMarks()
{
    markRows(markedRows());
}

// Gives the indices into m_rows to mark, in one of two ways: rows that hold any of the highlighted
// accounts, or the row that matches the chosen position. A combined row of accounts 1 and 2 is
// marked when just account 2 is highlighted. The indices fit the table only while it shows the
// current m_rows.
QList<int> AccountDetailPosition::markedRows() const
{
    QSet<qint64> accounts;
    for (const MRVHttpAccount &a : qAsConst(m_highlightedAccounts))
        accounts.insert(a.id);
    QList<int> marked;
    for (int i = 0; i < m_rows.size(); ++i) {
        const PositionTableData &row = m_rows.at(i);
        bool mark = false;
        if (m_highlightByAccounts) {
            for (const PositionTableDataAccountItem &item : row.m_accountItems)
                mark = mark || accounts.contains(item.m_accountID);
        } else {
            mark = matchesKeys(row);
        }
        if (mark)
            marked << i;
    }
    return marked;
}

void AccountDetailPosition::setRowBackgroundColor(int row, const QColor &colour)
{
    MRVTableSetup::paintRow(ui->tableAccountPosition, row, colour);
}

// Repaints the whole table, totals row included: listed rows get the mark, the rest are cleared.
// Passing an empty list therefore removes the marks.
void AccountDetailPosition::markRows(const QList<int> &rows)
{
    for (int r = 0; r < ui->tableAccountPosition->rowCount(); ++r)
        setRowBackgroundColor(r, rows.contains(r) ? MRVTableSetup::markColour() : MRVTableSetup::clearColour());
}

void AccountDetailPosition::markRow(int row)
{
    markRows({row});
}

void AccountDetailPosition::clearRowMarks()
{
    markRows({});
}

// The identity of a row across rebuilds, stored in its first cell. For instrument rb2410,
// direction 0 and account 17 it reads "rb2410/0/17" in the separate view and "rb2410/0" in the
// combined one. The view mode is part of the rule, so keys made in different modes do not match.
QString AccountDetailPosition::rowKey(const PositionTableData &row) const
{
    QString key = row.m_instrumentID + QLatin1Char('/') + QString::number(row.m_directionType);
    if (m_viewMode != CombinedView && !row.m_accountItems.isEmpty())
        key += QLatin1Char('/') + QString::number(row.m_accountItems.first().m_accountID);
    return key;
}

// Turns the table's selection into an index into m_rows by way of the key the table row carries.
// Gives -1 when nothing is selected or when the position has left m_rows since the last fill. The
// optional flag tells the totals row apart from these cases.
int AccountDetailPosition::lastSelectedRow(bool *totals) const
{
    const QList<QTableWidgetItem *> items = ui->tableAccountPosition->selectedItems();
    if (totals)
        *totals = false;
    if (items.isEmpty())
        return -1;
    const int tableRow = items.last()->row();
    // Only the totals row carries no key.
    if (totals)
        *totals = AccountDetailRows::rowKey(ui->tableAccountPosition, tableRow).isEmpty();
    return AccountDetailRows::indexOfTableRow(ui->tableAccountPosition, tableRow, m_rows,
                                              [this](const PositionTableData &row) { return rowKey(row); });
}

void AccountDetailPosition::tableItemSelectionChangedSlot()
{
    // A selection made in this table replaces the highlight by accounts; the two ways of marking
    // never hold together.
    m_highlightByAccounts = false;
    m_highlightedAccounts.clear();
    bool totals = false;
    const int r = lastSelectedRow(&totals);
    // The totals row names no position, so the remembered keys and the painted marks stay as they
    // were.
    if (totals)
        return;
    // Nothing selected, or a row whose position has just gone: no position is the target of the
    // close buttons, not even the one selected before.
    if (r < 0) {
        // Clearing the account and the instrument is what makes getSelectedPositionRow fail
        // afterwards: no row with an instrument matches an empty one.
        m_selectedAccountID = -1;
        m_selectedInstrumentID.clear();
        if (m_accountTab)
            m_accountTab->highlightPositionAccounts(PositionTableData());
        clearRowMarks();
        return;
    }
    // Taken as a copy, because the calls and the signal below reach other code, and a rebuild of
    // m_rows there would invalidate a reference.
    const PositionTableData row = m_rows.at(r);
    // The combined view stores -1, as its row may belong to several accounts; the methods that
    // search for the position leave the account out in that view.
    m_selectedAccountID = m_viewMode == CombinedView || row.m_accountItems.isEmpty()
                              ? -1
                              : row.m_accountItems.first().m_accountID;
    m_selectedInstrumentID = row.m_instrumentID;
    m_selectedDirection = row.m_directionType;
    if (m_accountTab)
        m_accountTab->highlightPositionAccounts(row);
    markRow(r);
    emit positionTableDataSelected(row);
}

// Switches from a chosen position to marking by accounts. The chosen position is forgotten on
// purpose, so that the close, add and reverse commands have no target while the marks mean
// something else.
void AccountDetailPosition::highlightAccountPositions(const QList<MRVHttpAccount> &accounts)
{
    m_highlightByAccounts = true;
    m_highlightedAccounts = accounts;
    m_selectedAccountID = -1;
    m_selectedInstrumentID.clear();
    QTableWidget *table = ui->tableAccountPosition;
    // A refill on its way paints the marks itself; the rows may be ahead of the table until then.
    if (!m_fillTimer.isActive()) {
        if (accounts.isEmpty())
            clearRowMarks();
        else
            paintMarks();
    }
    if (!table->selectedItems().isEmpty()) {
        // Without the blocker, clearing the selection would call tableItemSelectionChangedSlot,
        // which switches the highlight by accounts off again and wipes the marks just painted.
        const QSignalBlocker handler(table);
        table->setCurrentItem(nullptr);
        table->clearSelection();
    }
}

// Gives a copy of the chosen row, or an empty row when there is none; the two are told apart by
// the found flag. While accounts are highlighted nothing counts as chosen.
AccountDetailPosition::PositionTableData AccountDetailPosition::getSelectedPositionTableData(bool *found) const
{
    if (found)
        *found = false;
    if (m_highlightByAccounts)
        return PositionTableData();
    for (const PositionTableData &row : m_rows) {
        if (matchesKeys(row)) {
            if (found)
                *found = true;
            return row;
        }
    }
    return PositionTableData();
}

void AccountDetailPosition::tableItemDoubleClickedSlot(QTableWidgetItem *item)
{
    Q_UNUSED(item)
    const int r = lastSelectedRow();
    // Without a position behind the selected row, or without a main window, there is no order form
    // to open.
    if (r < 0 || !m_mainWindow)
        return;
    const QString instrument = m_rows.at(r).m_instrumentID; // the window it opens may refresh the rows
    m_mainWindow->showOrderMainForm(instrument);
}

void AccountDetailPosition::positionTableMenuRequestedSlot(QPoint pos)
{
    Q_UNUSED(pos)
    const bool enabled = !ui->tableAccountPosition->selectedItems().isEmpty();
    // The menu opens even without a selection, but then with its three submenus disabled. The
    // slots behind the actions still look for the chosen position themselves, as a selected row is
    // not proof of one.
    for (QMenu *m : {m_addMenu, m_closeMenu, m_backhandMenu})
        m->setEnabled(enabled);
    m_menu->exec(QCursor::pos());
}

// Rounds up nearly every fraction: 33% of 10 lots is 3.3 + 0.98 = 4.28, so 4; 50% of 3 is 2.48, so
// 2; 33% of 1 is 1.31, so 1. Whole results stay as they are (100% of 5 is 5.98, so 5), and a
// fraction below 0.02 is dropped: 1% of 101 is 1.99, so 1. The result is capped at the volume.
int AccountDetailPosition::volumeOfPercent(int percent, int volume)
{
    const int lots = static_cast<int>(percent * volume / 100.0 + 0.98);
    return qMin(lots, volume);
}

// Works out the lots with the same function and from the same account volumes as sendRow, so the
// question shows what will be ordered. Rounding is per account: 33% of accounts with 10 and 2 lots
// gives 4 + 1 = 5, whereas 33% of 12 taken at once would give 4.
QString AccountDetailPosition::confirmationText(const PositionTableData &row, int percent, const QString &verb,
                                                const LeftOut &leftOut)
{
    QList<int> lots;
    for (const PositionTableDataAccountItem &item : row.m_accountItems)
        lots << volumeOfPercent(percent, item.m_position);
    return confirmationLines(tr("针对合约%1,").arg(row.m_instrumentID), verb, row.m_accountItems, lots, leftOut);
}

// Builds the question from one line per account. The lots list runs parallel to the items and must
// be as long. An empty text from leftOut means that the account will get its order; without a
// leftOut function all accounts count as ready.
QString AccountDetailPosition::confirmationLines(const QString &head, const QString &verb,
                                                 const QList<PositionTableDataAccountItem> &items,
                                                 const QList<int> &lots, const LeftOut &leftOut)
{
    QStringList lines;
    int accounts = 0;
    int total = 0;
    int left = 0;
    for (int i = 0; i < items.size(); ++i) {
        const QString state = leftOut ? leftOut(items.at(i).m_accountID) : QString();
        QString line = tr("账户%1%2%3手").arg(items.at(i).m_accountName, verb).arg(lots.at(i));
        if (state.isEmpty()) {
            ++accounts;
            total += lots.at(i);
        } else {
            line += tr("（%1，不下单）").arg(state);
            ++left;
        }
        lines << line;
    }
    QString text = head + QLatin1Char('\n') + MRVMessageBox::accountLines(lines);
    // The total is what goes out; the accounts left out are counted apart, also those past the
    // lines shown.
    if (lines.size() > 1 || left > 0) {
        // The summary is left away for a single ready account, where it would repeat its only
        // line.
        text += QLatin1Char('\n') + tr("共%1个账户，合计%2手").arg(accounts).arg(total);
        if (left > 0)
            text += tr("；另%1个账户未就绪，不下单").arg(left);
    }
    return text;
}

// Wraps the readiness test of the very fan-out that will send the orders, so the question and the
// sending judge an account by the same rule. An account the hub does not know gets a text as well
// and thus counts as left out.
AccountDetailPosition::LeftOut AccountDetailPosition::leftOutBy(const MRVOrderFanOut *fanOut) const
{
    return [fanOut](qint64 accountId) {
        const MRVTraderDataManager::TraderData *td
            = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(accountId);
        return td ? fanOut->notReadyState(*td) : tr("无账户数据");
    };
}

// Finds the current index of the chosen position by its remembered keys, or gives -1. The commands
// call it at the moment they run, because the index may have changed since the user's click in the
// table.
int AccountDetailPosition::getSelectedPositionRow() const
{
    if (m_highlightByAccounts)
        return -1;
    // In the separate view a position is known only together with its account; the -1 stored for
    // "none" ends the search here.
    if (m_viewMode != CombinedView && m_selectedAccountID <= 0)
        return -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        const PositionTableData &row = m_rows.at(i);
        if (row.m_instrumentID != m_selectedInstrumentID || row.m_directionType != m_selectedDirection)
            continue;
        if (m_viewMode == CombinedView
            || (!row.m_accountItems.isEmpty() && row.m_accountItems.first().m_accountID == m_selectedAccountID))
            return i;
    }
    return -1;
}

// Without a record an empty account comes back, so a caller that needs to know has to look at the
// found flag.
MRVHttpAccount AccountDetailPosition::findPositionAccount(qint64 accountId, bool *found) const
{
    const PositionDetailData *r = m_positionRecords.find(accountId);
    if (found)
        *found = r != nullptr;
    return r ? r->account : MRVHttpAccount();
}

// Looks in the order records, which are filled by order events. An account can therefore be known
// to findPositionAccount and still be missing here.
MRVHttpAccount AccountDetailPosition::findOrderAccount(qint64 accountId, bool *found) const
{
    const OrderDetailData *r = m_orderRecords.find(accountId);
    if (found)
        *found = r != nullptr;
    return r ? r->account : MRVHttpAccount();
}

// Collects the orders that the clear-all cancels before it closes. A ready account without such
// orders still gets an entry, with an empty list.
QList<AccountDetailPosition::AccountUnfinishedOrders> AccountDetailPosition::getUnfinishedOrders() const
{
    QList<AccountUnfinishedOrders> result;
    for (const OrderDetailData *r : m_orderRecords.all()) {
        // Only the accounts whose rows the clear-all closes: checked in the account table and ready.
        const PositionDetailData *shown = m_positionRecords.find(r->account.id);
        if (!shown || !shown->selected || shown->status != TraderStatusConfirmed)
            continue;
        AccountUnfinishedOrders entry{QString::number(r->account.id), r->account.accountName, {}};
        for (const MRVOrderModel &o : r->orders) {
            if (MRVAccountCommands::isCancellable(o, r->account.road()))
                entry.orders << o;
        }
        result << entry;
    }
    return result;
}

// Asks the account's port for the state at this moment instead of using the status kept in the
// records. An account without a port counts as having no trader. The returned answer and the
// optional text come from the same status value, so they cannot contradict each other.
bool AccountDetailPosition::isAccountReady(const MRVHttpAccount &account, QString *stateText)
{
    const QString traderId = QString::number(account.id);
    MRVAccountCommands *port = MRVAccountCommands::forAccount(account);
    int status = TraderStatusNoTrader;
    if (port) {
        const int state = port->liveState(traderId);
        // The cloud trader's state reads as it is; a local unit is ready or counts as no trader.
        if (account.road() == MRVAccountRoad::Cloud)
            status = state;
        else if (port->isReady(state))
            status = TraderStatusConfirmed;
    }
    if (stateText)
        *stateText = MRVStringUtil::getTraderStatusText(status);
    return status == TraderStatusConfirmed;
}

// Common entry of the percent buttons and the close menu. The target is looked up anew on each
// call, and a missing one is reported instead of falling back on some other row.
void AccountDetailPosition::closePositionCheck(int percent)
{
    const int r = getSelectedPositionRow();
    if (r < 0) {
        MRVMessageBox::critical(tr("无法平仓"), tr("当前未选中持仓"));
        return;
    }
    closePosition(m_rows.at(r), percent); // a copy: the box runs the event loop
}

// An empty instrument code in the snapshot is the sign that there is no live quote. Tells the user
// and returns true when the order must not go on; the clear-all makes the same test itself, as it
// must not stop at a box.
bool AccountDetailPosition::refusedWithoutLiveQuote(const QString &instrumentId)
{
    if (!MRVQuoteManager::getInstance()->getLiveQuoteSnapshot(instrumentId).m_instrumentCode.isEmpty())
        return false;
    // As the order windows refuse: no order is priced from a quote of a lost or earlier session.
    MRVMessageBox::critical(tr("等待行情"), tr("尚未收到合约%1的实时行情，请稍等").arg(instrumentId));
    return true;
}

// Takes the row by value: the confirmation box runs the event loop, during which a refresh may
// replace m_rows. The lots sent are then the ones the user has confirmed.
void AccountDetailPosition::closePosition(PositionTableData row, int percent)
{
    if (refusedWithoutLiveQuote(row.m_instrumentID))
        return; // no live quote: nothing to price the orders by
    if (!MRVMessageBox::confirmOkCancel(MRVMessageBox::Question, tr("确认平仓"),
                                        confirmationText(row, percent, tr("平仓"), leftOutBy(m_closeFanOut))))
        return;
    sendRow(m_closeFanOut, row, percent, false);
}

// Splits the rows into rounds so that no account has two rows in the same round, and so that the
// rows of one account keep their order. Example: rows A (account 1), B (account 1), C (account 2)
// and D (accounts 1 and 2) give the rounds A C, then B, then D. The clear-all pauses between
// rounds, not between rows.
QList<QList<AccountDetailPosition::PositionTableData>>
AccountDetailPosition::clearRounds(const QList<PositionTableData> &rows)
{
    QList<QList<PositionTableData>> rounds;
    QHash<qint64, int> lastRound; // the round of each account's latest row
    for (const PositionTableData &row : rows) {
        // Stays 0 when none of the row's accounts has had a row yet; otherwise it ends one past
        // the latest round of any of them.
        int round = 0;
        for (const PositionTableDataAccountItem &item : row.m_accountItems) {
            const auto it = lastRound.constFind(item.m_accountID);
            if (it != lastRound.constEnd())
                round = qMax(round, it.value() + 1);
        }
        for (const PositionTableDataAccountItem &item : row.m_accountItems)
            lastRound.insert(item.m_accountID, round);
        while (rounds.size() <= round)
            rounds.append(QList<PositionTableData>());
        rounds[round].append(row);
    }
    return rounds;
}

// The close of the clear-all: no question and no box, so that a row that cannot be closed leaves a
// log line and the run goes on with the next one.
void AccountDetailPosition::closePositionDirect(const PositionTableData &row, int percent)
{
    if (MRVQuoteManager::getInstance()->getLiveQuoteSnapshot(row.m_instrumentID).m_instrumentCode.isEmpty()) {
        MRVLogManager::getInstance()->addLog(LogError, tr("合约%1没有实时行情，未平仓").arg(row.m_instrumentID));
        return;
    }
    // Must be set before sendRow, since a price refused in there is logged under this instrument.
    m_clearingInstrument = row.m_instrumentID;
    sendRow(m_clearFanOut, row, percent, false);
}

// Follows the steps of closePosition, including the row taken by value, but with the add fan-out,
// whose orders open lots on the side already held.
void AccountDetailPosition::addPosition(PositionTableData row, int percent)
{
    if (refusedWithoutLiveQuote(row.m_instrumentID))
        return;
    if (!MRVMessageBox::confirmOkCancel(MRVMessageBox::Question, tr("确认加仓"),
                                        confirmationText(row, percent, tr("加仓"), leftOutBy(m_addFanOut))))
        return;
    sendRow(m_addFanOut, row, percent, true);
}

// The common end of close, clear-all and add: prices the row once and makes one order for each of
// its accounts. Ends without sending when the price is refused.
void AccountDetailPosition::sendRow(MRVOrderFanOut *fanOut, const PositionTableData &row, int percent, bool add)
{
    // The prices are read after the question: they may have moved, or the quote link dropped, while
    // it was open (a quote that is not live has no price, and checkPrice refuses it).
    const MRVInstrumentQuoteModel quote = MRVQuoteManager::getInstance()->getLiveQuoteSnapshot(row.m_instrumentID);
    // A close sells a long position and buys a short one back; an add trades the row's own side.
    const bool sell = add ? row.m_directionType == 1 : row.m_directionType == 0;
    const MRVTradeDirectionType direction = sell ? TradeDirectionSell : TradeDirectionBuy;
    // The price is the best one of the other side: a sell goes out at the first buy price, a buy
    // at the first sell price. Closing a long with 3500 bid and 3501 asked is thus ordered at
    // 3500.
    const float side = sell ? quote.buy1Price : quote.sell1Price;
    const double price = double(side);
    // The row's orders are made here: resolved once, every account's order carries the result.
    const MRVInstrumentResolution instrument = MRVInstrumentResolver::resolve(row.m_instrumentID);
    if (!fanOut->checkPrice(instrument, price, side < MRVInstrumentQuoteModel::NoPrice))
        return;
    // A close needs the instrument's exchange to split today's lots off; without reference data
    // nothing is sent for it.
    if (!add && !instrument.ok)
        return;
    MRVCustomNoSequencer *sequencer = MRVCustomNoSequencer::instance();
    // One batch id ties together the orders of this call, while each order takes its own custom
    // number from the sequencer further down.
    const QString batchId = sequencer->nextBatchId();
    QList<MRVOrderFanOut::AccountOrder> orders;
    for (const PositionTableDataAccountItem &item : row.m_accountItems) {
        bool found = false;
        // Looked up only now because the account may have gone while the question was open. Such
        // an account is logged and skipped; the other accounts still get their orders.
        findPositionAccount(item.m_accountID, &found);
        if (!found) {
            MRVLogManager::getInstance()->addLog(LogError,
                                                 tr("用户%1未能找到账户数据，取消操作").arg(item.m_accountName));
            continue;
        }
        // The volume comes from the account's own lots in the passed row, not from the merged sum,
        // and so agrees with the line shown for it in the question.
        orders << MRVOrderFanOut::AccountOrder{QString::number(item.m_accountID), item.m_accountName,
                                               instrument, direction, add ? TradeOffsetOpen : TradeOffsetClose,
                                               price, volumeOfPercent(percent, item.m_position), sequencer->next(),
                                               batchId};
    }
    // A row of many accounts goes out a slice per turn: the window keeps answering meanwhile.
    fanOut->sendAccounts(orders);
}

// Gives a fan-out its rules and texts for one kind of action. The close settings are the basis; an
// add changes the wording for accounts that are not ready, and a reverse replaces the readiness
// rule at the end.
MRVOrderFanOut::Params AccountDetailPosition::fanOutParams(Action action)
{
    MRVOrderFanOut::Params p;
    // Ready as the account's road reports it now: the cloud trader's state, the local unit's.
    p.isReady = [](const MRVTraderDataManager::TraderData &td) { return isAccountReady(td.account, nullptr); };
    // A cloud account is refused on its trader's own state, which the hub learns of only later (an
    // account going down still reads ready there); a local unit's hub state says more than "no trader".
    p.stateText = [](const MRVTraderDataManager::TraderData &td) {
        QString text;
        if (td.account.road() == MRVAccountRoad::Cloud)
            isAccountReady(td.account, &text);
        else
            text = MRVStringUtil::getTraderStatusText(td.status);
        return text;
    };
    p.unknownAccount = tr("用户%1未能找到账户数据，取消操作");
    p.notReady = action == AddAction ? tr("账户%1当前状态为%2，无法加仓下单") : tr("账户%1当前状态为%2，无法平仓下单");
    p.closeToday = {tr("账号%1开始平今仓。%2 %3 %4 %5 %6"), tr("平今"), tr("用户%1平今仓下单时返回了服务器端错误，%2"),
                    tr("用户%1平今仓下单时返回了错误，%2")};
    p.close = {tr("账号%1开始平仓单。%2 %3 %4 %5 %6"), tr("平仓"), tr("用户%1平仓下单时返回了服务器端错误，%2"),
               tr("用户%1平仓下单时返回了错误，%2")};
    p.open = {tr("账号%1开始加仓。%2 %3 %4 %5 %6"), tr("加仓"), tr("用户%1加仓下单时返回了服务器端错误，%2"),
              tr("用户%1加仓下单时返回了错误，%2")};
    p.cancelServerError = tr("用户%1撤单时返回了服务器端错误，%2");
    p.cancelReplyError = tr("用户%1撤单时返回了错误，%2");
    p.priceErrorTitle = tr("价格错误");
    p.priceErrorText = tr("下单价格无效");
    // Refuses with a box by default. The constructor replaces this for the clear-all, which has to
    // run through without waiting for the user.
    p.refuse = [](const QString &title, const QString &text) { MRVMessageBox::critical(title, text); };
    if (action == ReverseAction) {
        p.isReady = nullptr; // the hub's state
        p.stateText = nullptr;
        p.notReady = tr("账户%1当前状态为%2，无法下单");
        p.reverseNoData = QString(); // an account the hub does not know is skipped without a line
        p.reverseLong = {tr("账号%1开始平多仓反手下单。%2 %3"), tr("用户%1平仓反手下单时返回了服务器端错误，%2"),
                         tr("用户%1平仓反手下单时返回了错误，%2"), LogError};
        p.reverseShort = {tr("账号%1开始平空仓反手下单。%2 %3"), tr("用户%1平仓反手下单时返回了服务器端错误，%2"),
                          tr("用户%1平仓反手下单时返回了错误，%2"), LogError};
        p.reverseLocalError = tr("用户%1反手下单时返回了错误，%2");
    }
    return p;
}

// The percent is read from the action that sent the signal. Called in any other way there is no
// such action, and nothing is closed.
void AccountDetailPosition::closePositionActionTriggeredSlot(bool checked)
{
    Q_UNUSED(checked)
    if (auto *action = qobject_cast<QAction *>(sender()))
        closePositionCheck(action->data().toInt());
}

void AccountDetailPosition::backhandPositionActionTriggeredSlot(bool checked)
{
    Q_UNUSED(checked)
    const int r = getSelectedPositionRow();
    if (r < 0) {
        MRVMessageBox::critical(tr("无法反手"), tr("当前未选中持仓"));
        return;
    }
    // A copy, as the question below runs the event loop and a refresh may replace m_rows
    // meanwhile.
    const PositionTableData row = m_rows.at(r);
    if (!MRVQuoteManager::getInstance()->isQuoteLive(row.m_instrumentID))
        return;
    const QString side = row.m_directionType == 0 ? tr("多仓") : tr("空仓");
    // The question lists the accounts' whole positions, as a reverse knows no percent.
    QList<int> lots;
    for (const PositionTableDataAccountItem &item : row.m_accountItems)
        lots << item.m_position;
    const QString text = confirmationLines(tr("针对%1合约%2,").arg(side, row.m_instrumentID), tr("反手"),
                                           row.m_accountItems, lots, leftOutBy(m_reverseFanOut));
    if (!MRVMessageBox::confirmOkCancel(MRVMessageBox::Question, tr("确认反手"), text))
        return;
    // The reverses are made here: resolved once, every account's carries the result.
    const MRVInstrumentResolution instrument = MRVInstrumentResolver::resolve(row.m_instrumentID);
    // Unlike sendRow, no volume and no price are worked out here: the fan-out is given the
    // account, the instrument and the side held.
    for (const PositionTableDataAccountItem &item : row.m_accountItems)
        m_reverseFanOut->reverseAccount(QString::number(item.m_accountID), item.m_accountName, instrument,
                                        row.m_directionType);
}

// Reads the percent from the triggering action and the target from the remembered keys; without a
// chosen position it says so and sends nothing.
void AccountDetailPosition::addPositionActionTriggeredSlot(bool checked)
{
    Q_UNUSED(checked)
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const int r = getSelectedPositionRow();
    if (r < 0) {
        MRVMessageBox::critical(tr("无法加仓"), tr("当前未选中持仓"));
        return;
    }
    addPosition(m_rows.at(r), action->data().toInt()); // a copy: the box runs the event loop
}

// Both in milliseconds: the longest wait for cancels to be confirmed, and the pause between two
// rounds of closes. The first is a limit, not a fixed delay, since the wait ends as soon as no
// cancelled order is working any more.
void AccountDetailPosition::setClearAllWaits(int cancelConfirmMs, int rowPauseMs)
{
    m_cancelConfirmMs = cancelConfirmMs;
    m_clearRowPauseMs = rowPauseMs;
}

// An account without an order record is skipped silently. The caller lists the order as cancelled
// all the same and finds out through stillWorking whether it is gone.
void AccountDetailPosition::cancelUnfinishedOrder(const QString &traderId, const QString &accountName,
                                                  const MRVOrderModel &order)
{
    bool found = false;
    findOrderAccount(traderId.toLongLong(), &found);
    if (found)
        m_clearFanOut->cancelOrder(traderId, accountName, order.m_orderID);
}

// Keeps the pairs of account id and order id that can still be cancelled according to the hub's
// present orders. An order that the hub no longer lists, or that has been filled or cancelled,
// counts as done.
QList<QPair<qint64, QString>> AccountDetailPosition::stillWorking(const QList<QPair<qint64, QString>> &orders)
{
    QList<QPair<qint64, QString>> working;
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    for (const auto &o : orders) {
        const MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(o.first);
        if (!td)
            continue; // the account is gone, and its orders with it
        for (const MRVOrderModel &kept : td->orders) {
            if (kept.m_orderID == o.second && MRVAccountCommands::isCancellable(kept, td->account.road())) {
                working << o;
                break;
            }
        }
    }
    return working;
}

// Clears all rows in fixed steps: ask, check the quotes, cancel the working orders, wait for the
// cancels, then close round by round. With no rows neither quote box appears, and the working
// orders are still cancelled.
void AccountDetailPosition::clearStorageSlot()
{
    // The waits further down let events through, so a second call could arrive in the middle of a
    // run; it is dropped here.
    if (m_clearingAll)
        return;
    if (!MRVMessageBox::confirmOkCancel(MRVMessageBox::Question, tr("一键清仓"), tr("是否确定清仓？")))
        return;
    // A row without a live quote cannot be priced: said before anything is cancelled.
    QStringList unpriced;
    bool anyPriced = false;
    for (const PositionTableData &row : qAsConst(m_rows)) {
        const bool live =
            !MRVQuoteManager::getInstance()->getLiveQuoteSnapshot(row.m_instrumentID).m_instrumentCode.isEmpty();
        anyPriced = anyPriced || live;
        if (!live && !unpriced.contains(row.m_instrumentID))
            unpriced << row.m_instrumentID;
    }
    // Nothing can be priced: the run ends before any order is touched. With at least one priced
    // row the user decides whether to clear just the others.
    if (!unpriced.isEmpty() && !anyPriced) {
        MRVMessageBox::critical(tr("等待行情"), tr("尚未收到合约%1的实时行情，请稍等").arg(unpriced.join(QLatin1Char(','))));
        return;
    }
    if (!unpriced.isEmpty()
        && !MRVMessageBox::confirmOkCancel(MRVMessageBox::Question, tr("等待行情"),
                                           tr("合约%1尚无实时行情，不会平仓。是否清仓其余持仓？")
                                               .arg(unpriced.join(QLatin1Char(',')))))
        return;
    // The waits below run the event loop: the tab may go meanwhile.
    QPointer<AccountDetailPosition> self(this);
    // The flag and the button are set back at the very end. The returns in between are taken only
    // when the tab no longer exists, so neither can stay locked.
    m_clearingAll = true;
    ui->btnClearStorage->setEnabled(false);

    QList<QPair<qint64, QString>> cancelled;
    QHash<qint64, QString> names;
    for (const AccountUnfinishedOrders &entry : getUnfinishedOrders()) {
        for (const MRVOrderModel &o : entry.orders) {
            LOG(INFO) << QStringLiteral("执行撤单，合约：%1").arg(o.m_instrumentCode);
            cancelUnfinishedOrder(entry.traderId, entry.accountName, o);
            cancelled << qMakePair(entry.traderId.toLongLong(), o.m_orderID);
            names.insert(entry.traderId.toLongLong(), entry.accountName);
        }
    }
    // Working close orders still hold the volume: the closes wait for the cancels, for a while.
    QElapsedTimer waited;
    waited.start();
    // Looks again every 20 ms until the orders are gone or the time is up. The pointer is tested
    // first, because m_cancelConfirmMs belongs to the tab, which may have been deleted during the
    // last wait.
    while (self && !stillWorking(cancelled).isEmpty() && waited.elapsed() < m_cancelConfirmMs)
        waitMs(20);
    if (!self)
        return;
    // Reduced to one entry per account, so an account with several unconfirmed cancels gets a
    // single log line. The closes follow in any case.
    QList<qint64> unconfirmed;
    for (const auto &o : stillWorking(cancelled)) {
        if (!unconfirmed.contains(o.first))
            unconfirmed << o.first;
    }
    for (qint64 id : unconfirmed)
        MRVLogManager::getInstance()->addLog(LogError, tr("账户%1撤单未确认，继续平仓").arg(names.value(id)));

    // Taken after the wait, so the rounds hold the positions as refreshed meanwhile. From here on
    // the copy is used, and later refreshes of m_rows do not disturb the loop.
    const QList<QList<PositionTableData>> rounds = clearRounds(m_rows);
    for (int i = 0; i < rounds.size(); ++i) {
        for (const PositionTableData &row : rounds.at(i)) {
            LOG(INFO) << QStringLiteral("执行清仓，合约：%1  size:%2").arg(row.m_instrumentID).arg(m_rows.size());
            closePositionDirect(row, 100);
        }
        // The pause keeps closes of the same account apart; after the last round there is nothing
        // left to wait for.
        if (i + 1 < rounds.size())
            waitMs(m_clearRowPauseMs);
        if (!self)
            return;
    }
    m_clearingAll = false;
    ui->btnClearStorage->setEnabled(true);
}

// Choosing the mode already shown costs no rebuild. A real change regroups the rows, which also
// gives them other keys.
void AccountDetailPosition::setViewMode(int mode)
{
    if (m_viewMode == mode)
        return;
    m_viewMode = mode;
    refreshPositionTable();
}

// A single-account login has just the combined view: the separate button is disabled until
// onCustomLogout undoes it. Other login types leave the mode as it is.
void AccountDetailPosition::onCustomLogin(SingleOrMultipleAccountLoginType type)
{
    if (type != SingleAccountLogin)
        return;
    ui->rdoCombinePosition->setChecked(true);
    ui->rdoSeparatePosition->setEnabled(false);
    m_viewMode = CombinedView;
}

void AccountDetailPosition::onCustomLogout(SingleOrMultipleAccountLoginType type)
{
    if (type != SingleAccountLogin)
        return;
    ui->rdoSeparatePosition->setEnabled(true);
    ui->rdoSeparatePosition->setChecked(true);
    m_viewMode = SeparateView;
}

// The view buttons are of use for several accounts only: a multiple-account login shows them, a
// single-account login hides them, and any other type leaves them untouched.
void AccountDetailPosition::showRadioButtons(SingleOrMultipleAccountLoginType type)
{
    const bool show = type == MultipleAccountLogin;
    if (type != SingleAccountLogin && !show)
        return;
    ui->rdoCombinePosition->setVisible(show);
    ui->rdoSeparatePosition->setVisible(show);
}

// Does the rebuilds that positionChanged has put off. Twenty replaced position lists between two
// ticks set the same flag and cost one rebuild; a tick without news costs none.
void AccountDetailPosition::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_refreshTimerId || m_refreshTimerId <= 0)
        return;
    if (m_refreshPending) {
        m_refreshPending = false;
        refreshPositionTable();
    }
}

void AccountDetailPosition::selectedAccountChanged(QList<MRVHttpAccount> accountList)
{
    if (m_positionRecords.selectChangesConfirmed(accountList))
        refreshPositionTable();
}

// Brings only the records in line with the list; this slot does not ask for a rebuild.
void AccountDetailPosition::accountChangedSlot(QList<MRVHttpAccount> accountList, bool initFlag)
{
    Q_UNUSED(initFlag)
    m_positionRecords.syncAccountList(accountList);
}

// An account not yet in the records is added, so the update does not get lost when it arrives
// before the list that contains the account.
void AccountDetailPosition::accountUpdatedSlot(MRVHttpAccount account)
{
    if (!m_positionRecords.updateAccount(account))
        m_positionRecords.addWithHubStatus(account);
}

void AccountDetailPosition::statusChanged(MRVTraderDataManager::TraderData *td, MRVTraderStatus status)
{
    PositionDetailData *r = m_positionRecords.find(td->account.id);
    if (!r) {
        LOG(ERROR) << QStringLiteral("statusChanged, 未能找到对应的现有数据。%1").arg(td->account.toString());
        return;
    }
    // Must be read before the new status overwrites the old one, as the decision to rebuild
    // compares the two.
    const bool wasShown = r->status == TraderStatusConfirmed;
    r->status = status;
    if (AccountDetailStatus::dropsData(status)) {
        // Positions and funds go together with the connection. The empty funds carry the default
        // again, which fundUnreported recognises, so no share is worked out from old figures.
        r->positions.clear();
        r->status = TraderStatusNotConnected;
        r->funds = MRVAccountModel();
    }
    // Rows depend on the status only by being confirmed or not. A change between two unready
    // states alters nothing in the table and is not worth a rebuild.
    if (wasShown != (status == TraderStatusConfirmed))
        refreshPositionTable();
}

void AccountDetailPosition::accountChanged(MRVTraderDataManager::TraderData *td, const MRVAccountModel &funds,
                                           MRVTraderDataManager::AccountChangeType kind)
{
    Q_UNUSED(funds)
    PositionDetailData *r = m_positionRecords.find(td->account.id);
    // The hub's complete funds are taken, not the ones passed along with the event. No rebuild
    // follows: the fund share picks them up with the next refresh.
    if (r)
        r->funds = td->funds;
    else
        LOG(ERROR) << QStringLiteral("无法查找到对应的positionDetailData:%1 %2").arg(td->account.toString()).arg(int(kind));
}

void AccountDetailPosition::positionChanged(MRVTraderDataManager::TraderData *td,
                                            const QList<MRVInvestorPositionModel> &positions,
                                            MRVTraderDataManager::PositionChangeType kind)
{
    PositionDetailData *r = m_positionRecords.find(td->account.id);
    if (!r)
        return;
    if (!r->applyPositionChange(positions, kind))
        return;
    // The records of unchecked accounts are kept up to date as well, so that checking one later
    // finds its positions; only the rebuild is saved.
    if (!r->selected)
        return;
    // Whole lists come in periodically and are gathered until the timer ticks. Any other kind of
    // change is shown without that delay.
    if (kind == MRVTraderDataManager::PositionChangeReplaced)
        m_refreshPending = true; // the periodic refresh waits for the next tick
    else
        refreshPositionTable();
}

void AccountDetailPosition::orderChanged(MRVTraderDataManager::TraderData *td, const QList<MRVOrderModel> &orders,
                                         MRVTraderDataManager::OrderChangeType kind)
{
    // The tab keeps an account's orders from its first order change on: no record before is the rule.
    OrderDetailData *r = m_orderRecords.findOrAdd(td->account);
    switch (kind) {
    case MRVTraderDataManager::OrderChangeAll:
        r->orders = orders;
        break;
    case MRVTraderDataManager::OrderChangeAdded:
        // New orders go to the front. Only the first order of the list is taken, as an update
        // below does too.
        if (!orders.isEmpty())
            r->orders.prepend(orders.first());
        break;
    case MRVTraderDataManager::OrderChangeUpdated: {
        if (orders.isEmpty())
            return;
        const MRVOrderModel &o = orders.first();
        // Receives the order as it was before the replacement, which is needed to notice that a
        // close order has just stopped working.
        MRVOrderModel old;
        const bool found = r->replaceOrder(o, &old);
        if (!found)
            LOG(ERROR) << QStringLiteral("orderChanged, update.未能找到对应的现有挂单:%1").arg(o.toString());
        // 可用 follows what a close order still holds: a fill or an end of it changes the figure.
        const bool working = MRVAccountCommands::isCancellable(o, td->account.road());
        const bool wasWorking = found && MRVAccountCommands::isCancellable(old, td->account.road());
        // Example: of 10 lots a working close holds 5, so 5 are available; after 2 are filled, it
        // holds 3. When the order ends, it is no longer working itself, and only the old state
        // shows that lots were released. Opening orders hold no lots and cause no rebuild.
        if ((o.m_offsetType == 1 || o.m_offsetType == 2) && (working || wasWorking))
            refreshPositionTable();
        break;
    }
    default:
        LOG(ERROR) << QStringLiteral("orderChanged 无法识别的changeType:%1").arg(int(kind));
        break;
    }
}

void AccountDetailPosition::orderError(MRVTraderDataManager::TraderData *td, TradeOrderErrorSourceType source,
                                       int errorId, QString errorText, const MRVOrderModel &order)
{
    Q_UNUSED(errorId)
    Q_UNUSED(errorText)
    // The kept orders only feed the closing volumes: no rebuild here.
    m_orderRecords.findOrAdd(td->account)->applyOrderError(source, order, true, nullptr);
}

// An order event of this kind can change what a close order holds, so the rows are rebuilt even
// when the order was not found. Without a record for the account there is nothing to update.
void AccountDetailPosition::orderAction(MRVTraderDataManager::TraderData *td, const MRVOrderModel &order)
{
    OrderDetailData *r = m_orderRecords.find(td->account.id);
    if (!r) {
        LOG(ERROR) << QStringLiteral("在orderAction回调时无法找到对应账号，accountInfo:%1").arg(td->account.toString());
        return;
    }
    if (!r->replaceOrder(order))
        LOG(ERROR) << QStringLiteral("在orderAction回调时无法找到对应order，orderid:%1").arg(order.m_orderID);
    refreshPositionTable();
}

// Left empty: a failed order action changes neither the kept orders nor the rows of this tab.
void AccountDetailPosition::orderActionError(MRVTraderDataManager::TraderData *, TradeOrderErrorSourceType, int,
                                             QString, const MRVOrderModel &)
{
}

// Left empty because this tab keeps no trades; the changed holdings reach it through
// positionChanged.
void AccountDetailPosition::tradeChanged(MRVTraderDataManager::TraderData *, const QList<MRVTradeModel> &,
                                         MRVTraderDataManager::TradeChangeType)
{
}
