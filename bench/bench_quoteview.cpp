// The futures and the option quote table's paint of one page beside a QTableView showing the same
// texts, the GUI-thread costs of a category switch, a sort step, wheel notches and resize steps, an
// option list and its wheel, and the GUI thread's share while quotes stream into the stores; the
// futures and option lists come from the terminal's quote manager logged in to the simulated server.
#include "guiapplication.h"
#include "quotemanageron.h"
#include "custom/quoteview/mrvinstrumentlistview.h"
#include "custom/quoteview/mrvoptioninstrumentlistview.h"
#include "custom/quoteview/mrvquotecategorytree.h"
#include "data/mrvinstrumentquotedatacollector.h"
#include "data/mrvoptionquotedatacollector.h"
#include "message/quote/mrvfetchquotemessage.h"
#include "connector/mrvquotecommandconnector.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquotemanager.h"
#include "quote/option/mrvquoteoptioninstrumentmanager.h"
#include "sim/quotemarket.h"
#include "sim/simpeers.h"
#include "sim/quotemessages.h"
#include "util/mrvlogging.h"
#include "util/mrvstartupvalues.h"

#include "../tests/manager/simthread.h"
#include "filelog.h"

#include "spinuntil.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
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
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>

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

QApplication *application()
{
    // Lives as long as the program: destroyed among the exit handlers, after the statics its
    // widgets' machinery uses, it crashed the program's end.
    return benchApplication();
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

constexpr int pageRows = 40;
const QSize pageSize(1900, 26 + 27 + pageRows * 26);

} // namespace

// The terminal's own quote manager logged in to the simulated quote server, which runs on a thread
// of its own, with a market of the stores' futures capacity: 5000 futures in 250 products spread
// over five exchanges (1000 futures and 50 products each, every product trading at night), and
// 10 000 options. The futures benchmarks below take their lists from it as the category tree does.
namespace {

sim::MarketFixture fiveExchangeMarket()
{
    sim::MarketFixture f = sim::MarketFixture::capacity(5000, 10000);
    const QStringList ids{QStringLiteral("SHFE"), QStringLiteral("DCE"), QStringLiteral("CZCE"), QStringLiteral("INE"),
                          QStringLiteral("GFEX")};
    const QStringList names{QStringLiteral("上海期货交易所"), QStringLiteral("大连商品交易所"), QStringLiteral("郑州商品交易所"),
                            QStringLiteral("上海国际能源交易中心"), QStringLiteral("广州期货交易所")};
    f.exchanges.clear();
    for (int i = 0; i < ids.size(); ++i)
        f.exchanges.append({ids.at(i), names.at(i)});
    QHash<QString, QString> exchangeOfProduct;
    for (int p = 0; p < f.products.size(); ++p) {
        f.products[p].exchange = ids.at(p % ids.size());
        exchangeOfProduct.insert(f.products.at(p).id, f.products.at(p).exchange);
    }
    for (sim::FixtureInstrument &i : f.instruments)
        i.exchange = exchangeOfProduct.value(i.product);
    for (sim::FixtureOption &o : f.options)
        o.exchange = exchangeOfProduct.value(o.underlyingProduct);
    f.reindex();
    return f;
}

struct TerminalMarket
{
    SimThread sim;
    sim::QuoteMarket *market = nullptr; // lives on the peers' thread, as long as the program
    bool ok = false; // the quote manager is logged in here, its lists loaded

