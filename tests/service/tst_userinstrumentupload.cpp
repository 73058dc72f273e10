#include "service/mrvuserinstrumentmanager.h"
#include "service/mrvusermanager.h"
#include "service/mrvusersettingmanager.h"
#include "manager/usercentresession.h"
#include "manager/userlogrecorder.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"
#include "rest/mrvhttpusercenterinstrument.h"

#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <memory>

// The favourites manager in the user-centre mode against the simulated user centre, whose fixture
// gives the demo user rb2410 (group 1), IF2403 (group 2) and m2409 (group 1, not valid).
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
    void failedUploadIsKeptWithItsLogLine();
    void changesStayWithTheirUser();
    void logoutDuringAnUploadStopsTheRun();
    void aLogoutSendsTheQueueAndTheNextLoginHasItOnce();
    void changesJournalledBeforeAKillGoUpAtTheSameUsersNextLogin();
    void journalHoldsTheChangesOfARunUnderWay();
    void aLoginTakenOverElsewhereKeepsItsChangesQueued();
    void changesTheUserCentreChangedSinceWaitForTheTrader_data();
    void changesTheUserCentreChangedSinceWaitForTheTrader();
    // Last: its worker thread runs on, and would run the queue of the cases that call the worker's
    // step themselves.
    void workerUploadsOnItsOwnThread();

private:
    // The user's favourites on the simulator, "id/group" in row order.
    QStringList stored();
    void loadFromServer();
    // Logs the user in anew, with a fresh token, and loads the user's list into the manager as the
    // login does.
    void logInAs(MRVUserInstrumentManager *manager, qint64 userId, const QString &userName);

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
    m->discardPendingOperations();
    loadFromServer();
    MRVUserManager::instance()->emitCustomLogin(MultipleAccountLogin);
    session->server.clearRequestLog();
}

