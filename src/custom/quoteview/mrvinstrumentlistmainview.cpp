#include "custom/quoteview/mrvinstrumentlistmainview.h"

#include "custom/quoteview/mrvquotefavourites.h"
#include "data/mrvinstrumentquotedatacollector.h"
#include "message/quote/mrvfetchbackupquotemessage.h"
#include "message/quote/mrvfetchquotemessage.h"
#include "message/quote/mrvquotemessagebase.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "util/mrvquotecommandconnector.h"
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

const char *const columnTitles[MRVInstrumentListMainView::ColumnCount] = {
    "序号", "合约名称", "合约代码", "最新", "现手", "买价", "卖价", "买量", "卖量", "成交量", "成交金额", "涨跌",
    "涨幅%", "持仓量", "日增仓", "开盘", "最高", "最低", "结算", "昨结", "乘数", "最终交易日", "交易所"};

constexpr int commandNoImpl = 0;
constexpr int commandRegist = 101;
constexpr int firstSortColumn = 3;

int cellWidth(const QRect &r)
{
    return r.right() - r.left() + 1;
}

// The sort key of a snapshot quote for a column; NaN where no number comes out.
double sortKey(int column, const MRVInstrumentQuoteModel &q)
{
    switch (column) {
    case 3: return double(q.m_lastPrice);
    case 5: return q.buy1Price;
    case 6: return q.sell1Price;
    case 7: return q.buy1Volume;
    case 8: return q.sell1Volume;
    case 9: return q.m_acceptVolumn;
    case 10: return q.m_acceptMoney;
    case 11: {
        const float change = q.m_lastPrice - q.m_preSettlementPrice;
        return std::isfinite(change) ? std::trunc(double(change)) : double(change);
    }
    case 12: {
        const float change = q.m_lastPrice - q.m_preSettlementPrice;
        if (q.m_preSettlementPrice == 0.0f) {
            if (change > 0)
                return std::numeric_limits<double>::infinity();
            if (change < 0)
                return -std::numeric_limits<double>::infinity();
            return std::numeric_limits<double>::quiet_NaN();
        }
        return double(change / q.m_preSettlementPrice);
    }
    case 13: return q.m_openInterest;
    case 14: return double(qint64(q.m_openInterest) - qint64(q.m_preOpenInterest));
    case 15: return q.m_openPrice;
    case 16: return q.m_highPrice;
    case 17: return q.m_lowPrice;
    case 18: return q.m_settlementPrice;
    case 19: return q.m_preSettlementPrice;
    default: return std::numeric_limits<double>::quiet_NaN();
    }
}

struct SortEntry
{
    int index;
    double key;
};

} // namespace

MRVInstrumentListMainView::MRVInstrumentListMainView(QWidget *parent)
    : MRVQuoteViewBase(parent)
{
    qRegisterMetaType<MRVInstrumentModel>();
    m_sortState.fill(2);
    for (int c = 0; c < ColumnCount; ++c)
        m_columnTitleMap.insert(c, tr(columnTitles[c]));
    m_timerId = startTimer(defaultRepaintIntervalMs, Qt::CoarseTimer);
    // The quote manager forgets every subscription when its connection goes; the visible rows are
    // subscribed again when it is back.
    connect(MRVQuoteManager::getInstance(), &MRVQuoteManager::signalStatusChanged, this,
            &MRVInstrumentListMainView::onQuoteStatus, Qt::QueuedConnection);
}

MRVInstrumentListMainView::~MRVInstrumentListMainView()
{
    MRVQuoteManager *manager = MRVQuoteManager::getInstance();
    if (!m_registeredInstrumentList.isEmpty()
        && manager->getStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected)
        manager->registQuoteView(QuoteViewRegistType(0), MRVQuoteRegistType_CancelSimple, false,
                                 m_registeredInstrumentList, MRVQuoteManager::Callback());
}

void MRVInstrumentListMainView::setRepaintIntervalMs(int ms)
{
    killTimer(m_timerId);
    m_timerId = startTimer(ms, Qt::CoarseTimer);
}

