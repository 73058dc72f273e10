#include "service/mrvordergroupmanager.h"

#include "db/mrvlocaldbmanager.h"
#include "model/mrvlogmanagerdata.h"
#include "rest/httpclient.h"
#include "rest/mrvhttpusercenter.h"
#include "service/mrvlogmanager.h"

#include <easylogging++.h>

#include <QTimer>
#include <QTimerEvent>

#include <memory>

MRVOrderGroupManager *MRVOrderGroupManager::instance()
{
    static std::unique_ptr<MRVOrderGroupManager> manager(new MRVOrderGroupManager());
    return manager.get();
}

MRVOrderGroupManager::MRVOrderGroupManager(QObject *parent)
    : QObject(parent)
{
    m_timerId = startTimer(defaultPollIntervalMs);
    // Once at start as well, so a trading start is seen before the first period has passed; not when
    // the polls were stopped meanwhile (a close that made the manager).
    QTimer::singleShot(0, this, [this] {
        if (m_timerId)
            pollTradingStatus();
    });
}

MRVOrderGroupManager::~MRVOrderGroupManager()
{
    if (m_timerId)
        killTimer(m_timerId);
}

void MRVOrderGroupManager::setPollIntervalMs(int ms)
{
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = startTimer(ms);
}

void MRVOrderGroupManager::stopPolling()
{
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = 0;
}

bool MRVOrderGroupManager::login(qint64 userId)
{
    m_loggedIn = true;
    m_userId = userId;
    reloadOrderGroups(userId);
    return true;
}

bool MRVOrderGroupManager::logout()
{
    m_loggedIn = false;
    m_userId = 0;
    return false;
}

MRVDBOrderGroup MRVOrderGroupManager::addOrder(const QString &orderGroupId, const QString &orderId, qint64 accountId,
                                               qint64 userId, int customNo)
{
    MRVDBOrderGroup row;
    row.orderGroupId = orderGroupId;
    row.orderId = orderId;
    row.accountId = accountId;
    row.userId = userId;
    row.customNo = customNo;
    return addOrders({row}).first();
}

void MRVOrderGroupManager::noteStore(bool ok)
{
    if (ok) {
        m_storeFailureSaid = false;
        return;
    }
    if (m_storeFailureSaid)
        return;
    m_storeFailureSaid = true;
    MRVLogManager::getInstance()->addLog(
        LogWarning, tr("本地数据库config.db不可用，同批次委托只记在本次运行中，重新启动后\"同批次撤单\"只撤选中的委托"));
}

bool MRVOrderGroupManager::isCurrent(const MRVDBOrderGroup &row) const
{
    return m_tradingDay == 0 || row.tradingDay == m_tradingDay;
}

QList<MRVDBOrderGroup> MRVOrderGroupManager::getSameGroupOrders(const QString &orderId) const
{
    QList<MRVDBOrderGroup> result;
    const auto carrying = m_rowsByOrder.constFind(orderId);
    if (carrying == m_rowsByOrder.constEnd())
        return result;
    for (int row : carrying.value()) {
        if (!isCurrent(m_orderGroups.at(row)))
            continue;
        const QVector<int> &group = m_rowsByGroup[m_orderGroups.at(row).orderGroupId];
        for (int member : group) {
            if (isCurrent(m_orderGroups.at(member)))
                result.append(m_orderGroups.at(member));
        }
    }
    return result;
}

void MRVOrderGroupManager::addOrderLater(const MRVDBOrderGroup &row)
{
    m_queued.append(row);
    if (!m_flushQueued) {
        m_flushQueued = true;
        QTimer::singleShot(0, this, &MRVOrderGroupManager::flushQueuedOrders);
    }
}

void MRVOrderGroupManager::flushQueuedOrders()
{
    m_flushQueued = false;
    if (m_queued.isEmpty())
        return;
    const QList<MRVDBOrderGroup> rows = m_queued;
    m_queued.clear();
    addOrders(rows);
}

QList<MRVDBOrderGroup> MRVOrderGroupManager::addOrders(QList<MRVDBOrderGroup> rows)
{
    for (MRVDBOrderGroup &row : rows)
        row.tradingDay = m_tradingDay;
    const bool stored = MRVLocalDBManager::instance()->insertOrderGroups(rows);
    if (!stored)
        LOG(ERROR) << QStringLiteral("无法在数据库中保存order信息");
    noteStore(stored);
    // Kept either way: a batch the disk refused is still one batch for the rest of this run.
    for (const MRVDBOrderGroup &row : rows) {
        m_orderGroups.append(row);
        index(m_orderGroups.size() - 1);
    }
    return rows;
}

