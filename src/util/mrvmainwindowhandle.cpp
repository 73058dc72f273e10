/*
 * Keeps one guarded pointer that set() fills and get() reads; it turns null once the window is
 * destroyed.
 */
#include "util/mrvmainwindowhandle.h"

#include <QMetaObject>
#include <QPointer>

namespace {
QPointer<QObject> &window()
{
    static QPointer<QObject> pointer;
    return pointer;
}
} // namespace

void MRVMainWindowHandle::set(QObject *mainWindow)
{
    window() = mainWindow;
}

QObject *MRVMainWindowHandle::get()
{
    return window().data();
}
