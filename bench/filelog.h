#pragma once

#include "util/mrvlogging.h"

#include <QDir>
#include <QTemporaryDir>

#include <easylogging++.h>

// The program's file log (a no-op when the start-up benchmark has set it up in this process), its
// file in a folder of its own.
inline void fileLogOn()
{
    static QTemporaryDir *folder = new QTemporaryDir;
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder->path());
    static char name[] = "korvel-bench";
    static char *argv[] = {name, nullptr};
    initLogging(1, argv);
    QDir::setCurrent(before);
}

// Keeps the default logger from writing while it lives, for a benchmark of a path whose log line is
// not what it measures; the logger's configuration comes back after.
class FileLogPaused
{
public:
    FileLogPaused()
        : m_saved(*el::Loggers::getLogger("default")->configurations())
    {
        el::Configurations off = m_saved;
        off.setGlobally(el::ConfigurationType::Enabled, "false");
        el::Loggers::reconfigureLogger("default", off);
    }
    ~FileLogPaused() { el::Loggers::reconfigureLogger("default", m_saved); }
    FileLogPaused(const FileLogPaused &) = delete;
    FileLogPaused &operator=(const FileLogPaused &) = delete;

private:
    el::Configurations m_saved;
};
