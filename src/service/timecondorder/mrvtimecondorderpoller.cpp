/*
 * Drives a periodic poll on a second thread: the owner's timer queues each tick to the worker, and
 * the worker's finds are queued back and passed on as the poller's own signal. The thread starts
 * with the object, but no tick comes before start(). Destruction cuts the result path first, then
 * quits the thread and waits for a bounded time.
 */
#include "service/timecondorder/mrvtimecondorderpoller.h"
#include "platform/threadsignalstack.h"

#include "service/timecondorder/mrvtimecondorderpollworker.h"

#include <easylogging++.h>

namespace {
const int kPollIntervalMs = 6000;
}

MRVTimeCondOrderPoller::MRVTimeCondOrderPoller(QObject *parent)
    : QObject(parent)
{
    // Queued signals copy their arguments between threads, which needs the list type registered
    // under this name.
    qRegisterMetaType<QList<MRVTimeCondOrderRule>>("QList<MRVTimeCondOrderRule>");
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("timecondpoll"));
    m_worker = new MRVTimeCondOrderPollWorker();
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(&m_timer, &QTimer::timeout, m_worker, &MRVTimeCondOrderPollWorker::slotPoll, Qt::QueuedConnection);
    connect(m_worker, &MRVTimeCondOrderPollWorker::signalTriggered, this,
            &MRVTimeCondOrderPoller::signalTriggered, Qt::QueuedConnection);
    m_timer.setInterval(kPollIntervalMs);
    ThreadSignalStack::armOnStart(m_thread);
    m_thread->start();
}

MRVTimeCondOrderPoller::~MRVTimeCondOrderPoller()
{
    m_timer.stop();
    // Nothing the worker still finds reaches the poller.
    disconnect(m_worker, nullptr, this, nullptr);
    // Quitting the thread also ends the local event loop a poll in flight waits in.
    m_thread->quit();
    if (m_thread->wait(endWaitMs)) {
        delete m_thread;
        return;
    }
    LOG(WARNING) << "time-condition poll thread still busy at its end; it finishes on its own";
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    // The thread may finish between the timed-out wait and the connect, and the signal would then
    // be missed.
    if (m_thread->isFinished())
        m_thread->deleteLater();
}

void MRVTimeCondOrderPoller::start()
{
    m_timer.start();
}

void MRVTimeCondOrderPoller::stop()
{
    m_timer.stop();
}
