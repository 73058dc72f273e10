#include "custom/mrvfittedtext.h"

#include <QPainter>

QString MRVFittedText::fit(const QFontMetrics &metrics, const QString &text, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    return metrics.elidedText(text, Qt::ElideRight, width);
}

void MRVFittedText::draw(QPainter *painter, const QRect &cell, int flags, const QString &text)
{
    painter->drawText(cell, flags, fit(painter->fontMetrics(), text, cell.width()));
}
