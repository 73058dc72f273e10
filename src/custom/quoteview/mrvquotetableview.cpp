/*
 * Lays out, pages and paints a table whose rows come from a subclass through displayRowCount,
 * displayRowId and drawRow. m_firstRow and m_firstColumn hold the scroll position; the visible
 * header cells, the page size and the subscribed ids are derived from them. Whatever moves the
 * first row therefore has to go through calculateRowDisplayData, which limits the position and
 * hands the visible ids to the subscription, before the repaint. Moving the first column needs
 * only calculateVisibleColumns. New quotes cause no repaint here: a timer repaints the data area
 * at a fixed interval.
 */
#include "custom/quoteview/mrvquotetableview.h"

#include "custom/mrvfittedtext.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QTimerEvent>
#include <easylogging++.h>

namespace {

// Both edges belong to the cell, hence the + 1: a cell from 10 to 59 is 50 pixels wide.
int cellWidth(const QRect &r)
{
    return r.right() - r.left() + 1;
}

} // namespace

MRVQuoteTableView::MRVQuoteTableView(QWidget *parent, const QStringList &titles, WidthRule widthRule,
                                     MRVVisibleRowSubscription::PageSend send,
                                     const MRVVisibleRowSubscription::LogTexts &texts)
    : MRVQuoteViewBase(parent)
    , m_titles(titles)
    , m_widthRule(std::move(widthRule))
    , m_subscription(new MRVVisibleRowSubscription(send, texts, this))
{
    // A coarse timer may fire about 5% off its interval, which is close enough for a periodic
    // repaint.
    m_timerId = startTimer(defaultRepaintIntervalMs, Qt::CoarseTimer);
    // The quote manager forgets every subscription when its connection goes; the visible rows are
    // subscribed again when it is back.
    m_subscription->setResubscribe([this] { calculateRowDisplayData(); });
}

// The subscription component is a child: it cancels the table's ids when it goes.
MRVQuoteTableView::~MRVQuoteTableView() = default;

void MRVQuoteTableView::setRepaintIntervalMs(int ms)
{
    // timerEvent does not look at the timer id, so an old timer left running would go on causing
    // repaints beside the new one.
    killTimer(m_timerId);
    m_timerId = startTimer(ms, Qt::CoarseTimer);
}

void MRVQuoteTableView::timerEvent(QTimerEvent *)
{
    updateRect(m_dataRect);
}

// Counts whole rows only, from the present data area; m_pageRowCount holds the same figure as of
// the last calculateRowDisplayData.
int MRVQuoteTableView::rowsPerPage() const
{
    return m_dataRect.height() / qMax(1, m_rowHeight);
}

// The result is not checked against the data area or the row count; the caller has to do that
// before using it as a row.
int MRVQuoteTableView::rowAt(int y) const
{
    return m_firstRow + (y - m_dataRect.top()) / qMax(1, m_rowHeight);
}

QStringList MRVQuoteTableView::displayedInstrumentIds() const
{
    QStringList ids;
    const int rows = displayRowCount();
    for (int i = 0; i < rows; ++i)
        ids << displayRowId(i);
    return ids;
}

// Sets the positions only. The subclass's displayRowCount must already answer for the new list,
// and calculateLayout has to follow to renew the visible columns and the subscription.
void MRVQuoteTableView::resetRows()
{
    m_selectedRow = displayRowCount() > 0 ? 0 : -1;
    m_firstRow = 0;
    m_firstColumn = 0;
}

// ---------------------------------------------------------------------------------------------
// Layout

void MRVQuoteTableView::calculateLayout()
{
    // The order matters: the visible columns are cut from the header cells, and the rows need the
    // data area that the header layout sets.
    calculateHeaderLayout();
    calculateVisibleColumns();
    calculateRowDisplayData();
}

