#pragma once

#include <QString>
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
