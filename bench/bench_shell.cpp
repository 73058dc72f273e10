// The application shell: the log view taking a burst of entries from the log thread while the GUI
// thread keeps turning, and the start-up to a usable main window against the simulated servers
// beside the start-up's own round trips made alone.
#include "form/futuresrurezar.h"
#include "form/logtrace.h"
#include "form/mrvmessagebox.h"
#include "form/mrvstartup.h"
#include "manager/mrvbrokerinfomanager.h"
#include "manager/mrvlogmanager.h"
#include "manager/mrvmasterdatamanager.h"
#include "quote/mrvquotemanager.h"
#include "sim/brokerlist.h"
#include "sim/quotemarket.h"
#include "sim/usercentreserver.h"
#include "util/mrvhttprestframe.h"
#include "util/mrvhttpusercenter.h"
#include "util/mrvstartupvalues.h"

#include "../tests/manager/simthread.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTableWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

namespace {

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "korvel-bench";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives as long as the program
}

constexpr int logBurst = 100000;

// Runs the event loop until done() holds; a zero timer fires once per loop turn, so the longest gap
// between two of its ticks is the longest time the GUI thread did not get back to its loop.
qint64 longestTurnUntil(const std::function<bool()> &done, int *turnsOver16ms)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        *turnsOver16ms += now - last > 16000000 ? 1 : 0;
        last = now;
        if (done())
            loop.quit();
    });
    tick.start();
    loop.exec();
    return longest;
}

// One burst of entries, added by a worker thread as a busy service would.
void addBurst()
{
    MRVLogManager *logs = MRVLogManager::getInstance();
    const QString text = QStringLiteral("账户 1001 报单被拒绝：资金不足");
    for (int i = 0; i < logBurst; ++i)
        logs->addLog(i % 4, text);
}

void reportTurns(benchmark::State &state, const QVector<qint64> &turns)
{
    QVector<qint64> sorted = turns;
    std::sort(sorted.begin(), sorted.end());
    state.counters["longestTurnMs"] = sorted.isEmpty() ? 0 : sorted.last() / 1e6;
}

// The log view shown in its tab, taking 100 000 entries from the log thread.
void BM_LogView_Burst100k(benchmark::State &state)
{
    ensureApplication();
    QVector<qint64> turns;
    int over = 0;
    for (auto _ : state) {
        LogTrace view;
        view.resize(742, 592);
        view.show();
        const QTableWidget *table = view.findChild<QTableWidget *>(QStringLiteral("tableLogs"));
        std::thread producer(addBurst);
        turns << longestTurnUntil([table] { return table->rowCount() >= logBurst; }, &over);
        producer.join();
    }
    reportTurns(state, turns);
    state.counters["turnsOver16ms"] = over;
}
BENCHMARK(BM_LogView_Burst100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same burst delivered to a receiver that only keeps the entries.
void BM_LogView_BaselineKeepOnly100k(benchmark::State &state)
{
    ensureApplication();
    QVector<qint64> turns;
    int over = 0;
    for (auto _ : state) {
        QObject receiver;
        QList<MRVLogManagerData> kept;
        QObject::connect(MRVLogManager::getInstance(), &MRVLogManager::logReceived, &receiver,
                         [&kept](MRVLogManagerData d) { kept.append(d); });
        std::thread producer(addBurst);
        turns << longestTurnUntil([&kept] { return kept.size() >= logBurst; }, &over);
        producer.join();
    }
    reportTurns(state, turns);
    state.counters["turnsOver16ms"] = over;
}
BENCHMARK(BM_LogView_BaselineKeepOnly100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The simulated quote and trade servers on their own thread and the user centre, all on loopback
// ports of their own, shared by the start-up benchmarks.
struct ShellPeers {
    SimThread sim;
    std::shared_ptr<sim::QuoteMarket> market;
    sim::UserCentreServer centre;
    QTemporaryDir folder;
    bool ok = false;

    ShellPeers()
    {
        ensureApplication();
        // The market answers the quote server's reference lists; it lives on the peers' thread.
        sim.startPeers([this](sim::SimPeers &p) {
            p.brokerList().setBrokers(sim::BrokerList::defaultFixture());
            market = std::make_shared<sim::QuoteMarket>(p.quote());
        });
        centre.setQuoteServer(QStringLiteral("127.0.0.1"), sim.quotePort());
        centre.setTradeServer(QStringLiteral("127.0.0.1"), sim.tradePort());
        ok = folder.isValid() && centre.start();
        MRVHttpRestFrame::setBaseUrl(centre.baseUrl());
        // The log file and the local stores go to a folder of their own.
        QDir::setCurrent(folder.path());
        MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
            boxes << box.title + QLatin1Char(' ') + box.text;
            return QMessageBox::Ok;
        });
    }
    QStringList boxes;
};

