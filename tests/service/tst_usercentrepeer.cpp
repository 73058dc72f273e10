/*
 * Runs the user-centre client calls and the token-refreshing user manager against a simulated
 * server, and checks the results, the refusals and the logs. initTestCase starts the server and
 * points the client at it; most cases then log in, make calls with the token they got, and some
 * set a fault or move the server's token clock to bring on a failure. The server, the user manager
 * and the log captures are shared by the cases, so whatever a case changes there has to be put
 * back. Passwords and tokens are gathered in m_secrets along the way, and the last case searches
 * the logs for them.
 */
#include "service/mrvmasterdatamanager.h"
#include "service/mrvusermanager.h"
#include "support/logcapture.h"
#include "manager/userlogrecorder.h"
#include "platform/settingsstore.h"
#include "sim/usercentreserver.h"
#include "support/testworkspace.h"
#include "rest/httpclient.h"
#include "rest/mrvhttprestframe.h"
#include "rest/mrvhttpusercenter.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QTcpServer>
#include <QtTest>

#include <memory>

using namespace MRVHttpUserCenter;
using sim::UserCentreFault;

// The user-centre client against the simulated user centre: the failure table, escaping, the
// login state with its refresh across token expiry, and the account, broker and ratio calls.
class TestUserCentrePeer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void failures_data();
    void failures();
    void refusedConnection();
    void escapingAndBodySecrets();
    void refreshKeepsTheLoginAcrossExpiry();
    void failedRefreshKeepsTheTokenAndRetries();
    void lateRefreshIsNoTakeOver();
    void refusalAfterAnUnansweredRefreshNamesBothCauses();
    void accounts();
    void customBrokersAndRelays();
    void ratios();
    void masterData();
    void nothingSecretIsLogged();

private:
    MRVHttpLoginResult loginDemo();

    TestWorkspace m_workspace;
    sim::UserCentreServer m_server;
    LogCapture m_log;
    std::unique_ptr<UserLogRecorder> m_userLog; // the in-app log of every case
    QStringList m_secrets; // every password and token the test saw
};

// The server is started before anything else is set up, because the base URL and both ports handed
// to the client are read from it.
void TestUserCentrePeer::initTestCase()
{
    // The deleted account's time rules come from a hook the rule routes register.
    m_server.addAccountDeleteHook([](QSqlDatabase &, qint64 accountId) {
        // The rule carries volume 2 and 30 seconds; accounts() expects the volume back from a
        // deletion but -1 for the seconds, so the two values show which fields the client reads
        // there.
        return QJsonArray{QJsonObject{{QStringLiteral("id"), 31}, {QStringLiteral("accountId"), accountId},
                                      {QStringLiteral("instrumentId"), QStringLiteral("rb2610")},
                                      {QStringLiteral("volume"), 2}, {QStringLiteral("seconds"), 30}}};
    });
    QVERIFY(m_server.start());
    MRVHttpRestFrame::setBaseUrl(m_server.baseUrl());
    SettingsStore::setValue(QStringLiteral("loginMenu/port"), m_server.loginMenuPort());
    SettingsStore::setValue(QStringLiteral("mobileAccount/port"), m_server.port());
    // The client's own 5 s wait: a shorter one is outrun by the peer's password hashing on a loaded
    // machine, and a refresh whose answer comes too late leaves the client with a token the peer has
    // already replaced.
    MRVUserManager::instance()->setRefreshIntervalMs(100);
    m_secrets << m_server.demoPassword();
    // Recording starts here and lasts as long as the test object, so the last case can search the
    // in-app lines of the cases before it.
    m_userLog = std::make_unique<UserLogRecorder>();
}

void TestUserCentrePeer::cleanupTestCase()
{
    // Logging out stops the refresh timer, which would otherwise go on calling a server that is
    // stopped on the next line.
    MRVUserManager::instance()->logout();
    m_server.stop();
    Corvash::Http::HttpClient::setDefaultTimeoutMs(Corvash::Http::HttpClient::defaultTimeoutMs);
}

