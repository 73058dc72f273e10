/*
 * Hosts a product strip above a quote table inside one widget and passes paint, size and input
 * events on to them as plain calls. setViews must run before styleForList or any event, because
 * the two view pointers are used without a null check. Colours, fonts and sizes are written
 * straight into the views' fields, so they reach the table's geometry only with its next
 * calculateLayout.
 */
#include "custom/quoteview/mrvquotelisthost.h"

#include "custom/quoteview/mrvproductstripview.h"
#include "custom/quoteview/mrvquotetableview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

MRVQuoteListHost::MRVQuoteListHost(QWidget *parent)
    : QWidget(parent)
{
}

QFont MRVQuoteListHost::songti(int points, bool bold)
{
    QFont font(QStringLiteral("宋体"), points);
    font.setBold(bold);
    return font;
}

// Only stores colours: the caller has to repaint afterwards. Any theme other than 1 is taken as
// black.
void MRVQuoteListHost::applyColors(MRVProductStripView *strip, MRVQuoteTableView *table, int theme, bool themeColors)
{
    const bool white = theme == 1;
    if (white) {
        strip->m_backgroundColor = QColor(219, 219, 219);
        strip->m_textColor = QColor(43, 43, 43);
        strip->m_selectedColor = QColor(181, 181, 181);
    } else {
        strip->m_backgroundColor = QColor(0, 0, 0);
        strip->m_textColor = themeColors ? QColor(255, 255, 255) : QColor(85, 170, 255);
        strip->m_selectedColor = themeColors ? QColor(85, 170, 255) : QColor(255, 255, 255);
    }
    strip->m_selectedTextColor = QColor(43, 87, 154);

    table->m_headerBackgroundColor = white ? QColor(245, 245, 250) : QColor(0, 0, 0);
    table->m_gridLineColor = QColor(128, 128, 128);
    // In the black theme both row colours are black, so the table shows no stripes there.
    table->m_oddRowColor = white ? QColor(245, 245, 250) : QColor(0, 0, 0);
    table->m_evenRowColor = white ? QColor(255, 255, 255) : QColor(0, 0, 0);
    table->m_textColor = white ? QColor(43, 87, 154) : QColor(220, 220, 0);
    table->m_riseColor = QColor(240, 0, 85);
    table->m_fallColor = white ? QColor(0, 120, 0) : QColor(0, 224, 0);
    table->m_flatColor = white ? QColor(0, 0, 0) : QColor(220, 220, 0);
}

// The row height, arrow width and header font all enter the table's header layout, so
// calculateLayout has to follow.
void MRVQuoteListHost::styleTable(MRVQuoteTableView *table, int height)
{
    table->m_rowHeight = height;
    table->m_arrowWidth = height;
    table->m_headerFont = songti(12, false);
    table->m_textFont = songti(11, true);
    table->m_numberFont = songti(11, true);
}

void MRVQuoteListHost::styleForList()
{
    m_strip->setViewRect(QRect(0, 0, width(), rowHeight));
    m_strip->m_arrowWidth = rowHeight;
    stripFont = songti(12, false);
    m_strip->m_font = stripFont;

    m_table->setViewRect(QRect(0, rowHeight, width(), height() - rowHeight));
    styleTable(m_table, rowHeight);
    headerFont = m_table->m_headerFont;
    cellFont = m_table->m_textFont;
    cellBoldFont = m_table->m_numberFont;
    applyColors(m_strip, m_table, styleType, false);
    // Comes last because the layout reads the area, row height, arrow width and header font set
    // above.
    m_table->calculateLayout();
}

void MRVQuoteListHost::resizeEvent(QResizeEvent *)
{
    // Each area is set before its layout is calculated, since the layout is derived from the area.
    m_strip->setViewRect(QRect(0, 0, width(), rowHeight));
    m_strip->calculateLayout();
    m_table->setViewRect(QRect(0, rowHeight, width(), height() - rowHeight));
    m_table->calculateLayout();
    update();
}

void MRVQuoteListHost::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_strip->draw(&painter);
    m_table->draw(&painter);
}

void MRVQuoteListHost::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // QWidget ignores the press, which lets Qt offer it to the parent widget.
        QWidget::mousePressEvent(event);
        return;
    }
    if (!m_strip->mousePress(event->x(), event->y()))
        m_table->mousePress(event->x(), event->y());
}

void MRVQuoteListHost::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (!m_strip->mouseDoubleClick(event->x(), event->y()))
        m_table->mouseDoubleClick(event->x(), event->y());
}

void MRVQuoteListHost::wheelEvent(QWheelEvent *event)
{
    // angleDelta is in eighths of a degree: a usual wheel notch of 120 gives 15 degrees, which the
    // table turns into three rows. The pointer position is not looked at, so the wheel over the
    // strip scrolls the table too.
    m_table->mouseWheel(event->angleDelta().y() / 8);
}

void MRVQuoteListHost::keyPressEvent(QKeyEvent *event)
{
    m_table->keyPress(event);
}

// The empty override leaves the event accepted, so it does not travel on to the parent widget.
void MRVQuoteListHost::contextMenuEvent(QContextMenuEvent *)
{
}
