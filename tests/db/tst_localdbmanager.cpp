/*
 * Drives the singleton store of order groups against a real SQLite file, config.db, in a scratch
 * workspace. A test builds its workspace first and then calls dbInit, which opens or creates the
 * file there; inserts, day stamping, purges and queries follow on that open store. Rows come back
 * as lists whose order the comparisons check too. One test puts a folder in the file's place to
 * see the failure results, and another prepares a file with an older table to see it upgraded.
 */
#include "db/mrvlocaldbmanager.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"

#include <QFile>
#include <algorithm>
#include <QSqlQuery>
#include <QtTest>

// Leaves id and customNo at their defaults: insertOrderGroup fills in id, and a test that cares
// about customNo sets it afterwards.
static MRVDBOrderGroup row(const QString &group, const QString &order, qint64 account, qint64 user, int day)
{
    MRVDBOrderGroup r;
    r.orderGroupId = group;
    r.orderId = order;
    r.accountId = account;
    r.userId = user;
    r.tradingDay = day;
    return r;
}

static QStringList orderIds(const QList<MRVDBOrderGroup> &rows)
{
    QStringList ids;
    for (const MRVDBOrderGroup &r : rows)
        ids << r.orderId;
    return ids;
}

class TestLocalDBManager : public QObject
{
    Q_OBJECT
private slots:
    void createsFileAndTableOnceInTheWorkingFolder();
    void insertAndQueryKeepEveryValue();
    void purgeKeepsTheDayAndLaterOfEveryUser();
    void stampGivesTheDayToTheUndatedRows();
    void unopenableDatabaseFailsEveryStep();
    void anEarlierFileGainsTheCustomNumber();
};

void TestLocalDBManager::createsFileAndTableOnceInTheWorkingFolder()
{
    TestWorkspace ws;
    MRVLocalDBManager *db = MRVLocalDBManager::instance();
    QVERIFY(!QFile::exists(ws.filePath("config.db")));
    QCOMPARE(db->dbInit(), 1);
    QVERIFY(QFile::exists(ws.filePath("config.db")));
    MRVDBOrderGroup r = row("g", "o", 1, 2, 3);
    QVERIFY(db->insertOrderGroup(r));

    // A second start finds the table through the probe and keeps its rows.
    QCOMPARE(db->dbInit(), 1);
    QCOMPARE(db->queryOrderGroups(2).size(), 1);
    // No connection is named, so the query runs on Qt's default connection, the one the manager
    // must have opened config.db on.
    QSqlQuery schema(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 't_order_group'"));
    QVERIFY(schema.next());
    QVERIFY(schema.value(0).toString().contains("order_group_id VARCHAR(80) NOT NULL"));
}

void TestLocalDBManager::insertAndQueryKeepEveryValue()
{
    TestWorkspace ws;
    MRVLocalDBManager *db = MRVLocalDBManager::instance();
    QCOMPARE(db->dbInit(), 1);
    // Ids beyond 32 bits and texts that would break a concatenated statement.
    const qint64 user = 5000000000LL;
    MRVDBOrderGroup a = row("g'1", "o\"; DROP TABLE t_order_group; --", 7000000001LL, user, 20260105);
    MRVDBOrderGroup b = row("g'1", "下单2", 7000000002LL, user, 20260105);
    b.customNo = 0x7fffffff;
    MRVDBOrderGroup other = row("g2", "o3", 1, 42, 20260105);
    QVERIFY(db->insertOrderGroup(a));
    QVERIFY(db->insertOrderGroup(b));
    QVERIFY(db->insertOrderGroup(other));
    // insertOrderGroup writes the new row's id back into its argument. The inserts of a and b
    // follow each other directly, so their ids are neighbours.
    QVERIFY(a.id > 0);
    QCOMPARE(b.id, a.id + 1);

    const QList<MRVDBOrderGroup> rows = db->queryOrderGroups(user);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].id, a.id);
    QCOMPARE(rows[0].orderGroupId, a.orderGroupId);
    QCOMPARE(rows[0].orderId, a.orderId);
    QCOMPARE(rows[0].accountId, a.accountId);
    QCOMPARE(rows[0].userId, user);
    QCOMPARE(rows[0].tradingDay, 20260105);
    QCOMPARE(rows[0].customNo, 0);
    QCOMPARE(rows[1].orderId, QStringLiteral("下单2"));
    QCOMPARE(rows[1].customNo, 0x7fffffff);
    // 5000000000 cut to its low 32 bits is 705032704. Rows found under that number would mean the
    // user id lost its upper bits on the way into the table or the query.
    QVERIFY(db->queryOrderGroups(user & 0xffffffffLL).isEmpty());
}

