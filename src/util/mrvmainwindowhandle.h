#pragma once

#include <QObject>

// The process-wide pointer to the single main window, for core services that must reach it (the
// user manager's logout empties its login labels). The window registers itself when it is built;
// while none exists (before start-up builds it, and in tests) the calls do nothing. GUI thread only.
class MRVMainWindowHandle
{
public:
    static void set(QObject *mainWindow);
    static QObject *get();

    // Calls the window's invokable clearLoginInfo() when a window is registered.
    static void clearLoginInfo();
};
