/*
 * Keeps each account's orders and positions as the trader callbacks report them, and answers
 * per-instrument questions about them. An order record holds its order list and two indexes: the
 * first position of each order id, and, per instrument, the ascending positions of its working
 * orders. Each change to the list is followed at once by the matching index update, because the
 * lookups trust the stored positions without checking them. The change handlers find or create the
 * account's record, apply the change and return whether a refresh is due.
 */
#include "form/clickpriceaccountrecords.h"

#include "util/mrvlogging.h"

#include <algorithm>

namespace {

// Statuses 0 and 1 count as working; an order with another status stays in the list but is missing
// from the per-instrument index, and so from volumes and cancel targets.
bool isWorking(const MRVOrderModel &o)
{
    return o.orderStatus == 0 || o.orderStatus == 1;
}

} // namespace

// The base copy must come first, as the rebuild reads the orders it leaves behind.
void ClickPriceOrderRecord::copyFromHub(const MRVTraderDataManager::TraderData &td)
{
    OrderDetailData::copyFromHub(td);
    rebuildIndex();
}

void ClickPriceOrderRecord::setOrders(const QList<MRVOrderModel> &list)
{
    orders = list;
    rebuildIndex();
}

void ClickPriceOrderRecord::append(const MRVOrderModel &order)
{
    orders.append(order);
    indexAppended();
}

// With duplicate ids only the first order is replaced. The id index needs no update, since the new
// order has the same id and position.
bool ClickPriceOrderRecord::replace(const MRVOrderModel &order)
{
    const auto it = m_firstOfId.constFind(order.m_orderID);
    if (it == m_firstOfId.constEnd())
        return false;
    // Copied by value before the overwrite: reindex needs the old status and instrument code to
    // find the entry to remove.
    const MRVOrderModel old = orders.at(*it);
    orders[*it] = order;
    reindex(*it, old);
    return true;
}

// The effect picks the index work: an added order is taken to be the last in the list, a replaced
// one is found by its id, with its former state in old.
OrderDetailData::OrderErrorEffect ClickPriceOrderRecord::applyError(TradeOrderErrorSourceType source,
                                                                    const MRVOrderModel &order)
{
    MRVOrderModel old;
    const OrderErrorEffect effect = applyOrderError(source, order, false, &old);
    if (effect == Added)
        indexAppended();
    else if (effect == Replaced)
        reindex(m_firstOfId.value(order.m_orderID), old);
    return effect;
}

// The pointer leads into the index, so it must not be kept across a change to this record. Lists
// that run empty are erased, so a non-null result has at least one entry.
const QVector<int> *ClickPriceOrderRecord::workingOf(const QString &instrumentId) const
{
    const auto it = m_working.constFind(instrumentId);
    return it == m_working.constEnd() ? nullptr : &*it;
}

// Valid only straight after one order was appended. A repeated id keeps its earlier position.
void ClickPriceOrderRecord::indexAppended()
{
    const int i = orders.size() - 1;
    const MRVOrderModel &o = orders.at(i);
    if (!m_firstOfId.contains(o.m_orderID))
        m_firstOfId.insert(o.m_orderID, i);
    if (isWorking(o))
        m_working[o.m_instrumentCode].append(i); // the highest index so far
}

// Call after orders[i] has been overwritten. The position is taken out under the old instrument
// and put back under the new one, which also covers a changed code. With working positions {1, 4,
// 7}, order 4 going from status 1 to 2 leaves {1, 7}; going back to 0, lower_bound stops at 7 and
// 4 is inserted before it.
void ClickPriceOrderRecord::reindex(int i, const MRVOrderModel &old)
{
    if (isWorking(old)) {
        auto it = m_working.find(old.m_instrumentCode);
        if (it != m_working.end()) {
            const auto at = std::lower_bound(it->begin(), it->end(), i);
            if (at != it->end() && *at == i)
                it->erase(at);
            if (it->isEmpty())
                m_working.erase(it);
        }
    }
    const MRVOrderModel &now = orders.at(i);
    if (isWorking(now)) {
        QVector<int> &list = m_working[now.m_instrumentCode];
        list.insert(std::lower_bound(list.begin(), list.end(), i), i);
    }
}

