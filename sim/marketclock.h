#pragma once

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QTimeZone>

namespace sim {

// The simulated market's clock in China time, shared by every peer of a run: quote pushes, order
// and trade times, trading days and time rules all read it. A clock never set follows the machine's
// clock; a set one starts at the wall time given and runs at its rate (real time by default), or
// stands still. It may be set, jumped and sped up while the peers run: every reader asks now() again
// rather than keeping a time. Safe to read and set from any thread (the user centre answers on
// threads of its own).
class MarketClock
{
public:
    MarketClock() = default;
    // Starts at a China wall time, running or standing still.
    MarketClock(const QDateTime &wallTime, bool running);

    static QTimeZone zone();
    // The date and time written in `wallTime` as a China time, whatever its own zone says.
    static QDateTime chinaTime(const QDateTime &wallTime);

    void set(const QDateTime &wallTime);
    void setRunning(bool running);
    void advance(qint64 seconds);
    // Market seconds per real second while running (1: real time); from now on, the time so far kept.
    void setRate(double rate);
    double rate() const;
    bool isRunning() const;
    // Back to the machine's clock.
    void followMachine();

    QDateTime now() const;
    // The same instant as milliseconds since the epoch, and a time of day read from such a value:
    // cheap enough for every order and trade (no zone data is consulted; China keeps no summer time).
    qint64 nowMSecs() const;
    static QTime timeOfDay(qint64 msecsSinceEpoch);
    QDate tradingDay() const { return tradingDayOf(now()); }

    // The trading day a China time belongs to: from 20:00 the night session opens the next
    // business day, and a night running past midnight into Saturday still belongs to Monday.
    // No holiday calendar: every weekday is a business day.
    static QDate tradingDayOf(const QDateTime &chinaTime);
    // The business day before a trading day: the day whose settlement the trading day starts from.
    static QDate previousTradingDay(const QDate &tradingDay);
    // The business day after a trading day.
    static QDate nextTradingDay(const QDate &tradingDay);
    // When a time of day comes within a trading day: from 20:00 on the evening that opens it,
    // before 08:00 in that evening's night past midnight (Friday's night runs into Saturday), else
    // on the day itself. tradingDayOf gives the trading day back.
    static QDateTime timeInTradingDay(const QDate &tradingDay, const QTime &time);
    static QString dayText(const QDate &day) { return day.toString(QStringLiteral("yyyyMMdd")); }

private:
    // Under m_mutex.
    qint64 runMs() const; // market time run since m_running started
    void leaveMachine();
    mutable QMutex m_mutex;
    qint64 m_baseMs = -1; // -1: the machine's clock
    QElapsedTimer m_running;
    bool m_isRunning = false;
    double m_rate = 1.0;
};

} // namespace sim
