#pragma once

#include "db/mrvdbordergroup.h"
#include "model/mrvhttpaccount.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVector>

// One order as the batches know it. Order ids repeat across accounts, and a server may number its
// orders again within the day (after a restart): only with the terminal's custom number beside
// them do they name one order. An order sent elsewhere carries no number of this terminal's
// batches and so belongs to none.
struct MRVOrderGroupKey
{
    qint64 accountId = 0;
    QString orderId;
    int customNo = 0;

    // A local account's counter names an order by front, session and reference, which it never
    // gives again within the day, while its orders of an earlier run come back without this
    // terminal's number: there the counter's id alone is the key.
    static constexpr int counterNamed = -1;
    static MRVOrderGroupKey of(qint64 accountId, MRVAccountRoad road, const QString &orderId, int customNo)
    {
        return {accountId, orderId, road == MRVAccountRoad::Local ? counterNamed : customNo};
    }

    bool operator==(const MRVOrderGroupKey &o) const
    {
        return accountId == o.accountId && customNo == o.customNo && orderId == o.orderId;
    }
};

inline uint qHash(const MRVOrderGroupKey &key, uint seed = 0)
{
    return qHash(key.orderId, seed) ^ qHash(key.accountId, seed) ^ uint(key.customNo);
}

// The logged-in user's order groups (orders sent together by one action, kept per trading day in the
// local store). Polls the user centre's trading status: at each trading start, and whenever the
// trading day changes, rows stored before their day was known take the new day, the rows of earlier
// trading days are purged and the user's rows reloaded. Look-ups see only the current day's rows.
// Membership is kept in memory whatever the store does: a store that cannot be read or written is
// said once in the log view. GUI thread only.
class MRVOrderGroupManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultPollIntervalMs = 20000;

    static MRVOrderGroupManager *instance();
    ~MRVOrderGroupManager() override;

    // Always true.
    bool login(qint64 userId);
    // Always false; the cached groups stay until the next login or trading start.
    bool logout();

    bool isLoggedIn() const { return m_loggedIn; }
    qint64 getUserId() const { return m_userId; }

    // Stores one sent order under its group; id 0 when the store refused it (it is kept in memory).
    MRVDBOrderGroup addOrder(const QString &orderGroupId, const QString &orderId, qint64 accountId, qint64 userId,
                             int customNo);
    // Stores sent orders (group, order, account and user set) in one transaction; the rows with
    // their ids, which are 0 when the store refused them (they are kept in memory).
    QList<MRVDBOrderGroup> addOrders(QList<MRVDBOrderGroup> rows);
    // Queues a sent order's row: the rows queued in one event-loop turn are stored in one
    // transaction when it ends (a write of its own per order would stall the GUI thread).
    void addOrderLater(const MRVDBOrderGroup &row);
    // Stores the queued rows now (before a look-up that must see them).
    void flushQueuedOrders();
    // Every cached row of the given order's group (once per row carrying that order id, of any
    // account and number).
    QList<MRVDBOrderGroup> getSameGroupOrders(const QString &orderId) const;
    // Every cached row of the group of one order.
    QList<MRVDBOrderGroup> getSameGroupOrders(const MRVOrderGroupKey &order) const;
    // The orders of the selected order's batch, the queued rows included, and the selected order
    // always among them (a batch the groups do not know is that order alone).
    QSet<MRVOrderGroupKey> sameBatch(const MRVOrderGroupKey &selected);
    static MRVOrderGroupKey keyOf(const MRVDBOrderGroup &row) { return {row.accountId, row.orderId, row.customNo}; }
    void reloadOrderGroups(qint64 userId);
    QList<MRVDBOrderGroup> getOrderGroups() const { return m_orderGroups; }

    bool isTradingStarted() const { return m_tradingStarted; }
    int getTradingDay() const { return m_tradingDay; }
    int getActionDay() const { return m_actionDay; }

    // One trading-status poll, as the timer runs it.
    void pollTradingStatus();
    void setPollIntervalMs(int ms);
    // At the program's close: no poll starts any more (a later interval starts them again).
    void stopPolling();
    bool isPollTimerActive() const { return m_timerId != 0; }

signals:
    // Trading started on a trading day other than the one held before: the windows' rows of sent
    // orders belong to the day that ended.
    void tradingDayChanged(int tradingDay);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // The poll itself (see pollTradingStatus).
    void pollNow();
    explicit MRVOrderGroupManager(QObject *parent = nullptr);
    void setOrderGroups(const QList<MRVDBOrderGroup> &rows);
    void index(int row);
    // Rows of the trading day under way; every row while the day is not known.
    bool isCurrent(const MRVDBOrderGroup &row) const;
    void noteStore(bool ok);

    int m_timerId = 0;
    QList<MRVDBOrderGroup> m_orderGroups;
    // Row positions in m_orderGroups by order id and by group, in list order.
    QHash<QString, QVector<int>> m_rowsByOrder;
    QHash<QString, QVector<int>> m_rowsByGroup;
    bool m_loggedIn = false;
    qint64 m_userId = 0;
    bool m_tradingStarted = false;
    int m_tradingDay = 0;
    int m_actionDay = 0;
    bool m_polling = false;
    QList<MRVDBOrderGroup> m_queued;
    bool m_flushQueued = false;
    bool m_storeFailureSaid = false;
};
