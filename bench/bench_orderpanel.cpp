// The order panel's GUI-thread costs against the quote manager logged in to the simulated server:
// a quote push through the panel's follower to its labels (beside BM_OrderForm_EightLabelSetText),
// the event-loop turns a push from the quote manager's thread takes to reach the labels, and the
// construction and an instrument switch with 20 000 instrument ids known, in GUI-thread CPU time.
#include "form/orderpanel/ordermainformpanel.h"
#include "manager/mrvtraderdatamanager.h"
#include "message/quote/instrumentexdata.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquotemanager.h"
#include "sim/quotemarket.h"
#include "util/mrvstartupvalues.h"
#include "../tests/manager/simthread.h"

#include "guiapplication.h"
#include "quotemanageron.h"
#include "spinuntil.h"

#include <QLabel>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The simulated peers and the quote manager logged in to them, with 20 000 more instrument ids
// (as a full exchange list would hold) under the server's own products: the store holds these
// alone, loaded again whenever another benchmark changed it.
bool panelMarket()
{
    static SimThread sim;
    static const QList<InstrumentExData> more = [] {
        registerSharedMetaTypes();
        // The market answers snapshots and the whole quote of a new subscription; it pushes nothing else.
        // Its clock stands at the pushes' 10:00:00: the terminal takes a push timed ahead of the
        // server's clock for a replay, and one earlier than the snapshot for a late one.
        sim.startPeers([](sim::SimPeers &p) {
            auto *market = new sim::QuoteMarket(p.quote());
            market->setClock(QDateTime(QDate(2024, 1, 2), QTime(10, 0, 0)));
        });
        // Runs before the peers go: the quote manager, losing them, would log in again meanwhile.
        std::atexit([] { MRVQuoteManager::getInstance()->shutdown(); });
        QList<InstrumentExData> list;
        for (int i = 0; i < 20000; ++i) {
            InstrumentExData d;
            d.exchangeID = QStringLiteral("SHFE");
            d.productID = QStringLiteral("rb");
            d.instrumentID = QStringLiteral("rb%1").arg(10000 + i);
            d.instrumentName = d.instrumentID;
            d.volumeMultiple = 10;
            list << d;
        }
        return list;
    }();
    static int loadedAtClears = -1;
    static int loadedCount = -1;
    MRVQuoteInstrumentManager *store = MRVQuoteInstrumentManager::getInstance();
    if (loadedAtClears != instrumentStoreClears() || store->getInstrumentModels().size() != loadedCount) {
        // Emptied first: the quote manager logs in again for its own list (quoteManagerOn).
        instrumentStoreOnly(more);
        if (!quoteManagerOn(QStringLiteral("127.0.0.1"), sim.quotePort(), 120000))
            return false;
        loadedAtClears = instrumentStoreClears();
        loadedCount = store->getInstrumentModels().size();
        return true;
    }
    // Other benchmarks log the program's quote manager in to servers of their own.
    return quoteManagerOn(QStringLiteral("127.0.0.1"), sim.quotePort(), 120000);
}

bool ready(benchmark::State &state)
{
    if (!guiApplication(state))
        return false;
    if (!panelMarket()) {
        state.SkipWithError("the quote manager did not log in to the simulated server");
        return false;
    }
    // No account ticked: a push would also walk the rates and maxima of accounts that the trading
    // benchmarks left ticked in the hub.
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    for (const MRVHttpAccount &a : hub->getAllAccounts())
        hub->setAccountChecked(a, false);
    return true;
}

MRVInstrumentQuoteModel push(float bid, float ask)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = QStringLiteral("rb2405");
    q.buy1Price = bid;
    q.sell1Price = ask;
    q.buy1Volume = 12;
    q.sell1Volume = 7;
    q.m_lastPrice = bid;
    q.m_pushField91 = 4100;
    q.m_pushField92 = 3700;
    q.m_updateTime = 100000;
    return q;
}

// A push changing both order prices (对手价) through the follower's filter and merge to the labels.
void BM_OrderPanel_QuotePushRedraw(benchmark::State &state)
{
    if (!ready(state))
        return;
    OrderMainFormPanel panel(QStringLiteral("rb2405"), nullptr);
    panel.show();
    spinUntil([&panel] { return !panel.isQuotePending(); }, 5000);
    MRVInstrumentQuoteFollower *follower = panel.quoteFollower();
    const MRVInstrumentQuoteModel quotes[2] = {push(3900, 3901), push(3902, 3903)};
    int i = 0;
    for (auto _ : state) {
        follower->slotInstrumentSimpleQuoteReceived(quotes[i]);
        i ^= 1;
    }
    state.counters["priceMode"] = panel.priceMode();
}
BENCHMARK(BM_OrderPanel_QuotePushRedraw);

