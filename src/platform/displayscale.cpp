/*
 * Converts logical DPI to a scale against 96, so 144 gives 1.5; without a screen it is 1.0.
 */
#include "platform/displayscale.h"

#include <QGuiApplication>
#include <QScreen>

double DisplayScale::forLogicalDpi(double logicalDpi)
{
    return logicalDpi > 0 ? logicalDpi / 96.0 : 1.0;
}

double DisplayScale::ofPrimaryScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? 1.0 : forLogicalDpi(screens.first()->logicalDotsPerInch());
}
