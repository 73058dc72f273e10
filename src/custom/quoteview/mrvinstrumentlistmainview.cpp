/*
 * Keeps the table's rows in list order and shows them through a map from display row to list
 * index, so sorting rewrites the map and leaves the rows in place. Painting goes through that map
 * and refreshes a row's cells from the quote store just before drawing them. A press on a sortable
 * header sends a snapshot request; its reply arrives later, falls back once to a backup request
 * when it brings no quotes, and otherwise reorders the map. Loading a list or switching between
 * all and main instruments rebuilds the rows and puts the map back to list order.
 */
#include "custom/quoteview/mrvinstrumentlistmainview.h"

#include "custom/quoteview/mrvquotefavourites.h"
#include "data/mrvinstrumentquotedatacollector.h"
#include "message/quote/mrvfetchbackupquotemessage.h"
#include "message/quote/mrvfetchquotemessage.h"
#include "message/quote/mrvquotemessagebase.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "connector/mrvquotecommandconnector.h"
#include "util/mrvstartupvalues.h"
#include "util/mrvstringutil.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <easylogging++.h>
#include <limits>

namespace {

// The position in this array is the column number that sortKey, columnWidth, isSortableColumn and
// the cell formatter work with, so a title can't be moved or inserted without renumbering them.
const char *const columnTitles[MRVInstrumentListMainView::ColumnCount] = {
    "序号", "合约名称", "合约代码", "最新", "现手", "买价", "卖价", "买量", "卖量", "成交量", "成交金额", "涨跌",
    "涨幅%", "持仓量", "日增仓", "开盘", "最高", "最低", "结算", "昨结", "乘数", "最终交易日", "交易所"};

// Column 3 uses slot 0 of m_sortState and column 20 uses slot 17, the last of its 18.
constexpr int firstSortColumn = 3;

// The sort key of a snapshot quote for a column; NaN where no number comes out.
double sortKey(int column, const MRVInstrumentQuoteModel &q)
{
    // Column 4 has a state slot but no key here; isSortableColumn refuses it before a sort starts.
    switch (column) {
    case 3: return double(q.m_lastPrice);
    case 5: return q.buy1Price;
    case 6: return q.sell1Price;
    case 7: return q.buy1Volume;
    case 8: return q.sell1Volume;
    case 9: return q.m_acceptVolumn;
    case 10: return q.m_acceptMoney;
    case 11:
    case 12: {
        // A side without value has no change: it sorts with the rows that have no number.
        if (!MRVStringUtil::isDisplayablePrice(q.m_lastPrice) || !MRVStringUtil::isDisplayablePrice(q.m_preSettlementPrice))
            return std::numeric_limits<double>::quiet_NaN();
        // A previous settlement of -20 and a last price of -15 give a change of 5, and so a key of
        // 5 for column 11 and 0.25 for column 12.
        const float change = q.m_lastPrice - q.m_preSettlementPrice;
        // The change column sorts by whole units, cut towards zero: 2.1 and 2.8 both become 2 and
        // stay in list order between themselves.
        if (column == 11)
            return std::isfinite(change) ? std::trunc(double(change)) : double(change);
        // No ratio exists against zero, so the sign of the change decides: a rise sorts above all
        // finite ratios, a fall below them, and no change counts as having no number.
        if (q.m_preSettlementPrice == 0.0f) {
            if (change > 0)
                return std::numeric_limits<double>::infinity();
            if (change < 0)
                return -std::numeric_limits<double>::infinity();
            return std::numeric_limits<double>::quiet_NaN();
        }
        // Against the size of the previous settlement: a spread settled below zero rises with its change.
        return double(change / std::abs(q.m_preSettlementPrice));
    }
    case 13: return q.m_openInterest;
    // Both sides are widened before the subtraction so that a fall comes out negative whatever the
    // field type: 900 against 1000 gives -100.
    case 14: return double(qint64(q.m_openInterest) - qint64(q.m_preOpenInterest));
    case 15: return q.m_openPrice;
    case 16: return q.m_highPrice;
    case 17: return q.m_lowPrice;
    case 18: return q.m_settlementPrice;
    case 19: return q.m_preSettlementPrice;
    default: return std::numeric_limits<double>::quiet_NaN();
    }
}

// The key is worked out once per row before sorting, and the index points into
// m_instrumentModelDataList, so the sort moves these small entries and not whole rows.
struct SortEntry
{
    int index;
    double key;
};

} // namespace