// Qt Test calls this after every case and data row, failed ones included, so a fault left by a
// check that returned early does not reach the next one.
void TestUserCentrePeer::cleanup()
{
    m_server.clearFaults();
}

// The tokens are noted before the caller has checked the login. A refused login may therefore add
// empty strings, which the last case takes out before it searches.
MRVHttpLoginResult TestUserCentrePeer::loginDemo()
{
    const MRVHttpLoginResult login = adminLogin(m_server.demoUserName(), m_server.demoPassword());
    m_secrets << login.token << login.refreshToken;
    return login;
}

// Each row pairs a server fault with what getMaster must report for it. The status is the client's
// view and not always the server's: a time-out reads 500, just like a real status 500, while a
// connection closed without a reply reads 0.
void TestUserCentrePeer::failures_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // The code expected where the reply gave none that could be read. The "missing code" row shows
    // that status 200 with this code still counts as a failure.
    const int none = -1;
    QTest::newRow("time-out") << int(UserCentreFault::Delay) << 500 << none << "";
    QTest::newRow("closed without reply") << int(UserCentreFault::Close) << 0 << none << "";
    QTest::newRow("status 500") << int(UserCentreFault::Status) << 500 << none << "";
    QTest::newRow("empty body") << int(UserCentreFault::EmptyBody) << 200 << none << "";
    QTest::newRow("invalid JSON") << int(UserCentreFault::InvalidJson) << 200 << none << "无法解析服务器返回的数据";
    QTest::newRow("array body") << int(UserCentreFault::ArrayBody) << 200 << none << "未能收到服务器端的响应";
    QTest::newRow("code with message") << int(UserCentreFault::CodeWithMessage) << 200 << 7 << "服务器内部错误";
    QTest::newRow("code without message") << int(UserCentreFault::CodeWithoutMessage) << 200 << 7 << "";
    QTest::newRow("missing code") << int(UserCentreFault::MissingCode) << 200 << none << "";
}

void TestUserCentrePeer::failures()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(int, code);
    QFETCH(QString, message);
    UserCentreFault fault(static_cast<UserCentreFault::Kind>(kind));
    // The reply is held 1500 ms longer than the client's default wait, so the client gives up
    // first: with a wait of 5 s the answer would come after 6.5 s. Raising the default moves the
    // delay with it.
    fault.delayMs = Corvash::Http::HttpClient::defaultTimeoutMs + 1500;
    // No limit on the number of times is set; cleanup() takes the fault away after the row.
    m_server.setFault(QStringLiteral("master/getMaster"), fault);
    const MRVHttpMasterResult result = getMaster(1, -1);
    QCOMPARE(result.statusCode, status);
    QCOMPARE(result.code, code);
    QCOMPARE(result.message, message);
    QVERIFY(!result.isSuccess());
    QVERIFY(result.data.isEmpty());
}

// Listening and closing again yields a port number that was free a moment ago, so connecting to it
// is refused at once instead of running into the time-out.
void TestUserCentrePeer::refusedConnection()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QString closed = QStringLiteral("http://127.0.0.1:%1/%2").arg(probe.serverPort()).arg(MRVHttpRestFrame::basePath());
    probe.close();
    MRVHttpRestFrame::setBaseUrl(closed);
    const MRVHttpMasterResult result = getMaster(1, -1);
    // The address is put back before the checks, because a failing QCOMPARE returns from the
    // function and would leave the later cases calling a closed port.
    MRVHttpRestFrame::setBaseUrl(m_server.baseUrl());
    QCOMPARE(result.statusCode, 0);
    QVERIFY(!result.isSuccess());
}

