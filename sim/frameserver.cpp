/*
 * Accepts loopback connections and passes their requests to handlers chosen by command number.
 * Each socket taken from the listener becomes a FrameConnection; a request that reaches dispatch()
 * is recorded, announced by a signal and then given to its handler, which answers through the
 * connection. The fault settings are only stored here, except Refuse, which closes the listener at
 * once and relies on the port kept by a successful listen() to open it again.
 */
#include "sim/frameserver.h"

#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

bool listenLoopback(QTcpServer &server, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Until setSocketDescriptor() succeeds the descriptor belongs to this function, so a failure
    // in any of the three steps closes it here; afterwards the server owns it.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(fd, 1024) != 0 || !server.setSocketDescriptor(fd)) {
        ::close(fd);
        return false;
    }
    return true;
}

void resumeAcceptingAfterErrors(QTcpServer &server)
{
    constexpr int retryMs = 20;
    QObject::connect(&server, &QTcpServer::acceptError, &server, [&server](QAbstractSocket::SocketError) {
        QTimer::singleShot(retryMs, &server, [&server] { server.resumeAccepting(); });
    });
}

FrameServer::FrameServer(FrameKind kind, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FrameServer::onNewConnection);
    resumeAcceptingAfterErrors(m_server);
}

bool FrameServer::listen(quint16 port)
{
    if (!listenLoopback(m_server, port))
        return false;
    // Port 0 has become a real port by now; keeping that number lets applyRefusal() reopen the
    // listener where clients expect it.
    m_port = m_server.serverPort();
    return true;
}

void FrameServer::setHandler(quint8 commandId, Handler handler)
{
    m_handlers.insert(commandId, std::move(handler));
}

void FrameServer::removeHandler(quint8 commandId)
{
    m_handlers.remove(commandId);
}

void FrameServer::setFault(Fault fault, int commandId, int delayMs)
{
    m_fault = fault;
    m_faultCommand = commandId;
    m_faultDelayMs = delayMs;
    applyRefusal(fault == Fault::Refuse);
}

void FrameServer::clearFault()
{
    setFault(Fault::None);
}

Fault FrameServer::faultFor(quint8 commandId) const
{
    // A negative m_faultCommand matches every command; with 130 set, command 129 gets None.
    if (m_faultCommand >= 0 && m_faultCommand != commandId)
        return Fault::None;
    return m_fault;
}

void FrameServer::applyRefusal(bool refuse)
{
    // Refusal closes the listener, so connecting fails at once; lifting it listens again on the
    // same port, which the clients still have configured.
    if (refuse && m_server.isListening())
        m_server.close();
    else if (!refuse && !m_server.isListening() && m_port != 0)
        listenLoopback(m_server, m_port);
}

void FrameServer::setBodyRedacted(quint8 commandId)
{
    m_redacted.insert(commandId);
}

QList<FrameConnection *> FrameServer::connections() const
{
    return findChildren<FrameConnection *>(QString(), Qt::FindDirectChildrenOnly);
}

void FrameServer::releaseSplitPiece()
{
    for (FrameConnection *connection : connections())
        connection->writeNextPiece();
}

void FrameServer::onNewConnection()
{
    // One newConnection signal can stand for several waiting sockets, so the queue is drained.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_acceptedCount;
        new FrameConnection(this, socket);
    }
}

void FrameServer::dispatch(FrameConnection *connection, const RequestFrame &request)
{
    // Only the stored copy loses its body; the signal and the handler still get the full request.
    if (m_redacted.contains(request.commandId)) {
        RequestFrame kept = request;
        kept.body.clear();
        m_received.append(kept);
    } else {
        m_received.append(request);
    }
    emit requestReceived(connection, request);
    const auto handler = m_handlers.constFind(request.commandId);
    if (handler == m_handlers.constEnd()) {
        qInfo("sim: no handler for command %u (%d body bytes)", request.commandId,
              int(request.body.size()));
        emit unhandledRequest(request.commandId);
        return;
    }
    (*handler)(connection, request);
}

} // namespace sim
