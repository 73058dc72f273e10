// The account detail tabs' actions on the program's own path: 平100% on a combined row of 100 cloud
// accounts and the import of a 500-line order file, both against the simulated trade server with
// the quote manager logged in to the simulated quote server and the file log on (beside
// BM_FanOut/100 of the same run); and the combination tab's derivation of an account's initial
// position list with a 2000-entry catalogue.
#include "form/detail/accountdetailcombinationposition.h"
#include "form/detail/accountdetailorder.h"
#include "form/detail/accountdetailposition.h"
#include "form/shell/mrvfilechooser.h"
#include "custom/mrvmessagebox.h"
#include "form/shell/shellmetatypes.h"
#include "manager/mrvaccountcommands.h"
#include "manager/mrvorderfile.h"
#include "manager/mrvtraderdatamanager.h"
#include "trade/mrvtradermanager.h"
#include "message/quote/instrumentexdata.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquotemanager.h"
#include "quote/mrvquoteregisttype.h"
#include "sim/quotemarket.h"
#include "sim/simpeers.h"
#include "sim/tradeaccounts.h"
#include "sim/trademessages.h"
#include "sim/tradeserver.h"
#include "util/mrvstartupvalues.h"

#include "cloudtrading.h"
#include "filelog.h"
#include "guiapplication.h"
#include "quotemanageron.h"
#include "spinuntil.h"
#include "quote/mrvinstrumentresolver.h"

#include <benchmark/benchmark.h>
#include <easylogging++.h>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QEventLoop>
#include <QRadioButton>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

using namespace benchcloud;

const QString rb = QStringLiteral("rb2405");

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

MRVTraderDataManager *hub()
{
    return MRVTraderDataManager::getInstance();
}

// Order inserts as the trade server decodes them, counted on the peers' thread.
struct Arrivals
{
    std::atomic<int> count{0};
    std::atomic<qint64> lastNs{0};
    QMetaObject::Connection connection;
    Arrivals()
    {
        connection = QObject::connect(tradeServer(), &sim::TradeServer::requestDecoded, [this](quint8 command, qint32) {
            if (command != sim::tradecmd::orderInsert)
                return;
            lastNs.store(steadyNs());
            count.fetch_add(1);
        });
    }
    ~Arrivals() { QObject::disconnect(connection); }
    void reset()
    {
        count = 0;
        lastNs = 0;
    }
};

// The worst of each iteration's stall figures, and of its time until the action's effects are
// all back (the row gone, the orders held), as the benchmark's counters.
struct WorstStall
{
    double ms = 0;
    double cpuMs = 0;
    double ownMs = 0;
    double doneMs = 0;
    void take(const StallProbe &probe, qint64 startNs, qint64 endNs)
    {
        ms = std::max(ms, double(probe.worst) / 1e6);
        cpuMs = std::max(cpuMs, double(probe.worstCpu) / 1e6);
        ownMs = std::max(ownMs, double(probe.worstOwn) / 1e6);
        doneMs = std::max(doneMs, double(endNs - startNs) / 1e6);
    }
    void report(benchmark::State &state, const char *doneName) const
    {
        state.counters["maxStallMs"] = ms;
        state.counters["stallCpuMs"] = cpuMs;
        state.counters["stallOwnMs"] = ownMs;
        state.counters[doneName] = doneMs;
    }
};

