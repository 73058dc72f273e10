/*
 * Keeps one list of text entries per user in the settings store and recognises an order by
 * comparing whole entries. An entry is built either from a leg about to be sent or from an order
 * record, and both ways must give the same characters or the order is not found again. Each change
 * reads the list, edits a copy and writes it back without a lock, so calls must not overlap.
 */
#include "manager/mrvkeptconditionorders.h"

#include "model/mrvorderstate.h"
#include "platform/settingsstore.h"

#include <QStringList>

namespace {

// User 7 has the key conditionOrders/longTerm7. A changed key format would lose sight of the
// entries already stored.
QString keyOf(qint64 userId)
{
    return QStringLiteral("conditionOrders/longTerm%1").arg(userId);
}

// account id, custom number, instrument, side, volume and trigger: what a listed order shows of
// the send, so that another order of the same number is not taken for it.
QString entryOf(const QString &accountId, int customNo, const QString &instrumentId, int direction, int volume,
                double trigger)
{
    // For example 12,7,rb2510,0,2,3500.500000: the trigger is written with six fixed decimals, so
    // 3500.5 gives the same text from either source.
    return QStringList{accountId,
                       QString::number(customNo),
                       instrumentId,
                       QString::number(direction),
                       QString::number(volume),
                       QString::number(trigger, 'f', 6)}
        .join(QLatin1Char(','));
}

QString entryOf(const QString &accountId, const MRVOrderModel &o)
{
    return entryOf(accountId, o.custom, o.m_instrumentCode, o.m_directionType == 0 ? 0 : 1, o.volumn, o.stopPrice);
}

// Read for every held order of a list and every trigger report: kept by the store until written.
QStringList entries(qint64 userId)
{
    return SettingsStore::cachedValue(keyOf(userId)).toStringList();
}

void store(qint64 userId, const QStringList &list)
{
    if (list.isEmpty())
        SettingsStore::remove(keyOf(userId));
    else
        SettingsStore::setValue(keyOf(userId), list);
}

} // namespace

void MRVKeptConditionOrders::remember(qint64 userId, const MRVFanOutLeg &leg)
{
    if (userId <= 0)
        return;
    QStringList list = entries(userId);
    const QString entry = entryOf(leg.accountId, leg.customNo, leg.instrument.id(),
                                  leg.direction == TradeDirectionBuy ? 0 : 1, leg.volume, leg.triggerPrice);
    // Two identical orders share one entry, so forgetting one of them forgets both.
    if (list.contains(entry))
        return;
    list.append(entry);
    store(userId, list);
}

bool MRVKeptConditionOrders::isLongTerm(qint64 userId, const QString &accountId, const MRVOrderModel &order)
{
    return userId > 0 && entries(userId).contains(entryOf(accountId, order));
}

void MRVKeptConditionOrders::forget(qint64 userId, const QString &accountId, const MRVOrderModel &order)
{
    if (userId <= 0)
        return;
    QStringList list = entries(userId);
    if (list.removeAll(entryOf(accountId, order)) > 0)
        store(userId, list);
}

void MRVKeptConditionOrders::keepListed(qint64 userId, const QString &accountId, const QList<MRVOrderModel> &orders)
{
    if (userId <= 0)
        return;
    const QStringList list = entries(userId);
    if (list.isEmpty())
        return;
    QStringList held;
    for (const MRVOrderModel &o : orders) {
        if (MRVOrderState::isHeld(o))
            held.append(entryOf(accountId, o));
    }
    // The comma belongs to the prefix: without it account 12 would also match the entries of
    // account 123.
    const QString prefix = accountId + QLatin1Char(',');
    QStringList kept;
    for (const QString &entry : list) {
        // Other accounts' entries pass untouched. An empty order list drops all of this account's
        // entries, so a partial list must not be passed in.
        if (!entry.startsWith(prefix) || held.contains(entry))
            kept.append(entry);
    }
    // Entries are only ever left out here, so an equal size means nothing changed and the write is
    // spared.
    if (kept.size() != list.size())
        store(userId, kept);
}
