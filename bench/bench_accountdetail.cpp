// The account detail tabs on the GUI thread, each beside a plain QTableWidget given the same texts:
// the positions tab's rebuild of 50 accounts x 20 positions (separate view, quote snapshots and
// reference look-ups included), the orders tab with 5000 orders shown taking a burst of 1000 order
// pushes over 100 accounts in one turn of the event loop, and the trades tab taking 1000 trade
// pushes with 10 000 trades shown.
#include "filelog.h"
#include "guiapplication.h"
#include "form/detail/accountdetailorder.h"
#include "form/detail/accountdetailposition.h"
#include "form/detail/accountdetailtrade.h"
#include "form/shell/shellmetatypes.h"
#include "manager/mrvtraderdatamanager.h"
#include "message/quote/instrumentexdata.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTableWidget>

#include <memory>

namespace {

// These sizes are also written into the benchmark names (50x20, 1000Over5000,
// 1000PushesInto10000), so a change here needs the names changed with it.
constexpr int positionAccounts = 50;
constexpr int positionsPerAccount = 20;
constexpr int orderAccounts = 100;
constexpr int ordersPerAccount = 50;
constexpr int orderPushes = 1000;
constexpr int tradeAccounts = 100;
constexpr int tradesPerAccount = 100;
constexpr int tradePushes = 1000;

// Maps 0 .. 99 to distinct ids, product first and a four-digit number behind it: 25 gives 25 % 20
// = 5 and 2601 + 25 / 20 = 2602, hence p52602. The leading part is one of the products p0 .. p19
// that loadReference() registers.
QString instrumentId(int i)
{
    return QStringLiteral("p%1%2").arg(i % 20).arg(2601 + i / 20);
}

// Fills the process-wide instrument and product managers with 100 instruments over 20 products,
// five to each. The managers outlive a single benchmark, so the first call does the work and later
// calls return at once.
void loadReference()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    registerSharedMetaTypes();
    registerShellMetaTypes();
    QList<InstrumentExData> instruments;
    QList<MRVProductModel> products;
    for (int i = 0; i < 20; ++i) {
        MRVProductModel p;
        p.m_exchangeID = QStringLiteral("SHFE");
        p.m_productID = QStringLiteral("p%1").arg(i);
        p.m_productName = QStringLiteral("品种%1").arg(i);
        p.m_priceDecimals = 1;
        products << p;
    }
    // Uses the same arithmetic as instrumentId(), so that each instrument names a product from the
    // loop above: instrument 25 belongs to p5.
    for (int i = 0; i < 100; ++i) {
        InstrumentExData d;
        d.exchangeID = QStringLiteral("SHFE");
        d.productID = QStringLiteral("p%1").arg(i % 20);
        d.instrumentID = instrumentId(i);
        d.volumeMultiple = 10;
        instruments << d;
    }
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(instruments);
    MRVQuoteProductManager::getInstance()->setProductModel(products);
}

// Accounts 1 .. n in the hub, ready; removed again when the fixture goes.
struct HubAccounts
{
    // The ids run from firstId to firstId + n - 1. The benchmarks start at 1000, 3000 and 5000
    // with at most 100 accounts, so their ranges do not overlap in the shared hub.
    explicit HubAccounts(int n, qint64 firstId)
    {
        for (int i = 0; i < n; ++i) {
            MRVHttpAccount a;
            a.id = firstId + i;
            a.accountName = QStringLiteral("acct%1").arg(a.id);
            a.localRemoteType = 2;
            accounts << a;
        }
        // The accounts go in before their status is set, because the status slot finds an account
        // by its id, passed as a string.
        hub()->addAccountInit(accounts, {});
        for (const MRVHttpAccount &a : accounts)
            hub()->slotTraderStatusChanged(QString::number(a.id), TraderStatusConfirmed);
    }
    // Takes each account through disconnected before removing it, so the next benchmark does not
    // find these accounts in the hub singleton.
    ~HubAccounts()
    {
        for (const MRVHttpAccount &a : accounts) {
            hub()->slotTraderStatusChanged(QString::number(a.id), TraderStatusDisconnected);
            hub()->removeAccount(a);
        }
    }
    static MRVTraderDataManager *hub() { return MRVTraderDataManager::getInstance(); }
    // Kept for the destructor, which removes just what the constructor added, and for the
    // benchmarks, which choose the target of a push by index.
    QList<MRVHttpAccount> accounts;
};

