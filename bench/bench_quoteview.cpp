// The futures and the option quote table's paint of one page beside a QTableView showing the same
// texts, the GUI-thread costs of a category switch, a sort step, an option list and its wheel, and
// the GUI thread's share while quotes stream into the stores.
#include "custom/quoteview/mrvinstrumentlistview.h"
#include "custom/quoteview/mrvoptioninstrumentlistview.h"
#include "data/mrvinstrumentquotedatacollector.h"
#include "data/mrvoptionquotedatacollector.h"
#include "quote/mrvquotemanager.h"
#include "quote/option/mrvquoteoptioninstrumentmanager.h"
#include "sim/quotemarket.h"
#include "sim/simpeers.h"
#include "sim/quotemessages.h"
#include "util/mrvstartupvalues.h"

#include "spinuntil.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

namespace {

QApplication *application()
{
    // Lives as long as the program: destroyed among the exit handlers, after the statics its
    // widgets' machinery uses, it crashed the program's end.
    static QApplication *app = nullptr;
    if (!app) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "korvel-bench";
        static char *argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    return app;
}

QList<MRVInstrumentModel> instruments(int count)
{
    QList<MRVInstrumentModel> list;
    for (int i = 0; i < count; ++i) {
        MRVInstrumentModel m;
        m.m_exchangeID = QStringLiteral("SHFE");
        m.m_productID = QStringLiteral("p%1").arg(i / 10);
        m.m_instrumentID = QStringLiteral("b%1").arg(i, 4, 10, QLatin1Char('0'));
        m.m_instrumentName = QStringLiteral("沪铜%1").arg(i, 4, 10, QLatin1Char('0'));
        m.m_volumeMultiple = 5;
        list << m;
    }
    return list;
}

// The n-th quote of a page as the quote thread leaves it: prices around the previous settlement
// by whole ticks, volumes and money growing with n.
MRVInstrumentQuoteModel sampleQuote(const QString &id, int n, float preSettlement, float tick)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = id;
    q.m_updateTime = 93000;
    q.m_preSettlementPrice = preSettlement;
    q.m_lastPrice = preSettlement + (n % 7 - 3) * tick;
    q.buy1Price = q.m_lastPrice - tick;
    q.sell1Price = q.m_lastPrice + tick;
    q.buy1Volume = 12 + n;
    q.sell1Volume = 30 + n;
    q.m_acceptVolumn = 1000 + n;
    q.m_acceptMoney = 1.5e8 + n;
    q.m_openInterest = 5000 + n;
    q.m_preOpenInterest = 4900;
    q.m_openPrice = q.m_highPrice = q.m_lowPrice = q.m_lastPrice;
    q.lastTradeVolume = 3;
    return q;
}

// Quotes of the instruments in the slot store, as the quote thread leaves them.
void fillStore(const QList<MRVInstrumentModel> &list)
{
    MRVInstrumentQuoteDataCollector *store = MRVInstrumentQuoteDataCollector::getInstance();
    QStringList ids;
    for (const MRVInstrumentModel &m : list)
        ids << m.m_instrumentID;
    store->setInstrumentIds(ids);
    for (int n = 0; n < list.size(); ++n)
        store->setInstrumentQuote(sampleQuote(list.at(n).m_instrumentID, n, 68000, 10));
}

constexpr int pageRows = 40;
const QSize pageSize(1900, 26 + 27 + pageRows * 26);

void BM_QuoteTable_PaintPage(benchmark::State &state)
{
    application();
    const QList<MRVInstrumentModel> list = instruments(pageRows);
    fillStore(list);
    MRVInstrumentListView view;
    view.resize(pageSize);
    view.setInstrumentList(list, 0, false);
    QImage image(pageSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        view.mainView->draw(&painter);
    }
    state.counters["visibleColumns"] = view.mainView->visibleHeaderCells().size();
}
BENCHMARK(BM_QuoteTable_PaintPage)->Unit(benchmark::kMicrosecond);

