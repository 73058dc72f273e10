/*
 * Joins the title row and the ladder body in one widget that lays them out, paints them and routes
 * its events to them. A press or move is offered to the title first and to the body only if the
 * title declines it. Title presses come back through the listener calls and end in the body's
 * jumpToPrice. Presses that continue a click gesture are dropped before either view sees them, so
 * that one gesture acts once.
 */
#include "custom/orderview/mrvclickpriceorderlistview.h"

#include "custom/mrvclickgesture.h"
#include "custom/orderview/mrvclickpriceorderlistmainview.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

MRVClickPriceOrderListView::MRVClickPriceOrderListView(QWidget *parent)
    : QWidget(parent)
    , m_mainView(new MRVClickPriceOrderListMainView(this))
    , m_titleView(new MRVClickPriceOrderListTitleView(this))
{
    m_titleView->setListener(this);
    // Without tracking, moves arrive only while a button is held, and the body could not follow
    // the hover.
    setMouseTracking(true);
}

void MRVClickPriceOrderListView::initViewStyle()
{
    // Applied at each new ladder. This height also serves as the body's row height, and it
    // replaces the initial 28 that a resize before the first ladder uses.
    m_titleHeight = 26;
    m_titleFont = QFont(QStringLiteral("宋体"), 10);
    m_labelFont = QFont(QStringLiteral("宋体"), 10);
    m_rowFont = QFont(QStringLiteral("宋体"), 9, QFont::Bold);
    m_selectedFill = QColor(181, 181, 181);
    m_selectedText = QColor(43, 43, 43);
    m_gridColour = QColor(128, 128, 128);
}

void MRVClickPriceOrderListView::setPriceList(const QList<CilckPriceOrderModel> &rows)
{
    auto tr = [](const char *text) { return QCoreApplication::translate("MRVClickPriceOrderListView", text); };
    m_buttonTexts = QStringList{tr("市买"), tr("最新"), tr("买一"), tr("卖一"), tr("手动"), tr("市卖")};
    // The style comes first because both rectangles below depend on the title height.
    initViewStyle();
    m_titleView->setViewRect(QRect(0, 0, width(), m_titleHeight));
    m_titleView->setTitleFont(m_titleFont);
    m_titleView->setSelectedColours(m_selectedFill, m_selectedText);
    m_mainView->setViewRect(QRect(0, m_titleHeight, width(), height() - m_titleHeight));
    m_mainView->setRowHeight(m_titleHeight);
    m_mainView->setFonts(m_labelFont, m_rowFont);
    m_mainView->setGridColour(m_gridColour);
    // The body needs its area and row height before it gets the rows, as it centres the ask row
    // with them. A frame 400 high leaves it 400 - 26 = 374.
    m_mainView->relayout();
    m_mainView->setPriceList(rows);
    m_titleView->setTitles(m_buttonTexts);
    update();
}

void MRVClickPriceOrderListView::onTitleItemSelected(QString key, QString text)
{
    Q_UNUSED(key)
    m_mainView->jumpToPrice(text);
}

void MRVClickPriceOrderListView::onTitleItemPressedAgain(QString key, QString text)
{
    Q_UNUSED(key)
    if (text == QStringLiteral("市买") || text == QStringLiteral("市卖"))
        m_mainView->jumpToPrice(text);
}

void MRVClickPriceOrderListView::mousePressEvent(QMouseEvent *event)
{
    const int x = event->pos().x();
    const int y = event->pos().y();
    // Checked before any view acts, since a row press can send an order.
    if (continuesGesture(event)) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        if (!m_titleView->viewMousePress(x, y, MousePressLeftButton))
            m_mainView->viewMousePress(x, y, MousePressLeftButton);
        // A left press ends here, while a right press goes on to the base class after the views
        // have had it.
        return;
    }
    if (event->button() == Qt::RightButton) {
        if (!m_titleView->viewMousePress(x, y, MousePressRightButton))
            m_mainView->viewMousePress(x, y, MousePressRightButton);
    }
    QWidget::mousePressEvent(event);
}

// A press on a row sends orders or cancels. Presses that follow one another on the same cell within
// the double-click interval are one gesture (a double or triple click), acted on by the first only;
// Qt turns only the second press into a double click and the third arrives as a plain press.
bool MRVClickPriceOrderListView::continuesGesture(const QMouseEvent *event)
{
    const Press press = pressOf(event);
    // An empty cell never continues a gesture, so presses off the rows are not held back by this
    // test.
    const bool again = !press.cell.isEmpty() && press.cell == m_lastPress.cell && press.button == m_lastPress.button
        && MRVClickGesture::follows(m_lastPress.timestamp, press.timestamp);
    // Stored even for a dropped press, and only after the comparison. Time is thus measured from
    // the previous press: with a 400 ms limit, presses at 0, 300 and 600 ms are one gesture.
    m_lastPress = press;
    return again;
}

MRVClickPriceOrderListView::Press MRVClickPriceOrderListView::pressOf(const QMouseEvent *event) const
{
    return Press{event->timestamp(), event->button(), m_mainView->cellAt(event->pos().x(), event->pos().y())};
}

// Qt's default turns a double click's second press into one more press: the double click only
// carries the gesture on, so that a third press soon after it still belongs to it.
void MRVClickPriceOrderListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const Press press = pressOf(event);
    // Only the time moves on, and only for the same cell and button. A third press at 600 ms is
    // then measured from the double click at 300 ms, not from the first press.
    if (!press.cell.isEmpty() && press.cell == m_lastPress.cell && press.button == m_lastPress.button)
        m_lastPress.timestamp = press.timestamp;
    event->accept();
}

void MRVClickPriceOrderListView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_titleView->viewMouseMove(event->pos().x(), event->pos().y()))
        m_mainView->viewMouseMove(event->pos().x(), event->pos().y());
    QWidget::mouseMoveEvent(event);
}

void MRVClickPriceOrderListView::leaveEvent(QEvent *event)
{
    m_mainView->viewLeave();
    QWidget::leaveEvent(event);
}

void MRVClickPriceOrderListView::wheelEvent(QWheelEvent *event)
{
    // Qt reports the wheel in eighths of a degree: a common notch of 120 becomes 15 degrees.
    m_mainView->viewWheel(event->angleDelta().y() / 8);
    QWidget::wheelEvent(event);
}

void MRVClickPriceOrderListView::resizeEvent(QResizeEvent *event)
{
    // Each view gets its rectangle before its relayout, which computes from it.
    m_titleView->setViewRect(QRect(0, 0, width(), m_titleHeight));
    m_titleView->relayout();
    m_mainView->setViewRect(QRect(0, m_titleHeight, width(), height() - m_titleHeight));
    m_mainView->relayout();
    update();
    QWidget::resizeEvent(event);
}

void MRVClickPriceOrderListView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Each view saves and restores the painter, so the title's pen, brush and font do not carry
    // over to the body.
    m_titleView->draw(&painter);
    m_mainView->draw(&painter);
}
