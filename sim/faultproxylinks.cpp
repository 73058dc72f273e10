/*
 * Carries each accepted client over a second socket to the peer and spoils the traffic on the way.
 * The read handlers cut incoming bytes into messages, apply the faults that drop, cut or delay
 * them, and queue the rest as segments with a due time; the pump later writes what is due,
 * applying the rate, resets and silence. All of it runs on one thread, so links need no lock,
 * while the owner's faults and counters do. Ending a link only marks it, and removeEnded()
 * destroys it once no loop is walking the list.
 */
#include "sim/faultproxylinks.h"

#include "sim/frameserver.h"

#include <QMutexLocker>
#include <QTcpSocket>

#include <algorithm>
#include <deque>
#include <sys/socket.h>

namespace sim {

namespace {
constexpr int pumpMs = 5;
} // namespace

struct FaultProxyLinks::Link
{
    QTcpSocket *client = nullptr;
    QTcpSocket *peer = nullptr; // null for a connection left silent from its accept
    QByteArray fromClient;      // the start of a message not yet whole
    QByteArray fromPeer;
    QHash<int, int> waiting; // the client's requests not yet answered, by kind
    std::deque<Segment> up;
    std::deque<Segment> down;
    bool peerConnected = false;
    bool silent = false;
    bool peerClosed = false;   // the peer ended: the client ends once the queue is out
    bool clientClosed = false; // the client ended: the peer ends once the queue is out
    bool cut = false;          // a reset is queued: nothing more is read from the peer
    bool ended = false;
    qint64 lastPump = 0;
    // Bytes the rate allows to be written to the client now. It is fractional so that slow rates
    // add up: 100 bytes per second earn 0.5 in a 5 ms tick, hence one byte every second tick.
    double budget = 0;
};

FaultProxyLinks::FaultProxyLinks(FaultProxy *owner)
    : m_owner(owner)
    , m_server(this)
    , m_pump(this)
{
    m_clock.start();
    m_pump.setInterval(pumpMs);
    m_pump.setTimerType(Qt::PreciseTimer);
    connect(&m_pump, &QTimer::timeout, this, &FaultProxyLinks::pump);
    connect(&m_server, &QTcpServer::newConnection, this, &FaultProxyLinks::onNewConnection);
    resumeAcceptingAfterErrors(m_server);
}

FaultProxyLinks::~FaultProxyLinks()
{
    for (const auto &link : m_links) {
        for (QTcpSocket *s : {link->client, link->peer}) {
            if (s) {
                // Disconnected first, since abort() can emit disconnected and run a handler that
                // restarts the pump of an object being destroyed.
                s->disconnect(this);
                s->abort();
                delete s;
            }
        }
    }
}

bool FaultProxyLinks::listen(quint16 peerPort, quint16 port)
{
    m_peerPort = peerPort;
    if (!listenLoopback(m_server, port))
        return false;
    // Kept because port 0 lets the system choose, and a listener reopened after a refusal must
    // come back on the same port. The call below then applies a refusal that was set before
    // listening.
    m_port = m_server.serverPort();
    faultsChanged();
    return true;
}

void FaultProxyLinks::faultsChanged()
{
    if (m_port == 0)
        return;
    const bool refuse = m_owner->faults().refuse;
    if (refuse && m_server.isListening())
        m_server.close();
    else if (!refuse && !m_server.isListening())
        listenLoopback(m_server, m_port);
    // Looser faults, such as a lifted rate, can free what is queued. Segments keep the due time
    // they were given, so a lifted delay helps later messages only.
    schedulePump();
}

void FaultProxyLinks::resetAll()
{
    for (const auto &link : m_links) {
        if (!link->ended)
            reset(link.get());
    }
    removeEnded();
}

void FaultProxyLinks::onNewConnection()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        client->setParent(nullptr);
        const FaultProxy::Faults faults = m_owner->faults();
        {
            QMutexLocker lock(&m_owner->m_mutex);
            ++m_owner->m_accepted;
        }
        auto link = std::make_unique<Link>();
        // The handlers below hold this raw pointer. It stays valid when the vector grows, because
        // the vector moves the unique_ptr and not the Link, and end() disconnects the sockets
        // before the Link goes.
        Link *l = link.get();
        l->client = client;
        l->lastPump = m_clock.elapsed();
        connect(client, &QTcpSocket::readyRead, this, [this, l] { readClient(l); });
        connect(client, &QTcpSocket::disconnected, this, [this, l] {
            l->clientClosed = true;
            schedulePump();
        });
        if (faults.silentAfterAccept) {
            l->silent = true;
        } else {
            l->peer = new QTcpSocket;
            connect(l->peer, &QTcpSocket::connected, this, [this, l] {
                l->peerConnected = true;
                schedulePump();
            });
            connect(l->peer, &QTcpSocket::readyRead, this, [this, l] { readPeer(l); });
            connect(l->peer, &QTcpSocket::disconnected, this, [this, l] {
                l->peerClosed = true;
                schedulePump();
            });
            // A connect that fails emits no disconnected signal, so the error has to mark the peer
            // as closed too.
            connect(l->peer, &QTcpSocket::errorOccurred, this, [this, l](QAbstractSocket::SocketError) {
                l->peerClosed = true;
                schedulePump();
            });
            l->peer->connectToHost(QStringLiteral("127.0.0.1"), m_peerPort);
        }
        m_links.push_back(std::move(link));
        QMutexLocker lock(&m_owner->m_mutex);
        m_owner->m_open = int(m_links.size());
    }
}

