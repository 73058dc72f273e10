// The time-condition rule tables on the GUI thread: a refill of 1000 rules beside a plain
// QTableWidget fill with the same texts, 1000 fired rules applied to their rows, and the GUI
// thread's longest gap while the rule window's poll (own thread) and the log tab's poll (GUI
// thread, local event loop) wait 4.9 s for the simulated user centre. File log on.
#include "form/timecondorder/timecondorderlogform.h"
#include "form/timecondorder/timecondordermainform.h"
#include "form/timecondorder/timecondrulerows.h"
#include "service/mrvusermanager.h"
#include "service/timecondorder/mrvtimecondorderpoller.h"
#include "service/timecondorder/mrvusertimecondordermanager.h"
#include "manager/mrvmetatypes.h"
#include "sim/usercentreserver.h"
#include "rest/mrvhttprestframe.h"
#include "rest/mrvhttptimecondorder.h"

#include "eventloopprobe.h"
#include "filelog.h"
#include "guiapplication.h"

#include <QEventLoop>
#include <QTableWidget>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

// Builds `count` rules with ids 1 to `count`. The other fields come from the index, so
// neighbouring rows differ but two calls give the same list apart from `triggerState`. For i = 61
// the rule has id 62, instrument rb2402 (61 % 12 = 1), time 09:01:00 and trigger price 3561.
QList<MRVTimeCondOrderRule> rules(int count, int triggerState)
{
    QList<MRVTimeCondOrderRule> out;
    for (int i = 0; i < count; ++i) {
        MRVTimeCondOrderRule r;
        r.id = i + 1;
        r.instrumentId = QStringLiteral("rb%1").arg(2401 + i % 12);
        r.time = QStringLiteral("09:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'));
        // Runs from -1 to 3: i = 0 gives -1, i = 4 gives 3, i = 5 starts again at -1.
        r.triggerMode = i % 5 - 1;
        r.triggerPrice = 3500 + i;
        r.priceOrderMode = i % 4;
        r.customOrderPrice = 3512.5;
        r.validTimeRange = i % 2;
        r.triggerState = triggerState;
        r.yesterdayOrToday = i % 2;
        r.timeOrOpen = i % 3 == 0 ? 1 : 0;
        r.qianOrHou = i % 2;
        r.seconds = 30;
        out << r;
    }
    return out;
}

void BM_TimeCondRules_Refill1000(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    // Declared before `rows`, which is given its address, so it is destroyed after `rows`.
    QTableWidget table(0, 5);
    TimeCondRuleRows rows(&table, TimeCondRuleRows::TimeRules);
    // Built before the loop, so that making the rule strings is not timed.
    const QList<MRVTimeCondOrderRule> list = rules(1000, 1);
    for (auto _ : state)
        rows.refill(list);
}
BENCHMARK(BM_TimeCondRules_Refill1000)->Unit(benchmark::kMillisecond);

// The baseline: the same 5000 texts into a plain table, new items each time.
void BM_TimeCondRules_PlainFill1000(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    // The texts are read back from a table filled through TimeCondRuleRows, so both benchmarks
    // show the same words. A cell without an item becomes an empty string, which keeps five texts
    // in each row.
    QTableWidget source(0, 5);
    TimeCondRuleRows rows(&source, TimeCondRuleRows::TimeRules);
    rows.refill(rules(1000, 1));
    QVector<QStringList> texts;
    for (int r = 0; r < source.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < 5; ++c)
            row << (source.item(r, c) ? source.item(r, c)->text() : QString());
        texts << row;
    }
    QTableWidget table(0, 5);
    for (auto _ : state) {
        // The table owns its items, so this deletes the previous pass's 5000 and their deletion is
        // part of the measured time. The first pass has none to delete.
        table.clearContents();
        table.setRowCount(texts.size());
        for (int r = 0; r < texts.size(); ++r) {
            for (int c = 0; c < 5; ++c)
                table.setItem(r, c, new QTableWidgetItem(texts.at(r).at(c)));
        }
    }
}
BENCHMARK(BM_TimeCondRules_PlainFill1000)->Unit(benchmark::kMillisecond);

void BM_TimeCondRules_Apply1000Triggered(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    QTableWidget table(0, 5);
    TimeCondRuleRows rows(&table, TimeCondRuleRows::TimeRules);
    // Both lists carry the ids 1 to 1000 and differ only in `triggerState`, 0 here and 1 in
    // `fired`, so each update has a matching rule in the refilled table.
    const QList<MRVTimeCondOrderRule> waiting = rules(1000, 0);
    const QList<MRVTimeCondOrderRule> fired = rules(1000, 1);
    for (auto _ : state) {
        // The rows go back to the waiting state outside the timing. Without this, passes after the
        // first would apply a state the rows already have.
        state.PauseTiming();
        rows.refill(waiting);
        state.ResumeTiming();
        for (const MRVTimeCondOrderRule &r : fired)
            rows.updateRow(r);
    }
}
BENCHMARK(BM_TimeCondRules_Apply1000Triggered)->Unit(benchmark::kMillisecond);