void MRVQuoteTableView::calculateHeaderLayout()
{
    m_headerCellList.clear();
    const int headerBottom = m_top + m_rowHeight;
    m_headerRect = QRect(QPoint(m_left, m_top), QPoint(m_right, headerBottom));
    // QRect corners are inclusive, so the header covers m_rowHeight + 1 pixels and the data area
    // starts on the pixel below it.
    m_dataRect = QRect(QPoint(m_left, m_top + m_rowHeight + 1), QPoint(m_right, m_bottom));
    m_leftArrowRect = QRect(QPoint(m_left, m_top), QPoint(m_left + m_arrowWidth, headerBottom));
    m_leftArrowVisible = false;
    m_rightArrowRect = QRect(QPoint(m_right - m_arrowWidth, m_top), QPoint(m_right, headerBottom));
    // The columns start to the right of the space kept for the left arrow, even while that arrow
    // is hidden.
    int x = m_left + m_arrowWidth;
    const QFontMetrics metrics(m_headerFont);
    const int unit = metrics.horizontalAdvance(QStringLiteral("期"));
    for (int c = 0; c < m_titles.size(); ++c) {
        const QString &title = m_titles.at(c);
        const int w = m_widthRule(c, metrics.horizontalAdvance(title), unit);
        m_headerCellList.append({c, QRect(QPoint(x, m_top), QPoint(x + w, headerBottom)), title});
        // A cell from x to x + w covers w + 1 pixels, so this step puts the next column directly
        // beside it without overlap.
        x += w + 1;
    }
}

void MRVQuoteTableView::calculateVisibleColumns()
{
    // The widths of the columns scrolled out add up to the shift that brings column m_firstColumn
    // to where column 0 stands unscrolled.
    int shift = 0;
    for (int j = 0; j < m_firstColumn && j < m_headerCellList.size(); ++j)
        shift += cellWidth(m_headerCellList.at(j).rect);
    m_visibleHeaderCellList.clear();
    for (int j = m_firstColumn; j < m_headerCellList.size(); ++j) {
        const HeaderCell &cell = m_headerCellList.at(j);
        const QRect rect = cell.rect.translated(-shift, 0);
        m_visibleHeaderCellList.append({j, cell.column, rect, cell.title});
        // The column that reaches the right edge is still listed, though it may be cut off; it is
        // the last one.
        if (rect.right() >= m_right)
            break;
    }
    m_leftArrowVisible = m_firstColumn > 0;
    // The arrow also shows when the final column is listed but reaches the edge, since part of it
    // may be hidden.
    m_rightArrowVisible = !m_visibleHeaderCellList.isEmpty()
                          && (m_visibleHeaderCellList.last().position != m_headerCellList.size() - 1
                              || m_visibleHeaderCellList.last().rect.right() >= m_right);
}

QRect MRVQuoteTableView::visibleHeaderRect(int column) const
{
    for (const VisibleHeaderCell &cell : m_visibleHeaderCellList) {
        if (cell.column == column)
            return cell.rect;
    }
    return QRect();
}

void MRVQuoteTableView::scrollColumnsRight()
{
    if (m_visibleHeaderCellList.isEmpty())
        return;
    // The last visible column, often cut off, becomes the first, so no column is skipped between
    // two pages.
    m_firstColumn = m_visibleHeaderCellList.last().position;
    calculateVisibleColumns();
    updateRect(viewRect());
}

void MRVQuoteTableView::scrollColumnsLeft()
{
    if (m_headerCellList.isEmpty())
        return;
    // The present first column counts towards the page, so it stays in view near the right edge.
    // With columns 100 wide, a span of 350 and first column 5, the sum reaches 400 at column 2,
    // which becomes the first.
    m_firstColumn = pageBackStart(qMin(m_firstColumn, m_headerCellList.size() - 1), m_right - m_left,
                                  [this](int j) { return cellWidth(m_headerCellList.at(j).rect); });
    calculateVisibleColumns();
    updateRect(viewRect());
}

