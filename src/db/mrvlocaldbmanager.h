#pragma once

#include "db/mrvdbordergroup.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>

// The local SQLite file "config.db" in the working folder and the SQL of its order-group table.
// GUI thread only.
class MRVLocalDBManager : public QObject
{
    Q_OBJECT
public:
    static MRVLocalDBManager *instance();
    ~MRVLocalDBManager() override;

    // 1 when the database is open and the table exists, else 0 (logged).
    int dbInit();
    // Creates the table when missing and adds the custom-number column to one that lacks it.
    bool initOrderGroupTable();
    // Writes the new row id into the record.
    bool insertOrderGroup(MRVDBOrderGroup &group);
    // Inserts the rows in one transaction, all or none; writes each new row id into its record.
    bool insertOrderGroups(QList<MRVDBOrderGroup> &groups);
    // Deletes every row (of every user) of a known trading day before the given one; rows whose
    // day is not known yet stay.
    bool deleteOrderGroupsBefore(int tradingDay);
    // Gives every row stored before its day was known (day 0, of this run or an earlier one) the
    // trading day.
    bool stampUndatedOrderGroups(int tradingDay);
    // ok (when given) tells a store that answered from one that could not.
    QList<MRVDBOrderGroup> queryOrderGroups(qint64 userId, bool *ok = nullptr);

private:
    MRVLocalDBManager();
    bool addCustomNoColumn();

    QSqlDatabase database;
};