namespace {

// Translates when called, not during static initialisation, so a translator installed before the
// view is built takes effect.
QStringList titles()
{
    QStringList list;
    for (const char *title : columnTitles)
        list << MRVInstrumentListMainView::tr(title);
    return list;
}

// Handed to the base class as a function, which supplies the title and unit values. With a title
// of 48 and a unit of 10, column 1 gets 128, column 2 gets 100 and the others 70; fractions are
// cut off.
int columnWidth(int column, int title, int unit)
{
    if (column == 1)
        return title + 8 * unit;
    if (column == 2)
        return int(title + 5.2 * unit);
    return int(title + 2.2 * unit);
}

MRVVisibleRowSubscription::LogTexts logTexts()
{
    MRVVisibleRowSubscription::LogTexts t;
    t.added = QStringLiteral("增加注册合约：%1");
    t.removed = QStringLiteral("移除注册合约：%1");
    t.subscribeOk = QStringLiteral("订阅simple行情操作成功.addList size:%1");
    t.subscribeFailed = QStringLiteral("订阅simple行情操作失败.addList size:%1");
    t.cancelOk = QStringLiteral("取消订阅simple行情操作成功.removeList size:%1");
    t.cancelFailed = QStringLiteral("取消订阅simple行情操作失败.removeList size:%1");
    t.cancelNoReply = QStringLiteral("取消订阅simple行情操作失败.toBeAddedList size:%1");
    t.dualOk = QStringLiteral("处理成功");
    t.dualFailed = QStringLiteral("处理失败");
    t.nothingToSend = QStringLiteral("无需进行任何操作");
    return t;
}

} // namespace

MRVInstrumentListMainView::MRVInstrumentListMainView(QWidget *parent)
    : MRVQuoteTableView(parent, titles(), columnWidth, MRVVisibleRowSubscription::DualCall, logTexts())
{
    // Both signals carry the model by value, and Qt needs the type registered to deliver such an
    // argument over a queued connection.
    qRegisterMetaType<MRVInstrumentModel>();
    // 2 stands for list order, so the first sort of a column is ascending.
    m_sortState.fill(2);
}

// ---------------------------------------------------------------------------------------------
// Rows

void MRVInstrumentListMainView::setInstrumentList(const QList<MRVInstrumentModel> &list, bool showMainTab)
{
    Q_UNUSED(showMainTab) // only the product strip uses it
    m_instrumentModelDataList.clear();
    m_allInstrumentList.clear();
    m_mainInstrumentList.clear();
    m_selectedRow = list.isEmpty() ? -1 : 0;
    m_allInstrumentList = list;
    const MRVQuoteInstrumentManager *instruments = MRVQuoteInstrumentManager::getInstance();
    // The main instruments are picked out now and kept aside, so that jumpToProduct can switch to
    // them later without asking the manager again.
    for (const MRVInstrumentModel &m : list) {
        if (instruments->isMainInstrument(m.m_instrumentID))
            m_mainInstrumentList.append(m);
    }
    // Forced because the full list is often the current mode already, and the call would then
    // return early with the old rows. It must come before the two layout calls, since the row
    // count is read from the list it fills.
    rebuildModelDataList(1, true);
    resetRows();
    calculateLayout();
}