    TerminalMarket()
    {
        application();
        sim.startPeers([this](sim::SimPeers &p) { market = new sim::QuoteMarket(p.quote(), fiveExchangeMarket()); });
    }
    // Other benchmarks log the program's quote manager in to servers of their own.
    void pointManagerHere() { ok = quoteManagerOn(QStringLiteral("127.0.0.1"), sim.quotePort(), 120000); }
    // Waits for the manager's lists and long connection.
    bool connected(int timeoutMs)
    {
        MRVQuoteManager *manager = MRVQuoteManager::getInstance();
        return spinUntil(
            [manager] {
                return manager->isInitFinished()
                    && manager->getStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected;
            },
            timeoutMs);
    }
    // Stops the manager; the records' counts are cleared.
    void stop()
    {
        MRVQuoteManager *manager = MRVQuoteManager::getInstance();
        manager->stopQuote();
        spinUntil([manager] { return manager->getStatus() == MRVQuoteManager::QuoteManagerStatus_Stopped; }, 30000);
    }
    // Starts it again and waits for the reload of the six lists (announced twice each; a full
    // table of futures is assigned afresh, counts cleared) as well as the connection: neither the
    // flag nor the announced count starts again from nothing.
    bool restart()
    {
        MRVQuoteManager *manager = MRVQuoteManager::getInstance();
        int announcements = 0;
        QObject receiver;
        QObject::connect(manager, &MRVQuoteManager::signalQuoteManagerInit, &receiver,
                         [&announcements](QString, int) { ++announcements; });
        manager->startQuote(quoteServerHost, quoteServerPort);
        return spinUntil([&] { return announcements >= 12 && manager->isInitFinished(); }, 60000) && connected(60000);
    }
    QList<MRVInstrumentModel> exchange(const QString &id) const
    {
        return MRVQuoteInstrumentManager::getInstance()->getInstrumentModelsOfExchange(id);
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
        sim.onPeers([&n](sim::SimPeers &p) {
            for (const sim::RequestFrame &r : p.quoteServer().receivedRequests()) {
                sim::QuoteRegistRequest request;
                if (r.commandId == sim::QuoteCommand::Regist && sim::decodeQuoteRegist(r.body, request))
                    n += request.instrumentIds.size();
            }
        });
        return n;
    }
};

TerminalMarket &terminalMarket()
{
    static TerminalMarket *market = nullptr;
    if (!market) {
        market = new TerminalMarket; // the servers stay up for the program's life
        // Before the statics they use go at the program's end: the quote thread and the peers'
        // thread stop first.
        std::atexit([] {
            MRVQuoteManager::getInstance()->shutdown();
            market->sim.quit();
            market->sim.wait();
        });
    }
    market->pointManagerHere();
    return *market;
}

// Error and warning lines of the file log, from any thread.
std::atomic<int> g_errorLines{0};

class ErrorLineCount : public el::LogDispatchCallback
{
protected:
    void handle(const el::LogDispatchData *data) override
    {
        const el::Level level = data->logMessage()->level();
        if (level == el::Level::Error || level == el::Level::Warning || level == el::Level::Fatal)
            g_errorLines.fetch_add(1);
    }
};

int errorLines()
{
    static const bool installed = el::Helpers::installLogDispatchCallback<ErrorLineCount>("korvel-bench-errors");
    Q_UNUSED(installed)
    return g_errorLines.load();
}

// Whether the ids registered with the quote manager are those of the rows now on the page.
bool pageRegistered(const MRVQuoteTableView &table)
{
    QStringList page = table.displayedInstrumentIds().mid(table.firstRow(), table.pageRowCount());
    QStringList registered = table.registeredInstruments();
    page.sort();
    registered.sort();
    return page == registered;
}

// Whether every row on the page has a last price from the quote store (painted once to copy them).
bool pageHasQuotes(MRVInstrumentListMainView *table, QImage *scratch)
{
    QPainter painter(scratch);
    table->draw(&painter);
    for (int r = table->firstRow(); r < table->firstRow() + table->pageRowCount() && r < table->rowCount(); ++r) {
        const MRVQuoteRowData *row = table->displayRow(r);
        if (!row || row->cells.at(3).valueType == 0 || row->cells.at(3).bits == 0)
            return false;
    }
    return true;
}

// A page of 40 rows as wide as its 23 columns (the table's own width rule, "宋体" fonts).
QSize futuresPageSize()
{
    application();
    MRVInstrumentListView probe;
    probe.resize(6000, 100);
    probe.setInstrumentList(instruments(1), 0, false);
    const QRect last = probe.mainView->headerCells().last().rect;
    return QSize(last.right() + 1, 26 + 27 + pageRows * 26);
}

// The futures page of one exchange, shown, its rows subscribed and their quotes in the store.
struct FuturesPage
{
    MRVInstrumentListView view;
    QImage scratch;
    bool ok = false;

