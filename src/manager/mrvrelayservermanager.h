#pragma once

#include "model/mrvhttprelayserver.h"

#include <QHash>
#include <QList>
#include <QMutex>

// The cache of the user centre's relay servers, filled after login; read from any thread.
class MRVRelayServerManager
{
public:
    static MRVRelayServerManager *instance();

    void setRelayServers(const QList<MRVHttpRelayServer> &servers);
    // The cached server with that id and found true; else an empty record and found false.
    MRVHttpRelayServer getRelayServer(qint64 id, bool *found) const;

private:
    MRVRelayServerManager() = default;

    mutable QMutex m_mutex;
    QHash<qint64, MRVHttpRelayServer> m_servers;
};
