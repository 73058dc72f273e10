#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>

// Bounds the command connections open at once to each peer (host and port). A burst of requests
// (hundreds of cancels, every account's queries) opened a connection each and ran out of
// descriptors, failing requests and everything else that needed one; past the bound a request
// waits its turn and opens when another connection to the same peer closes. The bound is per peer,
// never one number for the process: a peer that accepts and never answers holds only its own
// places, and an order to a healthy trade server never queues behind a hung quote server.
// Thread-safe: connections open and close on many threads.
class MRVConnectionGate
{
public:
    static constexpr int defaultLimit = 64;

    static MRVConnectionGate &instance();

    // The key of a peer's places.
    static QString peerKey(const QString &host, int port);

    // Asks a place at peer for the connection of owner. True: it has one now, and the caller opens
    // at once. False: it waits, and open runs later on owner's thread once it has one.
    bool enter(QObject *owner, const QString &peer, std::function<void()> open);
    // The connection of owner closed, or owner goes: its place is freed for the next one waiting
    // for the same peer, or its wait ends. Nothing for an owner that neither holds nor waits.
    void leave(QObject *owner);

    int openNow() const;
    int waitingNow() const;
    int openNow(const QString &peer) const;
    int waitingNow(const QString &peer) const;
    // The bound of each peer.
    int limit() const;
    // Tests shorten the bound to see the queue at work.
    void setLimit(int limit);

private:
    struct Waiting
    {
        QObject *owner = nullptr;
        std::function<void()> open;
    };
    struct Peer
    {
        int open = 0;
        std::deque<Waiting> waiting;
    };
    // Under m_mutex: hands the peer's free places to its first waiting owners. Their open is posted
    // while the lock is held, so that an owner cannot be destroyed in between: its destructor
    // leaves first.
    void grantLocked(const QString &key, Peer &peer);

    mutable QMutex m_mutex;
    int m_limit = defaultLimit;
    // Holder -> the peer it holds a place at; waiting owner -> the peer it waits for.
    QHash<QObject *, QString> m_holders;
    QHash<QObject *, QString> m_waiters;
    QHash<QString, Peer> m_peers;
};
