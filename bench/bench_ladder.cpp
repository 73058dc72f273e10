// The click-price ladder: one repaint of a window's ladder against a QTableView drawing the same
// rows, cells, texts and fills; and five windows on live instruments from the simulated quote
// server, with the GUI thread's share of a core and the delay from a hover move to its paint.
// Run on their own (--benchmark_filter=Ladder): they start the process's quote manager on a market
// of their own.
#include "custom/orderview/mrvclickpriceorderlistmainview.h"
#include "custom/orderview/mrvclickpriceorderlistview.h"
#include "custom/orderview/mrvpriceladder.h"
#include "form/clickprice/clickpriceorder.h"
#include "form/shell/shellmetatypes.h"
#include "manager/mrvtraderdatamanager.h"
#include "message/quote/instrumentexdata.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquotemanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "sim/quotemarket.h"
#include "sim/simpeers.h"
#include "sim/tradeserver.h"
#include "sim/trademessages.h"
#include "util/mrvstartupvalues.h"

#include "../tests/manager/simthread.h"
#include "cloudtrading.h"
#include "filelog.h"
#include "guiapplication.h"
#include "quotemanageron.h"
#include "spinuntil.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The program's own path: the file log on, the quote manager logged in to the simulated server.
struct LadderMarket
{
    SimThread sim;
    sim::QuoteMarket *market = nullptr; // lives on the peers' thread
    bool ok = false; // the quote manager is logged in here, its lists loaded

    LadderMarket()
    {
        registerShellMetaTypes();
        sim.startPeers([this](sim::SimPeers &p) { market = new sim::QuoteMarket(p.quote()); });
    }
    void pushEvery(int ms)
    {
        sim.onPeers([this, ms](sim::SimPeers &) {
            if (ms > 0) {
                market->setPushIntervalMs(ms);
                market->start();
            } else {
                market->stop();
            }
        });
    }
};

LadderMarket *ladderMarket(benchmark::State &state)
{
    if (!guiApplication(state))
        return nullptr;
    static LadderMarket *market = nullptr;
    if (!market) {
        market = new LadderMarket;
        std::atexit([] {
            MRVQuoteManager::getInstance()->shutdown();
            market->sim.quit();
            market->sim.wait();
        });
    }
    // Other benchmarks log the program's quote manager in to servers of their own.
    market->ok = quoteManagerOn(QStringLiteral("127.0.0.1"), market->sim.quotePort(), 60000);
    if (!market->ok) {
        state.SkipWithError("no quote market");
        return nullptr;
    }
    return market;
}

// A window as the main window opens it, on a live instrument with its ladder built and the
// instrument's quote in the store.
std::unique_ptr<ClickPriceOrder> liveWindow(const QString &id)
{
    auto w = std::make_unique<ClickPriceOrder>(nullptr, nullptr);
    w->show();
    w->setCurrentInstrument(id);
    MRVQuoteManager *manager = MRVQuoteManager::getInstance();
    const bool live = spinUntil(
        [&] { return w->hasLadder() && !manager->getInstrumentQuoteSnapshot(id).m_instrumentCode.isEmpty(); }, 10000);
    if (!live)
        return nullptr;
    return w;
}

// The window of both paint benchmarks; none, with the benchmark skipped, without a market or ladder.
std::unique_ptr<ClickPriceOrder> rb2405Window(benchmark::State &state)
{
    if (!ladderMarket(state))
        return nullptr;
    std::unique_ptr<ClickPriceOrder> w = liveWindow(QStringLiteral("rb2405"));
    if (!w)
        state.SkipWithError("no ladder");
    return w;
}

