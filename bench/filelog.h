#pragma once

#include "util/mrvlogging.h"

#include <QDir>
#include <QTemporaryDir>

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
