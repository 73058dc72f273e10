/*
 * Shows the trades of the checked accounts and reports the trade a user selects. Hub calls first
 * change the per-account records; the row table then derives its rows from them by selection,
 * status and the all/long/short filter. A single new trade takes a shorter way and is inserted
 * directly, after passing the same filter as a rebuild. In the other direction, a selected table
 * row is traced to its record by key before the signal goes out.
 */
#include "form/detail/accountdetailtrade.h"

#include "custom/itemdelegate.h"
#include "custom/mrvtablesetup.h"
#include "util/mrvlogging.h"
#include "util/mrvstringutil.h"

#include "ui_accountdetailtrade.h"

#include <QTableWidget>

namespace {

// The order has to match the list tradeCells() returns, as cells are written by position; a column
// added or moved here must change there too.
QVector<MRVTableColumn> columns()
{
    return {{QStringLiteral("时间"), 120},   {QStringLiteral("品种"), 80},  {QStringLiteral("合约"), 100},
            {QStringLiteral("买卖"), 50},    {QStringLiteral("开平"), 50},  {QStringLiteral("成交价"), 100},
            {QStringLiteral("成交量"), 50},  {QStringLiteral("账号"), 100}};
}

} // namespace

// Registering with the hub comes last, so that a listener call finds the filter and m_rowTable
// already in place.
AccountDetailTrade::AccountDetailTrade(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::AccountDetailTrade>())
{
    ui->setupUi(this);
    ui->rdoAllTrade->setChecked(true);
    // Set by hand to agree with the button: setChecked() emits no clicked(), the signal that leads
    // to setFilter().
    m_tradeFilter = AllTrades;

    QTableWidget *table = ui->tableAccountTrade;
    MRVTableSetup::setUp(table, columns());
    // Whole rows are selected here and painted in the selection colour, not kept in their own.
    if (auto *delegate = qobject_cast<ItemDelegate *>(table->itemDelegate()))
        delegate->setUseBackgroundAsHighlight(false);
    table->setStyleSheet(QStringLiteral("selection-background-color:  rgb(255, 153, 51);"));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ContiguousSelection);

    // The first function makes a row's texts, the second its key. Account 7, exchange 1, direction
    // 0 and trade id 55 give "7/1/0/55"; the account id keeps equal trades of two accounts apart.
    m_rowTable = std::make_unique<AccountDetailRowTable<TradeTableData>>(
        table, [](const TradeTableData &r) { return tradeCells(r.trade, r.accountName); },
        [](const TradeTableData &r) {
            // A trade id is unique only per exchange and side.
            return QStringLiteral("%1/%2/%3/%4")
                .arg(r.accountId)
                .arg(r.trade.m_exchangeType)
                .arg(r.trade.m_directionType)
                .arg(r.trade.m_tradeID);
        });

    connect(table, &QTableWidget::itemSelectionChanged, this, &AccountDetailTrade::tableItemSelectionChangedSlot);
    connect(ui->rdoAllTrade, &QRadioButton::clicked, this, [this] { setFilter(AllTrades); });
    connect(ui->rdoLongTrade, &QRadioButton::clicked, this, [this] { setFilter(LongTrades); });
    connect(ui->rdoShortTrade, &QRadioButton::clicked, this, [this] { setFilter(ShortTrades); });
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    connect(hub, &MRVTraderDataManager::accountChanged, this, &AccountDetailTrade::accountChangedSlot);
    connect(hub, &MRVTraderDataManager::accountUpdated, this, &AccountDetailTrade::accountUpdatedSlot);
    hub->addListener(this);
}

AccountDetailTrade::~AccountDetailTrade()
{
    // Qt drops the signal connections by itself, but not this registration; without the call the
    // hub would keep a pointer to a destroyed widget.
    MRVTraderDataManager::getInstance()->removeListener(this);
}

QTableWidget *AccountDetailTrade::table() const
{
    return ui->tableAccountTrade;
}

QString AccountDetailTrade::tradeTimeText(const MRVTradeModel &trade)
{
    const QString &day = trade.m_tradeDay;
    // Only an eight-character day is split: "12345678" becomes "1234/56/78", followed by a space
    // and the time. Other lengths, an empty day included, are shown unchanged.
    if (day.size() != 8)
        return day + QLatin1Char(' ') + trade.m_tradeTime;
    return day.mid(0, 4) + QLatin1Char('/') + day.mid(4, 2) + QLatin1Char('/') + day.mid(6, 2) + QLatin1Char(' ')
           + trade.m_tradeTime;
}

