#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

// The terminal's own number of each order a local account sent this trading day, by the order's
// front, session and reference. Order references rise within a counter session, so the number
// the rows, the data hub and the close-and-reverse know an order by travels beside it. The book
// belongs to the account, not to one counter connection: a restart after a dropped front builds a
// new adapter, and the counter then replays the day's orders, which must keep their numbers.
// Any thread: the unit thread writes, the counter library's threads read.
class LOCCustomNumberBook
{
public:
    // The trading day the account's counter reports at a login; the numbers of another day are
    // forgotten, since the counter no longer reports their orders, but for the orders it keeps over
    // the day (a conditional order valid until cancelled), which keep theirs until they end. An
    // empty day changes nothing.
    void beginTradingDay(const QString &tradingDay);
    // keptOverDays: the counter keeps the order past its trading day.
    void remember(int sessionID, int frontID, const QString &orderRef, int customNo, bool keptOverDays = false);
    // The order ended (filled, cancelled or refused): its number lasts to the end of the day only.
    void ended(int sessionID, int frontID, const QString &orderRef);
    // The number the order was sent with; an order this account's terminal did not send (another
    // session or program) reads its reference as the number, 0 when that is not a number.
    int customNumber(int sessionID, int frontID, const QString &orderRef) const;

private:
    struct Key
    {
        int sessionID;
        int frontID;
        qint64 orderRef;
        bool operator==(const Key &other) const
        {
            return sessionID == other.sessionID && frontID == other.frontID && orderRef == other.orderRef;
        }
    };
    friend uint qHash(const Key &key, uint seed)
    {
        return qHash(qMakePair(qMakePair(key.sessionID, key.frontID), key.orderRef), seed);
    }

    struct Number
    {
        int customNo = 0;
        bool kept = false;
    };
    static bool keyOf(int sessionID, int frontID, const QString &orderRef, Key *key);

    mutable QMutex m_mutex;
    QString m_tradingDay;
    QHash<Key, Number> m_numbers;
};
