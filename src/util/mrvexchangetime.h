#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

// The exchanges' time: China's, whatever the machine's zone. Times shown beside the exchanges'
// own (order and trade times, log lines, settlement days) are in it, and so is the trading day.
class MRVExchangeTime
{
public:
    static QTimeZone zone();
    static QDateTime now();
    // The exchanges' time of day now, and that of an instant: cheap enough for every log line (no
    // zone data is consulted; China keeps no summer time).
    static QTime clockTime();
    static QTime timeOfDay(qint64 msecsSinceEpoch);
    // The same instant in the exchanges' zone.
    static QDateTime of(const QDateTime &at);
    // The trading day an exchange time belongs to: from 20:00 the night session opens the next
    // business day, and a night past midnight into Saturday still belongs to Monday (weekdays are
    // business days; holidays are not known).
    static QDate tradingDayOf(const QDateTime &exchangeTime);
    // When a time of day comes within a trading day: from 20:00 on the evening that opens it (the
    // business day before), before 08:00 in that evening's night past midnight (Friday's night runs
    // into Saturday), else on the day itself. tradingDayOf gives the trading day back.
    static QDateTime timeInTradingDay(const QDate &tradingDay, const QTime &time);
};
