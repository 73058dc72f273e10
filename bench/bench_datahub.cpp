// The data hub under load: a window registering as listener against many accounts (the replay),
// and order pushes reported to several listeners.
#include "manager/itraderdatasingleaccountlistener.h"
#include "manager/mrvtraderdatamanager.h"

#include <benchmark/benchmark.h>

namespace {

// A listener that touches what it gets, as a table model would read the rows.
class CountingListener : public ITraderDataSingleAccountListener
{
public:
    long long seen = 0;
    void statusChanged(MRVTraderDataManager::TraderData *, MRVTraderStatus s) override { seen += s; }
    void accountChanged(MRVTraderDataManager::TraderData *, const MRVAccountModel &,
                        MRVTraderDataManager::AccountChangeType) override
    {
        ++seen;
    }
    void positionChanged(MRVTraderDataManager::TraderData *, const QList<MRVInvestorPositionModel> &p,
                         MRVTraderDataManager::PositionChangeType) override
    {
        seen += p.size();
    }
    void orderChanged(MRVTraderDataManager::TraderData *, const QList<MRVOrderModel> &o,
                      MRVTraderDataManager::OrderChangeType) override
    {
        for (const MRVOrderModel &order : o)
            seen += order.volumnLeft;
    }
    void tradeChanged(MRVTraderDataManager::TraderData *, const QList<MRVTradeModel> &t,
                      MRVTraderDataManager::TradeChangeType) override
    {
        seen += t.size();
    }
};

MRVOrderModel makeOrder(int n)
{
    MRVOrderModel o;
    o.m_orderID = QStringLiteral("1|%1|%2").arg(n % 7).arg(n);
    o.m_instrumentCode = QStringLiteral("rb2605");
    o.volumn = 5;
    o.volumnLeft = 5;
    o.insertTime = QStringLiteral("09:30:05");
    o.statusMessage = QStringLiteral("未成交");
    return o;
}

// Fills the hub with accounts of ordersPerAccount stored orders each; returns their trader ids.
QStringList fillHub(int accounts, int ordersPerAccount)
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QStringList ids;
    int n = 0;
    for (int a = 0; a < accounts; ++a) {
        MRVHttpAccount account;
        account.id = 7000 + a;
        account.localRemoteType = 2;
        MRVTraderDataManager::TraderData *td = hub->addAccount(account);
        QList<MRVOrderModel> orders;
        for (int i = 0; i < ordersPerAccount; ++i)
            orders.append(makeOrder(n++));
        hub->slotTraderStatusChanged(td->id, TraderStatusConfirmed);
        hub->slotTraderOrderInit(td->id, orders);
        ids << td->id;
    }
    return ids;
}

void emptyHub(int accounts)
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    for (int a = 0; a < accounts; ++a) {
        MRVHttpAccount account;
        account.id = 7000 + a;
        account.localRemoteType = 2;
        hub->slotTraderStatusChanged(QString::number(account.id), TraderStatusDisconnected);
        hub->removeAccount(account);
    }
}

// One window registering against 50 accounts holding 10000 orders in all: the replay of
// statuses, funds, positions, orders and trades, then the removal.
void BM_Hub_RegisterListener_50Accounts_10000Orders(benchmark::State &state)
{
    const int accounts = 50;
    fillHub(accounts, 10000 / accounts);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    CountingListener listener;
    for (auto _ : state) {
        hub->addListener(&listener);
        hub->removeListener(&listener);
    }
    benchmark::DoNotOptimize(listener.seen);
    emptyHub(accounts);
}
BENCHMARK(BM_Hub_RegisterListener_50Accounts_10000Orders)->Unit(benchmark::kMicrosecond);

// One order push (a change of a stored order, found among the account's 200) reported to 10
// listeners, as the cloud road's order signal arrives on the GUI thread.
void BM_Hub_OrderPush_10Listeners(benchmark::State &state)
{
    const int accounts = 50;
    const QStringList ids = fillHub(accounts, 200);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    std::vector<CountingListener> listeners(10);
    for (CountingListener &l : listeners)
        hub->addListener(&l);
    const bool newOrders = state.range(0) == 2;
    int n = 0;
    for (auto _ : state) {
        const int account = n % accounts;
        // Changes hit the order in the middle of the account's list.
        MRVOrderModel om = makeOrder(newOrders ? 1000000 + n : account * 200 + 100);
        om.volumnLeft = n % 5;
        hub->slotTraderOrderUpdate(ids.at(account), om, newOrders ? 2 : 1);
        ++n;
    }
    for (CountingListener &l : listeners) {
        benchmark::DoNotOptimize(l.seen);
        hub->removeListener(&l);
    }
    state.SetItemsProcessed(state.iterations());
    emptyHub(accounts);
}
BENCHMARK(BM_Hub_OrderPush_10Listeners)->Arg(1)->Arg(2)->ArgName("updateType")->Unit(benchmark::kMicrosecond);

} // namespace
