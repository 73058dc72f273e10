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

void SettingsStore::setValue(const QString &key, const QVariant &value)
{
    open().setValue(key, value);
}

void SettingsStore::remove(const QString &key)
{
    open().remove(key);
}

void SettingsStore::useFolder(const QString &folder)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}
