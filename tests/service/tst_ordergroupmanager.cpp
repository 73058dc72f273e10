#include "db/mrvlocaldbmanager.h"
#include "service/mrvordergroupmanager.h"
#include "manager/usercentresession.h"
#include "manager/userlogrecorder.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"

#include <QtTest>

// The order groups against the simulated user centre's trading status and a config.db of its own.
class TestOrderGroupManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void tradingStartPurgesEarlierDaysAndStampsUndatedRows();
    void aChangedDayIsANewDayWithoutABreak();
    void membershipOutlivesAStoreThatFails_data();
    void membershipOutlivesAStoreThatFails();
    void onlyTheSwitchToTradingPurges();
    void statusWithoutDaysPurgesNothing();
    void afterLogoutATradingStartEmptiesTheCache();
    void sameGroupOrders();
    void failedInsertIsKeptAndSaidOnce();
    void batchOfOneTurnAndGroupsByAccount();
    void anIdTheServerGivesAgainKeepsToItsBatch();
    void timerPolls();

private:
    // The simulator's trading status: status, trading day (empty: left out).
    void setStatus(const QString &status, const QString &day = QString());
    QStringList cachedOrders() const;

    TestWorkspace *ws = nullptr;
    UserCentreSession *session = nullptr;
    MRVOrderGroupManager *m = nullptr;
    MRVLocalDBManager *db = MRVLocalDBManager::instance();
};

void TestOrderGroupManager::init()
{
    ws = new TestWorkspace;
    QCOMPARE(db->dbInit(), 1);
    session = new UserCentreSession;
    QVERIFY(session->started);
    setStatus("0");
    m = MRVOrderGroupManager::instance();
    m->pollTradingStatus();
    QVERIFY(!m->isTradingStarted());
    m->login(UserCentreSession::userId);
}

void TestOrderGroupManager::cleanup()
{
    m->logout();
    setStatus("0");
    m->pollTradingStatus();
    delete session;
    delete ws;
}

void TestOrderGroupManager::setStatus(const QString &status, const QString &day)
{
    session->exec("DELETE FROM uc_trading_status");
    session->exec(QStringLiteral("INSERT INTO uc_trading_status (name, value) VALUES ('tradingStatus', '%1')").arg(status));
    if (!day.isEmpty()) {
        session->exec(QStringLiteral("INSERT INTO uc_trading_status (name, value) VALUES ('tradingDay', '%1')").arg(day));
        session->exec(QStringLiteral("INSERT INTO uc_trading_status (name, value) VALUES ('actionDay', '%1')").arg(day));
    }
}

QStringList TestOrderGroupManager::cachedOrders() const
{
    QStringList out;
    for (const MRVDBOrderGroup &r : m->getOrderGroups())
        out << QStringLiteral("%1@%2").arg(r.orderId).arg(r.tradingDay);
    return out;
}

void TestOrderGroupManager::tradingStartPurgesEarlierDaysAndStampsUndatedRows()
{
    // Rows of earlier runs: another user's older day, this user's day 0 (a run whose status call
    // failed, ended before the start) and a later day.
    for (MRVDBOrderGroup r : {MRVDBOrderGroup{0, "g0", "old-other", 5, 2, 20260102, 51},
                              MRVDBOrderGroup{0, "g0", "old-day0", 5, 1, 0, 52},
                              MRVDBOrderGroup{0, "g9", "later", 5, 1, 20260106, 53}})
        QVERIFY(db->insertOrderGroup(r));
    m->reloadOrderGroups(UserCentreSession::userId);
    // Written in this run before the trading day is known.
    const MRVDBOrderGroup mine = m->addOrder("g1", "o1", 7000000001LL, UserCentreSession::userId, 71);
    QVERIFY(mine.id > 0);
    QCOMPARE(mine.tradingDay, 0);
    QCOMPARE(cachedOrders(), (QStringList{"old-day0@0", "later@20260106", "o1@0"}));

    setStatus("1", "20260105");
    m->pollTradingStatus();
    QVERIFY(m->isTradingStarted());
    QCOMPARE(m->getTradingDay(), 20260105);
    QCOMPARE(m->getActionDay(), 20260105);
    QCOMPARE(cachedOrders(), (QStringList{"old-day0@20260105", "later@20260106", "o1@20260105"}));
    QVERIFY(db->queryOrderGroups(2).isEmpty());
    // The earlier run's batch is still one: "同批次撤单" on it finds it.
    QCOMPARE(m->getSameGroupOrders({5, "old-day0", 52}).size(), 1);
    QCOMPARE(m->getOrderGroups().last().accountId, 7000000001LL);

    // Rows added once the day is known carry it.
    QCOMPARE(m->addOrder("g1", "o2", 1, UserCentreSession::userId, 72).tradingDay, 20260105);
}