void BM_Ladder_PaintWindow(benchmark::State &state)
{
    std::unique_ptr<ClickPriceOrder> w = rb2405Window(state);
    if (!w)
        return;
    const FileLogOn fileLog(state);
    MRVClickPriceOrderListView *frame = w->ladderView();
    QImage image(frame->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        frame->render(&image);
    state.counters["rows"] = frame->mainView()->visibleRowCount();
    state.counters["windowHeight"] = w->height();
}
BENCHMARK(BM_Ladder_PaintWindow)->Unit(benchmark::kMicrosecond);

// The baseline: a QTableView of the same size, row height, three column widths and font, over a
// plain model holding the ladder's visible rows with their price texts, best volumes and fills.
void BM_Ladder_QTableViewBaseline(benchmark::State &state)
{
    std::unique_ptr<ClickPriceOrder> w = rb2405Window(state);
    if (!w)
        return;
    const FileLogOn fileLog(state);
    MRVClickPriceOrderListView *frame = w->ladderView();
    MRVClickPriceOrderListMainView *body = frame->mainView();
    const MRVInstrumentQuoteModel quote = MRVQuoteManager::getInstance()->getInstrumentQuoteSnapshot(QStringLiteral("rb2405"));
    const int rows = body->visibleRowCount();
    QStandardItemModel model(rows, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("市买"), QStringLiteral("最新"), QStringLiteral("市卖")});
    const QFont font(QStringLiteral("宋体"), 9, QFont::Bold);
    for (int r = 0; r < rows; ++r) {
        const CilckPriceOrderModel &row = body->rows().at(qMax(0, body->firstRow()) + r);
        const MRVPriceLadder::RowLook look = MRVPriceLadder::rowLook(row.m_price, quote);
        QString price = QString::number(row.m_price, 'g', 6);
        if (look.volume != -1)
            price += QStringLiteral("    %1").arg(look.volume);
        const QStringList texts{QString(), price, QString()};
        for (int c = 0; c < 3; ++c) {
            auto *item = new QStandardItem(texts.at(c));
            item->setFont(font);
            item->setTextAlignment(Qt::AlignCenter);
            if (c == 1) {
                item->setBackground(look.fill);
                item->setForeground(look.text);
            }
            model.setItem(r, c, item);
        }
    }
    QTableView view;
    view.setModel(&model);
    view.resize(frame->size());
    view.horizontalHeader()->setFixedHeight(frame->titleHeight());
    view.verticalHeader()->hide();
    view.verticalHeader()->setDefaultSectionSize(body->rowHeight());
    const MRVPriceLadder::Columns c = MRVPriceLadder::columns(body->viewRect());
    view.setColumnWidth(0, c.buy.width());
    view.setColumnWidth(1, c.price.width());
    view.setColumnWidth(2, c.sell.width());
    view.show();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        view.render(&image);
    state.counters["rows"] = rows;
}
BENCHMARK(BM_Ladder_QTableViewBaseline)->Unit(benchmark::kMicrosecond);

// Notes the wall time of each paint of the frame.
class PaintClock : public QObject
{
public:
    explicit PaintClock(QWidget *w) { w->installEventFilter(this); }
    qint64 lastPaintNs = 0;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            lastPaintNs = clock.nsecsElapsed();
        return false;
    }
};

