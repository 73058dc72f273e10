/*
 * Runs the HTTP calls for account groups and account links, and the two caches that hold their
 * results, against a simulated user centre. Each test gets a fresh session, and both caches are
 * refilled from it before the test starts. The HTTP calls return records or a refusal, and the
 * tests then put the accepted change into the cache with a separate call. Checks read the cache,
 * the server's request log and its database, so that the sides can be compared after each change.
 */
#include "service/accountgroup/mrvuseraccountandgroupmanager.h"
#include "service/accountgroup/mrvuseraccountgroupmanager.h"
#include "manager/usercentresession.h"
#include "support/logcapture.h"
#include "rest/mrvhttpaccountgroup.h"

#include <QtTest>

// Account groups and their links against the simulated user centre, whose fixture gives the demo
// user groups 1 and 2 with links 1, 2 (group 1) and 3 (group 2), and user 2 group 3 with link 4.
class TestAccountGroupManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void refreshFillsBothCaches();
    void refusedRefreshKeepsTheCache_data();
    void refusedRefreshKeepsTheCache();
    void createGroupAndLinkAccounts();
    void deleteLinkByIdAndGroupWithItsLinks();
    void readersFallBackOnMissingKeys();
    void cacheRemovals();

private:
    QStringList groupNames() const;
    QList<qint64> linkIds() const;

    // Owned by the test object: made in init, deleted in cleanup, so server faults and database
    // changes do not pass from one test to the next.
    UserCentreSession *session = nullptr;
    MRVUserAccountGroupManager *groups = MRVUserAccountGroupManager::instance();
    MRVUserAccountAndGroupManager *links = MRVUserAccountAndGroupManager::instance();
};

// Runs before each test. The caches outlive the session, so both are refreshed to the fixture's
// content whatever the last test left in them. The request log is cleared last, so that a test
// sees only the requests it caused itself.
void TestAccountGroupManager::init()
{
    session = new UserCentreSession;
    QVERIFY(session->started);
    QVERIFY(groups->refreshAccountGroupField(QStringLiteral("1"), session->token));
    QVERIFY(links->refreshAccountAndGroupField(QStringLiteral("1"), session->token));
    session->server.clearRequestLog();
}

void TestAccountGroupManager::cleanup()
{
    delete session;
    session = nullptr;
}

// Gives "id:name" for each cached group in cache order, so one comparison covers content, order
// and count.
QStringList TestAccountGroupManager::groupNames() const
{
    QStringList names;
    for (const MRVAccountGroupField &g : groups->getAccountGroupFieldList())
        names << QStringLiteral("%1:%2").arg(g.id).arg(g.accountGroupName);
    return names;
}

QList<qint64> TestAccountGroupManager::linkIds() const
{
    QList<qint64> ids;
    for (const MRVAccountAndGroupField &l : links->getAccountAndGroupFieldList())
        ids << l.id;
    return ids;
}

void TestAccountGroupManager::refreshFillsBothCaches()
{
    QCOMPARE(groupNames(), (QStringList{"1:云端组", "2:本地组"}));
    QCOMPARE(linkIds(), (QList<qint64>{1, 2, 3}));
    // Index 2 is link 3, the only one of the three that belongs to group 2.
    const MRVAccountAndGroupField link = links->getAccountAndGroupFieldList().at(2);
    QCOMPARE(link.userId, qint64(1));
    QCOMPARE(link.accountId, qint64(3));
    QCOMPARE(link.accountGroupId, qint64(2));
    QCOMPARE(link.accountName, QStringLiteral("10001003"));
    QCOMPARE(link.accountGroupName, QStringLiteral("本地组"));
    QCOMPARE(link.valid, 1);
}

void TestAccountGroupManager::refusedRefreshKeepsTheCache_data()
{
    // The fault kind travels as an int, which needs no meta-type declaration, and is cast back in
    // the test.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    // The HTTP status is 200 here, so the refusal shows only in the code inside the body.
    QTest::newRow("code not 0") << int(sim::UserCentreFault::CodeWithMessage) << 200;
    QTest::newRow("status 500") << int(sim::UserCentreFault::Status) << 500;
    QTest::newRow("not JSON") << int(sim::UserCentreFault::InvalidJson) << 200;
}

