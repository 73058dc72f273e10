#pragma once

#include "rest/mrvhttprestframe.h"
#include "util/mrvhttpresult.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <any>
#include <functional>

// The session's one ledger of the writes the user centre did not answer: adds, edits and deletes.
// An add that got no reply (a time-out, a connection closed before the answer) may have been stored,
// or may still be: it stays "unsure" here, under the record's key (every field the user typed, so
// only the same record as typed is the same add), until a read of the stored records finds it.
// Every add path goes through add(): a later add of the same record, from any dialog, reads first
// and takes up a late-stored one instead of storing a second; the reads that already run (loads,
// the trigger poll) hand their records to takeLate() so a late arrival is filed and shown, never
// left armed and unseen, and kept here until the next add of it takes it up. An edit or delete
// without an answer leaves its record unsure, by id, until a read says what the user centre holds:
// the next edit or delete of it starts from that (held()). Any thread; cleared at logout.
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
        Unreadable, // an earlier write of the same record is unsure and the records cannot be read
        Gone,       // an edit or delete: the user centre holds no such record (any more)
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
        // Whether a stored record holds every field as the edit sent it; keyOf where empty (the add's
        // key is the whole record).
        std::function<QString(const Record &)> fullKeyOf;
        // Edits and deletes find the stored record by this id; either may be empty where the user
        // centre offers no such call.
        std::function<qint64(const Record &)> idOf;
        std::function<MRVHttpResult(const Record &)> sendEdit;
        std::function<MRVHttpResult(const Record &)> sendDelete;
        // A stored add is kept too: the same record added again, from any dialog, while it is still
        // filed is that one, not a second (a time rule for an account fires once).
        bool keepsStored = false;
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
    // An edit's or delete's fate: Stored (an edit the user centre holds: stored is the record as
    // held), Gone, Refused, Unsure or Unreadable.
    template <class Record>
    using Written = Added<Record>;

    static MRVWriteLedger *instance();

    // A record key of the fields given, none of them mistaken for a neighbour.
    static QString joinKey(const QStringList &fields);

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
            if (path.keepsStored)
                keepLate(path.kind, path.keyOf(record), out.stored);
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

    // What the user centre holds of a record whose last edit or delete got no answer, read now: Stored
    // with it, Gone, or Unreadable (still unsure); false when nothing of it is unsure, so the cache's
    // copy is what the user centre holds. The next edit or delete starts from this.
    template <class Record>
    bool held(const Path<Record> &path, const Record &record, Written<Record> *out)
    {
        const QString id = idEntry(path, record);
        if (!isUnsure(path.kind, id))
            return false;
        QList<Record> stored;
        if (!path.readStored(&stored)) {
            out->outcome = Unreadable;
            return true;
        }
        settle(path.kind, id);
        const Record *now = findById(path, stored, record);
        out->outcome = now ? Stored : Gone;
        if (now)
            out->stored = *now;
        return true;
    }

    // Sends the edit of a stored record. Without an answer the stored records tell: the record as
    // sent (Stored), none (Gone), or still the old one, which leaves it unsure until a read.
    template <class Record>
    Written<Record> edit(const Path<Record> &path, const Record &record)
    {
        Written<Record> out;
        // A kept add of it is no longer the record as typed.
        forgetKept(path, record);
        out.head = path.sendEdit(record);
        if (out.head.isSuccess()) {
            settle(path.kind, idEntry(path, record));
            out.outcome = Stored;
            out.stored = record;
            return out;
        }
        if (answeredWrite(path, record, &out))
            return out;
        QList<Record> stored;
        if (path.readStored(&stored)) {
            const Record *now = findById(path, stored, record);
            if (!now) {
                out.outcome = Gone;
                return out;
            }
            const auto full = path.fullKeyOf ? path.fullKeyOf : path.keyOf;
            if (full(*now) == full(record)) {
                out.outcome = Stored;
                out.stored = *now;
                return out;
            }
        }
        markUnsure(path.kind, idEntry(path, record));
        out.outcome = Unsure;
        return out;
    }

    // Sends the delete of a stored record: Gone once the user centre has none, whether this delete
    // or an earlier one removed it ("不存在"); without an answer, the stored records tell.
    template <class Record>
    Written<Record> remove(const Path<Record> &path, const Record &record)
    {
        Written<Record> out;
        forgetKept(path, record);
        out.head = path.sendDelete(record);
        if (out.head.isSuccess()) {
            settle(path.kind, idEntry(path, record));
            out.outcome = Gone;
            return out;
        }
        if (answeredWrite(path, record, &out))
            return out;
        QList<Record> stored;
        if (path.readStored(&stored) && !findById(path, stored, record)) {
            settle(path.kind, idEntry(path, record));
            out.outcome = Gone;
            return out;
        }
        markUnsure(path.kind, idEntry(path, record));
        out.outcome = Unsure;
        return out;
    }

    // The user centre's answer that the record it was asked to change is not there: deleted by an
    // earlier write of this or another terminal.
    static bool saysGone(const MRVHttpResult &head)
    {
        return head.statusCode == 200 && head.code != 0 && head.message.contains(QStringLiteral("不存在"));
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
    void forgetKept(const Path<Record> &path, const Record &record)
    {
        const QString prefix = QString::number(path.kind) + QLatin1Char('|');
        const qint64 id = path.idOf(record);
        QMutexLocker lock(&m_mutex);
        for (auto it = m_late.begin(); it != m_late.end();) {
            const Record *kept = std::any_cast<Record>(&it.value());
            if (it.key().startsWith(prefix) && kept && path.idOf(*kept) == id)
                it = m_late.erase(it);
            else
                ++it;
        }
    }

    template <class Record>
    static QString idEntry(const Path<Record> &path, const Record &record)
    {
        return QStringLiteral("#") + QString::number(path.idOf(record));
    }

    template <class Record>
    static const Record *findById(const Path<Record> &path, const QList<Record> &stored, const Record &record)
    {
        const qint64 id = path.idOf(record);
        for (const Record &r : stored) {
            if (path.idOf(r) == id)
                return &r;
        }
        return nullptr;
    }

    // An edit's or delete's answer that settles it: Gone for "不存在", else Refused. False when it
    // got none.
    template <class Record>
    bool answeredWrite(const Path<Record> &path, const Record &record, Written<Record> *out)
    {
        if (!isAnswered(out->head, MRVHttpRestFrame::lastSendReplied()))
            return false;
        if (saysGone(out->head)) {
            settle(path.kind, idEntry(path, record));
            out->outcome = Gone;
        } else {
            out->outcome = Refused;
        }
        return true;
    }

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

    // The record kept for key; true with it as a late-stored add when it is still filed (the trader
    // did not delete it since), and kept for the next add of it; forgotten otherwise.
    template <class Record>
    bool claimLate(const Path<Record> &path, const QString &key, Added<Record> *out)
    {
        std::any kept;
        {
            QMutexLocker lock(&m_mutex);
            kept = m_late.value(entry(path.kind, key));
        }
        const Record *r = std::any_cast<Record>(&kept);
        if (!r || !path.isFiled(*r)) {
            QMutexLocker lock(&m_mutex);
            m_late.remove(entry(path.kind, key));
            return false;
        }
        storedLate(*r, out);
        return true;
    }

    static QString entry(Kind kind, const QString &key) { return QString::number(kind) + QLatin1Char('|') + key; }

    mutable QMutex m_mutex;
    QSet<QString> m_unsure;
    QHash<QString, std::any> m_late; // settled by a read, not yet taken up by an add of it
};
