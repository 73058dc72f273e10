#pragma once

#include <QMutex>
#include <QObject>
#include <QSet>
#include <deque>
#include <functional>

// Bounds the command connections open at once in the process. A burst of requests (hundreds of
// cancels, every account's queries) opened a connection each and ran out of descriptors, failing
// requests and everything else that needed one; past the bound a request waits its turn and opens
// when another connection closes. Thread-safe: connections open and close on many threads.
class MRVConnectionGate
{
public:
    static constexpr int defaultLimit = 64;

    static MRVConnectionGate &instance();

    // Asks a place for the connection of owner. True: it has one now, and the caller opens at once.
    // False: it waits, and open runs later on owner's thread once it has one.
    bool enter(QObject *owner, std::function<void()> open);
    // The connection of owner closed, or owner goes: its place is freed for the next one waiting,
    // or its wait ends. Nothing for an owner that neither holds nor waits.
    void leave(QObject *owner);

    int openNow() const;
    int waitingNow() const;
    int limit() const;
    // Tests shorten the bound to see the queue at work.
    void setLimit(int limit);

private:
    struct Waiting
    {
        QObject *owner = nullptr;
        std::function<void()> open;
    };
    // Under m_mutex: hands free places to the first waiting owners. Their open is posted while the
    // lock is held, so that an owner cannot be destroyed in between: its destructor leaves first.
    void grantLocked();

    mutable QMutex m_mutex;
    int m_limit = defaultLimit;
    QSet<QObject *> m_holders;
    std::deque<Waiting> m_waiting;
};
