#pragma once

#include "quote/mrvquotemanager.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class MRVQuoteMessageBase;

// The view-side subscription of a quote table's visible rows: what the quote manager counts for the
// table is exactly the rows on the page. Only subscriptions that succeeded count; after a lost quote
// connection the visible rows are subscribed again once the manager is connected; the table's ids
// are cancelled when it goes.
//
// Every subscription is stamped with the quote connection it was counted in. The status signal
// reaches the GUI thread queued, so a table may already have subscribed its page in a new connection
// when the signal arrives; the stamp keeps the resubscription from counting those ids twice.
class MRVVisibleRowSubscription : public QObject
{
    Q_OBJECT
public:
    // How a page that gains and loses rows is sent.
    enum PageSend {
        DualCall, // one request that subscribes and cancels
        CancelThenSubscribe, // the cancel, and the subscription from its completion
    };
    // The program-log lines; %1 the size of the request's list.
    struct LogTexts
    {
        QString added; // the ids a page gains (%1 the ids)
        QString removed;
        QString subscribeOk;
        QString subscribeFailed;
        QString cancelOk;
        QString cancelFailed;
        QString cancelNoReply; // a cancel without reply
        QString dualOk; // DualCall only
        QString dualFailed;
        QString nothingToSend;
    };
    using Resubscribe = std::function<void()>;

    MRVVisibleRowSubscription(PageSend send, const LogTexts &texts, QObject *parent);
    ~MRVVisibleRowSubscription() override;

    // Called by the table with the page's ids whenever the page may have changed.
    void adjust(const QStringList &visible);
    // Called when the quote connection is back: the table recomputes its page and calls adjust.
    void setResubscribe(Resubscribe resubscribe) { m_resubscribe = std::move(resubscribe); }

    // The ids counted for the table, in the order they were subscribed.
    QStringList registered() const;
    // A request chain is in flight.
    bool isBusy() const { return m_inFlight; }

private:
    struct Entry
    {
        QString id;
        quint64 connection;
    };
    // What a table destroyed while a chain was in flight still holds; shared with the chain's
    // completions, which outlive the table.
    struct Orphans
    {
        QStringList ids;
        quint64 connection = 0;
    };
    static void cancelOrphans(Orphans &orphans);

    void onStatus();
    void begin();
    void finish();
    void subscribe(const QStringList &ids);
    void cancel(const QStringList &ids);
    void cancelThenSubscribe(const QStringList &removed, const QStringList &added);
    void dual(const QStringList &added, const QStringList &removed);
    bool forgetFailed(const QStringList &ids, quint64 connection);
    void record(const QStringList &ids, quint64 before);
    void settle(int mark, quint64 before, bool accepted);
    void removeIds(const QStringList &ids);
    bool contains(const QString &id) const;
    // True when the chain goes on (a failed subscription's cancel is on its way).
    bool logSubscribeReply(MRVQuoteMessageBase *reply, int size, const QStringList &ids, quint64 connection);
    void logCancelReply(MRVQuoteMessageBase *reply, int size);

    PageSend m_send;
    LogTexts m_texts;
    Resubscribe m_resubscribe;
    QList<Entry> m_registered;
    std::shared_ptr<Orphans> m_orphans = std::make_shared<Orphans>();
    bool m_inFlight = false;
    bool m_dirty = false; // the page changed while a chain was in flight
    QStringList m_visible;
};
