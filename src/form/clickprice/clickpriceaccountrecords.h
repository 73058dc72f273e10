#pragma once

#include "custom/orderview/mrvclickpriceorderlistmainview.h"
#include "form/detail/accountdetailrecords.h"
#include "manager/mrvorderfanout.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

// A click-price window's copy of one account's orders, every status in arrival order, with its
// working orders (those a cancel can reach, by the account port's rule) indexed by instrument:
// markers, captions and cancels walk those only, however many finished orders the account keeps.
struct ClickPriceOrderRecord : OrderDetailData
{
    // Hides the base's copy so that the records' selection keeps the index.
    void copyFromHub(const MRVTraderDataManager::TraderData &td);
    void setOrders(const QList<MRVOrderModel> &list);
    void append(const MRVOrderModel &order);
    // Replaces the first kept order with the id; false when none has it.
    bool replace(const MRVOrderModel &order);
    // An order error as the detail tabs keep it, the index following.
    OrderErrorEffect applyError(TradeOrderErrorSourceType source, const MRVOrderModel &order);

    // The working orders at one price: the first of them (lowest index) owns the price's marker.
    struct PriceSum
    {
        int count = 0;
        int firstIndex = 0;
        int firstDirection = 0;
        int left[2] = {0, 0}; // contracts left, buy and sell
    };

    // Indices into orders of the instrument's working orders, ascending; null when it has none.
    const QVector<int> *workingOf(const QString &instrumentId) const;
    // The instrument's working orders summed per price (the price as the ladder's 4-byte float);
    // null when it has none.
    const QHash<float, PriceSum> *priceSumsOf(const QString &instrumentId) const;
    // Contracts left of the instrument's working orders: (buy, sell).
    QPair<int, int> workingLeft(const QString &instrumentId) const;

private:
    struct Working
    {
        QVector<int> indices;
        QHash<float, PriceSum> prices;
        int left[2] = {0, 0};
    };

    bool isWorking(const MRVOrderModel &o) const;
    void indexAppended();
    // orders[i] took the place of old.
    void reindex(int i, const MRVOrderModel &old);
    void rebuildIndex();
    // Counts orders[i] (working) in, its index already in w.indices.
    void addSum(Working &w, int i);
    // Counts o, the working order that was at index i, out; i already gone from w.indices.
    void removeSum(Working &w, int i, const MRVOrderModel &o);

    QHash<QString, int> m_firstOfId;
    QHash<QString, Working> m_working;
};

// The click-price window's copies of the accounts' orders and positions: one order record and one
// position record per account the data hub reports, ticked or not, found by account id. The
// window's slots and listener calls land here; each change tells whether the ladder is to be
// refreshed. Everything runs on the GUI thread.
class ClickPriceAccountRecords
{
public:
    // One working order to withdraw, with what its cancel needs of the account.
    using CancelTarget = MRVOrderFanOut::AccountCancel;
    static constexpr int anyDirection = -1;

    const QList<ClickPriceOrderRecord *> &orderRecords() const { return m_orders.all(); }
    ClickPriceOrderRecord *findOrderRecord(qint64 accountId) const { return m_orders.find(accountId); }
    PositionDetailData *findPositionRecord(qint64 accountId) const { return m_positions.find(accountId); }

    // The account table's ticks: flags the accounts' records, new ones taking the hub's data.
    void selectOrders(const QList<MRVHttpAccount> &accounts) { m_orders.select(accounts); }
    void selectPositions(const QList<MRVHttpAccount> &accounts) { m_positions.select(accounts); }
    // The hub's whole account list: empty unflagged records for new accounts; those of accounts
    // that left go.
    void syncOrderAccounts(const QList<MRVHttpAccount> &accounts) { m_orders.syncAccountList(accounts); }
    void syncPositionAccounts(const QList<MRVHttpAccount> &accounts) { m_positions.syncAccountList(accounts); }
    void updateOrderAccount(const MRVHttpAccount &account) { m_orders.updateAccount(account); }
    // An untracked account gets an empty position record (but no order record).
    void updatePositionAccount(const MRVHttpAccount &account);

    // The hub's replay to a new listener: the account's records exist and are flagged; of the order
    // records only this account's stays flagged.
    void replayAccount(const MRVTraderDataManager::TraderData &td);
    // Listener changes; true when the ladder's positions or orders are to be refreshed.
    bool positionChanged(const MRVTraderDataManager::TraderData &td, const QList<MRVInvestorPositionModel> &list,
                         MRVTraderDataManager::PositionChangeType type);
    bool orderChanged(const MRVTraderDataManager::TraderData &td, const QList<MRVOrderModel> &list,
                      MRVTraderDataManager::OrderChangeType type);
    bool orderError(const MRVTraderDataManager::TraderData &td, TradeOrderErrorSourceType source,
                    const MRVOrderModel &order);
    bool orderAction(const MRVTraderDataManager::TraderData &td, const MRVOrderModel &order);

    // Contracts still open in the instrument's working orders of every account: (buy, sell).
    QPair<int, int> workingVolumes(const QString &instrumentId) const;
    // The ladder's markers of the instrument: the accounts' price sums merged, the first account
    // (in record order) with a working order at a price owning it.
    MRVClickPriceOrderListMainView::Markers markers(const QString &instrumentId) const;
    QList<QList<MRVInvestorPositionModel>> positions() const;
    // Whether one of the accounts holds a position of the instrument in the direction (0 long,
    // 1 short), whatever its volume.
    bool holds(const QList<qint64> &accountIds, const QString &instrumentId, int direction) const;
    // The instrument's working orders of every account on a side (anyDirection for both), and at a
    // price when one is given (equal as 4-byte floats), in record order.
    QList<CancelTarget> cancelTargets(const QString &instrumentId, int direction, const float *price = nullptr) const;

private:
    ClickPriceOrderRecord *orderRecordOf(const MRVHttpAccount &account, bool selected);
    // Calls f(record, order) for the instrument's working orders, in record order.
    template<class F>
    void forEachWorking(const QString &instrumentId, F f) const
    {
        for (const ClickPriceOrderRecord *r : m_orders.all()) {
            if (const QVector<int> *working = r->workingOf(instrumentId)) {
                for (int i : *working)
                    f(*r, r->orders.at(i));
            }
        }
    }

    AccountDetailRecords<ClickPriceOrderRecord> m_orders;
    AccountDetailRecords<PositionDetailData> m_positions;
};