void TestAccountGroupManager::refusedRefreshKeepsTheCache()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    sim::UserCentreFault fault(static_cast<sim::UserCentreFault::Kind>(kind));
    fault.status = status;
    // Both paths get the fault, since groups and links are fetched by separate requests.
    session->server.setFault(QStringLiteral("accountgroup/getAccountGroupField"), fault);
    session->server.setFault(QStringLiteral("accountandgroup/getAccountAndGroupField"), fault);
    QVERIFY(!groups->refreshAccountGroupField(QStringLiteral("1"), session->token));
    QVERIFY(!links->refreshAccountAndGroupField(QStringLiteral("1"), session->token));
    // The fixture's two groups and three links are still there: a failed refresh neither empties
    // nor shortens a list.
    QCOMPARE(groupNames().size(), 2);
    QCOMPARE(linkIds().size(), 3);
    // Another user's lists are refused the same way.
    session->server.clearFaults();
    // With the faults cleared, this refusal is the server's own: the session's token belongs to
    // user 1, and the list asked for is user 2's.
    QVERIFY(!groups->refreshAccountGroupField(QStringLiteral("2"), session->token));
    QCOMPARE(groupNames().size(), 2);
}

void TestAccountGroupManager::createGroupAndLinkAccounts()
{
    // The user id given goes out whatever the record holds; neither id nor valid is sent.
    MRVAccountGroupField wanted;
    // The id 99, user 2 and valid 5 are there to be ignored: the reply below carries a new id,
    // user 1 and valid 1.
    wanted.id = 99;
    wanted.userId = 2;
    wanted.valid = 5;
    wanted.accountGroupName = QStringLiteral("新组");
    const MRVHttpAccountGroupResult added =
        MRVHttpAccountGroup::addAccountGroup(wanted, session->token, session->userId);
    QVERIFY(added.isSuccess());
    // The fixture uses group ids 1 to 3, so a new group must lie above them.
    QVERIFY(added.group.id > 3);
    QCOMPARE(added.group.userId, qint64(1));
    QCOMPARE(added.group.valid, 1);
    // The cache is given the group from the reply, not the one sent, because only the reply has
    // the real id.
    QVERIFY(groups->addAccountGroupField(added.group));
    QCOMPARE(groupNames().last(), QStringLiteral("%1:新组").arg(added.group.id));

    MRVAccountGroupField blank;
    blank.accountGroupName = QStringLiteral("  ");
    const MRVHttpAccountGroupResult refused =
        MRVHttpAccountGroup::addAccountGroup(blank, session->token, session->userId);
    // A name of blanks is refused in the body: the HTTP status stays 200, the code is not 0, and
    // the group keeps its default id 0. Callers must therefore look at more than the status.
    QCOMPARE(refused.statusCode, 200);
    QVERIFY(refused.code != 0);
    QCOMPARE(refused.group.id, qint64(0));

    MRVAccountAndGroupField link;
    link.userId = 1;
    link.accountId = 4;
    link.accountName = QStringLiteral("10001004");
    // The link needs the id the server gave the group, so the group has to be created first.
    link.accountGroupId = added.group.id;
    link.accountGroupName = added.group.accountGroupName;
    const MRVHttpAccountAndGroupResult linked = MRVHttpAccountGroup::addAccountAndGroup(link, session->token);
    QVERIFY(linked.isSuccess());
    // Link ids 1 to 4 are taken by the fixture, the last of them by user 2.
    QVERIFY(linked.link.id > 4);
    QCOMPARE(linked.link.accountGroupId, added.group.id);
    QCOMPARE(linked.link.accountName, QStringLiteral("10001004"));
    QVERIFY(links->addAccountAndGroupField(linked.link));

    // What the user centre now holds is what the caches hold.
    QVERIFY(groups->refreshAccountGroupField(QStringLiteral("1"), session->token));
    // The refresh replaces what was added by hand, so the checks below now speak for the server's
    // data.
    QVERIFY(links->refreshAccountAndGroupField(QStringLiteral("1"), session->token));
    QCOMPARE(groupNames().last(), QStringLiteral("%1:新组").arg(added.group.id));
    QCOMPARE(linkIds().last(), linked.link.id);
}