// The baseline: a QTableView over a plain model holding the same 23 texts per row.
void BM_QTableView_PaintPage(benchmark::State &state)
{
    application();
    const QList<MRVInstrumentModel> list = instruments(pageRows);
    fillStore(list);
    MRVInstrumentListView view;
    view.resize(pageSize);
    view.setInstrumentList(list, 0, false);
    QImage scratch(pageSize, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&scratch);
        view.mainView->draw(&painter); // copies the quotes into the rows
    }
    QStandardItemModel model(pageRows, MRVInstrumentListMainView::ColumnCount);
    for (int r = 0; r < pageRows; ++r) {
        MRVQuoteCellFormat::Input in;
        in.row = view.mainView->displayRow(r);
        in.displayRow = r;
        for (int c = 0; c < MRVInstrumentListMainView::ColumnCount; ++c)
            model.setItem(r, c, new QStandardItem(MRVQuoteCellFormat::format(c, in).text));
    }
    QTableView table;
    table.setModel(&model);
    table.resize(pageSize);
    table.verticalHeader()->setDefaultSectionSize(26);
    table.show();
    QImage image(pageSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        table.viewport()->render(&image);
}
BENCHMARK(BM_QTableView_PaintPage)->Unit(benchmark::kMicrosecond);

void BM_QuoteTable_SetList1000(benchmark::State &state)
{
    application();
    const QList<MRVInstrumentModel> list = instruments(1000);
    MRVInstrumentListView view;
    view.resize(pageSize);
    for (auto _ : state)
        view.setInstrumentList(list, 1, true);
}
BENCHMARK(BM_QuoteTable_SetList1000)->Unit(benchmark::kMillisecond);

void BM_QuoteTable_Sort5000(benchmark::State &state)
{
    application();
    const QList<MRVInstrumentModel> list = instruments(5000);
    MRVInstrumentListView view;
    view.resize(pageSize);
    view.setInstrumentList(list, 0, false);
    MRVInstrumentListMainView::SnapshotQuotes quotes;
    int n = 0;
    for (const MRVInstrumentModel &m : list) {
        MRVInstrumentQuoteModel q;
        q.m_instrumentCode = m.m_instrumentID;
        q.m_lastPrice = float((n * 7919) % 5003);
        quotes << qMakePair(m.m_instrumentID, q);
        ++n;
    }
    for (auto _ : state)
        view.mainView->sortByColumn(3, quotes);
}
BENCHMARK(BM_QuoteTable_Sort5000)->Unit(benchmark::kMillisecond);

} // namespace

// The quote page shown and repainting on its own timer while a feeder thread writes 50 000 quotes a
// second into the slot store (as the quote thread merges pushes), against the same page with no
// quotes arriving (argument 0). Each iteration is a 3 s window of the GUI thread's event loop; the
// feeder moves the first row's last price to a new marker every 613 ms (longer than a repaint period, so each
// marker is painted before the next), and the delay is taken from
// that write to the end of the first paint showing it.
namespace {

std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

quint64 floatBits(float v)
{
    quint32 b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Dispatches the page's paint itself, then looks for the marker among the painted first row.
template<typename Page>
class PaintProbe : public QObject
{
public:
    // The page paints into its parent widget, the target.
    PaintProbe(QWidget *target, Page *page)
        : m_target(target)
        , m_page(page)
    {
        target->installEventFilter(this);
    }
    std::atomic<std::int64_t> markerWrittenNs{0};
    std::atomic<float> marker{0};
    QVector<double> delaysMs;
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_target || event->type() != QEvent::Paint)
            return false;
        static_cast<QObject *>(m_target)->event(event);
        ++paints;
        const float wanted = marker.load();
        const auto *row = m_page->displayRow(0);
        if (row && wanted != m_seen) {
            for (const MRVQuoteCellValue &cell : row->cells) {
                if (cell.valueType == 1 && cell.bits == floatBits(wanted)) {
                    m_seen = wanted;
                    delaysMs << (steadyNs() - markerWrittenNs.load()) / 1e6;
                    break;
                }
            }
        }
        return true;
    }

private:
    QWidget *m_target;
    Page *m_page;
    float m_seen = 0;
};

