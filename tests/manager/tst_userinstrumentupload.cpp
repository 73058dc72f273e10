#include "manager/mrvuserinstrumentmanager.h"
#include "manager/mrvusermanager.h"
#include "manager/usercentresession.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "util/mrvhttpusercenterinstrument.h"

#include <QtTest>

// The favourites manager in the user-centre mode against the simulated user centre, whose fixture
// gives the demo user rb2110 (group 1), IF2109 (group 2) and m2201 (group 1, not valid).
class TestUserInstrumentUpload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void loadReadsTheStoredFavourites();
    void queuedChangesMerge_data();
    void queuedChangesMerge();
    void failedUploadIsRetriedThenDroppedWithItsLogLine();
    void workerUploadsOnItsOwnThread();

private:
    // The user's favourites on the simulator, "id/group" in row order.
    QStringList stored();
    void loadFromServer();

    TestWorkspace *ws = nullptr;
    UserCentreSession *session = nullptr;
    MRVUserInstrumentManager *m = nullptr;
};

void TestUserInstrumentUpload::initTestCase()
{
    ws = new TestWorkspace;
    m = MRVUserInstrumentManager::instance();
}

void TestUserInstrumentUpload::cleanupTestCase()
{
    delete ws;
}

void TestUserInstrumentUpload::init()
{
    session = new UserCentreSession;
    QVERIFY(session->started);
    m->clear();
    loadFromServer();
    MRVUserManager::instance()->emitCustomLogin(MultipleAccountLogin);
    session->server.clearRequestLog();
}

void TestUserInstrumentUpload::cleanup()
{
    MRVUserManager::instance()->emitCustomLogout(MultipleAccountLogin);
    m->clear();
    delete session;
    session = nullptr;
}

QStringList TestUserInstrumentUpload::stored()
{
    return session->select(QStringLiteral(
        "SELECT instrumentId || '/' || groupId FROM uc_user_instrument WHERE userId = 1 ORDER BY id"));
}

void TestUserInstrumentUpload::loadFromServer()
{
    const MRVHttpUserInstrumentResult r = MRVHttpUserCenter::getUserInstrument(QStringLiteral("1"), session->token);
    QVERIFY(r.isSuccess());
    m->setUserInstruments(r.instruments);
}

void TestUserInstrumentUpload::loadReadsTheStoredFavourites()
{
    QCOMPARE(m->getUserInstruments().size(), 3);
    QCOMPARE(m->getUserInstrumentsByGroup(1).size(), 2); // a row that is not valid loads like any other

    // Another user's list is refused; the favourites stay as they are.
    const MRVHttpUserInstrumentResult other = MRVHttpUserCenter::getUserInstrument(QStringLiteral("2"), session->token);
    QVERIFY(!other.isSuccess());
    QVERIFY(other.instruments.isEmpty());

    // Numbers sent as texts: the group is read as a whole number only, the id as any integer.
    session->server.setFault(QStringLiteral("userinstrument/getUserInstrument"), sim::UserCentreFault::WrongTypes);
    const MRVHttpUserInstrumentResult typed = MRVHttpUserCenter::getUserInstrument(QStringLiteral("1"), session->token);
    QVERIFY(typed.isSuccess());
    QCOMPARE(typed.instruments.size(), 3);
    QCOMPARE(typed.instruments[1].id, qint64(2));
    QCOMPARE(typed.instruments[1].groupId, 0);
    QCOMPARE(typed.instruments[1].instrumentId, QStringLiteral("IF2109"));
}

