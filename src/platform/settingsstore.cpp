#include "platform/settingsstore.h"

#include <QSettings>

namespace {
QSettings open()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, SettingsStore::organisation());
}
} // namespace

QVariant SettingsStore::value(const QString &key)
{
    return open().value(key, defaultValue(key));
}

// Every change rewrites the whole file and waits for the disk, on the calling (mostly the GUI)
// thread; a write that changes nothing is left out, so a login that stores what is already stored
// costs no disk round.
void SettingsStore::setValue(const QString &key, const QVariant &value)
{
    QSettings settings = open();
    if (settings.contains(key) && settings.value(key) == value)
        return;
    settings.setValue(key, value);
}

void SettingsStore::remove(const QString &key)
{
    QSettings settings = open();
    if (settings.contains(key))
        settings.remove(key);
}

void SettingsStore::useFolder(const QString &folder)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}
