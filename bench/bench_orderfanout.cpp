// The order window's fan-out on the GUI thread: a fast click to 100 cloud accounts through the
// account port against the simulated trade server, the window's rows included, beside BM_FanOut's
// bare requests; and 1000 first order pushes into 1000 rows, each recording its send's group.
#include "db/mrvlocaldbmanager.h"
#include "form/ordermainform.h"
#include "manager/mrvorderfanout.h"
#include "manager/mrvtraderdatamanager.h"
#include "message/quote/instrumentexdata.h"
#include "model/mrvmetatypes.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"

#include "cloudtrading.h"
#include "guiapplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace benchcloud;

void loadInstrument()
{
    registerSharedMetaTypes();
    InstrumentExData rb;
    rb.exchangeID = QStringLiteral("SHFE");
    rb.productID = QStringLiteral("rb");
    rb.instrumentID = QStringLiteral("rb2605");
    rb.volumeMultiple = 10;
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({rb});
    MRVProductModel product;
    product.m_exchangeID = QStringLiteral("SHFE");
    product.m_productID = QStringLiteral("rb");
    MRVQuoteProductManager::getInstance()->setProductModel({product});
}

// The accounts in the data hub, ready, in list order.
QList<MRVTraderDataManager::TraderData *> readyAccounts(const QList<MRVHttpAccount> &accounts)
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QList<MRVTraderDataManager::TraderData *> ready;
    for (const MRVHttpAccount &a : accounts) {
        MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(a.id);
        if (!td)
            td = hub->addAccount(a);
        hub->slotTraderStatusChanged(td->id, TraderStatusConfirmed);
        ready << td;
    }
    return ready;
}

// A fast-mode click to N cloud accounts: stamps, the window's rows, start lines and the requests
// through the port, until the last answer is back on the GUI thread.
void BM_OrderFanOut_FastClick(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    if (!setUpTrading()) {
        state.SkipWithError("trading set-up failed");
        return;
    }
    loadInstrument();
    const int n = int(state.range(0));
    const QList<MRVTraderDataManager::TraderData *> accounts = readyAccounts(cloudAccounts().mid(0, n));
    OrderMainForm window(QString(), nullptr);
    int done = 0;
    QEventLoop *loop = nullptr;
    MRVOrderFanOut::Params params = MRVOrderFanOut::orderWindowParams();
    params.beforeRequest = [&window](const MRVFanOutLeg &leg) {
        window.addOrderListTableRow(leg.customNo, leg.accountId, leg.accountName, leg.instrumentId, leg.direction,
                                    leg.offset, leg.price, leg.volume, leg.orderType, leg.hedge, leg.batchId);
    };
    params.answered = [&done, &loop, n](const MRVFanOutLeg &, const MRVAccountCommandResult &) {
        if (++done == n && loop)
            loop->quit();
    };
    MRVOrderFanOut fan(params);
    MRVOrderFanOut::Order order;
    order.instrument = MRVQuoteInstrumentManager::getInstance()->getInstrumentModel(QStringLiteral("rb2605"));
    order.price = 3400;
    order.volume = 1;
    StallProbe probe;
    for (auto _ : state) {
        done = 0;
        QEventLoop l;
        loop = &l;
        fan.send(order, accounts, false);
        if (done < n)
            l.exec();
        loop = nullptr;
    }
    state.counters["maxStallMs"] = double(probe.worst) / 1e6;
    state.counters["rows"] = double(window.orderRows().size());
}
BENCHMARK(BM_OrderFanOut_FastClick)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1000 rows over 100 accounts, then each row's first working push (the hub's listener call, as the
// hub makes it) with the group flush of its event-loop turn; the figure is GUI time per 100 pushes.
void BM_OrderForm_FirstPushes1000(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    loadInstrument();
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
    const QList<MRVTraderDataManager::TraderData *> accounts = readyAccounts(list);
    qint64 per100 = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OrderMainForm window(QString(), nullptr);
        for (int i = 0; i < 1000; ++i) {
            window.addOrderListTableRow(1000 + i, accounts.at(i % 100)->id, QStringLiteral("a"),
                                        QStringLiteral("rb2605"), TradeDirectionBuy, TradeOffsetOpen, 3400, 1,
                                        TradeOrderLimitPrice, TradeHedgeSpeculation, QStringLiteral("batch%1").arg(i / 100));
        }
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 1000; ++i) {
            MRVOrderModel o;
            o.m_orderID = QString::number(i / 100 + 1);
            o.custom = 1000 + i;
            o.orderStatus = 0;
            o.volumn = 1;
            o.volumnLeft = 1;
            window.orderChanged(accounts.at(i % 100), {o}, MRVTraderDataManager::OrderChangeAdded);
            if (i % 100 == 99)
                QCoreApplication::processEvents(); // the turn ends: its groups are stored
        }
        per100 = std::max(per100, clock.nsecsElapsed() / 10);
    }
    state.counters["per100PushesMs"] = double(per100) / 1e6;
}
BENCHMARK(BM_OrderForm_FirstPushes1000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