int MRVInstrumentListMainView::rowsPerPage() const
{
    return m_dataRect.height() / qMax(1, m_rowHeight);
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
    for (const MRVInstrumentModel &m : list) {
        if (instruments->isMainInstrument(m.m_instrumentID))
            m_mainInstrumentList.append(m);
    }
    rebuildModelDataList(1, true);
    m_firstRow = 0;
    m_firstColumn = 0;
    calculateHeaderLayout();
    calculateVisibleColumns();
    calculateRowDisplayData();
}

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
            const MRVProductModel product = products->getArbitaryProductModelOfCombination(m.m_instrumentID);
            row.dot = product.m_productID.isEmpty() ? 0 : product.m_priceDecimals;
            // The leg is looked up once per list: a missing leg logs once, not at every repaint.
            const MRVInstrumentModel leg = instruments->getInstrumentModelOfCombination(m.m_instrumentID).first;
            if (!leg.m_instrumentID.isEmpty())
                row.multiple = leg.m_volumeMultiple;
            else
                LOG(ERROR) << QStringLiteral("未能获取组合合约的单一合约model：%1").arg(m.m_instrumentID);
        } else {
            bool found = false;
            const MRVProductModel product = products->getProductModel(m.m_productID, &found);
            row.dot = found ? product.m_priceDecimals : 0;
        }
        m_instrumentModelDataList.append(row);
    }
    m_displayModelDataList = m_instrumentModelDataList;
    for (int i = 0; i < m_instrumentModelDataList.size(); ++i)
        m_instrumentListViewMap.insert(i, i);
    m_selectedRow = m_instrumentModelDataList.isEmpty() ? -1 : 0;
}

int MRVInstrumentListMainView::rowIndexOf(int displayRow) const
{
    const auto it = m_instrumentListViewMap.constFind(displayRow);
    if (it == m_instrumentListViewMap.constEnd())
        return -1;
    return (*it >= 0 && *it < m_instrumentModelDataList.size()) ? *it : -1;
}

const MRVInstrumentListMainView::InstrumentModelData *MRVInstrumentListMainView::displayRow(int row) const
{
    const int index = rowIndexOf(row);
    return index < 0 ? nullptr : &m_instrumentModelDataList.at(index);
}

QStringList MRVInstrumentListMainView::displayedInstrumentIds() const
{
    QStringList ids;
    for (int i = 0; i < m_displayModelDataList.size(); ++i) {
        const InstrumentModelData *row = displayRow(i);
        ids << (row ? row->model.m_instrumentID : QString());
    }
    return ids;
}

int MRVInstrumentListMainView::sortState(int column) const
{
    return (column >= firstSortColumn && column <= 20) ? m_sortState[size_t(column - firstSortColumn)] : -1;
}

// ---------------------------------------------------------------------------------------------
// Layout

void MRVInstrumentListMainView::calculateLayout()
{
    calculateHeaderLayout();
    calculateVisibleColumns();
    calculateRowDisplayData();
}

void MRVInstrumentListMainView::calculateHeaderLayout()
{
    m_headerCellList.clear();
    const int headerBottom = m_top + m_rowHeight;
    m_headerRect = QRect(QPoint(m_left, m_top), QPoint(m_right, headerBottom));
    m_dataRect = QRect(QPoint(m_left, m_top + m_rowHeight + 1), QPoint(m_right, m_bottom));
    m_leftArrowRect = QRect(QPoint(m_left, m_top), QPoint(m_left + m_arrowWidth, headerBottom));
    m_leftArrowVisible = false;
    m_rightArrowRect = QRect(QPoint(m_right - m_arrowWidth, m_top), QPoint(m_right, headerBottom));
    int x = m_left + m_arrowWidth;
    const QFontMetrics metrics(m_headerFont);
    const int q = metrics.horizontalAdvance(QStringLiteral("期"));
    for (int c = 0; c < ColumnCount; ++c) {
        const QString title = m_columnTitleMap.value(c);
        const int t = metrics.horizontalAdvance(title);
        int w;
        if (c == 1)
            w = t + 8 * q;
        else if (c == 2)
            w = int(t + 5.2 * q);
        else
            w = int(t + 2.2 * q);
        m_headerCellList.append({c, QRect(QPoint(x, m_top), QPoint(x + w, headerBottom)), title});
        x += w + 1;
    }
}

