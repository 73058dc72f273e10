#pragma once

#include "model/mrvtimecondorderrule.h"

#include <QList>
#include <QObject>
#include <QThread>
#include <QTimer>

class MRVTimeCondOrderPollWorker;

// Polls the time-condition cache for triggered rules every 6000 ms on a thread of its own, so the
// owner's thread never waits for the user centre. The timer lives with the owner; each tick is
// queued to the worker, whose results come back as a queued signal.
class MRVTimeCondOrderPoller : public QObject
{
    Q_OBJECT
public:
    explicit MRVTimeCondOrderPoller(QObject *parent = nullptr);
    // Stops the timer and ends the thread: a poll in flight ends its wait at once. The close waits
    // for that at most endWaitMs; a thread still busy then (its network layer waiting for this
    // thread) ends on its own and is deleted when it has.
    ~MRVTimeCondOrderPoller() override;

    static constexpr int endWaitMs = 2000;

    void start();
    void stop();
    void setInterval(int ms) { m_timer.setInterval(ms); }
    int interval() const { return m_timer.interval(); }
    bool isActive() const { return m_timer.isActive(); }

signals:
    void signalTriggered(QList<MRVTimeCondOrderRule> timeRules, QList<MRVTimeCondOrderRule> rangeRules);

private:
    QThread *m_thread = nullptr; // on the heap: it may outlive the poller (see the destructor)
    MRVTimeCondOrderPollWorker *m_worker = nullptr; // lives in m_thread, deleted when it ends
    QTimer m_timer;
};
