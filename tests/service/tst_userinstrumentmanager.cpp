/*
 * Checks the favourites manager without a server: what it tells its listeners, how it keeps each
 * instrument once, and where a change goes in each login state. A change made in single-account
 * mode goes to a local ini file, one made in user-centre mode joins a queue of pending operations,
 * and one made while logged out stays in memory until a login's list is set. The cases share one
 * manager instance, so init() empties its list and queue, and cleanup() brings it back to the
 * logged-out state.
 */
#include "service/mrvuserinstrumentmanager.h"
#include "service/mrvusermanager.h"
#include "support/logcapture.h"
#include "support/testworkspace.h"

#include <QSettings>
#include <QtTest>

namespace {
// Records what the manager told it, as text lines.
class RecordingListener : public IUserInstrumentListener
{
public:
    void userInstrumentReloaded(MRVUserInstrumentManager *) override { calls << QStringLiteral("reloaded"); }
    void userInstrumentAdded(QString id, int group) override { calls << QStringLiteral("added %1 %2").arg(id).arg(group); }
    void userInstrumentRemoved(QString id) override { calls << QStringLiteral("removed %1").arg(id); }
    QStringList calls;
};

// Flattens a list to "id/group" texts in list order, so one comparison checks ids, groups and
// order together. An empty id in group 1 gives "/1".
QStringList ids(const QList<MRVUserInstrumentManager::UserInstrument> &list)
{
    QStringList out;
    for (const auto &i : list)
        out << QStringLiteral("%1/%2").arg(i.instrumentId).arg(i.groupId);
    return out;
}

MRVHttpUserInstrument record(const QString &id, int group, int valid = 1)
{
    MRVHttpUserInstrument r;
    r.instrumentId = id;
    r.groupId = group;
    r.valid = valid;
    return r;
}
} // namespace

class TestUserInstrumentManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { delete ws; }
    void init();
    void cleanup();
    void duplicatesAndListeners();
    void loadedListHasEachInstrumentOnce();
    void singleAccountModeWritesTheLocalFile();
    void loggedOutChangesLiveInMemoryOnly();
    void userCentreModeQueuesAndTheQueueOutlivesALogout();
    void loginKeepsWhatWasAddedLoggedOut();

private:
    TestWorkspace *ws = nullptr;
    MRVUserInstrumentManager *m = nullptr;
    RecordingListener listener;
};

void TestUserInstrumentManager::initTestCase()
{
    // The local file lies in the working folder of the manager's creation.
    ws = new TestWorkspace;
    // Has to follow the workspace, or the manager would look for its file in another folder.
    m = MRVUserInstrumentManager::instance();
}

void TestUserInstrumentManager::init()
{
    // clear() empties the list but leaves the queue as it is, so the queue needs its own call.
    m->clear();
    m->discardPendingOperations();
    listener.calls.clear();
    // Fails if an earlier case left the listener registered, because a second registration is
    // refused.
    QVERIFY(m->addListener(&listener));
}

void TestUserInstrumentManager::cleanup()
{
    m->removeListener(&listener);
    // The same logout is emitted whatever mode the case used; the check below shows that it also
    // ends a single-account login.
    MRVUserManager::instance()->emitCustomLogout(MultipleAccountLogin);
    QCOMPARE(m->getLoginType(), int(NobodyLoggedIn));
}

void TestUserInstrumentManager::duplicatesAndListeners()
{
    QVERIFY(!m->addListener(&listener));
    RecordingListener second;
    QVERIFY(!m->removeListener(&second));
    QVERIFY(m->addListener(&second));

    QVERIFY(m->addUserInstrument("rb2410", 1));
    // Favourites are told apart by id alone: another group does not make a second entry.
    QVERIFY(!m->addUserInstrument("rb2410", 3));
    QVERIFY(!m->removeUserInstrument("ag2112"));
    QVERIFY(m->containsUserInstrument("rb2410"));
    QVERIFY(!m->containsUserInstrument("RB2110"));
    QVERIFY(m->removeUserInstrument("rb2410"));
    QVERIFY(!m->removeUserInstrument("rb2410"));
    // Refused calls notify nobody, so two adds and three removals leave just these two lines.
    const QStringList expected = {"added rb2410 1", "removed rb2410"};
    QCOMPARE(listener.calls, expected);
    QCOMPARE(second.calls, expected);
    // The manager was given a pointer to this local object, so it must be unregistered before the
    // function returns.
    QVERIFY(m->removeListener(&second));
}

void TestUserInstrumentManager::loadedListHasEachInstrumentOnce()
{
    // The second "a" is dropped and the order of first appearance kept; "b" stays although its
    // valid flag is 0. Listeners get one "reloaded", not a line for each record.
    m->setUserInstruments({record("a", 3), record("b", 1, 0), record("a", 3), record("c", 3)});
    QCOMPARE(listener.calls, QStringList{"reloaded"});
    QCOMPARE(ids(m->getUserInstruments()), (QStringList{"a/3", "b/1", "c/3"}));
    QCOMPARE(ids(m->getUserInstrumentsByGroup(3)), (QStringList{"a/3", "c/3"}));
    QVERIFY(m->getUserInstrumentsByGroup(4).isEmpty());
    // One removal is enough to make "a" disappear, which would fail if the repeated record had
    // been stored.
    QVERIFY(m->removeUserInstrument("a"));
    QCOMPARE(ids(m->getUserInstruments()), (QStringList{"b/1", "c/3"}));
}

