/*
 * Converts instants to the exchanges' time and maps between such times and trading days. The
 * time-of-day path is plain arithmetic on a fixed offset, while the full date-times go through
 * zone(). The 20:00 boundary and the weekend skipping appear in both trading-day functions and
 * have to stay in step.
 */
#include "util/mrvexchangetime.h"

namespace {
constexpr qint64 chinaOffsetMs = 8 * 3600 * 1000;
constexpr qint64 dayMs = 24 * 3600 * 1000;
} // namespace

QTimeZone MRVExchangeTime::zone()
{
    static const QTimeZone china = [] {
        const QTimeZone named(QByteArrayLiteral("Asia/Shanghai"));
        // China keeps no summer time: the fixed offset stands in where the zone data is missing.
        return named.isValid() ? named : QTimeZone(int(chinaOffsetMs / 1000));
    }();
    return china;
}

QTime MRVExchangeTime::clockTime()
{
    return timeOfDay(QDateTime::currentMSecsSinceEpoch());
}

QTime MRVExchangeTime::timeOfDay(qint64 msecsSinceEpoch)
{
    // The second modulo keeps instants before 1970 in range: a shifted value of -1 ms becomes
    // 86399999, which is 23:59:59.999.
    return QTime::fromMSecsSinceStartOfDay(int(((msecsSinceEpoch + chinaOffsetMs) % dayMs + dayMs) % dayMs));
}

QDateTime MRVExchangeTime::now()
{
    return QDateTime::currentDateTimeUtc().toTimeZone(zone());
}

QDateTime MRVExchangeTime::of(const QDateTime &at)
{
    return at.toTimeZone(zone());
}

QDate MRVExchangeTime::tradingDayOf(const QDateTime &exchangeTime)
{
    QDate day = exchangeTime.date();
    if (exchangeTime.time() >= QTime(20, 0))
        day = day.addDays(1);
    // Runs after the evening step, so Friday 21:00 goes to Saturday and then on to Monday.
    while (day.dayOfWeek() > 5)
        day = day.addDays(1);
    return day;
}

QDateTime MRVExchangeTime::timeInTradingDay(const QDate &tradingDay, const QTime &time)
{
    QDate evening = tradingDay.addDays(-1);
    while (evening.dayOfWeek() > 5)
        evening = evening.addDays(-1);
    if (time >= QTime(20, 0))
        return QDateTime(evening, time, zone());
    if (time < QTime(8, 0))
        return QDateTime(evening.addDays(1), time, zone());
    return QDateTime(tradingDay, time, zone());
}
