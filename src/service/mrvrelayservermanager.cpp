/*
 * Keeps one list of relay servers behind a mutex, so one thread can replace it while another looks
 * a server up; readers get copies, not references into the list.
 */
#include "service/mrvrelayservermanager.h"

#include <QMutexLocker>

MRVRelayServerManager *MRVRelayServerManager::instance()
{
    static MRVRelayServerManager manager;
    return &manager;
}

void MRVRelayServerManager::setRelayServers(const QList<MRVHttpRelayServer> &servers)
{
    QMutexLocker lock(&m_mutex);
    m_servers = servers;
}

void MRVRelayServerManager::clear()
{
    QMutexLocker lock(&m_mutex);
    m_servers.clear();
}

QList<MRVHttpRelayServer> MRVRelayServerManager::getRelayServers() const
{
    QMutexLocker lock(&m_mutex);
    return m_servers;
}

MRVHttpRelayServer MRVRelayServerManager::getRelayServer(qint64 id, bool *found) const
{
    // Held until the returned record is copied, so a replacement meanwhile cannot pull it away.
    QMutexLocker lock(&m_mutex);
    for (const MRVHttpRelayServer &s : m_servers) {
        if (s.id == id) {
            if (found)
                *found = true;
            return s;
        }
    }
    if (found)
        *found = false;
    return MRVHttpRelayServer();
}
