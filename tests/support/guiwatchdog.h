#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <QTimer>

// Measures how long the thread it lives on was held: a timer that wants to run every few
// milliseconds notes how late each of its runs came. A test does its work, waits (QTRY) until the
// watchdog ran again, and compares the longest hold with what a user would call frozen.
class GuiWatchdog : public QObject
{
public:
    explicit GuiWatchdog(int intervalMs = 10)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = qMax(m_longest, now - m_last - m_timer.interval());
            m_last = now;
            ++m_runs;
        });
        m_clock.start();
        m_timer.start();
    }
    // The longest time the thread kept the watchdog waiting past its interval.
    qint64 longestHoldMs() const { return m_longest; }
    int runs() const { return m_runs; }
    // Waits until the watchdog ran a few more times: whatever held the thread before is measured.
    bool settle()
    {
        const int from = m_runs;
        return QTest::qWaitFor([this, from] { return m_runs > from + 2; }, 10000);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_runs = 0;
};