void MRVInstrumentListMainView::calculateVisibleColumns()
{
    int shift = 0;
    for (int j = 0; j < m_firstColumn && j < m_headerCellList.size(); ++j)
        shift += cellWidth(m_headerCellList.at(j).rect);
    m_visibleHeaderCellList.clear();
    for (int j = m_firstColumn; j < m_headerCellList.size(); ++j) {
        const HeaderCell &cell = m_headerCellList.at(j);
        const QRect rect = cell.rect.translated(-shift, 0);
        m_visibleHeaderCellList.append({j, cell.column, rect, cell.title});
        if (rect.right() >= m_right)
            break;
    }
    m_leftArrowVisible = m_firstColumn > 0;
    m_rightArrowVisible = !m_visibleHeaderCellList.isEmpty()
                          && (m_visibleHeaderCellList.last().position != m_headerCellList.size() - 1
                              || m_visibleHeaderCellList.last().rect.right() >= m_right);
}

QRect MRVInstrumentListMainView::visibleHeaderRect(int column) const
{
    for (const VisibleHeaderCell &cell : m_visibleHeaderCellList) {
        if (cell.column == column)
            return cell.rect;
    }
    return QRect();
}

void MRVInstrumentListMainView::scrollColumnsRight()
{
    if (m_visibleHeaderCellList.isEmpty())
        return;
    m_firstColumn = m_visibleHeaderCellList.last().position;
    calculateVisibleColumns();
    updateRect(viewRect());
}

void MRVInstrumentListMainView::scrollColumnsLeft()
{
    if (m_headerCellList.isEmpty())
        return;
    m_firstColumn = pageBackStart(qMin(m_firstColumn, m_headerCellList.size() - 1), m_right - m_left,
                                  [this](int j) { return cellWidth(m_headerCellList.at(j).rect); });
    calculateVisibleColumns();
    updateRect(viewRect());
}

void MRVInstrumentListMainView::calculateRowDisplayData()
{
    const int h = m_dataRect.height();
    if (h < 0)
        return;
    m_pageRowCount = h / qMax(1, m_rowHeight);
    const int rows = m_displayModelDataList.size();
    if (rows < m_firstRow + m_pageRowCount)
        m_firstRow = qMax(0, rows - m_pageRowCount);
    QStringList ids;
    for (int i = m_firstRow; i < m_firstRow + m_pageRowCount && i < rows; ++i) {
        const auto it = m_instrumentListViewMap.constFind(i);
        if (it == m_instrumentListViewMap.constEnd()) {
            LOG(ERROR) << QStringLiteral("m_instrumentListViewMap中没有当前行号%1").arg(i);
            continue;
        }
        if (*it < 0 || *it >= m_instrumentModelDataList.size()) {
            LOG(ERROR) << QStringLiteral("当前显示行%1对应的m_instrumentModelDataList下标%2超出了范围").arg(i).arg(*it);
            continue;
        }
        ids << m_instrumentModelDataList.at(*it).model.m_instrumentID;
    }
    adjustInstrumentRegist(ids);
}

// ---------------------------------------------------------------------------------------------
// Painting

void MRVInstrumentListMainView::timerEvent(QTimerEvent *)
{
    updateRect(m_dataRect);
}

