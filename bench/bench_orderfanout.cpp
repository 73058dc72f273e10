// The order window's fan-out on the GUI thread: a fast click to 100 cloud accounts through the
// account port against the simulated trade server, the window's rows included, beside BM_FanOut's
// bare requests; and 1000 first order pushes into 1000 rows, each recording its send's group. The
// order panel's quick click to 100 accounts, and its quote push with 1 and 50 accounts' rates.
#include "db/mrvlocaldbmanager.h"
#include "form/order/ordermainform.h"
#include "form/orderpanel/ordermainformpanel.h"
#include "manager/mrvaccountvolumelimits.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvquotemanager.h"
#include "sim/tradeserver.h"
#include "sim/trademessages.h"
#include "ui_ordermainformpanel.h"
#include "manager/mrvorderfanout.h"
#include "manager/mrvtraderdatamanager.h"
#include "message/quote/instrumentexdata.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"

#include "cloudtrading.h"
#include "guiapplication.h"
#include "instrumentstore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <algorithm>
#include <atomic>
#include <memory>

namespace {

using namespace benchcloud;

// rb2605 the one instrument known.
void loadInstrument()
{
    registerSharedMetaTypes();
    InstrumentExData rb;
    rb.exchangeID = QStringLiteral("SHFE");
    rb.productID = QStringLiteral("rb");
    rb.instrumentID = QStringLiteral("rb2605");
    rb.volumeMultiple = 10;
    instrumentStoreOnly({rb});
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

// The GUI application, the first `accounts` cloud accounts (at least the set-up's) logged in and
// rb2605 known; false (reported) otherwise.
bool tradingReady(benchmark::State &state, int accounts = maxAccounts)
{
    if (!guiApplication(state))
        return false;
    if (!setUpTrading(accounts)) {
        state.SkipWithError("trading set-up failed");
        return false;
    }
    loadInstrument();
    return true;
}

// A fast-mode click to N cloud accounts: stamps, the window's rows, start lines and the requests
// through the port, until the last answer is back on the GUI thread.
void BM_OrderFanOut_FastClick(benchmark::State &state)
{
    if (!tradingReady(state))
        return;
    const int n = int(state.range(0));
    const QList<MRVTraderDataManager::TraderData *> accounts = readyAccounts(cloudAccounts().mid(0, n));
    OrderMainForm window(QString(), nullptr);
    int done = 0;
    QEventLoop *loop = nullptr;
    MRVOrderFanOut::Params params = MRVOrderFanOut::orderWindowParams();
    params.beforeRequest = [&window](const MRVFanOutLeg &leg) {
        window.addOrderListTableRow(leg.customNo, leg.accountId, leg.accountName, leg.instrument, leg.direction,
                                    leg.offset, leg.price, leg.volume, leg.orderType, leg.hedge, leg.batchId);
    };
    params.answered = [&done, &loop, n](const MRVFanOutLeg &, const MRVAccountCommandResult &) {
        if (++done == n && loop)
            loop->quit();
    };
    MRVOrderFanOut fan(params);
    MRVOrderFanOut::Order order;
    order.instrument = MRVInstrumentResolver::resolve(QStringLiteral("rb2605"));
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
    const MRVInstrumentResolution rb = MRVInstrumentResolver::resolve(QStringLiteral("rb2605"));
    for (auto _ : state) {
        state.PauseTiming();
        OrderMainForm window(QString(), nullptr);
        for (int i = 0; i < 1000; ++i) {
            window.addOrderListTableRow(1000 + i, accounts.at(i % 100)->id, QStringLiteral("a"),
                                        rb, TradeDirectionBuy, TradeOffsetOpen, 3400, 1,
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
    // The accounts have no trader: the hub lets them go at once.
    for (const MRVHttpAccount &a : list)
        MRVTraderDataManager::getInstance()->removeAccount(a);
    state.counters["per100PushesMs"] = double(per100) / 1e6;
}
BENCHMARK(BM_OrderForm_FirstPushes1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ticks exactly the first n cloud accounts, ready, in the data hub: accounts that earlier
// benchmarks left in the hub are unticked, or the click and the rate walk would take them too.
void tickFirst(int n)
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    const QList<MRVHttpAccount> all = cloudAccounts(std::max(n, maxAccounts));
    readyAccounts(all);
    for (const MRVHttpAccount &a : hub->getAllAccounts())
        hub->setAccountChecked(a, false);
    for (int i = 0; i < n; ++i)
        hub->setAccountChecked(all.at(i), true);
}

MRVInstrumentQuoteModel panelQuote(float bid, float ask)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = QStringLiteral("rb2605");
    q.buy1Price = bid;
    q.sell1Price = ask;
    q.buy1Volume = 5;
    q.sell1Volume = 5;
    q.m_lastPrice = bid;
    q.m_pushField91 = 3700;
    q.m_pushField92 = 3100;
    q.m_updateTime = 1;
    return q;
}

// A panel on rb2605 over the ticked accounts, its quotes only from the benchmark.
std::unique_ptr<OrderMainFormPanel> tradingPanel()
{
    auto panel = std::make_unique<OrderMainFormPanel>(QString(), nullptr);
    panel->quoteFollower()->slotQuoteManagerStatusChanged(MRVQuoteManager::QuoteManagerStatus_LongDisconnected);
    panel->show();
    panel->setCurrentInstrument(QStringLiteral("rb2605"));
    return panel;
}

// The order panel's quick click to N cloud accounts (the click's checks, stamps, start lines, the
// port's requests), until the trade server decoded the last request; the answers are drained
// outside the timing.
void BM_OrderPanel_FastClick(benchmark::State &state)
{
    const int n = int(state.range(0));
    if (!tradingReady(state, n))
        return;
    const ExtraTradersStopped extra(n);
    tickFirst(n);
    std::unique_ptr<OrderMainFormPanel> panel = tradingPanel();
    panel->form()->fastOrderCheckBox->click();
    panel->quoteFollower()->slotInstrumentSimpleQuoteReceived(panelQuote(3400, 3401));
    std::atomic<int> requests{0};
    QEventLoop loop;
    // Counted on the server's thread as each request is decoded; the last one ends the GUI
    // thread's wait (one quit per click, always waited for).
    const QMetaObject::Connection counting = QObject::connect(
        tradeServer(), &sim::TradeServer::requestDecoded, [&requests, &loop, n](quint8 command, qint32) {
            if (command == sim::tradecmd::orderInsert && ++requests == n)
                QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
    // A set-up whose accounts are no longer logged in (a benchmark before cleared the hub) would
    // never see its orders arrive: a bound on the wait, reported as an error.
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    StallProbe probe;
    for (auto _ : state) {
        bound.start(20000);
        requests = 0;
        panel->openLongOrderFrameClicked(nullptr);
        loop.exec();
        if (requests.load() < n) {
            state.SkipWithError("the trade server did not receive every order");
            break;
        }
        state.PauseTiming();
        QElapsedTimer drain;
        drain.start();
        while (drain.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.ResumeTiming();
    }
    QObject::disconnect(counting);
    state.counters["maxStallMs"] = double(probe.worst) / 1e6;
    state.counters["accounts"] = double(panel->volumeLimits()->accounts().size());
}
BENCHMARK(BM_OrderPanel_FastClick)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

// A quote push of the panel's instrument with N ticked ready accounts whose margin and commission
// rates the trade server answered: the price labels, the rate pass over the accounts (nothing left
// to ask), the open maxima and the two estimates.
void BM_OrderPanel_QuotePushWithRates(benchmark::State &state)
{
    if (!tradingReady(state))
        return;
    const int n = int(state.range(0));
    tickFirst(n);
    std::unique_ptr<OrderMainFormPanel> panel = tradingPanel();
    MRVInstrumentQuoteFollower *follower = panel->quoteFollower();
    follower->slotInstrumentSimpleQuoteReceived(panelQuote(3400, 3401));
    MRVAccountVolumeLimits *limits = panel->volumeLimits();
    QElapsedTimer wait;
    wait.start();
    auto answered = [limits, n] {
        if (limits->marginRates().size() < n || limits->commissionRates().size() < n)
            return false;
        for (const auto &e : limits->marginRates()) {
            if (e.state == 0)
                return false;
        }
        for (const auto &e : limits->commissionRates()) {
            if (e.state == 0)
                return false;
        }
        return true;
    };
    while (!answered() && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!answered()) {
        state.SkipWithError("the rates were not answered");
        return;
    }
    const MRVInstrumentQuoteModel quotes[2] = {panelQuote(3400, 3401), panelQuote(3402, 3403)};
    int i = 0;
    for (auto _ : state) {
        follower->slotInstrumentSimpleQuoteReceived(quotes[i]);
        i ^= 1;
    }
    int answeredMargins = 0;
    for (const auto &e : limits->marginRates())
        answeredMargins += e.state == 1;
    state.counters["accounts"] = double(limits->readyAccounts().size());
    state.counters["answeredMargins"] = answeredMargins;
    state.counters["openMax"] = panel->form()->lblBuyOpenMax->text().mid(2).toDouble();
}
BENCHMARK(BM_OrderPanel_QuotePushWithRates)->Arg(1)->Arg(50);

} // namespace
