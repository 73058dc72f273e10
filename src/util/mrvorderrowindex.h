#pragma once

#include <QDate>
#include <QHash>
#include <QPair>
#include <QString>

// The rows of a window's sent orders by account and custom number. A custom number comes back a
// week later (it holds the weekday, the time and a sequence), so a row is found only on the
// trading day its order was sent, on the sequencer's clock: a later send's reports never land on
// an old row.
class MRVOrderRowIndex
{
public:
    // False when this trading day already has a row of the account and number.
    bool insert(const QString &accountId, int customNo, int row);
    // A row kept past its trading day (an order that lives on at the server): found on any day,
    // and its number is taken on every day.
    void keep(const QString &accountId, int customNo, int row);
    // The row of the order sent today (or kept), or -1.
    int find(const QString &accountId, int customNo) const;
    void clear() { m_rows.clear(); }
    // The number no longer names its row (the row took another number).
    void forget(const QString &accountId, int customNo) { m_rows.remove(qMakePair(accountId, customNo)); }
    // The row is gone from its table: its entry goes and the rows after it move up by one.
    void removeRow(int row);

private:
    struct Entry
    {
        int row = -1;
        QDate tradingDay; // null: kept, any day
    };
    QHash<QPair<QString, int>, Entry> m_rows;
};
