/*
 * Paints the label's text itself, cut to the present width. Painting and the tooltip check both
 * use shownText(), so the automatic tooltip appears only when the painted text differs from the
 * full one.
 */
#include "custom/mrvfittedlabel.h"

#include "custom/mrvfittedtext.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

MRVFittedLabel::MRVFittedLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

QSize MRVFittedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    // Only the width is replaced: if "0…" takes 14 pixels and margin() is 2, it is 18 plus the
    // contents margins.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("0…")) + m.left() + m.right() + 2 * margin(),
                 QLabel::minimumSizeHint().height());
}

QString MRVFittedLabel::shownText() const
{
    // Measured from a bounded text: a label's paint costs what it can show.
    return MRVFittedText::fit(fontMetrics(), MRVStringUtil::bounded(text(), MRVFittedText::cellChars),
                              contentsRect().width() - 2 * margin());
}

bool MRVFittedLabel::event(QEvent *event)
{
    // A tooltip set on the label goes the usual QLabel way.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && shownText() != text()) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), MRVFittedText::tip(text()), this);
        return true;
    }
    return QLabel::event(event);
}

void MRVFittedLabel::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    drawFrame(&painter);
    // As wide as shownText() measures: a contents rect of 100 with margin 2 gives 96 in both.
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shownText(), foregroundRole());
}