// 1 asks for all instruments and 0 for the main ones. Asking for the mode already shown changes
// nothing, which keeps the current sort order; force takes the full list whatever showAll says.
void MRVInstrumentListMainView::rebuildModelDataList(int showAll, bool force)
{
    const QList<MRVInstrumentModel> *source = nullptr;
    if ((showAll == 1 && m_showAllInstruments != 1) || force) {
        source = &m_allInstrumentList;
        m_showAllInstruments = 1;
    } else if (showAll == 0 && m_showAllInstruments != 0) {
        source = &m_mainInstrumentList;
        m_showAllInstruments = 0;
    } else {
        return;
    }
    m_instrumentModelDataList.clear();
    m_instrumentListViewMap.clear();
    const MRVQuoteProductManager *products = MRVQuoteProductManager::getInstance();
    const MRVQuoteInstrumentManager *instruments = MRVQuoteInstrumentManager::getInstance();
    for (const MRVInstrumentModel &m : *source) {
        InstrumentModelData row;
        row.model = m;
        row.multiple = m.m_volumeMultiple;
        row.combination = MRVStringUtil::isCombinationInstrumentID(m.m_instrumentID);
        if (row.combination) {
            // A combination takes its decimals and tick from the product the manager returns for
            // it. An empty product ID means none was found and gives 0 decimals.
            const MRVProductModel product = products->getArbitaryProductModelOfCombination(m.m_instrumentID);
            row.dot = product.m_productID.isEmpty() ? 0 : product.m_priceDecimals;
            row.tick = product.m_priceTick;
            // The leg is looked up once per list: a missing leg logs once, not at every repaint.
            const MRVInstrumentModel leg = instruments->getInstrumentModelOfCombination(m.m_instrumentID).first;
            // The multiplier comes from the first leg; without one the row keeps the combination's
            // own value set above.
            if (!leg.m_instrumentID.isEmpty())
                row.multiple = leg.m_volumeMultiple;
            else
                LOG(ERROR) << QStringLiteral("未能获取组合合约的单一合约model：%1").arg(m.m_instrumentID);
        } else {
            bool found = false;
            const MRVProductModel product = products->getProductModel(m.m_productID, &found);
            row.dot = found ? product.m_priceDecimals : 0;
            row.tick = found ? product.m_priceTick : 0;
        }
        m_instrumentModelDataList.append(row);
    }
    // Display order starts as list order, which drops an earlier sort. In this class the display
    // copy serves for its row count: cells are refreshed and read in m_instrumentModelDataList, so
    // those in the copy can be older.
    m_displayModelDataList = m_instrumentModelDataList;
    for (int i = 0; i < m_instrumentModelDataList.size(); ++i)
        m_instrumentListViewMap.insert(i, i);
    m_selectedRow = m_instrumentModelDataList.isEmpty() ? -1 : 0;
}

// Two checks: the display row may be missing from the map, and a mapped index may lie outside the
// list. Callers get -1 for both and skip the row.
int MRVInstrumentListMainView::rowIndexOf(int displayRow) const
{
    const auto it = m_instrumentListViewMap.constFind(displayRow);
    if (it == m_instrumentListViewMap.constEnd())
        return -1;
    return (*it >= 0 && *it < m_instrumentModelDataList.size()) ? *it : -1;
}

// The pointer leads into m_instrumentModelDataList, so it must not be kept across a rebuild or
// refreshRowQuote, whose write access can make the shared list copy its data.
const MRVInstrumentListMainView::InstrumentModelData *MRVInstrumentListMainView::displayRow(int row) const
{
    const int index = rowIndexOf(row);
    return index < 0 ? nullptr : &m_instrumentModelDataList.at(index);
}

QString MRVInstrumentListMainView::displayRowId(int row) const
{
    const InstrumentModelData *data = displayRow(row);
    return data ? data->model.m_instrumentID : QString();
}

int MRVInstrumentListMainView::sortState(int column) const
{
    // 0 means last sorted ascending, 1 descending and 2 list order; columns outside 3 to 20 give
    // -1. Columns 4 and 20 stay at 2, because sortByColumn refuses them.
    return (column >= firstSortColumn && column <= 20) ? m_sortState[size_t(column - firstSortColumn)] : -1;
}

// ---------------------------------------------------------------------------------------------
// Painting

