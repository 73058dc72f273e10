#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A fresh working folder for one test: the current folder (where the log file and config.db are
// written) and the settings store both point into it until the workspace is destroyed.
class TestWorkspace
{
public:
    TestWorkspace();
    ~TestWorkspace();
    TestWorkspace(const TestWorkspace &) = delete;
    TestWorkspace &operator=(const TestWorkspace &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previousFolder;
};

// The files (a path may name a file or a folder, searched to the bottom) that hold any of the
// secrets, as "file: secret"; empty secrets are ignored. Empty when nothing leaked.
QStringList filesHoldingSecrets(const QStringList &paths, const QStringList &secrets);