// The baseline's whole work: drop every row, then create one new item per text. The table takes
// ownership of the items and deletes them on the next call. It is not shown, so no painting enters
// the figure.
void plainFill(QTableWidget &table, const QVector<QStringList> &rows)
{
    table.clearContents();
    table.setRowCount(0);
    // The rows must exist before the items are set: QTableWidget ignores an item for a cell
    // outside its size.
    table.setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c)
            table.setItem(r, c, new QTableWidgetItem(rows.at(r).at(c)));
    }
}

// Reads a filled table back as text, so that a plain table can be given the same cells. A cell
// without an item becomes an empty string, which keeps every row as long as the table is wide.
QVector<QStringList> tableTexts(const QTableWidget *t)
{
    QVector<QStringList> rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t->columnCount(); ++c)
            cells << (t->item(r, c) ? t->item(r, c)->text() : QString());
        rows << cells;
    }
    return rows;
}

// ---- positions

struct PositionFixture
{
    PositionFixture()
        : hub(positionAccounts, 1000)
    {
        // The reference data has to be there before the tab is given accounts, since its rows look
        // instruments and products up.
        loadReference();
        tab = std::make_unique<AccountDetailPosition>();
        for (const MRVHttpAccount &a : hub.accounts) {
            QList<MRVInvestorPositionModel> positions;
            for (int i = 0; i < positionsPerAccount; ++i) {
                MRVInvestorPositionModel p;
                p.m_instrumentID = instrumentId(i);
                p.m_directionType = i % 2;
                // The total equals the two parts below: for i = 3 it is 13 = 5 + 8.
                p.m_position = 10 + i;
                p.m_tdPosition = 5;
                p.m_ydPosition = 5 + i;
                p.m_price = 3600.5 + i;
                // Both profits change sign within an account, so gains and losses both occur: this
                // one falls from 100 to -90 and is 0 at i = 10, the next rises from -20 to 37.
                p.m_openCostProfit = 100 - i * 10;
                p.m_positionProfit = i * 3 - 20;
                p.m_openCost = 36000;
                p.m_margin = 3600;
                positions << p;
            }
            HubAccounts::hub()->slotTraderPositionInit(QString::number(a.id), positions);
        }
        // Selecting the accounts and running the event loop once gets the first fill done here,
        // outside the timed loop.
        tab->selectedAccountChanged(hub.accounts);
        QCoreApplication::processEvents();
    }
    // Declared before the tab, so it is destroyed after it: the tab is gone by the time the
    // accounts leave the hub.
    HubAccounts hub;
    std::unique_ptr<AccountDetailPosition> tab;
};