// The cloud set-up of the other trading benchmarks, plus what the actions need: the quote
// manager logged in to the peers' quote server with rb2405 subscribed, the trade server's books
// knowing rb2405 at a crossed market (every order at the quote server's prices fills at once), the
// data hub connected to the trader manager with the 100 accounts ready.
bool actionSetUp(benchmark::State &state, int accounts = maxAccounts)
{
    if (!guiApplication(state))
        return false;
    // The traders are logged in again whenever a benchmark before stopped them.
    if (!setUpTrading(accounts)) {
        state.SkipWithError("the quote or trading set-up failed");
        return false;
    }
    static bool ok = [] {
        // The set-up's own exit handler stops the traders, which log; the log's statics may be gone
        // by then. Registered later, this one runs first and quiets the log.
        std::atexit([] {
            el::Configurations quiet;
            quiet.setToDefault();
            quiet.setGlobally(el::ConfigurationType::Enabled, "false");
            benchfilelog::reconfigure(quiet);
        });
        registerSharedMetaTypes();
        registerShellMetaTypes();
        Peers *peers = tradingPeers();
        peers->onPeers([](sim::SimPeers &p, sim::TradeAccounts &accounts) {
            new sim::QuoteMarket(p.quote(), sim::MarketFixture::standard(), 20240101, &p);
            sim::InstrumentTerms t;
            t.instrumentId = rb;
            t.productId = QStringLiteral("rb");
            t.priceTick = 1.0;
            t.multiple = 10;
            accounts.setInstrument(t);
            accounts.setMarket(rb, 100000, 10000000, 1, 10000000, 3900);
        });
        hub()->initConnections();
        MRVMessageBox::setPresenter([](const MRVMessageBox::Box &) { return QMessageBox::Ok; });
        return true;
    }();
    // A benchmark before may have cleared the hub.
    QList<MRVHttpAccount> missing;
    for (const MRVHttpAccount &a : cloudAccounts(accounts)) {
        if (!hub()->findTraderDataByAccountID(a.id))
            missing << a;
    }
    hub()->addAccountInit(missing, {});
    for (const MRVHttpAccount &a : cloudAccounts(accounts))
        hub()->slotTraderStatusChanged(QString::number(a.id), TraderStatusConfirmed);
    // Other benchmarks log the program's quote manager in to servers of their own: it comes back to
    // this one, with rb's quote.
    MRVQuoteManager *quotes = MRVQuoteManager::getInstance();
    const bool quoted = ok && quoteManagerOn(QStringLiteral("127.0.0.1"), tradingPeers()->quotePort, 60000) && [quotes] {
        if (quotes->getInstrumentQuoteSnapshot(rb).buy1Price < MRVInstrumentQuoteModel::NoPrice)
            return true;
        quotes->registQuote(MRVQuoteRegistType_RegistSimple, true, {rb}, {});
        return spinUntil([quotes] { return quotes->getInstrumentQuoteSnapshot(rb).buy1Price < MRVInstrumentQuoteModel::NoPrice; },
                         30000);
    }();
    if (!quoted)
        state.SkipWithError("the quote or trading set-up failed");
    return quoted;
}

int heldLong(qint64 accountId)
{
    const MRVTraderDataManager::TraderData *td = hub()->findTraderDataByAccountID(accountId);
    if (!td)
        return 0;
    int lots = 0;
    for (const MRVInvestorPositionModel &p : td->positions) {
        if (p.m_instrumentID == rb && p.m_directionType == 0)
            lots += p.m_position;
    }
    return lots;
}

// Buys `lots` of rb2405 for each of the first `accounts` accounts through the port (untimed) until
// the hub holds them.
bool openLots(int lots, int accounts = maxAccounts)
{
    MRVAccountCommands *port = MRVAccountCommands::forRoad(MRVAccountRoad::Cloud);
    const double ask = double(MRVQuoteManager::getInstance()->getInstrumentQuoteSnapshot(rb).sell1Price);
    QObject context;
    for (const MRVHttpAccount &a : cloudAccounts(accounts)) {
        const int missing = lots - heldLong(a.id);
        if (missing > 0) {
            port->insertOrder(QString::number(a.id), MRVInstrumentResolver::resolve(rb),
                              TradeDirectionBuy, TradeOffsetOpen, ask, missing, 0,
                              TradeOrderLimitPrice, TradeHedgeSpeculation, &context, {});
        }
    }
    return spinUntil(
        [lots, accounts] {
            const QList<MRVHttpAccount> list = cloudAccounts(accounts);
            return std::all_of(list.cbegin(), list.cend(),
                               [lots](const MRVHttpAccount &a) { return heldLong(a.id) == lots; });
        },
        30000);
}

int combinedRow(const AccountDetailPosition &tab)
{
    for (int i = 0; i < tab.rows().size(); ++i) {
        if (tab.rows().at(i).m_instrumentID == rb && tab.rows().at(i).m_directionType == 0)
            return i;
    }
    return -1;
}