void FaultProxyLinks::readClient(Link *link)
{
    const QByteArray bytes = link->client->readAll();
    if (link->silent || link->ended)
        return;
    const FaultProxy::Faults faults = m_owner->faults();
    const FaultProxy::Wire wire = m_owner->wire();
    link->fromClient += bytes;
    const qint64 now = m_clock.elapsed();
    // Never due before the message queued last, so order holds when a delay shrinks: with one
    // message due at 1500, another read at 1100 without delay is also due at 1500.
    const qint64 due = std::max(now + faults.delayUpMs, link->up.empty() ? 0 : link->up.back().due);
    for (;;) {
        qint64 length = FaultProxy::messageLength(wire, true, link->fromClient);
        if (length < 0)
            length = link->fromClient.size(); // out of step: forwarded as it is
        if (length == 0 || link->fromClient.size() < length || link->fromClient.isEmpty())
            break;
        Segment s;
        s.due = due;
        s.bytes = link->fromClient.left(int(length));
        s.kind = FaultProxy::kindOf(wire, true, s.bytes);
        // Counted on reading, before the peer can have seen the request, so its reply finds the
        // entry.
        ++link->waiting[s.kind];
        link->fromClient.remove(0, int(length));
        link->up.push_back(std::move(s));
    }
    schedulePump();
}

void FaultProxyLinks::readPeer(Link *link)
{
    const QByteArray bytes = link->peer->readAll();
    if (link->silent || link->ended || link->cut)
        return;
    const FaultProxy::Faults faults = m_owner->faults();
    const FaultProxy::Wire wire = m_owner->wire();
    link->fromPeer += bytes;
    const qint64 now = m_clock.elapsed();
    qint64 due = std::max(now + faults.delayDownMs, link->down.empty() ? 0 : link->down.back().due);
    for (;;) {
        qint64 length = FaultProxy::messageLength(wire, false, link->fromPeer);
        if (length < 0)
            length = link->fromPeer.size();
        if (length == 0 || link->fromPeer.size() < length || link->fromPeer.isEmpty())
            break;
        const QByteArray message = link->fromPeer.left(int(length));
        link->fromPeer.remove(0, int(length));
        const int kind = FaultProxy::kindOf(wire, false, message);
        {
            QMutexLocker lock(&m_owner->m_mutex);
            ++m_owner->m_replied[kind];
        }
        // Asked before the hold test, so that a held reply still uses up its request and a later
        // push of the same opcode is not taken for a reply.
        const bool reply = FaultProxy::isReply(wire, kind, link->waiting);
        if ((reply ? faults.heldKinds : faults.heldPushKinds).contains(kind))
            continue;
        if ((reply && faults.resetAtKind == kind) || faults.resetAtKind == FaultProxy::anyKind) {
            Segment s;
            s.due = due;
            // Half rounded down, but at least one byte: 9 bytes give 4, and 1 gives 1. Segments
            // queued earlier still go out before the reset.
            s.bytes = message.left(qMax(1, message.size() / 2));
            s.kind = kind;
            s.resetAfter = true;
            link->down.push_back(std::move(s));
            link->cut = true;
            break;
        }
        const int piece = faults.pieceBytes > 0 ? faults.pieceBytes : int(message.size());
        // With pieces of 3, a 7-byte message becomes 3, 3 and 1 bytes due 0, 5 and 10 ms on, and
        // the next message of this read starts at 15. Only the last piece carries the silence, so
        // the client gets the whole reply first.
        for (int at = 0; at < message.size(); at += piece) {
            Segment s;
            s.due = due;
            s.bytes = message.mid(at, piece);
            s.kind = kind;
            s.silentAfter = reply && faults.silentAfterKind == kind && at + piece >= message.size();
            link->down.push_back(std::move(s));
            if (faults.pieceBytes > 0)
                due += FaultProxy::pieceGapMs;
        }
    }
    schedulePump();
}

