/*
 * Combines the readings of two servers into one market time and trading day. Each setter stores
 * its reading and works out the day under the mutex, then lets tellDay announce a change after
 * unlocking. The Locked methods expect the caller to hold the mutex, which is not recursive.
 * Without a valid quote reading, the time comes from the machine's clock and the day from the
 * trade server, if it has reported one.
 */
#include "util/mrvmarketclock.h"

#include "util/mrvexchangetime.h"

#include <QMutexLocker>

MRVMarketClock *MRVMarketClock::instance()
{
    // Never deleted, so threads still running at exit can go on calling it.
    static MRVMarketClock *clock = new MRVMarketClock();
    return clock;
}

QDateTime MRVMarketClock::now() const
{
    QMutexLocker lock(&m_mutex);
    return nowLocked();
}

qint64 MRVMarketClock::nowMSecsSinceEpoch() const
{
    QMutexLocker lock(&m_mutex);
    // A reading of 5000 ms that came 300 ms ago gives 5300.
    return m_quoteTime.isValid() ? m_quoteMs + m_quoteAge.elapsed() : MRVExchangeTime::machineMSecsSinceEpoch();
}

QDateTime MRVMarketClock::nowLocked() const
{
    if (m_quoteTime.isValid())
        return m_quoteTime.addMSecs(m_quoteAge.elapsed());
    return MRVExchangeTime::now();
}

QDate MRVMarketClock::tradingDay() const
{
    QMutexLocker lock(&m_mutex);
    return tradingDayLocked();
}

QDate MRVMarketClock::tradingDayLocked() const
{
    if (!m_quoteTime.isValid() && m_tradeServerDay.isValid())
        return m_tradeServerDay;
    return MRVExchangeTime::tradingDayOf(nowLocked());
}

bool MRVMarketClock::knowsQuoteServerClock() const
{
    QMutexLocker lock(&m_mutex);
    return m_quoteTime.isValid();
}

void MRVMarketClock::setQuoteServerTime(const QDateTime &exchangeTime)
{
    QDate day;
    {
        QMutexLocker lock(&m_mutex);
        if (exchangeTime.isValid()) {
            m_quoteTime = MRVExchangeTime::of(exchangeTime);
            m_quoteMs = m_quoteTime.toMSecsSinceEpoch();
            m_quoteAge.start();
        } else {
            // m_quoteMs keeps its old value, which is harmless because readers check m_quoteTime
            // first.
            m_quoteTime = QDateTime();
            m_quoteAge.invalidate();
        }
        day = tradingDayLocked();
    }
    tellDay(day);
}

void MRVMarketClock::setTradeServerDay(const QDate &tradingDay)
{
    if (!tradingDay.isValid())
        return;
    QDate day;
    {
        QMutexLocker lock(&m_mutex);
        m_tradeServerDay = tradingDay;
        // The quote server's clock, once known, decides alone: two peers a second apart at the
        // day change would otherwise turn the day back and forth.
        if (m_quoteTime.isValid())
            return;
        day = tradingDayLocked();
    }
    tellDay(day);
}

void MRVMarketClock::reset()
{
    QMutexLocker lock(&m_mutex);
    m_quoteTime = QDateTime();
    m_quoteAge.invalidate();
    m_tradeServerDay = QDate();
    // With no told day, the next one counts as the first and is not announced.
    m_toldDay = QDate();
}

void MRVMarketClock::tellDay(QDate day)
{
    {
        QMutexLocker lock(&m_mutex);
        // The first reading sets the day the terminal started in; it is no change.
        const bool first = !m_toldDay.isValid();
        if (day == m_toldDay)
            return;
        m_toldDay = day;
        if (first)
            return;
    }
    // Emitted unlocked: a directly connected slot may call tradingDay(), which would otherwise
    // deadlock.
    emit tradingDayChanged(day);
}