void TestOrderGroupManager::onlyTheSwitchToTradingPurges()
{
    setStatus("1", "20260105");
    m->pollTradingStatus();
    MRVDBOrderGroup stale{0, "g", "stale", 1, 1, 20260101};
    QVERIFY(db->insertOrderGroup(stale));
    // Still trading: no second purge.
    m->pollTradingStatus();
    QCOMPARE(db->queryOrderGroups(1).size(), 1);
    // A pause (night to day) and a new start purge again.
    setStatus("0");
    m->pollTradingStatus();
    QVERIFY(!m->isTradingStarted());
    setStatus("1", "20260106");
    m->pollTradingStatus();
    QVERIFY(db->queryOrderGroups(1).isEmpty());
    QCOMPARE(m->getTradingDay(), 20260106);

    // A failed poll changes nothing.
    session->server.setFault(QStringLiteral("serverstatus/getTradingStatus"), sim::UserCentreFault::Status);
    setStatus("0");
    m->pollTradingStatus();
    QVERIFY(m->isTradingStarted());
}

void TestOrderGroupManager::statusWithoutDaysPurgesNothing()
{
    MRVDBOrderGroup old{0, "g", "old", 1, 1, 20260101};
    QVERIFY(db->insertOrderGroup(old));
    // Neither key: the status reads 0.
    sim::UserCentreFault missing(sim::UserCentreFault::MissingKeys);
    missing.keys = QStringList{"tradingStatus", "tradingDay"};
    session->server.setFault(QStringLiteral("serverstatus/getTradingStatus"), missing);
    setStatus("1", "20260105");
    m->pollTradingStatus();
    QVERIFY(!m->isTradingStarted());
    // A start without a trading day: the bound day 0 deletes nothing.
    missing.keys = QStringList{"tradingDay"};
    session->server.setFault(QStringLiteral("serverstatus/getTradingStatus"), missing);
    m->pollTradingStatus();
    QVERIFY(m->isTradingStarted());
    QCOMPARE(m->getTradingDay(), 0);
    QCOMPARE(db->queryOrderGroups(1).size(), 1);
}

void TestOrderGroupManager::afterLogoutATradingStartEmptiesTheCache()
{
    m->addOrder("g", "o", 1, UserCentreSession::userId, 11);
    QVERIFY(!m->logout());
    QVERIFY(!m->isLoggedIn());
    QCOMPARE(m->getOrderGroups().size(), 1);
    setStatus("1", "20260105");
    m->pollTradingStatus();
    QVERIFY(m->getOrderGroups().isEmpty());
    QVERIFY(m->getSameGroupOrders("o").isEmpty());
    // The next login reloads the user's rows, stamped with the day.
    QVERIFY(m->login(UserCentreSession::userId));
    QCOMPARE(cachedOrders(), QStringList{"o@20260105"});
}

void TestOrderGroupManager::sameGroupOrders()
{
    for (const char *row : {"A:1", "B:1", "A:2", "C:2", "A:3", "B:1"}) {
        const QStringList parts = QString::fromLatin1(row).split(':');
        m->addOrder(parts[0], parts[1], 1, UserCentreSession::userId, 11);
    }
    auto orders = [this](const QString &orderId) {
        QStringList out;
        for (const MRVDBOrderGroup &r : m->getSameGroupOrders(orderId))
            out << r.orderGroupId + ':' + r.orderId;
        return out;
    };
    QCOMPARE(orders("2"), (QStringList{"A:1", "A:2", "A:3", "C:2"}));
    // Two rows of group B carry order 1, and so does one row of A: every group once per such row.
    QCOMPARE(orders("1"), (QStringList{"A:1", "A:2", "A:3", "B:1", "B:1", "B:1", "B:1"}));
    QVERIFY(orders("9").isEmpty());
    // The index survives a reload from the store.
    m->reloadOrderGroups(UserCentreSession::userId);
    QCOMPARE(orders("3"), (QStringList{"A:1", "A:2", "A:3"}));
}

