#include "platform/settingsstore.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {
QSettings open()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, SettingsStore::organisation());
}

// cachedValue's values, emptied after every change of the store; a read that began before a change
// is not kept.
struct Cache
{
    QMutex mutex;
    QHash<QString, QVariant> values;
    quint64 generation = 0;
};
Cache &cache()
{
    static Cache *c = new Cache; // never destroyed: a thread may still read at exit
    return *c;
}

void forgetCachedValues()
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    c.values.clear();
    ++c.generation;
}
} // namespace

QVariant SettingsStore::value(const QString &key)
{
    return open().value(key, defaultValue(key));
}

QVariant SettingsStore::cachedValue(const QString &key)
{
    Cache &c = cache();
    quint64 generation = 0;
    {
        QMutexLocker lock(&c.mutex);
        const auto it = c.values.constFind(key);
        if (it != c.values.cend())
            return it.value();
        generation = c.generation;
    }
    // The file is read outside the lock.
    const QVariant read = value(key);
    QMutexLocker lock(&c.mutex);
    if (generation == c.generation)
        c.values.insert(key, read);
    return read;
}

// Every change rewrites the whole file and waits for the disk, on the calling (mostly the GUI)
// thread; a write that changes nothing is left out, so a login that stores what is already stored
// costs no disk round.
void SettingsStore::setValue(const QString &key, const QVariant &value)
{
    {
        QSettings settings = open();
        if (settings.contains(key) && settings.value(key) == value)
            return;
        settings.setValue(key, value);
    } // written when the settings object goes
    forgetCachedValues();
}

void SettingsStore::remove(const QString &key)
{
    {
        QSettings settings = open();
        if (settings.contains(key))
            settings.remove(key);
    }
    forgetCachedValues();
}

void SettingsStore::useFolder(const QString &folder)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    forgetCachedValues();
}
