// Counter-side conditional orders on the GUI thread: one send to 100 cloud accounts through the
// account port against the simulated trade server (command 86), with the confirmation dialog built,
// filled and answered and the list's rows added, beside BM_FanOut's bare requests; the confirmation
// shown as a user meets it; and order pushes into a list of 10 000 rows.
#include "db/mrvlocaldbmanager.h"
#include "form/condition/ctpconditionorderconfirmdialog.h"
#include "form/condition/ctpconditionorderlist.h"
#include "manager/mrvorderfanout.h"
#include "manager/mrvtraderdatamanager.h"
#include "message/quote/instrumentexdata.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquoteinstrumentmanager.h"

#include "cloudtrading.h"
#include "guiapplication.h"
#include "instrumentstore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace benchcloud;

// rb2605 the one instrument known.
void loadConditionInstrument()
{
    registerSharedMetaTypes();
    InstrumentExData rb;
    rb.exchangeID = QStringLiteral("SHFE");
    rb.productID = QStringLiteral("rb");
    rb.instrumentID = QStringLiteral("rb2605");
    rb.volumeMultiple = 10;
    instrumentStoreOnly({rb});
}

QList<MRVTraderDataManager::TraderData *> confirmedAccounts(const QList<MRVHttpAccount> &accounts)
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QList<MRVTraderDataManager::TraderData *> ready;
    for (const MRVHttpAccount &a : accounts) {
        MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(a.id);
        if (!td)
            td = hub->addAccount(a);
        hub->slotTraderStatusChanged(td->id, TraderStatusConfirmed);
        td->multiplier = 100;
        ready << td;
    }
    return ready;
}

// One "下单" to N cloud accounts: checks, eligibility, the dialog (built, filled, OK), stamps, rows,
// start lines and command 86 through the port, until the last answer is back on the GUI thread.
void BM_ConditionOrder_Send(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    if (!setUpTrading()) {
        state.SkipWithError("trading set-up failed");
        return;
    }
    loadConditionInstrument();
    const int n = int(state.range(0));
    const QList<MRVTraderDataManager::TraderData *> accounts = confirmedAccounts(cloudAccounts().mid(0, n));
    QTableWidget table;
    int done = 0;
    QEventLoop *loop = nullptr;
    CTPConditionOrderConfirmDialog::setRunner([](CTPConditionOrderConfirmDialog *d) {
        d->okButtonClicked(false);
        return d->result();
    });
    std::unique_ptr<CTPConditionOrderList> list;
    MRVOrderFanOut::Params params = MRVOrderFanOut::conditionFormParams();
    params.confirmCondition = [](const CTPConditionOrderConfirmInfo &info,
                                 QList<CTPConditionOrderConfirmAccountResult> *rows) {
        return CTPConditionOrderConfirmDialog::confirm(nullptr, info, rows);
    };
    params.beforeRequest = [&list](const MRVFanOutLeg &leg) { list->addOrderListTableRow(leg); };
    params.answered = [&done, &loop, n](const MRVFanOutLeg &, const MRVAccountCommandResult &) {
        if (++done == n && loop)
            loop->quit();
    };
    MRVOrderFanOut fan(params);
    list = std::make_unique<CTPConditionOrderList>(&table, &fan, nullptr);
    MRVOrderFanOut::ConditionOrder order;
    order.instrument = MRVInstrumentResolver::resolve(QStringLiteral("rb2605"));
    order.triggerMode = ConditionTriggerGreaterEqual;
    order.triggerPrice = 3500;
    order.priceText = QStringLiteral("对手价");
    order.volume = 1;
    StallProbe probe;
    for (auto _ : state) {
        done = 0;
        QEventLoop l;
        loop = &l;
        fan.sendCondition(order, accounts);
        if (done < n)
            l.exec();
        loop = nullptr;
    }
    CTPConditionOrderConfirmDialog::setRunner({});
    state.counters["maxStallMs"] = double(probe.worst) / 1e6;
    state.counters["rows"] = double(table.rowCount());
}
BENCHMARK(BM_ConditionOrder_Send)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The confirmation as a user meets it: the dialog for 100 accounts built, shown and painted, its
// later rows made while it waits, then OK (options saved) and its destruction. maxStallMs is the
// longest gap of a 1 ms timer on the GUI thread, maxStallCpuMs the thread's CPU time in that gap;
// firstTurnMs the longest build, show and first event-loop turn.
void BM_ConditionOrderConfirm_Shown(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    const int n = int(state.range(0));
    CTPConditionOrderConfirmInfo info;
    info.instrument.instrument.m_instrumentID = QStringLiteral("rb2605");
    info.triggerMode = ConditionTriggerGreaterEqual;
    info.triggerPrice = 3500;
    info.instrument.product.m_productID = QStringLiteral("rb");
    for (int i = 0; i < n; ++i)
        info.accounts << OrderConfirmAccountInfo{QString::number(9000 + i), QStringLiteral("账户%1").arg(i + 1), 1};
    // The first window shown loads fonts and the style's resources once.
    {
        CTPConditionOrderConfirmDialog warm;
        warm.show();
        QCoreApplication::processEvents();
    }
    StallProbe probe;
    QCoreApplication::processEvents();
    probe.reset();
    int turns = 0;
    qint64 firstTurn = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto *dialog = new CTPConditionOrderConfirmDialog;
        dialog->setConditionOrderConfirmInfo(info);
        dialog->show();
        QCoreApplication::processEvents();
        firstTurn = std::max(firstTurn, clock.nsecsElapsed());
        while (dialog->rows().size() < n) {
            QCoreApplication::processEvents();
            ++turns;
        }
        QCoreApplication::processEvents();
        dialog->okButtonClicked(false);
        delete dialog;
        QCoreApplication::processEvents();
    }
    state.counters["maxStallMs"] = double(probe.worst) / 1e6;
    state.counters["maxStallCpuMs"] = double(probe.worstCpu) / 1e6;
    state.counters["turns"] = double(turns) / double(state.iterations());
    state.counters["firstTurnMs"] = double(firstTurn) / 1e6;
}
BENCHMARK(BM_ConditionOrderConfirm_Shown)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(10);

