// The account table on the GUI thread beside a plain QTableWidget given the same work in the same
// run: a rebuild of 200 rows (items and a spin box per row), and a funds push of 100 accounts
// written into their rows in place.
#include "cloudtrading.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "manager/mrvtraderdatamanager.h"
#include "util/mrvstringutil.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QTableWidget>

namespace {

// Called at the start of each benchmark because Qt needs the application object before the first
// widget. The cast gives null if the application is not a QApplication; the benchmarks do not use
// the result.
QApplication *accountTableApplication()
{
    return qobject_cast<QApplication *>(benchcloud::app());
}

// Returns the same list for the same count, but adds it to the hub just when the hub holds fewer
// accounts. The benchmarks can therefore each call it without adding the accounts again.
QList<MRVHttpAccount> hubAccounts(int count)
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QList<MRVHttpAccount> accounts;
    for (int i = 0; i < count; ++i) {
        MRVHttpAccount a;
        a.id = 50000 + i;
        a.localRemoteType = 2;
        a.accountName = QStringLiteral("acc%1").arg(i);
        a.memo = QStringLiteral("memo%1").arg(i);
        accounts << a;
    }
    if (hub->getAccountCount() < count)
        hub->addAccountInit(accounts, {});
    return accounts;
}

// The values depend on the tick, so each round brings new ones: account 3 has a fund of 100004 and
// a position profit of -13 at tick 1, then 100005 and 13 at tick 2. The changing sign makes the
// colour of the profit cell change as well.
MRVAccountModel funds(int i, int tick)
{
    MRVAccountModel m;
    m.fund = 100000 + i + tick;
    m.available = 50000 + i;
    m.risk = 0.25;
    m.positionProfit = (tick % 2 ? -1 : 1) * (10.0 + i);
    m.extraAmount = 12;
    return m;
}

void plainRow(QTableWidget &table, int r, const MRVHttpAccount &a)
{
    auto *check = new QTableWidgetItem;
    check->setCheckState(Qt::Checked);
    table.setItem(r, 0, check);
    table.setItem(r, 1, new QTableWidgetItem(a.accountName));
    table.setItem(r, 2, new QTableWidgetItem(a.memo));
    // The same texts the account table shows for the hub's record.
    const MRVTraderDataManager::TraderData *td = MRVTraderDataManager::getInstance()->findTraderDataByAccountID(a.id);
    // An account without a hub record gets default funds and an empty status text.
    const MRVAccountModel f = td ? td->funds : MRVAccountModel();
    // Zero and negative values are shown as an empty cell.
    auto positive = [](double v) { return v > 0 ? MRVStringUtil::formatPrice2(v) : QString(); };
    const QString texts[] = {td ? MRVStringUtil::getTraderStatusText(td->status) : QString(), QString(), QString(),
                             QString(), QString(), positive(f.fund), positive(f.extraAmount), positive(f.available),
                             f.risk > 0 ? MRVStringUtil::formatDouble(f.risk * 100, 2) + QLatin1Char('%') : QString(),
                             positive(f.positionProfit)};
    // texts[0] belongs to column 3, so the fund in texts[5] lands in column 8. Column 7 is left
    // out because the spin box below fills it; its place in texts just keeps the index simple.
    for (int c = 3; c < 13; ++c) {
        if (c != 7)
            table.setItem(r, c, new QTableWidgetItem(texts[c - 3]));
    }
    auto *box = new QDoubleSpinBox;
    box->setRange(0.01, 100);
    box->setDecimals(2);
    box->setValue(1.0);
    // The table owns the box from here on and disposes of it when the cell is cleared or gets
    // another widget.
    table.setCellWidget(r, 7, box);
}