// Walking upwards keeps each working list sorted, which the binary searches in reindex depend on.
void ClickPriceOrderRecord::rebuildIndex()
{
    m_firstOfId.clear();
    m_working.clear();
    for (int i = 0; i < orders.size(); ++i) {
        const MRVOrderModel &o = orders.at(i);
        if (!m_firstOfId.contains(o.m_orderID))
            m_firstOfId.insert(o.m_orderID, i);
        if (isWorking(o))
            m_working[o.m_instrumentCode].append(i);
    }
}

void ClickPriceAccountRecords::updatePositionAccount(const MRVHttpAccount &account)
{
    if (!m_positions.updateAccount(account))
        m_positions.add(account);
}

void ClickPriceAccountRecords::replayAccount(const MRVTraderDataManager::TraderData &td)
{
    for (ClickPriceOrderRecord *r : m_orders.all())
        r->selected = false;
    ClickPriceOrderRecord *order = m_orders.find(td.account.id);
    // Account data is copied in only when the record is created; an existing record keeps what the
    // change handlers have built up.
    if (!order) {
        order = m_orders.add(td.account);
        order->copyFromHub(td);
    }
    order->selected = true;
    PositionDetailData *position = m_positions.find(td.account.id);
    if (!position) {
        position = m_positions.add(td.account);
        position->copyFromHub(td);
    }
    position->selected = true;
}

bool ClickPriceAccountRecords::positionChanged(const MRVTraderDataManager::TraderData &td,
                                               const QList<MRVInvestorPositionModel> &list,
                                               MRVTraderDataManager::PositionChangeType type)
{
    PositionDetailData *r = m_positions.find(td.account.id);
    if (!r) {
        r = m_positions.add(td.account);
        // The tick is read for a new record only; an existing one keeps its own flag.
        r->selected = td.checked;
    }
    // A whole-list replacement is taken like an initial list: both roads report every periodic
    // refresh that way, and the open-or-close choice must not follow a stale list.
    return r->applyPositionChange(list, type) && r->selected;
}

// The selected argument matters only when the record is created here. A record first made by an
// order error therefore starts unselected.
ClickPriceOrderRecord *ClickPriceAccountRecords::orderRecordOf(const MRVHttpAccount &account, bool selected)
{
    if (ClickPriceOrderRecord *r = m_orders.find(account.id))
        return r;
    ClickPriceOrderRecord *r = m_orders.findOrAddReported(account, "orderDetailData");
    r->selected = selected;
    return r;
}

// A full list asks for a refresh only if the record is selected, while an applied addition or
// update returns true regardless. Those two read just the first order of the list.
bool ClickPriceAccountRecords::orderChanged(const MRVTraderDataManager::TraderData &td,
                                            const QList<MRVOrderModel> &list,
                                            MRVTraderDataManager::OrderChangeType type)
{
    ClickPriceOrderRecord *r = orderRecordOf(td.account, td.checked);
    switch (type) {
    case MRVTraderDataManager::OrderChangeAll:
        r->setOrders(list);
        return r->selected;
    case MRVTraderDataManager::OrderChangeAdded:
        if (list.isEmpty())
            return false;
        r->append(list.first());
        return true;
    case MRVTraderDataManager::OrderChangeUpdated:
        if (list.isEmpty())
            return false;
        if (r->replace(list.first()))
            return true;
        LOG(ERROR) << QStringLiteral("orderChanged, update.未能找到对应的现有挂单:%1").arg(list.first().toString());
        return false;
    default:
        LOG(ERROR) << QStringLiteral("orderChanged 无法识别的changeType:%1").arg(int(type));
        return false;
    }
}