void TestUserCentrePeer::escapingAndBodySecrets()
{
    // These characters have a meaning of their own in a URL or a form: & parts fields, # starts a
    // fragment, + can be read as a space, and an unescaped %41 would come back as "A". The name
    // must return unchanged, so both escaping and decoding have to happen exactly once.
    const QString name = QStringLiteral("a&b#c+d 张三=%41");
    const QString password = QStringLiteral("p&q#r+s 密码%41");
    m_secrets << password;
    const MRVHttpRegistResult regist = adminRegist(name, password, 3);
    QVERIFY2(regist.isSuccess(), qPrintable(regist.message));
    QCOMPARE(regist.userName, name);

    const MRVHttpUserResult user = adminGet(name);
    QVERIFY(user.isSuccess());
    QCOMPARE(user.data.userName, name);
    QCOMPARE(user.data.maxAccount, 10); // the firm's limit for newcomers, not the one asked for
    QVERIFY(user.data.userPassword.isEmpty());

    const MRVHttpLoginResult login = adminLogin(name, password);
    m_secrets << login.token << login.refreshToken;
    QVERIFY2(login.isSuccess(), qPrintable(login.message));
    QVERIFY(!login.token.isEmpty());
    QCOMPARE(login.maxAccount, 10);
    // One character more must be refused; without this the login above could pass on a server that
    // takes any password.
    QVERIFY(!adminLogin(name, password + QLatin1Char('x')).isSuccess());

    // Changing one's own record needs one's own token.
    MRVHttpUser changed = user.data;
    changed.userPassword = QStringLiteral("new&pass");
    m_secrets << changed.userPassword;
    QVERIFY(!adminUpdate(changed, QString()).isSuccess());
    QVERIFY(adminUpdate(changed, login.token).isSuccess());
    // The new password works at once, which shows that the update with the token was stored and
    // not just answered with success.
    QVERIFY(adminLogin(name, changed.userPassword).isSuccess());

    // "密码" is part of the first password but not of the user name, so finding it in a request line
    // means the password was written there.
    for (const QString &line : m_server.requestLog()) {
        QVERIFY2(!line.contains(QLatin1String("密码")) && !line.contains(QLatin1String("new&pass")), qPrintable(line));
        QVERIFY2(!line.contains(login.token) && !line.contains(login.refreshToken), qPrintable(line));
    }
}

// Takes one login through three token lifetimes. Each round stops the timer, lets the held token
// expire, starts the timer until the token changes, and stops it again to try the new one.
void TestUserCentrePeer::refreshKeepsTheLoginAcrossExpiry()
{
    const MRVHttpLoginResult login = loginDemo();
    QVERIFY(login.isSuccess());
    MRVUserManager *users = MRVUserManager::instance();
    users->login(login.userID, login.userName, login.token, login.refreshToken);
    // Logging in a second time with the same pair must leave the refresh working; the rounds below
    // run on the state after both calls.
    users->login(login.userID, login.userName, login.token, login.refreshToken);
    const QString userId = QString::number(login.userID);
    // The demo user has accounts, so an empty list means that the token was refused.
    const auto works = [&userId](const QString &token) { return !getAccount(userId, token).data.isEmpty(); };
    // Lifetimes end on the peer's clock. Each time the held token has expired, the next refresh
    // renews the pair from it and calls work with the new token. The timer stands still while a
    // token is checked, so no refresh replaces it in the middle of a call.
    for (int lifetime = 0; lifetime < 3; ++lifetime) {
        users->stopRefreshTimer();
        const QString expired = users->getToken();
        QVERIFY(works(expired));
        // Moving the clock by a whole lifetime ends a token whenever it was issued within that
        // time, without any real waiting.
        m_server.advanceTokenClockMs(m_server.tokenLifetimeMs());
        QVERIFY(!works(expired));
        users->startRefreshTimer();
        // QTRY_VERIFY keeps the event loop running while it waits, and the refresh timer needs
        // that loop to fire.
        QTRY_VERIFY(users->getToken() != expired);
        users->stopRefreshTimer();
        QVERIFY(works(users->getToken()));
        m_secrets << users->getToken() << users->getRefreshToken();
    }
    // After three renewals the token of the first login must stay refused: a refresh replaces a
    // token and does not extend it.
    QCOMPARE(getAccount(userId, login.token).code, int(sim::UserCentreServer::tokenRefusedCode));
    users->logout();
    QVERIFY(!users->isRefreshTimerActive());
}