void MRVInstrumentListMainView::draw(QPainter *painter)
{
    painter->save();
    painter->fillRect(m_headerRect, m_headerBackgroundColor);
    painter->setFont(m_headerFont);
    painter->setPen(m_textColor);
    for (const VisibleHeaderCell &cell : qAsConst(m_visibleHeaderCellList))
        painter->drawText(cell.rect, Qt::AlignCenter, cell.title);
    if (m_leftArrowVisible)
        painter->drawText(m_leftArrowRect, Qt::AlignCenter, QStringLiteral("<<<"));
    if (m_rightArrowVisible)
        painter->drawText(m_rightArrowRect, Qt::AlignCenter, QStringLiteral(">>>"));
    if (!m_visibleHeaderCellList.isEmpty()) {
        painter->setPen(QPen(m_gridLineColor, 1));
        const int y = m_headerRect.bottom();
        painter->drawLine(m_left, y, m_visibleHeaderCellList.last().rect.right(), y);
    }

    const int rowHeight = qMax(1, m_rowHeight);
    const int stripes = int(double(m_dataRect.height()) / rowHeight + 0.99);
    for (int j = 0; j < stripes; ++j) {
        const int top = m_dataRect.top() + j * rowHeight;
        painter->fillRect(QRect(QPoint(m_left, top), QPoint(m_right, top + rowHeight)),
                          (m_firstRow + j) % 2 == 0 ? m_evenRowColor : m_oddRowColor);
    }

    drawInstrumentList(painter);

    const int total = m_displayModelDataList.size();
    const int shown = qMin(total - m_firstRow, m_pageRowCount);
    if (total > 0 && shown < total) {
        const double height = double(m_dataRect.height()) * shown / total;
        const double offset = double(m_dataRect.height()) * m_firstRow / total;
        const int top = int(m_dataRect.top() + offset);
        m_scrollIndicatorRect = QRect(QPoint(m_dataRect.right() - 20, top), QPoint(m_dataRect.right(), int(top + height)));
        QColor indicator = m_flatColor;
        indicator.setAlpha(128);
        painter->fillRect(m_scrollIndicatorRect, indicator);
        m_scrollIndicatorVisible = true;
    } else {
        m_scrollIndicatorVisible = false;
    }
    painter->restore();
}

void MRVInstrumentListMainView::refreshRowQuote(int index)
{
    InstrumentModelData &row = m_instrumentModelDataList[index];
    MRVQuoteDataFields fields;
    // One copy of the slot taken under the store's reader rule: all values of a row come from one quote.
    if (!MRVInstrumentQuoteDataCollector::getInstance()->readInstrumentQuoteData(row.model.m_instrumentID, &fields))
        return;
    for (int k = 1; k <= 17; ++k) {
        const MRVQuoteDataField &f = fields[size_t(k)];
        CellValue &cell = row.cells[size_t(k + 2)];
        switch (f.valueType()) {
        case MRVQuoteDataField::Int: cell.setInt(f.intValue()); break;
        case MRVQuoteDataField::Float: cell.setFloat(f.floatValue()); break;
        default: cell.setDouble(f.doubleValue()); break;
        }
        cell.updateTime = f.updateTime();
    }
}

