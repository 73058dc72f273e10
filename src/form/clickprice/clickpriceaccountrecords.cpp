/*
 * Keeps per-account copies of orders and positions for a click-price window and answers what the
 * ladder asks of them: markers, volumes, holdings and orders to cancel. Listener calls find or
 * make the account's record, change it and return whether a refresh is due. Each order record also
 * keeps an index of its working orders by instrument and price, and queries read that index
 * instead of scanning the orders. The index stores positions in the orders list, so every change
 * to the list must be followed by the matching index update.
 */
#include "form/clickprice/clickpriceaccountrecords.h"

#include "manager/mrvaccountcommands.h"
#include "util/mrvlogging.h"

#include <algorithm>

// The answer depends on the account's road as well as on the order. All index code asks here, so
// an order is counted in and out by the same rule.
bool ClickPriceOrderRecord::isWorking(const MRVOrderModel &o) const
{
    return MRVAccountCommands::isCancellable(o, account.road());
}

void ClickPriceOrderRecord::copyFromHub(const MRVTraderDataManager::TraderData &td)
{
    // The base replaces the whole list, which makes every stored position stale, hence the full
    // rebuild.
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
    // The order goes in first because indexAppended() reads the last element of the list.
    orders.append(order);
    indexAppended();
}

bool ClickPriceOrderRecord::replace(const MRVOrderModel &order)
{
    const auto it = m_firstOfId.constFind(order.m_orderID);
    if (it == m_firstOfId.constEnd())
        return false;
    // Copied before the slot is overwritten: reindex() needs the old instrument, price, direction
    // and volume to take out what was counted in.
    const MRVOrderModel old = orders.at(*it);
    orders[*it] = order;
    reindex(*it, old);
    return true;
}

OrderDetailData::OrderErrorEffect ClickPriceOrderRecord::applyError(TradeOrderErrorSourceType source,
                                                                    const MRVOrderModel &order)
{
    MRVOrderModel old;
    // The effect says which index update is due: an added order is read from the end of the list,
    // a replaced one from the first position of its id.
    const OrderErrorEffect effect = applyOrderError(source, order, false, &old);
    if (effect == Added)
        indexAppended();
    else if (effect == Replaced)
        reindex(m_firstOfId.value(order.m_orderID), old);
    return effect;
}

const QVector<int> *ClickPriceOrderRecord::workingOf(const QString &instrumentId) const
{
    // The pointer returned leads into m_working, so it must not be kept across a change of the
    // orders.
    const auto it = m_working.constFind(instrumentId);
    return it == m_working.constEnd() ? nullptr : &it->indices;
}

const QHash<float, ClickPriceOrderRecord::PriceSum> *ClickPriceOrderRecord::priceSumsOf(const QString &instrumentId) const
{
    const auto it = m_working.constFind(instrumentId);
    return it == m_working.constEnd() ? nullptr : &it->prices;
}

QPair<int, int> ClickPriceOrderRecord::workingLeft(const QString &instrumentId) const
{
    const auto it = m_working.constFind(instrumentId);
    return it == m_working.constEnd() ? qMakePair(0, 0) : qMakePair(it->left[0], it->left[1]);
}

void ClickPriceOrderRecord::addSum(Working &w, int i)
{
    // With a buy of 3 left at index 2 and a sell of 4 left at index 5, both at 3500, the sum has
    // count 2, firstIndex 2, firstDirection 0 and left {3, 4}.
    const MRVOrderModel &o = orders.at(i);
    PriceSum &sum = w.prices[float(o.m_price)];
    // The second test matters when an order changes in place: one that joins a price with a lower
    // index than the present owner takes the marker over.
    if (sum.count++ == 0 || i < sum.firstIndex) {
        sum.firstIndex = i;
        sum.firstDirection = o.m_directionType;
    }
    // The direction is used as an array index, so other values must not get through. Such an order
    // still counts towards count and can own the price.
    if (o.m_directionType == 0 || o.m_directionType == 1) {
        sum.left[o.m_directionType] += o.volumnLeft;
        w.left[o.m_directionType] += o.volumnLeft;
    }
}