// 平100% on the combined row of the 100 accounts (each long 5 of today on SHFE: one close-today
// leg each): from the click to the last insert decoded at the trade server. The GUI thread's
// longest stall is taken from the click until the row is gone (the answers, the fills' pushes and
// the tab's refresh included). Between iterations the positions are bought back, untimed.
void BM_PositionTab_Close100Combined(benchmark::State &state)
{
    if (!actionSetUp(state))
        return;
    const FileLogOn fileLog(state);
    AccountDetailPosition tab;
    tab.resize(1100, 400);
    tab.show();
    tab.selectedAccountChanged(cloudAccounts());
    tab.findChild<QRadioButton *>(QStringLiteral("rdoCombinePosition"))->click();
    auto *close100 = tab.findChild<QPushButton *>(QStringLiteral("btnClose100"));
    Arrivals arrivals;
    StallProbe probe;
    WorstStall worst;
    for (auto _ : state) {
        if (!openLots(5)
            || !spinUntil([&tab] { return combinedRow(tab) >= 0 && tab.rows().at(combinedRow(tab)).m_position == 500; },
                          30000)) {
            state.SkipWithError("the positions did not come back");
            break;
        }
        tab.table()->setCurrentCell(combinedRow(tab), 1);
        arrivals.reset();
        probe.reset();
        const qint64 start = steadyNs();
        close100->click();
        const bool arrived = spinUntil([&arrivals] { return arrivals.count.load() >= maxAccounts; }, 30000);
        const bool closed = spinUntil([&tab] { return combinedRow(tab) < 0; }, 30000);
        const qint64 end = steadyNs();
        if (!arrived || !closed) {
            state.SkipWithError("the closes did not all arrive");
            break;
        }
        state.SetIterationTime(double(arrivals.lastNs.load() - start) / 1e9);
        worst.take(probe, start, end);
    }
    worst.report(state, "rowGoneMs");
    tab.hide();
}
BENCHMARK(BM_PositionTab_Close100Combined)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// "一键清仓" on the per-account rows of 300 cloud accounts (each long 5 of today on SHFE: one row and
// one close each), with the program's own pause between rows: from the click (its question answered
// at once) to the last insert decoded at the trade server. The rows' closes of different accounts
// go out together, so the whole flatten is one round. `rowsGoneMs` is the time until the tab shows
// no row; the positions are bought back between iterations, untimed.
void BM_PositionTab_ClearAll300(benchmark::State &state)
{
    constexpr int accounts = serverAccounts;
    if (!actionSetUp(state, accounts))
        return;
    const ExtraTradersStopped extra(accounts);
    const FileLogOn fileLog(state);
    AccountDetailPosition tab;
    tab.resize(1100, 400);
    tab.show();
    tab.selectedAccountChanged(cloudAccounts(accounts));
    tab.findChild<QRadioButton *>(QStringLiteral("rdoSeparatePosition"))->click();
    auto *clearAll = tab.findChild<QPushButton *>(QStringLiteral("btnClearStorage"));
    const auto everyRowHeld = [&tab] {
        if (tab.rows().size() != accounts)
            return false;
        return std::all_of(tab.rows().cbegin(), tab.rows().cend(),
                           [](const AccountDetailPosition::PositionTableData &row) { return row.m_position == 5; });
    };
    Arrivals arrivals;
    StallProbe probe;
    WorstStall worst;
    for (auto _ : state) {
        if (!openLots(5, accounts) || !spinUntil(everyRowHeld, 30000)) {
            state.SkipWithError("the positions did not come back");
            break;
        }
        arrivals.reset();
        probe.reset();
        const qint64 start = steadyNs();
        clearAll->click();
        const bool arrived = spinUntil([&arrivals] { return arrivals.count.load() >= accounts; }, 60000);
        const bool cleared = spinUntil([&tab] { return tab.rows().isEmpty(); }, 60000);
        const qint64 end = steadyNs();
        if (!arrived || !cleared) {
            state.SkipWithError("the closes did not all arrive");
            break;
        }
        state.SetIterationTime(double(arrivals.lastNs.load() - start) / 1e9);
        worst.take(probe, start, end);
    }
    worst.report(state, "rowsGoneMs");
    tab.hide();
}
BENCHMARK(BM_PositionTab_ClearAll300)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A login of 300 cloud accounts that each hold a position (long 5 of rb2405), as the account
// table's start-all runs it (the manager's pause between starts 0), with the program's refresh
// interval and position pause: from startTrading until every trader has published its whole,
// valued position list (the first refresh after its quotes came), which is what the position
// tab shows. `confirmedMs` is the longest time until the last account was confirmed; the logout between
// iterations is not timed. Beside BM_CloudLogin/300, the same login without positions.
void BM_CloudLogin_PositionsHeld(benchmark::State &state)
{
    const int n = int(state.range(0));
    if (!actionSetUp(state, n))
        return;
    const ExtraTradersStopped extra(n);
    const QList<MRVHttpAccount> accounts = cloudAccounts(n);
    if (!openLots(5, n)) {
        state.SkipWithError("the positions were not bought");
        return;
    }
    const FileLogOn fileLog(state);
    MRVTraderManager *m = MRVTraderManager::getInstance();
    m->setStartPauseMs(0);
    if (!stopTraders(accounts) || !commandExchangesEnded()) {
        state.SkipWithError("the traders did not stop");
        return;
    }
    double confirmedMs = 0;
    LogLineCount lines;
    long loginLines = 0;
    for (auto _ : state) {
        lines.reset();
        QSet<QString> unconfirmed;
        for (const MRVHttpAccount &a : accounts)
            unconfirmed.insert(QString::number(a.id));
        QSet<QString> unvalued = unconfirmed;
        QElapsedTimer timing;
        QEventLoop loop;
        const QMetaObject::Connection confirms = QObject::connect(
            m, &MRVTraderManager::signalTraderStatusChanged, &loop,
            [&unconfirmed, &timing, &confirmedMs](const QString &id, MRVTraderStatus ts) {
                if (ts == TraderStatusConfirmed && unconfirmed.remove(id) && unconfirmed.isEmpty())
                    confirmedMs = std::max(confirmedMs, double(timing.nsecsElapsed()) / 1e6);
            });
        const QMetaObject::Connection lists = QObject::connect(
            m, &MRVTraderManager::signalTraderPositionChanged, &loop,
            [&unvalued, &loop](const QString &id, const QList<MRVInvestorPositionModel> &positions, int type) {
                if (type == 1 && !positions.isEmpty() && unvalued.remove(id) && unvalued.isEmpty())
                    loop.quit();
            });
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        bound.start(120000);
        timing.start();
        m->startTrading(accounts, nullptr);
        loop.exec();
        const double seconds = double(timing.nsecsElapsed()) / 1e9;
        QObject::disconnect(confirms);
        QObject::disconnect(lists);
        if (!unvalued.isEmpty()) {
            state.SkipWithError("not every account published its positions");
            break;
        }
        state.SetIterationTime(seconds);
        loginLines += lines.infoOrAbove();
        if (!stopTraders(accounts) || !commandExchangesEnded()) {
            state.SkipWithError("the traders did not stop");
            break;
        }
    }
    state.counters["confirmedMs"] = confirmedMs;
    // The day's file lines at INFO and above per account, from the start to the valued lists.
    state.counters["loginLinesPerAccount"] = double(loginLines) / double(n) / double(std::max<int64_t>(1, state.iterations()));
    // The set-up's traders run again for the benchmarks after this one.
    setUpTrading(n);
}
BENCHMARK(BM_CloudLogin_PositionsHeld)->Arg(300)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// "导入挂单" of a 500-line file (5 buy orders for each of the 100 accounts) on the shown orders tab:
// from the click to the last insert decoded at the trade server; the GUI thread's longest stall
// from the click until the hub holds every order the file placed.
void BM_OrderTab_Import500(benchmark::State &state)
{
    if (!actionSetUp(state))
        return;
    const FileLogOn fileLog(state);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("order.csv"));
    const double ask = double(MRVQuoteManager::getInstance()->getInstrumentQuoteSnapshot(rb).sell1Price);
    QStringList lines;
    for (int i = 0; i < 500; ++i) {
        MRVOrderModel o;
        o.m_instrumentCode = rb;
        o.m_directionType = TradeDirectionBuy;
        o.m_offsetType = TradeOffsetOpen;
        o.m_price = ask;
        o.volumnLeft = 1;
        o.hedgeType = TradeHedgeSpeculation;
        o.custom = 1000 + i;
        lines << MRVOrderFile::formatLine(QString::number(firstAccountId + i % maxAccounts), o);
    }
    if (!MRVOrderFile::write(path, lines)) {
        state.SkipWithError("cannot write the order file");
        return;
    }
    MRVFileChooser::setChooser([path](const MRVFileChooser::Request &) { return path; });
    AccountDetailOrder tab;
    tab.resize(1100, 400);
    tab.show();
    tab.selectedAccountChanged(cloudAccounts());
    // The tab is on screen before the user clicks: its first exposure and paint are not the import's.
    if (!spinUntil([&tab] { return tab.windowHandle() && tab.windowHandle()->isExposed(); }, 5000)) {
        state.SkipWithError("the orders tab was not exposed");
        return;
    }
    QCoreApplication::processEvents();
    auto *import = tab.findChild<QPushButton *>(QStringLiteral("btnImportOrder"));
    const auto ordersHeld = [] {
        int n = 0;
        for (const MRVHttpAccount &a : cloudAccounts())
            n += hub()->findTraderDataByAccountID(a.id)->orders.size();
        return n;
    };
    Arrivals arrivals;
    StallProbe probe;
    WorstStall worst;
    for (auto _ : state) {
        const int before = ordersHeld();
        arrivals.reset();
        probe.reset();
        const qint64 start = steadyNs();
        import->click();
        const bool arrived = spinUntil([&arrivals] { return arrivals.count.load() >= 500; }, 30000);
        const bool held = spinUntil([&] { return ordersHeld() >= before + 500; }, 30000);
        const qint64 end = steadyNs();
        if (!arrived || !held) {
            state.SkipWithError("the imported orders did not all arrive");
            break;
        }
        state.SetIterationTime(double(arrivals.lastNs.load() - start) / 1e9);
        worst.take(probe, start, end);
    }
    worst.report(state, "allHeldMs");
    MRVFileChooser::setChooser(nullptr);
    tab.hide();
}
BENCHMARK(BM_OrderTab_Import500)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The combination catalogue: 100 products of 12 months each, 20 spreads per product (each month
// against the next two), 2000 entries.
QString legId(int product, int month)
{
    return QStringLiteral("c%1%2").arg(product).arg(2601 + month);
}

void loadCombinationCatalogue()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QList<InstrumentExData> instruments;
    for (int p = 0; p < 100; ++p) {
        for (int m = 0; m < 12; ++m) {
            InstrumentExData d;
            d.exchangeID = QStringLiteral("DCE");
            d.productID = QStringLiteral("c%1").arg(p);
            d.instrumentID = legId(p, m);
            d.instrumentName = d.instrumentID;
            d.volumeMultiple = 10;
            instruments << d;
        }
        int spreads = 0;
        for (int m = 0; m < 11 && spreads < 20; ++m) {
            for (int step = 1; step <= 2 && m + step < 12 && spreads < 20; ++step) {
                InstrumentExData d;
                d.exchangeID = QStringLiteral("DCE");
                d.productID = QStringLiteral("c%1").arg(p);
                d.instrumentID = QStringLiteral("SP %1&%2").arg(legId(p, m), legId(p, m + step));
                d.instrumentName = d.instrumentID;
                d.volumeMultiple = 10;
                instruments << d;
                ++spreads;
            }
        }
    }
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(instruments);
}