void BM_PositionTab_Rebuild50x20(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    const FileLogPaused quiet; // no quote manager runs here: every snapshot read would log its missing slot
    PositionFixture f;
    // Points into the hub's record of the first account and stays usable because the fixture keeps
    // that account until the function ends.
    MRVTraderDataManager::TraderData *td = HubAccounts::hub()->findTraderDataByAccountID(f.hub.accounts.first().id);
    const QList<MRVInvestorPositionModel> positions = td->positions;
    for (auto _ : state) {
        // One account's notification per iteration is enough, as the tab refills for the whole
        // selection. The positions are unchanged, so every iteration does the same work.
        f.tab->positionChanged(td, positions, MRVTraderDataManager::PositionChangeAll);
        QCoreApplication::processEvents(); // the refill at the end of the turn
    }
    state.counters["rows"] = f.tab->table()->rowCount();
}
BENCHMARK(BM_PositionTab_Rebuild50x20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_PlainFill1001x17(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    QVector<QStringList> texts;
    {
        // The fixture lives just for this block. Once the texts are copied, the tab and its
        // accounts are gone and do not share the timed part with the plain table.
        PositionFixture f;
        texts = tableTexts(f.tab->table());
    }
    QTableWidget table(0, AccountDetailPosition::ColumnCount);
    for (auto _ : state)
        plainFill(table, texts);
    state.counters["rows"] = table.rowCount();
}
BENCHMARK(BM_Baseline_PlainFill1001x17)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- orders

MRVOrderModel order(int n, int status)
{
    // The full volume is still left, so nothing of the order is filled. The order number also
    // picks the instrument, repeating after 100.
    MRVOrderModel o;
    o.m_orderID = QString::number(n);
    o.m_instrumentCode = instrumentId(n % 100);
    o.orderStatus = status;
    o.volumn = 5;
    o.volumnLeft = 5;
    o.m_price = 3600.5;
    o.insertTime = QStringLiteral("09:30:00");
    o.sysID = QStringLiteral("SYS%1").arg(n);
    return o;
}

// Every account its working orders 0 .. ordersPerAccount - 1.
void giveOrders(const HubAccounts &hub)
{
    for (const MRVHttpAccount &a : hub.accounts) {
        QList<MRVOrderModel> orders;
        for (int i = 0; i < ordersPerAccount; ++i)
            orders << order(i, 0);
        HubAccounts::hub()->slotTraderOrderInit(QString::number(a.id), orders);
    }
}

void BM_OrderTab_Burst1000Over5000(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    const FileLogPaused quiet; // as above
    loadReference();
    // Being declared before the accounts, the tab also outlives them and is still there while they
    // are removed.
    AccountDetailOrder tab; // there before the accounts, as in the program
    HubAccounts hub(orderAccounts, 3000);
    giveOrders(hub);
    tab.selectedAccountChanged(hub.accounts);
    // Runs the refill asked for by the selection, so that the first timed burst does not pay for
    // it.
    QCoreApplication::processEvents();
    int status = 0;
    double shownMs = 0;
    int refills = 0;
    for (auto _ : state) {
        // Alternates 1, 0, 1, ... The orders start with status 0, so the first burst already
        // changes them, and each later burst changes them back.
        status = status == 0 ? 1 : 0;
        const int before = tab.tableRebuildCount();
        // One turn: every push changes a working order, so each asks for a rebuild.
        for (int i = 0; i < orderPushes; ++i) {
            // Spreads the burst evenly: push 257 goes to account 257 % 100 = 57 and changes its
            // order 257 / 100 = 2. Each account gets ten pushes, for its orders 0 .. 9.
            const MRVHttpAccount &a = hub.accounts.at(i % orderAccounts);
            HubAccounts::hub()->slotTraderOrderUpdate(QString::number(a.id), order(i / orderAccounts, status), 1);
        }
        // Started after the last push, this measures how long that push waits until the event loop
        // has dealt with it. The counters below report the last burst, not an average.
        QElapsedTimer sinceLastPush;
        sinceLastPush.start();
        QCoreApplication::processEvents();
        shownMs = sinceLastPush.nsecsElapsed() / 1e6;
        refills = tab.tableRebuildCount() - before;
    }
    state.counters["rows"] = tab.table()->rowCount();
    state.counters["refills/burst"] = refills;
    state.counters["lastShownMs"] = shownMs;
}
BENCHMARK(BM_OrderTab_Burst1000Over5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The refill alone that a burst ends with, and the plain fill of its texts.
void BM_OrderTab_Refill5000(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    const FileLogPaused quiet; // as above
    loadReference();
    AccountDetailOrder tab; // there before the accounts, as in the program
    HubAccounts hub(orderAccounts, 3000);
    giveOrders(hub);
    for (auto _ : state) {
        // Selecting the same accounts again asks for a full refill without any order having
        // changed, which leaves the push handling out of the figure.
        tab.selectedAccountChanged(hub.accounts);
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = tab.table()->rowCount();
}
BENCHMARK(BM_OrderTab_Refill5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_PlainFill5000x16(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    QVector<QStringList> texts;
    // The cells come straight from the tab's own static formatter, so neither a tab nor hub
    // accounts are needed for the 100 x 50 = 5000 rows.
    for (int a = 0; a < orderAccounts; ++a) {
        for (int i = 0; i < ordersPerAccount; ++i)
            texts << AccountDetailOrder::orderCells(order(i, 0), QStringLiteral("acct%1").arg(a), a);
    }
    QTableWidget table(0, AccountDetailOrder::columnCount);
    for (auto _ : state)
        plainFill(table, texts);
    state.counters["rows"] = table.rowCount();
}
BENCHMARK(BM_Baseline_PlainFill5000x16)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- trades

MRVTradeModel trade(int n)
{
    MRVTradeModel t;
    t.m_tradeID = QString::number(n);
    t.m_instrumentCode = instrumentId(n % 100);
    t.m_price = 3600.5;
    t.m_volumn = 1;
    t.m_tradeDay = QStringLiteral("20260612");
    t.m_tradeTime = QStringLiteral("09:30:00");
    return t;
}

void BM_TradeTab_1000PushesInto10000(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    const FileLogPaused quiet; // as above
    loadReference();
    AccountDetailTrade tab;
    HubAccounts hub(tradeAccounts, 5000);
    QList<MRVTradeModel> trades;
    for (int i = 0; i < tradesPerAccount; ++i)
        trades << trade(i);
    for (auto _ : state) {
        // The reset is paused and includes its own event loop run; otherwise the refill it causes
        // would be counted with the pushes.
        state.PauseTiming();
        // Back to 10 000 rows: the pushes of the last iteration are gone from the accounts too.
        for (const MRVHttpAccount &a : hub.accounts)
            HubAccounts::hub()->slotTraderTradeInit(QString::number(a.id), trades);
        tab.selectedAccountChanged(hub.accounts);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        for (int i = 0; i < tradePushes; ++i) {
            // Push 257 goes to account 57 as trade 100257. Numbers from 100000 up cannot meet the
            // trades 0 .. 99 an account already has.
            const MRVHttpAccount &a = hub.accounts.at(i % tradeAccounts);
            HubAccounts::hub()->slotTraderTrade(QString::number(a.id), trade(100000 + i));
        }
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = tab.table()->rowCount();
}
// The iteration count is fixed because the paused reset does not count towards the time by which
// the library would choose one.
BENCHMARK(BM_TradeTab_1000PushesInto10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Baseline_Plain1000InsertsInto10000(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    QVector<QStringList> texts;
    for (int i = 0; i < tradeAccounts * tradesPerAccount; ++i)
        texts << AccountDetailTrade::tradeCells(trade(i % tradesPerAccount), QStringLiteral("acct%1").arg(i / 100));
    const QStringList pushed = AccountDetailTrade::tradeCells(trade(100000), QStringLiteral("acct1"));
    QTableWidget table(0, AccountDetailTrade::columnCount);
    for (auto _ : state) {
        state.PauseTiming();
        plainFill(table, texts);
        state.ResumeTiming();
        for (int i = 0; i < tradePushes; ++i) {
            // Inserts at the rows 0, 100, ... 9900 in turn, ten times each. Push 257 goes to row
            // 5700, so the rows behind it move down as they would for a new row in an account's
            // block.
            const int at = (i % tradeAccounts) * tradesPerAccount;
            table.insertRow(at);
            for (int c = 0; c < pushed.size(); ++c)
                table.setItem(at, c, new QTableWidgetItem(pushed.at(c)));
        }
    }
    state.counters["rows"] = table.rowCount();
}
BENCHMARK(BM_Baseline_Plain1000InsertsInto10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
