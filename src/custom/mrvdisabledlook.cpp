/*
 * Puts the caller's declarations under the universal selector; the more specific :disabled
 * selectors override their colour.
 */
#include "custom/mrvdisabledlook.h"

QString MRVDisabledLook::withDisabledGrey(const QString &rules)
{
    return QStringLiteral("* { %1 } *:disabled, QMenu::item:disabled, QMenuBar::item:disabled "
                          "{ color: rgb(140, 140, 140); }")
        .arg(rules);
}
