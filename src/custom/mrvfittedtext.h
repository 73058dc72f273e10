#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QString>

#include "util/mrvstringutil.h"

class QPainter;

// A text painted into a fixed cell: whole when it fits, else cut at its end with "…", so a number
// too wide for its cell never shows as another number (a centred "12345.6" clipped on both sides
// reads "2345.").
class MRVFittedText
{
public:
    // The most of a peer's text a table cell lays out.
    static constexpr int cellChars = MRVStringUtil::shownChars;
    // The most a tooltip says of such a text, in the full that a user asks for.
    static constexpr int tipChars = 2000;

    // A tooltip that says the text as sent: its first tipChars characters, as words and never as
    // markup, in lines of at most tipLineChars so that the tip stays on the screen.
    static QString tip(const QString &text);
    static constexpr int tipLineChars = 100;
    // The text as it fits `width` pixels in a font of these metrics.
    static QString fit(const QFontMetrics &metrics, const QString &text, int width);
    // drawText of the fitted text into the cell, with the painter's font.
    static void draw(QPainter *painter, const QRect &cell, int flags, const QString &text);
};
