#pragma once

#include <QDateTime>
#include <QTime>

// The tests' own reading of the market's week, kept apart from the helpers under test: a moment of
// some trading day is a weekday's, but not Monday's small hours (no night opens on Sunday), or
// Saturday's small hours (Friday's night). Moments are taken in the zone of `after`.
inline bool isTradingMoment(const QDateTime &at)
{
    const int weekday = at.date().dayOfWeek();
    const bool smallHours = at.time() < QTime(8, 0);
    if (weekday == 6)
        return smallHours;
    return weekday < 6 && !(weekday == 1 && smallHours);
}

// The first moment after `after` at which the clock reads `time` in some trading day.
inline QDateTime firstTradingComing(const QDateTime &after, const QTime &time)
{
    for (int d = 0; d < 8; ++d) {
        const QDateTime at(after.date().addDays(d), time, after.timeZone());
        if (at > after && isTradingMoment(at))
            return at;
    }
    return QDateTime();
}