void BM_AccountTable_Rebuild200(benchmark::State &state)
{
    accountTableApplication();
    const QList<MRVHttpAccount> accounts = hubAccounts(200);
    TabWidgetAccountAccount tab(nullptr, nullptr);
    for (auto _ : state) {
        tab.accountChangedSlot(accounts, false);
        // Destroys what the rebuild handed to deleteLater(), within the timed part, so that
        // nothing piles up over the iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_AccountTable_Rebuild200)->Unit(benchmark::kMillisecond);

void BM_AccountTable_PlainRebuild200(benchmark::State &state)
{
    accountTableApplication();
    const QList<MRVHttpAccount> accounts = hubAccounts(200);
    QTableWidget table(0, 13);
    for (auto _ : state) {
        table.clearContents();
        // After the first iteration the row count stays the same; clearing the contents is what
        // makes each round create all items and boxes again.
        table.setRowCount(accounts.size());
        for (int r = 0; r < accounts.size(); ++r)
            plainRow(table, r, accounts.at(r));
        // The spin boxes of the previous round are deleted through the event queue, so their
        // destruction is counted here, as in the account table's benchmark.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_AccountTable_PlainRebuild200)->Unit(benchmark::kMillisecond);

void BM_AccountTable_FundsPush100(benchmark::State &state)
{
    accountTableApplication();
    const QList<MRVHttpAccount> accounts = hubAccounts(200).mid(0, 100);
    TabWidgetAccountAccount tab(nullptr, nullptr);
    // The rows are built before the loop, so the pushes find them in place. One iteration is 100
    // pushes, and the reported time is for all of them.
    tab.accountChangedSlot(accounts, false);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    int tick = 0;
    for (auto _ : state) {
        ++tick;
        for (int i = 0; i < accounts.size(); ++i)
            hub->slotTraderAccountChanged(QString::number(accounts.at(i).id), funds(i, tick), false);
    }
}
BENCHMARK(BM_AccountTable_FundsPush100)->Unit(benchmark::kMicrosecond);

// The hub's own share of a push: storing the funds and calling no listener.
void BM_AccountTable_HubOnlyFunds100(benchmark::State &state)
{
    accountTableApplication();
    const QList<MRVHttpAccount> accounts = hubAccounts(200).mid(0, 100);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    int tick = 0;
    for (auto _ : state) {
        ++tick;
        for (int i = 0; i < accounts.size(); ++i)
            hub->slotTraderAccountChanged(QString::number(accounts.at(i).id), funds(i, tick), false);
    }
}
BENCHMARK(BM_AccountTable_HubOnlyFunds100)->Unit(benchmark::kMicrosecond);

void BM_AccountTable_PlainFunds100(benchmark::State &state)
{
    accountTableApplication();
    const QList<MRVHttpAccount> accounts = hubAccounts(200).mid(0, 100);
    QTableWidget table(0, 13);
    table.setRowCount(accounts.size());
    for (int r = 0; r < accounts.size(); ++r)
        plainRow(table, r, accounts.at(r));
    int tick = 0;
    for (auto _ : state) {
        ++tick;
        for (int r = 0; r < accounts.size(); ++r) {
            // Writes the columns plainRow() filled, reusing its items: fund 8, extra amount 9,
            // available 10, risk 11 and position profit 12. No item is created in the loop.
            const MRVAccountModel f = funds(r, tick);
            table.item(r, 8)->setText(MRVStringUtil::formatPrice2(f.fund));
            table.item(r, 10)->setText(MRVStringUtil::formatPrice2(f.available));
            table.item(r, 9)->setText(MRVStringUtil::formatPrice2(f.extraAmount));
            table.item(r, 11)->setText(MRVStringUtil::formatDouble(f.risk * 100, 2) + QLatin1Char('%'));
            // Losses are green and the rest red: at tick 1 every profit is negative, at tick 2
            // none is.
            table.item(r, 12)->setForeground(f.positionProfit < 0 ? QColor(0, 200, 0) : QColor(200, 0, 0));
            table.item(r, 12)->setText(MRVStringUtil::formatPrice2(f.positionProfit));
        }
    }
}
BENCHMARK(BM_AccountTable_PlainFunds100)->Unit(benchmark::kMicrosecond);

} // namespace
