#include "util/mrvcustomnosequencer.h"

#include "util/mrvcustomnoutil.h"
#include "util/mrvexchangetime.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QRandomGenerator>

int MRVCustomNoStamp::customNo(bool flag) const
{
    return MRVCustomNoUtil::getCustomNoOfTime(hour, minute, second, dayOfWeek, sequence, flag ? 1 : 0);
}

MRVCustomNoSequencer *MRVCustomNoSequencer::instance()
{
    static MRVCustomNoSequencer sequencer;
    return &sequencer;
}

MRVCustomNoSequencer::MRVCustomNoSequencer()
{
    // The run's start in milliseconds and its process id: another run of the same day, even one
    // started in the same millisecond, names its batches differently.
    m_runTag = QStringLiteral("%1-%2")
                   .arg(QString::number(QDateTime::currentMSecsSinceEpoch(), 36),
                        QString::number(QCoreApplication::applicationPid(), 36));
    m_sequenceStart = int(QRandomGenerator::global()->bounded(sequencesPerSecond));
}

int MRVCustomNoSequencer::sequenceStart()
{
    QMutexLocker lock(&m_mutex);
    return m_sequenceStart;
}

void MRVCustomNoSequencer::setSequenceStart(int start)
{
    QMutexLocker lock(&m_mutex);
    m_sequenceStart = start & (sequencesPerSecond - 1);
}

void MRVCustomNoSequencer::setClock(std::function<QDateTime()> clock)
{
    QMutexLocker lock(&m_mutex);
    m_clock = std::move(clock);
}

MRVCustomNoStamp MRVCustomNoSequencer::next()
{
    QMutexLocker lock(&m_mutex);
    // The system clock's second needs no local time: each local conversion reads the time zone
    // again, and an import takes hundreds of stamps in one go.
    const QDateTime now = m_clock ? m_clock() : QDateTime();
    const qint64 second = m_clock ? now.toSecsSinceEpoch() : QDateTime::currentSecsSinceEpoch();
    // A clock set back keeps counting from the last stamp, so no stamp comes twice.
    if (second > m_second) {
        m_second = second;
        m_nextSequence = 0;
    } else if (m_nextSequence >= sequencesPerSecond) {
        ++m_second;
        m_nextSequence = 0;
    }
    // The fields of a second of the system clock are worked out once, in the exchanges' time: the
    // windows show the send time read back from the number beside the exchanges' times. A clock
    // a test sets gives its own fields.
    if (m_clock || m_fieldsSecond != m_second) {
        const QDateTime at = m_clock ? QDateTime::fromSecsSinceEpoch(m_second, now.timeSpec(), now.offsetFromUtc())
                                     : QDateTime::fromSecsSinceEpoch(m_second, MRVExchangeTime::zone());
        m_fields.hour = at.time().hour();
        m_fields.minute = at.time().minute();
        m_fields.second = at.time().second();
        m_fields.dayOfWeek = at.date().dayOfWeek();
        m_fieldsSecond = m_clock ? -1 : m_second;
    }
    MRVCustomNoStamp stamp = m_fields;
    stamp.sequence = (m_sequenceStart + m_nextSequence++) % sequencesPerSecond;
    return stamp;
}

QDate MRVCustomNoSequencer::tradingDay()
{
    QMutexLocker lock(&m_mutex);
    if (!m_clock)
        return MRVExchangeTime::tradingDayOf(MRVExchangeTime::now());
    // A clock a test sets is read as written, as for the stamps' fields.
    const QDateTime now = m_clock();
    return MRVExchangeTime::tradingDayOf(QDateTime(now.date(), now.time(), MRVExchangeTime::zone()));
}

QString MRVCustomNoSequencer::nextBatchId()
{
    QMutexLocker lock(&m_mutex);
    return QStringLiteral("%1-%2").arg(m_runTag).arg(++m_batches);
}