QStringList AccountDetailTrade::tradeCells(const MRVTradeModel &trade, const QString &accountName)
{
    // When the lookup fails the row is still made: an unknown product shows "--" as its name and
    // gets a price with 3 decimals, an unknown instrument shows "--" as its code as well.
    const AccountDetailReference ref = AccountDetailReference::lookUp(trade.m_instrumentCode);
    return {tradeTimeText(trade),
            ref.productName(),
            ref.instrumentCode(),
            trade.m_directionType == 0 ? QStringLiteral("买") : QStringLiteral("卖"),
            MRVStringUtil::getOffsetText(trade.m_offsetType),
            MRVStringUtil::formatDouble(trade.m_price, ref.decimals),
            QString::number(trade.m_volumn),
            accountName};
}

// The side depends on direction and offset together. With offset 0, direction 0 is long; with
// offset 1 or 2 it is direction 1. So direction 1 counts as long with offset 1 but not with offset
// 0, and a trade with some other offset is not long at all.
bool AccountDetailTrade::isLongTrade(const MRVTradeModel &trade)
{
    if (trade.m_offsetType == 0)
        return trade.m_directionType == 0;
    if (trade.m_offsetType == 1 || trade.m_offsetType == 2)
        return trade.m_directionType == 1;
    return false;
}

// Rebuilds and single pushes both ask this, so a trade pushed in is judged as it would be by a
// rebuild. An unknown filter value admits nothing.
bool AccountDetailTrade::admits(const MRVTradeModel &trade) const
{
    switch (m_tradeFilter) {
    case AllTrades: return true;
    case LongTrades: return isLongTrade(trade);
    case ShortTrades: return isShortTrade(trade);
    default: return false;
    }
}

bool AccountDetailTrade::addTradeToTableWidget(const MRVTradeModel &trade, const QString &accountName, int row)
{
    AccountDetailRows::writeRow(ui->tableAccountTrade, row, tradeCells(trade, accountName));
    return true;
}

void AccountDetailTrade::rebuildRows()
{
    // The rows are new on return, but the table follows only at the end of the event loop's turn;
    // several rebuilds in one turn cost one refill.
    m_rowTable->rebuild(m_records.all(), &TradeDetailData::trades, [this](const MRVTradeModel &t) { return admits(t); });
}

void AccountDetailTrade::updateTradeTableWidget(int kind, const MRVTradeModel &trade, TradeDetailData *record)
{
    if (kind == Rebuild) {
        rebuildRows();
        return;
    }
    // A trade refused here is not lost: it is already in the record and appears once a rebuild
    // runs with a filter that admits it.
    if (kind != NewTrade || !admits(trade))
        return;
    m_rowTable->insertAtBlockTop({trade, record->account.accountName, record->account.id});
}

void AccountDetailTrade::setFilter(int filter)
{
    // Clicking the button that is already checked emits clicked() again; this spares the rebuild.
    if (filter == m_tradeFilter)
        return;
    // Must precede the rebuild, whose admits() reads the field.
    m_tradeFilter = filter;
    rebuildRows();
}

void AccountDetailTrade::selectedAccountChanged(QList<MRVHttpAccount> accountList)
{
    // Replaces the former selection, so an empty list leaves the table without rows. An account
    // without a record gets the hub's status and trades here, in time for the rebuild.
    m_records.select(accountList);
    rebuildRows();
}

// May delete records. The rows hold copies of the trade, account name and id, so no row points
// into a deleted one.
void AccountDetailTrade::accountChangedSlot(QList<MRVHttpAccount> accountList, bool initFlag)
{
    Q_UNUSED(initFlag)
    m_records.syncAccountList(accountList);
}

void AccountDetailTrade::accountUpdatedSlot(MRVHttpAccount account)
{
    // Only the account's own data is replaced; its trades, status and check mark stay.
    m_records.updateAccount(account);
}

// Unlike findOrAddReported(), this makes no record; it only logs the account the tab does not
// know.
void AccountDetailTrade::logUnknown(MRVTraderDataManager::TraderData *td, int kind) const
{
    if (!m_records.find(td->account.id))
        LOG(ERROR) << QStringLiteral("无法查找到对用的TradeDetailData:%1 %2").arg(td->account.toString()).arg(kind);
}