void TestOrderGroupManager::failedInsertIsKeptAndSaidOnce()
{
    QSqlDatabase::database().exec("DROP TABLE t_order_group");
    LogCapture log;
    UserLogRecorder userLog;
    const MRVDBOrderGroup r = m->addOrder("kept", "o", 1, UserCentreSession::userId, 11);
    QCOMPARE(r.id, qint64(0));
    QCOMPARE(r.orderId, QStringLiteral("o"));
    m->addOrder("kept", "p", 2, UserCentreSession::userId, 12);
    QCOMPARE(m->getSameGroupOrders({1, "o", 11}).size(), 2);
    QVERIFY(log.contains(QStringLiteral("无法在数据库中保存order信息")));
    // A reload the store cannot answer keeps them too.
    m->reloadOrderGroups(UserCentreSession::userId);
    QCOMPARE(m->getSameGroupOrders({2, "p", 12}).size(), 2);
    MRVLogManager::getInstance()->addLog(LogInfo, QStringLiteral("marker"));
    QTRY_VERIFY(userLog.contains(QStringLiteral("1:marker")));
    QCOMPARE(userLog.lines().filter(QStringLiteral("config.db")).size(), 1);
    QCOMPARE(db->dbInit(), 1);
}

void TestOrderGroupManager::aChangedDayIsANewDayWithoutABreak()
{
    // The simulated user centre reads 1 through the break, as a machine asleep through it sees it.
    setStatus("1", "20260105");
    m->pollTradingStatus();
    m->addOrders({MRVDBOrderGroup{0, "X", "1", 7, UserCentreSession::userId, 0, 101},
                  MRVDBOrderGroup{0, "X", "1", 8, UserCentreSession::userId, 0, 101}});
    QCOMPARE(m->getSameGroupOrders({7, "1", 101}).size(), 2);
    setStatus("1", "20260106");
    m->pollTradingStatus();
    QCOMPARE(m->getTradingDay(), 20260106);
    QVERIFY(m->getOrderGroups().isEmpty());
    QVERIFY(db->queryOrderGroups(UserCentreSession::userId).isEmpty());
    // The server numbers again from 1: account 7's new order is a batch of its own.
    m->addOrders({MRVDBOrderGroup{0, "Y", "1", 7, UserCentreSession::userId, 0, 101}});
    QCOMPARE(cachedOrders(), QStringList{"1@20260106"});
    QCOMPARE(m->getSameGroupOrders({7, "1", 101}).size(), 1);
    // Look-ups see only the day under way, whatever else a store holds.
    MRVDBOrderGroup old{0, "X", "1", 8, UserCentreSession::userId, 20260105, 101};
    MRVDBOrderGroup later{0, "Z", "1", 8, UserCentreSession::userId, 20260107, 101};
    QVERIFY(db->insertOrderGroup(old) && db->insertOrderGroup(later));
    m->reloadOrderGroups(UserCentreSession::userId);
    QVERIFY(m->getSameGroupOrders({8, "1", 101}).isEmpty());
    QCOMPARE(m->getSameGroupOrders("1").size(), 1);
}

void TestOrderGroupManager::membershipOutlivesAStoreThatFails_data()
{
    QTest::addColumn<QByteArray>("content"); // of config.db; "dir": a folder of that name
    QTest::addColumn<int>("opened");
    QTest::newRow("good") << QByteArray() << 1;
    QTest::newRow("damaged") << QByteArray("not a database, not at all; this file was cut by a full disk") << 0;
    QTest::newRow("folder") << QByteArray("dir") << 0;
}

