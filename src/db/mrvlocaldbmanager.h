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
    bool initOrderGroupTable();
    // Writes the new row id into the record.
    bool insertOrderGroup(MRVDBOrderGroup &group);
    // Inserts the rows in one transaction, all or none; writes each new row id into its record.
    bool insertOrderGroups(QList<MRVDBOrderGroup> &groups);
    // Deletes every row (of every user) of a trading day before the given one.
    bool deleteOrderGroupsBefore(int tradingDay);
    // Gives the rows with the given ids the trading day (rows written before it was known).
    bool stampOrderGroups(const QList<qint64> &ids, int tradingDay);
    QList<MRVDBOrderGroup> queryOrderGroups(qint64 userId);

private:
    MRVLocalDBManager();

    QSqlDatabase database;
};
