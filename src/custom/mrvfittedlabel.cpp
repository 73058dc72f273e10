#include "custom/mrvfittedlabel.h"

#include "custom/mrvfittedtext.h"

#include <QPainter>
#include <QStyle>

MRVFittedLabel::MRVFittedLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

QSize MRVFittedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("0…")) + m.left() + m.right() + 2 * margin(),
                 QLabel::minimumSizeHint().height());
}

QString MRVFittedLabel::shownText() const
{
    return MRVFittedText::fit(fontMetrics(), text(), contentsRect().width() - 2 * margin());
}

void MRVFittedLabel::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shownText(), foregroundRole());
}
