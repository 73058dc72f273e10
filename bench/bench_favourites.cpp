// Favourites: 1000 changes queued on the GUI thread while the worker merges and uploads them to the
// simulated user centre. What matters is the GUI thread's longest stall, not the throughput.
#include "guiapplication.h"
#include "service/mrvuserinstrumentmanager.h"
#include "service/mrvusermanager.h"
#include "sim/usercentreserver.h"
#include "rest/mrvhttprestframe.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

QCoreApplication *application()
{
    return benchApplication();
}

void BM_Favourites_1000QueuedChanges_GuiStall(benchmark::State &state)
{
    application();
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    sim::UserCentreServer server;
    server.start();
    MRVHttpRestFrame::setBaseUrl(server.baseUrl());
    const auto tokens = server.issueTokens(1, QStringLiteral("demo"));
    MRVUserManager::instance()->login(1, QStringLiteral("demo"), tokens.token, tokens.refreshToken);
    MRVUserManager::instance()->emitCustomLogin(MultipleAccountLogin);
    MRVUserInstrumentManager *m = MRVUserInstrumentManager::instance();
    m->startRefreshThread(20);

    // Let the order groups' first trading-status poll (a GUI-thread call by design) pass before the clock runs.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    double longestChangeMs = 0;
    double longestLoopMs = 0;
    int round = 0;
    for (auto _ : state) {
        m->clear();
        QElapsedTimer clock;
        // 1000 changes: adds in four groups, every fifth one removed again.
        for (int i = 0; i < 1000; ++i) {
            const QString id = QStringLiteral("x%1r%2").arg(i).arg(round);
            clock.start();
            if (i % 5 == 4)
                m->removeUserInstrument(QStringLiteral("x%1r%2").arg(i - 1).arg(round));
            else
                m->addUserInstrument(id, 1 + i % 4);
            longestChangeMs = std::max(longestChangeMs, clock.nsecsElapsed() / 1e6);
        }
        // The GUI thread keeps its event loop turning until the worker has sent everything.
        while (!m->getPendingOperations().isEmpty()) {
            clock.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestLoopMs = std::max(longestLoopMs, clock.nsecsElapsed() / 1e6);
        }
        ++round;
    }
    state.counters["longest_change_ms"] = longestChangeMs;
    state.counters["longest_loop_turn_ms"] = longestLoopMs;
    MRVUserManager::instance()->emitCustomLogout(MultipleAccountLogin);
    m->clear();
    MRVUserManager::instance()->logout();
    MRVHttpRestFrame::setBaseUrl(QString());
    server.stop();
}
BENCHMARK(BM_Favourites_1000QueuedChanges_GuiStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
