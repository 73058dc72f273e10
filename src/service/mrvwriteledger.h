#pragma once

#include "rest/mrvhttprestframe.h"
#include "util/mrvhttpresult.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

#include <any>
#include <functional>

// The session's one ledger of adds the user centre did not answer. An add that got no reply (a
// time-out, a connection closed before the answer) may have been stored, or may still be: it stays
// "unsure" here, under the record's natural key (what the user centre treats as the same record),
// until a read of the stored records finds it. Every add path goes through add(): a later add of
// the same record, from any dialog, reads first and takes up a late-stored one instead of storing
// a second; the reads that already run (loads, the trigger poll) hand their records to takeLate()
// so a late arrival is filed and shown, never left armed and unseen, and kept here until the next
// add of it takes it up. Any thread; cleared at logout.
class MRVWriteLedger
{
public:
    enum Kind {
        RiskRule,
        RiskRuleApply,
        RiskAccountData,
        TimeRule,
        RangeRule,
        AccountGroup,
        GroupMember,
        Account,
        CustomBroker,
    };

    enum Outcome {
        Stored,     // the user centre holds the record (result.data / stored); late: an unsure add's
        Refused,    // the user centre answered and stored nothing
        Unsure,     // no answer and not found by the read after it: it may still be stored
        Pending,    // an earlier add of the same record is unsure and not stored yet: nothing sent
        Unreadable, // an earlier add of the same record is unsure and the records cannot be read
    };

    // One add path: how its records are keyed, sent, read back and known to the session's cache.
    template <class Record>
    struct Path
    {
        Kind kind;
        std::function<QString(const Record &)> keyOf;
        // The add; stored gets the user centre's record when it answered with one.
        std::function<MRVHttpResult(const Record &, Record *stored)> send;
        // The stored records of the user; false when they cannot be read.
        std::function<bool(QList<Record> *)> readStored;
        // A record the session's cache already files is an older one, however alike.
        std::function<bool(const Record &)> isFiled;
    };

    template <class Record>
    struct Added
    {
        Outcome outcome = Refused;
        MRVHttpResult head;
        Record stored;
        bool late = false; // stored by an earlier add that got no answer

        bool isStored() const { return outcome == Stored; }
    };

    static MRVWriteLedger *instance();

    // Sends record through path unless an unsure add of the same record is pending (see Outcome).
    // again: the user chose to add once more although an earlier add of it may still be stored.
    template <class Record>
    Added<Record> add(const Path<Record> &path, const Record &record, bool again = false)
    {
        Added<Record> out;
        if (!again && recall(path, path.keyOf(record), &out))
            return out;
        out.head = path.send(record, &out.stored);
        if (out.head.isSuccess()) {
            out.outcome = Stored;
            return out;
        }
        if (isAnswered(out.head, MRVHttpRestFrame::lastSendReplied())) {
            out.outcome = Refused;
            return out;
        }
        // No answer: the stored records, read now, tell whether it was stored before the reply
        // went missing; one not there yet may still come.
        const QString key = path.keyOf(record);
        QList<Record> stored;
        if (path.readStored(&stored) && takeUp(path, key, stored, &out))
            return out;
        markUnsure(path.kind, key);
        out.outcome = Unsure;
        return out;
    }

    // What the ledger knows of an earlier add of the record keyed key, without sending: true with
    // Stored (late) where it was stored, Pending or Unreadable where it is unsure still; false when
    // it knows nothing, so that an add may go out.
    template <class Record>
    bool recall(const Path<Record> &path, const QString &key, Added<Record> *out)
    {
        if (isUnsure(path.kind, key)) {
            QList<Record> stored;
            if (!path.readStored(&stored)) {
                out->outcome = Unreadable;
                return true;
            }
            if (takeUp(path, key, stored, out))
                return true;
            // Settled by another read meanwhile: taken up below.
            if (isUnsure(path.kind, key)) {
                out->outcome = Pending;
                return true;
            }
        }
        return claimLate(path, key, out);
    }

    // A record an unsure add stored, taken up by an add whose change of it then failed: it is
    // still the one the trader wants changed, so the next add of it takes it up again.
    template <class Record>
    void keepLate(Kind kind, const QString &key, const Record &stored)
    {
        QMutexLocker lock(&m_mutex);
        m_late.insert(entry(kind, key), std::any(stored));
    }

    // The records of a read that unsure adds stored late, each settled here; the caller files and
    // shows them. Each is kept for the next add of the same record, which takes it up rather than
    // store a second: the trader who repeats an add wants the one record.
    template <class Record>
    QList<Record> takeLate(Kind kind, const QList<Record> &stored, const std::function<QString(const Record &)> &keyOf,
                           const std::function<bool(const Record &)> &isFiled)
    {
        QList<Record> late;
        if (!hasUnsure(kind))
            return late;
        for (const Record &r : stored) {
            if (!isFiled(r) && settleLate(kind, keyOf(r), r))
                late.append(r);
        }
        return late;
    }

    // Whether a failed write's reply says it stored nothing: the user centre's own refusal or an
    // HTTP error it sent. A time-out, a connection closed without a reply and a gateway's 502 or 504
    // (sent by a proxy that may have passed the write on) leave it unsure.
    static bool isAnswered(const MRVHttpResult &head, bool replied)
    {
        return head.statusCode == 200 || (replied && head.statusCode != 502 && head.statusCode != 504);
    }

    void markUnsure(Kind kind, const QString &key);
    bool isUnsure(Kind kind, const QString &key) const;
    bool hasUnsure(Kind kind) const;
    // True when the record was unsure. Whoever settles it takes it up: nothing is kept for a later add.
    bool settle(Kind kind, const QString &key);
    // As settle, keeping the stored record for the next add of it; true when it was unsure.
    template <class Record>
    bool settleLate(Kind kind, const QString &key, const Record &stored)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_unsure.remove(entry(kind, key)))
            return false;
        m_late.insert(entry(kind, key), std::any(stored));
        return true;
    }
    // A logout: the next session starts from what its loads read.
    void clear();

private:
    MRVWriteLedger() = default;

    template <class Record>
    bool takeUp(const Path<Record> &path, const QString &key, const QList<Record> &stored, Added<Record> *out)
    {
        for (const Record &r : stored) {
            if (path.keyOf(r) != key || path.isFiled(r))
                continue;
            settle(path.kind, key);
            storedLate(r, out);
            return true;
        }
        return false;
    }

    template <class Record>
    static void storedLate(const Record &r, Added<Record> *out)
    {
        out->outcome = Stored;
        out->late = true;
        out->stored = r;
        out->head.statusCode = 200;
        out->head.code = 0;
        out->head.message.clear();
    }

    // The record kept for key, taken out; true with it as a late-stored add when it is still filed
    // (the trader did not delete it since).
    template <class Record>
    bool claimLate(const Path<Record> &path, const QString &key, Added<Record> *out)
    {
        std::any kept;
        {
            QMutexLocker lock(&m_mutex);
            kept = m_late.take(entry(path.kind, key));
        }
        const Record *r = std::any_cast<Record>(&kept);
        if (!r || !path.isFiled(*r))
            return false;
        storedLate(*r, out);
        return true;
    }

    static QString entry(Kind kind, const QString &key) { return QString::number(kind) + QLatin1Char('|') + key; }

    mutable QMutex m_mutex;
    QSet<QString> m_unsure;
    QHash<QString, std::any> m_late; // settled by a read, not yet taken up by an add of it
};