void TestUserInstrumentUpload::queuedChangesMerge_data()
{
    // Changes of one period as "+id:group" and "-id"; the requests one run sends; the stored list after.
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("after");
    const QStringList seeded = {"rb2110/1", "IF2109/2", "m2201/1"};
    const QString post = QStringLiteral("POST userinstrument/addList");
    auto del = [](const QString &id) { return QStringLiteral("DELETE userinstrument/deleteByInstrumentID?instrumentId=%1&userId=1").arg(id); };

    QTest::newRow("adds batched, removal after") << QStringList{"+A:2", "+B:1", "-rb2110"} << QStringList{post, del("rb2110")}
                                                 << QStringList{"IF2109/2", "m2201/1", "A/2", "B/1"};
    QTest::newRow("add then remove") << QStringList{"+A:2", "-A"} << QStringList{} << seeded;
    QTest::newRow("remove then add back") << QStringList{"-rb2110", "+rb2110:1"} << QStringList{} << seeded;
    QTest::newRow("add, remove, add elsewhere") << QStringList{"+C:1", "-C", "+C:3"} << QStringList{post}
                                                << QStringList{"rb2110/1", "IF2109/2", "m2201/1", "C/3"};
    QTest::newRow("remove, add, remove") << QStringList{"-IF2109", "+IF2109:2", "-IF2109"} << QStringList{del("IF2109")}
                                         << QStringList{"rb2110/1", "m2201/1"};
    // Moved to another group: the old row goes first, then the new one is added.
    QTest::newRow("remove then add in another group") << QStringList{"-IF2109", "+IF2109:4"}
                                                      << QStringList{del("IF2109"), post}
                                                      << QStringList{"rb2110/1", "m2201/1", "IF2109/4"};
    QTest::newRow("special characters") << QStringList{"+a&b=c#d:1", "-a&b=c#d", "+x+y%20:2"} << QStringList{post}
                                        << QStringList{"rb2110/1", "IF2109/2", "m2201/1", "x+y%20/2"};
}

void TestUserInstrumentUpload::queuedChangesMerge()
{
    QFETCH(QStringList, changes);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, after);
    for (const QString &c : changes) {
        if (c.startsWith('+')) {
            const int colon = c.lastIndexOf(':');
            QVERIFY(m->addUserInstrument(c.mid(1, colon - 1), c.mid(colon + 1).toInt()));
        } else {
            QVERIFY(m->removeUserInstrument(c.mid(1)));
        }
    }
    m->refreshTimeoutSlot();
    QCOMPARE(session->requests(QStringLiteral("userinstrument/")), requests);
    QCOMPARE(stored(), after);
    QVERIFY(m->getPendingOperations().isEmpty());
    // A second run has nothing to send.
    m->refreshTimeoutSlot();
    QCOMPARE(session->requests(QStringLiteral("userinstrument/")).size(), requests.size());
}

void TestUserInstrumentUpload::failedUploadIsRetriedThenDroppedWithItsLogLine()
{
    sim::UserCentreFault notFound(sim::UserCentreFault::Status);
    notFound.status = 404;
    session->server.setFault(QStringLiteral("userinstrument/addList"), notFound);
    session->server.setFault(QStringLiteral("userinstrument/deleteByInstrumentID"), notFound);
    QVERIFY(m->addUserInstrument("A", 2));
    QVERIFY(m->removeUserInstrument("rb2110"));

    LogCapture log;
    const QString addLine = QStringLiteral("用户demo无法插入自选合约, 服务器端发生错误,错误码404");
    const QString removeLine = QStringLiteral("用户demo无法删除自选合约, 服务器端发生错误,错误码404");
    for (int run = 1; run < MRVUserInstrumentManager::maxUploadAttempts; ++run) {
        m->refreshTimeoutSlot();
        QCOMPARE(m->getPendingOperations().size(), 2);
        QCOMPARE(log.count(addLine), 0);
    }
    // A change made meanwhile stays behind the retried ones and goes out with them.
    QVERIFY(m->addUserInstrument("B", 1));
    m->refreshTimeoutSlot();
    QCOMPARE(log.count(addLine), 1);
    QCOMPARE(log.count(removeLine), 1);
    const auto pending = m->getPendingOperations();
    QCOMPARE(pending.size(), 1);
    QCOMPARE(pending[0].instrumentId, QStringLiteral("B"));
    QCOMPARE(session->requests(QStringLiteral("userinstrument/addList")).size(), MRVUserInstrumentManager::maxUploadAttempts);

    // Once the server answers again the newer change arrives; the dropped ones never do.
    session->server.clearFaults();
    m->refreshTimeoutSlot();
    QCOMPARE(stored(), (QStringList{"rb2110/1", "IF2109/2", "m2201/1", "B/1"}));
}

void TestUserInstrumentUpload::workerUploadsOnItsOwnThread()
{
    m->startRefreshThread(20);
    QVERIFY(m->addUserInstrument("W", 3));
    QTRY_COMPARE_WITH_TIMEOUT(stored().value(3), QStringLiteral("W/3"), 10000);
    QTRY_VERIFY(m->getPendingOperations().isEmpty());
}

QTEST_GUILESS_MAIN(TestUserInstrumentUpload)
#include "tst_userinstrumentupload.moc"
