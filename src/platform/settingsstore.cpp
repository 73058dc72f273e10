#include "platform/settingsstore.h"

#include "platform/privatefiles.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

#include <utility>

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

namespace {
struct DamagedCopy
{
    QMutex mutex;
    QString checkedFile; // the file checked, once per file and process
    QString copy;        // made, not yet taken
};
DamagedCopy &damagedCopy()
{
    static DamagedCopy *d = new DamagedCopy;
    return *d;
}

// Before the first change of a file Qt could not parse, the file is copied aside as it is.
void keepDamagedFile(const QSettings &settings)
{
    DamagedCopy &d = damagedCopy();
    QMutexLocker lock(&d.mutex);
    if (d.checkedFile == settings.fileName())
        return;
    d.checkedFile = settings.fileName();
    if (settings.status() != QSettings::FormatError || !QFile::exists(d.checkedFile))
        return;
    const QString copy = d.checkedFile + QStringLiteral(".damaged-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    if (QFile::copy(d.checkedFile, copy))
        d.copy = copy;
}

// Writes the change and waits for the disk. Qt keeps a refused change in memory and hands it to
// every later read: it is undone, so that this run reads what the next start will.
bool writeThrough(QSettings &settings, const QString &key, const QVariant *value)
{
    const bool had = settings.contains(key);
    const QVariant previous = settings.value(key);
    if (value)
        settings.setValue(key, *value);
    else
        settings.remove(key);
    settings.sync();
    if (settings.status() == QSettings::NoError) {
        // The rewrite keeps the file's mode: an earlier version's file readable by all is made
        // the user's once.
        PrivateFiles::makePrivate(settings.fileName());
        return true;
    }
    if (had)
        settings.setValue(key, previous);
    else
        settings.remove(key);
    return false;
}
} // namespace

// Every change rewrites the whole file and waits for the disk, on the calling (mostly the GUI)
// thread; a write that changes nothing is left out, so a login that stores what is already stored
// costs no disk round.
bool SettingsStore::setValue(const QString &key, const QVariant &value)
{
    bool ok = true;
    {
        QSettings settings = open();
        if (settings.contains(key) && settings.value(key) == value)
            return true;
        keepDamagedFile(settings);
        ok = writeThrough(settings, key, &value);
    }
    forgetCachedValues();
    return ok;
}

bool SettingsStore::remove(const QString &key)
{
    bool ok = true;
    {
        QSettings settings = open();
        if (settings.contains(key)) {
            keepDamagedFile(settings);
            ok = writeThrough(settings, key, nullptr);
        }
    }
    forgetCachedValues();
    return ok;
}

QString SettingsStore::takeDamagedCopy()
{
    DamagedCopy &d = damagedCopy();
    QMutexLocker lock(&d.mutex);
    return std::exchange(d.copy, QString());
}

QString SettingsStore::fileName()
{
    return open().fileName();
}

void SettingsStore::useFolder(const QString &folder)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    forgetCachedValues();
}
