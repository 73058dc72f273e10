/*
 * Turns a refused token into one signal: refused() records it in a set under the mutex, and only
 * the call that inserted it queues the emit.
 */
#include "rest/mrvtokenrefusalwatch.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

MRVTokenRefusalWatch *MRVTokenRefusalWatch::instance()
{
    static MRVTokenRefusalWatch *watch = [] {
        auto *w = new MRVTokenRefusalWatch;
        // Its signal leaves from the GUI thread, whichever thread asked first.
        if (QCoreApplication *app = QCoreApplication::instance())
            w->moveToThread(app->thread());
        return w;
    }();
    return watch;
}

void MRVTokenRefusalWatch::refused(const QString &token)
{
    if (token.isEmpty())
        return;
    {
        QMutexLocker lock(&m_mutex);
        if (m_told.contains(token))
            return;
        m_told.insert(token);
    }
    // Queued even when the caller is already on the watch's thread, so slots never run inside
    // refused().
    QMetaObject::invokeMethod(this, [this, token] { emit tokenRefused(token); }, Qt::QueuedConnection);
}