// A list of 10 000 rows over 100 accounts; 1000 order pushes (first working pushes, with their
// batch records, and later pushes) as the hub makes its listener calls. The figure is the worst
// GUI time per 100 pushes.
void BM_ConditionOrderList_Pushes(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    loadConditionInstrument();
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    MRVLocalDBManager::instance()->dbInit();
    QList<MRVHttpAccount> list;
    for (int i = 0; i < 100; ++i) {
        MRVHttpAccount a;
        a.id = 7000 + i;
        a.localRemoteType = 2;
        list << a;
    }
    const QList<MRVTraderDataManager::TraderData *> accounts = confirmedAccounts(list);
    MRVOrderFanOut fan(MRVOrderFanOut::conditionFormParams());
    qint64 per100 = 0;
    qint64 per100Cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTableWidget table;
        CTPConditionOrderList rows(&table, &fan, nullptr);
        MRVFanOutLeg leg;
        leg.instrument.instrument.m_instrumentID = QStringLiteral("rb2605");
        leg.conditional = true;
        leg.triggerPrice = 3500;
        leg.volume = 1;
        for (int i = 0; i < 10000; ++i) {
            leg.accountId = accounts.at(i % 100)->id;
            leg.accountName = QStringLiteral("a%1").arg(i % 100);
            leg.customNo = 100000 + i;
            leg.batchId = QStringLiteral("batch%1").arg(i / 100);
            rows.addOrderListTableRow(leg);
        }
        state.ResumeTiming();
        for (int burst = 0; burst < 10; ++burst) {
            QElapsedTimer clock;
            clock.start();
            const qint64 cpu0 = StallProbe::threadCpuNs();
            for (int k = 0; k < 100; ++k) {
                const int i = burst * 100 + k;
                // Half first working pushes, half later pushes of the same rows.
                const int row = i < 500 ? i * 20 : (i - 500) * 20;
                MRVOrderModel o;
                o.m_orderID = QString::number(row + 1);
                o.custom = 100000 + row;
                o.orderStatus = i < 500 ? 0 : 2;
                o.volumn = 1;
                o.volumnLeft = i < 500 ? 1 : 0;
                rows.orderChanged(accounts.at(row % 100), {o}, MRVTraderDataManager::OrderChangeAdded);
            }
            QCoreApplication::processEvents();
            per100 = std::max(per100, clock.nsecsElapsed());
            per100Cpu = std::max(per100Cpu, StallProbe::threadCpuNs() - cpu0);
        }
    }
    // The worst 100 pushes (their turn's batch records included): wall time, and the GUI thread's
    // own CPU time, which the machine's load does not lengthen.
    state.counters["per100PushesMs"] = double(per100) / 1e6;
    state.counters["per100PushesCpuMs"] = double(per100Cpu) / 1e6;
}
BENCHMARK(BM_ConditionOrderList_Pushes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
