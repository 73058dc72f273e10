/*
 * Keeps the market's time as a base instant plus the scaled time run since the timer last started;
 * a base of -1 means the machine's clock is read instead. Stopping the clock or changing its rate
 * first folds the elapsed part into the base, so the time read carries on from where it was. The
 * members that touch this state hold m_mutex, and the private helpers expect it to be held
 * already. The trading day functions are static, use no shared state and step over Saturdays and
 * Sundays.
 */
#include "sim/marketclock.h"

namespace sim {

namespace {
constexpr qint64 chinaOffsetMs = 8 * 3600 * 1000;
constexpr qint64 dayMs = 24 * 3600 * 1000;
} // namespace

MarketClock::MarketClock(const QDateTime &wallTime, bool running)
{
    set(wallTime);
    // Runs after set(), which finds m_isRunning still false and leaves the timer alone; this call
    // then starts it.
    setRunning(running);
}

QTimeZone MarketClock::zone()
{
    static const QTimeZone china = [] {
        const QTimeZone named(QByteArrayLiteral("Asia/Shanghai"));
        // China keeps no summer time: the fixed offset stands in where the zone data is missing.
        return named.isValid() ? named : QTimeZone(int(chinaOffsetMs / 1000));
    }();
    return china;
}

QDateTime MarketClock::chinaTime(const QDateTime &wallTime)
{
    return QDateTime(wallTime.date(), wallTime.time(), zone());
}

void MarketClock::set(const QDateTime &wallTime)
{
    QMutexLocker lock(&m_mutex);
    m_baseMs = wallTime.isValid() ? chinaTime(wallTime).toMSecsSinceEpoch() : -1;
    if (m_isRunning)
        m_running.restart();
}

void MarketClock::setRunning(bool running)
{
    QMutexLocker lock(&m_mutex);
    // A repeated start must not restart the timer: the time run so far is not in the base yet and
    // would be lost.
    if (running == m_isRunning)
        return;
    if (running)
        m_running.start();
    else if (m_baseMs >= 0)
        m_baseMs += runMs();
    m_isRunning = running;
}

void MarketClock::setRate(double rate)
{
    QMutexLocker lock(&m_mutex);
    // The machine's clock already runs at 1.0, so that rate leaves it followed; another rate needs
    // a base to count from.
    if (m_baseMs < 0) {
        if (rate == 1.0)
            return;
        leaveMachine();
    } else if (m_isRunning) {
        // runMs() applies one rate to the whole elapsed time, so the old rate's share is banked
        // before m_rate changes. Ten real seconds at rate 2 add 20 s here; left in the timer, they
        // would count as 50 s after a change to rate 5.
        m_baseMs += runMs();
        m_running.restart();
    }
    m_rate = rate;
}

double MarketClock::rate() const
{
    QMutexLocker lock(&m_mutex);
    return m_rate;
}

bool MarketClock::isRunning() const
{
    QMutexLocker lock(&m_mutex);
    return m_baseMs < 0 || m_isRunning;
}

void MarketClock::leaveMachine()
{
    // The machine's clock runs: a clock that leaves it goes on running from the machine's now.
    m_baseMs = QDateTime::currentMSecsSinceEpoch();
    m_isRunning = true;
    m_running.start();
}

qint64 MarketClock::runMs() const
{
    return qint64(double(m_running.elapsed()) * m_rate);
}

void MarketClock::advance(qint64 seconds)
{
    QMutexLocker lock(&m_mutex);
    if (m_baseMs < 0)
        leaveMachine();
    m_baseMs += seconds * 1000;
}

void MarketClock::followMachine()
{
    QMutexLocker lock(&m_mutex);
    m_baseMs = -1;
    m_rate = 1.0;
}

qint64 MarketClock::nowMSecs() const
{
    QMutexLocker lock(&m_mutex);
    if (m_baseMs < 0)
        return QDateTime::currentMSecsSinceEpoch();
    return m_isRunning ? m_baseMs + runMs() : m_baseMs;
}

QDateTime MarketClock::now() const
{
    // nowMSecs() takes the lock itself; locking here too would deadlock, as the mutex is not
    // recursive.
    return QDateTime::fromMSecsSinceEpoch(nowMSecs(), zone());
}

QTime MarketClock::timeOfDay(qint64 msecsSinceEpoch)
{
    // The second remainder lifts a negative first one, from instants before the epoch, into 0 to
    // dayMs - 1. An input of 0 gives 08:00, and 57,600,000 gives midnight.
    const qint64 inDay = ((msecsSinceEpoch + chinaOffsetMs) % dayMs + dayMs) % dayMs;
    return QTime::fromMSecsSinceStartOfDay(int(inDay));
}

QDate MarketClock::tradingDayOf(const QDateTime &chinaTime)
{
    QDate day = chinaTime.date();
    if (chinaTime.time() >= QTime(20, 0))
        day = day.addDays(1);
    // Friday 21:00 has moved to Saturday above and goes on to Monday here.
    while (day.dayOfWeek() > 5)
        day = day.addDays(1);
    return day;
}

QDate MarketClock::previousTradingDay(const QDate &tradingDay)
{
    QDate day = tradingDay.addDays(-1);
    while (day.dayOfWeek() > 5)
        day = day.addDays(-1);
    return day;
}

QDate MarketClock::nextTradingDay(const QDate &tradingDay)
{
    QDate day = tradingDay.addDays(1);
    while (day.dayOfWeek() > 5)
        day = day.addDays(1);
    return day;
}

QDateTime MarketClock::timeInTradingDay(const QDate &tradingDay, const QTime &time)
{
    const QDate evening = previousTradingDay(tradingDay);
    if (time >= QTime(20, 0))
        return QDateTime(evening, time, zone());
    if (time < QTime(8, 0))
        return QDateTime(evening.addDays(1), time, zone());
    return QDateTime(tradingDay, time, zone());
}

} // namespace sim