void ClickPriceOrderRecord::removeSum(Working &w, int i, const MRVOrderModel &o)
{
    // The price comes from o, the old value, because orders[i] already holds the new one and may
    // have another price.
    const float price = float(o.m_price);
    const auto it = w.prices.find(price);
    if (it == w.prices.end())
        return;
    if (o.m_directionType == 0 || o.m_directionType == 1) {
        it->left[o.m_directionType] -= o.volumnLeft;
        w.left[o.m_directionType] -= o.volumnLeft;
    }
    // The last order at the price takes the entry with it, so no marker without orders remains.
    if (--it->count == 0) {
        w.prices.erase(it);
        return;
    }
    if (it->firstIndex != i)
        return;
    // The owner went: the next working order at the price (in index order) takes it.
    for (int j : qAsConst(w.indices)) {
        // The indices ascend, so the first match is the lowest. If the order at 2 leaves and 5
        // remains at the price, 5 becomes the owner with its own direction.
        const MRVOrderModel &next = orders.at(j);
        if (float(next.m_price) == price) {
            it->firstIndex = j;
            it->firstDirection = next.m_directionType;
            return;
        }
    }
}

void ClickPriceOrderRecord::indexAppended()
{
    const int i = orders.size() - 1;
    const MRVOrderModel &o = orders.at(i);
    // When an id occurs twice the first position is kept, and replace() changes that one.
    if (!m_firstOfId.contains(o.m_orderID))
        m_firstOfId.insert(o.m_orderID, i);
    if (isWorking(o)) {
        Working &w = m_working[o.m_instrumentCode];
        w.indices.append(i); // the highest index so far
        addSum(w, i);
    }
}

// Takes the old value out and puts the new one in as two separate steps. This covers an order that
// stays working with another price or volume, one that finishes and one that becomes working; if
// neither value is working, nothing changes.
void ClickPriceOrderRecord::reindex(int i, const MRVOrderModel &old)
{
    if (isWorking(old)) {
        auto it = m_working.find(old.m_instrumentCode);
        if (it != m_working.end()) {
            // lower_bound gives the first index not below i, so equality must be checked before
            // anything is erased or subtracted.
            const auto at = std::lower_bound(it->indices.begin(), it->indices.end(), i);
            if (at != it->indices.end() && *at == i) {
                // The index must go before removeSum() runs, or its search for a new owner could
                // pick this same slot with its new value.
                it->indices.erase(at);
                removeSum(*it, i, old);
            }
            // Instruments without working orders leave the map, which is why workingOf() and
            // priceSumsOf() can answer null for them.
            if (it->indices.isEmpty())
                m_working.erase(it);
        }
    }
    const MRVOrderModel &now = orders.at(i);
    if (isWorking(now)) {
        Working &w = m_working[now.m_instrumentCode];
        // Inserting at the sorted place keeps the indices ascending, as the binary search above
        // and the owner search in removeSum() require.
        w.indices.insert(std::lower_bound(w.indices.begin(), w.indices.end(), i), i);
        addSum(w, i);
    }
}

