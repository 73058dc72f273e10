#include "eventloopprobe.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

qint64 longestBlockDuring(const std::function<void()> &f)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    clock.start();
    f();
    return std::max(longest, clock.nsecsElapsed() - last);
}
