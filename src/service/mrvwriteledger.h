#pragma once

#include "rest/mrvhttprestframe.h"
#include "util/mrvhttpresult.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

#include <functional>

// The session's one ledger of adds the user centre did not answer. An add that got no reply (a
// time-out, a connection closed before the answer) may have been stored, or may still be: it stays
// "unsure" here, under the record's natural key (what the user centre treats as the same record),
// until a read of the stored records finds it. Every add path goes through add(): a later add of
// the same record, from any dialog, reads first and takes up a late-stored one instead of storing
// a second; the reads that already run (loads, the trigger poll) hand their records to takeLate()
// so a late arrival is filed and shown, never left armed and unseen. Any thread; cleared at logout.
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
        const QString key = path.keyOf(record);
        if (!again && isUnsure(path.kind, key)) {
            QList<Record> stored;
            if (!path.readStored(&stored)) {
                out.outcome = Unreadable;
                return out;
            }
            if (takeUp(path, key, stored, &out))
                return out;
            out.outcome = Pending;
            return out;
        }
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
        QList<Record> stored;
        if (path.readStored(&stored) && takeUp(path, key, stored, &out))
            return out;
        markUnsure(path.kind, key);
        out.outcome = Unsure;
        return out;
    }

    // The records of a read that unsure adds stored late, each settled here; the caller files and
    // shows them.
    template <class Record>
    QList<Record> takeLate(Kind kind, const QList<Record> &stored, const std::function<QString(const Record &)> &keyOf,
                           const std::function<bool(const Record &)> &isFiled)
    {
        QList<Record> late;
        if (!hasUnsure(kind))
            return late;
        for (const Record &r : stored) {
            if (!isFiled(r) && settle(kind, keyOf(r)))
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
    // True when the record was unsure.
    bool settle(Kind kind, const QString &key);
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
            out->outcome = Stored;
            out->late = true;
            out->stored = r;
            out->head.statusCode = 200;
            out->head.code = 0;
            out->head.message.clear();
            return true;
        }
        return false;
    }

    static QString entry(Kind kind, const QString &key) { return QString::number(kind) + QLatin1Char('|') + key; }

    mutable QMutex m_mutex;
    QSet<QString> m_unsure;
};