void MRVInstrumentListMainView::drawInstrumentList(QPainter *painter)
{
    if (m_dataRect.height() < 0)
        return;
    const int k = rowsPerPage();
    const int rowHeight = qMax(1, m_rowHeight);
    const QColor tones[] = {m_textColor, m_riseColor, m_fallColor, m_flatColor};
    for (int i = m_firstRow; i < m_firstRow + k && i < m_displayModelDataList.size(); ++i) {
        const int index = rowIndexOf(i);
        if (index < 0)
            continue;
        refreshRowQuote(index);
        const InstrumentModelData &row = m_instrumentModelDataList.at(index);
        const int top = m_dataRect.top() + rowHeight * (i - m_firstRow);
        const int bottom = top + rowHeight;
        MRVQuoteCellFormat::Input input;
        input.row = &row;
        input.displayRow = i;
        input.favourite = MRVQuoteFavourites::contains(row.model.m_instrumentID);
        for (const VisibleHeaderCell &cell : qAsConst(m_visibleHeaderCellList)) {
            const MRVQuoteCellText text = MRVQuoteCellFormat::format(cell.column, input);
            if (text.text.isEmpty())
                continue;
            painter->setFont(text.font == MRVQuoteCellText::TextFont ? m_textFont : m_numberFont);
            painter->setPen(tones[text.tone]);
            painter->drawText(QRect(QPoint(cell.rect.left(), top), QPoint(cell.rect.right(), bottom)),
                              Qt::AlignCenter, text.text);
        }
        if (i == m_selectedRow && !m_visibleHeaderCellList.isEmpty()) {
            painter->setPen(QPen(m_textColor, 1));
            painter->setBrush(Qt::NoBrush);
            const int right = qMin(m_visibleHeaderCellList.last().rect.right(), m_dataRect.right());
            painter->drawRect(QRect(QPoint(m_dataRect.left(), top), QPoint(right, bottom)));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Input

int MRVInstrumentListMainView::rowAt(int y) const
{
    return m_firstRow + (y - m_dataRect.top()) / qMax(1, m_rowHeight);
}

bool MRVInstrumentListMainView::mousePress(int x, int y)
{
    if (!containsPoint(x, y))
        return false;
    const QPoint point(x, y);
    if (m_leftArrowVisible && m_leftArrowRect.contains(point)) {
        scrollColumnsLeft();
        return true;
    }
    if (m_rightArrowVisible && m_rightArrowRect.contains(point)) {
        scrollColumnsRight();
        return true;
    }
    if (m_dataRect.contains(point)) {
        const int row = rowAt(y);
        if (row != m_selectedRow) {
            m_selectedRow = row < m_displayModelDataList.size() ? row : -1;
            updateRect(m_dataRect);
        }
        if (const InstrumentModelData *data = row < m_displayModelDataList.size() ? displayRow(row) : nullptr)
            emit instrumentMousePress(data->model, data->dot, data->status);
        return true;
    }
    for (const VisibleHeaderCell &cell : qAsConst(m_visibleHeaderCellList)) {
        if (!cell.rect.contains(point))
            continue;
        if (isSortableColumn(cell.column)) {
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
    if (m_leftArrowVisible && m_leftArrowRect.contains(point)) {
        scrollColumnsLeft();
    } else if (m_rightArrowVisible && m_rightArrowRect.contains(point)) {
        scrollColumnsRight();
    } else if (m_dataRect.contains(point)) {
        const int row = rowAt(y);
        if (const InstrumentModelData *data = row < m_displayModelDataList.size() ? displayRow(row) : nullptr)
            emit instrumentDoubleClicked(data->model, data->dot, data->status);
    }
    return true;
}

void MRVInstrumentListMainView::mouseWheel(int degrees)
{
    const int before = m_firstRow;
    const int maxFirst = qMax(m_displayModelDataList.size() - m_pageRowCount, 0);
    m_firstRow = qBound(0, m_firstRow + (-degrees / 15) * 3, maxFirst);
    if (m_firstRow != before) {
        calculateRowDisplayData();
        updateRect(m_dataRect);
    }
}

void MRVInstrumentListMainView::keyPress(QKeyEvent *event)
{
    const int rows = m_displayModelDataList.size();
    const int p = rowsPerPage();
    bool changed = false;
    switch (event->key()) {
    case Qt::Key_Left:
        if (m_leftArrowVisible)
            scrollColumnsLeft();
        return;
    case Qt::Key_Right:
        if (m_rightArrowVisible)
            scrollColumnsRight();
        return;
    case Qt::Key_Up:
        if (m_selectedRow > 0) {
            --m_selectedRow;
            if (m_selectedRow < m_firstRow)
                m_firstRow = m_selectedRow;
            changed = true;
        }
        break;
    case Qt::Key_Down:
        if (m_selectedRow >= 0 && m_selectedRow + 1 < rows) {
            ++m_selectedRow;
            if (m_selectedRow >= m_firstRow + p)
                m_firstRow = m_selectedRow - p + 1;
            changed = true;
        }
        break;
    case Qt::Key_PageDown:
        if (m_selectedRow >= 0) {
            const int before = m_firstRow;
            m_firstRow += p;
            if (m_firstRow >= rows)
                m_firstRow = rows - 1;
            changed = m_firstRow != before;
        }
        break;
    case Qt::Key_PageUp:
        if (m_selectedRow >= 0) {
            const int before = m_firstRow;
            m_firstRow -= p;
            if (m_firstRow <= 0)
                m_firstRow = 0;
            changed = m_firstRow != before;
        }
        break;
    default: return;
    }
    if (changed) {
        calculateRowDisplayData();
        updateRect(m_dataRect);
    }
}

// ---------------------------------------------------------------------------------------------
// Jumps

void MRVInstrumentListMainView::jumpToProduct(const QString &productId)
{
    if (productId == QLatin1String("MAIN")) {
        if (m_showAllInstruments == 1)
            rebuildModelDataList(0, false);
        if (!m_mainInstrumentList.isEmpty())
            m_firstRow = 0;
        calculateRowDisplayData();
        updateRect(m_dataRect);
        return;
    }
    if (m_showAllInstruments != 1)
        rebuildModelDataList(1, false);
    const MRVQuoteInstrumentManager *instruments = MRVQuoteInstrumentManager::getInstance();
    for (int i = 0; i < m_displayModelDataList.size(); ++i) {
        const InstrumentModelData *row = displayRow(i);
        if (!row)
            continue;
        QString rowProduct = row->model.m_productID;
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
        if (i != m_firstRow) {
            m_firstRow = i;
            calculateRowDisplayData();
            updateRect(m_dataRect);
        }
        return;
    }
    LOG(ERROR) << QStringLiteral("未能找到与productid:%1对应的行").arg(productId);
}

void MRVInstrumentListMainView::jumpToProductName(const QString &productId, const QString &instrumentId)
{
    for (int i = 0; i < m_displayModelDataList.size(); ++i) {
        const InstrumentModelData *row = displayRow(i);
        if (!row || row->model.m_instrumentID != instrumentId)
            continue;
        if (i == m_firstRow)
            return;
        const int half = m_pageRowCount / 2;
        m_firstRow = i >= half ? i - half : i;
        m_selectedRow = i;
        calculateRowDisplayData();
        updateRect(m_dataRect);
        return;
    }
    LOG(ERROR) << QStringLiteral("未能找到与productid:%1对应的行").arg(productId);
}

bool MRVInstrumentListMainView::getSelectedInstrument(MRVInstrumentModel *model) const
{
    const InstrumentModelData *row = m_selectedRow >= 0 ? displayRow(m_selectedRow) : nullptr;
    if (!row)
        return false;
    if (model)
        *model = row->model;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Visible-row subscriptions

void MRVInstrumentListMainView::adjustInstrumentRegist(const QStringList &ids)
{
    QStringList added, removed;
    for (const QString &id : ids) {
        if (!m_registeredInstrumentList.contains(id) && !added.contains(id))
            added << id;
    }
    for (const QString &id : qAsConst(m_registeredInstrumentList)) {
        if (!ids.contains(id))
            removed << id;
    }
    LOG(INFO) << QStringLiteral("增加注册合约：%1").arg(added.join(QLatin1Char(' ')));
    LOG(INFO) << QStringLiteral("移除注册合约：%1").arg(removed.join(QLatin1Char(' ')));

    MRVQuoteManager *manager = MRVQuoteManager::getInstance();
    QPointer<MRVInstrumentListMainView> self(this);
    const quint64 generation = m_registGeneration;
    const QuoteViewRegistType viewType = QuoteViewRegistType(0);
    // Only subscriptions that succeeded count: a failed one is forgotten (and its count given back
    // to the manager) so that the next change of the visible rows asks for it again.
    auto failed = [self, generation](const QStringList &ids) {
        if (self)
            self->forgetFailedRegist(generation, ids);
    };
    for (const QString &id : qAsConst(removed))
        m_registeredInstrumentList.removeAll(id);
    m_registeredInstrumentList << added;

    bool accepted;
    if (!added.isEmpty() && removed.isEmpty()) {
        accepted = manager->registQuoteView(viewType, MRVQuoteRegistType_RegistSimple, true, added,
                                            [added, failed](MRVQuoteMessageBase *reply) {
            const QString size = QString::number(added.size());
            if (reply && reply->getCommandId() == commandNoImpl) {
                LOG(INFO) << QStringLiteral("无需进行任何操作");
            } else if (reply && reply->getCommandId() == commandRegist && reply->getErrorID() == 0) {
                LOG(INFO) << QStringLiteral("订阅simple行情操作成功.addList size:%1").arg(size);
            } else if (!reply || reply->getCommandId() == commandRegist) {
                LOG(ERROR) << QStringLiteral("订阅simple行情操作失败.addList size:%1").arg(size);
                failed(added);
            }
        });
    } else if (added.isEmpty() && !removed.isEmpty()) {
        accepted = manager->registQuoteView(viewType, MRVQuoteRegistType_CancelSimple, false, removed,
                                            [removed](MRVQuoteMessageBase *reply) {
            const QString size = QString::number(removed.size());
            if (!reply)
                LOG(ERROR) << QStringLiteral("取消订阅simple行情操作失败.toBeAddedList size:%1").arg(size);
            else if (reply->getCommandId() == commandNoImpl)
                LOG(INFO) << QStringLiteral("无需进行任何操作");
            else if (reply->getCommandId() == commandRegist && reply->getErrorID() != 0)
                LOG(ERROR) << QStringLiteral("取消订阅simple行情操作失败.removeList size:%1").arg(size);
            else if (reply->getCommandId() == commandRegist)
                LOG(INFO) << QStringLiteral("取消订阅simple行情操作成功.removeList size:%1").arg(size);
        });
    } else {
        accepted = manager->registQuoteViewDual(viewType, MRVQuoteRegistType_RegistSimple, true, added,
                                                MRVQuoteRegistType_CancelSimple, removed,
                                                [added, failed](MRVQuoteMessageBase *reply) {
            if (reply && reply->getCommandId() == commandNoImpl) {
                LOG(INFO) << QStringLiteral("无需进行任何操作");
            } else if (reply && reply->getCommandId() == commandRegist && reply->getErrorID() == 0) {
                LOG(INFO) << QStringLiteral("处理成功");
            } else if (!reply || reply->getCommandId() == commandRegist) {
                LOG(ERROR) << QStringLiteral("处理失败");
                failed(added);
            }
        });
    }
    // Refused: the manager is not connected and holds no subscription of ours.
    if (!accepted)
        m_registeredInstrumentList.clear();
}

void MRVInstrumentListMainView::forgetFailedRegist(quint64 generation, const QStringList &ids)
{
    if (generation != m_registGeneration)
        return; // the manager has forgotten every subscription since
    QStringList forgotten;
    for (const QString &id : ids) {
        if (m_registeredInstrumentList.removeAll(id) > 0)
            forgotten << id;
    }
    MRVQuoteManager *manager = MRVQuoteManager::getInstance();
    if (!forgotten.isEmpty() && manager->getStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected)
        manager->registQuoteView(QuoteViewRegistType(0), MRVQuoteRegistType_CancelSimple, false, forgotten,
                                 MRVQuoteManager::Callback());
}

void MRVInstrumentListMainView::onQuoteStatus(MRVQuoteManager::QuoteManagerStatus status)
{
    // Every change of the connection state resets the manager's counts (a lost connection, a new
    // one): nothing of ours is subscribed any more.
    ++m_registGeneration;
    m_registeredInstrumentList.clear();
    if (status == MRVQuoteManager::QuoteManagerStatus_LongConnected)
        calculateRowDisplayData();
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
    for (const InstrumentModelData &row : qAsConst(m_instrumentModelDataList))
        message->addInstrument(row.model.m_instrumentID);
    auto *connector = new MRVQuoteCommandConnector(nullptr, false);
    // The table may be gone when the reply comes: the completion only reaches it through a guard.
    QPointer<MRVInstrumentListMainView> self(this);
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
    if (quotes.isEmpty() || !isSortableColumn(column))
        return;
    m_displayModelDataList.clear();
    for (const auto &pair : quotes)
        m_snapshotQuoteMap.insert(pair.first, pair.second);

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
        std::stable_sort(entries.begin(), entries.end(), [ascending](const SortEntry &a, const SortEntry &b) {
            if (std::isnan(a.key))
                return false;
            if (std::isnan(b.key))
                return true;
            return ascending ? a.key < b.key : a.key > b.key;
        });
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
    calculateRowDisplayData();
    updateRect(m_dataRect);
}
