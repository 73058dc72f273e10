#pragma once

#include <QFile>
#include <QString>

#include <functional>

class UpdateLog;

// Puts an unpacked tree into the application folder all or nothing. Each old file is renamed into
// a backup folder and the new one renamed into its place (both lie on the application folder's
// file system, so nothing is copied and nothing half-written is ever in place). Every step is
// written to a journal in the application folder before it is taken: a failure rolls the steps
// back at once, and a run that was killed part way is rolled back by the next run's recover().
class PackageInstaller
{
public:
    PackageInstaller(const QString &applicationDir, UpdateLog *log);

    static QString journalName() { return QStringLiteral("update.journal"); }
    // Held by a run from before its rollback of an earlier run until it ends: two runs at once
    // would undo each other's swap.
    static QString lockName() { return QStringLiteral("update.lock"); }
    // The temporary folders runs make in the application folder; what a killed run left of them
    // is removed by the next run that holds the lock.
    static QString temporaryPattern() { return QStringLiteral(".update-XXXXXX"); }
    // Removes every temporary folder of earlier runs; only with the lock held.
    void removeLeftovers() const;
    // The runs' temporary folders in the application folder (absolute paths).
    QStringList temporaryFolders() const;

    // Moves the files of staging into the application folder, level by level (a folder's files
    // before its sub-folders, each sorted by name), logging each level as a "start copyFiles"
    // block. On failure everything is put back and error says why. cleanup is the folder that
    // holds staging and backup, removed by a later recover() if this run dies. verify, when given,
    // looks at the swapped folder before the swap is committed: false (with a reason) rolls it back,
    // while the backup and the journal still hold the old files.
    bool install(const QString &staging, const QString &backup, const QString &cleanup, QString *error,
                 const std::function<bool(QString *)> &verify = {});

    // Rolls back an interrupted swap when a journal is left; true when there was none or the
    // rollback put every file back. A journal that names no step (a run killed right after making
    // it) is removed: nothing was done. One that cannot be read still means a swap may have
    // begun: every file of the runs' backup folders is put back, and recoveredFromBackup() says so.
    bool recover(QString *error);
    bool recoveredFromBackup() const { return m_fromBackup; }

    // For tests: stop the swap after this many renames as a killed process would, journal left.
    void setInterruptAfter(int renames) { m_interruptAfter = renames; }

private:
    bool swapLevel(const QString &relative, QString *error);
    bool journal(const QString &kind, const QString &value);
    bool rollback(QString *error);
    bool restoreBackups(QString *error);
    QString target(const QString &relative) const;

    QString m_app;      // absolute, without a trailing "/"
    QString m_staging;  // absolute, without a trailing "/"
    QString m_backup;
    UpdateLog *m_log = nullptr;
    QFile m_journal;
    int m_interruptAfter = -1;
    int m_renames = 0;
    bool m_interrupted = false;
    bool m_fromBackup = false;
};
