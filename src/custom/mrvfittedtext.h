#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QString>

class QPainter;

// A text painted into a fixed cell: whole when it fits, else cut at its end with "…", so a number
// too wide for its cell never shows as another number (a centred "12345.6" clipped on both sides
// reads "2345.").
class MRVFittedText
{
public:
    // The text as it fits `width` pixels in a font of these metrics.
    static QString fit(const QFontMetrics &metrics, const QString &text, int width);
    // drawText of the fitted text into the cell, with the painter's font.
    static void draw(QPainter *painter, const QRect &cell, int flags, const QString &text);
};
