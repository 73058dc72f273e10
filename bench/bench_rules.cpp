// The trigger poll's matching: a reply of 1000 rules against 1000 cached rules, beside a plain hash
// join of the same ids producing the same output.
#include "service/timecondorder/mrvusertimecondordermanager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>

namespace {

const int kRules = 1000;

struct PollLists
{
    QList<MRVTimeCondOrderRule> cached;
    QList<MRVTimeCondOrderRule> reply;
};

// Every cached rule appears once in the reply, in another order, and one in four is triggered.
const PollLists &lists()
{
    static const PollLists l = [] {
        PollLists out;
        for (int i = 0; i < kRules; ++i) {
            MRVTimeCondOrderRule r;
            r.id = 100000 + i * 7;
            r.instrumentId = QStringLiteral("rb%1").arg(2400 + i % 12);
            out.cached.append(r);
        }
        out.reply = out.cached;
        std::mt19937 random(7);
        std::shuffle(out.reply.begin(), out.reply.end(), random);
        for (int i = 0; i < out.reply.size(); i += 4)
            out.reply[i].triggerState = 1;
        return out;
    }();
    return l;
}

void BM_Baseline_HashJoin1000(benchmark::State &state)
{
    const PollLists &l = lists();
    for (auto _ : state) {
        std::unordered_map<qint64, int> index;
        index.reserve(l.reply.size());
        for (int i = 0; i < l.reply.size(); ++i) {
            if (l.reply.at(i).triggerState == 1)
                index.emplace(l.reply.at(i).id, i);
        }
        QList<MRVTimeCondOrderRule> out;
        for (const MRVTimeCondOrderRule &c : l.cached) {
            const auto it = index.find(c.id);
            if (it != index.end())
                out.append(l.reply.at(it->second));
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Baseline_HashJoin1000);

void BM_TimeRulePoll_Match1000(benchmark::State &state)
{
    const PollLists &l = lists();
    for (auto _ : state) {
        QList<MRVTimeCondOrderRule> out = MRVUserTimeCondOrderManager::matchTriggered(l.cached, l.reply);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_TimeRulePoll_Match1000);

} // namespace
