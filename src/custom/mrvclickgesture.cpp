/*
 * Compares two event timestamps with the platform's double-click interval.
 */
#include "custom/mrvclickgesture.h"

#include <QGuiApplication>
#include <QStyleHints>

bool MRVClickGesture::follows(ulong lastTime, ulong time)
{
    // Unsigned times: the order is checked first, since the subtraction would wrap.
    const ulong interval = ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    return time >= lastTime && time - lastTime < interval;
}