ShellPeers &shellPeers()
{
    static ShellPeers *peers = new ShellPeers; // the servers stay up for the program's life
    return *peers;
}

// From the start-up's first step to the main window shown, logged out, ready for the login.
void BM_Startup_ToMainWindow(benchmark::State &state)
{
    ShellPeers &peers = shellPeers();
    if (!peers.ok) {
        state.SkipWithError("the simulated servers did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        MRVMasterDataManager::instance()->clear();
        peers.boxes.clear();
        auto *quote = new MRVQuoteManager;
        state.ResumeTiming();
        bool ok = false;
        {
            MRVStartup startup;
            startup.setSingleInstanceFolder(peers.folder.path());
            startup.setQuoteManager(quote);
            ok = startup.run(0, nullptr) && startup.mainWindow()->isVisible();
            state.PauseTiming();
        }
        delete quote;
        QCoreApplication::processEvents();
        state.ResumeTiming();
        if (!ok || !peers.boxes.isEmpty()) {
            state.SkipWithError(qPrintable(QStringLiteral("start-up failed: ") + peers.boxes.join(QLatin1Char('|'))));
            break;
        }
    }
}
BENCHMARK(BM_Startup_ToMainWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The baseline: the start-up's own round trips made one after another, alone: the six master-data
// kinds from the user centre, the broker list from the trade server, and the quote server's login,
// long connection and reference lists up to the quote manager's finished initialisation.
void BM_Startup_RoundTripsAlone(benchmark::State &state)
{
    ShellPeers &peers = shellPeers();
    if (!peers.ok) {
        state.SkipWithError("the simulated servers did not start");
        return;
    }
    double masterMs = 0;
    double brokersMs = 0;
    double quoteMs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        MRVMasterDataManager::instance()->clear();
        auto *quote = new MRVQuoteManager;
        state.ResumeTiming();
        clock.start();
        bool ok = true;
        for (int kind : {1, 100, 101, 102, 600, 2}) {
            const MRVHttpMasterResult reply = MRVHttpUserCenter::getMaster(kind, -1);
            ok = ok && reply.isSuccess();
            if (kind == 1)
                MRVMasterDataManager::instance()->addTradeServers(reply.data);
            if (kind == 100)
                MRVMasterDataManager::instance()->addCtpServerTypes(reply.data);
        }
        masterMs += clock.nsecsElapsed() / 1e6;
        clock.start();
        ok = ok && MRVBrokerInfoManager::getInstance()->initBrokerInfo();
        brokersMs += clock.nsecsElapsed() / 1e6;
        clock.start();
        quote->init();
        quote->startQuote(QStringLiteral("127.0.0.1"), peers.sim.quotePort());
        QElapsedTimer limit;
        limit.start();
        while (!quote->isInitFinished() && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        ok = ok && quote->isInitFinished();
        quoteMs += clock.nsecsElapsed() / 1e6;
        state.PauseTiming();
        delete quote;
        QCoreApplication::processEvents();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("a round trip failed");
            break;
        }
    }
    const double n = double(state.iterations());
    state.counters["masterDataMs"] = masterMs / n;
    state.counters["brokerListMs"] = brokersMs / n;
    state.counters["quoteLoginAndListsMs"] = quoteMs / n;
}
BENCHMARK(BM_Startup_RoundTripsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
