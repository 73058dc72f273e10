#pragma once

#include "sim/simpeers.h"

#include <QSemaphore>
#include <QThread>
#include <functional>

// Runs the simulated peers on a thread of their own: the broker-list fetch blocks the calling
// thread, and the peers must keep answering meanwhile.
class SimThread : public QThread
{
public:
    ~SimThread() override
    {
        quit();
        wait();
    }
    // setup runs on the peers' thread once they listen, before startPeers returns.
    void startPeers(std::function<void(sim::SimPeers &)> setup = nullptr)
    {
        m_setup = std::move(setup);
        start();
        m_ready.acquire();
    }
    quint16 tradePort() const { return m_tradePort; }
    quint16 quotePort() const { return m_quotePort; }
    // Runs f on the peers' thread and waits for it.
    void onPeers(const std::function<void(sim::SimPeers &)> &f)
    {
        QMetaObject::invokeMethod(m_context, [this, f] { f(*m_peers); }, Qt::BlockingQueuedConnection);
    }

protected:
    void run() override
    {
        sim::SimPeers peers;
        QObject context;
        peers.start();
        m_peers = &peers;
        m_context = &context;
        m_tradePort = peers.ports().trade;
        m_quotePort = peers.ports().quote;
        if (m_setup)
            m_setup(peers);
        m_ready.release();
        exec();
        m_setup = nullptr; // drops what the setup captured on the peers' thread
        m_peers = nullptr;
    }

private:
    QSemaphore m_ready;
    std::function<void(sim::SimPeers &)> m_setup;
    sim::SimPeers *m_peers = nullptr;
    QObject *m_context = nullptr;
    quint16 m_tradePort = 0;
    quint16 m_quotePort = 0;
};