    FuturesPage(TerminalMarket &market, const QString &exchange, const QSize &size)
        : scratch(size, QImage::Format_ARGB32_Premultiplied)
    {
        view.resize(size);
        view.show();
        view.setInstrumentList(market.exchange(exchange), 1, true);
        MRVInstrumentListMainView *table = view.mainView;
        ok = spinUntil([&] { return pageRegistered(*table) && pageHasQuotes(table, &scratch); }, 60000);
    }
};

// The SHFE page of the terminal market, or null with the benchmark skipped.
std::unique_ptr<FuturesPage> shfePage(benchmark::State &state, const QSize &size)
{
    TerminalMarket &market = terminalMarket();
    auto page = market.ok ? std::make_unique<FuturesPage>(market, QStringLiteral("SHFE"), size) : nullptr;
    if (!page || !page->ok) {
        state.SkipWithError("no futures page with quotes");
        return nullptr;
    }
    return page;
}

void BM_QuoteTable_PaintPage(benchmark::State &state)
{
    const QSize size = futuresPageSize();
    const std::unique_ptr<FuturesPage> page = shfePage(state, size);
    if (!page)
        return;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        page->view.mainView->draw(&painter);
    }
    state.counters["visibleColumns"] = page->view.mainView->visibleHeaderCells().size();
    state.counters["rows"] = page->view.mainView->pageRowCount();
}
BENCHMARK(BM_QuoteTable_PaintPage)->Unit(benchmark::kMicrosecond);

// The baseline: a QTableView of the same 23 columns (titles and widths), fonts, row height and
// size, over a plain model holding the page's texts with their fonts and colours.
void BM_QTableView_PaintPage(benchmark::State &state)
{
    const QSize size = futuresPageSize();
    const std::unique_ptr<FuturesPage> page = shfePage(state, size);
    if (!page)
        return;
    const MRVInstrumentListMainView *table = page->view.mainView;
    QStandardItemModel model(pageRows, MRVInstrumentListMainView::ColumnCount);
    QStringList titles;
    for (const MRVQuoteTableView::HeaderCell &cell : table->headerCells())
        titles << cell.title;
    model.setHorizontalHeaderLabels(titles);
    const QColor tones[] = {table->m_textColor, table->m_riseColor, table->m_fallColor, table->m_flatColor};
    for (int r = 0; r < pageRows; ++r) {
        MRVQuoteCellFormat::Input in;
        in.row = table->displayRow(table->firstRow() + r);
        in.displayRow = table->firstRow() + r;
        for (int c = 0; c < MRVInstrumentListMainView::ColumnCount; ++c) {
            const MRVQuoteCellText cell = MRVQuoteCellFormat::format(c, in);
            auto *item = new QStandardItem(cell.text);
            item->setFont(cell.font == MRVQuoteCellText::TextFont ? table->m_textFont : table->m_numberFont);
            item->setForeground(tones[cell.tone]);
            model.setItem(r, c, item);
        }
    }
    QTableView view;
    view.setModel(&model);
    view.resize(size.width(), size.height() - 26);
    view.horizontalHeader()->setFont(table->m_headerFont);
    view.verticalHeader()->hide();
    view.verticalHeader()->setDefaultSectionSize(table->m_rowHeight);
    for (const MRVQuoteTableView::HeaderCell &cell : table->headerCells())
        view.setColumnWidth(cell.column, cell.rect.width());
    view.show();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        view.render(&image);
    int shown = 0;
    for (int c = 0; c < model.columnCount(); ++c)
        shown += view.columnViewportPosition(c) >= 0 && view.columnViewportPosition(c) < view.viewport()->width() ? 1 : 0;
    state.counters["visibleColumns"] = shown;
}
BENCHMARK(BM_QTableView_PaintPage)->Unit(benchmark::kMicrosecond);