void TestAccountGroupManager::deleteLinkByIdAndGroupWithItsLinks()
{
    // A copy of link 3. It is changed and used again further down, while its group id stays 2.
    MRVAccountAndGroupField link = links->getAccountAndGroupFieldList().at(2);
    QVERIFY(MRVHttpAccountGroup::deleteAccountAndGroup(link, session->token, MRVHttpAccountGroup::DeleteById).isSuccess());
    QVERIFY(links->deleteAccountAndGroupField(link.id));
    // The second call finds nothing left to remove and returns false, so the result tells whether
    // the cache changed.
    QVERIFY(!links->deleteAccountAndGroupField(link.id));
    // Another user's link is refused.
    link.id = 4;
    // Only the id was changed to 4, and the request log below shows that the id is all this mode
    // sends.
    QVERIFY(!MRVHttpAccountGroup::deleteAccountAndGroup(link, session->token, MRVHttpAccountGroup::DeleteById).isSuccess());

    const MRVAccountGroupField group = groups->getAccountGroupFieldList().at(0);
    QVERIFY(MRVHttpAccountGroup::deleteAccountGroup(group.id, session->token).isSuccess());
    // Removing the group from its cache does not touch the links, which need the next call.
    QVERIFY(groups->deleteAccountGroupField(group));
    // This one call does both halves: it sends the delete to the server and drops the cached links
    // of the group. Link 3 went earlier, and links 1 and 2 go here, so the list ends empty.
    QVERIFY(links->deleteAccountAndGroupFieldByGroupId(group.id, session->token));
    QVERIFY(linkIds().isEmpty());
    // The refused delete of link 4 is in the log too, as it was sent; the order is that of the
    // calls.
    QCOMPARE(session->requests(QStringLiteral("account")),
             (QStringList{"DELETE accountandgroup/deletebyid/3", "DELETE accountandgroup/deletebyid/4",
                          "DELETE accountgroup/delete/1", "DELETE accountandgroup/deletebyaccountgroupid/1/1"}));
    // Reads the server's own table: user 1 has no link left, and user 2's link 4 has survived the
    // refused delete.
    QVERIFY(session->select("SELECT id FROM uc_account_and_group WHERE userId = 1").isEmpty());
    QCOMPARE(session->select("SELECT id FROM uc_account_and_group"), QStringList{"4"});

    // A refused group delete reports the refusal and keeps the cached links.
    QVERIFY(links->addAccountAndGroupField(link));
    session->server.setFault(QStringLiteral("accountandgroup/deletebyaccountgroupid"), sim::UserCentreFault::CodeWithMessage);
    // The link added above has id 4 and group id 2, so a successful call would have removed it
    // from the cache.
    QVERIFY(!links->deleteAccountAndGroupFieldByGroupId(link.accountGroupId, session->token));
    QCOMPARE(linkIds(), QList<qint64>{4});

    // An unknown mode sends nothing.
    session->server.clearRequestLog();
    // A status code of 0 stands for no HTTP reply at all, which the empty request log confirms.
    QCOMPARE(MRVHttpAccountGroup::deleteAccountAndGroup(link, session->token, 2).statusCode, 0);
    QVERIFY(session->server.requestLog().isEmpty());
}

void TestAccountGroupManager::readersFallBackOnMissingKeys()
{
    sim::UserCentreFault missing(sim::UserCentreFault::MissingKeys);
    missing.keys = QStringList{"valid"};
    session->server.setFault(QStringLiteral("accountgroup/getAccountGroupField"), missing);
    const MRVHttpAccountGroupListResult noValid = MRVHttpAccountGroup::getAccountGroupField("1", session->token);
    QCOMPARE(noValid.groups.size(), 2);
    // A missing key gives 0 for that field only; the record is kept and its other fields are read.
    QCOMPARE(noValid.groups[0].valid, 0);
    QCOMPARE(noValid.groups[0].id, qint64(1));

    session->server.setFault(QStringLiteral("accountgroup/getAccountGroupField"), sim::UserCentreFault::WrongTypes);
    const MRVHttpAccountGroupListResult texts = MRVHttpAccountGroup::getAccountGroupField("1", session->token);
    QCOMPARE(texts.groups.size(), 2);
    // Values sent with the wrong type are still converted: the id comes out as the number 2.
    QCOMPARE(texts.groups[1].id, qint64(2));
    QCOMPARE(texts.groups[1].accountGroupName, QStringLiteral("本地组"));
}

void TestAccountGroupManager::cacheRemovals()
{
    // Made before the call, so that the message it logs is caught.
    LogCapture log;
    MRVAccountGroupField unknown;
    unknown.id = 77;
    QVERIFY(!groups->deleteAccountGroupField(unknown));
    QVERIFY(log.contains(QStringLiteral("未能找到对应的AccountGroupField")));

    // Only the first entry of a repeated id goes.
    MRVAccountGroupField twice = groups->getAccountGroupFieldList().at(1);
    // The cache accepts a repeated id: the list is now 1, 2, 2, and the delete below brings it
    // back to 1, 2.
    groups->addAccountGroupField(twice);
    QVERIFY(groups->deleteAccountGroupField(twice));
    QCOMPARE(groupNames(), (QStringList{"1:云端组", "2:本地组"}));
}

QTEST_GUILESS_MAIN(TestAccountGroupManager)
#include "tst_accountgroupmanager.moc"