// The baseline: eight QLabel::setText calls on the same shown panel's labels (in its layouts, with
// their fonts and style sheets) with the texts such a push sets, alternating between two pushes.
void BM_OrderPanel_EightLabelSetText(benchmark::State &state)
{
    if (!ready(state))
        return;
    OrderMainFormPanel panel(QString(), nullptr);
    panel.show();
    const char *names[] = {"lblMaxPrice", "lblMinPrice", "lblBuyPrice", "lblSellPrice",
                           "lblSellOne",  "lblSellOneVol", "lblBuyOne", "lblBuyOneVol"};
    QLabel *labels[8];
    for (int k = 0; k < 8; ++k)
        labels[k] = panel.findChild<QLabel *>(QString::fromLatin1(names[k]));
    const QStringList texts[2] = {{"4100", "3700", "3901", "3900", "卖一  3901", "    7", "买一  3900", "   12"},
                                  {"4100", "3700", "3903", "3902", "卖一  3903", "    7", "买一  3902", "   12"}};
    int i = 0;
    for (auto _ : state) {
        for (int k = 0; k < 8; ++k)
            labels[k]->setText(texts[i].at(k));
        i ^= 1;
    }
}
BENCHMARK(BM_OrderPanel_EightLabelSetText);

// A push emitted on another thread, as the quote manager's thread does: the event-loop turns until
// the buy price shows it.
void BM_OrderPanel_PushTurns(benchmark::State &state)
{
    if (!ready(state))
        return;
    OrderMainFormPanel panel(QStringLiteral("rb2405"), nullptr);
    panel.show();
    spinUntil([&panel] { return !panel.isQuotePending(); }, 5000);
    QLabel *buy = panel.findChild<QLabel *>(QStringLiteral("lblBuyPrice"));
    MRVQuoteManager *manager = MRVQuoteManager::getInstance();
    float ask = 5000;
    int mostTurns = 0;
    for (auto _ : state) {
        ask += 1;
        const MRVInstrumentQuoteModel q = push(ask - 1, ask);
        std::thread([manager, q] { emit manager->signalOutInstrumentSimpleQuoteChanged(q); }).join();
        const QString expected = QString::number(int(ask));
        int turns = 0;
        while (buy->text() != expected && turns < 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            ++turns;
        }
        mostTurns = std::max(mostTurns, turns);
    }
    state.counters["mostTurns"] = mostTurns;
}
BENCHMARK(BM_OrderPanel_PushTurns)->Iterations(200);

void BM_OrderPanel_Construct20000(benchmark::State &state)
{
    if (!ready(state))
        return;
    double longest = 0;
    for (auto _ : state) {
        const double start = threadCpuMs();
        OrderMainFormPanel panel(QString(), nullptr);
        longest = std::max(longest, threadCpuMs() - start);
        benchmark::DoNotOptimize(&panel);
    }
    state.counters["ids"] = MRVQuoteInstrumentManager::getInstance()->getInstrumentModels().size();
    state.counters["longestGuiCpuMs"] = longest;
}
BENCHMARK(BM_OrderPanel_Construct20000)->Unit(benchmark::kMillisecond)->Iterations(10);

// A switch between two instruments of the server: resolution, the moved subscription, the
// snapshot request, the emptied display; then, outside the measured call, the snapshot's answer.
void BM_OrderPanel_InstrumentSwitch(benchmark::State &state)
{
    if (!ready(state))
        return;
    OrderMainFormPanel panel(QStringLiteral("rb2405"), nullptr);
    panel.show();
    spinUntil([&panel] { return !panel.isQuotePending(); }, 5000);
    const QString ids[2] = {QStringLiteral("rb2410"), QStringLiteral("rb2405")};
    int i = 0;
    double longest = 0;
    double answer = 0;
    for (auto _ : state) {
        const double start = threadCpuMs();
        panel.setCurrentInstrument(ids[i]);
        longest = std::max(longest, threadCpuMs() - start);
        state.PauseTiming();
        const double waitStart = threadCpuMs();
        spinUntil([&panel] { return !panel.isQuotePending(); }, 5000);
        answer = std::max(answer, threadCpuMs() - waitStart);
        state.ResumeTiming();
        i ^= 1;
    }
    state.counters["longestGuiCpuMs"] = longest;
    state.counters["snapshotWaitGuiCpuMs"] = answer;
}
BENCHMARK(BM_OrderPanel_InstrumentSwitch)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
