/*
 * Keeps a mutex-guarded hash from session, front and numeric order reference to the terminal's own
 * number. Storing, ending and looking up build the key through the same parse, before taking the
 * lock; a change of trading day drops the entries not marked as kept.
 */
#include "localctp/loccustomnumberbook.h"

#include <QMutexLocker>

bool LOCCustomNumberBook::keyOf(int sessionID, int frontID, const QString &orderRef, Key *key)
{
    bool numeric = false;
    // Compared as a number, so " 12" and "0012" name the same order.
    const qint64 reference = orderRef.trimmed().toLongLong(&numeric);
    *key = Key{sessionID, frontID, reference};
    return numeric;
}

void LOCCustomNumberBook::beginTradingDay(const QString &tradingDay)
{
    if (tradingDay.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    // A second login on the same day must drop nothing.
    if (tradingDay == m_tradingDay)
        return;
    m_tradingDay = tradingDay;
    for (auto it = m_numbers.begin(); it != m_numbers.end();)
        it = it->kept ? std::next(it) : m_numbers.erase(it);
}

void LOCCustomNumberBook::remember(int sessionID, int frontID, const QString &orderRef, int customNo,
                                   bool keptOverDays)
{
    Key key;
    if (!keyOf(sessionID, frontID, orderRef, &key))
        return;
    QMutexLocker lock(&m_mutex);
    m_numbers.insert(key, Number{customNo, keptOverDays});
}

void LOCCustomNumberBook::ended(int sessionID, int frontID, const QString &orderRef)
{
    Key key;
    if (!keyOf(sessionID, frontID, orderRef, &key))
        return;
    QMutexLocker lock(&m_mutex);
    const auto found = m_numbers.find(key);
    // Only the mark is cleared: later look-ups still find the number until the day changes.
    if (found != m_numbers.end())
        found->kept = false;
}

int LOCCustomNumberBook::customNumber(int sessionID, int frontID, const QString &orderRef) const
{
    Key key;
    if (keyOf(sessionID, frontID, orderRef, &key)) {
        QMutexLocker lock(&m_mutex);
        const auto found = m_numbers.constFind(key);
        if (found != m_numbers.constEnd())
            return found->customNo;
    }
    // A reference too large for int also gives 0.
    return orderRef.toInt();
}