// A click in the category tree on the other of two exchanges of 1000 futures (50 products): the
// list, its product tabs, the jump to the first product, the subscription of the page and the
// repaint. Between clicks the page's subscription is answered; the run fails when an error or
// warning line is logged, when the strip has no tab per product or the table not the list.
void BM_QuoteTable_CategorySwitch(benchmark::State &state)
{
    TerminalMarket &market = terminalMarket();
    if (!market.ok) {
        state.SkipWithError("no quote market");
        return;
    }
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *tree = new QTreeWidget;
    auto *stack = new QStackedWidget;
    auto *futures = new QWidget;
    auto *options = new QWidget;
    stack->addWidget(futures);
    stack->addWidget(options);
    layout->addWidget(tree);
    layout->addWidget(stack, 1);
    MRVQuoteCategoryTree categories(tree, stack, futures, options);
    categories.setupQuoteArea();
    window.resize(pageSize.width() + 200, pageSize.height() + 6);
    window.show();
    QTreeWidgetItem *exchanges[2] = {};
    for (QTreeWidgetItem *item : categories.categoryItems()) {
        if (item->type() != MRVQuoteCategoryTree::ExchangeItem)
            continue;
        const QString key = item->data(0, Qt::UserRole).toString();
        exchanges[0] = key == QLatin1String("SHFE") ? item : exchanges[0];
        exchanges[1] = key == QLatin1String("DCE") ? item : exchanges[1];
    }
    MRVInstrumentListView *list = categories.instrumentListView();
    if (!exchanges[0] || !exchanges[1]) {
        state.SkipWithError("no exchange items");
        return;
    }
    QCoreApplication::processEvents();
    double cpuMs = 0, worstMs = 0;
    int n = 0, errors = 0, tabs = 0, rows = 0;
    for (auto _ : state) {
        const int errorsBefore = errorLines();
        const double cpu0 = threadCpuMs();
        categories.categoryClicked(exchanges[n % 2], 0);
        list->repaint();
        const double spent = threadCpuMs() - cpu0;
        state.PauseTiming();
        cpuMs += spent;
        worstMs = std::max(worstMs, spent);
        ++n;
        const bool answered = spinUntil([list] { return pageRegistered(*list->mainView); }, 30000);
        spinUntil([] { return false; }, 20); // the subscription's completion
        errors += errorLines() - errorsBefore;
        tabs = list->products().size();
        rows = list->mainView->rowCount();
        state.ResumeTiming();
        if (!answered || errors > 0 || tabs != 50 || rows != 1000) {
            state.SkipWithError(qPrintable(QStringLiteral("not a real list: %1 error lines, %2 tabs, %3 rows")
                                               .arg(errors).arg(tabs).arg(rows)));
            break;
        }
    }
    state.counters["guiCpuMs"] = n ? cpuMs / n : 0;
    state.counters["worstGuiCpuMs"] = worstMs;
    state.counters["errorLines"] = errors;
    state.counters["productTabs"] = tabs;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_QuoteTable_CategorySwitch)->Unit(benchmark::kMillisecond)->Iterations(20);

