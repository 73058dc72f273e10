/*
 * Limits text by pixel width for cells and by character count for tooltips.
 */
#include "custom/mrvfittedtext.h"

#include <QPainter>

QString MRVFittedText::tip(const QString &text)
{
    const QString said = MRVStringUtil::bounded(text, tipChars);
    QString out = QStringLiteral("<p style='white-space:pre'>");
    // 250 characters give lines of 100, 100 and 50.
    for (int at = 0; at < said.size();) {
        int next = qMin(at + tipLineChars, int(said.size()));
        // A break inside a surrogate pair would split one character, so the line ends a unit
        // earlier, at 99.
        if (next < said.size() && said.at(next - 1).isHighSurrogate())
            --next;
        if (at > 0)
            out += QStringLiteral("<br>");
        // Escaped after slicing, so no break falls inside an entity.
        out += said.mid(at, next - at).toHtmlEscaped();
        at = next;
    }
    return out + QStringLiteral("</p>");
}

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