// A user centre whose trigger polls answer after 4.9 s, with 1000 rules stored and cached.
struct SlowCentre
{
    sim::UserCentreServer centre;
    // Returns false at the first step that fails. The destructor still runs then, so it also has
    // to undo a partial start.
    bool start()
    {
        if (!centre.start())
            return false;
        // Has to come before the requests below, which take no address of their own.
        MRVHttpRestFrame::setBaseUrl(centre.baseUrl());
        const sim::UserCentreServer::TokenPair tokens = centre.issueTokens(1, QStringLiteral("demo"));
        MRVUserManager::instance()->login(1, QStringLiteral("demo"), tokens.token, tokens.refreshToken);
        MRVUserManager::instance()->stopRefreshTimer();
        for (MRVTimeCondOrderRule r : rules(1000, 0)) {
            // `r` is a copy of the list's rule, so it can be changed here. User 1 is the one the
            // tokens were issued to.
            r.id = 0;
            r.userId = 1;
            r.accountId = 2;
            r.volume = 1;
            if (!MRVHttpTimeCondOrder::addTimeCondOrderRule(r, tokens.token).isSuccess())
                return false;
        }
        if (!MRVUserTimeCondOrderManager::instance()->loadTimeCondOrderRules(QStringLiteral("1"), tokens.token))
            return false;
        // The delay is set only after the rules are stored and loaded, so the set-up does not wait
        // for it. With 4900 ms, a poll that starts in the first 600 ms of the 5500 ms window is
        // answered within it.
        sim::UserCentreFault slow(sim::UserCentreFault::Delay);
        slow.delayMs = 4900;
        centre.setFault(QStringLiteral("timecondorderrule/getLastTimeCondOrderRule"), slow);
        centre.setFault(QStringLiteral("timecondorderrule/getLastTimeRangeCondOrderRule"), slow);
        return true;
    }
    ~SlowCentre()
    {
        // The managers and the base URL are shared by the whole process, so they are reset here
        // for the benchmarks that follow, while the server still runs.
        MRVUserTimeCondOrderManager::instance()->clear();
        MRVUserManager::instance()->logout();
        MRVHttpRestFrame::setBaseUrl(QString());
        centre.stop();
    }
};

// Keeps this thread's events running for about `ms`. A handler that blocks the thread also delays
// the quit, so the call can last longer.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The GUI thread's longest gap over 5.5 s, one slow poll included, with the poller made by make.
void pollGap(benchmark::State &state, const std::function<std::shared_ptr<QObject>()> &make)
{
    if (!guiApplication(state))
        return;
    const FileLogOn fileLog(state);
    // Done before the poller exists, because Qt can pass a custom type through a queued signal
    // between threads only once it is registered.
    registerSharedMetaTypes();
    SlowCentre peer;
    if (!peer.start()) {
        state.SkipWithError("user centre");
        return;
    }
    // Declared after `peer`, so the poller is destroyed first, while the simulated server is still
    // up.
    const std::shared_ptr<QObject> poller = make();
    // The tables' first layout is the window's own start, not the poll's.
    runFor(300);
    for (auto _ : state) {
        const LoopGaps gaps = loopGapsDuring([] { runFor(5500); }, 1);
        // Assigned, not summed: the counters keep the last pass's values, converted from
        // nanoseconds to milliseconds.
        state.counters["longestGapMs"] = gaps.longestNs / 1e6;
        state.counters["longestOwnGapMs"] = gaps.longestOwnNs / 1e6;
    }
}

void BM_TimeCondRules_WindowPollGap(benchmark::State &state)
{
    pollGap(state, [] {
        auto window = std::make_shared<TimeCondOrderMainForm>();
        window->poller()->setInterval(100);
        return std::static_pointer_cast<QObject>(window);
    });
}
// One pass already takes 5.5 s, so the count is fixed instead of left to the library.
BENCHMARK(BM_TimeCondRules_WindowPollGap)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TimeCondRules_LogTabPollGap(benchmark::State &state)
{
    pollGap(state, [] {
        auto log = std::make_shared<TimeCondOrderLogForm>();
        // Set before the slot is called, so that a poll started by that call already finds the
        // short interval.
        log->setPollInterval(100);
        log->slotInitRefreshTimeCondOrderRuleTable(7);
        return std::static_pointer_cast<QObject>(log);
    });
}
BENCHMARK(BM_TimeCondRules_LogTabPollGap)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