// Account k's 50 positions: in 25 products, long month k % 10 and short the month after, with
// lots that leave some single legs over.
QList<MRVInvestorPositionModel> combinationPositions(int k)
{
    QList<MRVInvestorPositionModel> positions;
    for (int i = 0; i < 25; ++i) {
        const int product = (k * 7 + i * 4) % 100;
        const int month = (k + i) % 10;
        for (int side = 0; side < 2; ++side) {
            MRVInvestorPositionModel p;
            p.m_instrumentID = legId(product, month + side);
            p.m_directionType = side;
            p.m_position = 3 + (i + side) % 4;
            p.m_ydPosition = p.m_position;
            p.m_openCost = 3900.0 * p.m_position * 10;
            p.m_positionCost = p.m_openCost;
            p.m_hedgeType = TradeHedgeSpeculation;
            positions << p;
        }
    }
    return positions;
}

// One account's whole position list through the hub's slot, as the trader's signal delivers it,
// to the shown combination tab of 100 selected accounts: the derivation over the catalogue, the
// values and the table's refill. The figure is wall time; longestGuiCpuMs the GUI thread's CPU of
// the longest list.
void BM_CombinationTab_InitialList2000(benchmark::State &state)
{
    if (!actionSetUp(state))
        return;
    const FileLogOn fileLog(state);
    loadCombinationCatalogue();
    const QList<MRVHttpAccount> accounts = cloudAccounts();
    AccountDetailCombinationPosition tab;
    tab.resize(800, 600);
    tab.show();
    tab.selectedAccountChanged(accounts);
    tab.selectedAccountChangedCombinationPosition(accounts);
    QVector<QList<MRVInvestorPositionModel>> lists;
    for (int k = 0; k < accounts.size(); ++k)
        lists << combinationPositions(k);
    // Every account's list once, so that the table holds all 100 accounts' rows.
    for (int k = 0; k < accounts.size(); ++k)
        hub()->slotTraderPositionInit(QString::number(accounts.at(k).id), lists.at(k));
    QCoreApplication::processEvents();
    int k = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        const double cpu = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        hub()->slotTraderPositionInit(QString::number(accounts.at(k).id), lists.at(k));
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        longestCpu = std::max(longestCpu, threadCpuMs() - cpu);
        k = (k + 1) % accounts.size();
        QCoreApplication::processEvents();
    }
    state.counters["longestGuiCpuMs"] = longestCpu;
    state.counters["catalogue"] = tab.combinationInstruments().size();
    state.counters["rows"] = tab.shownCombinationPositions().size();
    tab.hide();
}
BENCHMARK(BM_CombinationTab_InitialList2000)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