void TestUserCentrePeer::failedRefreshKeepsTheTokenAndRetries()
{
    const MRVHttpLoginResult login = loginDemo();
    MRVUserManager *users = MRVUserManager::instance();
    m_server.setFault(QStringLiteral("admin/refresh"), UserCentreFault(UserCentreFault::Status));
    users->login(login.userID, login.userName, login.token, login.refreshToken);
    // Two failures and not one, because the second shows that the timer went on after the first.
    QTRY_VERIFY(m_log.count(QStringLiteral("刷新token发生错误，服务器返回错误500")) >= 2);
    // A failed refresh must not clear or change the held token, since the retry after the fault is
    // gone starts from that pair.
    QCOMPARE(users->getToken(), login.token);
    m_server.clearFaults();
    QTRY_VERIFY(users->getToken() != login.token);
    m_secrets << users->getToken() << users->getRefreshToken();
    users->logout();
}

void TestUserCentrePeer::lateRefreshIsNoTakeOver()
{
    const MRVHttpLoginResult login = loginDemo();
    MRVUserManager *users = MRVUserManager::instance();
    const auto works = [&login](const QString &token) {
        return !getAccount(QString::number(login.userID), token).data.isEmpty();
    };
    users->login(login.userID, login.userName, login.token, login.refreshToken);
    // Waits for the manager's own first refresh, so that the pair from the login is already a
    // replaced one when it is used again below.
    QTRY_VERIFY(users->getToken() != login.token);
    users->stopRefreshTimer();
    const QString held = users->getToken();
    // A refresh of the first pair this terminal gave up on reaches the user centre only now: it
    // renews that pair, which ends the one the terminal holds. Nobody else logged in.
    sim::UserCentreServer::TokenPair late;
    // Called on the server directly, past the client, so the manager knows nothing of it and goes
    // on holding a pair that no longer works.
    QVERIFY(m_server.refreshTokens(login.userName, login.token, login.refreshToken, &late));
    QVERIFY(!works(held));
    users->startRefreshTimer();
    // Both conditions are needed: a changed token alone would not show that the server accepts it.
    QTRY_VERIFY(users->getToken() != held && works(users->getToken()));
    QVERIFY(!users->isLoginTakenOver());
    m_secrets << late.token << late.refreshToken << users->getToken() << users->getRefreshToken();

    // A login of the same user elsewhere ends the replaced pair too: that is still said.
    QVERIFY(!m_server.issueTokens(login.userID, login.userName).token.isEmpty());
    QTRY_VERIFY(users->isLoginTakenOver());
    // This terminal had an answer to its refreshes here, so the loss must not be put down to an
    // unanswered one.
    QVERIFY(!users->isLoginLostAfterUnansweredRefresh());
    users->logout();
}