bool MRVQuoteTableView::pressArrow(const QPoint &point)
{
    // The arrow rectangles are set even for hidden arrows, so visibility has to be tested as well.
    if (m_leftArrowVisible && m_leftArrowRect.contains(point)) {
        scrollColumnsLeft();
        return true;
    }
    if (m_rightArrowVisible && m_rightArrowRect.contains(point)) {
        scrollColumnsRight();
        return true;
    }
    return false;
}

void MRVQuoteTableView::calculateRowDisplayData()
{
    const int h = m_dataRect.height();
    // A view too low for its header has a negative data height; the page size, position and
    // subscription then stay as they were.
    if (h < 0)
        return;
    m_pageRowCount = h / qMax(1, m_rowHeight);
    const int rows = displayRowCount();
    // Pulls the position back so that the last page is full: with 50 rows and a page of 20, first
    // row 40 becomes 30. A list shorter than a page starts at 0.
    if (rows < m_firstRow + m_pageRowCount)
        m_firstRow = qMax(0, rows - m_pageRowCount);
    QStringList ids;
    for (int i = m_firstRow; i < m_firstRow + m_pageRowCount && i < rows; ++i) {
        const QString id = displayRowId(i);
        if (!id.isEmpty())
            ids << id;
    }
    // The subscription takes this as the complete visible set: ids missing from it are cancelled,
    // new ones subscribed.
    m_subscription->adjust(ids);
}

// ---------------------------------------------------------------------------------------------
// Painting

