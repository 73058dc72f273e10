/*
 * Lays out, draws and scrolls a row of tabs in two stages. The first places every tab side by side
 * from the left arrow onwards; the second picks those from the first visible tab to the right edge
 * and shifts them into view. Scrolling changes only the first visible tab and repeats the second
 * stage, while a new list or a new size needs both. Drawing and hit testing use the shifted
 * rectangles, so they agree on where a tab is.
 */
#include "custom/quoteview/mrvproductstripview.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>

namespace {
// QRect corners are inclusive, hence the added one: a tab from 28 to 85 is 58 wide.
int tabWidth(const QRect &r)
{
    return r.right() - r.left() + 1;
}
} // namespace

MRVProductStripView::MRVProductStripView(QWidget *parent)
    : MRVQuoteViewBase(parent)
{
}

void MRVProductStripView::setProductList(const QList<MRVProductModel> &products, bool showMainTab)
{
    m_products = products;
    // With the main tab shown, tab 0 is that tab and tab 1 the first product, so a product is
    // selected at the start. With no products the index is 0, which is the main tab if shown and
    // otherwise no tab at all.
    m_selectedTab = (!products.isEmpty() && showMainTab) ? 1 : 0;
    m_firstVisibleTab = 0;
    m_tabs.clear();
    m_visibleTabs.clear();
    m_canScrollLeft = false;
    m_canScrollRight = false;
    m_showMainTab = showMainTab;
    // Needs m_products and m_showMainTab already set, since the tabs are built from them.
    calculateLayout();
    // Runs after the layout because code and text are read from the new tabs; the range check
    // covers a list that produced none.
    if (announcesNewList() && m_selectedTab >= 0 && m_selectedTab < m_tabs.size()) {
        const Tab &tab = m_tabs.at(m_selectedTab);
        announce(tab.code, tab.text);
    }
}

void MRVProductStripView::calculateLayout()
{
    layoutTabs();
    layoutVisibleTabs();
}

void MRVProductStripView::layoutTabs()
{
    m_tabs.clear();
    m_leftArrowRect = QRect(QPoint(m_left, m_top), QPoint(m_left + m_arrowWidth, m_bottom));
    m_canScrollLeft = false;
    // The first tab starts on the arrow's last pixel column, so room for the left arrow is kept
    // even when it is hidden.
    int x = m_leftArrowRect.right();
    const QFontMetrics metrics(m_font);
    const double padding = 1.6 * metrics.horizontalAdvance(QStringLiteral("期"));
    auto append = [&](int productIndex, const QString &text, const QString &code, int main) {
        // Text width plus 1.6 characters of padding. From x 28, a text of 32 and a character of 16
        // give 28 + int(57.6) = 85, and the next tab starts at 86.
        const int right = x + int(metrics.horizontalAdvance(text) + padding);
        Tab tab;
        tab.productIndex = productIndex;
        tab.rect = QRect(QPoint(x, m_top), QPoint(right, m_bottom));
        tab.text = text;
        tab.code = code;
        tab.main = main;
        x += tabWidth(tab.rect);
        m_tabs.append(tab);
    };
    if (m_showMainTab)
        append(-1, QCoreApplication::translate("MRVInstrumentListProductView", "主力"), QStringLiteral("MAIN"), 1);
    for (int i = 0; i < m_products.size(); ++i)
        append(i, m_products.at(i).m_productName, m_products.at(i).m_productID, 0);
    m_rightArrowRect = QRect(QPoint(m_right - m_arrowWidth, m_top), QPoint(m_right, m_bottom));
}

void MRVProductStripView::layoutVisibleTabs()
{
    // Total width of the tabs scrolled off to the left. With widths 58 and 40 before the first
    // visible tab, everything moves left by 98 and that tab lands beside the left arrow.
    int offset = 0;
    for (int i = 0; i < m_firstVisibleTab && i < m_tabs.size(); ++i)
        offset += tabWidth(m_tabs.at(i).rect);
    m_visibleTabs.clear();
    for (int i = m_firstVisibleTab; i < m_tabs.size(); ++i) {
        const QRect shifted = m_tabs.at(i).rect.translated(-offset, 0);
        m_visibleTabs.append({i, shifted});
        // The tab that reaches the right edge is still kept, so it is drawn in part and the right
        // arrow can start the next page with it.
        if (shifted.right() >= m_right)
            break;
    }
    m_canScrollLeft = m_firstVisibleTab > 0;
    // The emptiness test must come first, as last() on an empty list is invalid.
    m_canScrollRight = !m_visibleTabs.isEmpty() && m_visibleTabs.last().position != m_tabs.size() - 1;
}

void MRVProductStripView::draw(QPainter *painter)
{
    painter->save();
    painter->fillRect(stripRect(), m_backgroundColor);
    painter->setFont(m_font);
    for (const VisibleTab &v : qAsConst(m_visibleTabs)) {
        const bool selected = v.position == m_selectedTab;
        painter->fillRect(v.rect, selected ? m_selectedColor : m_backgroundColor);
        painter->setPen(selected ? m_selectedTextColor : m_textColor);
        painter->drawText(v.rect, Qt::AlignHCenter | Qt::AlignVCenter, m_tabs.at(v.position).text);
    }
    painter->setPen(m_textColor);
    // The arrows are painted after the tabs, and on their own background, because the right one
    // lies over the tabs beneath it.
    if (m_canScrollLeft) {
        painter->fillRect(m_leftArrowRect, m_backgroundColor);
        painter->drawText(m_leftArrowRect, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("<<<"));
    }
    if (m_canScrollRight) {
        painter->fillRect(m_rightArrowRect, m_backgroundColor);
        painter->drawText(m_rightArrowRect, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral(">>>"));
    }
    painter->restore();
}

bool MRVProductStripView::mousePress(int x, int y)
{
    if (!containsPoint(x, y))
        return false;
    const QPoint point(x, y);
    // Arrows are tested before tabs for the same overlap: a press there scrolls and does not
    // choose the tab below. A hidden arrow takes no presses.
    if (m_canScrollLeft && m_leftArrowRect.contains(point)) {
        m_firstVisibleTab = pageBackStart(m_firstVisibleTab, m_right - m_left,
                                          [this](int i) { return tabWidth(m_tabs.at(i).rect); });
        layoutVisibleTabs();
        updateRect(stripRect());
    } else if (m_canScrollRight && m_rightArrowRect.contains(point)) {
        // The last tab in view becomes the first: with tabs 0 to 4 showing, the next page starts
        // at 4.
        m_firstVisibleTab = m_visibleTabs.last().position;
        layoutVisibleTabs();
        updateRect(stripRect());
    } else {
        for (const VisibleTab &v : qAsConst(m_visibleTabs)) {
            if (!v.rect.contains(point))
                continue;
            // Pressing the selected tab again neither repaints nor reports, so the listener hears
            // only of changes.
            if (v.position != m_selectedTab) {
                m_selectedTab = v.position;
                updateRect(stripRect());
                const Tab &tab = m_tabs.at(v.position);
                announce(tab.code, tab.text);
            }
            break;
        }
    }
    return true;
}

// Claims a double click inside the strip without acting on it.
bool MRVProductStripView::mouseDoubleClick(int x, int y)
{
    return containsPoint(x, y);
}
