#include "localctp/loccustomnumberbook.h"

#include <QMutexLocker>

void LOCCustomNumberBook::beginTradingDay(const QString &tradingDay)
{
    if (tradingDay.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    if (tradingDay == m_tradingDay)
        return;
    m_tradingDay = tradingDay;
    m_numbers.clear();
}

void LOCCustomNumberBook::remember(int sessionID, int frontID, const QString &orderRef, int customNo)
{
    bool numeric = false;
    const qint64 reference = orderRef.trimmed().toLongLong(&numeric);
    if (!numeric)
        return;
    QMutexLocker lock(&m_mutex);
    m_numbers.insert(Key{sessionID, frontID, reference}, customNo);
}

int LOCCustomNumberBook::customNumber(int sessionID, int frontID, const QString &orderRef) const
{
    bool numeric = false;
    const qint64 reference = orderRef.trimmed().toLongLong(&numeric);
    if (numeric) {
        QMutexLocker lock(&m_mutex);
        const auto found = m_numbers.constFind(Key{sessionID, frontID, reference});
        if (found != m_numbers.constEnd())
            return found.value();
    }
    return orderRef.toInt();
}