// Five windows on five live instruments, the market pushing every 20 ms: the GUI thread's CPU over
// 3 s of wall time, then 20 hover moves over one ladder, each timed to the paint that shows it.
void BM_Ladder_FiveWindowsGuiShare(benchmark::State &state)
{
    LadderMarket *market = ladderMarket(state);
    if (!market)
        return;
    const FileLogOn fileLog(state);
    std::vector<std::unique_ptr<ClickPriceOrder>> windows;
    for (const char *id : {"rb2405", "cu2403", "au2406", "i2405", "m2405"}) {
        windows.push_back(liveWindow(QString::fromLatin1(id)));
        if (!windows.back()) {
            state.SkipWithError("no ladder");
            return;
        }
    }
    market->pushEvery(20);
    spinUntil([] { return false; }, 500);
    double share = 0, worstHoverMs = 0, sumHoverMs = 0;
    int moves = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = threadCpuMs();
        // A real event loop: the thread sleeps between its events, as the program's does.
        QEventLoop idle;
        QTimer::singleShot(3000, &idle, &QEventLoop::quit);
        idle.exec();
        share = (threadCpuMs() - cpu0) / double(wall.elapsed()) * 100.0;

        MRVClickPriceOrderListView *frame = windows.front()->ladderView();
        MRVClickPriceOrderListMainView *body = frame->mainView();
        PaintClock paints(frame);
        paints.clock.start();
        for (int i = 0; i < 20; ++i) {
            const QPoint at(frame->width() / 2, body->rowsArea().top() + (i % 10) * body->rowHeight() + 5);
            QMouseEvent move(QEvent::MouseMove, at, frame->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            const qint64 sent = paints.clock.nsecsElapsed();
            QCoreApplication::sendEvent(frame, &move);
            spinUntil([&] { return paints.lastPaintNs > sent; }, 1000);
            const double ms = (paints.lastPaintNs - sent) / 1e6;
            worstHoverMs = std::max(worstHoverMs, ms);
            sumHoverMs += ms;
            ++moves;
            spinUntil([] { return false; }, 30);
        }
    }
    market->pushEvery(0);
    state.counters["guiSharePercent"] = share;
    state.counters["hoverToPaintMs"] = moves ? sumHoverMs / moves : 0;
    state.counters["worstHoverToPaintMs"] = worstHoverMs;
}
BENCHMARK(BM_Ladder_FiveWindowsGuiShare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

namespace {

// 50 accounts of 500 orders each in the data hub, every status and five instruments, the first of
// them the window's: the orders of one account in 500 rows, 1 in 15 working on the window's
// instrument.
struct TrackedOrders
{
    static constexpr int accounts = 50;
    static constexpr int ordersPerAccount = 500;
    QList<MRVTraderDataManager::TraderData *> records;
    std::unique_ptr<ClickPriceOrder> window;

    TrackedOrders()
    {
        registerShellMetaTypes();
        const QStringList ids{"rb2605", "cu2605", "au2606", "i2605", "m2605"};
        QList<InstrumentExData> instruments;
        QList<MRVProductModel> products;
        // ru2609 has no orders here: the cancel benchmark's window trades it.
        for (const QString &id : ids + QStringList{"ru2609"}) {
            InstrumentExData d;
            d.instrumentID = id;
            d.productID = id.left(id.size() - 4);
            d.exchangeID = QStringLiteral("SHFE");
            d.volumeMultiple = 10;
            instruments << d;
            MRVProductModel p;
            p.m_productID = d.productID;
            p.m_exchangeID = d.exchangeID;
            p.m_priceTick = 1;
            products << p;
        }
        MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(instruments);
        MRVQuoteProductManager::getInstance()->setProductModel(products);
        MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
        for (int a = 0; a < accounts; ++a) {
            MRVHttpAccount account;
            account.id = 5000 + a;
            account.localRemoteType = 2;
            account.accountName = QStringLiteral("bench%1").arg(a);
            MRVTraderDataManager::TraderData *td = hub->addAccount(account);
            for (int k = 0; k < ordersPerAccount; ++k) {
                MRVOrderModel o;
                o.m_orderID = QString::number(k);
                o.m_instrumentCode = ids.at(k % ids.size());
                o.m_directionType = k % 2;
                o.m_price = 3400 + k % 40;
                o.volumn = 3;
                o.volumnLeft = 2;
                o.orderStatus = (k / ids.size()) % 6;
                td->orders << o;
            }
            records << td;
        }
        window = std::make_unique<ClickPriceOrder>(nullptr);
        window->setCurrentInstrumentClikedUserInstrumentUse(ids.first());
    }
};

TrackedOrders &trackedOrders()
{
    static TrackedOrders t;
    return t;
}

// One order push as the hub hands it to the window: an order of the window's instrument changes
// state; the window updates its copy, the ladder's markers and the three captions.
void BM_Ladder_OrderPushRefresh(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    TrackedOrders &t = trackedOrders();
    const FileLogOn fileLog(state);
    MRVOrderModel o = t.records.first()->orders.first();
    for (auto _ : state) {
        o.orderStatus = o.orderStatus == 0 ? 2 : 0;
        t.window->orderChanged(t.records.first(), {o}, MRVTraderDataManager::OrderChangeUpdated);
    }
    state.counters["orders"] = double(TrackedOrders::accounts * TrackedOrders::ordersPerAccount);
}
BENCHMARK(BM_Ladder_OrderPushRefresh)->Unit(benchmark::kMicrosecond);

// The yardstick: a plain loop summing the contracts left over the same 25 000 orders.
void BM_Ladder_OrderPushBaseline(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    TrackedOrders &t = trackedOrders();
    for (auto _ : state) {
        int left = 0;
        for (const MRVTraderDataManager::TraderData *td : qAsConst(t.records)) {
            for (const MRVOrderModel &o : td->orders)
                left += o.volumnLeft;
        }
        benchmark::DoNotOptimize(left);
    }
}
BENCHMARK(BM_Ladder_OrderPushBaseline)->Unit(benchmark::kMicrosecond);

// "撤全部" over 500 working orders of 20 cloud accounts logged in to the simulated trade server:
// from the click to the trade server's decoding of the last of the 500 cancels; the GUI thread's
// longest stall meanwhile. Compared with BM_FanOut/100 scaled to 500 requests.
void BM_Ladder_CancelAll500(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    trackedOrders();
    if (!benchcloud::setUpTrading()) {
        state.SkipWithError("trading set-up failed");
        return;
    }
    const FileLogOn fileLog(state);
    constexpr int accounts = 20;
    constexpr int perAccount = 25;
    const QString id = QStringLiteral("ru2609");
    ClickPriceOrder window(nullptr);
    window.setCurrentInstrumentClikedUserInstrumentUse(id);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    for (const MRVHttpAccount &a : benchcloud::cloudAccounts().mid(0, accounts)) {
        MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(a.id);
        if (!td)
            td = hub->addAccount(a);
        QList<MRVOrderModel> orders;
        for (int k = 0; k < perAccount; ++k) {
            MRVOrderModel o;
            o.m_orderID = QString::number(k + 1);
            o.m_instrumentCode = id;
            o.m_directionType = k % 2;
            o.m_price = 13800 + k;
            o.volumn = 1;
            o.volumnLeft = 1;
            orders << o;
        }
        window.orderChanged(td, orders, MRVTraderDataManager::OrderChangeAll);
    }
    // Counted on the trade server's thread as each cancel is decoded.
    std::atomic<int> received{0};
    std::atomic<qint64> lastAt{0};
    QElapsedTimer clock;
    clock.start();
    // The counters live on this stack: the connection ends with the benchmark.
    const QMetaObject::Connection counting = QObject::connect(benchcloud::tradeServer(), &sim::TradeServer::requestDecoded, benchcloud::tradeServer(),
                     [&](quint8 command, qint32) {
                         if (command == sim::tradecmd::orderAction) {
                             lastAt = clock.nsecsElapsed();
                             ++received;
                         }
                     },
                     Qt::DirectConnection);
    const int total = accounts * perAccount;
    qint64 worstStall = 0;
    qint64 worstCpu = 0;
    qint64 worstOwn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        received = 0;
        state.ResumeTiming();
        const qint64 start = clock.nsecsElapsed();
        benchcloud::StallProbe probe;
        probe.reset(); // the CPU figure starts from the click
        window.slotRemoveAllButton(); // what the "撤全部" button runs
        if (!spinUntil([&] { return received.load() >= total; }, 30000)) {
            // The last cancel's time would be an earlier click's.
            state.SkipWithError("the trade server did not receive every cancel");
            break;
        }
        state.SetIterationTime(double(lastAt.load() - start) / 1e9);
        worstStall = std::max(worstStall, probe.worst);
        worstCpu = std::max(worstCpu, probe.worstCpu);
        worstOwn = std::max(worstOwn, probe.worstOwn);
        state.PauseTiming();
        // The answers drain before the next click.
        QElapsedTimer drain;
        drain.start();
        while (drain.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        state.ResumeTiming();
    }
    QObject::disconnect(counting);
    state.counters["maxStallMs"] = double(worstStall) / 1e6;
    // The GUI thread's CPU in its longest stall, and the longest stall less its time waiting for a core.
    state.counters["stallCpuMs"] = double(worstCpu) / 1e6;
    state.counters["stallOwnMs"] = double(worstOwn) / 1e6;
    state.counters["cancels"] = total;
}
BENCHMARK(BM_Ladder_CancelAll500)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
