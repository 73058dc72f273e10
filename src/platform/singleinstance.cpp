#include "platform/singleinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

QString SingleInstance::defaultFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

SingleInstance::SingleInstance(const QString &name, const QString &folder)
    : m_path(QDir(folder).filePath(name + QStringLiteral(".lock")))
    , m_lock(std::make_unique<QLockFile>(m_path))
{
    // Only a dead owner makes the lock stale, never its age: a terminal runs for days.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::tryAcquire()
{
    if (m_held)
        return true;
    m_held = m_lock->tryLock(0);
    if (!m_held && m_lock->error() == QLockFile::LockFailedError) {
        // A lock file that names no process (empty or damaged: a crash or a full disk while it was
        // written) is stale as a dead owner's is. The take-over needs the file lock a live holder
        // keeps, so a terminal writing its new lock this moment keeps it.
        qint64 pid = 0;
        QString host;
        QString application;
        if (!m_lock->getLockInfo(&pid, &host, &application) && m_lock->removeStaleLockFile())
            m_held = m_lock->tryLock(0);
    }
    return m_held;
}

bool SingleInstance::heldByAnother() const
{
    // A dead terminal's lock in a folder this one cannot write fails the same way, taken over or not.
    return !m_held && m_lock->error() == QLockFile::LockFailedError
        && QFileInfo(QFileInfo(m_path).absolutePath()).isWritable();
}