void FaultProxyLinks::schedulePump()
{
    // The timer serves segments due later. The extra pump is queued, not called directly, because
    // socket handlers can fire inside pumpLink(), where a nested pump could destroy the link in
    // use.
    if (!m_pump.isActive())
        m_pump.start();
    // A piece due now goes out without waiting for the next tick.
    QMetaObject::invokeMethod(this, [this] { pump(); }, Qt::QueuedConnection);
}

void FaultProxyLinks::pump()
{
    const qint64 now = m_clock.elapsed();
    for (const auto &link : m_links) {
        if (!link->ended)
            pumpLink(link.get(), now);
    }
    removeEnded();
    // The timer runs on while segments wait or a close is still to be carried out. A silent link
    // whose peer closed does not count, as it may stay open indefinitely.
    const bool busy = std::any_of(m_links.cbegin(), m_links.cend(), [](const auto &l) {
        if (!l->up.empty() || !l->down.empty() || l->clientClosed)
            return true;
        return !l->silent && l->peerClosed;
    });
    if (!busy)
        m_pump.stop();
}

void FaultProxyLinks::pumpLink(Link *link, qint64 now)
{
    const FaultProxy::Faults faults = m_owner->faults();
    if (link->silent) {
        link->up.clear();
        link->down.clear();
        // Half-open: a peer that ends is not told on; only the client's own close ends it.
        if (link->clientClosed)
            end(link);
        return;
    }
    // Requests read before the peer's connection stands wait here. Due times never decrease along
    // a queue, so testing the front is enough.
    while (link->peerConnected && !link->up.empty() && link->up.front().due <= now) {
        const Segment s = link->up.front();
        link->up.pop_front();
        link->peer->write(s.bytes);
        QMutexLocker lock(&m_owner->m_mutex);
        ++m_owner->m_forwarded[s.kind];
    }
    // At 2000 bytes per second a 5 ms tick earns 10 bytes. The cap of one second's worth keeps an
    // idle link from saving up a larger burst.
    if (faults.bytesPerSecond > 0)
        link->budget = std::min(link->budget + double(faults.bytesPerSecond) * double(now - link->lastPump) / 1000.0,
                                double(qMax(faults.bytesPerSecond, 1)));
    link->lastPump = now;
    while (!link->down.empty() && link->down.front().due <= now) {
        Segment &s = link->down.front();
        if (faults.bytesPerSecond > 0) {
            const int room = int(link->budget);
            if (room <= 0)
                break;
            // The unsent rest stays at the front with its flags, so a reset or silence waits for
            // the segment's last byte.
            if (room < s.bytes.size()) {
                link->client->write(s.bytes.constData(), room);
                s.bytes.remove(0, room);
                link->budget -= room;
                break;
            }
            link->budget -= s.bytes.size();
        }
        link->client->write(s.bytes);
        link->client->flush();
        // Copied out because s refers to the element that pop_front() destroys.
        const bool resetAfter = s.resetAfter;
        const bool silentAfter = s.silentAfter;
        link->down.pop_front();
        if (resetAfter) {
            reset(link);
            return;
        }
        if (silentAfter) {
            link->silent = true;
            link->up.clear();
            link->down.clear();
            return;
        }
    }
    // Requests still queued reach the peer at their due time before the link ends; replies still
    // queued are dropped.
    if (link->clientClosed && link->up.empty()) {
        end(link);
        return;
    }
    if (link->peerClosed && link->down.empty() && link->fromPeer.isEmpty()) {
        link->client->disconnectFromHost();
        if (link->client->state() == QAbstractSocket::UnconnectedState)
            end(link);
        else
            link->peerClosed = false; // the client's close ends the link now
        // end() above sets the peer to null, hence the test.
        if (link->peer && link->peer->state() != QAbstractSocket::UnconnectedState)
            link->peer->abort();
    }
}

void FaultProxyLinks::reset(Link *link)
{
    // A zero linger turns the close into a reset: the client reads an error, not an orderly end.
    const qintptr fd = link->client->socketDescriptor();
    if (fd >= 0) {
        const linger off{1, 0};
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &off, sizeof off);
    }
    link->client->abort();
    end(link);
}

void FaultProxyLinks::end(Link *link)
{
    if (link->ended)
        return;
    link->ended = true;
    for (QTcpSocket *s : {link->client, link->peer}) {
        if (!s)
            continue;
        // Disconnected before abort(), so no handler runs for an ended link. The pointers are then
        // cleared, so the destructor skips these sockets and deleteLater() alone frees them.
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
    link->client = nullptr;
    link->peer = nullptr;
}

void FaultProxyLinks::removeEnded()
{
    // This destroys the Link objects, so it must run after the loops over m_links, as pump() and
    // resetAll() do.
    m_links.erase(std::remove_if(m_links.begin(), m_links.end(), [](const auto &l) { return l->ended; }),
                  m_links.end());
    QMutexLocker lock(&m_owner->m_mutex);
    m_owner->m_open = int(m_links.size());
}

} // namespace sim