// The three steps of a header press's cycle on the last price (ascending, descending, list order)
// over the 5000 futures of the night node, with the quotes of a snapshot the simulated server
// answered for them; the time reported is the slowest of the three steps.
void BM_QuoteTable_Sort5000(benchmark::State &state)
{
    TerminalMarket &market = terminalMarket();
    if (!market.ok) {
        state.SkipWithError("no quote market");
        return;
    }
    QList<MRVInstrumentModel> night = MRVQuoteInstrumentManager::getInstance()->getNightInstrumentModels();
    MRVInstrumentListView view;
    view.resize(pageSize);
    view.show();
    view.setInstrumentList(night, 1, true);
    // The snapshot the header press asks for, through the same message and connector.
    auto *message = new MRVFetchQuoteMessage(MRVQuoteManager::getInstance()->getSessionId());
    for (const MRVInstrumentModel &m : qAsConst(night))
        message->addInstrument(m.m_instrumentID);
    MRVInstrumentListMainView::SnapshotQuotes quotes;
    bool answered = false;
    auto *connector = new MRVQuoteCommandConnector(nullptr, false);
    if (!connector->connectStart(quoteServerHost, quoteServerPort, message, [&](MRVQuoteMessageBase *reply) {
            if (auto *snapshot = qobject_cast<MRVFetchQuoteMessageBase *>(reply)) {
                for (const FetchQuoteItem &item : snapshot->quoteItems())
                    quotes.append(qMakePair(item.instrumentID, item.quote));
            }
            answered = true;
        })) {
        delete message;
        delete connector;
    }
    spinUntil([&answered] { return answered; }, 20000);
    if (night.size() != 5000 || quotes.size() != night.size()) {
        state.SkipWithError("no snapshot of the night list");
        return;
    }
    spinUntil([&view] { return pageRegistered(*view.mainView); }, 5000);
    double steps[3] = {};
    double slowest = 0;
    for (auto _ : state) {
        double worst = 0;
        for (int step = 0; step < 3; ++step) {
            const std::int64_t t0 = steadyNs();
            view.mainView->sortByColumn(3, quotes);
            const double ms = (steadyNs() - t0) / 1e6;
            steps[step] += ms;
            worst = std::max(worst, ms);
        }
        state.SetIterationTime(worst / 1e3);
        slowest = std::max(slowest, worst);
        state.PauseTiming();
        spinUntil([&view] { return pageRegistered(*view.mainView); }, 5000);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["ascendingMs"] = steps[0] / n;
    state.counters["descendingMs"] = steps[1] / n;
    state.counters["listOrderMs"] = steps[2] / n;
    state.counters["slowestOfAllMs"] = slowest;
}
BENCHMARK(BM_QuoteTable_Sort5000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// Wheel notches and resize steps of the futures page with the file log on: 40 notches down and 40
// up, then 40 resize steps of 5 pixels taller and 40 back (most of which leave the rows as they
// are, so the recompute calls the quote manager with two empty lists). Argument 1: the quote
// manager connected, every recompute answered by the simulated server; 0: the manager stopped, so
// it refuses each call. A user's notches come tens of milliseconds apart: the events in between
// (the replies) are processed outside the time. Figures are the GUI thread's CPU per step.
void BM_QuoteTable_WheelResize(benchmark::State &state)
{
    const bool connected = state.range(0) != 0;
    std::unique_ptr<FuturesPage> page = shfePage(state, pageSize);
    if (!page)
        return;
    TerminalMarket &market = terminalMarket();
    if (!connected)
        market.stop();
    const FileLogOn fileLog(state);
    MRVInstrumentListView &view = page->view;
    // One kind of step: its GUI-thread CPU and wall time, summed, and its worst CPU.
    struct Steps
    {
        double cpu = 0, wall = 0, worst = 0;
        int count = 0;
    } wheel, resize;
    double iterationMs = 0;
    auto time = [&](Steps &steps, const std::function<void()> &step) {
        const double cpu0 = threadCpuMs();
        const std::int64_t t0 = steadyNs();
        step();
        const double wall = (steadyNs() - t0) / 1e6;
        const double cpu = threadCpuMs() - cpu0;
        steps.cpu += cpu;
        steps.wall += wall;
        steps.worst = std::max(steps.worst, cpu);
        ++steps.count;
        iterationMs += wall;
        if (connected)
            spinUntil([&view] { return pageRegistered(*view.mainView); }, 5000);
        spinUntil([] { return false; }, 10);
    };
    for (auto _ : state) {
        iterationMs = 0;
        for (int n = 0; n < 80; ++n)
            time(wheel, [&] { view.mainView->mouseWheel(n < 40 ? -15 : 15); });
        for (int n = 0; n < 80; ++n) {
            const QSize next(pageSize.width(), pageSize.height() + 5 * (n < 40 ? n + 1 : 79 - n));
            time(resize, [&] { view.resize(next); });
        }
        state.SetIterationTime(iterationMs / 1e3);
    }
    page.reset(); // before a restart: a table gone while stopped has nothing to cancel
    if (!connected && !market.restart())
        state.SkipWithError("the quote manager did not come back");
    state.counters["wheelCpuMs"] = wheel.cpu / wheel.count;
    state.counters["wheelWorstCpuMs"] = wheel.worst;
    state.counters["wheelWallMs"] = wheel.wall / wheel.count;
    state.counters["resizeCpuMs"] = resize.cpu / resize.count;
    state.counters["resizeWorstCpuMs"] = resize.worst;
    state.counters["resizeWallMs"] = resize.wall / resize.count;
}
BENCHMARK(BM_QuoteTable_WheelResize)
    ->ArgName("connected")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

// The quote page shown and repainting on its own timer while a feeder thread writes 50 000 quotes a
// second into the slot store (as the quote thread merges pushes), against the same page with no
// quotes arriving (argument 0). Each iteration is a 3 s window of the GUI thread's event loop; the
// feeder moves the first row's last price to a new marker every 613 ms (longer than a repaint period, so each
// marker is painted before the next), and the delay is taken from
// that write to the end of the first paint showing it.
namespace {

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

// Runs the page's event loop in 3 s windows (the iterations) and reports the GUI thread's share of
// a core, the quotes that arrived per second (`arrived` counts them), the paints and the marker
// delays the probe saw.
template<typename Page>
void measureGuiShare(benchmark::State &state, PaintProbe<Page> &probe, const std::function<quint64()> &arrived)
{
    double cpuMs = 0;
    double wallMs = 0;
    const quint64 arrivedBefore = arrived();
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        const double cpu0 = threadCpuMs();
        const std::int64_t wall0 = steadyNs();
        loop.exec();
        cpuMs += threadCpuMs() - cpu0;
        wallMs += (steadyNs() - wall0) / 1e6;
    }
    QVector<double> delays = probe.delaysMs;
    std::sort(delays.begin(), delays.end());
    state.counters["guiCpuPercent"] = 100.0 * cpuMs / wallMs;
    state.counters["quotesPerSecond"] = (arrived() - arrivedBefore) / (wallMs / 1e3);
    state.counters["paintsPerSecond"] = probe.paints / (wallMs / 1e3);
    state.counters["markersPainted"] = delays.size();
    state.counters["medianDelayMs"] = delays.isEmpty() ? -1 : delays.at(delays.size() / 2);
    state.counters["longestDelayMs"] = delays.isEmpty() ? -1 : delays.last();
}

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
    std::atomic<quint64> written{0};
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
    measureGuiShare(state, probe, [&written] { return written.load(); });
    stop = true;
    feeder.join();
}

// The futures page of one exchange while the simulated quote server pushes `perSecond` quotes a
// second over loopback to the terminal's quote manager, which merges them into the slot store on
// its own thread: every 10 ms a round moves the page's instruments but the first and as many others
// (subscribed on the trading side, as positions would be) one step each. The first row's last price
// is pushed as a new marker every 613 ms; its delay runs from the push being sent to the first paint
// showing it. Argument 0: no quotes arriving.
void BM_QuotePage_GuiShareUnderPushes(benchmark::State &state)
{
    const int perSecond = int(state.range(0));
    const std::unique_ptr<FuturesPage> page = shfePage(state, pageSize);
    if (!page)
        return;
    TerminalMarket &market = terminalMarket();
    MRVInstrumentListMainView *table = page->view.mainView;
    const QStringList onPage = table->displayedInstrumentIds().mid(table->firstRow(), table->pageRowCount());
    const QString markerId = onPage.first();
    QStringList moved = onPage.mid(1);
    const int perRound = perSecond / 100;
    QStringList traded;
    for (const MRVInstrumentModel &m : market.exchange(QStringLiteral("DCE"))) {
        if (moved.size() + traded.size() >= perRound)
            break;
        traded << m.m_instrumentID;
    }
    moved << traded;
    MRVQuoteManager *manager = MRVQuoteManager::getInstance();
    bool subscribed = traded.isEmpty();
    if (!traded.isEmpty())
        manager->registQuote(MRVQuoteRegistType_RegistSimple, false, traded, [&subscribed](MRVQuoteMessageBase *) { subscribed = true; });
    spinUntil([&subscribed] { return subscribed; }, 60000);

    PaintProbe<MRVInstrumentListMainView> probe(&page->view, table);
    QTimer *rounds = nullptr;
    sim::QuoteMarket *quotes = market.market;
    market.sim.onPeers([&](sim::SimPeers &) {
        rounds = new QTimer;
        rounds->setTimerType(Qt::PreciseTimer);
        rounds->setInterval(10);
        auto nextMarker = std::make_shared<std::int64_t>(steadyNs());
        auto marker = std::make_shared<float>(90000);
        const bool pushing = perSecond > 0;
        QObject::connect(rounds, &QTimer::timeout, [=, &probe] {
            if (pushing) {
                for (const QString &id : moved)
                    quotes->pushItems(id, quotes->generator().step(quotes->generator().indexOf(id)));
            }
            if (steadyNs() >= *nextMarker) {
                *marker += 10;
                probe.markerWrittenNs = steadyNs();
                quotes->pushItems(markerId, {{sim::PushField::Last, double(*marker)}});
                probe.marker = *marker;
                *nextMarker += 613000000;
            }
        });
        rounds->start();
    });
    measureGuiShare(state, probe, [manager] { return manager->mergedPushCount(); });
    market.sim.onPeers([&rounds](sim::SimPeers &) { delete rounds; });
    if (!traded.isEmpty())
        manager->registQuote(MRVQuoteRegistType_CancelSimple, false, traded, MRVQuoteManager::Callback());
    state.counters["subscribed"] = moved.size() + 1;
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

void BM_OptionTable_SetList10000(benchmark::State &state)
{
    TerminalMarket &market = terminalMarket();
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

// 100 notches down the list, one at a time as a hand turns the wheel: the time of one notch on the
// GUI thread, and the ids each notch sends (three cancelled, three subscribed).
void BM_OptionTable_Wheel100(benchmark::State &state)
{
    TerminalMarket &market = terminalMarket();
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

