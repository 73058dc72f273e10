#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Stands in for the named mutex that keeps a second terminal from starting: one lock file in the
// user's runtime folder, taken with one atomic try. A lock left by a process that died, or one that
// names no process at all (empty or damaged), is stale and taken over. The lock is held until the object is destroyed (the terminal keeps it for its life).
class SingleInstance
{
public:
    static QString defaultName() { return QStringLiteral("Tazmerel"); }
    // The user's runtime folder (XDG_RUNTIME_DIR), else the temporary folder.
    static QString defaultFolder();

    explicit SingleInstance(const QString &name = defaultName(), const QString &folder = defaultFolder());
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this process now holds the lock; false when another live process holds it or the
    // lock file cannot be written (heldByAnother() tells which).
    bool tryAcquire();
    bool isHeld() const { return m_held; }
    // After a failed tryAcquire: another live process holds the lock, not a folder this process
    // cannot write (where neither a new lock nor the take-over of a dead one's can be written).
    bool heldByAnother() const;
    QString lockFilePath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
};