void TestOrderGroupManager::membershipOutlivesAStoreThatFails()
{
    QFETCH(QByteArray, content);
    QFETCH(int, opened);
    TestWorkspace store;
    if (content == "dir") {
        QVERIFY(QDir(store.path()).mkdir(QStringLiteral("config.db")));
    } else if (!content.isEmpty()) {
        QFile file(store.filePath(QStringLiteral("config.db")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    UserLogRecorder userLog;
    QCOMPARE(db->dbInit(), opened);
    m->login(UserCentreSession::userId);
    setStatus("1", "20260105");
    m->pollTradingStatus();
    // Rows of its own: rows kept in memory by an earlier case are still there.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    m->addOrders({MRVDBOrderGroup{0, tag, tag + "1", 7, UserCentreSession::userId, 0, 11},
                  MRVDBOrderGroup{0, tag, tag + "4", 8, UserCentreSession::userId, 0, 11}});
    QCOMPARE(m->getSameGroupOrders({8, tag + "4", 11}).size(), 2);
    MRVLogManager::getInstance()->addLog(LogInfo, QStringLiteral("marker"));
    QTRY_VERIFY(userLog.contains(QStringLiteral("1:marker")));
    QCOMPARE(userLog.lines().filter(QStringLiteral("config.db")).size(), opened ? 0 : 1);
    // The next day leaves nothing of them for the later cases.
    setStatus("1", "20260106");
    m->pollTradingStatus();
    QVERIFY(m->getSameGroupOrders({8, tag + "4", 11}).isEmpty());
}

void TestOrderGroupManager::batchOfOneTurnAndGroupsByAccount()
{
    // Order ids repeat across accounts: the group of account 7's order "1" is batch X only.
    auto row = [](const char *group, const char *order, qint64 account, int customNo = 11) {
        MRVDBOrderGroup r;
        r.orderGroupId = QLatin1String(group);
        r.orderId = QLatin1String(order);
        r.accountId = account;
        r.userId = UserCentreSession::userId;
        r.customNo = customNo;
        return r;
    };
    const QList<MRVDBOrderGroup> stored =
        m->addOrders({row("X", "1", 7), row("X", "1", 8), row("Y", "1", 9), row("Y", "2", 7)});
    QCOMPARE(stored.size(), 4);
    QVERIFY(stored.at(3).id > stored.at(0).id);
    QCOMPARE(db->queryOrderGroups(UserCentreSession::userId).size(), 4);
    auto members = [this](qint64 account, const QString &orderId, int customNo = 11) {
        QStringList out;
        for (const MRVDBOrderGroup &r : m->getSameGroupOrders({account, orderId, customNo}))
            out << QStringLiteral("%1:%2@%3").arg(r.orderGroupId, r.orderId).arg(r.accountId);
        return out;
    };
    QCOMPARE(members(7, "1"), (QStringList{"X:1@7", "X:1@8"}));
    QCOMPARE(members(9, "1"), (QStringList{"Y:1@9", "Y:2@7"}));
    QVERIFY(members(9, "2").isEmpty());

    // All or nothing on disk: a refused batch stores no row, and is still one batch in memory.
    QSqlDatabase::database().exec("DROP TABLE t_order_group");
    LogCapture log;
    const QList<MRVDBOrderGroup> refused = m->addOrders({row("Z", "5", 1), row("Z", "6", 1)});
    QCOMPARE(refused.size(), 2);
    QCOMPARE(refused.at(0).id + refused.at(1).id, qint64(0));
    QCOMPARE(m->getSameGroupOrders({1, "5", 11}).size(), 2);
    QVERIFY(log.contains(QStringLiteral("无法在数据库中保存order信息")));
    QCOMPARE(db->dbInit(), 1);
}

void TestOrderGroupManager::anIdTheServerGivesAgainKeepsToItsBatch()
{
    setStatus("1", "20260105");
    m->pollTradingStatus();
    auto row = [](const char *group, const char *order, qint64 account, int customNo) {
        return MRVDBOrderGroup{0, QLatin1String(group), QLatin1String(order), account, UserCentreSession::userId, 0,
                               customNo};
    };
    // A send to accounts 7 and 8; the server numbers again from 1; a send to 7 and 9. A row of a
    // file written before numbers were kept (0) names no order.
    m->addOrders({row("X", "1", 7, 101), row("X", "1", 8, 101)});
    m->addOrderLater(row("Y", "1", 7, 202));
    m->addOrderLater(row("Y", "1", 9, 202));
    MRVDBOrderGroup legacy = row("L", "1", 7, 0);
    MRVDBOrderGroup legacyMember = row("L", "1", 9, 0);
    QVERIFY(db->insertOrderGroup(legacy) && db->insertOrderGroup(legacyMember));
    auto batch = [this](qint64 account, const QString &orderId, int customNo) {
        QStringList out;
        for (const MRVOrderGroupKey &k : m->sameBatch({account, orderId, customNo}))
            out << QStringLiteral("%1@%2#%3").arg(k.orderId).arg(k.accountId).arg(k.customNo);
        out.sort();
        return out;
    };
    // The queued rows count at once, and the stored ones after a reload.
    QCOMPARE(batch(7, "1", 202), (QStringList{"1@7#202", "1@9#202"}));
    QCOMPARE(batch(7, "1", 101), (QStringList{"1@7#101", "1@8#101"}));
    m->reloadOrderGroups(UserCentreSession::userId);
    QCOMPARE(batch(9, "1", 202), (QStringList{"1@7#202", "1@9#202"}));
    // An order sent elsewhere, or one the rows know without its number: that order alone.
    QCOMPARE(batch(7, "1", 0), QStringList{"1@7#0"});
    QCOMPARE(batch(8, "1", 303), QStringList{"1@8#303"});
}

void TestOrderGroupManager::timerPolls()
{
    setStatus("1", "20260107");
    m->setPollIntervalMs(20);
    QTRY_VERIFY(m->isTradingStarted());
    QCOMPARE(m->getTradingDay(), 20260107);
    m->setPollIntervalMs(MRVOrderGroupManager::defaultPollIntervalMs);
}

QTEST_GUILESS_MAIN(TestOrderGroupManager)
#include "tst_ordergroupmanager.moc"
