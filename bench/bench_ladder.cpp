// The click-price ladder: one repaint of a window's ladder against a QTableView drawing the same
// rows, cells, texts and fills; and five windows on live instruments from the simulated quote
// server, with the GUI thread's share of a core and the delay from a hover move to its paint.
// Run on their own (--benchmark_filter=Ladder): they start the process's quote manager on a market
// of their own.
#include "custom/orderview/mrvclickpriceorderlistmainview.h"
#include "custom/orderview/mrvclickpriceorderlistview.h"
#include "custom/orderview/mrvpriceladder.h"
#include "form/clickpriceorder.h"
#include "form/shellmetatypes.h"
#include "quote/mrvquotemanager.h"
#include "sim/quotemarket.h"
#include "sim/simpeers.h"
#include "util/mrvstartupvalues.h"

#include "../tests/manager/simthread.h"
#include "filelog.h"
#include "guiapplication.h"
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
    bool ok = false;

    LadderMarket()
    {
        fileLogOn();
        registerShellMetaTypes();
        sim.startPeers([this](sim::SimPeers &p) { market = new sim::QuoteMarket(p.quote()); });
        quoteServerHost = QStringLiteral("127.0.0.1");
        quoteServerPort = sim.quotePort();
        MRVQuoteManager *manager = MRVQuoteManager::getInstance();
        manager->init();
        manager->startQuote(quoteServerHost, quoteServerPort);
        ok = spinUntil(
            [manager] {
                return manager->isInitFinished()
                    && manager->getStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected;
            },
            60000);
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
