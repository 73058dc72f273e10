#include "platform/monotonicwait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {

// How often done() is asked when nothing else wakes the thread: it may turn true on another thread
// without an event for this one (an atomic flag, a semaphore).
constexpr qint64 pollSliceMs = 5;

// A thread without an event dispatcher has no events to keep flowing: it sleeps in slices.
bool sleepUntil(int ms, const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    for (qint64 left = ms; left > 0; left = ms - clock.elapsed()) {
        if (done && done())
            return true;
        QThread::msleep(static_cast<unsigned long>(qMin(left, pollSliceMs)));
    }
    return done && done();
}

} // namespace

void MonotonicWait::waitMs(int ms)
{
    waitUntil(ms, std::function<bool()>());
}

bool MonotonicWait::waitUntil(int ms, const std::function<bool()> &done)
{
    if (ms <= 0)
        return done && done();
    if (!QAbstractEventDispatcher::instance())
        return sleepUntil(ms, done);
    QElapsedTimer clock;
    clock.start();
    // The thread blocks in its event dispatcher, so an event is handled as soon as it arrives (a
    // sleep between event slices would hold every event of the thread back by up to the sleep);
    // this timer wakes it at the end of the wait, and every slice while done() is watched.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    for (qint64 left = ms; left > 0; left = ms - clock.elapsed()) {
        if (!wake.isActive())
            wake.start(static_cast<int>(done ? qMin(left, pollSliceMs) : left));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (done && done())
            return true;
    }
    return done && done();
}
