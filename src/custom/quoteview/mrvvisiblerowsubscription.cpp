#include "custom/quoteview/mrvvisiblerowsubscription.h"

#include "message/quote/mrvquotemessagebase.h"

#include <QPointer>
#include <atomic>
#include <easylogging++.h>

namespace {

constexpr int commandNoImpl = 0;
constexpr int commandRegist = 101;
constexpr QuoteViewRegistType tableView = QuoteViewRegistType(0);

std::atomic<quint64> g_clock{0};

quint64 connectionOf(quint64 clock)
{
    return clock >> 8;
}

bool connectedAt(quint64 clock)
{
    return (clock & 0xff) == MRVQuoteManager::QuoteManagerStatus_LongConnected;
}

// The connection a call accepted now is counted in: the current one while connected, else the next
// (a refused call is never counted, an accepted one saw status 5).
quint64 countingConnection(quint64 clock)
{
    return connectedAt(clock) ? connectionOf(clock) : connectionOf(clock) + 1;
}

// The clock follows the status on the quote thread itself, right after the manager has reset its
// counts; the queued status signal may reach a table much later.
void installClock()
{
    static const bool installed = [] {
        MRVQuoteManager *manager = MRVQuoteManager::getInstance();
        QObject::connect(
            manager, &MRVQuoteManager::signalStatusChanged, manager,
            [](MRVQuoteManager::QuoteManagerStatus status) {
                quint64 connection = connectionOf(g_clock.load());
                if (status == MRVQuoteManager::QuoteManagerStatus_LongConnected)
                    ++connection;
                g_clock.store((connection << 8) | quint64(status));
            },
            Qt::DirectConnection);
        const quint64 status = quint64(manager->getStatus());
        g_clock.store(((status == MRVQuoteManager::QuoteManagerStatus_LongConnected ? 1u : 0u) << 8) | status);
        return true;
    }();
    Q_UNUSED(installed)
}

} // namespace

MRVVisibleRowSubscription::MRVVisibleRowSubscription(PageSend send, const LogTexts &texts, QObject *parent)
    : QObject(parent)
    , m_send(send)
    , m_texts(texts)
{
    installClock();
    connect(MRVQuoteManager::getInstance(), &MRVQuoteManager::signalStatusChanged, this,
            &MRVVisibleRowSubscription::onStatus, Qt::QueuedConnection);
}

MRVVisibleRowSubscription::~MRVVisibleRowSubscription()
{
    const quint64 connection = countingConnection(g_clock.load());
    Orphans &orphans = *m_orphans;
    orphans.connection = connection;
    for (const Entry &e : qAsConst(m_registered)) {
        if (e.connection == connection)
            orphans.ids << e.id;
    }
    // A chain still in flight would reach the server after a cancel sent now: its last completion
    // sends the cancel instead.
    if (!m_inFlight)
        cancelOrphans(orphans);
}

void MRVVisibleRowSubscription::cancelOrphans(Orphans &orphans)
{
    const QStringList ids = orphans.ids;
    orphans.ids.clear();
    MRVQuoteManager *manager = MRVQuoteManager::getInstance();
    // Counted in a connection the manager has left: it has forgotten them itself.
    if (!ids.isEmpty() && orphans.connection == countingConnection(g_clock.load())
        && manager->getStatus() == MRVQuoteManager::QuoteManagerStatus_LongConnected)
        manager->registQuoteView(tableView, MRVQuoteRegistType_CancelSimple, false, ids, MRVQuoteManager::Callback());
}

QStringList MRVVisibleRowSubscription::registered() const
{
    QStringList ids;
    for (const Entry &e : m_registered)
        ids << e.id;
    return ids;
}

bool MRVVisibleRowSubscription::contains(const QString &id) const
{
    for (const Entry &e : m_registered) {
        if (e.id == id)
            return true;
    }
    return false;
}

void MRVVisibleRowSubscription::removeIds(const QStringList &ids)
{
    for (int i = m_registered.size() - 1; i >= 0; --i) {
        if (ids.contains(m_registered.at(i).id))
            m_registered.removeAt(i);
    }
}

// Stamps the ids of a subscription about to be made with the connection that counts it.
void MRVVisibleRowSubscription::record(const QStringList &ids, quint64 before)
{
    for (const QString &id : ids)
        m_registered.append({id, countingConnection(before)});
}

