/*
 * Counts the connections open to each peer and queues the owners that find no place. A place taken
 * in enter is held until leave, which passes it to the longest-waiting owner of that peer. The
 * holder, waiter and peer tables change together under one mutex, so an owner is in at most one of
 * the first two.
 */
#include "connector/mrvconnectiongate.h"

#include <QMutexLocker>

#include <algorithm>

MRVConnectionGate &MRVConnectionGate::instance()
{
    // Never freed: a connection that ends on its own thread after main returned still leaves it.
    static auto *gate = new MRVConnectionGate;
    return *gate;
}

QString MRVConnectionGate::peerKey(const QString &host, int port)
{
    // " Host " with port 80 gives "host:80", so spellings differing in case or outer spaces share
    // places; a name and its numeric address do not.
    return host.trimmed().toLower() + QLatin1Char(':') + QString::number(port);
}

bool MRVConnectionGate::enter(QObject *owner, const QString &peer, std::function<void()> open)
{
    QMutexLocker lock(&m_mutex);
    // One place per owner: a holder opens on the place it has, a waiting owner keeps its turn.
    if (m_holders.contains(owner))
        return true;
    if (m_waiters.contains(owner))
        return false;
    Peer &p = m_peers[peer];
    if (p.open < m_limit && p.waiting.empty()) {
        ++p.open;
        m_holders.insert(owner, peer);
        return true;
    }
    p.waiting.push_back({owner, std::move(open)});
    m_waiters.insert(owner, peer);
    return false;
}

void MRVConnectionGate::leave(QObject *owner)
{
    QMutexLocker lock(&m_mutex);
    const auto held = m_holders.find(owner);
    if (held == m_holders.end()) {
        const QString peer = m_waiters.take(owner);
        const auto it = m_peers.find(peer);
        // An owner that was not waiting yields a null key, which peerKey never produces.
        if (peer.isNull() || it == m_peers.end())
            return;
        std::deque<Waiting> &w = it->waiting;
        w.erase(std::remove_if(w.begin(), w.end(), [owner](const Waiting &x) { return x.owner == owner; }), w.end());
        if (it->open == 0 && w.empty())
            m_peers.erase(it);
        return;
    }
    // Copied because erasing the entry invalidates the reference.
    const QString peer = held.value();
    m_holders.erase(held);
    const auto it = m_peers.find(peer);
    if (it == m_peers.end())
        return;
    --it->open;
    grantLocked(peer, *it);
    if (it->open == 0 && it->waiting.empty())
        m_peers.erase(it);
}

void MRVConnectionGate::grantLocked(const QString &key, Peer &peer)
{
    while (peer.open < m_limit && !peer.waiting.empty()) {
        Waiting next = std::move(peer.waiting.front());
        peer.waiting.pop_front();
        m_waiters.remove(next.owner);
        ++peer.open;
        m_holders.insert(next.owner, key);
        // Queued, so open runs after the lock is released; run here, an open that calls leave
        // would deadlock on this non-recursive mutex.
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
    return m_waiters.size();
}

int MRVConnectionGate::openNow(const QString &peer) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_peers.constFind(peer);
    return it == m_peers.constEnd() ? 0 : it->open;
}

int MRVConnectionGate::waitingNow(const QString &peer) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_peers.constFind(peer);
    return it == m_peers.constEnd() ? 0 : int(it->waiting.size());
}

int MRVConnectionGate::limit() const
{
    QMutexLocker lock(&m_mutex);
    return m_limit;
}

void MRVConnectionGate::setLimit(int limit)
{
    QMutexLocker lock(&m_mutex);
    // Lowering the limit closes nothing: with 5 open and a new limit of 2, waiters advance only
    // once 1 is left.
    m_limit = std::max(1, limit);
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it)
        grantLocked(it.key(), *it);
}