// The user centre renews the pair but its answer is lost, and the replaced pair's grace runs out
// before the link heals: the refusal that follows may be that refresh's own doing, so the login is
// said lost without claiming a login elsewhere as its only cause.
void TestUserCentrePeer::refusalAfterAnUnansweredRefreshNamesBothCauses()
{
    const MRVHttpLoginResult login = loginDemo();
    MRVUserManager *users = MRVUserManager::instance();
    // With no grace a replaced pair is refused at once. With the usual grace the next refresh
    // could still renew from the old pair, as lateRefreshIsNoTakeOver() shows, and the login would
    // not be lost.
    m_server.setRotationGraceMs(0);
    // The guard also runs when a check below returns early. cleanup() clears faults only, so
    // without it the zero grace would stay for the later cases.
    const auto restore = qScopeGuard([this] {
        m_server.clearFaults();
        m_server.setRotationGraceMs(60 * 1000);
    });
    UserCentreFault lost(UserCentreFault::StoredClose);
    // Only the first refresh loses its answer; the next one reaches the server normally and gets
    // the refusal this case is about.
    lost.times = 1;
    m_server.setFault(QStringLiteral("admin/refresh"), lost);
    // The capture keeps the lines of earlier cases, and this text is also the beginning of the
    // "500" lines that failedRefreshKeepsTheTokenAndRetries() leaves, so only a rise above this
    // count proves a new failure.
    const int before = m_log.count(QStringLiteral("刷新token发生错误，服务器返回错误"));
    UserLogRecorder userLog;
    users->login(login.userID, login.userName, login.token, login.refreshToken);
    QTRY_VERIFY(users->isLoginTakenOver());
    QVERIFY(m_log.count(QStringLiteral("刷新token发生错误，服务器返回错误")) > before);
    // The renewed pair never arrived, so the manager still holds the token of the login.
    QCOMPARE(users->getToken(), login.token);
    QVERIFY(users->isLoginLostAfterUnansweredRefresh());
    QTRY_VERIFY(!userLog.lines().filter(QStringLiteral("此前的刷新未收到用户中心的答复")).isEmpty());
    users->logout();
    // The reason for a lost login belongs to that login, so logging out has to clear it.
    QVERIFY(!users->isLoginLostAfterUnansweredRefresh());
}

// Takes one account through adding, editing and deletion, and compares the list with its first
// size at each end, so the demo user's accounts are left as they were found.
void TestUserCentrePeer::accounts()
{
    const MRVHttpLoginResult login = loginDemo();
    const QString userId = QString::number(login.userID);
    const MRVHttpAccountListResult before = getAccount(userId, login.token);
    QVERIFY(before.isSuccess());
    QVERIFY(!before.data.isEmpty());
    for (const MRVHttpAccount &a : before.data)
        QCOMPARE(a.userId, login.userID);

    MRVHttpAccount account;
    account.userId = login.userID;
    account.accountName = QStringLiteral("80009999");
    account.accountPassword = QStringLiteral("acct&pw+1");
    account.brokerid = QStringLiteral("9999");
    account.memo = QStringLiteral("新账户");
    account.localRemoteType = 2;
    account.valid = 0; // add always sends 1
    const MRVHttpAccountResult added = addAccount(account, login.token);
    QVERIFY2(added.isSuccess(), qPrintable(added.message));
    QVERIFY(added.data.id > 0);
    QCOMPARE(added.data.accountName, account.accountName);
    QCOMPARE(added.data.accountPassword, account.accountPassword);
    QCOMPARE(added.data.memo, account.memo);
    QCOMPARE(int(added.data.localRemoteType), 2);
    QCOMPARE(added.data.valid, 1);

    MRVHttpAccount edited = added.data;
    edited.memo = QStringLiteral("改过");
    QVERIFY(updateAccount(edited, login.token).isSuccess());
    const MRVHttpAccountListResult after = getAccount(userId, login.token);
    QCOMPARE(after.data.size(), before.data.size() + 1);
    // The edit is looked for by id in a freshly fetched list, which shows that it was stored and
    // not just accepted.
    bool seen = false;
    for (const MRVHttpAccount &a : after.data)
        seen = seen || (a.id == added.data.id && a.memo == edited.memo);
    QVERIFY(seen);

    const MRVHttpTimeCondOrderRuleListResult deleted = deleteAccount(added.data.id, login.token);
    QVERIFY2(deleted.isSuccess(), qPrintable(deleted.message));
    QCOMPARE(deleted.data.size(), 1);
    // The hook set in initTestCase puts the deleted account's id into its rule, so this ties the
    // returned rule to this very deletion.
    QCOMPARE(deleted.data.at(0).accountId, added.data.id);
    QCOMPARE(deleted.data.at(0).volume, 2);
    QCOMPARE(deleted.data.at(0).seconds, -1); // not read on this road
    QCOMPARE(getAccount(userId, login.token).data.size(), before.data.size());

    // Without a valid token nothing is served.
    QCOMPARE(getAccount(userId, QStringLiteral("forged")).code, int(sim::UserCentreServer::tokenRefusedCode));
}

