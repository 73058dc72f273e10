#include "service/mrvordergroupmanager.h"

#include "db/mrvlocaldbmanager.h"
#include "rest/mrvhttpusercenter.h"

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
                                               qint64 userId)
{
    MRVDBOrderGroup row;
    row.orderGroupId = orderGroupId;
    row.orderId = orderId;
    row.accountId = accountId;
    row.userId = userId;
    row.tradingDay = m_tradingDay;
    if (!MRVLocalDBManager::instance()->insertOrderGroup(row)) {
        LOG(ERROR) << QStringLiteral("无法在数据库中保存order信息");
        return MRVDBOrderGroup();
    }
    if (row.tradingDay == 0)
        m_unstampedRowIds.append(row.id);
    m_orderGroups.append(row);
    index(m_orderGroups.size() - 1);
    return row;
}

QList<MRVDBOrderGroup> MRVOrderGroupManager::getSameGroupOrders(const QString &orderId) const
{
    QList<MRVDBOrderGroup> result;
    const auto carrying = m_rowsByOrder.constFind(orderId);
    if (carrying == m_rowsByOrder.constEnd())
        return result;
    for (int row : carrying.value()) {
        const QVector<int> &group = m_rowsByGroup[m_orderGroups.at(row).orderGroupId];
        for (int member : group)
            result.append(m_orderGroups.at(member));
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
    if (!MRVLocalDBManager::instance()->insertOrderGroups(rows)) {
        LOG(ERROR) << QStringLiteral("无法在数据库中保存order信息");
        return {};
    }
    for (const MRVDBOrderGroup &row : rows) {
        if (row.tradingDay == 0)
            m_unstampedRowIds.append(row.id);
        m_orderGroups.append(row);
        index(m_orderGroups.size() - 1);
    }
    return rows;
}

QList<MRVDBOrderGroup> MRVOrderGroupManager::getSameGroupOrders(qint64 accountId, const QString &orderId) const
{
    QList<MRVDBOrderGroup> result;
    for (int row : m_rowsByOrder.value(orderId)) {
        if (m_orderGroups.at(row).accountId != accountId)
            continue;
        for (int member : m_rowsByGroup.value(m_orderGroups.at(row).orderGroupId))
            result.append(m_orderGroups.at(member));
    }
    return result;
}

void MRVOrderGroupManager::reloadOrderGroups(qint64 userId)
{
    setOrderGroups(MRVLocalDBManager::instance()->queryOrderGroups(userId));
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
    // The call runs a local event loop; a tick inside it must not start a second poll.
    if (m_polling)
        return;
    m_polling = true;
    const MRVHttpTradingStatusResult status = MRVHttpUserCenter::getTradingStatus();
    m_polling = false;
    if (status.statusCode != 200)
        return;
    if (status.data.value(QStringLiteral("tradingStatus")).toInt() == 0) {
        m_tradingStarted = false;
        return;
    }
    if (m_tradingStarted)
        return;
    m_tradingStarted = true;
    const int tradingDay = status.data.value(QStringLiteral("tradingDay")).toInt();
    MRVLocalDBManager *db = MRVLocalDBManager::instance();
    // This run's rows from before the day was known belong to the day that starts now.
    if (tradingDay > 0 && db->stampOrderGroups(m_unstampedRowIds, tradingDay))
        m_unstampedRowIds.clear();
    db->deleteOrderGroupsBefore(tradingDay);
    const int previousDay = m_tradingDay;
    m_tradingDay = tradingDay;
    m_actionDay = status.data.value(QStringLiteral("actionDay")).toInt();
    if (m_loggedIn)
        reloadOrderGroups(m_userId);
    else
        setOrderGroups({});
    if (previousDay != 0 && tradingDay != previousDay)
        emit tradingDayChanged(tradingDay);
}
