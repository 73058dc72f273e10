/*
 * Holds process-wide values that begin with built-in defaults; loadStartupValues replaces only the
 * quote server's host and port with the stored settings.
 */
#include "util/mrvstartupvalues.h"

#include "platform/settingsstore.h"

QString quoteServerHost =
    SettingsStore::defaultValue(QLatin1String(StartupKeys::quoteServerHost)).toString();
int quoteServerPort = SettingsStore::defaultValue(QLatin1String(StartupKeys::quoteServerPort)).toInt();
double displayScale = 1.0;
QString timeCondOrderDefaultTime = QStringLiteral("09:00:00");

void loadStartupValues()
{
    quoteServerHost = SettingsStore::value(QLatin1String(StartupKeys::quoteServerHost)).toString();
    // A stored text that is no number gives port 0.
    quoteServerPort = SettingsStore::value(QLatin1String(StartupKeys::quoteServerPort)).toInt();
}
