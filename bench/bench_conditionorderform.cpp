// The conditional-order window's GUI-thread costs with the file log on: a push of its instrument
// redrawing the quote labels (against BM_RuleEditor_SixLabelSetText, six plain QLabel::setText
// calls of the same texts), constructing it over 20 000 known instruments, and switching its
// instrument while the quote manager is logged in to the simulated quote server.
// Run on their own (--benchmark_filter=ConditionOrderForm): the switch starts the process's quote
// manager on a market of its own.
#include "form/condition/conditionforminputs.h"
#include "form/condition/ctpconditionordermainform.h"
#include "form/shell/shellmetatypes.h"
#include "message/quote/instrumentexdata.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquotemanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "sim/quotemarket.h"
#include "sim/simpeers.h"
#include "util/mrvstartupvalues.h"

#include "../tests/manager/simthread.h"
#include "filelog.h"
#include "conditionformbench.h"
#include "guiapplication.h"
#include "quotemanageron.h"
#include "spinuntil.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// A push of the window's instrument that moves both best prices: the follower's slot (the slot
// the quote manager's queued signal runs), its filter and merge, and the redraw of the labels.
void BM_ConditionOrderForm_PushRefresh(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    registerShellMetaTypes();
    const FileLogOn fileLog(state);
    loadConditionFormInstruments(1);
    CTPConditionOrderMainForm window(QStringLiteral("rb2405"));
    MRVInstrumentQuoteFollower *follower = window.inputs()->follower();
    MRVInstrumentQuoteModel q[2] = {conditionFormQuote(QStringLiteral("rb2405"), 3900, 0), conditionFormQuote(QStringLiteral("rb2405"), 3902, 0)};
    int time = 1;
    int i = 0;
    for (auto _ : state) {
        q[i].m_updateTime = ++time;
        follower->slotInstrumentSimpleQuoteReceived(q[i]);
        i ^= 1;
    }
}
BENCHMARK(BM_ConditionOrderForm_PushRefresh);

// The same pushes into a follower of no window: its filter and merge alone, so that the redraw's
// share of a push is the difference.
void BM_ConditionOrderForm_PushFollowerOnly(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    registerShellMetaTypes();
    const FileLogOn fileLog(state);
    MRVInstrumentQuoteFollower follower;
    follower.follow(QStringLiteral("rb2405"));
    MRVInstrumentQuoteModel q[2] = {conditionFormQuote(QStringLiteral("rb2405"), 3900, 0),
                                    conditionFormQuote(QStringLiteral("rb2405"), 3902, 0)};
    int time = 1;
    int i = 0;
    for (auto _ : state) {
        q[i].m_updateTime = ++time;
        follower.slotInstrumentSimpleQuoteReceived(q[i]);
        i ^= 1;
    }
}
BENCHMARK(BM_ConditionOrderForm_PushFollowerOnly);

// Constructing the window (form, input block with its completer and validator, quote follower,
// accounts) over 20 000 known instruments.
void BM_ConditionOrderForm_Open20000(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    registerShellMetaTypes();
    const FileLogOn fileLog(state);
    loadConditionFormInstruments(20000);
    for (auto _ : state) {
        CTPConditionOrderMainForm window{QString()};
        benchmark::DoNotOptimize(window.inputs());
    }
}
BENCHMARK(BM_ConditionOrderForm_Open20000)->Unit(benchmark::kMillisecond);

// The quote manager logged in to the simulated quote server, as the program runs it.
struct SwitchMarket
{
    SimThread sim;
    bool ok = false;

    SwitchMarket()
    {
        registerShellMetaTypes();
        sim.startPeers([](sim::SimPeers &p) { new sim::QuoteMarket(p.quote()); });
    }
};

// One switch between two live instruments: resolution, product line, the move of the subscription,
// the snapshot request and the redraw; the thread's CPU time is the GUI thread's. The answers are
// taken between the timed switches.
void BM_ConditionOrderForm_Switch(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    static SwitchMarket *market = nullptr;
    if (!market) {
        market = new SwitchMarket;
        std::atexit([] {
            MRVQuoteManager::getInstance()->shutdown();
            market->sim.quit();
            market->sim.wait();
        });
    }
    const FileLogOn fileLog(state);
    // Other benchmarks log the program's quote manager in to servers of their own.
    market->ok = quoteManagerOn(QStringLiteral("127.0.0.1"), market->sim.quotePort(), 60000);
    if (!market->ok) {
        state.SkipWithError("no quote market");
        return;
    }
    CTPConditionOrderMainForm window{QString()};
    window.show();
    const QString ids[2] = {QStringLiteral("rb2405"), QStringLiteral("rb2410")};
    int i = 0;
    for (auto _ : state) {
        window.setCurrentInstrument(ids[i]);
        state.PauseTiming();
        MRVInstrumentQuoteFollower *follower = window.inputs()->follower();
        spinUntil([follower] { return !follower->isQuotePending() && follower->isRegistered(); }, 5000);
        i ^= 1;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConditionOrderForm_Switch)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
