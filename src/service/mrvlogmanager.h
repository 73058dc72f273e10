#pragma once

#include "model/mrvlogmanagerdata.h"
#include "util/mrvhttpresult.h"

#include <concurrentqueue/blockingconcurrentqueue.h>

#include <QThread>

// Carries the messages meant for the user (level and text) from any thread to the in-app log view:
// callers queue items without waiting, the manager's own thread takes them and emits logReceived for
// each. The lock-free queue keeps each calling thread's items in order, not the order between threads. One instance for the process, created and started on first use, never deleted.
class MRVLogManager : public QThread
{
    Q_OBJECT
public:
    static MRVLogManager *getInstance();

    void addLog(int level, const QString &text);
    // False only when the queue cannot grow.
    bool addLogData(const MRVLogManagerData &data);
    // For the loads at login: a failed user-centre read of what (e.g. 风控规则) is logged at the
    // error level, so that an empty list after a failure is not taken for "none". True on success.
    bool reportFailedRead(const MRVHttpResult &result, const QString &what);
    // The thread ends after the items queued before this one; later items are never emitted.
    void requestQuit();

signals:
    void logReceived(MRVLogManagerData logdata);

protected:
    void run() override;

private:
    MRVLogManager();

    moodycamel::BlockingConcurrentQueue<MRVLogManagerData> m_queue{192};
};
