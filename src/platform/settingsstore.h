#pragma once

#include <QString>
#include <QVariant>

// The per-user settings store (the Windows original keeps them under
// HKEY_CURRENT_USER\Software\FuturesRurezar). Every built-in address or credential is a key here
// whose default is the built-in value, so a deployment can change it without a rebuild.
class SettingsStore
{
public:
    static QString organisation() { return QStringLiteral("FuturesRurezar"); }

    // Reads a key; an absent key gives its registered default (or an invalid value).
    static QVariant value(const QString &key);
    // The same for a key read on every request (opening the file costs more than the request's
    // own work): read once, then kept until this process changes the store (setValue, remove,
    // useFolder). An edit of the file by another program is seen after a restart. Any thread.
    static QVariant cachedValue(const QString &key);
    // False when the store could not be written (a full disk, a read-only or damaged file): the
    // value read afterwards is then the one on disk, which the next start reads too.
    static bool setValue(const QString &key, const QVariant &value);
    static bool remove(const QString &key);
    // Where the store's file lies (named in the message of a failed write).
    static QString fileName();
    // A file Qt cannot parse would be rewritten from what little it read, losing the rest: before
    // the first change it is kept as a copy beside it. The copy's path, once, to the first caller
    // that asks after it was made (the one that says so); empty otherwise.
    static QString takeDamagedCopy();

    // The built-in value of a key, from the one table in settingsdefaults.cpp.
    static QVariant defaultValue(const QString &key);

    // Points the store at a folder (tests, and scripts/run's KORVEL_SETTINGS_DIR).
    static void useFolder(const QString &folder);
};
