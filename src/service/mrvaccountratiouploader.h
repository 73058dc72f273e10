#pragma once

#include "model/mrvhttpaccount.h"

#include <QMap>
#include <QObject>

class AccountRatioRefreshImplThread;

// The queue of account ratios waiting for the user centre. Changes are coalesced per account; each
// tick sends what is queued as one batch in ascending account-id order, one batch in flight at a
// time. A failed batch goes back into the queue wherever no newer value has replaced it and the
// account was not forgotten meanwhile, so a ratio is neither lost nor overwritten by an older one.
// When the user centre stores only part of a batch, the records it refused (found by reading its
// ratios back) are dropped for good with a log line naming them, and the stored ones are done.
// Lives on the GUI thread.
class MRVAccountRatioUploader : public QObject
{
    Q_OBJECT
public:
    explicit MRVAccountRatioUploader(QObject *parent = nullptr);
    // Waits for the batch in flight (bounded by the HTTP client's time-out).
    ~MRVAccountRatioUploader() override;

    // Queues a ratio in hundredths, replacing a queued value of the same account. base is the
    // value the user changed (the stored one it was made against); a value queued or in flight
    // before keeps its own base, which the user centre still holds.
    void queue(const MRVHttpAccount &account, int ratio, int base = -1);
    // The account is gone: its queued ratio is dropped, and a batch in flight does not queue it
    // again, since the user centre refuses the ratio of an account it no longer has.
    void forget(qint64 accountId);
    // Account id -> queued ratio.
    QMap<qint64, int> pending() const;
    bool isUploading() const { return m_thread != nullptr; }
    // The accounts whose ratios the user centre refused for good since the last flush.
    QList<MRVHttpAccount> refused() const { return m_refused; }

    // Starts a batch of what is queued unless one is in flight, nothing is queued or the login was
    // taken over elsewhere (then it waits, journalled, for the next login).
    void tick();
    // A ratio an earlier run of the user left journalled (killed, or ended while the user centre
    // could not be reached): the value set and the stored value it was set against, -1 when the
    // journal does not say (written by an older build).
    struct JournalledRatio
    {
        MRVHttpAccount account;
        int ratio = 0;
        int base = -1;
    };
    // At the logged-in user's login: what the journal holds for accounts with no newer value queued.
    QList<JournalledRatio> readJournal() const;
    // Queues the journalled ratios the caller keeps, unless a newer value is queued, and drops the
    // others from the journal. Returns account id -> ratio of what it queued.
    QMap<qint64, int> resumeJournal(const QList<JournalledRatio> &kept);
    // Before a logout or the program's end: waits for the batch in flight, then sends what is queued,
    // both off the calling thread while its events go on (user input excluded). Afterwards nothing
    // is queued; returns the accounts whose ratios did not reach the user centre (those refused
    // for good since the last flush among them).
    QList<MRVHttpAccount> flush();

signals:
    // A batch came back (after its re-queue on failure).
    void batchFinished(bool ok);

private:
    struct Entry
    {
        MRVHttpAccount account;
        int ratio = 0;
        int base = -1;
    };
    void finishBatch();
    void waitForBatch();
    // The records of a batch to queue again (all of them when the batch failed as a whole); the
    // ones the user centre refused for good go to m_refused. Logs what failed.
    QList<Entry> judge(const AccountRatioRefreshImplThread &thread, const QList<Entry> &sent);
    QList<Entry> takeBatch();
    // Journals what the user centre has not stored yet (queued, in flight, and left): every change
    // of the queue is on disk at once.
    void writeJournal(const QList<Entry> &left = {});

    QMap<qint64, Entry> m_pending; // by account id: ascending order is the batch order
    AccountRatioRefreshImplThread *m_thread = nullptr;
    QList<Entry> m_inFlight;
    // Refused for good since the last flush, which names them.
    QList<MRVHttpAccount> m_refused;
};