void MRVInstrumentListMainView::refreshRowQuote(int index)
{
    // When the store has no quote to read, the function leaves early and the row keeps the cells
    // of its last successful read.
    InstrumentModelData &row = m_instrumentModelDataList[index];
    MRVQuoteDataFields fields;
    // One copy of the slot taken under the store's reader rule: all values of a row come from one quote.
    if (!MRVInstrumentQuoteDataCollector::getInstance()->readInstrumentQuoteData(row.model.m_instrumentID, &fields))
        return;
    copyStoreFields(fields, row.cells);
}

void MRVInstrumentListMainView::drawRow(QPainter *painter, int row, int top, int bottom)
{
    const int index = rowIndexOf(row);
    if (index < 0)
        return;
    // Has to run before input.row is taken: its write access may detach the list, and a pointer
    // taken earlier would then show the old cells.
    refreshRowQuote(index);
    MRVQuoteCellFormat::Input input;
    input.row = &m_instrumentModelDataList.at(index);
    input.displayRow = row;
    input.favourite = MRVQuoteFavourites::contains(input.row->model.m_instrumentID);
    drawCellTexts(painter, top, bottom, [&input](int column) { return MRVQuoteCellFormat::format(column, input); });
}

// ---------------------------------------------------------------------------------------------
// Input

bool MRVInstrumentListMainView::mousePress(int x, int y)
{
    // The result tells whether the point lies in the view, not whether anything was hit: a press
    // on an empty spot inside it still returns true. The context menu of the host relies on this.
    if (!containsPoint(x, y))
        return false;
    const QPoint point(x, y);
    if (pressArrow(point))
        return true;
    if (dataRect().contains(point)) {
        const int row = rowAt(y);
        if (row != m_selectedRow) {
            // A press on the blank area below the last row clears the selection: with 10 rows, row
            // 12 gives -1.
            m_selectedRow = row < m_displayModelDataList.size() ? row : -1;
            updateRect(dataRect());
        }
        // Outside the selection test, so pressing the selected row again still emits. The
        // arguments are passed by value, so a slot that rebuilds the list doesn't harm them.
        if (const InstrumentModelData *data = row < m_displayModelDataList.size() ? displayRow(row) : nullptr)
            emit instrumentMousePress(data->model, data->dot, data->status);
        return true;
    }
    for (const VisibleHeaderCell &cell : visibleHeaderCells()) {
        if (!cell.rect.contains(point))
            continue;
        if (isSortableColumn(cell.column)) {
            // Emptied before the request, or an instrument absent from the new snapshot would be
            // sorted by its quote from an earlier one. The order on screen stays until the reply
            // arrives.
            m_snapshotQuoteMap.clear();
            requestSnapshot(cell.column, false);
            break;
        }
        if (cell.column == 20)
            break;
    }
    return true;
}

