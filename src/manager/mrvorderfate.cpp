/*
 * Tracks, per account id and custom number, how far an order without a report has got, and signals
 * when that changes. An order enters the hash when it is sent; a passed time bound or an ended
 * link then moves it to a state of unknown outcome. A report, an order error or a refusal takes it
 * out again. The constructor wires the timer and local engine signals to the same methods other
 * code calls directly, while account events come through the listener interface. Everything works
 * on one hash without a lock, so calls belong on one thread.
 */
#include "manager/mrvorderfate.h"

#include "localctp/localmanager/loctradeprocessmanager.h"
#include "manager/mrvorderinserttimer.h"
#include "service/mrvusermanager.h"

#include <QCoreApplication>

MRVOrderFate *MRVOrderFate::instance()
{
    static MRVOrderFate *fate = new MRVOrderFate();
    return fate;
}

MRVOrderFate::MRVOrderFate()
{
    // The first caller of instance() may be on a worker thread; living on the application's thread
    // makes the lambdas below run there, since this is their context object.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
    MRVTraderDataManager::getInstance()->addListener(this);
    // Queued from the timer's and the units' threads.
    connect(MRVOrderInsertTimer::getInstance(), &MRVOrderInsertTimer::delayedOrderSent, this,
            [this](const QString &traderId, int customNo, bool) { sent(traderId, customNo); });
    connect(MRVOrderInsertTimer::getInstance(), &MRVOrderInsertTimer::delayedOrderRefused, this,
            [this](const QString &traderId, int customNo, bool, const QString &) { forget(traderId, customNo); });
    connect(MRVOrderInsertTimer::getInstance(), &MRVOrderInsertTimer::delayedOrderUnanswered, this,
            [this](const QString &traderId, int customNo, bool) { unanswered(traderId, customNo); });
    connect(LOCTradeProcessManager::getInstance(), &LOCTradeProcessManager::signalLOCTraderOrderUnanswered, this,
            [this](const QString &traderId, int customNo) { unanswered(traderId, customNo); });
    // The next user's orders are not these.
    connect(MRVUserManager::instance(), &MRVUserManager::signalLoggedOut, this, [this] { m_kinds.clear(); });
}

QString MRVOrderFate::text(Kind kind)
{
    switch (kind) {
    case Sent:
        return tr("已发送，未收到回报");
    case Unanswered:
        return tr("未收到应答，状态未知，请核对");
    case LinkDropped:
        return tr("连接断开，状态未知");
    case Held:
    default:
        return tr("延时中");
    }
}

// A missing key reads as Held, so nothing has to insert Held, and a forgotten order reads the same
// as one never sent.
MRVOrderFate::Kind MRVOrderFate::kindOf(const QString &accountId, int customNo) const
{
    return m_kinds.value(Key(accountId, customNo), Held);
}

void MRVOrderFate::set(const Key &key, Kind kind)
{
    const auto it = m_kinds.find(key);
    // Repeating a state emits nothing. The insert comes before the signal, so a slot calling
    // kindOf() already reads the new state.
    if (it != m_kinds.end() && it.value() == kind)
        return;
    m_kinds.insert(key, kind);
    emit changed(key.first, key.second);
}

// Emits no changed signal, and an absent key is harmless, so repeated reports of one order cost
// nothing.
void MRVOrderFate::forget(const QString &accountId, int customNo)
{
    m_kinds.remove(Key(accountId, customNo));
}

void MRVOrderFate::sent(const QString &accountId, int customNo)
{
    set(Key(accountId, customNo), Sent);
}

void MRVOrderFate::answered(const QString &accountId, int customNo, const MRVAccountCommandResult &result)
{
    if (result.unanswered()) {
        // Only an order still waiting: one reported meanwhile is its report's, and a link already
        // known ended says more than a missing answer.
        unanswered(accountId, customNo);
        return;
    }
    // An order accepted with return code 0 stays Sent until its report arrives.
    if (!result.ok() || result.returnCode != 0)
        forget(accountId, customNo); // refused: the row shows the refusal
}

void MRVOrderFate::unanswered(const QString &accountId, int customNo)
{
    const Key key(accountId, customNo);
    const auto it = m_kinds.constFind(key);
    // Only an order still waiting: one reported meanwhile is forgotten, one held is not out yet.
    if (it != m_kinds.constEnd() && it.value() == Sent)
        set(key, Unanswered);
}

void MRVOrderFate::statusChanged(MRVTraderDataManager::TraderData *account, MRVTraderStatus status)
{
    if (!account || MRVTraderDataManager::isAtWork(status))
        return;
    // Keys are collected first because set() writes to the hash and runs slots that may change it
    // too, which could invalidate the iterator.
    QList<Key> ended;
    for (auto it = m_kinds.cbegin(); it != m_kinds.cend(); ++it) {
        if (it.key().first == account->id && (it.value() == Sent || it.value() == Unanswered))
            ended << it.key();
    }
    for (const Key &key : qAsConst(ended))
        set(key, LinkDropped);
}

void MRVOrderFate::orderChanged(MRVTraderDataManager::TraderData *account, const QList<MRVOrderModel> &orders,
                                MRVTraderDataManager::OrderChangeType)
{
    if (!account || m_kinds.isEmpty())
        return;
    // The change type does not matter: being listed at all counts as a report.
    for (const MRVOrderModel &o : orders)
        forget(account->id, o.custom);
}

void MRVOrderFate::orderError(MRVTraderDataManager::TraderData *account, TradeOrderErrorSourceType, int, QString,
                              const MRVOrderModel &order)
{
    if (account)
        forget(account->id, order.custom);
}
