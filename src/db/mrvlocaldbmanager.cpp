/*
 * Keeps order-group rows in one SQLite table, reached through Qt's default SQL connection. dbInit
 * has to run first: it opens the file and brings the table up to its present columns, and the row
 * methods check that the connection is open before they run any SQL. Values reach the statements
 * as bound parameters, and failures come back as return values; only dbInit logs them.
 */
#include "db/mrvlocaldbmanager.h"

#include "platform/privatefiles.h"

#include <easylogging++.h>

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <memory>

MRVLocalDBManager *MRVLocalDBManager::instance()
{
    // Built on the first call and destroyed at program exit, which runs the destructor that closes
    // the file.
    static std::unique_ptr<MRVLocalDBManager> manager(new MRVLocalDBManager());
    return manager.get();
}

MRVLocalDBManager::MRVLocalDBManager() = default;

MRVLocalDBManager::~MRVLocalDBManager()
{
    if (database.isOpen())
        database.close();
}

int MRVLocalDBManager::dbInit()
{
    const QString connection = QLatin1String(QSqlDatabase::defaultConnection);
    // Adding a connection under a name already in use would replace the old one, so a repeated
    // call picks up the existing connection. The false keeps that look-up from opening it before
    // the file name is set.
    database = QSqlDatabase::contains(connection) ? QSqlDatabase::database(connection, false)
                                                  : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    // The working folder is the application folder of this build.
    const QString file = QDir::current().filePath(QStringLiteral("config.db"));
    // A new database name takes effect only at the next open, so a connection open on another file
    // is closed first. One already open on this file stays open.
    if (database.isOpen() && database.databaseName() != file)
        database.close();
    database.setDatabaseName(file);
    if (!database.isOpen() && !database.open()) {
        LOG(ERROR) << QStringLiteral("无法创建/打开数据库。数据库初始化失败");
        // The driver's reason on a line of its own: the line above is the store's fixed text.
        LOG(ERROR) << database.lastError().text();
        return 0;
    }
    PrivateFiles::makePrivate(file);
    if (!initOrderGroupTable()) {
        LOG(ERROR) << QStringLiteral("无法创建/打开OrderGroup。数据库初始化失败");
        return 0;
    }
    return 1;
}

bool MRVLocalDBManager::initOrderGroupTable()
{
    // Preparing the SELECT fails when the table does not exist, which is what leads to the CREATE.
    QSqlQuery probe(database);
    if (!probe.prepare(QStringLiteral("SELECT * FROM t_order_group")) || !probe.exec()) {
        // Another process opening the same file may create the table between the probe and here.
        QSqlQuery create(database);
        if (!create.exec(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS t_order_group (id INTEGER PRIMARY KEY AUTOINCREMENT, order_group_id VARCHAR(80) NOT NULL, "
                "order_id VARCHAR(255) NOT NULL, account_id INTEGER NOT NULL,user_id INTEGER NOT NULL,trading_day INTEGER NOT NULL)")))
            return false;
    }
    // Needed for a table just created too, since the CREATE statement leaves custom_no out.
    return addCustomNoColumn();
}

bool MRVLocalDBManager::addCustomNoColumn()
{
    const QString column = QStringLiteral("custom_no");
    if (database.record(QStringLiteral("t_order_group")).contains(column))
        return true;
    // Rows of a file written before the column existed read 0: they name no order. Another
    // process may add the column meanwhile.
    QSqlQuery alter(database);
    // SQLite refuses to add a column twice, so a failed ALTER still counts as success when a
    // second look finds the column there.
    return alter.exec(QStringLiteral("ALTER TABLE t_order_group ADD COLUMN custom_no INTEGER NOT NULL DEFAULT 0"))
        || database.record(QStringLiteral("t_order_group")).contains(column);
}