void TestUserInstrumentUpload::cleanup()
{
    MRVUserManager::instance()->emitCustomLogout(MultipleAccountLogin);
    m->clear();
    m->discardPendingOperations();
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

void TestUserInstrumentUpload::logInAs(MRVUserInstrumentManager *manager, qint64 userId, const QString &userName)
{
    MRVUserManager *users = MRVUserManager::instance();
    users->logout();
    users->emitCustomLogout(MultipleAccountLogin);
    manager->clear();
    const sim::UserCentreServer::TokenPair tokens = session->server.issueTokens(userId, userName);
    users->login(userId, userName, tokens.token, tokens.refreshToken);
    session->token = tokens.token;
    const MRVHttpUserInstrumentResult r = MRVHttpUserCenter::getUserInstrument(QString::number(userId), tokens.token);
    QVERIFY(r.isSuccess());
    manager->setUserInstruments(r.instruments);
    users->emitCustomLogin(MultipleAccountLogin);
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
    QCOMPARE(typed.instruments[1].instrumentId, QStringLiteral("IF2403"));
}

void TestUserInstrumentUpload::queuedChangesMerge_data()
{
    // Changes of one period as "+id:group" and "-id"; the requests one run sends; the stored list after.
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("after");
    const QStringList seeded = {"rb2410/1", "IF2403/2", "m2409/1"};
    const QString post = QStringLiteral("POST userinstrument/addList");
    auto del = [](const QString &id) { return QStringLiteral("DELETE userinstrument/deleteByInstrumentID?instrumentId=%1&userId=1").arg(id); };

    QTest::newRow("adds batched, removal after") << QStringList{"+A:2", "+B:1", "-rb2410"} << QStringList{post, del("rb2410")}
                                                 << QStringList{"IF2403/2", "m2409/1", "A/2", "B/1"};
    QTest::newRow("add then remove") << QStringList{"+A:2", "-A"} << QStringList{} << seeded;
    QTest::newRow("remove then add back") << QStringList{"-rb2410", "+rb2410:1"} << QStringList{} << seeded;
    QTest::newRow("add, remove, add elsewhere") << QStringList{"+C:1", "-C", "+C:3"} << QStringList{post}
                                                << QStringList{"rb2410/1", "IF2403/2", "m2409/1", "C/3"};
    QTest::newRow("remove, add, remove") << QStringList{"-IF2403", "+IF2403:2", "-IF2403"} << QStringList{del("IF2403")}
                                         << QStringList{"rb2410/1", "m2409/1"};
    // Moved to another group: the old row goes first, then the new one is added.
    QTest::newRow("remove then add in another group") << QStringList{"-IF2403", "+IF2403:4"}
                                                      << QStringList{del("IF2403"), post}
                                                      << QStringList{"rb2410/1", "m2409/1", "IF2403/4"};
    QTest::newRow("special characters") << QStringList{"+a&b=c#d:1", "-a&b=c#d", "+x+y%20:2"} << QStringList{post}
                                        << QStringList{"rb2410/1", "IF2403/2", "m2409/1", "x+y%20/2"};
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

void TestUserInstrumentUpload::failedUploadIsKeptWithItsLogLine()
{
    sim::UserCentreFault notFound(sim::UserCentreFault::Status);
    notFound.status = 404;
    session->server.setFault(QStringLiteral("userinstrument/addList"), notFound);
    session->server.setFault(QStringLiteral("userinstrument/deleteByInstrumentID"), notFound);
    QVERIFY(m->addUserInstrument("A", 2));
    QVERIFY(m->removeUserInstrument("rb2410"));

    LogCapture log;
    const QString addLine = QStringLiteral("用户demo无法插入自选合约, 服务器端发生错误,错误码404，该修改已保留，稍后重试");
    const QString removeLine = QStringLiteral("用户demo无法删除自选合约, 服务器端发生错误,错误码404，该修改已保留，稍后重试");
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
    // Said once, kept for good.
    m->refreshTimeoutSlot();
    QCOMPARE(log.count(addLine), 1);
    QCOMPARE(log.count(removeLine), 1);
    QCOMPARE(m->getPendingOperations().size(), 3);

    // Once the server answers again every change arrives.
    session->server.clearFaults();
    m->refreshTimeoutSlot();
    QVERIFY(m->getPendingOperations().isEmpty());
    QCOMPARE(stored(), (QStringList{"IF2403/2", "m2409/1", "A/2", "B/1"}));
}

void TestUserInstrumentUpload::workerUploadsOnItsOwnThread()
{
    m->startRefreshThread(20);
    QVERIFY(m->addUserInstrument("W", 3));
    QTRY_COMPARE_WITH_TIMEOUT(stored().value(3), QStringLiteral("W/3"), 10000);
    QTRY_VERIFY(m->getPendingOperations().isEmpty());
}

void TestUserInstrumentUpload::changesStayWithTheirUser()
{
    // demo's add fails and waits for its retry; demo logs out and trader2 logs in before the next run.
    session->server.setFault(QStringLiteral("userinstrument/addList"), sim::UserCentreFault::Status);
    QVERIFY(m->addUserInstrument("A", 2));
    m->refreshTimeoutSlot();
    QCOMPARE(m->getPendingOperations().size(), 1);
    session->server.clearFaults();
    MRVUserManager *users = MRVUserManager::instance();
    users->logout();
    MRVUserManager::instance()->emitCustomLogout(MultipleAccountLogin);
    const sim::UserCentreServer::TokenPair tokens = session->server.issueTokens(2, QStringLiteral("trader2"));
    users->login(2, QStringLiteral("trader2"), tokens.token, tokens.refreshToken);
    users->emitCustomLogin(MultipleAccountLogin);
    session->server.clearRequestLog();

    // trader2's own change goes out; demo's stays queued for demo, on neither list yet.
    QVERIFY(m->addUserInstrument("T", 1));
    m->refreshTimeoutSlot();
    QCOMPARE(m->getPendingOperations().size(), 1);
    QCOMPARE(m->getPendingOperations().at(0).userId, qint64(1));
    QCOMPARE(session->select(QStringLiteral("SELECT instrumentId FROM uc_user_instrument WHERE userId = 2 ORDER BY id")),
             (QStringList{"au2406", "T"}));
    QVERIFY(!stored().contains(QStringLiteral("A/2")));

    // demo's next login sends it.
    users->logout();
    users->emitCustomLogout(MultipleAccountLogin);
    const sim::UserCentreServer::TokenPair demo = session->server.issueTokens(1, QStringLiteral("demo"));
    users->login(1, QStringLiteral("demo"), demo.token, demo.refreshToken);
    users->emitCustomLogin(MultipleAccountLogin);
    m->refreshTimeoutSlot();
    QVERIFY(m->getPendingOperations().isEmpty());
    QVERIFY(stored().contains(QStringLiteral("A/2")));
}

void TestUserInstrumentUpload::logoutDuringAnUploadStopsTheRun()
{
    // The batch of adds is slow to answer; demo logs out and trader2 logs in while it runs.
    sim::UserCentreFault slow(sim::UserCentreFault::Delay);
    slow.delayMs = 300;
    session->server.setFault(QStringLiteral("userinstrument/addList"), slow);
    QVERIFY(m->addUserInstrument("A", 2));
    QVERIFY(m->removeUserInstrument("rb2410"));
    std::unique_ptr<QThread> run(QThread::create([this] { m->refreshTimeoutSlot(); }));
    run->start();
    MRVUserManager *users = MRVUserManager::instance();
    users->logout();
    users->emitCustomLogout(MultipleAccountLogin);
    const sim::UserCentreServer::TokenPair tokens = session->server.issueTokens(2, QStringLiteral("trader2"));
    users->login(2, QStringLiteral("trader2"), tokens.token, tokens.refreshToken);
    users->emitCustomLogin(MultipleAccountLogin);
    QVERIFY(run->wait(10000));

    // The removal after the switch is not sent to trader2 but waits for demo; trader2's list is untouched.
    QVERIFY(session->requests(QStringLiteral("userinstrument/deleteByInstrumentID")).isEmpty());
    bool removalKept = false;
    for (const auto &op : m->getPendingOperations()) {
        QCOMPARE(op.userId, qint64(1));
        removalKept = removalKept || (op.instrumentId == QStringLiteral("rb2410") && op.type == 1);
    }
    QVERIFY(removalKept);
    QCOMPARE(session->select(QStringLiteral("SELECT instrumentId FROM uc_user_instrument WHERE userId = 2 ORDER BY id")),
             QStringList{"au2406"});
}

// What the user changed reaches the user centre at a logout right after the change, and the next
// login shows it once; a favourite added before that login is merged and stored, also once.
void TestUserInstrumentUpload::aLogoutSendsTheQueueAndTheNextLoginHasItOnce()
{
    MRVUserManager *users = MRVUserManager::instance();
    const auto logout = [this, users] {
        m->flushPendingOperations(); // as the logout does while the login is still valid
        users->logout();
        users->emitCustomLogout(MultipleAccountLogin);
        m->clear();
    };
    const auto login = [this, users] {
        const sim::UserCentreServer::TokenPair tokens = session->server.issueTokens(1, QStringLiteral("demo"));
        users->login(1, QStringLiteral("demo"), tokens.token, tokens.refreshToken);
        session->token = tokens.token;
        loadFromServer();
        users->emitCustomLogin(MultipleAccountLogin);
    };
    const auto count = [this](const QString &id) {
        int n = 0;
        for (const auto &i : m->getUserInstruments())
            n += i.instrumentId == id ? 1 : 0;
        return n;
    };

    QVERIFY(m->addUserInstrument("N", 2));
    logout();
    QVERIFY(stored().contains(QStringLiteral("N/2")));
    // Logged out, the user adds one already stored and a new one, then logs in.
    QVERIFY(m->addUserInstrument("N", 2));
    QVERIFY(m->addUserInstrument("Z", 3));
    login();
    QCOMPARE(count(QStringLiteral("N")), 1);
    QCOMPARE(count(QStringLiteral("Z")), 1);
    m->refreshTimeoutSlot();
    QCOMPARE(stored().count(QStringLiteral("Z/3")), 1);
    // Still there, once each, at the login after.
    logout();
    login();
    QCOMPARE(count(QStringLiteral("N")), 1);
    QCOMPARE(count(QStringLiteral("Z")), 1);
    QCOMPARE(stored().count(QStringLiteral("N/2")), 1);
}

// A run killed within the upload period loses no change: the same user's next login shows the changes
// and sends them; another user's login in between neither shows nor sends them.
void TestUserInstrumentUpload::changesJournalledBeforeAKillGoUpAtTheSameUsersNextLogin()
{
    const QStringList seeded = stored();
    const auto ids = [](const MRVUserInstrumentManager &manager) {
        QStringList out;
        for (const auto &i : manager.getUserInstruments())
            out << QStringLiteral("%1/%2").arg(i.instrumentId).arg(i.groupId);
        return out;
    };
    MRVUserSettingManager *settings = MRVUserSettingManager::instance();
    const auto journalled = [settings](const QString &user) {
        return settings->getPendingChanges(user, MRVUserSettingManager::PendingQueue::Favourites);
    };
    {
        // The killed run: its worker's period never came, and nothing flushed the queue.
        MRVUserInstrumentManager killed;
        logInAs(&killed, 1, QStringLiteral("demo"));
        killed.startRefreshThread(24 * 3600 * 1000);
        QVERIFY(killed.addUserInstrument("K", 2));
        QVERIFY(killed.removeUserInstrument("rb2410"));
        QVERIFY(killed.removeUserInstrument("IF2403"));
        QVERIFY(killed.addUserInstrument("IF2403", 4));
    }
    QCOMPARE(stored(), seeded);

    // The next run: trader2 logs in first, then demo.
    MRVUserInstrumentManager next;
    session->server.clearRequestLog();
    logInAs(&next, 2, QStringLiteral("trader2"));
    QCOMPARE(ids(next), QStringList{"au2406/3"});
    next.refreshTimeoutSlot();
    QVERIFY(session->requests(QStringLiteral("userinstrument/addList")).isEmpty());
    QVERIFY(session->requests(QStringLiteral("userinstrument/deleteByInstrumentID")).isEmpty());
    QCOMPARE(session->select(QStringLiteral("SELECT instrumentId FROM uc_user_instrument WHERE userId = 2 ORDER BY id")),
             QStringList{"au2406"});
    QCOMPARE(journalled(QStringLiteral("demo")).size(), 4);

    UserLogRecorder userLog;
    logInAs(&next, 1, QStringLiteral("demo"));
    const QStringList changed = {"m2409/1", "K/2", "IF2403/4"};
    QCOMPARE(ids(next), changed);
    QTRY_VERIFY(userLog.contains(QStringLiteral("1:用户demo上次未能保存到用户中心的自选合约修改现在上传：K,rb2410,IF2403")));
    next.refreshTimeoutSlot();
    QCOMPARE(stored(), changed);
    QVERIFY(next.getPendingOperations().isEmpty());
    QVERIFY(journalled(QStringLiteral("demo")).isEmpty());
    // Sent once: the login after has the list from the user centre alone.
    logInAs(&next, 1, QStringLiteral("demo"));
    QCOMPARE(ids(next), changed);
    QVERIFY(next.getPendingOperations().isEmpty());
}

// A change the worker has taken but the user centre has not stored yet stays in the journal beside
// those made meanwhile, and leaves it once stored.
void TestUserInstrumentUpload::journalHoldsTheChangesOfARunUnderWay()
{
    const auto journalled = [] {
        return MRVUserSettingManager::instance()->getPendingChanges(QStringLiteral("demo"),
                                                                    MRVUserSettingManager::PendingQueue::Favourites);
    };
    session->server.setFault(QStringLiteral("userinstrument/addList"), sim::UserCentreFault::Hold);
    QVERIFY(m->addUserInstrument("A", 2));
    std::unique_ptr<QThread> run(QThread::create([this] { m->refreshTimeoutSlot(); }));
    run->start();
    // A failed check leaves no run behind.
    const auto ended = qScopeGuard([&] {
        session->server.releaseHeld();
        run->wait(10000);
    });
    QTRY_COMPARE(session->server.heldRequests(), 1);
    QVERIFY(m->addUserInstrument("B", 1));
    QCOMPARE(journalled(), (QStringList{"b0:2:1:-1:A", "b0:1:1:-1:B"}));

    session->server.releaseHeld();
    QVERIFY(run->wait(10000));
    QTRY_COMPARE(journalled(), QStringList{"b0:1:1:-1:B"});
    session->server.clearFaults();
    m->refreshTimeoutSlot();
    QVERIFY(journalled().isEmpty());
    QCOMPARE(stored().mid(3), (QStringList{"A/2", "B/1"}));
}

// A second login of the same user elsewhere ends this login: once that is known the uploads rest
// (each would be refused) and the change waits, queued, for the next login, which sends it.
void TestUserInstrumentUpload::aLoginTakenOverElsewhereKeepsItsChangesQueued()
{
    MRVUserManager *users = MRVUserManager::instance();
    logInAs(m, 1, QStringLiteral("demo"));
    users->stopRefreshTimer();
    QVERIFY(!session->server.issueTokens(1, QStringLiteral("demo")).token.isEmpty());
    QVERIFY(m->addUserInstrument("T", 2));
    m->refreshTimeoutSlot();
    QTRY_VERIFY(users->isLoginTakenOver());
    const int sent = session->requests(QStringLiteral("userinstrument/addList")).size();
    m->refreshTimeoutSlot();
    m->refreshTimeoutSlot();
    QCOMPARE(session->requests(QStringLiteral("userinstrument/addList")).size(), sent);
    QCOMPARE(m->getPendingOperations().size(), 1);

    logInAs(m, 1, QStringLiteral("demo"));
    m->refreshTimeoutSlot();
    QVERIFY(m->getPendingOperations().isEmpty());
    QCOMPARE(stored().count(QStringLiteral("T/2")), 1);
}

void TestUserInstrumentUpload::changesTheUserCentreChangedSinceWaitForTheTrader_data()
{
    QTest::addColumn<bool>("keepMine");
    QTest::newRow("the user centre's") << false;
    QTest::newRow("this terminal's") << true;
}

// A change journalled by a run that never stored it keeps the state it was made against. Where
// another terminal of the user changed that favourite since, the next login holds the change (still
// journalled, not sent) until the trader chooses; the others go up as before.
void TestUserInstrumentUpload::changesTheUserCentreChangedSinceWaitForTheTrader()
{
    QFETCH(bool, keepMine);
    const auto ids = [](const MRVUserInstrumentManager &manager) {
        QStringList out;
        for (const auto &i : manager.getUserInstruments())
            out << QStringLiteral("%1/%2").arg(i.instrumentId).arg(i.groupId);
        return out;
    };
    const auto journalled = [] {
        return MRVUserSettingManager::instance()->getPendingChanges(QStringLiteral("demo"),
                                                                    MRVUserSettingManager::PendingQueue::Favourites);
    };
    {
        MRVUserInstrumentManager killed;
        logInAs(&killed, 1, QStringLiteral("demo"));
        killed.startRefreshThread(24 * 3600 * 1000);
        QVERIFY(killed.removeUserInstrument("rb2410"));
        QVERIFY(killed.removeUserInstrument("IF2403"));
        QVERIFY(killed.addUserInstrument("IF2403", 4));
        QVERIFY(killed.addUserInstrument("K", 2));
    }
    // The other terminal moves rb2410 to group 3 and adds K to group 5; IF2403 it leaves.
    const QString other = session->server.issueTokens(1, QStringLiteral("demo")).token;
    QVERIFY(MRVHttpUserCenter::deleteUserInstrumentByInstrumentId(QStringLiteral("rb2410"), 1, other).isSuccess());
    QVERIFY(MRVHttpUserCenter::addUserInstrumentList({{QStringLiteral("rb2410"), 3}, {QStringLiteral("K"), 5}}, other, 1)
                .isSuccess());

    MRVUserInstrumentManager next;
    logInAs(&next, 1, QStringLiteral("demo"));
    const QList<MRVUserInstrumentManager::HeldChange> held = next.heldChanges();
    QCOMPARE(held.size(), 2);
    QCOMPARE(held.at(0).instrumentId, QStringLiteral("rb2410"));
    QCOMPARE(held.at(0).stored, 3);
    QCOMPARE(held.at(0).mine, int(MRVUserInstrumentManager::notAFavourite));
    QCOMPARE(held.at(1).instrumentId, QStringLiteral("K"));
    QCOMPARE(held.at(1).stored, 5);
    QCOMPARE(held.at(1).mine, 2);
    // Shown and stored as the user centre has them; the unchanged one goes up.
    QCOMPARE(ids(next), (QStringList{"m2409/1", "rb2410/3", "K/5", "IF2403/4"}));
    next.refreshTimeoutSlot();
    QCOMPARE(stored(), (QStringList{"m2409/1", "rb2410/3", "K/5", "IF2403/4"}));
    QCOMPARE(journalled().size(), 2);

    next.resolveHeldChanges(keepMine);
    QVERIFY(next.heldChanges().isEmpty());
    next.refreshTimeoutSlot();
    const QStringList after = keepMine ? QStringList{"m2409/1", "IF2403/4", "K/2"}
                                       : QStringList{"m2409/1", "rb2410/3", "K/5", "IF2403/4"};
    QCOMPARE(stored(), after);
    QCOMPARE(ids(next).size(), after.size());
    for (const QString &id : after)
        QVERIFY2(ids(next).contains(id), qPrintable(ids(next).join(',')));
    QVERIFY(journalled().isEmpty());
    QVERIFY(next.getPendingOperations().isEmpty());
}

QTEST_GUILESS_MAIN(TestUserInstrumentUpload)
#include "tst_userinstrumentupload.moc"