bool ClickPriceAccountRecords::orderError(const MRVTraderDataManager::TraderData &td,
                                          TradeOrderErrorSourceType source, const MRVOrderModel &order)
{
    // An exchange check's order is kept without a refresh: it shows with the next one.
    return orderRecordOf(td.account, false)->applyError(source, order) == OrderDetailData::Replaced;
}

// Unlike orderChanged, this creates no record: an unknown account or order id is logged and
// changes nothing.
bool ClickPriceAccountRecords::orderAction(const MRVTraderDataManager::TraderData &td, const MRVOrderModel &order)
{
    ClickPriceOrderRecord *r = m_orders.find(td.account.id);
    if (!r) {
        LOG(ERROR) << QStringLiteral("在orderAction回调时无法找到对应账号，accountInfo:%1").arg(td.account.toString());
        return false;
    }
    if (r->replace(order))
        return true;
    LOG(ERROR) << QStringLiteral("在orderAction回调时无法找到对应order，orderid:%1").arg(order.m_orderID);
    return false;
}

// Sums the volume left, not the ordered volume. Orders with 3 and 2 left in direction 0 and one
// with 4 left in direction 1 give {5, 4}; other directions add to neither.
QPair<int, int> ClickPriceAccountRecords::workingVolumes(const QString &instrumentId) const
{
    int buy = 0;
    int sell = 0;
    forEachWorking(instrumentId, [&buy, &sell](const ClickPriceOrderRecord &, const MRVOrderModel &o) {
        if (o.m_directionType == 0)
            buy += o.volumnLeft;
        else if (o.m_directionType == 1)
            sell += o.volumnLeft;
    });
    return {buy, sell};
}

// Accounts without a working order in the instrument are skipped, so a list's place in the result
// does not identify its account.
QList<QList<MRVOrderModel>> ClickPriceAccountRecords::workingOrders(const QString &instrumentId) const
{
    QList<QList<MRVOrderModel>> lists;
    for (const ClickPriceOrderRecord *r : m_orders.all()) {
        const QVector<int> *working = r->workingOf(instrumentId);
        if (!working)
            continue;
        QList<MRVOrderModel> list;
        list.reserve(working->size());
        for (int i : *working)
            list.append(r->orders.at(i));
        lists.append(list);
    }
    return lists;
}

// Here every record gives a list, even an empty one.
QList<QList<MRVInvestorPositionModel>> ClickPriceAccountRecords::positions() const
{
    QList<QList<MRVInvestorPositionModel>> lists;
    lists.reserve(m_positions.all().size());
    for (const PositionDetailData *r : m_positions.all())
        lists.append(r->positions);
    return lists;
}

// Unknown account ids are skipped. A position matches on instrument and direction alone; its
// volume is not read.
bool ClickPriceAccountRecords::holds(const QList<qint64> &accountIds, const QString &instrumentId,
                                     int direction) const
{
    for (qint64 id : accountIds) {
        const PositionDetailData *r = m_positions.find(id);
        if (!r)
            continue;
        for (const MRVInvestorPositionModel &p : r->positions) {
            if (p.m_instrumentID == instrumentId && p.m_directionType == direction)
                return true;
        }
    }
    return false;
}

// A null price matches every price, and anyDirection both sides. Narrowing matters because a
// double 3500.2 becomes about 3500.19995 as a float; qFuzzyCompare then also accepts a relative
// difference of about 1 in 100000, roughly 0.035 at that price.
QList<ClickPriceAccountRecords::CancelTarget>
ClickPriceAccountRecords::cancelTargets(const QString &instrumentId, int direction, const float *price) const
{
    QList<CancelTarget> targets;
    forEachWorking(instrumentId, [&](const ClickPriceOrderRecord &r, const MRVOrderModel &o) {
        if (direction != anyDirection && o.m_directionType != direction)
            return;
        // The row's price is a 4-byte float: the order's is compared at that precision.
        if (price && !qFuzzyCompare(float(o.m_price), *price))
            return;
        targets.append({QString::number(r.account.id), r.account.accountName, o.m_orderID});
    });
    return targets;
}