void TestUserCentrePeer::customBrokersAndRelays()
{
    const MRVHttpLoginResult login = loginDemo();
    const QString userId = QString::number(login.userID);
    const MRVHttpCustomBrokerListResult list = getCustomBroker(userId, login.token);
    QVERIFY(list.isSuccess());
    QVERIFY(!list.data.isEmpty());

    MRVHttpCustomBroker broker;
    broker.userId = login.userID;
    broker.serverName = QStringLiteral("银杉");
    broker.brokerId = QStringLiteral("4040");
    broker.serverType = QStringLiteral("QS");
    // Two addresses joined by a comma have to come back as the one string that was sent.
    broker.tradeAddress = QStringLiteral("127.0.0.1:41205,127.0.0.1:41206");
    const MRVHttpCustomBrokerResult added = addCustomBroker(broker, login.token);
    QVERIFY2(added.isSuccess(), qPrintable(added.message));
    QVERIFY(added.data.id > 0);
    QCOMPARE(added.data.tradeAddress, broker.tradeAddress);
    QCOMPARE(added.data.valid, 1);

    MRVHttpCustomBroker edited = added.data;
    edited.serverName = QStringLiteral("银杉二");
    QVERIFY(updateCustomBroker(edited, login.token).isSuccess());
    MRVUserManager *users = MRVUserManager::instance();
    // The manager's list is filled by hand from a new fetch, so finding the new name by id checks
    // both the stored edit and the look-up.
    users->setCustomBrokers(getCustomBroker(userId, login.token).data);
    QCOMPARE(users->findCustomBroker(added.data.id).serverName, edited.serverName);
    QVERIFY(deleteCustomBroker(added.data.id, login.token).isSuccess());
    QCOMPARE(getCustomBroker(userId, login.token).data.size(), list.data.size());
    // The manager is shared with the other cases, so the brokers put into it above are taken out
    // again.
    users->clearCustomBrokers();

    const MRVHttpRelayServerResult relays = getRelayServer(userId, login.token);
    QVERIFY(relays.isSuccess());
    QVERIFY(!relays.data.isEmpty());
    QVERIFY(!relays.data.at(0).serverAddress.isEmpty());
}

void TestUserCentrePeer::ratios()
{
    const MRVHttpLoginResult login = loginDemo();
    const QString userId = QString::number(login.userID);
    const MRVHttpRatioResult before = getRatio(userId, login.token);
    QVERIFY(before.isSuccess());
    QVERIFY(!before.data.isEmpty());
    const MRVHttpAccountListResult accounts = getAccount(userId, login.token);

    // One existing ratio changed, one account without a ratio given one.
    MRVHttpRatio changed = before.data.at(0);
    changed.ratio = 250;
    MRVHttpRatio fresh;
    fresh.userId = login.userID;
    // Leaves fresh with the last account that has no ratio yet. Its id is checked below, because
    // the case depends on the demo data holding at least one such account.
    for (const MRVHttpAccount &a : accounts.data) {
        bool has = false;
        for (const MRVHttpRatio &r : before.data)
            has = has || r.accountId == a.id;
        if (!has)
            fresh.accountId = a.id;
    }
    QVERIFY(fresh.accountId > 0);
    fresh.ratio = 50;
    // Both ratios go in one call, and the server tells them apart: the known one counts as updated
    // and the new one as inserted, hence 1 and 1.
    const MRVHttpRatioAddResult counts = addRatio(login.token, {changed, fresh});
    QVERIFY2(counts.isSuccess(), qPrintable(counts.message));
    QCOMPARE(counts.updatedCount, 1);
    QCOMPARE(counts.insertedCount, 1);
    QCOMPARE(counts.updateFailedCount, 0);
    QCOMPARE(counts.insertFailedCount, 0);
    const MRVHttpRatioResult after = getRatio(userId, login.token);
    // One row more and not two: the changed ratio replaced its row.
    QCOMPARE(after.data.size(), before.data.size() + 1);

    m_secrets << QStringLiteral("mobile-pass");
    const MRVHttpMobileAccountResult mobile = getMobileAccount(QStringLiteral("13800000000"), QStringLiteral("mobile-pass"));
    // This call answers 1 for success and 0 for a wrong password, so the code itself is compared.
    QCOMPARE(mobile.code, 1);
    QCOMPARE(mobile.message, QStringLiteral("成功"));
    QVERIFY(!mobile.qhAccount.isEmpty());
    QCOMPARE(getMobileAccount(QStringLiteral("13800000000"), QStringLiteral("wrong")).code, 0);
}

