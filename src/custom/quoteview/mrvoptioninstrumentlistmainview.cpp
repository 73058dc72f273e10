/*
 * Holds one record per option and serves the base table from those records: row count, row id,
 * painting and mouse input all go through the display-row map to a record. A new list rebuilds the
 * records, the map and the widest name before the layout runs. Painting is also what pulls new
 * quotes in, so a record is refreshed only when its row is drawn. Double clicks leave as a signal,
 * and product jumps come in from the host.
 */
#include "custom/quoteview/mrvoptioninstrumentlistmainview.h"

#include "custom/quoteview/mrvquotefavourites.h"
#include "data/mrvoptionquotedatacollector.h"

#include <QFontMetrics>
#include <QPainter>
#include <easylogging++.h>

namespace {

// Plain titles: the option table does not translate them.
QStringList titles()
{
    return {QStringLiteral("序号"),     QStringLiteral("期权合约名称"), QStringLiteral("期权合约代码"),
            QStringLiteral("最新"),     QStringLiteral("现手"),         QStringLiteral("买价"),
            QStringLiteral("卖价"),     QStringLiteral("买量"),         QStringLiteral("卖量"),
            QStringLiteral("成交量"),   QStringLiteral("成交金额"),     QStringLiteral("涨跌"),
            QStringLiteral("涨幅%"),    QStringLiteral("持仓量"),       QStringLiteral("日增仓"),
            QStringLiteral("开盘"),     QStringLiteral("最高"),         QStringLiteral("最低"),
            QStringLiteral("结算"),     QStringLiteral("昨结"),         QStringLiteral("乘数"),
            QStringLiteral("最终交易日"), QStringLiteral("交易所")};
}

// One rule for every column: the title's width plus two and a half units, cut to a whole number. A
// title of 50 with a unit of 13 gives 82.5, so 82.
int columnWidth(int, int title, int unit)
{
    return int(title + 2.5 * unit);
}

// Position of the name column in titles(); the two must move together, or the wrong column is
// widened.
const int nameColumn = 1;

MRVVisibleRowSubscription::LogTexts logTexts()
{
    MRVVisibleRowSubscription::LogTexts t;
    t.subscribeOk = QStringLiteral("订阅simple行情操作成功.addList size:%1");
    t.subscribeFailed = QStringLiteral("订阅simple行情操作失败.addList size:%1");
    t.cancelOk = QStringLiteral("取消订阅simple行情操作成功.removeList size:%1");
    t.cancelFailed = QStringLiteral("取消订阅simple行情操作失败.removeList size:%1");
    // Copies the text set just above, so it has to come after cancelFailed is assigned.
    t.cancelNoReply = t.cancelFailed;
    t.nothingToSend = QStringLiteral("无需进行任何操作");
    return t;
}

} // namespace

MRVOptionInstrumentListMainView::MRVOptionInstrumentListMainView(QWidget *parent)
    : MRVQuoteTableView(
        parent, titles(),
        [this](int column, int title, int unit) {
            // A name is shown whole ("豆粕期权 m2405-C-3000"), with the favourite's mark.
            const int width = columnWidth(column, title, unit);
            // Without a widest name, as with an empty list, the name column falls back to the
            // title's width.
            if (column != nameColumn || m_widestName.isEmpty())
                return width;
            const QFontMetrics names(m_textFont);
            // The mark is measured for the widest name whether or not that option is a favourite,
            // so marking one later needs no new layout. With 170 for name and mark and a unit of
            // 12, the column is 182 unless its title needs more.
            return qMax(width, names.horizontalAdvance(m_widestName + MRVQuoteCellFormat::optionFavouriteMark()) + unit);
        },
        MRVVisibleRowSubscription::CancelThenSubscribe, logTexts())
{
    // Queued signal connections can carry only registered types, and optionDoubleClicked passes
    // this model by value.
    qRegisterMetaType<MRVOptionInstrumentModel>();
}

// Replaces all rows. Records start with empty quote cells and get their values as they are
// painted.
void MRVOptionInstrumentListMainView::setOptionList(const QList<MRVOptionInstrumentModel> &list)
{
    m_optionInstrumentModelDataList.clear();
    m_optionInstrumentListViewMap.clear();
    m_optionList = list;
    m_widestName.clear();
    const QFontMetrics names(m_textFont);
    int widest = 0;
    m_optionInstrumentModelDataList.reserve(list.size());
    for (int i = 0; i < list.size(); ++i) {
        OptionModelData row;
        row.option = list.at(i);
        // The decimals depend only on the price tick, so they are worked out once per list and not
        // at each paint.
        row.dot = MRVQuoteCellFormat::optionPriceDecimals(row.option.m_priceTick);
        m_optionInstrumentModelDataList.append(row);
        // Display rows follow list order: row 3 shows record 3.
        m_optionInstrumentListViewMap.insert(i, i);
        const int width = names.horizontalAdvance(row.option.m_instrumentName);
        // Of equally wide names the first is kept; only the width matters to the column.
        if (width > widest) {
            widest = width;
            m_widestName = row.option.m_instrumentName;
        }
    }
    resetRows();
    // Comes last because the name column's width is computed from m_widestName.
    calculateLayout();
}