void TestUserInstrumentManager::singleAccountModeWritesTheLocalFile()
{
    MRVUserManager::instance()->emitCustomLogin(SingleAccountLogin);
    QCOMPARE(m->getLoginType(), int(SingleAccountLogin));
    QVERIFY(m->addUserInstrument("rb2410", 1));
    QVERIFY(m->addUserInstrument("IF2403", 2));
    QVERIFY(m->addUserInstrument("", 1));
    QCOMPARE(ids(m->getUserInstruments()), (QStringList{"rb2410/1", "IF2403/2", "/1"}));

    QSettings file(ws->filePath("userInstrument.ini"), QSettings::IniFormat);
    // The id is both key and value; the group is not written.
    QCOMPARE(file.value("rb2410").toString(), QStringLiteral("rb2410"));
    // Three favourites but two keys: the one with the empty id is in the list and not in the file.
    QCOMPARE(file.allKeys().size(), 2);
    QCOMPARE(m->loadLocalUserInstruments().size(), 2);
    QVERIFY(m->removeUserInstrument("rb2410"));
    QVERIFY(!file.contains("rb2410"));
    QCOMPARE(m->loadLocalUserInstruments(), QStringList{"IF2403"});
    QVERIFY(m->getPendingOperations().isEmpty());

    // The single-account login loads the file's ids, all in group 0.
    m->clear();
    QList<MRVHttpUserInstrument> loaded;
    for (const QString &id : m->loadLocalUserInstruments())
        loaded << record(id, 0);
    m->setUserInstruments(loaded);
    // IF2403 was added in group 2 and comes back in group 0, since the file holds ids only.
    QCOMPARE(ids(m->getUserInstrumentsByGroup(0)), QStringList{"IF2403/0"});
    m->removeLocalUserInstruments({"IF2403"});
    QVERIFY(m->loadLocalUserInstruments().isEmpty());
}

void TestUserInstrumentManager::loggedOutChangesLiveInMemoryOnly()
{
    QVERIFY(m->addUserInstrument("cu2109", 4));
    QVERIFY(m->removeUserInstrument("cu2109"));
    QVERIFY(m->addUserInstrument("al2109", 4));
    QCOMPARE(listener.calls, (QStringList{"added cu2109 4", "removed cu2109", "added al2109 4"}));
    QVERIFY(m->getPendingOperations().isEmpty());
    // al2109 is still a favourite here, so its absence from the file shows that it was never
    // written, not that it was removed again.
    QVERIFY(!QSettings(ws->filePath("userInstrument.ini"), QSettings::IniFormat).contains("al2109"));
}

void TestUserInstrumentManager::userCentreModeQueuesAndTheQueueOutlivesALogout()
{
    MRVUserManager::instance()->emitCustomLogin(MultipleAccountLogin);
    QVERIFY(m->addUserInstrument("A", 2));
    QVERIFY(m->removeUserInstrument("A"));
    QVERIFY(m->addUserInstrument("B", 1));
    const auto pending = m->getPendingOperations();
    // The queue does not cancel out the add and removal of A when they are made; both stay, in
    // order, ahead of B.
    QCOMPARE(pending.size(), 3);
    QCOMPARE(pending[1].type, int(MRVUserInstrumentManager::UserInstrumentOperation::Remove));
    QCOMPARE(pending[1].groupId, 2); // the removal remembers the group the favourite had

    // A logout between the change and the worker's run: nothing is sent, and the changes wait
    // for their user's next login.
    LogCapture log;
    MRVUserManager::instance()->emitCustomLogout(MultipleAccountLogin);
    // Runs the worker's step directly on the test's thread, so the outcome does not depend on
    // timing.
    m->refreshTimeoutSlot();
    QCOMPARE(m->getPendingOperations().size(), 3);
    QVERIFY(log.lines().isEmpty());
    m->clear();
    QVERIFY(m->getUserInstruments().isEmpty());
    // Emptying the list does not touch the queue; only discardPendingOperations() drops the
    // changes.
    QCOMPARE(m->getPendingOperations().size(), 3);
    m->discardPendingOperations();
    QVERIFY(m->getPendingOperations().isEmpty());
}

// Favourites added while nobody is logged in are merged into the login's list, each once, and kept
// where that login keeps favourites.
void TestUserInstrumentManager::loginKeepsWhatWasAddedLoggedOut()
{
    QVERIFY(m->addUserInstrument("a", 2));
    QVERIFY(m->addUserInstrument("n", 4));
    // "a" is on both sides, so the login's group 3 wins over the local 2 and nothing is queued for
    // it. "n" is new, so it goes to the end of the list and is queued as the single pending
    // operation.
    m->setUserInstruments({record("a", 3), record("b", 1)});
    QCOMPARE(ids(m->getUserInstruments()), (QStringList{"a/3", "b/1", "n/4"}));
    const auto pending = m->getPendingOperations();
    QCOMPARE(pending.size(), 1);
    QCOMPARE(pending[0].instrumentId, QStringLiteral("n"));
    QCOMPARE(pending[0].groupId, 4);
    m->discardPendingOperations();

    // A single-account login writes it to the local file.
    m->clear();
    QVERIFY(m->addUserInstrument("s", 1));
    // No login has been emitted yet, so the mode is passed in; without it, as above, the merged
    // favourite would be queued instead of written to the file.
    m->setUserInstruments({record("b", 0)}, SingleAccountLogin);
    QCOMPARE(ids(m->getUserInstruments()), (QStringList{"b/0", "s/1"}));
    QVERIFY(m->getPendingOperations().isEmpty());
    QVERIFY(m->loadLocalUserInstruments().contains(QStringLiteral("s")));
    m->removeLocalUserInstruments({"s"});
}

QTEST_GUILESS_MAIN(TestUserInstrumentManager)
#include "tst_userinstrumentmanager.moc"
