#pragma once

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>

// The one owner of the market's now and trading day. Its clock is the quote server's, as every
// heartbeat reply brings it; before the first one, the trade server's trading day stands in for
// the day, and the machine's clock for the rest. Between two readings the last one runs on by the
// monotonic clock, so a machine clock set hours off, or moved while the terminal runs, changes no
// row, rule or list. Every decision about a day or a time of day asks it; the machine's clock
// serves durations and log stamps only. Fed from the quote thread and the trade threads, read from
// any thread.
class MRVMarketClock : public QObject
{
    Q_OBJECT
public:
    static MRVMarketClock *instance();

    // The market's time now, in the exchanges' zone.
    QDateTime now() const;
    // The same instant as milliseconds since the epoch: cheap enough for every order's stamp.
    qint64 nowMSecsSinceEpoch() const;
    QDate tradingDay() const;
    // Whether the quote server's clock has come: before it, now() is the machine's.
    bool knowsQuoteServerClock() const;

    // A heartbeat reply's clock, in the exchanges' zone; an invalid one (a server that has no
    // clock) leaves the market's time to the stand-ins again.
    void setQuoteServerTime(const QDateTime &exchangeTime);
    // The trading day the trade server reports (an account's push): the day until the quote
    // server's clock is known.
    void setTradeServerDay(const QDate &tradingDay);
    // Forgets every reading (a test starting afresh).
    void reset();

signals:
    // The trading day moved to another day: emitted on the feeding thread, once per change.
    void tradingDayChanged(const QDate &tradingDay);

private:
    MRVMarketClock() = default;
    QDateTime nowLocked() const;
    QDate tradingDayLocked() const;
    // Emits the change when the day differs from the one last told.
    void tellDay(QDate day);

    mutable QMutex m_mutex;
    QDateTime m_quoteTime; // the last heartbeat's clock
    qint64 m_quoteMs = 0;  // the same, since the epoch
    QElapsedTimer m_quoteAge; // since it came
    QDate m_tradeServerDay;
    QDate m_toldDay; // the day tradingDayChanged last carried
};