bool MRVLocalDBManager::insertOrderGroup(MRVDBOrderGroup &group)
{
    if (!database.isOpen())
        return false;
    QSqlQuery query(database);
    query.prepare(QStringLiteral(
        "INSERT INTO t_order_group (order_group_id, order_id, account_id, user_id, trading_day, custom_no)"
        "VALUES (:orderGroupId, :orderId, :accountId, :userId, :tradingDay, :customNo)"));
    query.bindValue(QStringLiteral(":orderGroupId"), group.orderGroupId);
    query.bindValue(QStringLiteral(":orderId"), group.orderId);
    query.bindValue(QStringLiteral(":accountId"), group.accountId);
    query.bindValue(QStringLiteral(":userId"), group.userId);
    query.bindValue(QStringLiteral(":tradingDay"), group.tradingDay);
    query.bindValue(QStringLiteral(":customNo"), group.customNo);
    if (!query.exec())
        return false;
    // SQLite keeps this value per connection, so an insert by another process cannot change it. If
    // the read fails, the row is stored all the same and the result stays true, with the id left
    // as it was.
    if (query.exec(QStringLiteral("SELECT last_insert_rowid()")) && query.next())
        group.id = query.value(0).toLongLong();
    return true;
}

bool MRVLocalDBManager::insertOrderGroups(QList<MRVDBOrderGroup> &groups)
{
    // Nothing to write counts as success, even with the database closed.
    if (groups.isEmpty())
        return true;
    if (!database.isOpen() || !database.transaction())
        return false;
    for (MRVDBOrderGroup &group : groups) {
        if (!insertOrderGroup(group)) {
            // If the third of three rows fails, the first two already carry ids of rows the
            // rollback removes, so every id is reset to 0.
            database.rollback();
            for (MRVDBOrderGroup &g : groups)
                g.id = 0;
            return false;
        }
    }
    return database.commit();
}

bool MRVLocalDBManager::deleteOrderGroupsBefore(int tradingDay)
{
    if (!database.isOpen())
        return false;
    QSqlQuery query(database);
    // With 5 given, days 1 to 4 go, while 5 and the undated 0 stay.
    query.prepare(QStringLiteral("DELETE FROM t_order_group WHERE trading_day > 0 AND trading_day < :tradingDay"));
    query.bindValue(QStringLiteral(":tradingDay"), tradingDay);
    return query.exec();
}

bool MRVLocalDBManager::stampUndatedOrderGroups(int tradingDay)
{
    if (!database.isOpen())
        return false;
    QSqlQuery query(database);
    query.prepare(QStringLiteral("UPDATE t_order_group SET trading_day = :tradingDay WHERE trading_day = 0"));
    query.bindValue(QStringLiteral(":tradingDay"), tradingDay);
    return query.exec();
}

QList<MRVDBOrderGroup> MRVLocalDBManager::queryOrderGroups(qint64 userId, bool *ok)
{
    QList<MRVDBOrderGroup> groups;
    // Set before the first early return, so an empty list with ok true means the user has no rows.
    if (ok)
        *ok = false;
    if (!database.isOpen())
        return groups;
    QSqlQuery query(database);
    query.prepare(QStringLiteral("SELECT * FROM t_order_group where user_id = :userId"));
    query.bindValue(QStringLiteral(":userId"), userId);
    if (!query.exec())
        return groups;
    if (ok)
        *ok = true;
    // Positions are looked up by name once, so the loop does not depend on the column order SELECT
    // * gives.
    const QSqlRecord columns = query.record();
    const int id = columns.indexOf(QStringLiteral("id"));
    const int groupId = columns.indexOf(QStringLiteral("order_group_id"));
    const int orderId = columns.indexOf(QStringLiteral("order_id"));
    const int accountId = columns.indexOf(QStringLiteral("account_id"));
    const int user = columns.indexOf(QStringLiteral("user_id"));
    const int tradingDay = columns.indexOf(QStringLiteral("trading_day"));
    const int customNo = columns.indexOf(QStringLiteral("custom_no")); // -1 when it could not be added
    while (query.next()) {
        MRVDBOrderGroup row;
        row.id = query.value(id).toLongLong();
        row.orderGroupId = query.value(groupId).toString();
        row.orderId = query.value(orderId).toString();
        row.accountId = query.value(accountId).toLongLong();
        row.userId = query.value(user).toLongLong();
        row.tradingDay = query.value(tradingDay).toInt();
        // dbInit returns 0 when the column is missing but leaves the connection open, so this
        // query can still run.
        row.customNo = customNo < 0 ? 0 : query.value(customNo).toInt();
        groups.append(row);
    }
    return groups;
}
