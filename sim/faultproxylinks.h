#pragma once

#include "sim/faultproxy.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <memory>
#include <vector>

class QTcpSocket;

namespace sim {

// The connections a fault proxy carries, on the proxy's own thread: accepts, forwards each way
// through a queue of timed pieces, and applies the proxy's faults to them.
class FaultProxyLinks : public QObject
{
    Q_OBJECT
public:
    explicit FaultProxyLinks(FaultProxy *owner);
    ~FaultProxyLinks() override;

    bool listen(quint16 peerPort, quint16 port);
    quint16 port() const { return m_port; }
    // Takes the owner's new faults: the listener closes for a refusal and opens again after it.
    void faultsChanged();
    void resetAll();

private:
    struct Segment
    {
        qint64 due = 0;
        QByteArray bytes;
        int kind = -1;
        bool resetAfter = false;
        bool silentAfter = false;
    };
    struct Link;

    void onNewConnection();
    void readClient(Link *link);
    void readPeer(Link *link);
    void pump();
    void pumpLink(Link *link, qint64 now);
    void reset(Link *link);
    void end(Link *link);
    void removeEnded();
    void schedulePump();

    FaultProxy *m_owner;
    QTcpServer m_server;
    quint16 m_peerPort = 0;
    quint16 m_port = 0;
    std::vector<std::unique_ptr<Link>> m_links;
    QTimer m_pump;
    QElapsedTimer m_clock;
};

} // namespace sim