QList<MRVDBOrderGroup> MRVOrderGroupManager::getSameGroupOrders(const MRVOrderGroupKey &order) const
{
    QList<MRVDBOrderGroup> result;
    if (order.customNo == 0) // a row without its number names no order
        return result;
    for (int row : m_rowsByOrder.value(order.orderId)) {
        if (!(keyOf(m_orderGroups.at(row)) == order) || !isCurrent(m_orderGroups.at(row)))
            continue;
        for (int member : m_rowsByGroup.value(m_orderGroups.at(row).orderGroupId)) {
            if (isCurrent(m_orderGroups.at(member)))
                result.append(m_orderGroups.at(member));
        }
    }
    return result;
}

QSet<MRVOrderGroupKey> MRVOrderGroupManager::sameBatch(const MRVOrderGroupKey &selected)
{
    flushQueuedOrders(); // the rows of this turn's reports count too
    QSet<MRVOrderGroupKey> batch;
    for (const MRVDBOrderGroup &row : getSameGroupOrders(selected)) {
        if (row.customNo != 0)
            batch.insert(keyOf(row));
    }
    // A batch the groups no longer know (a store that failed, another day's) is at least the order
    // the user chose.
    batch.insert(selected);
    return batch;
}

void MRVOrderGroupManager::reloadOrderGroups(qint64 userId)
{
    bool ok = false;
    QList<MRVDBOrderGroup> rows = MRVLocalDBManager::instance()->queryOrderGroups(userId, &ok);
    noteStore(ok);
    // The user's rows the store never took (id 0) stay, and all of them when it cannot answer.
    for (const MRVDBOrderGroup &row : qAsConst(m_orderGroups)) {
        if (row.userId == userId && (row.id == 0 || !ok))
            rows.append(row);
    }
    setOrderGroups(rows);
}

void MRVOrderGroupManager::setOrderGroups(const QList<MRVDBOrderGroup> &rows)
{
    m_orderGroups = rows;
    m_rowsByOrder.clear();
    m_rowsByGroup.clear();
    for (int i = 0; i < m_orderGroups.size(); ++i)
        index(i);
}

void MRVOrderGroupManager::index(int row)
{
    const MRVDBOrderGroup &r = m_orderGroups.at(row);
    m_rowsByOrder[r.orderId].append(row);
    m_rowsByGroup[r.orderGroupId].append(row);
}

void MRVOrderGroupManager::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timerId)
        pollTradingStatus();
    else
        QObject::timerEvent(event);
}

void MRVOrderGroupManager::pollTradingStatus()
{
    // The call runs a local event loop; a tick inside it must not start a second poll. Nor does a
    // poll wait inside the wait of a call the user waits for: it is put off until that wait ends.
    if (m_polling)
        return;
    m_polling = true;
    Corvash::Http::HttpClient::whenNotWaiting(this, [this] {
        pollNow();
        m_polling = false;
    });
}

void MRVOrderGroupManager::pollNow()
{
    const MRVHttpTradingStatusResult status = MRVHttpUserCenter::getTradingStatus();
    if (status.statusCode != 200)
        return;
    if (status.data.value(QStringLiteral("tradingStatus")).toInt() == 0) {
        m_tradingStarted = false;
        return;
    }
    const int tradingDay = status.data.value(QStringLiteral("tradingDay")).toInt();
    // A changed day is a new day even when no poll read 0 in between (a machine asleep through the
    // break, a user centre that reads 1 all the time).
    if (m_tradingStarted && (tradingDay == 0 || tradingDay == m_tradingDay))
        return;
    m_tradingStarted = true;
    const int previousDay = m_tradingDay;
    if (tradingDay > 0) {
        MRVLocalDBManager *db = MRVLocalDBManager::instance();
        // Rows stored before their day was known (this run's, or an earlier run's whose status call
        // failed) belong to the day that starts now; only rows of a known older day go.
        db->stampUndatedOrderGroups(tradingDay);
        db->deleteOrderGroupsBefore(tradingDay);
    }
    QList<MRVDBOrderGroup> kept;
    for (MRVDBOrderGroup row : qAsConst(m_orderGroups)) {
        if (tradingDay > 0 && row.tradingDay == 0)
            row.tradingDay = tradingDay;
        if (row.tradingDay > 0 && row.tradingDay < tradingDay)
            continue;
        kept.append(row);
    }
    setOrderGroups(kept);
    m_tradingDay = tradingDay;
    m_actionDay = status.data.value(QStringLiteral("actionDay")).toInt();
    if (m_loggedIn)
        reloadOrderGroups(m_userId);
    else
        setOrderGroups({});
    if (previousDay != 0 && tradingDay != previousDay)
        emit tradingDayChanged(tradingDay);
}