void MRVQuoteTableView::draw(QPainter *painter)
{
    // The container paints its other view with the same painter, so pen, font and brush are
    // restored at the end.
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
    // Rounds up so that the strip below the last whole row is coloured too: 570 pixels at 28 per
    // row give 20.36 + 0.99, cut to 21 stripes.
    const int stripes = int(double(m_dataRect.height()) / rowHeight + 0.99);
    for (int j = 0; j < stripes; ++j) {
        const int top = m_dataRect.top() + j * rowHeight;
        // The colour follows the row's index in the list, not its place on screen, so a row keeps
        // its colour while scrolling.
        painter->fillRect(QRect(QPoint(m_left, top), QPoint(m_right, top + rowHeight)),
                          (m_firstRow + j) % 2 == 0 ? m_evenRowColor : m_oddRowColor);
    }

    const int total = displayRowCount();
    if (m_dataRect.height() >= 0) {
        const int k = rowsPerPage();
        for (int i = m_firstRow; i < m_firstRow + k && i < total; ++i) {
            const int top = m_dataRect.top() + rowHeight * (i - m_firstRow);
            const int bottom = top + rowHeight;
            drawRow(painter, i, top, bottom);
            // The frame is drawn after the row's own content, so that content cannot cover it, and
            // ends at the last visible column or the edge of the data area, whichever comes first.
            if (i == m_selectedRow && !m_visibleHeaderCellList.isEmpty()) {
                painter->setPen(QPen(m_textColor, 1));
                painter->setBrush(Qt::NoBrush);
                const int right = qMin(m_visibleHeaderCellList.last().rect.right(), m_dataRect.right());
                painter->drawRect(QRect(QPoint(m_dataRect.left(), top), QPoint(right, bottom)));
            }
        }
        ++m_paintedPages;
    }

    // The bar's length and offset are the shown and the skipped share of all rows. With 100 rows,
    // 20 shown, first row 25 and a data height of 560, it is 112 high and starts 140 below the
    // top.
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

void MRVQuoteTableView::copyStoreFields(const MRVQuoteDataFields &fields,
                                        std::array<MRVQuoteCellValue, MRVQuoteRowData::ColumnCount> &cells)
{
    for (int k = 1; k <= 17; ++k) {
        const MRVQuoteDataField &f = fields[size_t(k)];
        MRVQuoteCellValue &cell = cells[size_t(k + 2)];
        // The value is copied in its stored type, and the field's update time goes along with it.
        switch (f.valueType()) {
        case MRVQuoteDataField::Int: cell.setInt(f.intValue()); break;
        case MRVQuoteDataField::Float: cell.setFloat(f.floatValue()); break;
        default: cell.setDouble(f.doubleValue()); break;
        }
        cell.updateTime = f.updateTime();
    }
}

void MRVQuoteTableView::drawCellTexts(QPainter *painter, int top, int bottom,
                                      const std::function<MRVQuoteCellText(int column)> &text)
{
    // Indexed by the text's tone, so the order here must match the values of that enumeration.
    const QColor tones[] = {m_textColor, m_riseColor, m_fallColor, m_flatColor};
    for (const VisibleHeaderCell &cell : qAsConst(m_visibleHeaderCellList)) {
        const MRVQuoteCellText t = text(cell.column);
        if (t.text.isEmpty())
            continue;
        painter->setFont(t.font == MRVQuoteCellText::TextFont ? m_textFont : m_numberFont);
        painter->setPen(tones[t.tone]);
        MRVFittedText::draw(painter, QRect(QPoint(cell.rect.left(), top), QPoint(cell.rect.right(), bottom)), Qt::AlignCenter,
                            t.text);
    }
}

// ---------------------------------------------------------------------------------------------
// Input

void MRVQuoteTableView::scrollToRow(int row)
{
    // calculateRowDisplayData limits only the upper end, so the row passed must not be negative.
    // It runs before the repaint so that the rows drawn are those just subscribed.
    m_firstRow = row;
    calculateRowDisplayData();
    updateRect(m_dataRect);
}

void MRVQuoteTableView::mouseWheel(int degrees)
{
    const int before = m_firstRow;
    const int maxFirst = qMax(displayRowCount() - m_pageRowCount, 0);
    // Each full 15 degrees moves three rows, and a positive angle moves towards the first row. The
    // division drops the remainder, so a turn of less than 15 degrees does nothing.
    const int target = qBound(0, m_firstRow + (-degrees / 15) * 3, maxFirst);
    if (target != before)
        scrollToRow(target);
}

void MRVQuoteTableView::keyPress(QKeyEvent *event)
{
    const int rows = displayRowCount();
    const int p = rowsPerPage();
    bool changed = false;
    switch (event->key()) {
    case Qt::Key_Left:
        if (m_leftArrowVisible)
            scrollColumnsLeft();
        // The column scrolling has already repainted the view, so the row handling below is
        // skipped.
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
            // Scrolls just far enough to keep the selection on the page: with 20 rows per page and
            // first row 0, moving to row 20 makes row 1 the first.
            if (m_selectedRow >= m_firstRow + p)
                m_firstRow = m_selectedRow - p + 1;
            changed = true;
        }
        break;
    case Qt::Key_PageDown:
        // Paging moves the first row and leaves the selection where it is, possibly off the page.
        if (m_selectedRow >= 0) {
            const int before = m_firstRow;
            m_firstRow += p;
            // This keeps the position inside the list; scrollToRow then pulls it back to a full
            // last page, so with 50 rows and a page of 20 it goes from 49 to 30.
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
    if (changed)
        scrollToRow(m_firstRow);
}

void MRVQuoteTableView::jumpToProductName(const QString &productId, const QString &instrumentId)
{
    const int rows = displayRowCount();
    for (int i = 0; i < rows; ++i) {
        if (displayRowId(i) != instrumentId)
            continue;
        if (i == m_firstRow)
            return;
        // With a page of 20, row 35 makes row 25 the first, while a row in the first half page
        // becomes the first itself; scrollToRow may still pull either back near the end of the
        // list.
        const int half = m_pageRowCount / 2;
        m_selectedRow = i;
        scrollToRow(i >= half ? i - half : i);
        return;
    }
    // The search goes by instrumentId alone; productId serves only this message.
    LOG(ERROR) << QStringLiteral("未能找到与productid:%1对应的行").arg(productId);
}