// Runs the page's event loop in 3 s windows while a feeder thread writes `perSecond` quotes of the
// rows but the first through `write`, and moves the first row's last price to a new marker every
// 613 ms.
template<typename Page, typename Write>
void runGuiShare(benchmark::State &state, QWidget *view, Page *page, const QStringList &ids, Write write)
{
    const int perSecond = int(state.range(0));
    view->show();
    QCoreApplication::processEvents();
    PaintProbe<Page> probe(view, page);

    std::atomic<bool> stop{false};
    std::atomic<long> written{0};
    auto feed = [&] {
        constexpr int batchMs = 10;
        const int perBatch = perSecond * batchMs / 1000;
        auto next = std::chrono::steady_clock::now();
        auto nextMarker = next;
        float marker = 90000;
        int n = 0;
        while (!stop.load()) {
            for (int k = 0; k < perBatch; ++k, ++n) {
                MRVInstrumentQuoteModel q;
                q.m_instrumentCode = ids.at(1 + n % (ids.size() - 1));
                q.m_updateTime = 93000 + n % 1000;
                q.m_preSettlementPrice = 68000;
                q.m_lastPrice = 68000 + (n % 13 - 6) * 10;
                q.buy1Price = q.m_lastPrice - 10;
                q.sell1Price = q.m_lastPrice + 10;
                q.buy1Volume = 12;
                q.sell1Volume = 30;
                q.m_acceptVolumn = 1000 + n;
                write(q);
            }
            written += perBatch;
            if (std::chrono::steady_clock::now() >= nextMarker) {
                marker += 10;
                MRVInstrumentQuoteModel q;
                q.m_instrumentCode = ids.first();
                q.m_updateTime = 93000;
                q.m_preSettlementPrice = 68000;
                q.m_lastPrice = marker;
                probe.markerWrittenNs = steadyNs();
                write(q);
                probe.marker = marker;
                nextMarker += std::chrono::milliseconds(613);
            }
            next += std::chrono::milliseconds(batchMs);
            std::this_thread::sleep_until(next);
        }
    };
    std::thread feeder(feed);

    double cpuMs = 0;
    double wallMs = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        const double cpu0 = threadCpuMs();
        const std::int64_t wall0 = steadyNs();
        loop.exec();
        cpuMs += threadCpuMs() - cpu0;
        wallMs += (steadyNs() - wall0) / 1e6;
    }
    stop = true;
    feeder.join();
    QVector<double> delays = probe.delaysMs;
    std::sort(delays.begin(), delays.end());
    state.counters["guiCpuPercent"] = 100.0 * cpuMs / wallMs;
    state.counters["quotesPerSecond"] = written.load() / (wallMs / 1e3);
    state.counters["paintsPerSecond"] = probe.paints / (wallMs / 1e3);
    state.counters["markersPainted"] = delays.size();
    state.counters["medianDelayMs"] = delays.isEmpty() ? -1 : delays.at(delays.size() / 2);
    state.counters["longestDelayMs"] = delays.isEmpty() ? -1 : delays.last();
}

void BM_QuotePage_GuiShareUnderPushes(benchmark::State &state)
{
    application();
    const QList<MRVInstrumentModel> list = instruments(500);
    fillStore(list);
    MRVInstrumentListView view;
    view.resize(pageSize);
    view.setInstrumentList(list, 0, false);
    QStringList ids;
    for (const MRVInstrumentModel &m : list)
        ids << m.m_instrumentID;
    MRVInstrumentQuoteDataCollector *store = MRVInstrumentQuoteDataCollector::getInstance();
    runGuiShare(state, &view, view.mainView, ids, [store](const MRVInstrumentQuoteModel &q) { store->setInstrumentQuote(q); });
}
BENCHMARK(BM_QuotePage_GuiShareUnderPushes)->Arg(0)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