void MRVVisibleRowSubscription::adjust(const QStringList &visible)
{
    m_visible = visible;
    // One request chain at a time: a page that changes meanwhile is sent when the chain ends, so
    // the server never takes a later request before an earlier one.
    if (m_inFlight) {
        m_dirty = true;
        return;
    }
    // Ids counted in a connection the manager has left are no longer ours to cancel.
    const quint64 now = countingConnection(g_clock.load());
    for (int i = m_registered.size() - 1; i >= 0; --i) {
        if (m_registered.at(i).connection != now)
            m_registered.removeAt(i);
    }
    QStringList added, removed;
    for (const QString &id : visible) {
        if (!contains(id) && !added.contains(id))
            added << id;
    }
    for (const Entry &e : qAsConst(m_registered)) {
        if (!visible.contains(e.id) && !removed.contains(e.id))
            removed << e.id;
    }
    if (!m_texts.added.isEmpty())
        LOG(INFO) << m_texts.added.arg(added.join(QLatin1Char(' ')));
    if (!m_texts.removed.isEmpty())
        LOG(INFO) << m_texts.removed.arg(removed.join(QLatin1Char(' ')));

    if (!added.isEmpty() && removed.isEmpty())
        subscribe(added);
    else if (added.isEmpty() && !removed.isEmpty())
        cancel(removed);
    else if (m_send == DualCall)
        dual(added, removed);
    else
        cancelThenSubscribe(removed, added);
}

void MRVVisibleRowSubscription::begin()
{
    m_inFlight = true;
}

void MRVVisibleRowSubscription::finish()
{
    if (!m_inFlight)
        return;
    m_inFlight = false;
    if (m_dirty) {
        m_dirty = false;
        adjust(m_visible);
    }
}

bool MRVVisibleRowSubscription::logSubscribeReply(MRVQuoteMessageBase *reply, int size, const QStringList &ids,
                                                  quint64 connection)
{
    const QString n = QString::number(size);
    if (reply && reply->getCommandId() == commandNoImpl) {
        LOG(INFO) << m_texts.nothingToSend;
    } else if (reply && reply->getCommandId() == commandRegist && reply->getErrorID() == 0) {
        LOG(INFO) << m_texts.subscribeOk.arg(n);
    } else if (!reply || reply->getCommandId() == commandRegist) {
        LOG(ERROR) << m_texts.subscribeFailed.arg(n);
        return forgetFailed(ids, connection);
    }
    return false;
}

void MRVVisibleRowSubscription::logCancelReply(MRVQuoteMessageBase *reply, int size)
{
    const QString n = QString::number(size);
    if (!reply)
        LOG(ERROR) << m_texts.cancelNoReply.arg(n);
    else if (reply->getCommandId() == commandNoImpl)
        LOG(INFO) << m_texts.nothingToSend;
    else if (reply->getCommandId() == commandRegist && reply->getErrorID() != 0)
        LOG(ERROR) << m_texts.cancelFailed.arg(n);
    else if (reply->getCommandId() == commandRegist)
        LOG(INFO) << m_texts.cancelOk.arg(n);
}

void MRVVisibleRowSubscription::subscribe(const QStringList &ids)
{
    QPointer<MRVVisibleRowSubscription> self(this);
    const quint64 before = g_clock.load();
    const quint64 stamp = countingConnection(before);
    // The completion may run before registQuoteView returns (nothing to send): the ids are recorded
    // first and taken back when the manager refuses.
    const int mark = m_registered.size();
    record(ids, before);
    begin();
    const bool accepted = MRVQuoteManager::getInstance()->registQuoteView(
        tableView, MRVQuoteRegistType_RegistSimple, true, ids, [self, ids, stamp, orphans = m_orphans](MRVQuoteMessageBase *reply) {
            if (!self)
                return cancelOrphans(*orphans);
            if (!self->logSubscribeReply(reply, ids.size(), ids, stamp))
                self->finish();
        });
    settle(mark, before, accepted);
    if (!accepted)
        finish();
}

void MRVVisibleRowSubscription::cancel(const QStringList &ids)
{
    removeIds(ids);
    QPointer<MRVVisibleRowSubscription> self(this);
    const int size = ids.size();
    begin();
    const bool accepted = MRVQuoteManager::getInstance()->registQuoteView(
        tableView, MRVQuoteRegistType_CancelSimple, false, ids, [self, size, orphans = m_orphans](MRVQuoteMessageBase *reply) {
            if (!self)
                return cancelOrphans(*orphans);
            self->logCancelReply(reply, size);
            self->finish();
        });
    if (!accepted)
        finish();
}