bool MRVInstrumentListMainView::mouseDoubleClick(int x, int y)
{
    if (!containsPoint(x, y))
        return false;
    const QPoint point(x, y);
    // Arrows are tried first here too, so the second click of a quick pair on an arrow goes to the
    // arrow and not to a row.
    if (!pressArrow(point) && dataRect().contains(point)) {
        const int row = rowAt(y);
        if (const InstrumentModelData *data = row < m_displayModelDataList.size() ? displayRow(row) : nullptr)
            emit instrumentDoubleClicked(data->model, data->dot, data->status);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Jumps

void MRVInstrumentListMainView::jumpToProduct(const QString &productId)
{
    if (productId == QLatin1String("MAIN")) {
        // Nothing is rebuilt when the main instruments are already shown, so their sort order
        // survives the jump.
        if (m_showAllInstruments == 1)
            rebuildModelDataList(0, false);
        scrollToRow(m_mainInstrumentList.isEmpty() ? m_firstRow : 0);
        return;
    }
    // New rows under the same first row: the page is worked out and painted again all the same, or
    // the rows below the top keep the old list's subscriptions and prices.
    const bool rebuilt = m_showAllInstruments != 1;
    if (rebuilt)
        rebuildModelDataList(1, false);
    const MRVQuoteInstrumentManager *instruments = MRVQuoteInstrumentManager::getInstance();
    // Searches in display order, so after a sort the jump lands on the product's topmost row on
    // screen.
    for (int i = 0; i < m_displayModelDataList.size(); ++i) {
        const InstrumentModelData *row = displayRow(i);
        if (!row)
            continue;
        QString rowProduct = row->model.m_productID;
        // A combination is filed under the product of its first leg, read from its ID. For "SP
        // a1&a2" the blank is at 2, the rest splits into a1 and a2, and a1 is looked up. A row
        // whose leg can't be resolved is skipped.
        if (row->combination) {
            QString leg1, leg2;
            rowProduct.clear();
            const QString &id = row->model.m_instrumentID;
            const int blank = id.indexOf(QLatin1Char(' '));
            if (blank > 0) {
                const QStringList legs = id.mid(blank + 1).split(QLatin1Char('&'));
                if (legs.size() == 2) {
                    bool found = false;
                    const MRVInstrumentModel leg = instruments->getInstrumentModel(legs.first(), &found);
                    if (found)
                        rowProduct = leg.m_productID;
                }
            }
            if (rowProduct.isEmpty())
                continue;
        }
        if (rowProduct != productId)
            continue;
        if (rebuilt || i != m_firstRow)
            scrollToRow(i);
        return;
    }
    // No row belongs to the product. An unchanged table stays where it is; one rebuilt above still
    // needs its page worked out, from the top.
    LOG(ERROR) << QStringLiteral("未能找到与productid:%1对应的行").arg(productId);
    if (rebuilt)
        scrollToRow(0);
}

bool MRVInstrumentListMainView::getSelectedInstrument(MRVInstrumentModel *model) const
{
    // The selection is a display row, not an instrument. sortByColumn leaves the number alone, so
    // after a sort it can name another instrument. A null model just asks whether a row is
    // selected.
    const InstrumentModelData *row = m_selectedRow >= 0 ? displayRow(m_selectedRow) : nullptr;
    if (!row)
        return false;
    if (model)
        *model = row->model;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Snapshots and sorting

void MRVInstrumentListMainView::requestSnapshot(int column, bool backup)
{
    // An empty table sends no snapshot request; a fallback goes out all the same, with the rows as
    // they stand now, and its empty reply is logged.
    if (!backup && m_instrumentModelDataList.isEmpty())
        return;
    const qint32 session = MRVQuoteManager::getInstance()->getSessionId();
    MRVFetchQuoteMessageBase *message = backup ? static_cast<MRVFetchQuoteMessageBase *>(new MRVFetchBackupQuoteMessage(session))
                                               : new MRVFetchQuoteMessage(session);
    // Asks for all rows in the table, not just those on screen, since a sort has to place the
    // hidden ones too.
    for (const InstrumentModelData &row : qAsConst(m_instrumentModelDataList))
        message->addInstrument(row.model.m_instrumentID);
    auto *connector = new MRVQuoteCommandConnector(nullptr, false);
    // The table may be gone when the reply comes: the completion only reaches it through a guard.
    QPointer<MRVInstrumentListMainView> self(this);
    // If the start fails, both objects still belong to this function and are deleted here. The row
    // order and sort state stay as they were, so the next press tries the same step.
    if (!connector->connectStart(quoteServerHost, quoteServerPort, message,
                                 [self, column, backup](MRVQuoteMessageBase *reply) {
                                     if (self)
                                         self->onSnapshotReply(column, backup, reply);
                                 })) {
        delete message;
        delete connector;
    }
}

void MRVInstrumentListMainView::onSnapshotReply(int column, bool backup, MRVQuoteMessageBase *reply)
{
    // The cast gives null both for no reply and for a reply of another type; the code below treats
    // the two alike.
    auto *snapshot = qobject_cast<MRVFetchQuoteMessageBase *>(reply);
    const bool ok = snapshot && snapshot->getErrorID() == 0 && snapshot->getDecodeResult();
    SnapshotQuotes quotes;
    if (ok) {
        for (const FetchQuoteItem &item : snapshot->quoteItems())
            quotes.append(qMakePair(item.instrumentID, item.quote));
    }
    if (!backup) {
        if (snapshot && snapshot->getErrorID() != 0)
            LOG(ERROR) << QStringLiteral("获取行情快照操作失败。试图获取backup快照信息,errorid:%1").arg(int(snapshot->getErrorID()));
        else if (!snapshot)
            LOG(ERROR) << QStringLiteral("获取行情快照操作失败（无应答）。试图获取backup快照信息");
        // Covers an error, an undecodable reply, no reply and a valid but empty snapshot. The
        // fallback is asked for once, as the backup branch below never sends another request.
        if (quotes.isEmpty())
            requestSnapshot(column, true);
        else
            sortByColumn(column, quotes);
        return;
    }
    if (snapshot && snapshot->getErrorID() != 0)
        return;
    // Without a reply (no connection, none before the time-out) the refresh is dropped.
    if (quotes.isEmpty())
        LOG(ERROR) << QStringLiteral("获取行情backup快照操作失败");
    else
        sortByColumn(column, quotes);
}

void MRVInstrumentListMainView::sortByColumn(int column, const SnapshotQuotes &quotes)
{
    // Returns before the state is touched, so a failed snapshot doesn't use up a step of the
    // column's cycle.
    if (quotes.isEmpty() || !isSortableColumn(column))
        return;
    m_displayModelDataList.clear();
    // Adds to quotes already held, and a later pair for the same instrument replaces the earlier
    // one.
    for (const auto &pair : quotes)
        m_snapshotQuoteMap.insert(pair.first, pair.second);

    // A reference, so the assignments below advance the stored cycle 2, 0, 1, 2. Other columns
    // keep their own step: after sorting columns 5 and then 9 ascending, the next press on 5 sorts
    // it descending.
    int &state = m_sortState[size_t(column - firstSortColumn)];
    const int rows = m_instrumentModelDataList.size();
    m_instrumentListViewMap.clear();
    if (state == 1) {
        for (int i = 0; i < rows; ++i)
            m_instrumentListViewMap.insert(i, i);
        m_displayModelDataList = m_instrumentModelDataList;
        state = 2;
    } else {
        std::vector<SortEntry> entries;
        std::vector<int> missing; // rows of an older snapshot's row set keep their place after the sorted ones
        entries.reserve(size_t(rows));
        for (int i = 0; i < rows; ++i) {
            const auto it = m_snapshotQuoteMap.constFind(m_instrumentModelDataList.at(i).model.m_instrumentID);
            if (it == m_snapshotQuoteMap.constEnd())
                missing.push_back(i);
            else
                entries.push_back({i, sortKey(column, *it)});
        }
        // A total order: NaN keys after every other key in both directions, ties in list order.
        const bool ascending = state == 2;
        // Keys 3, NaN, 7, 3 in rows 0 to 3 give the order 0, 3, 2, 1 ascending and 2, 0, 3, 1
        // descending. Testing a before b makes two NaN keys equal, which the sort needs for a
        // consistent order.
        std::stable_sort(entries.begin(), entries.end(), [ascending](const SortEntry &a, const SortEntry &b) {
            if (std::isnan(a.key))
                return false;
            if (std::isnan(b.key))
                return true;
            return ascending ? a.key < b.key : a.key > b.key;
        });
        // Runs on through both loops, so the display rows are numbered from 0 to rows - 1 without
        // a gap, as the painting and row lookups expect.
        int r = 0;
        for (const SortEntry &e : entries) {
            m_instrumentListViewMap.insert(r++, e.index);
            m_displayModelDataList.append(m_instrumentModelDataList.at(e.index));
        }
        for (int index : missing) {
            m_instrumentListViewMap.insert(r++, index);
            m_displayModelDataList.append(m_instrumentModelDataList.at(index));
        }
        state = ascending ? 0 : 1;
    }
    // The first row number stays the same but now stands for other instruments, so the page has to
    // be set up again.
    scrollToRow(m_firstRow);
}