void AccountDetailTrade::statusChanged(MRVTraderDataManager::TraderData *td, MRVTraderStatus status)
{
    TradeDetailData *r = m_records.find(td->account.id);
    if (!r) {
        LOG(ERROR) << QStringLiteral("statusChanged, 未能找到对应的现有数据。%1").arg(td->account.toString());
        return;
    }
    // Taken before the new status overwrites the old one, as the comparison at the end needs both.
    const bool wasOnline = AccountDetailStatus::isOnline(r->status);
    r->status = status;
    // The statuses that drop the data are all kept as not connected, and the trades go with them,
    // so a later login does not start from old ones.
    if (AccountDetailStatus::dropsData(status)) {
        r->trades.clear();
        r->status = TraderStatusNotConnected;
    }
    // Rebuilds only when the online state flips: logging in to confirmed does not, logging in to
    // login failed does.
    if (wasOnline != AccountDetailStatus::isOnline(status))
        rebuildRows();
}

void AccountDetailTrade::tradeChanged(MRVTraderDataManager::TraderData *td, const QList<MRVTradeModel> &trades,
                                      MRVTraderDataManager::TradeChangeType kind)
{
    // The record is kept up to date for unchecked accounts too, so that checking one later finds
    // its trades; only the table update depends on the check mark.
    TradeDetailData *r = m_records.findOrAddReported(td->account, "TradeDetailData");
    switch (kind) {
    case MRVTraderDataManager::TradeChangeAll:
        r->trades = trades;
        if (r->selected)
            updateTradeTableWidget(Rebuild, MRVTradeModel(), r);
        break;
    case MRVTraderDataManager::TradeChangeAdded:
        // An added trade arrives as the first entry of the list, and first() needs one to be
        // there.
        if (trades.isEmpty())
            return;
        r->trades.append(trades.first());
        if (r->selected)
            updateTradeTableWidget(NewTrade, trades.first(), r);
        break;
    default:
        break;
    }
}

// Orders are not shown here; the call only makes sure that the account has a record.
void AccountDetailTrade::orderChanged(MRVTraderDataManager::TraderData *td, const QList<MRVOrderModel> &orders,
                                      MRVTraderDataManager::OrderChangeType kind)
{
    Q_UNUSED(orders)
    Q_UNUSED(kind)
    m_records.findOrAddReported(td->account, "TradeDetailData");
}

void AccountDetailTrade::orderError(MRVTraderDataManager::TraderData *td, TradeOrderErrorSourceType source,
                                    int errorId, QString errorText, const MRVOrderModel &order)
{
    Q_UNUSED(source)
    Q_UNUSED(errorId)
    Q_UNUSED(errorText)
    Q_UNUSED(order)
    m_records.findOrAddReported(td->account, "TradeDetailData");
}

void AccountDetailTrade::accountChanged(MRVTraderDataManager::TraderData *td, const MRVAccountModel &funds,
                                        MRVTraderDataManager::AccountChangeType kind)
{
    Q_UNUSED(funds)
    logUnknown(td, int(kind));
}

void AccountDetailTrade::positionChanged(MRVTraderDataManager::TraderData *td,
                                         const QList<MRVInvestorPositionModel> &positions,
                                         MRVTraderDataManager::PositionChangeType kind)
{
    Q_UNUSED(positions)
    logUnknown(td, int(kind));
}

void AccountDetailTrade::orderAction(MRVTraderDataManager::TraderData *, const MRVOrderModel &)
{
}

void AccountDetailTrade::orderActionError(MRVTraderDataManager::TraderData *, TradeOrderErrorSourceType, int, QString,
                                          const MRVOrderModel &)
{
}

void AccountDetailTrade::tableItemSelectionChangedSlot()
{
    // The slot also runs when the selection is cleared, hence the check for an empty list. A
    // refill does not reach it, because the table's signals are blocked meanwhile.
    const QList<QTableWidgetItem *> items = ui->tableAccountTrade->selectedItems();
    if (items.isEmpty())
        return;
    // Until a pending refill has run, the table may lag behind the rows. If the clicked row 3
    // shows a trade now at index 5, the key leads to 5; a trade that is gone gives -1 and no
    // signal.
    const int row = m_rowTable->indexOfTableRow(items.last()->row());
    if (row >= 0)
        emit tradeTableDataSelected(m_rowTable->rows().at(row));
}
