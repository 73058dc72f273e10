#include "connector/mrvconnectiongate.h"

#include <QMutexLocker>

#include <algorithm>

MRVConnectionGate &MRVConnectionGate::instance()
{
    static MRVConnectionGate gate;
    return gate;
}

bool MRVConnectionGate::enter(QObject *owner, std::function<void()> open)
{
    QMutexLocker lock(&m_mutex);
    if (m_holders.size() < m_limit && m_waiting.empty()) {
        m_holders.insert(owner);
        return true;
    }
    m_waiting.push_back({owner, std::move(open)});
    return false;
}

void MRVConnectionGate::leave(QObject *owner)
{
    QMutexLocker lock(&m_mutex);
    if (!m_holders.remove(owner)) {
        m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                       [owner](const Waiting &w) { return w.owner == owner; }),
                        m_waiting.end());
        return;
    }
    grantLocked();
}

void MRVConnectionGate::grantLocked()
{
    while (m_holders.size() < m_limit && !m_waiting.empty()) {
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_holders.insert(next.owner);
        QMetaObject::invokeMethod(next.owner, std::move(next.open), Qt::QueuedConnection);
    }
}

int MRVConnectionGate::openNow() const
{
    QMutexLocker lock(&m_mutex);
    return m_holders.size();
}

int MRVConnectionGate::waitingNow() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_waiting.size());
}

int MRVConnectionGate::limit() const
{
    QMutexLocker lock(&m_mutex);
    return m_limit;
}

void MRVConnectionGate::setLimit(int limit)
{
    QMutexLocker lock(&m_mutex);
    m_limit = std::max(1, limit);
    grantLocked();
}
