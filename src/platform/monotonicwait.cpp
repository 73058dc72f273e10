#include "platform/monotonicwait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

void MonotonicWait::waitMs(int ms)
{
    waitUntil(ms, std::function<bool()>());
}

bool MonotonicWait::waitUntil(int ms, const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    constexpr qint64 slice = 5;
    for (qint64 left = ms; left > 0; left = ms - timer.elapsed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(qMin(left, slice)));
        if (done && done())
            return true;
        const qint64 rest = ms - timer.elapsed();
        if (rest > 0)
            QThread::msleep(static_cast<unsigned long>(qMin(rest, slice)));
    }
    return done && done();
}
