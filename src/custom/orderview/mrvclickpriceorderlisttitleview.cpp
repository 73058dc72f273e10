/*
 * Lays out, paints and handles presses on a strip of title cells, one of which may be selected.
 * Titles and the view's rectangle together determine the cells, so the rectangle should be set
 * first. Painting and presses use the visible cells only, and the listener learns of each press on
 * one.
 */
#include "custom/orderview/mrvclickpriceorderlisttitleview.h"

#include "custom/orderview/mrvpriceladder.h"

#include <QPainter>

namespace {

const QColor cellOutline(128, 128, 128);
const QColor cellText(0, 85, 255);

} // namespace

MRVClickPriceOrderListTitleView::MRVClickPriceOrderListTitleView(QWidget *parent)
    : MRVOrderViewBase(parent)
{
}

void MRVClickPriceOrderListTitleView::setTitles(const QStringList &titles)
{
    // The selected index is not reset, so the same position stays selected under new titles.
    m_titles = titles;
    m_cells.clear();
    m_visibleCells.clear();
    relayout();
}

void MRVClickPriceOrderListTitleView::setSelectedColours(const QColor &fill, const QColor &text)
{
    m_selectedFill = fill;
    m_selectedText = text;
}

void MRVClickPriceOrderListTitleView::relayout()
{
    m_cells.clear();
    m_visibleCells.clear();
    const QList<QRect> rects = MRVPriceLadder::titleCells(viewRect(), m_titles.size());
    for (int i = 0; i < m_titles.size(); ++i) {
        Cell cell;
        cell.index = i;
        cell.text = m_titles.at(i);
        // Cells past the edge exist but are neither drawn nor pressed.
        const int w = m_right / 6;
        // Edges are inclusive, hence w + 1: with m_left 0 and w = 49, cell 1 covers 50 to 99 and
        // cell 2 starts at 100.
        const int x = m_left + i * (w + 1);
        cell.rect = i < rects.size() ? rects.at(i) : QRect(QPoint(x, m_top), QPoint(x + w, m_bottom));
        m_cells << cell;
        if (i < rects.size())
            m_visibleCells << cell;
    }
}

void MRVClickPriceOrderListTitleView::draw(QPainter *painter)
{
    painter->save();
    painter->setFont(m_titleFont);
    for (const Cell &cell : qAsConst(m_visibleCells)) {
        if (cell.index == m_selected) {
            painter->fillRect(cell.rect, m_selectedFill);
            painter->setPen(m_selectedText);
        } else {
            painter->setPen(cellOutline);
            // Keeps drawRect to an outline, whatever brush the painter arrived with.
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(cell.rect);
            painter->setPen(cellText);
        }
        painter->drawText(cell.rect, Qt::AlignCenter, cell.text);
    }
    painter->restore();
}

bool MRVClickPriceOrderListTitleView::viewMousePress(int x, int y, MousePressBttonType)
{
    // False lets the frame offer the press to the ladder's body.
    if (!containsPoint(x, y))
        return false;
    for (const Cell &cell : qAsConst(m_visibleCells)) {
        if (!cell.rect.contains(x, y))
            continue;
        // Tested before the selection changes; otherwise a first press would also count as a
        // repeated one.
        if (cell.index == m_selected) {
            if (m_listener)
                m_listener->onTitleItemPressedAgain(cell.key, cell.text);
            continue;
        }
        m_selected = cell.index;
        updateRect(viewRect());
        // The listener runs inside the loop over the cells, so it must not replace the titles from
        // here.
        if (m_listener)
            m_listener->onTitleItemSelected(cell.key, cell.text);
    }
    return true;
}

bool MRVClickPriceOrderListTitleView::viewMouseMove(int x, int y)
{
    if (!containsPoint(x, y))
        return false;
    // Claiming the move keeps the body from seeing it.
    updateRect(viewRect());
    return true;
}
