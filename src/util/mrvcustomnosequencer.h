#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>

#include <functional>

// The time and sequence fields of one send's custom numbers. The two legs of a close share one
// stamp and differ in the flag bit only.
struct MRVCustomNoStamp
{
    int hour = 0;
    int minute = 0;
    int second = 0;
    int dayOfWeek = 0; // 1 Monday to 7 Sunday
    int sequence = 0;  // 0 to 127

    // A type 0 number of this stamp.
    int customNo(bool flag) const;
    bool operator==(const MRVCustomNoStamp &o) const
    {
        return hour == o.hour && minute == o.minute && second == o.second && dayOfWeek == o.dayOfWeek
            && sequence == o.sequence;
    }
};

// Hands out the stamps of every send of the process, so that no two sends, of any window or of
// the delayed-order timer, carry one custom number: sequences count within the second across all
// callers, and once a second's 128 are used the stamps move on to the next second, which the
// clock then has to pass before it is used again. A run counts each second's sequences from a
// start of its own, drawn at random, so that another terminal of the same user sending to the
// same account in the same second rarely makes the same numbers (the rows bind to their order
// ids for the rest). Also names each send's batch of orders with an id that no other send of the
// trading day carries, this run or another. Thread-safe.
class MRVCustomNoSequencer
{
public:
    static constexpr int sequencesPerSecond = 128;

    static MRVCustomNoSequencer *instance();

    MRVCustomNoStamp next();
    QString nextBatchId();

    // The trading day of the clock the stamps follow, in the exchanges' time.
    QDate tradingDay();

    // Tests set the clock the stamps follow; an empty function restores the system clock.
    void setClock(std::function<QDateTime()> clock);
    // The sequence each second's stamps start from, 0 to 127 (cut to 7 bits).
    int sequenceStart();
    void setSequenceStart(int start);

private:
    MRVCustomNoSequencer();

    QMutex m_mutex;
    std::function<QDateTime()> m_clock;
    qint64 m_second = 0; // seconds since the epoch of the last stamp
    int m_nextSequence = 0;      // stamps handed out in m_second
    int m_sequenceStart = 0;
    MRVCustomNoStamp m_fields; // the exchange-time fields of m_fieldsSecond
    qint64 m_fieldsSecond = -1;
    QString m_runTag;
    quint64 m_batches = 0;
};
