#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

// What a paced start of many accounts asks between two accounts: was this account stopped since the
// start began? A stop of some accounts ends only their starts, a stop of everything (logout, close)
// ends every start under way. Read and written from any thread.
class MRVStopLedger
{
public:
    // The point a start begins from, taken when the start is asked for.
    quint64 mark() const;
    void stopped(const QStringList &traderIds);
    void stoppedAll();
    bool stoppedSince(quint64 mark, const QString &traderId) const;
    bool allStoppedSince(quint64 mark) const;

private:
    mutable QMutex m_mutex;
    quint64 m_sequence = 0;
    quint64 m_allAt = 0;
    QHash<QString, quint64> m_stoppedAt;
};