// The option page: the same paint, a list of 10 000 options from the simulated quote server and 100
// wheel notches over it, subscribed through the quote manager, and the GUI thread's share.
namespace {

QList<MRVOptionInstrumentModel> benchOptions(int count)
{
    QList<MRVOptionInstrumentModel> list;
    for (int i = 0; i < count; ++i) {
        MRVOptionInstrumentModel m;
        m.m_exchangeID = QStringLiteral("DCE");
        m.m_productID = QStringLiteral("m_o");
        m.m_instrumentID = QStringLiteral("m%1-C-%2").arg(2400 + i / 100).arg(2000 + i % 100 * 50);
        m.m_instrumentName = QStringLiteral("豆粕购%1").arg(i, 5, 10, QLatin1Char('0'));
        m.m_priceTick = 5000;
        m.m_volumeMultiple = 10;
        list << m;
    }
    return list;
}

void fillOptionStore(const QList<MRVOptionInstrumentModel> &list)
{
    MRVOptionQuoteDataCollector *store = MRVOptionQuoteDataCollector::getInstance();
    store->setOptionList(list);
    for (int n = 0; n < list.size(); ++n)
        store->setOptionQuote(sampleQuote(list.at(n).m_instrumentID, n, 120, 0.5f));
}

// A page of 40 rows as wide as its 23 columns.
QSize optionPageSize()
{
    MRVOptionInstrumentListView probe;
    probe.resize(6000, 100);
    probe.setOptionList(benchOptions(1), QString(), MRVOptionInstrumentListView::ShowNone);
    const QRect last = probe.mainView->headerCells().last().rect;
    return QSize(last.right() + 1, 28 + 29 + pageRows * 28);
}

void BM_OptionTable_PaintPage(benchmark::State &state)
{
    application();
    const QList<MRVOptionInstrumentModel> list = benchOptions(pageRows);
    fillOptionStore(list);
    MRVOptionInstrumentListView view;
    const QSize size = optionPageSize();
    view.resize(size);
    view.setOptionList(list, QString(), MRVOptionInstrumentListView::ShowNone);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        view.mainView->draw(&painter);
    }
    state.counters["visibleColumns"] = view.mainView->visibleHeaderCells().size();
    state.counters["rows"] = view.mainView->pageRowCount();
}
BENCHMARK(BM_OptionTable_PaintPage)->Unit(benchmark::kMicrosecond);

// The terminal's quote manager logged in to the simulated server with a capacity market of 10 000
// options; the option lists come from it.
struct OptionMarket
{
    sim::SimPeers peers;
    std::unique_ptr<sim::QuoteMarket> market;
    bool ok = false;

    OptionMarket()
    {
        application();
        peers.start();
        market = std::make_unique<sim::QuoteMarket>(peers.quote(), sim::MarketFixture::capacity(100, 10000));
        quoteServerHost = QStringLiteral("127.0.0.1");
        quoteServerPort = peers.ports().quote;
        MRVQuoteManager *manager = MRVQuoteManager::getInstance();
        manager->init();
        manager->startQuote(quoteServerHost, quoteServerPort);
        ok = spinUntil([manager] { return manager->isInitFinished(); }, 120000);
    }
    QList<MRVOptionInstrumentModel> options() const
    {
        QList<MRVOptionInstrumentModel> all;
        for (const QString &exchange : MRVQuoteOptionInstrumentManager::exchangeOrder())
            all << MRVQuoteOptionInstrumentManager::getInstance()->getOptionInstrumentModelsOfExchange(exchange);
        return all;
    }
    // Ids carried by the regist requests the server has received.
    int registIds()
    {
        int n = 0;
        for (const sim::RequestFrame &r : peers.quoteServer().receivedRequests()) {
            sim::QuoteRegistRequest request;
            if (r.commandId == sim::QuoteCommand::Regist && sim::decodeQuoteRegist(r.body, request))
                n += request.instrumentIds.size();
        }
        return n;
    }
};

OptionMarket &optionMarket()
{
    static OptionMarket *market = new OptionMarket;
    return *market;
}

