/*
 * Runs polls on a worker thread: the timer ticks in the poller's own thread, each tick is queued
 * to the worker, and its result signal is queued back. The first poll comes one full interval
 * after start().
 */
#include "manager/timecondorder/mrvtimecondorderpoller.h"

#include "manager/timecondorder/mrvtimecondorderpollworker.h"

namespace {
const int kPollIntervalMs = 6000;
}

MRVTimeCondOrderPoller::MRVTimeCondOrderPoller(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<QList<MRVTimeCondOrderRule>>("QList<MRVTimeCondOrderRule>");
    m_thread.setObjectName(QStringLiteral("timecondpoll"));
    m_worker = new MRVTimeCondOrderPollWorker();
    m_worker->moveToThread(&m_thread);
    // The worker has no parent, as moveToThread() requires, so this connection frees it.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(&m_timer, &QTimer::timeout, m_worker, &MRVTimeCondOrderPollWorker::slotPoll, Qt::QueuedConnection);
    connect(m_worker, &MRVTimeCondOrderPollWorker::signalTriggered, this,
            &MRVTimeCondOrderPoller::signalTriggered, Qt::QueuedConnection);
    m_timer.setInterval(kPollIntervalMs);
    m_thread.start();
}

MRVTimeCondOrderPoller::~MRVTimeCondOrderPoller()
{
    m_timer.stop();
    m_thread.quit();
    // Destroying a QThread that still runs is fatal.
    m_thread.wait();
}

void MRVTimeCondOrderPoller::start()
{
    m_timer.start();
}

void MRVTimeCondOrderPoller::stop()
{
    m_timer.stop();
}
