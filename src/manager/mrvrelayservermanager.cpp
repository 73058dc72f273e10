/*
 * Holds relay servers by id under a mutex. Setting a list replaces the whole set, the last entry
 * winning for a repeated id; lookups return copies, which later replacements do not touch.
 */
#include "manager/mrvrelayservermanager.h"

#include <QMutexLocker>

MRVRelayServerManager *MRVRelayServerManager::instance()
{
    static MRVRelayServerManager manager;
    return &manager;
}

void MRVRelayServerManager::setRelayServers(const QList<MRVHttpRelayServer> &servers)
{
    QMutexLocker lock(&m_mutex);
    m_servers.clear();
    for (const MRVHttpRelayServer &s : servers)
        m_servers.insert(s.id, s);
}

MRVHttpRelayServer MRVRelayServerManager::getRelayServer(qint64 id, bool *found) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_servers.constFind(id);
    // The caller may pass null for found.
    if (found)
        *found = it != m_servers.constEnd();
    return it == m_servers.constEnd() ? MRVHttpRelayServer() : *it;
}
