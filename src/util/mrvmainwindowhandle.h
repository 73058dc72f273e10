#pragma once

#include <QObject>

// The process-wide pointer to the single main window, for core services that must reach it. The
// window registers itself when it is built; while none exists (before start-up builds it, and in
// tests) get() is null. GUI thread only.
class MRVMainWindowHandle
{
public:
    static void set(QObject *mainWindow);
    static QObject *get();
};
