// The local trading engine against the simulated counter front: one order from the local manager
// to the front's receipt beside the cloud road's order to the trade server's receipt in the same
// run; 20 local units started and stopped together, watching the GUI thread's stalls and the
// process's threads; and the account table's start-all of the 100 cloud or the 20 local accounts.
#include "cloudtrading.h"

#include "custom/mrvmessagebox.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/localmanager/loctradeprocessunit.h"
#include "manager/mrvaccountcommands.h"
#include "service/mrvlogmanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "quote/mrvinstrumentresolver.h"
#include "service/mrvusermanager.h"
#include "sim/counterfront.h"
#include "sim/counterwire.h"
#include "sim/trademessages.h"
#include "sim/tradeserver.h"
#include "trade/mrvtradermanager.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QEventLoop>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>

using namespace benchcloud;

namespace {

constexpr int localUnits = 20;
constexpr qint64 firstLocalId = 20000;
constexpr qint64 customBrokerId = 9001;
const QString password = QStringLiteral("123456");

QString localUser(int i)
{
    return QStringLiteral("loc%1").arg(i);
}

// The counter front on a thread of its own, with one account per local unit.
class LocalPeers : public QThread
{
public:
    ~LocalPeers() override
    {
        quit();
        wait();
    }
    void startPeers()
    {
        start();
        m_ready.acquire();
    }
    quint16 port = 0;
    sim::CounterFront *front = nullptr; // lives on this thread; connect to its signals directly

protected:
    void run() override
    {
        sim::CounterFront counter;
        QList<sim::CounterAccount> accounts;
        for (int i = 0; i < localUnits; ++i)
            accounts << sim::CounterFront::account(QStringLiteral("9999"), localUser(i), password);
        counter.setAccounts(accounts);
        counter.listen(0);
        port = counter.port();
        front = &counter;
        m_ready.release();
        exec();
        front = nullptr;
    }

private:
    QSemaphore m_ready;
};

MRVHttpAccount localAccount(int i)
{
    MRVHttpAccount a;
    a.id = firstLocalId + i;
    a.localRemoteType = 1;
    a.customBrokerId = customBrokerId;
    a.brokerid = QStringLiteral("9999");
    a.accountName = localUser(i);
    a.accountPassword = password;
    return a;
}

QList<MRVHttpAccount> localAccounts(int count)
{
    QList<MRVHttpAccount> accounts;
    for (int i = 0; i < count; ++i)
        accounts << localAccount(i);
    return accounts;
}

// The local manager pointed at the front through a custom Halvard broker; the program's standard
// environment, with the clock of `environment`.
LocalPeers &localPeers()
{
    static LocalPeers *peers = [] {
        app();
        auto *p = new LocalPeers;
        p->startPeers();
        MRVHttpCustomBroker broker;
        broker.id = customBrokerId;
        broker.brokerId = QStringLiteral("9999");
        broker.serverType = QStringLiteral("DEZ");
        broker.tradeAddress = QStringLiteral("127.0.0.1:%1").arg(p->port);
        MRVUserManager::instance()->setCustomBrokers({broker});
        // The log manager's own thread, started before any thread count is taken.
        MRVLogManager::getInstance();
        return p;
    }();
    return *peers;
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

int confirmedUnits(int count)
{
    int confirmed = 0;
    for (int i = 0; i < count; ++i)
        confirmed += LOCTradeProcessManager::getInstance()->getProcessUnitStatus(QString::number(firstLocalId + i)) == 2;
    return confirmed;
}

int processThreads()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The time of the latest receipt of one request type, taken on the receiving peer's thread.
struct Receipt
{
    QSemaphore arrived;
    std::atomic<qint64> at{0};
    void take()
    {
        at = std::chrono::steady_clock::now().time_since_epoch().count();
        arrived.release();
    }
    // Seconds from start to the receipt; -1 when none came within a second.
    double since(std::chrono::steady_clock::time_point start)
    {
        if (!arrived.tryAcquire(1, 1000))
            return -1;
        const std::chrono::steady_clock::time_point got{std::chrono::steady_clock::duration(at.load())};
        return std::chrono::duration<double>(got - start).count();
    }
};

} // namespace

// Baseline: one cloud order, from MRVTraderManager::reqOrderInsert on this thread to the trade
// server's decoding of it. The completion (after the server's answer) is waited for outside the
// measured time.
static void BM_CloudOrder_ToServerReceipt(benchmark::State &state)
{
    if (!setUpTrading()) {
        state.SkipWithError("trading set-up failed");
        return;
    }
    Receipt receipt;
    QObject context;
    QObject::connect(
        tradeServer(), &sim::TradeServer::requestDecoded, &context,
        [&receipt](quint8 command, qint32) {
            if (command == sim::tradecmd::orderInsert)
                receipt.take();
        },
        Qt::DirectConnection);
    MRVTraderManager *m = MRVTraderManager::getInstance();
    const QString trader = QString::number(firstAccountId);
    for (auto _ : state) {
        // Shared with the completion, which may come after this function has returned (a request
        // without a receipt is left behind).
        const auto completed = std::make_shared<bool>(false);
        const auto start = std::chrono::steady_clock::now();
        m->reqOrderInsert(trader, QStringLiteral("rb2605"), TradeDirectionBuy, TradeOffsetOpen, 3400, 1, 0,
                          TradeOrderLimitPrice, TradeHedgeSpeculation,
                          [completed](MRVBaseCommandResult *) { *completed = true; });
        const double took = receipt.since(start);
        if (took < 0) {
            state.SkipWithError("no receipt");
            break;
        }
        state.SetIterationTime(took);
        waitFor([completed] { return *completed; }, 5000);
    }
}
BENCHMARK(BM_CloudOrder_ToServerReceipt)->Unit(benchmark::kMicrosecond)->UseManualTime();

// One local order, from LOCTradeProcessManager::reqOrderInsert on this thread to the counter
// front's receipt: the unit's queue, its thread, the Halvard adapter and the counter library. The
// unit's clock jumps a second at every reading, so the order pacing never holds an order (the
// holds are the counter's rules, not the engine's cost). The completion is waited for outside the
// measured time. throughPort: the same order through the account port, as the windows send it.
static void localOrderToCounterReceipt(benchmark::State &state, bool throughPort)
{
    LocalPeers &peers = localPeers();
    LOCTradeProcessManager *m = LOCTradeProcessManager::getInstance();
    LOCUnitEnvironment environment = LOCUnitEnvironment::standard();
    environment.nowMs = [] {
        static std::atomic<qint64> clock{1};
        return clock += 1000;
    };
    m->setUnitEnvironment(environment);
    m->setPacing(0, 300);
    const MRVHttpAccount account = localAccount(0);
    const QString trader = QString::number(account.id);
    m->startTrading({account}, nullptr);
    if (!waitFor([] { return confirmedUnits(1) == 1; }, 30000)) {
        state.SkipWithError("local login failed");
        m->stopTrading({account}, nullptr);
        m->setUnitEnvironment(LOCUnitEnvironment::standard());
        return;
    }
    Receipt receipt;
    QObject context;
    QObject::connect(
        peers.front, &sim::CounterFront::requestReceived, &context,
        [&receipt](quint16 type) {
            if (type == counterwire::OrderInsert)
                receipt.take();
        },
        Qt::DirectConnection);
    const MRVInstrumentResolution rb = MRVInstrumentResolver::resolve(QStringLiteral("rb2505"));
    for (auto _ : state) {
        const auto completed = std::make_shared<bool>(false);
        const auto start = std::chrono::steady_clock::now();
        if (throughPort)
            MRVAccountCommands::forRoad(MRVAccountRoad::Local)
                ->insertOrder(trader, rb, TradeDirectionBuy, TradeOffsetOpen, 3400, 1, 0,
                              TradeOrderLimitPrice, TradeHedgeSpeculation, &context,
                              [completed](const MRVAccountCommandResult &) { *completed = true; });
        else
            m->reqOrderInsert(trader, rb, TradeDirectionBuy, TradeOffsetOpen, 3400, 1, 0,
                              TradeOrderLimitPrice, TradeHedgeSpeculation,
                              [completed](LOCTradeCommandBase *) { *completed = true; });
        const double took = receipt.since(start);
        if (took < 0) {
            state.SkipWithError("no receipt");
            break;
        }
        state.SetIterationTime(took);
        waitFor([completed] { return *completed; }, 5000);
    }
    QObject::disconnect(&context, nullptr, nullptr, nullptr);
    m->stopTrading({account}, nullptr);
    waitFor([m, &trader] { return m->getProcessUnit(trader)->isFinished(); }, 5000);
    m->setUnitEnvironment(LOCUnitEnvironment::standard());
}
static void BM_LocalOrder_ToCounterReceipt(benchmark::State &state)
{
    localOrderToCounterReceipt(state, false);
}
BENCHMARK(BM_LocalOrder_ToCounterReceipt)->Unit(benchmark::kMicrosecond)->UseManualTime();

static void BM_LocalOrderPort_ToCounterReceipt(benchmark::State &state)
{
    localOrderToCounterReceipt(state, true);
}
BENCHMARK(BM_LocalOrderPort_ToCounterReceipt)->Unit(benchmark::kMicrosecond)->UseManualTime();

// 20 local units started with one startTrading (argument: the pause between two starts, 300 ms in
// the program, 0 for all at once), logged in, then stopped with one stopTrading. The stalls are
// the longest gaps of a 1 ms timer on this thread, from the start until every unit is logged in
// (startStallMs) and from the stop until every unit thread has ended (stopStallMs), the worst
// iteration's, each with this thread's CPU time within it (...CpuMs); threadsLeft the process's
// threads after the stop against before the start, counterLibraryParked the threads the counter
// library keeps for its next clients after the first round.
static void BM_LocalUnits20_StartStop(benchmark::State &state)
{
    localPeers();
    LOCTradeProcessManager *m = LOCTradeProcessManager::getInstance();
    m->setUnitEnvironment(LOCUnitEnvironment::standard());
    m->setPacing(int(state.range(0)), 300);
    const QList<MRVHttpAccount> accounts = localAccounts(localUnits);
    StallProbe probe;
    // One start and stop of every unit; false (reported) when the logins or the stop did not end.
    auto startStop = [&](double *startStall, double *startStallCpu, double *stopStall, double *stopStallCpu, double *stopMs) {
        probe.reset();
        m->startTrading(accounts, nullptr);
        if (!waitFor([] { return confirmedUnits(localUnits) == localUnits; }, 60000)) {
            state.SkipWithError("local logins failed");
            m->stopTrading(accounts, nullptr);
            return false;
        }
        if (double(probe.worst) / 1e6 > *startStall) {
            *startStall = double(probe.worst) / 1e6;
            *startStallCpu = double(probe.worstCpu) / 1e6;
        }
        probe.reset();
        QElapsedTimer stopping;
        stopping.start();
        m->stopTrading(accounts, nullptr);
        const bool ended = waitFor(
            [m] {
                for (int i = 0; i < localUnits; ++i) {
                    const LOCTradeProcessUnit *unit = m->getProcessUnit(QString::number(firstLocalId + i));
                    if (unit && !unit->isFinished())
                        return false;
                }
                return true;
            },
            10000);
        *stopMs += double(stopping.nsecsElapsed()) / 1e6;
        if (double(probe.worst) / 1e6 > *stopStall) {
            *stopStall = double(probe.worst) / 1e6;
            *stopStallCpu = double(probe.worstCpu) / 1e6;
        }
        if (!ended)
            state.SkipWithError("a unit thread did not end");
        return ended;
    };
    // The counter library parks up to eight of the threads that ran its clients for the next
    // logins (it ends them as it goes at the process's end): a first, unmeasured round fills the
    // park, so the count below is of the terminal's own threads.
    const int threadsAtFirst = processThreads();
    double unused[5] = {0, 0, 0, 0, 0};
    if (!startStop(&unused[0], &unused[1], &unused[2], &unused[3], &unused[4]))
        return;
    waitFor([threadsAtFirst] { return processThreads() <= threadsAtFirst; }, 2000);
    const int parked = processThreads() - threadsAtFirst;
    double startStall = 0;
    double startStallCpu = 0;
    double stopStall = 0;
    double stopStallCpu = 0;
    double stopMs = 0;
    int threadsLeft = 0;
    for (auto _ : state) {
        const int threadsBefore = processThreads();
        const bool ended = startStop(&startStall, &startStallCpu, &stopStall, &stopStallCpu, &stopMs);
        // Threads end a moment after their objects report finished: give them 2 s.
        waitFor([threadsBefore] { return processThreads() <= threadsBefore; }, 2000);
        threadsLeft = std::max(threadsLeft, processThreads() - threadsBefore);
        if (!ended)
            break;
    }
    state.counters["startStallMs"] = startStall;
    state.counters["stopStallMs"] = stopStall;
    state.counters["startStallCpuMs"] = startStallCpu;
    state.counters["stopStallCpuMs"] = stopStallCpu;
    state.counters["stopMs"] = stopMs / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["threadsLeft"] = threadsLeft;
    state.counters["counterLibraryParked"] = parked;
}
BENCHMARK(BM_LocalUnits20_StartStop)->Arg(0)->Arg(300)->ArgName("startPauseMs")->Unit(benchmark::kMillisecond)->Iterations(3);

// Baseline: the same probe on this thread with nothing to do for as long as a start and stop of
// 20 units takes (1 s): the stalls that the machine's load alone causes (stallOwnMs without the
// thread's run-queue wait: what remains is the wait loop's own sleep and work).
static void BM_Baseline_IdleLoopStall(benchmark::State &state)
{
    app();
    StallProbe probe;
    double stall = 0;
    double stallCpu = 0;
    double stallOwn = 0;
    for (auto _ : state) {
        probe.reset();
        QElapsedTimer idle;
        idle.start();
        waitFor([&idle] { return idle.elapsed() >= 1000; }, 2000);
        if (double(probe.worst) / 1e6 > stall) {
            stall = double(probe.worst) / 1e6;
            stallCpu = double(probe.worstCpu) / 1e6;
        }
        stallOwn = std::max(stallOwn, double(probe.worstOwn) / 1e6);
    }
    state.counters["stallMs"] = stall;
    state.counters["stallCpuMs"] = stallCpu;
    state.counters["stallOwnMs"] = stallOwn;
}
BENCHMARK(BM_Baseline_IdleLoopStall)->Unit(benchmark::kMillisecond)->Iterations(3);

namespace {

int g_startAllBoxes = 0;

// Every cloud trader of the trading set-up stopped (true) or started and confirmed again, as the
// other benchmarks expect them (false); false when they do not get there within a minute.
bool cloudTradersStopped(bool stopped)
{
    MRVTraderManager *m = MRVTraderManager::getInstance();
    const QList<MRVHttpAccount> cloud = cloudAccounts();
    if (stopped)
        m->stopAllTradingSync();
    else
        m->startTrading(cloud, nullptr);
    return waitFor(
        [m, &cloud, stopped] {
            for (const MRVHttpAccount &a : cloud) {
                const int status = m->getTraderStatus(QString::number(a.id));
                const bool there = stopped ? TabWidgetAccountAccount::menuState(status, 2, 0, MRVAccountRoad::Cloud).start
                                           : status == TraderStatusConfirmed;
                if (!there)
                    return false;
            }
            return true;
        },
        60000);
}

// Both roads' peers, the data hub following the managers and holding the 100
// cloud and 20 local accounts; message boxes are counted, not shown.
bool setUpStartAll()
{
    static bool ready = [] {
        if (!setUpTrading())
            return false;
        localPeers();
        MRVTraderManager *m = MRVTraderManager::getInstance();
        m->setStopWaitMs(30); // the stops are not measured; 100 stops of 300 ms outlast the sync stop
        const QList<MRVHttpAccount> cloud = cloudAccounts();
        MRVMessageBox::setPresenter([](const MRVMessageBox::Box &) {
            ++g_startAllBoxes;
            return QMessageBox::Ok;
        });
        MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
        hub->initConnections();
        hub->addAccountInit(cloud + localAccounts(localUnits), {});
        return true;
    }();
    return ready;
}

} // namespace

// The account table (shown, offscreen) of `accounts`: startAllAccounts, as its button runs it,
// until the data hub has every account confirmed; then stopAllAccounts until every one may start
// again (not measured). startStallMs: the longest gap of a 1 ms timer on this thread from the
// start-all until the last confirmation, the worst iteration's, with this thread's CPU time within
// it (startStallCpuMs); startStallOwnMs: the longest gap less this thread's run-queue wait in it (the
// machine's load taken out); startMs: the start-all's mean time to the last confirmation.
static void tableStartAll(benchmark::State &state, const QList<MRVHttpAccount> &accounts)
{
    if (!setUpStartAll()) {
        state.SkipWithError("set-up failed");
        return;
    }
    // The trading set-up's cloud traders stop for the start-all and run again after it, whatever
    // its outcome.
    if (!cloudTradersStopped(true)) {
        state.SkipWithError("the cloud traders did not stop");
        cloudTradersStopped(false);
        return;
    }
    struct Restart
    {
        ~Restart() { cloudTradersStopped(false); }
    } restart;
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    auto all = [hub, &accounts](bool (*holds)(int)) {
        for (const MRVHttpAccount &a : accounts) {
            const MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(a.id);
            if (!td || !holds(int(td->status)))
                return false;
        }
        return true;
    };
    auto confirmed = [](int status) { return status == TraderStatusConfirmed; };
    // Startable as the table's rule has it (and below, a local unit's thread ended).
    auto idle = [](int status) { return TabWidgetAccountAccount::menuState(status, 2, 0, MRVAccountRoad::Cloud).start; };
    LOCTradeProcessManager *local = LOCTradeProcessManager::getInstance();
    auto unitsEnded = [local, &accounts] {
        for (const MRVHttpAccount &a : accounts) {
            const LOCTradeProcessUnit *unit = local->getProcessUnit(QString::number(a.id));
            if (unit && !unit->isFinished())
                return false;
        }
        return true;
    };
    TabWidgetAccountAccount tab(nullptr, nullptr);
    tab.resize(1200, 600);
    tab.show();
    tab.accountChangedSlot(accounts, false);
    if (!waitFor([&] { return all(idle) && unitsEnded(); }, 30000)) {
        state.SkipWithError("accounts still running before the start");
        return;
    }
    // The first paint of the shown table (fonts, glyphs) is not the start-all's.
    QElapsedTimer settling;
    settling.start();
    waitFor([&settling] { return settling.elapsed() >= 300; }, 1000);
    StallProbe probe;
    double stall = 0;
    double stallCpu = 0;
    double stallOwn = 0;
    double startMs = 0;
    for (auto _ : state) {
        const int boxesBefore = g_startAllBoxes;
        probe.reset();
        QElapsedTimer starting;
        starting.start();
        tab.startAllAccounts();
        if (!waitFor([&] { return all(confirmed); }, 120000)) {
            state.SkipWithError("not every account was confirmed");
            break;
        }
        startMs += double(starting.nsecsElapsed()) / 1e6;
        if (double(probe.worst) / 1e6 > stall) {
            stall = double(probe.worst) / 1e6;
            stallCpu = double(probe.worstCpu) / 1e6;
        }
        stallOwn = std::max(stallOwn, double(probe.worstOwn) / 1e6);
        tab.stopAllAccounts();
        if (!waitFor([&] { return all(idle) && unitsEnded(); }, 60000)) {
            state.SkipWithError("not every account stopped");
            break;
        }
        if (g_startAllBoxes != boxesBefore) {
            state.SkipWithError("a start or stop was reported failed");
            break;
        }
    }
    state.counters["startStallMs"] = stall;
    state.counters["startStallCpuMs"] = stallCpu;
    state.counters["startStallOwnMs"] = stallOwn;
    state.counters["startMs"] = startMs / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// Argument: the trader manager's pause between two starts (300 ms in the program, 0: all at once).
static void BM_AccountTable_StartAllCloud100(benchmark::State &state)
{
    MRVTraderManager *m = MRVTraderManager::getInstance();
    m->setStartPauseMs(int(state.range(0)));
    tableStartAll(state, cloudAccounts());
    m->setStartPauseMs(0);
}
BENCHMARK(BM_AccountTable_StartAllCloud100)->Arg(0)->Arg(300)->ArgName("startPauseMs")->Unit(benchmark::kMillisecond)->Iterations(2);

// With the program's pacing (300 ms between starts); against BM_Baseline_IdleLoopStall.
static void BM_AccountTable_StartAllLocal20(benchmark::State &state)
{
    LOCTradeProcessManager *m = LOCTradeProcessManager::getInstance();
    m->setUnitEnvironment(LOCUnitEnvironment::standard());
    m->setPacing(300, 300);
    tableStartAll(state, localAccounts(localUnits));
}
BENCHMARK(BM_AccountTable_StartAllLocal20)->Unit(benchmark::kMillisecond)->Iterations(3);
