#pragma once

#include "sim/frameconnection.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QObject>
#include <QTcpServer>
#include <functional>

namespace sim {

// Listens on 127.0.0.1 (port 0: any free port). QTcpServer's own listen uses a backlog of 50; a
// fan-out of a hundred simultaneous command connections overflows it and the kernel retries the
// dropped connects a second later, so the socket is made here with a backlog such bursts fit in.
bool listenLoopback(QTcpServer &server, quint16 port);

// Out of descriptors for an accept (in tests the clients' ends live in the same process, and the
// ends of closed connections wait for this thread to let them go), QTcpServer stops accepting for
// good and every later connect waits in the backlog unanswered: a server takes up accepting again
// shortly after, as a real one does. Call once per server.
void resumeAcceptingAfterErrors(QTcpServer &server);

// A loopback TCP server that cuts request frames and hands each to the handler registered for its
// command. It logs command ids and lengths only, never a body: bodies carry passwords.
class FrameServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(FrameConnection *, const RequestFrame &)>;

    // Output a connection may hold unsent before the server drops it: far above the largest
    // reply, reached only by a client that stops reading.
    static constexpr qint64 defaultMaxUnsentBytes = 64 * 1024 * 1024;

    explicit FrameServer(FrameKind kind, QObject *parent = nullptr);

    // Listens on 127.0.0.1; port 0 picks a free port, read back with port().
    bool listen(quint16 port = 0);
    quint16 port() const { return m_port; }
    FrameKind kind() const { return m_kind; }

    void setHandler(quint8 commandId, Handler handler);
    void removeHandler(quint8 commandId);

    // A fault applies to the answers of one command, or of all commands with commandId -1.
    void setFault(Fault fault, int commandId = -1, int delayMs = 0);
    void clearFault();
    Fault faultFor(quint8 commandId) const;
    int faultDelayMs() const { return m_faultDelayMs; }

    // Requests of this command are kept in receivedRequests() without their body: a body that
    // carries a password must not stay in the server's memory.
    void setBodyRedacted(quint8 commandId);

    // With stepping on, the pieces of a split frame after the first wait for releaseSplitPiece
    // instead of following at their own pace, so a test knows which piece a read holds.
    void setSplitStepping(bool on) { m_splitStepping = on; }
    bool splitStepping() const { return m_splitStepping; }
    void releaseSplitPiece();

    void setMaxUnsentBytes(qint64 bytes) { m_maxUnsentBytes = bytes; }
    qint64 maxUnsentBytes() const { return m_maxUnsentBytes; }

    QList<FrameConnection *> connections() const;
    int acceptedCount() const { return m_acceptedCount; }
    QList<RequestFrame> receivedRequests() const { return m_received; }
    void clearReceivedRequests() { m_received.clear(); }

signals:
    void requestReceived(sim::FrameConnection *connection, const sim::RequestFrame &request);
    void unhandledRequest(quint8 commandId);

private:
    friend class FrameConnection;
    void onNewConnection();
    void dispatch(FrameConnection *connection, const RequestFrame &request);
    void applyRefusal(bool refuse);

    FrameKind m_kind;
    QTcpServer m_server;
    quint16 m_port = 0;
    QHash<quint8, Handler> m_handlers;
    Fault m_fault = Fault::None;
    int m_faultCommand = -1;
    int m_faultDelayMs = 0;
    int m_acceptedCount = 0;
    QList<RequestFrame> m_received;
    QSet<quint8> m_redacted;
    qint64 m_maxUnsentBytes = defaultMaxUnsentBytes;
    bool m_splitStepping = false;
};

} // namespace sim
