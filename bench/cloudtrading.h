#pragma once

// The cloud trading road as the benchmarks use it: the simulated trade server with 300 accounts and
// a 64-byte echo server on a thread of their own, the trader manager logged in to the first 100 of
// them (to all 300 for the benchmarks at 300 accounts), and a probe of the calling thread's stalls.
// One set-up per process: the trader manager is a singleton.
#include "eventloopprobe.h"
#include "model/mrvhttpaccount.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <functional>

namespace sim {
class SimPeers;
class TradeAccounts;
class TradeServer;
}

namespace benchcloud {

constexpr int maxAccounts = 100;
// The accounts the trade server knows: the benchmarks at a user's full size log in all of them.
constexpr int serverAccounts = 300;
// The trader id of cloud account i (0 to maxAccounts - 1).
constexpr int firstAccountId = 10000;

// The application, made once with logging off (log lines would be the measurement): a QApplication
// on the offscreen platform unless one exists.
QCoreApplication *app();

// The kernel name of the peers' thread (see threadsCpuNs).
constexpr const char *peersThreadName = "benchPeers";

class Peers : public QThread
{
public:
    ~Peers() override;
    void startPeers();
    // Runs f on the peers' thread and waits for it: the trade server's books and the quote server
    // (which serves nothing until a market is put on it) live there.
    void onPeers(const std::function<void(sim::SimPeers &, sim::TradeAccounts &)> &f);
    quint16 tradePort = 0;
    quint16 quotePort = 0;
    quint16 echoPort = 0;
    // Lives on this thread; connect to its signals directly.
    sim::TradeServer *tradeServer = nullptr;

protected:
    void run() override;

private:
    QSemaphore m_ready;
    QObject *m_context = nullptr;
    sim::SimPeers *m_peers = nullptr;
    sim::TradeAccounts *m_accounts = nullptr;
};

// The first count cloud accounts the trade server knows, as the user centre lists them.
QList<MRVHttpAccount> cloudAccounts(int count = maxAccounts);
// Starts the peers and logs the trader manager in to the first max(accounts, maxAccounts) accounts;
// false when it failed.
bool setUpTrading(int accounts = maxAccounts);
// Stops the traders of the accounts after the first maxAccounts and waits until they are stopped,
// so that benchmarks after one at 300 accounts run beside the set-up's 100 alone.
bool stopExtraTraders();
// Calls stopExtraTraders at the end of a benchmark of more than maxAccounts accounts.
struct ExtraTradersStopped
{
    explicit ExtraTradersStopped(int accounts)
        : stop(accounts > maxAccounts)
    {
    }
    ~ExtraTradersStopped()
    {
        if (stop)
            stopExtraTraders();
    }
    bool stop;
};
// Stops the accounts' traders and waits in an event loop for the manager's answer; false when it
// reports a failure or does not answer within a minute.
bool stopTraders(const QList<MRVHttpAccount> &accounts);
// Waits until no command exchange is left in the process; false after a minute.
bool commandExchangesEnded();
// The trade server of the set-up, or null before it.
sim::TradeServer *tradeServer();
// The peers of the set-up, or null before it.
Peers *tradingPeers();

// Measures the longest gap between the ticks of a 1 ms timer on the calling thread, and the CPU
// time the thread used within that gap (near the gap: the thread was busy; far below: it waited
// or was not scheduled). worstOwn: the longest gap less the time the thread spent in it runnable but
// waiting for a CPU (its run-queue wait, from the kernel): what the thread itself did away from its
// events, running or asleep, without the machine's load; equal to the gap where the kernel does not
// report the wait.
struct StallProbe
{
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 lastCpu = 0;
    qint64 lastWait = 0;
    qint64 worst = 0;
    qint64 worstCpu = 0;
    qint64 worstOwn = 0;
    RunQueueWait runQueue;
    StallProbe()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            const qint64 wait = runQueue.ns();
            if (now - last > worst) {
                worst = now - last;
                worstCpu = cpu - lastCpu;
            }
            const qint64 own = wait < 0 || lastWait < 0 ? now - last : now - last - (wait - lastWait);
            worstOwn = std::max(worstOwn, own);
            last = now;
            lastCpu = cpu;
            lastWait = wait;
        });
        clock.start();
        timer.start();
    }
    void reset()
    {
        last = clock.nsecsElapsed();
        lastCpu = threadCpuNs();
        lastWait = runQueue.ns();
        worst = 0;
        worstCpu = 0;
        worstOwn = 0;
    }
    static qint64 threadCpuNs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
};

} // namespace benchcloud