void ClickPriceOrderRecord::rebuildIndex()
{
    // Both maps are emptied first; otherwise old positions would survive and the volumes would be
    // added twice.
    m_firstOfId.clear();
    m_working.clear();
    for (int i = 0; i < orders.size(); ++i) {
        const MRVOrderModel &o = orders.at(i);
        if (!m_firstOfId.contains(o.m_orderID))
            m_firstOfId.insert(o.m_orderID, i);
        if (isWorking(o)) {
            Working &w = m_working[o.m_instrumentCode];
            w.indices.append(i);
            addSum(w, i);
        }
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
    // Only a record made here copies the hub's data; one that exists keeps the orders it has. The
    // positions below are treated the same way.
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
    // The change is applied before the tick is tested, so an unticked account's record gets it too
    // but asks for no refresh.
    PositionDetailData *r = m_positions.find(td.account.id);
    if (!r) {
        r = m_positions.add(td.account);
        r->selected = td.checked;
    }
    // A whole-list replacement is taken like an initial list: both roads report every periodic
    // refresh that way, and the open-or-close choice must not follow a stale list.
    return r->applyPositionChange(list, type) && r->selected;
}

ClickPriceOrderRecord *ClickPriceAccountRecords::orderRecordOf(const MRVHttpAccount &account, bool selected)
{
    // An existing record returns at once with its tick unchanged; the selected argument applies
    // only to a new one.
    if (ClickPriceOrderRecord *r = m_orders.find(account.id))
        return r;
    ClickPriceOrderRecord *r = m_orders.findOrAddReported(account, "orderDetailData");
    r->selected = selected;
    return r;
}

bool ClickPriceAccountRecords::orderChanged(const MRVTraderDataManager::TraderData &td,
                                            const QList<MRVOrderModel> &list,
                                            MRVTraderDataManager::OrderChangeType type)
{
    ClickPriceOrderRecord *r = orderRecordOf(td.account, td.checked);
    switch (type) {
    case MRVTraderDataManager::OrderChangeAll:
        // The captions and markers count every account, ticked or not: a new list (a login, the
        // peers back) shows at once.
        r->setOrders(list);
        return true;
    case MRVTraderDataManager::OrderChangeAdded:
        // Added and updated reports use only the first order of the list, so an empty list has
        // nothing to apply.
        if (list.isEmpty())
            return false;
        r->append(list.first());
        return true;
    case MRVTraderDataManager::OrderChangeUpdated:
        if (list.isEmpty())
            return false;
        // An update for an unknown order is logged and not appended.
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

bool ClickPriceAccountRecords::orderAction(const MRVTraderDataManager::TraderData &td, const MRVOrderModel &order)
{
    // Unlike orderChanged(), this makes no record for an unknown account.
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

QPair<int, int> ClickPriceAccountRecords::workingVolumes(const QString &instrumentId) const
{
    QPair<int, int> left(0, 0);
    // Accounts with (3, 4) and (2, 0) left give (5, 4).
    for (const ClickPriceOrderRecord *r : m_orders.all()) {
        const QPair<int, int> own = r->workingLeft(instrumentId);
        left.first += own.first;
        left.second += own.second;
    }
    return left;
}

MRVClickPriceOrderListMainView::Markers ClickPriceAccountRecords::markers(const QString &instrumentId) const
{
    MRVClickPriceOrderListMainView::Markers merged;
    for (const ClickPriceOrderRecord *r : m_orders.all()) {
        const QHash<float, ClickPriceOrderRecord::PriceSum> *sums = r->priceSumsOf(instrumentId);
        if (!sums)
            continue;
        for (auto s = sums->cbegin(); s != sums->cend(); ++s) {
            auto it = merged.find(s.key());
            // The first account to reach a price fixes the marker's direction. The volume starts
            // at 0 because the code below adds this account's share as well.
            if (it == merged.end())
                it = merged.insert(s.key(), {s->firstDirection, 0});
            // Only volume on the marker's side is added. If the first account owns 3500 as a buy
            // with left {3, 4} and the next has {2, 5}, the marker is a buy of 5.
            if (it->direction == 0 || it->direction == 1)
                it->volumeLeft += s->left[it->direction];
        }
    }
    return merged;
}

QList<QList<MRVInvestorPositionModel>> ClickPriceAccountRecords::positions() const
{
    QList<QList<MRVInvestorPositionModel>> lists;
    lists.reserve(m_positions.all().size());
    // Each record gives one list, an empty one included, so the result follows the record order.
    for (const PositionDetailData *r : m_positions.all())
        lists.append(r->positions);
    return lists;
}

bool ClickPriceAccountRecords::holds(const QList<qint64> &accountIds, const QString &instrumentId,
                                     int direction) const
{
    for (qint64 id : accountIds) {
        const PositionDetailData *r = m_positions.find(id);
        // An id without a position record counts as holding nothing.
        if (!r)
            continue;
        for (const MRVInvestorPositionModel &p : r->positions) {
            if (p.m_instrumentID == instrumentId && p.m_directionType == direction)
                return true;
        }
    }
    return false;
}

QList<ClickPriceAccountRecords::CancelTarget>
ClickPriceAccountRecords::cancelTargets(const QString &instrumentId, int direction, const float *price) const
{
    QList<CancelTarget> targets;
    // The walk covers unticked accounts too. A null price leaves out the price test, so orders at
    // all prices on the chosen side are taken.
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
