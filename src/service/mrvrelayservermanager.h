#pragma once

#include "model/mrvhttprelayserver.h"

#include <QList>
#include <QMutex>

// The logged-in user's relay servers, replaced after each login and emptied at logout on the GUI
// thread, read from the trader manager's thread when a cloud account connects.
class MRVRelayServerManager
{
public:
    static MRVRelayServerManager *instance();

    void setRelayServers(const QList<MRVHttpRelayServer> &servers);
    void clear();
    QList<MRVHttpRelayServer> getRelayServers() const;
    // The first server with that id and found true; else an empty record and found false. found may
    // be null.
    MRVHttpRelayServer getRelayServer(qint64 id, bool *found) const;

private:
    MRVRelayServerManager() = default;

    mutable QMutex m_mutex;
    QList<MRVHttpRelayServer> m_servers;
};
