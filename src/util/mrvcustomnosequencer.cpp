#include "util/mrvcustomnosequencer.h"

#include "util/mrvcustomnoutil.h"

#include <QCoreApplication>
#include <QMutexLocker>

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
}

void MRVCustomNoSequencer::setClock(std::function<QDateTime()> clock)
{
    QMutexLocker lock(&m_mutex);
    m_clock = std::move(clock);
}

MRVCustomNoStamp MRVCustomNoSequencer::next()
{
    QMutexLocker lock(&m_mutex);
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    const qint64 second = now.toSecsSinceEpoch();
    // A clock set back keeps counting from the last stamp, so no stamp comes twice.
    if (second > m_second) {
        m_second = second;
        m_nextSequence = 0;
    } else if (m_nextSequence >= sequencesPerSecond) {
        ++m_second;
        m_nextSequence = 0;
    }
    const QDateTime at = QDateTime::fromSecsSinceEpoch(m_second, now.timeSpec(), now.offsetFromUtc());
    MRVCustomNoStamp stamp;
    stamp.hour = at.time().hour();
    stamp.minute = at.time().minute();
    stamp.second = at.time().second();
    stamp.dayOfWeek = at.date().dayOfWeek();
    stamp.sequence = m_nextSequence++;
    return stamp;
}

QString MRVCustomNoSequencer::nextBatchId()
{
    QMutexLocker lock(&m_mutex);
    return QStringLiteral("%1-%2").arg(m_runTag).arg(++m_batches);
}