// Turns a display row into a record index, or -1 when the map has no such row or points outside
// the list. The callers here test for a negative result before touching a record.
int MRVOptionInstrumentListMainView::rowIndexOf(int displayRow) const
{
    const auto it = m_optionInstrumentListViewMap.constFind(displayRow);
    if (it == m_optionInstrumentListViewMap.constEnd())
        return -1;
    return (*it >= 0 && *it < m_optionInstrumentModelDataList.size()) ? *it : -1;
}

// The pointer leads into the record list itself, so do not keep it across setOptionList, which
// clears that list.
const MRVOptionInstrumentListMainView::OptionModelData *MRVOptionInstrumentListMainView::displayRow(int row) const
{
    const int index = rowIndexOf(row);
    return index < 0 ? nullptr : &m_optionInstrumentModelDataList.at(index);
}

QString MRVOptionInstrumentListMainView::displayRowId(int row) const
{
    const OptionModelData *data = displayRow(row);
    return data ? data->option.m_instrumentID : QString();
}

// One consistent copy of the option's slot, taken without waiting on the quote thread; an option
// without a slot keeps its cells.
void MRVOptionInstrumentListMainView::refreshRowQuote(int index)
{
    // A reference, so that the store's values land in the kept record. The index is not checked
    // here; drawRow passes one that rowIndexOf has already bounded.
    OptionModelData &row = m_optionInstrumentModelDataList[index];
    MRVQuoteDataFields fields;
    if (MRVOptionQuoteDataCollector::getInstance()->readOptionQuoteData(row.option.m_instrumentID, &fields))
        copyStoreFields(fields, row.cells);
}

// The row is painted from its copy before the refresh: a value read now shows at the next repaint.
void MRVOptionInstrumentListMainView::drawRow(QPainter *painter, int row, int top, int bottom)
{
    const int index = rowIndexOf(row);
    if (index < 0)
        return;
    // A real copy is needed: the formatter reads it through input.row while the refresh overwrites
    // the kept record.
    const OptionModelData copy = m_optionInstrumentModelDataList.at(index);
    refreshRowQuote(index);
    MRVQuoteCellFormat::OptionInput input;
    input.row = &copy;
    input.displayRow = row;
    input.favourite = MRVQuoteFavourites::contains(copy.option.m_instrumentID);
    drawCellTexts(painter, top, bottom, [&input](int column) { return MRVQuoteCellFormat::formatOption(column, input); });
}

// Returns true for any point inside the table, even when nothing changes. A press on an arrow is
// used up by pressArrow and never alters the selection.
bool MRVOptionInstrumentListMainView::mousePress(int x, int y)
{
    if (!containsPoint(x, y))
        return false;
    const QPoint point(x, y);
    if (!pressArrow(point) && dataRect().contains(point)) {
        const int row = rowAt(y);
        if (row != m_selectedRow) {
            // A press below the last row clears the selection: with 5 rows, a press at row 7
            // stores -1.
            m_selectedRow = row < displayRowCount() ? row : -1;
            updateRect(dataRect());
        }
    }
    return true;
}

bool MRVOptionInstrumentListMainView::mouseDoubleClick(int x, int y)
{
    if (!containsPoint(x, y))
        return false;
    const QPoint point(x, y);
    if (!pressArrow(point) && dataRect().contains(point)) {
        const int row = rowAt(y);
        // The row is bounded before the lookup, so a double click on the empty area below the rows
        // emits nothing.
        if (const OptionModelData *data = row < displayRowCount() ? displayRow(row) : nullptr)
            emit optionDoubleClicked(data->option, data->status);
    }
    return true;
}

// Finds the first row in display order whose option belongs to the product, and brings it to the
// top through scrollToRow.
void MRVOptionInstrumentListMainView::jumpToProduct(const QString &productId)
{
    const int rows = displayRowCount();
    for (int i = 0; i < rows; ++i) {
        const OptionModelData *data = displayRow(i);
        if (!data || data->option.m_productID != productId)
            continue;
        if (i != m_firstRow)
            scrollToRow(i);
        // Leaves even when the row is already first, so the error below is logged only when no row
        // matches.
        return;
    }
    LOG(ERROR) << QStringLiteral("未能找到与productid:%1对应的行").arg(productId);
}
