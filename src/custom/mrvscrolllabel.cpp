/*
 * Draws a plain text wider than its label as a ticker, and leaves everything else to QLabel.
 * Setting a text, a speed or a new size goes through one restart step, which measures the text and
 * starts or stops the timer. Each tick then moves an offset that painting subtracts from the
 * text's left edge.
 */
#include "custom/mrvscrolllabel.h"

#include <QFontMetrics>
#include <QTextDocument>
#include <QPainter>
#include <QTimerEvent>

MRVScrollLabel::MRVScrollLabel(QWidget *parent)
    : QLabel(parent)
{
}

MRVScrollLabel::~MRVScrollLabel()
{
    stopTimer();
}

void MRVScrollLabel::stopTimer()
{
    if (m_timerId != -1) {
        killTimer(m_timerId);
        m_timerId = -1;
    }
}

void MRVScrollLabel::setText(const QString &txt)
{
    // A label set to plain text draws markup as text: such a text scrolls like any other.
    const bool rich = textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(txt));
    m_scrolling = !rich;
    QLabel::setText(txt);
    // Must follow QLabel::setText, since the restart measures the text stored there.
    restartScroll();
}

void MRVScrollLabel::setPixmap(const QPixmap &pix)
{
    // Cleared so that painting goes to QLabel, which draws the pixmap.
    m_scrolling = false;
    stopTimer();
    QLabel::setPixmap(pix);
}

void MRVScrollLabel::setspeed(int sp, int st)
{
    m_step = sp;
    m_interval = st;
    restartScroll();
}

void MRVScrollLabel::setspeed(int sp)
{
    setspeed(sp, 300);
}

void MRVScrollLabel::setspeed()
{
    setspeed(defaultStep, 300);
}

void MRVScrollLabel::restartScroll()
{
    const QFontMetrics metrics(font());
    m_textWidth = metrics.horizontalAdvance(QLabel::text());
    if (m_textWidth > width() && m_scrolling) {
        m_offset = 0;
        m_spacer = QStringLiteral(" ");
        m_spacerWidth = metrics.horizontalAdvance(m_spacer);
        // Ends the running timer first, so the label never has two.
        stopTimer();
        m_timerId = startTimer(m_interval, Qt::CoarseTimer);
    } else {
        // Once a text fits, it stands still until the next setText, however narrow the label gets.
        m_scrolling = false;
        stopTimer();
    }
}

void MRVScrollLabel::timerEvent(QTimerEvent *e)
{
    if (e->timerId() == m_timerId && isVisible()) {
        m_offset += m_step;
        // With text 200, spacer 4, width 100 and step 10, offset 190 wraps to -99, and the text
        // re-enters at x = 99.
        if (m_offset + 20 > m_textWidth + m_spacerWidth)
            m_offset = 1 - width();
        update();
    }
    QLabel::timerEvent(e);
}

void MRVScrollLabel::paintEvent(QPaintEvent *e)
{
    if (!m_scrolling) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter painter(this);
    QRect r = rect();
    r.setLeft(r.left() - m_offset);
    painter.drawText(r, Qt::AlignVCenter, m_spacer + QLabel::text());
}

void MRVScrollLabel::resizeEvent(QResizeEvent *e)
{
    QLabel::resizeEvent(e);
    restartScroll();
}