void BM_OptionTable_SetList10000(benchmark::State &state)
{
    OptionMarket &market = optionMarket();
    const QList<MRVOptionInstrumentModel> list = market.options();
    if (!market.ok || list.size() < 10000) {
        state.SkipWithError("no option market");
        return;
    }
    MRVOptionInstrumentListView view;
    view.resize(optionPageSize());
    double cpuMs = 0;
    for (auto _ : state) {
        const double cpu0 = threadCpuMs();
        view.setOptionList(list, QString(), MRVOptionInstrumentListView::ShowNone);
        cpuMs += threadCpuMs() - cpu0;
        state.PauseTiming();
        view.clearOptionList();
        spinUntil([&view] { return view.mainView->registeredInstruments().isEmpty(); }, 5000);
        state.ResumeTiming();
    }
    state.counters["guiCpuMs"] = cpuMs / double(state.iterations());
    state.counters["options"] = list.size();
}
BENCHMARK(BM_OptionTable_SetList10000)->Unit(benchmark::kMillisecond)->Iterations(20);

// Whether the ids registered with the quote manager are those of the rows now on the page.
bool pageRegistered(const MRVQuoteTableView &table)
{
    QStringList page = table.displayedInstrumentIds().mid(table.firstRow(), table.pageRowCount());
    QStringList registered = table.registeredInstruments();
    page.sort();
    registered.sort();
    return page == registered;
}

// 100 notches down the list, one at a time as a hand turns the wheel: the time of one notch on the
// GUI thread, and the ids each notch sends (three cancelled, three subscribed).
void BM_OptionTable_Wheel100(benchmark::State &state)
{
    OptionMarket &market = optionMarket();
    const QList<MRVOptionInstrumentModel> list = market.options();
    if (!market.ok || list.size() < 10000) {
        state.SkipWithError("no option market");
        return;
    }
    MRVOptionInstrumentListView view;
    view.resize(optionPageSize());
    double cpuMs = 0, worstMs = 0;
    int notches = 0;
    int ids = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view.setOptionList(list, QString(), MRVOptionInstrumentListView::ShowNone);
        spinUntil([&view] { return view.mainView->registeredInstruments().size() == pageRows; }, 5000);
        const int before = market.registIds();
        state.ResumeTiming();
        for (int n = 0; n < 100; ++n) {
            const double cpu0 = threadCpuMs();
            view.mainView->mouseWheel(-15);
            const double spent = threadCpuMs() - cpu0;
            cpuMs += spent;
            worstMs = std::max(worstMs, spent);
            ++notches;
            state.PauseTiming();
            // The next notch comes when the last one's requests are answered: the registered ids
            // are the new page's (their count alone holds while a chain is still in flight).
            spinUntil([&view] { return pageRegistered(*view.mainView); }, 5000);
            state.ResumeTiming();
        }
        state.PauseTiming();
        QThread::msleep(100);
        QCoreApplication::processEvents();
        ids += market.registIds() - before;
        state.ResumeTiming();
    }
    state.counters["notchCpuMs"] = cpuMs / notches;
    state.counters["worstNotchCpuMs"] = worstMs;
    state.counters["idsPerNotch"] = double(ids) / notches;
}
BENCHMARK(BM_OptionTable_Wheel100)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OptionPage_GuiShareUnderPushes(benchmark::State &state)
{
    application();
    const QList<MRVOptionInstrumentModel> list = benchOptions(2000);
    fillOptionStore(list);
    MRVOptionInstrumentListView view;
    view.resize(optionPageSize());
    view.setOptionList(list, QString(), MRVOptionInstrumentListView::ShowNone);
    QStringList ids;
    for (const MRVOptionInstrumentModel &m : list)
        ids << m.m_instrumentID;
    MRVOptionQuoteDataCollector *store = MRVOptionQuoteDataCollector::getInstance();
    runGuiShare(state, &view, view.mainView, ids, [store](const MRVInstrumentQuoteModel &q) { store->setOptionQuote(q); });
}
BENCHMARK(BM_OptionPage_GuiShareUnderPushes)->Arg(0)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
