#pragma once

#include "model/mrvinstrumentquotemodel.h"
#include "quote/mrvquotemanager.h"

#include <QDate>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class MRVFetchQuoteMessageBase;

// Keeps an order window's quote of one instrument alive: moves the window's simple subscription
// with the quote manager when the instrument changes, follows the quote connection's state, asks a
// first snapshot (once more from the backup source when the first fails) and merges the pushes of
// the instrument. Lives on the GUI thread; the quote manager's answers reach it there through a
// guarded pointer, so answers that arrive after its deletion touch nothing.
class MRVInstrumentQuoteFollower : public QObject
{
    Q_OBJECT
public:
    explicit MRVInstrumentQuoteFollower(QObject *parent = nullptr);
    ~MRVInstrumentQuoteFollower() override;

    // Follows an instrument: the last quote restarts empty and a quote is pending until a usable
    // push or snapshot of the id arrives. With the quote connection up the subscription moves and
    // a snapshot is asked; otherwise both wait for the connection.
    void follow(const QString &instrumentId);
    // Ends the subscription and forgets the instrument with its last quote; the pending flag stays.
    void stop();
    // stop() for a window closed for good: the quote manager's pushes no longer reach this
    // follower (its states still do, so that answers under way settle in their session). A later
    // follow() takes the pushes again.
    void release();

    QString instrumentId() const { return m_instrumentId; }
    // The instrument's live quote: the newest the server produced that this follower took; empty
    // while none is taken or the quote link is lost or doubtful. Every price the window shows or
    // sends is read here.
    const MRVInstrumentQuoteModel &lastQuote() const;
    // No live quote of the current instrument: none taken yet, none since the quote link was lost,
    // or the link is doubtful (the last quote then reads empty).
    bool isQuotePending() const { return m_quotePending || m_linkDoubtful; }
    // The server confirmed the subscription of the current instrument.
    bool isRegistered() const { return m_registered; }
    bool isRegistrationPending() const { return m_registrationPending; }
    int quoteStatus() const { return m_quoteStatus; }

    // Logs every push that arrives, of any instrument, before it is filtered (the rule editors
    // keep that trace of what the quote manager sent them).
    void setPushLogged(bool logged) { m_pushLogged = logged; }

    // A push passes when it is the current instrument's and, unless a combination's, carries a
    // valid last price (a combination's last price may be empty while its legs trade).
    static bool acceptsPush(const QString &currentId, const MRVInstrumentQuoteModel &quote);
    // Whether a push of time newer (HHMMSS), refused after a quote of time held, starts a new
    // trading day rather than arriving late. Only where the new day visibly starts: the held quote
    // is from after the day session's close and the new one from a session's opening, or the quote
    // server's trading day (heldDay when the held quote came, now its latest clock) has moved on
    // and the new time lies in the part of its day that has begun. Anything else earlier is late.
    static bool startsNewTradingDay(int held, int newer, const QDate &heldDay, const MRVQuoteServerStatusModel &now);
    // The trading day the quote server's clock is in (a night from 20:00 counts for the next
    // weekday); invalid before its first clock.
    static QDate serverTradingDay(const MRVQuoteServerStatusModel &clock);
    // A quote time more than a few minutes ahead of the server's clock in trading-day order: a
    // replay of an earlier session, never the server's current quote. False without a clock.
    static bool aheadOfServerClock(int hhmmss, const MRVQuoteServerStatusModel &clock);

    // Where snapshots are asked: by default the quote server's command connection (and its backup
    // source). answer gets the snapshot's quote of the id, or null when there is none; tests hold
    // the answers to order them against the pushes.
    using SnapshotAnswer = std::function<void(const MRVInstrumentQuoteModel *quote)>;
    using SnapshotAsk = std::function<void(const QString &instrumentId, bool backup, SnapshotAnswer answer)>;
    static void setSnapshotAsk(SnapshotAsk ask);

signals:
    // A push changed the last quote.
    void quoteUpdated();
    // The snapshot asked for the current instrument is in: it changed the last quote, or a push
    // taken since it was asked, at least as new, stands over it.
    void snapshotApplied();

public slots:
    void slotQuoteManagerStatusChanged(MRVQuoteManager::QuoteManagerStatus status);
    void slotInstrumentSimpleQuoteReceived(MRVInstrumentQuoteModel quote);
    void slotLinkDoubtChanged(bool doubtful);

private:
    void listenToPushes();
    void subscribe(const QString &instrumentId);
    // Subscribes the current instrument once the server has answered every cancel under way, so
    // that it sees each cancel before the next subscription (also of the same id, after a quick
    // switch back).
    void subscribeAfterCancels();
    void cancel(const QString &instrumentId);
    void cancelAnswered(int session);
    // Gives back every held id but the current one; those under way wait for their answer unless
    // all is true.
    void releaseHeld(bool all);
    void subscribeAnswered(const QString &instrumentId, bool answered, int commandId, int errorId);
    void requestSnapshot(const QString &instrumentId, bool backup);
    void snapshotAnswered(const QString &instrumentId, bool backup, MRVFetchQuoteMessageBase *reply);
    void snapshotTaken(const QString &instrumentId, bool backup, const MRVInstrumentQuoteModel *quote);

    QString m_instrumentId;
    // The ids on which this follower holds one of the quote manager's trading-side counts; each is
    // given back once the instrument moved on, and all are forgotten with a lost session (the
    // manager starts its counts again from zero).
    QSet<QString> m_held;
    // Held ids whose subscription is still under way: given back when its answer comes, so that
    // the server never sees the cancel before the subscription.
    QSet<QString> m_inFlight;
    MRVInstrumentQuoteModel m_lastQuote;
    // The quote server's trading day when the last quote was taken.
    QDate m_lastQuoteDay;
    bool m_quotePending = false;
    // A push was taken since the current snapshot was asked: the answer, asked before it, may
    // only replace it when strictly newer.
    bool m_pushTakenSinceAsked = false;
    // The quote manager judges the link silent past its limit: nothing is shown as live.
    bool m_linkDoubtful = false;
    bool m_registered = false;
    bool m_registrationPending = false;
    int m_quoteStatus = 0;
    bool m_pushLogged = false;
    // Cancels sent and not yet answered in this quote session, and whether the current instrument
    // waits for them to be subscribed.
    int m_cancelsInFlight = 0;
    bool m_subscribeWaiting = false;
    // Counts the quote sessions seen: answers of a lost session's cancels are not waited for.
    int m_session = 0;
};