void MRVVisibleRowSubscription::cancelThenSubscribe(const QStringList &removed, const QStringList &added)
{
    removeIds(removed);
    QPointer<MRVVisibleRowSubscription> self(this);
    const int size = removed.size();
    begin();
    // The subscription follows the cancel's reply, so the server never sees them out of order.
    // Whatever the cancel's outcome, the ids still on the page are subscribed.
    const bool accepted = MRVQuoteManager::getInstance()->registQuoteView(
        tableView, MRVQuoteRegistType_CancelSimple, false, removed, [self, size, added, orphans = m_orphans](MRVQuoteMessageBase *reply) {
            if (!self)
                return cancelOrphans(*orphans);
            self->logCancelReply(reply, size);
            QStringList due;
            for (const QString &id : added) {
                if (self->m_visible.contains(id) && !self->contains(id))
                    due << id;
            }
            self->subscribe(due);
        });
    if (!accepted)
        finish();
}

void MRVVisibleRowSubscription::dual(const QStringList &added, const QStringList &removed)
{
    removeIds(removed);
    QPointer<MRVVisibleRowSubscription> self(this);
    const quint64 before = g_clock.load();
    const quint64 stamp = countingConnection(before);
    const int mark = m_registered.size();
    record(added, before);
    begin();
    const bool accepted = MRVQuoteManager::getInstance()->registQuoteViewDual(
        tableView, MRVQuoteRegistType_RegistSimple, true, added, MRVQuoteRegistType_CancelSimple, removed,
        [self, added, stamp, orphans = m_orphans](MRVQuoteMessageBase *reply) {
            if (!self)
                return cancelOrphans(*orphans);
            bool forgetting = false;
            if (reply && reply->getCommandId() == commandNoImpl) {
                LOG(INFO) << self->m_texts.nothingToSend;
            } else if (reply && reply->getCommandId() == commandRegist && reply->getErrorID() == 0) {
                LOG(INFO) << self->m_texts.dualOk;
            } else if (!reply || reply->getCommandId() == commandRegist) {
                LOG(ERROR) << self->m_texts.dualFailed;
                forgetting = self->forgetFailed(added, stamp);
            }
            if (!forgetting)
                self->finish();
        });
    settle(mark, before, accepted);
    if (!accepted)
        finish();
}

// After a subscription call: a refused one is taken back; a change of the counting connection
// during the call leaves the connection open (stamp 0), and the status signal that follows drops and
// subscribes them again. The clock's own step to status 5 of the connection the call was already
// stamped with is no such change: the manager shows status 5 before the clock follows, and those
// ids, dropped, were never cancelled at the server when they left the page.
void MRVVisibleRowSubscription::settle(int mark, quint64 before, bool accepted)
{
    if (!accepted) {
        while (m_registered.size() > mark)
            m_registered.removeLast();
    } else if (countingConnection(g_clock.load()) != countingConnection(before)) {
        for (int i = mark; i < m_registered.size(); ++i)
            m_registered[i].connection = 0;
    }
}

// A failed subscription is forgotten, and its count given back to the manager, so that the next
// change of the page asks for it again; not when the connection has changed since (the manager has
// forgotten it itself). True when that cancel went out: its completion ends the chain, so that the
// next change's subscription of the same ids cannot overtake it.
bool MRVVisibleRowSubscription::forgetFailed(const QStringList &ids, quint64 connection)
{
    if (connection != countingConnection(g_clock.load()))
        return false;
    QStringList forgotten;
    for (int i = m_registered.size() - 1; i >= 0; --i) {
        const Entry &e = m_registered.at(i);
        if (e.connection == connection && ids.contains(e.id)) {
            forgotten.prepend(e.id);
            m_registered.removeAt(i);
        }
    }
    MRVQuoteManager *manager = MRVQuoteManager::getInstance();
    if (forgotten.isEmpty() || manager->getStatus() != MRVQuoteManager::QuoteManagerStatus_LongConnected)
        return false;
    QPointer<MRVVisibleRowSubscription> self(this);
    return manager->registQuoteView(tableView, MRVQuoteRegistType_CancelSimple, false, forgotten,
                                    [self, orphans = m_orphans](MRVQuoteMessageBase *) {
                                        if (!self)
                                            return cancelOrphans(*orphans);
                                        self->finish();
                                    });
}

void MRVVisibleRowSubscription::onStatus()
{
    // Idempotent: ids already counted in the current connection (subscribed by a recompute that ran
    // before this queued signal) stay; only what the manager has forgotten is dropped.
    const quint64 clock = g_clock.load();
    const quint64 now = countingConnection(clock);
    for (int i = m_registered.size() - 1; i >= 0; --i) {
        if (m_registered.at(i).connection != now)
            m_registered.removeAt(i);
    }
    if (connectedAt(clock) && m_resubscribe)
        m_resubscribe();
}
