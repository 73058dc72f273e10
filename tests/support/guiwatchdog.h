#pragma once

#include <QObject>
#include <QTest>
#include <QTimer>

#include <time.h>

// Measures how long the thread it lives on was held by work: a timer that wants to run every few
// milliseconds notes, at each run, how much processor time the thread spent since the run before.
// Time the thread only waited for a processor (a loaded machine running many sanitized tests) is
// not the program's and is not counted. A test does its work, settles, and compares the longest
// hold with what a user would call frozen.
class GuiWatchdog : public QObject
{
public:
    explicit GuiWatchdog(int intervalMs = 10)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = threadMs();
            m_longest = qMax(m_longest, now - m_last);
            m_last = now;
            ++m_runs;
        });
        m_last = threadMs();
        m_timer.start();
    }
    // The most processor time the thread spent between two runs of the watchdog.
    qint64 longestHoldMs() const { return m_longest; }
    int runs() const { return m_runs; }
    // Waits until the watchdog ran a few more times: whatever held the thread before is measured.
    bool settle()
    {
        const int from = m_runs;
        return QTest::qWaitFor([this, from] { return m_runs > from + 2; }, 10000);
    }

private:
    static qint64 threadMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }

    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_runs = 0;
};