void TestUserCentrePeer::masterData()
{
    // The server types the terminal's type tests look for, as the peer lists them.
    MRVMasterDataManager *md = MRVMasterDataManager::instance();
    // The type lists live in a shared manager, so they are emptied before the case, to rule out
    // leftovers, and after it.
    md->clear();
    md->addAuthCtpServerTypes(getMaster(101, -1).data);
    md->addRelayCtpServerTypes(getMaster(102, -1).data);
    QVERIFY(md->isAuthCtpServerType(QStringLiteral("qs")));
    QVERIFY(md->isRelayCtpServerType(QStringLiteral("RH")));
    md->clear();

    const MRVHttpTradingStatusResult status = getTradingStatus();
    QVERIFY(status.isSuccess());
    QVERIFY(status.data.contains(QStringLiteral("tradingStatus")));
    QVERIFY(!getAdvertisement().data.isEmpty());
    const MRVHttpLoginMenuResult menu = getLoginMenuInfo();
    QVERIFY(menu.isSuccess());
    QVERIFY(!menu.data.isEmpty());
}

void TestUserCentrePeer::nothingSecretIsLogged()
{
    // Secrets of its own first, so that the check holds when it runs alone: a registration, a
    // login and a refused login.
    const QString password = QStringLiteral("quiet&秘密+1");
    m_secrets << password;
    QVERIFY(adminRegist(QStringLiteral("quiet"), password, 1).isSuccess());
    const MRVHttpLoginResult login = adminLogin(QStringLiteral("quiet"), password);
    QVERIFY(login.isSuccess());
    m_secrets << login.token << login.refreshToken;
    // The refused password contains the real one, so a log line that quoted the failed attempt
    // would be caught by the search for the real one.
    QVERIFY(!adminLogin(QStringLiteral("quiet"), password + QLatin1Char('x')).isSuccess());
    // Every line contains the empty string, so one empty entry would fail the search below on its
    // first line.
    m_secrets.removeAll(QString());
    // Run alone, the case has exactly four: the demo password from initTestCase, its own password
    // and the two tokens. A login that came back without tokens would fall short here.
    QVERIFY(m_secrets.size() >= 4);
    // The in-app log's lines arrive queued from its thread, in order: once a marker sent now is
    // here, every line before it is too.
    MRVLogManager::getInstance()->addLog(1, QStringLiteral("secret check marker"));
    QTRY_VERIFY(m_userLog->contains(QStringLiteral("1:secret check marker")));
    for (const QString &line : m_log.lines() + m_userLog->lines()) {
        for (const QString &secret : m_secrets)
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
    // The server's record of requests is searched as well, since a secret could be left out of the
    // client's logs and still show in a request line.
    for (const QString &line : m_server.requestLog()) {
        for (const QString &secret : m_secrets)
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(TestUserCentrePeer)
#include "tst_usercentrepeer.moc"
