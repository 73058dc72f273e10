/*
 * Numbers the stops in one rising sequence, so a start can compare its mark with the last stop of
 * its account and of everyone.
 */
#include "util/mrvstopledger.h"

quint64 MRVStopLedger::mark() const
{
    QMutexLocker lock(&m_mutex);
    return m_sequence;
}

void MRVStopLedger::stopped(const QStringList &traderIds)
{
    QMutexLocker lock(&m_mutex);
    ++m_sequence;
    for (const QString &id : traderIds)
        m_stoppedAt.insert(id, m_sequence);
}

void MRVStopLedger::stoppedAll()
{
    QMutexLocker lock(&m_mutex);
    m_allAt = ++m_sequence;
    // Every account's own stop is older than this one now.
    m_stoppedAt.clear();
}

bool MRVStopLedger::stoppedSince(quint64 mark, const QString &traderId) const
{
    QMutexLocker lock(&m_mutex);
    // With mark 4, a stop numbered 5 counts; a start marked 5 afterwards is untouched by it. An
    // account without an entry reads 0, which exceeds no mark.
    return m_allAt > mark || m_stoppedAt.value(traderId, 0) > mark;
}

bool MRVStopLedger::allStoppedSince(quint64 mark) const
{
    QMutexLocker lock(&m_mutex);
    return m_allAt > mark;
}