void TestLocalDBManager::purgeKeepsTheDayAndLaterOfEveryUser()
{
    TestWorkspace ws;
    MRVLocalDBManager *db = MRVLocalDBManager::instance();
    QCOMPARE(db->dbInit(), 1);
    // The copy in r is needed: elements of an initializer list are const, and insertOrderGroup
    // writes the id into its argument.
    for (auto r : {row("g", "day0", 1, 1, 0), row("g", "old", 1, 2, 20260104), row("g", "today", 1, 1, 20260105),
                   row("g", "later", 1, 2, 20260106)})
        QVERIFY(db->insertOrderGroup(r));
    // The bound itself stays: 20260104 is deleted, 20260105 and 20260106 are kept, and so is day 0
    // although it is the smaller number.
    QVERIFY(db->deleteOrderGroupsBefore(20260105));
    // A row whose day is not known yet is no older day's.
    QCOMPARE(orderIds(db->queryOrderGroups(1)), (QStringList{"day0", "today"}));
    QCOMPARE(orderIds(db->queryOrderGroups(2)), QStringList{"later"});
}

void TestLocalDBManager::stampGivesTheDayToTheUndatedRows()
{
    TestWorkspace ws;
    MRVLocalDBManager *db = MRVLocalDBManager::instance();
    QCOMPARE(db->dbInit(), 1);
    // An earlier run's row and this run's, both from before the day was known, and a dated one.
    for (auto r : {row("g", "earlier", 1, 1, 0), row("g", "mine", 1, 2, 0), row("g", "dated", 1, 1, 20260104)})
        QVERIFY(db->insertOrderGroup(r));
    // Stamping has to come before the purge: both undated rows, of users 1 and 2, take 20260105
    // and outlive it, while the row dated 20260104 keeps its date and goes.
    QVERIFY(db->stampUndatedOrderGroups(20260105));
    QVERIFY(db->deleteOrderGroupsBefore(20260105));
    const QList<MRVDBOrderGroup> rows = db->queryOrderGroups(1);
    QCOMPARE(orderIds(rows), QStringList{"earlier"});
    QCOMPARE(rows[0].tradingDay, 20260105);
    // value(0) gives a default-built row when the list is empty, so a lost row fails the
    // comparison instead of reading past the end.
    QCOMPARE(db->queryOrderGroups(2).value(0).tradingDay, 20260105);
}

void TestLocalDBManager::unopenableDatabaseFailsEveryStep()
{
    TestWorkspace ws;
    // A folder where the file should be: SQLite cannot open it.
    QVERIFY(QDir(ws.path()).mkdir("config.db"));
    LogCapture log;
    MRVLocalDBManager *db = MRVLocalDBManager::instance();
    QCOMPARE(db->dbInit(), 0);
    // The store's line is its text alone; the driver's reason follows on a line of its own.
    const QStringList lines = log.lines();
    // The position equals lines.size() when the text is not found, and the check below then prints
    // the whole log. endsWith lets a log prefix stand before the text.
    const int at = int(std::find_if(lines.begin(), lines.end(),
                                    [](const QString &l) { return l.endsWith(QStringLiteral("无法创建/打开数据库。数据库初始化失败")); })
                       - lines.begin());
    QVERIFY2(at < lines.size(), qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(at + 1 < lines.size() && !lines.at(at + 1).trimmed().isEmpty());
    MRVDBOrderGroup r = row("g", "o", 1, 1, 1);
    // With no open database the insert returns false and leaves id at 0, and the query gives an
    // empty list.
    QVERIFY(!db->insertOrderGroup(r));
    QCOMPARE(r.id, qint64(0));
    QVERIFY(db->queryOrderGroups(1).isEmpty());
}

void TestLocalDBManager::anEarlierFileGainsTheCustomNumber()
{
    TestWorkspace ws;
    {
        // A file written before the custom number was kept: the table as first created, one row.
        QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("earlier"));
        old.setDatabaseName(ws.filePath("config.db"));
        QVERIFY(old.open());
        QSqlQuery q(old);
        QVERIFY(q.exec("CREATE TABLE t_order_group (id INTEGER PRIMARY KEY AUTOINCREMENT, order_group_id VARCHAR(80) "
                       "NOT NULL, order_id VARCHAR(255) NOT NULL, account_id INTEGER NOT NULL,user_id INTEGER NOT "
                       "NULL,trading_day INTEGER NOT NULL)"));
        QVERIFY(q.exec("INSERT INTO t_order_group (order_group_id, order_id, account_id, user_id, trading_day) "
                       "VALUES ('g', 'before', 1, 1, 20260105)"));
        old.close();
    }
    // Comes after the inner scope has ended, since the connection must have no QSqlDatabase or
    // QSqlQuery object left that uses it.
    QSqlDatabase::removeDatabase(QStringLiteral("earlier"));
    MRVLocalDBManager *db = MRVLocalDBManager::instance();
    QCOMPARE(db->dbInit(), 1);
    MRVDBOrderGroup r = row("g", "after", 1, 1, 20260105);
    r.customNo = 123456789;
    QVERIFY(db->insertOrderGroup(r));
    // Opened again, the column is there already.
    QCOMPARE(db->dbInit(), 1);
    const QList<MRVDBOrderGroup> rows = db->queryOrderGroups(1);
    QCOMPARE(orderIds(rows), (QStringList{"before", "after"}));
    QCOMPARE(rows[0].customNo, 0);
    QCOMPARE(rows[1].customNo, 123456789);
}

QTEST_GUILESS_MAIN(TestLocalDBManager)
#include "tst_localdbmanager.moc"
