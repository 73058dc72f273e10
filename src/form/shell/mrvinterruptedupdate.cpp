#include "form/shell/mrvinterruptedupdate.h"

#include "custom/mrvmessagebox.h"
#include "updater/packageinstaller.h"
#include "util/mrvlogging.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QObject>

MRVInterruptedUpdate::Outcome MRVInterruptedUpdate::check(const QString &applicationDir, QString *error)
{
    const QDir app(applicationDir);
    const QString journal = app.filePath(PackageInstaller::journalName());
    const bool journalLeft = QFileInfo::exists(journal) || QFileInfo(journal).isSymLink();
    const QString lockPath = app.filePath(PackageInstaller::lockName());
    PackageInstaller installer(applicationDir, nullptr);
    // A running update program always holds its lock file: without one, without a journal and
    // without a killed run's folder there is nothing to look at, and nothing is written (terminals
    // may start side by side).
    if (!journalLeft && !QFileInfo::exists(lockPath) && installer.temporaryFolders().isEmpty())
        return Nothing;
    // Taken as the update program takes it: a lock whose process is gone is stale.
    QLockFile lock(lockPath);
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        if (lock.error() == QLockFile::LockFailedError && QFileInfo(applicationDir).isWritable())
            return UpdaterRunning;
        // A folder the terminal cannot write in: nothing to do unless a journal is left there.
        if (!journalLeft)
            return Nothing;
        if (error)
            *error = QStringLiteral("cannot take the update lock in %1").arg(applicationDir);
        return Failed;
    }
    if (!journalLeft) {
        // A run killed before its swap (during the download, say) left its folder, up to the
        // package's size: no update program runs now, so it goes.
        installer.removeLeftovers();
        return Nothing;
    }
    QString why;
    if (!installer.recover(&why)) {
        if (error)
            *error = why;
        return Failed;
    }
    installer.removeLeftovers();
    return RolledBack;
}

bool MRVInterruptedUpdate::run(const QString &applicationDir)
{
    QString error;
    switch (check(applicationDir, &error)) {
    case Nothing:
        return true;
    case RolledBack:
        // This process may be the new build whose file the rollback replaced: it must not go on
        // over the old files, so it ends before anything else loads.
        LOG(WARNING) << QStringLiteral("上次更新被中断，已恢复原来的版本，程序结束以便重新启动");
        MRVMessageBox::information(QObject::tr("更新未完成"),
                                   QObject::tr("上次更新被中断，已恢复原来的版本，请重新启动程序"));
        return false;
    case UpdaterRunning:
        LOG(WARNING) << QStringLiteral("更新程序正在运行，程序不启动");
        MRVMessageBox::critical(QObject::tr("正在更新"), QObject::tr("正在更新，请在更新完毕后再启动程序"));
        return false;
    case Failed:
        break;
    }
    LOG(ERROR) << QStringLiteral("上次更新被中断，无法恢复: %1").arg(error);
    MRVMessageBox::critical(QObject::tr("更新未完成"),
                            QObject::tr("上次更新被中断，无法恢复原来的版本，请重新安装程序"));
    return false;
}
