/*
 * Exercises the simulated user centre server over real HTTP on the loopback interface and checks
 * its replies, its database and what it passes on to the simulated trade side. QtTest calls init
 * before a test runs, which starts a fresh server and a Client bound to it; the Client sends a
 * request, waits in a local event loop and hands back a Reply whose code and data the test
 * compares. Client keeps a reference to the server, so a test that replaces the server must also
 * build a new Client. Time-dependent tests move the server's clock by hand instead of waiting.
 * Results that reach the trade side do so after the HTTP reply, so those checks use the retrying
 * QTRY macros.
 */
#include "sim/brokerlist.h"
#include "sim/simpeers.h"
#include "sim/tradeaccounts.h"
#include "sim/usercentreroutes.h"
#include "sim/usercentreserver.h"
#include "sim/usercentretimerules.h"
#include "support/tradingmoments.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

using namespace sim;

namespace {

// A detached copy of one finished exchange, so nothing in it depends on the QNetworkReply that
// send deletes. HTTP status and the JSON code are separate results: many refusals in these tests
// arrive with their own code inside the body, and a test has to pick the one it means.
struct Reply
{
    // Stays 0 when the connection ends without an HTTP status line, because the absent attribute
    // converts to 0. Client::send writes 500 here itself when its wait runs out, so that value
    // does not prove that the server answered.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray authorization;
    // Empty when the body is not valid JSON, and also when it is valid but its top level is an
    // array. The accessors below then see no keys instead of failing.
    QJsonObject json;
    // Falls back to -1 both for an absent code and for one that is not a whole number. Since 0
    // means success, a plain toInt() would turn a broken reply into a success.
    int code() const { return json.value(QStringLiteral("code")).toInt(-1); }
    QJsonValue data() const { return json.value(QStringLiteral("data")); }
};

// Builds an application/x-www-form-urlencoded body. A pair ("k", "a&b=c d") becomes
// k=a%26b%3Dc%20d, and text outside ASCII is escaped byte by byte from its UTF-8 form. An empty
// list gives an empty body.
QByteArray form(const QList<QPair<QString, QString>> &pairs)
{
    // Every reserved character escaped, as a careful client does.
    QByteArray out;
    for (const auto &p : pairs) {
        if (!out.isEmpty())
            out += '&';
        // Both halves are escaped before the '=' is put between them, so a bare '&' or '=' in the
        // result is always a separator and never part of a name or value.
        out += QUrl::toPercentEncoding(p.first) + '=' + QUrl::toPercentEncoding(p.second);
    }
    return out;
}

// A plain HTTP client for the peer, independent of the terminal's.
class Client
{
public:
    // Only the reference is stored. The server has to outlive every call made through this client,
    // which is why cleanup drops the client first.
    explicit Client(const UserCentreServer &server) : m_server(server) {}

    // Builds the URL for a route and leaves the exchange to send. The default arguments describe
    // an anonymous form request with a three-second wait; a test passes a token, jsonBody or a
    // shorter wait only where that matters.
    Reply call(const QByteArray &method, const QString &path, const QList<QPair<QString, QString>> &query = {},
               const QByteArray &body = QByteArray(), const QString &token = QString(), bool jsonBody = false,
               int waitMs = 3000)
    {
        // The base URL and port are read anew on each call, not cached at construction. That lets
        // one client go on working after its server is stopped and started again, whatever port
        // the new run listens on.
        QUrl url(m_server.baseUrl() + path);
        // A leading slash means the path counts from the root of the host, so the base URL's own
        // path prefix is left out. "/index.php" uses this, while "admin/login" is appended to the
        // base.
        if (path.startsWith(QLatin1Char('/')))
            url = QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.port()).arg(path));
        if (!query.isEmpty()) {
            QUrlQuery q;
            for (const auto &p : query)
                q.addQueryItem(p.first, p.second);
            url.setQuery(q);
        }
        return send(method, url, body, token, jsonBody, waitMs);
    }

    // Turns Qt's asynchronous request into a blocking one and reduces the outcome to a Reply.
    // Three endings are possible: a reply with its HTTP status, an early end of the connection
    // with status 0 and an error set, or an expired wait with status 500. Tests call it directly
    // when they hold a complete URL, such as a banner image or the login menu's port.
    Reply send(const QByteArray &method, const QUrl &url, const QByteArray &body = QByteArray(),
               const QString &token = QString(), bool jsonBody = false, int waitMs = 3000)
    {
        QNetworkRequest request(url);
        // The header has to match how the body was built: form() output goes with the default,
        // json() output with jsonBody set to true.
        request.setRawHeader("Content-type", jsonBody ? "application/json;charset=UTF-8"
                                                      : "application/x-www-form-urlencoded;charset=UTF-8");
        // The token goes out exactly as the login reply's Authorization header delivered it, with
        // no scheme word in front. An empty token means that no header is sent, which is how the
        // tests make an anonymous call.
        if (!token.isEmpty())
            request.setRawHeader("Authorization", token.toUtf8());
        // sendCustomRequest takes the verb as bytes, so GET, POST, PUT and DELETE with or without
        // a body share this one path.
        QNetworkReply *reply = m_manager.sendCustomRequest(request, method, body);
        // The loop ends on whichever comes first, the reply or the timer. The loop is also the
        // timer's context object, so a timer still pending when this function returns is dropped
        // with it. While the loop runs, other events of this thread are delivered too.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        loop.exec();
        Reply out;
        // Still unfinished here means that the wait expired. The request is aborted so that it
        // does not run on behind later calls, and 500 is filled in for the test to compare; body,
        // headers and error keep their defaults.
        if (!reply->isFinished()) {
            reply->abort();
            out.status = 500;
        } else {
            // The attribute is an invalid QVariant when no HTTP answer came, and toInt() makes
            // that 0. error() tells such a case from a normal one.
            out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            out.error = reply->error();
            out.body = reply->readAll();
            out.authorization = reply->rawHeader("Authorization");
            // No parse error is reported: a broken text gives a null document whose object() is
            // empty. Tests that care about the exact bytes look at body.
            out.json = QJsonDocument::fromJson(out.body).object();
        }
        // Direct deletion works because exec() has returned and none of the reply's own signals is
        // being handled at this point. Everything the caller needs was copied into out before.
        delete reply;
        return out;
    }

    // Sends the credentials as form fields in the body and not in the query;
    // secretsStayOutOfUrlsAndLog checks that the server reads them only from there.
    Reply login(const QString &user, const QString &password)
    {
        return call("POST", QStringLiteral("admin/login"), {},
                    form({{QStringLiteral("username"), user}, {QStringLiteral("password"), password}}));
    }

    // Logs in and returns the token; the user id in *userId.
    QString tokenOf(const QString &user, const QString &password, qint64 *userId = nullptr)
    {
        // The token comes from the reply's Authorization header, the user id from the body. A
        // refused login therefore gives an empty token and writes 0 to *userId, so a caller that
        // depends on the login should test one of them. The id passes through double because that
        // is how JSON numbers are read here.
        const Reply r = login(user, password);
        if (userId)
            *userId = static_cast<qint64>(r.data().toObject().value(QStringLiteral("userID")).toDouble());
        return QString::fromUtf8(r.authorization);
    }

private:
    const UserCentreServer &m_server;
    QNetworkAccessManager m_manager;
};

// Serializes an array or an object at the top level. Any other kind of value falls into the second
// branch and comes out as "{}", since toObject() gives an empty object for it; an empty array
// stays "[]".
QByteArray json(const QJsonValue &v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

const QString demoPassword = QStringLiteral("korvel-demo");
// Contains '&', '#', '+' and non-ASCII characters. Unescaped, '&' would end the form field early
// and '+' would be decoded as a space, so a login with it succeeds only if form() and the server's
// decoding agree.
const QString trader2Password = QStringLiteral("Tr&der#2+密码");

} // namespace

// Each private slot is a test, except init, cleanup and the _data function. QtTest runs init and
// cleanup around every test and around every data row, so users, rules and clocks changed by one
// do not show up in the next. Tests that need special set-up before start() replace both members
// in their body.
class TestUserCentreServer : public QObject
{
    Q_OBJECT

private slots:
    // A failed QVERIFY returns at once, so client stays null when the server does not start;
    // QtTest then skips the test function and nothing dereferences it.
    void init()
    {
        server = std::make_unique<UserCentreServer>();
        QVERIFY(server->start());
        client = std::make_unique<Client>(*server);
    }
    // The client goes first because it refers to the server.
    void cleanup()
    {
        client.reset();
        server.reset();
    }

    void timeRulesAndTradingDayFollowTheMarketClock();
    void timeRulesKeepToTheirTradingDay();

    void loginRefreshAndTokenLifetime();
    void secretsStayOutOfUrlsAndLog();
    void userAdministration();
    // Not a test by itself: QtTest finds it by the _data suffix and runs faults() once for each
    // row it adds.
    void faults_data();
    void faults();
    void slowAndClosedReplies();
    void accountsRatiosAndDeleteHooks();
    void customBrokersRelaysMasterAndMenu();
    void databaseSurvivesRestart();
    void fixtureTiesThePeersTogether();
    void tradeServerFollowsCloudAccounts();
    void firedTimeRulesOrderForCloudAccounts();
    void appliedRiskRulesReachTheTradeServer();
    void refusesOthersAccountsAndBadNumbers();
    void storeKeepsToItsOwnConnection();

private:
    // Declared before client so that, if the members are ever destroyed without cleanup, the
    // client still goes before the server it refers to.
    std::unique_ptr<UserCentreServer> server;
    std::unique_ptr<Client> client;
};

// Follows the token pair of one user through login, expiry, refresh, a lost refresh answer and a
// second login. Fetching the accounts of user 1 serves as the probe throughout: code 0 means that
// the token was accepted, tokenRefusedCode that it was not.
void TestUserCentreServer::loginRefreshAndTokenLifetime()
{
    const Reply login = client->login(QStringLiteral("demo"), demoPassword);
    QCOMPARE(login.status, 200);
    QCOMPARE(login.code(), 0);
    const QJsonObject data = login.data().toObject();
    QCOMPARE(data.value(QStringLiteral("userID")).toInt(), 1);
    QCOMPARE(data.value(QStringLiteral("userName")).toString(), QStringLiteral("demo"));
    const QString token = QString::fromUtf8(login.authorization);
    const QString refreshToken = data.value(QStringLiteral("refreshToken")).toString();
    // The access token travels in the header and the refresh token in the body. They must differ,
    // or holding the one would amount to holding the other.
    QVERIFY(!token.isEmpty() && !refreshToken.isEmpty() && token != refreshToken);

    QCOMPARE(client->call("GET", QStringLiteral("account/getAccount/1"), {}, {}, token).code(), 0);
    QCOMPARE(client->call("GET", QStringLiteral("account/getAccount/1")).code(), UserCentreServer::tokenRefusedCode);
    QCOMPARE(client->call("GET", QStringLiteral("account/getAccount/1"), {}, {}, token + QLatin1Char('x')).code(),
             UserCentreServer::tokenRefusedCode);

    // The lifetime ends on the clock, not on how fast this machine gets here.
    server->advanceTokenClockMs(server->tokenLifetimeMs());
    // This is the same token that gave code 0 a few lines above; only the server's token clock has
    // moved, by one full lifetime.
    QCOMPARE(client->call("GET", QStringLiteral("account/getAccount/1"), {}, {}, token).code(),
             UserCentreServer::tokenRefusedCode);

    // A refresh needs three things that belong together: the user name and refresh token in the
    // form, and the access token, possibly expired, in the Authorization header. The argument
    // order is name, access token, refresh token.
    const auto refresh = [&](const QString &user, const QString &t, const QString &rt) {
        return client->call("POST", QStringLiteral("admin/refresh"), {},
                            form({{QStringLiteral("username"), user}, {QStringLiteral("refreshToken"), rt}}), t);
    };
    // The refresh token of another user's name, or a wrong one, renews nothing.
    QCOMPARE(refresh(QStringLiteral("trader2"), token, refreshToken).code(), UserCentreServer::tokenRefusedCode);
    // The two refused attempts must leave the real pair usable, because the successful refresh
    // that follows presents the very same tokens.
    QCOMPARE(refresh(QStringLiteral("demo"), token, refreshToken + QLatin1Char('x')).code(),
             UserCentreServer::tokenRefusedCode);
    // An expired token with its refresh token gives a new pair.
    const Reply renewed = refresh(QStringLiteral("demo"), token, refreshToken);
    QCOMPARE(renewed.code(), 0);
    const QString newToken = QString::fromUtf8(renewed.authorization);
    const QString newRefresh = renewed.data().toObject().value(QStringLiteral("refreshToken")).toString();
    // Both halves rotate. If the old refresh token were handed back, it could be used again and
    // again, and the rules on replaced pairs tested below would mean nothing.
    QVERIFY(!newToken.isEmpty() && newToken != token && !newRefresh.isEmpty() && newRefresh != refreshToken);
    QCOMPARE(client->call("GET", QStringLiteral("account/getAccount/1"), {}, {}, newToken).code(), 0);

    // A client whose refresh answer was lost still holds the replaced pair: within the grace it
    // calls with it and refreshes with it; the answer it never saw is spent then.
    server->setTokenLifetimeMs(60000);
    // Call the current pair B. Refreshing with B gives C, whose answer counts as lost. B still
    // opens the account list and, refreshed a second time, gives D. From then on D is accepted and
    // C is refused, so a client that retries after a lost answer goes on, and only one successor
    // of B remains in force.
    const Reply rotated = refresh(QStringLiteral("demo"), newToken, newRefresh);
    QCOMPARE(rotated.code(), 0);
    const QString lost = QString::fromUtf8(rotated.authorization);
    QCOMPARE(client->call("GET", QStringLiteral("account/getAccount/1"), {}, {}, newToken).code(), 0);
    const Reply again = refresh(QStringLiteral("demo"), newToken, newRefresh);
    QCOMPARE(again.code(), 0);
    const QString kept = QString::fromUtf8(again.authorization);
    QCOMPARE(client->call("GET", QStringLiteral("account/getAccount/1"), {}, {}, kept).code(), 0);
    QCOMPARE(client->call("GET", QStringLiteral("account/getAccount/1"), {}, {}, lost).code(),
             UserCentreServer::tokenRefusedCode);
    // Without a grace the replaced pair is spent at once.
    server->setRotationGraceMs(0);
    // With the grace at 0 the same retry fails. The first refresh with the kept pair works, the
    // second one with the same pair is refused, and the old access token is refused along with it
    // although its lifetime of 60 seconds is not over.
    const QString keptRefresh = again.data().toObject().value(QStringLiteral("refreshToken")).toString();
    QCOMPARE(refresh(QStringLiteral("demo"), kept, keptRefresh).code(), 0);
    QCOMPARE(refresh(QStringLiteral("demo"), kept, keptRefresh).code(), UserCentreServer::tokenRefusedCode);
    QCOMPARE(client->call("GET", QStringLiteral("account/getAccount/1"), {}, {}, kept).code(),
             UserCentreServer::tokenRefusedCode);
    server->setRotationGraceMs(60000);

    // A second login replaces the first one's token.
    server->setTokenLifetimeMs(60000);
    // The login issues a new token without any refresh, and the probes then accept it and refuse
    // the older one. Later tests rely on this: after logging in a user again they must go on with
    // the newest token.
    const QString second = client->tokenOf(QStringLiteral("demo"), demoPassword);
    QCOMPARE(client->call("GET", QStringLiteral("account/getAccount/1"), {}, {}, newToken).code(),
             UserCentreServer::tokenRefusedCode);
    QCOMPARE(client->call("GET", QStringLiteral("account/getAccount/1"), {}, {}, second).code(), 0);
}

// Sends passwords and tokens by several routes and afterwards searches the places where they could
// be left behind: first the request log, then the user table. The order matters, since the
// searches only mean something once the requests have been made.
void TestUserCentreServer::secretsStayOutOfUrlsAndLog()
{
    // A password with the characters a query mangles arrives whole through the form body.
    const Reply good = client->login(QStringLiteral("trader2"), trader2Password);
    QCOMPARE(good.code(), 0);
    const QString refreshToken = good.data().toObject().value(QStringLiteral("refreshToken")).toString();
    // The same password in the query is not read.
    const Reply inQuery = client->call("POST", QStringLiteral("admin/login"),
                                       {{QStringLiteral("username"), QStringLiteral("trader2")},
                                        {QStringLiteral("password"), trader2Password}});
    // Without the form fields the login counts as one with bad credentials, code 1, and no token
    // is issued. The next two checks give the same code for a wrong password and for an unknown
    // name, so a login answer does not tell which of the two was wrong.
    QCOMPARE(inQuery.code(), 1);
    QVERIFY(inQuery.authorization.isEmpty());
    QCOMPARE(client->login(QStringLiteral("trader2"), QStringLiteral("wrong")).code(), 1);
    QCOMPARE(client->login(QStringLiteral("nobody"), QStringLiteral("wrong")).code(), 1);
    // The registration asks for a limit of 1000 accounts without any login. It succeeds, but the
    // limit read back after the login is 10, so the field was ignored and not rejected.
    const Reply registered =
        client->call("POST", QStringLiteral("admin/regist"), {},
                     form({{QStringLiteral("username"), QStringLiteral("新用户")},
                           {QStringLiteral("password"), QStringLiteral("p=a&s s")},
                           {QStringLiteral("maxAccount"), QStringLiteral("1000")}}));
    QCOMPARE(registered.code(), 0);
    const Reply newcomer = client->login(QStringLiteral("新用户"), QStringLiteral("p=a&s s"));
    QCOMPARE(newcomer.code(), 0);
    // An anonymous registration does not choose its own account limit.
    QCOMPARE(newcomer.data().toObject().value(QStringLiteral("maxAccount")).toInt(), 10);
    // This route answers in another form: success is status 1, not code 0, and the account name
    // stands at the top level instead of under data. That is why the checks read mobile.json and
    // not code() or data().
    const Reply mobile = client->call("POST", QStringLiteral("/index.php"), {},
                                      form({{QStringLiteral("ctl"), QStringLiteral("peizi")},
                                            {QStringLiteral("act"), QStringLiteral("qhuser_mobile")},
                                            {QStringLiteral("mobile"), QStringLiteral("13800000000")},
                                            {QStringLiteral("pass"), QStringLiteral("mobile-pass")}}));
    QCOMPARE(mobile.json.value(QStringLiteral("status")).toInt(), 1);
    QCOMPARE(mobile.json.value(QStringLiteral("qh_account")).toString(), QStringLiteral("80001001"));

    // The two positive searches come first to show that the log did record these requests.
    // Otherwise an empty log would pass the search for secrets below.
    const QString log = server->requestLog().join(QLatin1Char('\n'));
    QVERIFY(log.contains(QStringLiteral("POST admin/login")));
    QVERIFY(log.contains(QStringLiteral("/index.php")));
    // The password is looked up both as typed and percent-encoded, because the body carries the
    // encoded form and a log of raw bodies would not contain the plain one. Both tokens issued by
    // the login are searched for as well.
    for (const QString &secret : {trader2Password, QString::fromUtf8(QUrl::toPercentEncoding(trader2Password)),
                                  QStringLiteral("p=a&s s"), QStringLiteral("mobile-pass"),
                                  QString::fromUtf8(good.authorization), refreshToken})
        QVERIFY2(!log.contains(secret), qPrintable(secret));

    // Nor does the database hold a password in the clear.
    server->withDatabase([](QSqlDatabase &db) {
        // A QVERIFY or QCOMPARE that fails inside this lambda returns from the lambda only. The
        // test is still recorded as failed, but the statements after withDatabase run on.
        QSqlQuery q(QStringLiteral("SELECT passwordHash FROM uc_user"), db);
        int rows = 0;
        while (q.next()) {
            ++rows;
            const QString stored = q.value(0).toString();
            // The stored text begins with the name of its scheme, so a password kept as typed
            // would not pass. The next check also rules out a value that carries the prefix and
            // still contains the plain password.
            QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256$")));
            QVERIFY(!stored.contains(QStringLiteral("korvel-demo")));
        }
        // Three users come with the fixture (demo, trader2 and barred) and one was registered
        // above. The count also shows that the loop looked at real rows and that the mobile call
        // added no user.
        QCOMPARE(rows, 4);
    });
    // Two hashes of one password differ (salted) and both check.
    const QString a = UserCentreServer::hashPassword(demoPassword);
    const QString b = UserCentreServer::hashPassword(demoPassword);
    // A check cannot hash the password again and compare texts, because each call of hashPassword
    // uses its own salt. checkPassword has to take the salt from the stored text, which is why it
    // accepts both a and b.
    QVERIFY(a != b);
    QVERIFY(UserCentreServer::checkPassword(demoPassword, a) && UserCentreServer::checkPassword(demoPassword, b));
    // One trailing space is enough to fail: passwords are compared as given, without trimming.
    QVERIFY(!UserCentreServer::checkPassword(QStringLiteral("korvel-demo "), a));
}

// Covers looking up, registering and changing users. The codes seen here are 0 for success, 1 for
// bad or empty credentials, 2 for an unknown name, 3 for a barred user, 4 for a name already taken
// and 403 for a valid token of the wrong user.
void TestUserCentreServer::userAdministration()
{
    // The lookup is made without a token, so whatever it returns is open to every caller; hence
    // the checks that no password field and no hash appear in it.
    const auto get = [&](const QString &name) {
        return client->call("GET", QStringLiteral("admin/get"), {{QStringLiteral("username"), name}});
    };
    const Reply demo = get(QStringLiteral("demo"));
    QCOMPARE(demo.code(), 0);
    QCOMPARE(demo.data().toObject().value(QStringLiteral("id")).toInt(), 1);
    QVERIFY(!demo.data().toObject().contains(QStringLiteral("userPassword")));
    // Searches the raw bytes and not one key, so a hash under another name or deeper in the reply
    // would be found too.
    QVERIFY(!demo.body.contains("pbkdf2"));
    QCOMPARE(get(QStringLiteral("nobody")).code(), 2);
    QCOMPARE(get(QStringLiteral("barred")).code(), 3);
    QCOMPARE(client->login(QStringLiteral("barred"), QStringLiteral("barred-pass")).code(), 3);

    const auto regist = [&](const QString &name, const QString &password) {
        return client->call("POST", QStringLiteral("admin/regist"), {},
                            form({{QStringLiteral("username"), name}, {QStringLiteral("password"), password}}));
    };
    QCOMPARE(regist(QStringLiteral("demo"), QStringLiteral("x")).code(), 4);
    // An empty password is refused with code 1 and does not take the name: the same name registers
    // successfully on the next line.
    QCOMPARE(regist(QStringLiteral("someone"), QString()).code(), 1);
    const Reply fresh = regist(QStringLiteral("someone"), QStringLiteral("first"));
    QCOMPARE(fresh.code(), 0);
    QCOMPARE(fresh.data().toObject().value(QStringLiteral("userName")).toString(), QStringLiteral("someone"));

    qint64 someoneId = 0;
    const QString someoneToken = client->tokenOf(QStringLiteral("someone"), QStringLiteral("first"), &someoneId);
    // The fixture's three users hold the ids 1 to 3, so a newly registered user must get a higher
    // one.
    QVERIFY(someoneId > 3);
    const QString demoToken = client->tokenOf(QStringLiteral("demo"), demoPassword);
    // The new password is sent as plain text in userPassword. The last login of the test shows
    // that it ends up as a working password, so callers must not hash it themselves.
    const QByteArray update = json(QJsonObject{{QStringLiteral("id"), someoneId},
                                               {QStringLiteral("userName"), QStringLiteral("someone")},
                                               {QStringLiteral("userPassword"), QStringLiteral("second")},
                                               {QStringLiteral("forbidden"), 0},
                                               {QStringLiteral("registTime"), QString()},
                                               {QStringLiteral("valid"), 1}});
    // Knowing the name is not enough to take a user over.
    QCOMPARE(client->call("PUT", QStringLiteral("admin/update"), {}, update, QString(), true).code(),
             UserCentreServer::tokenRefusedCode);
    // demo's token is valid but belongs to another user, so the answer is 403 and not
    // tokenRefusedCode. The login on the next line shows that neither refused update changed the
    // password.
    QCOMPARE(client->call("PUT", QStringLiteral("admin/update"), {}, update, demoToken, true).code(), 403);
    QCOMPARE(client->login(QStringLiteral("someone"), QStringLiteral("first")).code(), 0);
    // The login just above replaced the token taken earlier for this user, so the update needs the
    // one from a new login.
    const QString again = client->tokenOf(QStringLiteral("someone"), QStringLiteral("first"));
    QVERIFY(!someoneToken.isEmpty());
    QCOMPARE(client->call("PUT", QStringLiteral("admin/update"), {}, update, again, true).code(), 0);
    // Both directions are checked: the old password stops working and the new one starts. Testing
    // only the new one would not notice if both were accepted.
    QCOMPARE(client->login(QStringLiteral("someone"), QStringLiteral("first")).code(), 1);
    QCOMPARE(client->login(QStringLiteral("someone"), QStringLiteral("second")).code(), 0);
}

// One row for each kind of damaged reply, with what Reply should show for it. The kind is passed
// as an int because a QtTest column needs a type known to the meta-object system, and int always
// is.
void TestUserCentreServer::faults_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body"); // exact body, or empty to skip
    QTest::addColumn<int>("code");        // the reply's code; -1: none or not JSON

    using F = UserCentreFault;
    // The body repeats the HTTP status as its code, so a client that looks at only one of them
    // still sees the failure.
    QTest::newRow("status") << int(F::Status) << 503 << QByteArray() << 503;
    QTest::newRow("empty body") << int(F::EmptyBody) << 200 << QByteArray() << -1;
    // The text stops in the middle of the object. The code in it is 0, but nothing may be read
    // from a document that does not parse, hence -1.
    QTest::newRow("invalid json") << int(F::InvalidJson) << 200 << QByteArray("{\"code\":0,") << -1;
    // This one parses, yet its top level is an array. Reply::json stays empty, so the code 0
    // inside the element does not count as success.
    QTest::newRow("array") << int(F::ArrayBody) << 200 << QByteArray("[{\"code\":0,\"message\":\"\"}]") << -1;
    QTest::newRow("code with message") << int(F::CodeWithMessage) << 200
                                       << QByteArray("{\"code\":7,\"message\":\"服务器内部错误\"}") << 7;
    QTest::newRow("code without message") << int(F::CodeWithoutMessage) << 200 << QByteArray("{\"code\":7}") << 7;
    QTest::newRow("missing code") << int(F::MissingCode) << 200 << QByteArray() << -1;
    // The last two rows report code 0: the damage is below the top level, and a client that trusts
    // the code alone would go on to read it. faults() looks at the entries for these kinds.
    QTest::newRow("missing keys") << int(F::MissingKeys) << 200 << QByteArray() << 0;
    QTest::newRow("wrong types") << int(F::WrongTypes) << 200 << QByteArray() << 0;
}

void TestUserCentreServer::faults()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, code);

    // Sets one fault on one path, checks the damaged reply, then checks that another path is
    // unaffected and that this path recovers once the fault is cleared.
    UserCentreFault fault(static_cast<UserCentreFault::Kind>(kind));
    // Set for every row, but only the Status row expects it back; the others expect 200, so the
    // field has no effect on those kinds.
    fault.status = 503;
    // The fault is keyed by the route's path without its query, so it hits the request although
    // that carries type1.
    server->setFault(QStringLiteral("master/getMaster"), fault);
    const QList<QPair<QString, QString>> query{{QStringLiteral("type1"), QStringLiteral("100")}};
    const Reply r = client->call("GET", QStringLiteral("master/getMaster"), query);
    QCOMPARE(r.status, status);
    // In the table an empty body means "do not compare". For EmptyBody it is the actual
    // expectation, so that kind is let through to the comparison.
    if (!body.isEmpty() || kind == UserCentreFault::EmptyBody)
        QCOMPARE(r.body, body);
    QCOMPARE(r.code(), code);

    // Works for every row: where the reply holds no data, toArray() is empty, at(0) gives an
    // undefined value and toObject() an empty object. The branches below decide whether first
    // means anything.
    const QJsonObject first = r.data().toArray().at(0).toObject();
    if (kind == UserCentreFault::MissingCode) {
        // The payload is intact and only the code is gone, so a client must not take usable data
        // as a sign of success.
        QVERIFY(!r.json.contains(QStringLiteral("code")));
        QCOMPARE(first.value(QStringLiteral("value1")).toString(), QStringLiteral("DEZ"));
    } else if (kind == UserCentreFault::MissingKeys) {
        // The list keeps its length of six while its first entry has lost its keys. Counting the
        // rows is therefore not enough to notice this damage.
        QCOMPARE(r.data().toArray().size(), 6);
        QVERIFY(first.isEmpty());
    } else if (kind == UserCentreFault::WrongTypes) {
        // Comparing QJsonValue objects checks the type along with the content: the number 100
        // would not equal the text "100". A comparison through toString() or toInt() would blur
        // that.
        QCOMPARE(first.value(QStringLiteral("type1")), QJsonValue(QStringLiteral("100")));
        QCOMPARE(first.value(QStringLiteral("value1")), QJsonValue(QStringLiteral("DEZ")));
    }
    // Other paths and, once cleared, this one answer normally.
    QCOMPARE(client->call("GET", QStringLiteral("advertisement/getAdvertisement")).code(), 0);
    server->clearFaults();
    QCOMPARE(client->call("GET", QStringLiteral("master/getMaster"), query).code(), 0);
}

void TestUserCentreServer::slowAndClosedReplies()
{
    const QList<QPair<QString, QString>> query{{QStringLiteral("type1"), QStringLiteral("1")}};
    // This fault changes only the timing: the reply still arrives complete with code 0. The 300 ms
    // delay lies well within the client's default wait of 3000 ms. Only a lower bound is checked,
    // since an upper one would depend on the machine.
    UserCentreFault slow(UserCentreFault::Delay);
    slow.delayMs = 300;
    server->setFault(QStringLiteral("master/getMaster"), slow);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(client->call("GET", QStringLiteral("master/getMaster"), query).code(), 0);
    QVERIFY(timer.elapsed() >= 300);

    // The default delay outlasts a client's patience; stopping the peer cuts the sleeping handler.
    server->setFault(QStringLiteral("master/getMaster"), UserCentreFault::Delay);
    // The client gives up after 300 ms, and the 500 is the one send fills in itself. On the
    // server's side the delayed handler is still waiting, and stop() meets it in that state at the
    // end of this test.
    QCOMPARE(client->call("GET", QStringLiteral("master/getMaster"), query, {}, {}, false, 300).status, 500);

    // A fault on a route's own path covers its id segments; the connection ends without a reply.
    const QString token = client->tokenOf(QStringLiteral("demo"), demoPassword);
    server->setFault(QStringLiteral("account/getAccount"), UserCentreFault::Close);
    const Reply closed = client->call("GET", QStringLiteral("account/getAccount/1"), {}, {}, token);
    // Status 0 with an error set tells a closed connection from an expired wait, which would show
    // 500 here.
    QCOMPARE(closed.status, 0);
    QVERIFY(closed.error != QNetworkReply::NoError);
    QVERIFY(closed.body.isEmpty());
    // Restarted so that only stop() is measured and not the requests before it.
    timer.restart();
    server->stop();
    QVERIFY2(timer.elapsed() < 3000, "stop waited for the delayed handler");
}

void TestUserCentreServer::accountsRatiosAndDeleteHooks()
{
    // A hook as the rule groups add one: it reports what it removed with the account.
    auto hooked = std::make_unique<UserCentreServer>();
    // The hook refers to this local list. It is filled when an account is deleted, and the test
    // looks at it only after the reply to that deletion has come.
    QList<qint64> hookedIds;
    // Added before start(), while the server is not yet serving. The objects a hook returns become
    // part of the data of the delete reply, so the caller learns which dependent records went with
    // the account.
    hooked->addAccountDeleteHook([&hookedIds](QSqlDatabase &, qint64 accountId) {
        hookedIds << accountId;
        return QJsonArray{QJsonObject{{QStringLiteral("id"), 90}, {QStringLiteral("accountId"), accountId}}};
    });
    // Assigning destroys the server that init started. The client still refers to that one until
    // it is rebuilt two lines below and must not be used in between.
    server = std::move(hooked);
    QVERIFY(server->start());
    client = std::make_unique<Client>(*server);
    const QString token = client->tokenOf(QStringLiteral("demo"), demoPassword);
    const QString other = client->tokenOf(QStringLiteral("trader2"), trader2Password);

    const QJsonArray seeded = client->call("GET", QStringLiteral("account/getAccount/1"), {}, {}, token).data().toArray();
    // All eight belong to demo. Together with trader2's single account they make up the nine rows
    // that databaseSurvivesRestart counts.
    QCOMPARE(seeded.size(), 8);
    const QJsonObject cloud = seeded.at(0).toObject();
    // Pins the shape of an account record, so a key added or dropped shows up here. The value 2 of
    // localRemoteType marks a cloud account, the kind that the trade server carries.
    QCOMPARE(cloud.keys().size(), 14);
    QCOMPARE(cloud.value(QStringLiteral("localRemoteType")).toInt(), 2);
    QCOMPARE(cloud.value(QStringLiteral("accountPassword")).toString(), QStringLiteral("cloud-1001"));
    // The token is good, but the id in the path is another user's, so the list is refused as a
    // whole and not returned empty.
    QCOMPARE(client->call("GET", QStringLiteral("account/getAccount/2"), {}, {}, token).code(), 403);

    // No id is given: the server assigns it, and the reply returns the stored record. The same
    // object is reused below, first as a duplicate and then, with the id added, as an update.
    QJsonObject account{{QStringLiteral("userId"), 1},        {QStringLiteral("customBrokerId"), 2},
                        {QStringLiteral("relayServerId"), 0}, {QStringLiteral("accountName"), QStringLiteral("90001")},
                        {QStringLiteral("accountPassword"), QStringLiteral("pw")},
                        {QStringLiteral("brokerid"), QStringLiteral("7778")},
                        {QStringLiteral("appid"), QString()}, {QStringLiteral("authcode"), QString()},
                        {QStringLiteral("productinfo"), QString()}, {QStringLiteral("memo"), QStringLiteral("备注")},
                        {QStringLiteral("localRemoteType"), 1}, {QStringLiteral("clientType"), 0},
                        {QStringLiteral("valid"), 1}};
    const Reply added = client->call("POST", QStringLiteral("account/add"), {}, json(account), token, true);
    QCOMPARE(added.code(), 0);
    const QJsonObject stored = added.data().toObject();
    const int id = stored.value(QStringLiteral("id")).toInt();
    QVERIFY(id > 6);
    QCOMPARE(stored.value(QStringLiteral("memo")).toString(), QStringLiteral("备注"));
    QCOMPARE(stored.value(QStringLiteral("customBrokerId")).toInt(), 2);
    // Posting the same account again gives 4. The line after it sends the same body with trader2's
    // token and gets 403, because userId in the body is not the holder of the token.
    QCOMPARE(client->call("POST", QStringLiteral("account/add"), {}, json(account), token, true).code(), 4);
    QCOMPARE(client->call("POST", QStringLiteral("account/add"), {}, json(account), other, true).code(), 403);

    account.insert(QStringLiteral("id"), id);
    account.insert(QStringLiteral("accountPassword"), QStringLiteral("pw2"));
    account.insert(QStringLiteral("valid"), 0);
    QCOMPARE(client->call("PUT", QStringLiteral("account/update"), {}, json(account), token, true).code(), 0);
    // For an update the answer to the wrong user is 2, as if the account did not exist, and not
    // the 403 that adding gives. Deleting behaves like updating. A caller has to expect both codes
    // for another user's data.
    QCOMPARE(client->call("PUT", QStringLiteral("account/update"), {}, json(account), other, true).code(), 2);
    const QJsonArray after = client->call("GET", QStringLiteral("account/getAccount/1"), {}, {}, token).data().toArray();
    // Eight seeded accounts plus one added. The duplicate and the foreign attempt have left no
    // row, and the new account comes last in the list.
    QCOMPARE(after.size(), 9);
    QCOMPARE(after.last().toObject().value(QStringLiteral("accountPassword")).toString(), QStringLiteral("pw2"));
    QCOMPARE(after.last().toObject().value(QStringLiteral("valid")).toInt(), 0);

    // Ratios: one update, one insert, one for another user's account and one without a ratio fail.
    const QJsonArray batch{
        QJsonObject{{QStringLiteral("userId"), 1}, {QStringLiteral("accountId"), 1}, {QStringLiteral("ratio"), 120}},
        QJsonObject{{QStringLiteral("userId"), 1}, {QStringLiteral("accountId"), id}, {QStringLiteral("ratio"), 50}},
        QJsonObject{{QStringLiteral("userId"), 1}, {QStringLiteral("accountId"), 6}, {QStringLiteral("ratio"), 50}},
        QJsonObject{{QStringLiteral("userId"), 1}, {QStringLiteral("accountId"), 2}}};
    // The reply's code is 0 although two of the four entries fail: the batch is not all or
    // nothing. Account 1 already had a ratio and is updated, the new account gets its first one,
    // and the two bad entries are counted one in each failure counter. A caller must read the
    // counters.
    const Reply counts = client->call("POST", QStringLiteral("ratio/add"), {}, json(batch), token, true);
    QCOMPARE(counts.code(), 0);
    const QJsonObject c = counts.data().toObject();
    QCOMPARE(c.value(QStringLiteral("updatedCount")).toInt(), 1);
    QCOMPARE(c.value(QStringLiteral("insertedCount")).toInt(), 1);
    QCOMPARE(c.value(QStringLiteral("updateFailedCount")).toInt(), 1);
    QCOMPARE(c.value(QStringLiteral("insertFailedCount")).toInt(), 1);
    QCOMPARE(client->call("POST", QStringLiteral("ratio/add"), {}, json(QJsonArray()), token, true)
                 .data().toObject().value(QStringLiteral("insertedCount")).toInt(), 0);
    // Asks the server each time and gives -1 when the account has no ratio, so one helper can
    // check both a stored value and its removal.
    const auto ratioOf = [&](int accountId) {
        for (const QJsonValue &v : client->call("GET", QStringLiteral("ratio/getRatio/1"), {}, {}, token).data().toArray()) {
            if (v.toObject().value(QStringLiteral("accountId")).toInt() == accountId)
                return v.toObject().value(QStringLiteral("ratio")).toInt();
        }
        return -1;
    };
    QCOMPARE(ratioOf(1), 120);
    QCOMPARE(ratioOf(id), 50);

    // Delete: not another user's; the reply lists what the hooks removed, and the ratio goes too.
    QCOMPARE(client->call("DELETE", QStringLiteral("account/delete/%1").arg(id), {}, {}, other).code(), 2);
    const Reply deleted = client->call("DELETE", QStringLiteral("account/delete/%1").arg(id), {}, {}, token);
    QCOMPARE(deleted.code(), 0);
    // Exactly one entry: the refused attempt of the other user did not run the hook, and the
    // accepted one ran it once.
    QCOMPARE(hookedIds, QList<qint64>{id});
    QCOMPARE(deleted.data().toArray().at(0).toObject().value(QStringLiteral("accountId")).toInt(), id);
    QCOMPARE(ratioOf(id), -1);
    QCOMPARE(client->call("DELETE", QStringLiteral("account/delete/%1").arg(id), {}, {}, token).code(), 2);

    // The account limit of a user.
    const QString limited = client->tokenOf(QStringLiteral("trader2"), trader2Password);
    // Starts from demo's account, but without its id, so the server sees a new account for user 2.
    // Its valid flag is still 0 from the update above.
    QJsonObject second = account;
    second.remove(QStringLiteral("id"));
    second.insert(QStringLiteral("userId"), 2);
    // trader2 has one account from the fixture, this call adds a second, and the third is refused
    // with 5. The added account has valid 0 and still uses up the limit, otherwise the next call
    // would succeed as well.
    QCOMPARE(client->call("POST", QStringLiteral("account/add"), {}, json(second), limited, true).code(), 0);
    second.insert(QStringLiteral("accountName"), QStringLiteral("90002"));
    QCOMPARE(client->call("POST", QStringLiteral("account/add"), {}, json(second), limited, true).code(), 5);
}

// Sets recognizable ports and reads them back through the routes that hand out addresses: 41001
// for the trade server, 41002 for quotes and 41003 for the counter. Nothing here connects to those
// ports. The rest covers the banners, the login menu's own port, and adding, changing and deleting
// custom brokers.
void TestUserCentreServer::customBrokersRelaysMasterAndMenu()
{
    server->setTradeServer(QStringLiteral("127.0.0.1"), 41001);
    server->setQuoteServer(QStringLiteral("127.0.0.1"), 41002);
    server->setCounterFront(QStringLiteral("tcp://127.0.0.1:41003"));
    // A null type2, the default, leaves the parameter out of the query. An empty but non-null
    // string would be sent as an empty type2, which is a different request.
    const auto master = [&](const QString &type1, const QString &type2 = QString()) {
        QList<QPair<QString, QString>> q{{QStringLiteral("type1"), type1}};
        if (!type2.isNull())
            q.append({QStringLiteral("type2"), type2});
        return client->call("GET", QStringLiteral("master/getMaster"), q).data().toArray();
    };
    const QJsonObject trade = master(QStringLiteral("1")).at(0).toObject();
    QCOMPARE(trade.value(QStringLiteral("value1")).toString(), QStringLiteral("127.0.0.1"));
    // The port is delivered as text in value2 while the host is in value1, so a client has to join
    // the two itself.
    QCOMPARE(trade.value(QStringLiteral("value2")).toString(), QStringLiteral("41001"));
    QCOMPARE(master(QStringLiteral("2")).at(0).toObject().value(QStringLiteral("value2")).toString(),
             QStringLiteral("41002"));
    // type2 narrows the list of one type1. A pair that matches nothing gives an empty list, not an
    // error.
    QCOMPARE(master(QStringLiteral("999"), QStringLiteral("2")).size(), 1);
    QCOMPARE(master(QStringLiteral("999"), QStringLiteral("3")).size(), 0);
    QCOMPARE(master(QStringLiteral("100")).last().toObject().value(QStringLiteral("value1")).toString(),
             QStringLiteral("CUSTOM"));
    const Reply status = client->call("GET", QStringLiteral("serverstatus/getTradingStatus"));
    QCOMPARE(status.data().toObject().value(QStringLiteral("tradingStatus")).toString(), QStringLiteral("1"));
    // The day itself depends on the clock, which this test does not set, so only its length is
    // checked: eight characters, as in 20261216.
    QCOMPARE(status.data().toObject().value(QStringLiteral("tradingDay")).toString().size(), 8);

    // Banners point at images the peer serves.
    const QJsonArray banners = client->call("GET", QStringLiteral("advertisement/getAdvertisement")).data().toArray();
    QCOMPARE(banners.size(), 2);
    // imageUrl is a complete URL, so it goes through send; call would put the base URL in front of
    // it.
    const Reply image = client->send("GET", QUrl(banners.at(0).toObject().value(QStringLiteral("imageUrl")).toString()));
    QCOMPARE(image.status, 200);
    // These are the first four bytes of the signature that opens every PNG file, which shows that
    // image data came back and not an error text.
    QVERIFY(image.body.startsWith("\x89PNG"));
    QCOMPARE(client->call("GET", QStringLiteral("static/..")).status, 404);
    // %2F stays encoded in the URL, so the server receives the dots and slashes inside a single
    // path segment. The answer is still PNG data.
    const Reply hostile = client->send("GET", QUrl(server->baseUrl() + QStringLiteral("static/..%2F..%2Fbanner2.png")));
    QCOMPARE(hostile.status, 200);
    QVERIFY(hostile.body.startsWith("\x89PNG"));

    // The login menu on its own port, for its one segment.
    QVERIFY(server->loginMenuPort() != 0 && server->loginMenuPort() != server->port());
    const QUrl menuUrl(QStringLiteral("http://127.0.0.1:%1/futures-trade/loginmenuinfo/menuinfo?segment=TolvaneFuturesRurezar")
                           .arg(server->loginMenuPort()));
    const Reply menu = client->send("GET", menuUrl);
    QCOMPARE(menu.code(), 0);
    QCOMPARE(menu.data().toArray().size(), 2);
    // The two ports do not share their routes: a main route asked of the menu port gives 404, and
    // the menu route asked of the main port does so below.
    QCOMPARE(client->send("GET", QUrl(QStringLiteral("http://127.0.0.1:%1/futurerurezar/master/getMaster?type1=1")
                                          .arg(server->loginMenuPort())))
                 .status,
             404);
    // Copies the working menu URL and changes nothing but the port, so the 404 can only come from
    // the port.
    QUrl menuOnMain = menuUrl;
    menuOnMain.setPort(server->port());
    QCOMPARE(client->send("GET", menuOnMain).status, 404);

    const QString token = client->tokenOf(QStringLiteral("demo"), demoPassword);
    const QString other = client->tokenOf(QStringLiteral("trader2"), trader2Password);
    const QJsonArray brokers =
        client->call("GET", QStringLiteral("custombroker/getCustomBroker/1"), {}, {}, token).data().toArray();
    QCOMPARE(brokers.size(), 2);
    // The fixture stores the placeholder {counterFront} as the address, as
    // fixtureTiesThePeersTogether shows. The value passed to setCounterFront takes its place in
    // the reply.
    QCOMPARE(brokers.at(0).toObject().value(QStringLiteral("tradeAddress")).toString(),
             QStringLiteral("tcp://127.0.0.1:41003"));
    QCOMPARE(brokers.at(0).toObject().keys().size(), 7);

    QJsonObject broker{{QStringLiteral("userId"), 1},
                       {QStringLiteral("serverName"), QStringLiteral("我的柜台")},
                       {QStringLiteral("brokerId"), QStringLiteral("1234")},
                       {QStringLiteral("serverType"), QStringLiteral("QS")},
                       {QStringLiteral("tradeAddress"), QStringLiteral("10.0.0.1:41205,10.0.0.2:41205")},
                       {QStringLiteral("valid"), 1}};
    const Reply added = client->call("POST", QStringLiteral("custombroker/add"), {}, json(broker), token, true);
    QCOMPARE(added.code(), 0);
    const int id = added.data().toObject().value(QStringLiteral("id")).toInt();
    QVERIFY(id > 3);
    QCOMPARE(added.data().toObject().value(QStringLiteral("serverName")).toString(), QStringLiteral("我的柜台"));
    broker.insert(QStringLiteral("id"), id);
    broker.insert(QStringLiteral("serverName"), QStringLiteral("改名"));
    // trader2 gets 2 for a broker of demo's, the same answer as for one that does not exist. The
    // accepted update after it uses the same body, so only the token makes the difference.
    QCOMPARE(client->call("PUT", QStringLiteral("custombroker/update"), {}, json(broker), other, true).code(), 2);
    QCOMPARE(client->call("PUT", QStringLiteral("custombroker/update"), {}, json(broker), token, true).code(), 0);
    QCOMPARE(client->call("GET", QStringLiteral("custombroker/getCustomBroker/1"), {}, {}, token)
                 .data().toArray().last().toObject().value(QStringLiteral("serverName")).toString(),
             QStringLiteral("改名"));
    QCOMPARE(client->call("DELETE", QStringLiteral("custombroker/delete/%1").arg(id), {}, {}, other).code(), 2);
    QCOMPARE(client->call("DELETE", QStringLiteral("custombroker/delete/%1").arg(id), {}, {}, token).code(), 0);
    // Back to the two brokers of the fixture: the added one is gone and the refused deletion
    // removed nothing.
    QCOMPARE(client->call("GET", QStringLiteral("custombroker/getCustomBroker/1"), {}, {}, token).data().toArray().size(), 2);

    const QJsonArray relays =
        client->call("GET", QStringLiteral("relayserver/getRelayServer/1"), {}, {}, token).data().toArray();
    QCOMPARE(relays.size(), 1);
    // The relay entry joins the host and port given to setTradeServer into one string, unlike the
    // master data, which keeps them in two values.
    QCOMPARE(relays.at(0).toObject().value(QStringLiteral("serverAddress")).toString(), QStringLiteral("127.0.0.1:41001"));
    QCOMPARE(client->call("GET", QStringLiteral("relayserver/getRelayServer/1"), {}, {}, other).code(), 403);
    // An unknown path fails at the HTTP level with 404, while a known route reports its refusals
    // in the JSON code.
    QCOMPARE(client->call("GET", QStringLiteral("no/such/path")).status, 404);
}

// Runs one server object twice on the same database file and checks that a registered user is
// still there and that the initial data was not inserted again.
void TestUserCentreServer::databaseSurvivesRestart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("uc.db"));
    // The path makes the server keep its data in a file inside the temporary directory, so the
    // data is still there after stop(). The client is built for this server and also serves the
    // second run, since it asks the server for its URL on every call.
    server = std::make_unique<UserCentreServer>(path);
    QVERIFY(server->start());
    client = std::make_unique<Client>(*server);
    QCOMPARE(client->call("POST", QStringLiteral("admin/regist"), {},
                          form({{QStringLiteral("username"), QStringLiteral("kept")},
                                {QStringLiteral("password"), QStringLiteral("kept-pass")}}))
                 .code(),
             0);
    server->stop();
    QVERIFY(server->start());
    QCOMPARE(client->login(QStringLiteral("kept"), QStringLiteral("kept-pass")).code(), 0);
    // The seed ran once: the fixture's users are not there twice.
    QCOMPARE(client->login(QStringLiteral("demo"), demoPassword).code(), 0);
    server->withDatabase([](QSqlDatabase &db) {
        QSqlQuery q(QStringLiteral("SELECT COUNT(*) FROM uc_account"), db);
        QVERIFY(q.next());
        // Eight accounts of demo and one of trader2. A second round of seeding would have raised
        // the count.
        QCOMPARE(q.value(0).toInt(), 9);
    });
}

void TestUserCentreServer::fixtureTiesThePeersTogether()
{
    // Cloud accounts are what korvel-sim gives the trade server; each has a password.
    const QJsonObject fixture = UserCentreServer::defaultFixture();
    // The second argument selects by localRemoteType: 2 gives the cloud accounts, 1 the local
    // ones. Three and six add up to the nine accounts of the fixture.
    const QList<StoredAccountLogin> cloud = storedAccountLogins(*server, 2);
    QCOMPARE(cloud.size(), 3);
    QCOMPARE(cloud.at(0).accountName, QStringLiteral("80001001"));
    QCOMPARE(cloud.at(0).password, QStringLiteral("cloud-1001"));
    for (const StoredAccountLogin &account : cloud)
        QVERIFY(!account.accountName.isEmpty() && !account.password.isEmpty());
    QCOMPARE(storedAccountLogins(*server, 1).size(), 6);
    // Local accounts trade through a broker of the trade server's list or a custom broker of their
    // own user, both fronted by the simulated counter.
    QSet<QString> listed;
    for (const SimBroker &b : BrokerList::defaultFixture())
        listed.insert(b.brokerId);
    // Maps a custom broker's id to the user who owns it, for the check of the local accounts
    // below.
    QHash<qint64, qint64> brokerOwner;
    for (const QJsonValue &v : fixture.value(QStringLiteral("customBrokers")).toArray()) {
        const QJsonObject b = v.toObject();
        brokerOwner.insert(b.value(QStringLiteral("id")).toInt(), b.value(QStringLiteral("userId")).toInt());
        // The fixture must hold the placeholder and not a real address, because the counter's
        // address is only known once the simulated counter runs.
        QCOMPARE(b.value(QStringLiteral("tradeAddress")).toString(), QStringLiteral("{counterFront}"));
    }
    int local = 0;
    for (const QJsonValue &v : fixture.value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject a = v.toObject();
        // Only local accounts name a broker that has to be found here; the others are skipped.
        if (a.value(QStringLiteral("localRemoteType")).toInt() != 1)
            continue;
        ++local;
        const qint64 custom = a.value(QStringLiteral("customBrokerId")).toInt();
        // A customBrokerId above 0 points to a custom broker, otherwise brokerid must be in the
        // trade server's list. For an unknown id value() gives 0, which is no user's id, so a
        // dangling reference fails the comparison as well.
        if (custom > 0)
            QCOMPARE(brokerOwner.value(custom), qint64(a.value(QStringLiteral("userId")).toInt()));
        else
            QVERIFY2(listed.contains(a.value(QStringLiteral("brokerid")).toString()),
                     qPrintable(a.value(QStringLiteral("accountName")).toString()));
    }
    // Guards against an empty run: if the fixture's key names changed, the loop would visit
    // nothing and pass.
    QVERIFY(local >= 2);
    // The demo user is the first one and can log in with the printed password, also a replaced one.
    QCOMPARE(server->demoUserName(), QStringLiteral("demo"));
    QCOMPARE(client->login(server->demoUserName(), server->demoPassword()).code(), 0);
    client.reset();
    server = std::make_unique<UserCentreServer>();
    // Set before start(), so that the demo user is created with this password. The last check
    // shows that it replaces the usual one and does not work beside it.
    server->setDemoPassword(QStringLiteral("chosen at start"));
    QVERIFY(server->start());
    client = std::make_unique<Client>(*server);
    QCOMPARE(server->demoPassword(), QStringLiteral("chosen at start"));
    QCOMPARE(client->login(QStringLiteral("demo"), QStringLiteral("chosen at start")).code(), 0);
    QCOMPARE(client->login(QStringLiteral("demo"), demoPassword).code(), 1);
}

// serveCloudAccounts is called once and has two effects: the cloud accounts already stored get a
// book on the trade side, and cloud accounts added later get one too. Local accounts get none.
void TestUserCentreServer::tradeServerFollowsCloudAccounts()
{
    SimPeers peers;
    QVERIFY(peers.start());
    TradeAccounts accounts(peers.trade());
    serveCloudAccounts(*server, accounts);
    // book() gives null for an account the trade side does not carry, so the pointer itself is the
    // test.
    QVERIFY(accounts.book(QStringLiteral("80001001")));
    QVERIFY(accounts.book(QStringLiteral("80002001")));
    QVERIFY(!accounts.book(QStringLiteral("10001003"))); // a local account is the counter's

    const QString token = client->tokenOf(QStringLiteral("demo"), demoPassword);
    // Keys the body leaves out are stored empty.
    const auto add = [&](const QString &name, int road) {
        const QJsonObject account{{QStringLiteral("userId"), 1},
                                  {QStringLiteral("accountName"), name},
                                  {QStringLiteral("accountPassword"), QStringLiteral("pw")},
                                  {QStringLiteral("brokerid"), QStringLiteral("9999")},
                                  {QStringLiteral("localRemoteType"), road},
                                  {QStringLiteral("valid"), 1}};
        return client->call("POST", QStringLiteral("account/add"), {}, json(account), token, true).code();
    };
    QCOMPARE(add(QStringLiteral("80003003"), 2), 0);
    QCOMPARE(add(QStringLiteral("10003003"), 1), 0);
    // The reply to account/add may arrive before the trade side has heard of the account.
    // QTRY_VERIFY keeps handling events and tries again until the book appears or its time runs
    // out.
    QTRY_VERIFY(accounts.book(QStringLiteral("80003003")));
    QVERIFY(!accounts.book(QStringLiteral("10003003")));
}

// Follows a time rule from its storage over the user centre to an order in the trade book. The
// steps are the same each time: store rules, move the clock or call triggerTimeRule, then wait for
// the order. Orders only accumulate in this book, so the indices 0 to 3 used below depend on the
// sequence of the test.
void TestUserCentreServer::firedTimeRulesOrderForCloudAccounts()
{
    SimPeers peers;
    QVERIFY(peers.start());
    TradeAccounts accounts(peers.trade());
    serveCloudAccounts(*server, accounts);
    // Bid 3500 and ask 3502, five lots each, last price 3501. The prices expected below follow
    // from these figures.
    accounts.setMarket(QStringLiteral("rb2605"), 3500, 5, 3502, 5, 3501);
    TradeBook *book = accounts.book(QStringLiteral("80001001"));
    QVERIFY(book);

    const QString token = client->tokenOf(QStringLiteral("demo"), demoPassword);
    // Stores a rule for 10:00:00 and returns its id, or 0 when the server refused it. Direction 0
    // buys and 1 sells. priceMode 0 takes the opposite price, 1 any price, 2 goes beyond the
    // opposite price and 3 uses the given price; in the other modes the price argument does not
    // reach the order.
    const auto addRule = [&](qint64 accountId, int direction, int offset, int priceMode, double price, int volume,
                             const QString &instrument = QStringLiteral("rb2605")) {
        const QJsonObject rule{{QStringLiteral("userId"), 1},          {QStringLiteral("accountId"), accountId},
                               {QStringLiteral("instrumentId"), instrument},
                               {QStringLiteral("time"), QStringLiteral("10:00:00")},
                               {QStringLiteral("triggerMode"), -1},    {QStringLiteral("triggerPrice"), 0},
                               {QStringLiteral("tradeDirection"), direction}, {QStringLiteral("tradeOffset"), offset},
                               {QStringLiteral("priceOrderMode"), priceMode}, {QStringLiteral("customOrderPrice"), price},
                               {QStringLiteral("volume"), volume},     {QStringLiteral("validTimeRange"), 0},
                               {QStringLiteral("valid"), 1},           {QStringLiteral("triggerState"), 0},
                               {QStringLiteral("overdue"), 0},         {QStringLiteral("timeOrOpen"), 0},
                               {QStringLiteral("qianOrHou"), -1},      {QStringLiteral("seconds"), -1}};
        const Reply r = client->call("POST", QStringLiteral("timecondorderrule/add"), {}, json(rule), token, true);
        return qint64(r.data().toObject().value(QStringLiteral("id")).toDouble());
    };
    // Fetches the rule list and maps each rule's id to its triggerState. Looking up an id that is
    // not in the list also gives 0, the same as "not fired", so the test first makes sure that the
    // ids are real.
    const auto poll = [&] {
        QMap<qint64, int> states;
        const Reply r = client->call("GET", QStringLiteral("timecondorderrule/getLastTimeCondOrderRule/1"), {}, {}, token);
        for (const QJsonValue &v : r.data().toArray())
            states.insert(qint64(v.toObject().value(QStringLiteral("id")).toDouble()),
                          v.toObject().value(QStringLiteral("triggerState")).toInt());
        return states;
    };

    const qint64 cloudRule = addRule(1, 0, 0, 0, -100000000.0, 2); // buy open at the opposite price
    const qint64 localRule = addRule(3, 0, 0, 0, -100000000.0, 1); // the counter's account: marked only
    const qint64 closeRule = addRule(1, 1, 2, 3, 3600.0, 1);       // sell close at its own price
    QVERIFY(cloudRule > 0 && localRule > 0 && closeRule > 0);
    const QDate day(2026, 12, 14);
    setUserCentreClock(*server, QDateTime(day, QTime(9, 59, 59)));
    // One second before its time the rule must neither show as fired nor have sent an order.
    QCOMPARE(poll().value(cloudRule), 0);
    QVERIFY(book->orders().isEmpty());

    // Its time comes: the poll shows it fired, and the order reaches the account's book and fills.
    setUserCentreClock(*server, QDateTime(day, QTime(10, 0, 1)));
    const QMap<qint64, int> fired = poll();
    QCOMPARE(fired.value(cloudRule), 1);
    // The rule on the local account shows as fired as well, but its order would be the counter's
    // business and not the trade server's.
    QCOMPARE(fired.value(localRule), 1);
    // The two orders are those of cloudRule and closeRule, in the order in which the rules were
    // stored.
    QTRY_COMPARE(book->orders().size(), 2);
    const BookOrder open = book->orders().at(0);
    QCOMPARE(open.direction, 0);
    QCOMPARE(open.offset, 0);
    // A buy at the opposite price takes the ask, 3502. Five lots are offered there and two are
    // wanted, so the order fills at once; status 2 stands for filled, and the position of 2 below
    // confirms it.
    QCOMPARE(open.price, 3502.0);
    QCOMPARE(open.volume, 2);
    QCOMPARE(open.status, 2);
    QCOMPARE(book->position(QStringLiteral("rb2605"), 0).position, 2);
    // The close fired in the same round rests at its price above the bid.
    const BookOrder close = book->orders().at(1);
    QCOMPARE(close.direction, 1);
    // The rule was stored with offset 2 and the book holds 1: the two sides number the offsets
    // differently, and the value is translated on the way.
    QCOMPARE(close.offset, 1);
    QCOMPARE(close.price, 3600.0);
    // A sell at 3600 finds only a bid of 3500, so the order stays open with status 0.
    QCOMPARE(close.status, 0);

    // Fired rules never order again: not on the next poll, not by the control call.
    poll();
    // The call returns true for a rule that has already fired and false for an id that does not
    // exist. The result therefore says whether the rule was found, not whether an order was sent.
    QVERIFY(triggerTimeRule(*server, cloudRule));
    QVERIFY(!triggerTimeRule(*server, 999999));
    // A rule fired by the control call before its time orders like any other; queued behind
    // whatever the repeats above would have queued.
    const qint64 lateRule = addRule(1, 0, 0, 1, -100000000.0, 1); // any price
    setUserCentreClock(*server, QDateTime(day, QTime(9, 0)));
    QVERIFY(triggerTimeRule(*server, lateRule));
    QTRY_COMPARE(book->orders().size(), 3);
    // Identifies the third order as that of lateRule. A repeated order of cloudRule would have
    // volume 2, and one of closeRule would be a sell at 3600.
    QCOMPARE(book->orders().at(2).orderType, 1);
    QCOMPARE(book->orders().at(2).volume, 1);

    // A spread's rule orders at the spread's opposite price, quoted below zero, and fills as its legs.
    const QString spread = QStringLiteral("SP m2605&rb2605");
    // The book has to know the two legs before the spread is ordered, otherwise it could not split
    // the fill into trades of m2605 and rb2605.
    book->setCombination({spread, QStringLiteral("m2605"), QStringLiteral("rb2605"), 100, -1000, 1});
    accounts.setMarket(QStringLiteral("m2605"), 2900, 5, 2902, 5, 2901);
    // The last price is the difference of the legs' last prices: 2901 - 3501 = -600. Negative
    // prices are normal for a spread, so a price below zero must not be taken for an unset one.
    accounts.setMarket(spread, -601, 5, -599, 5, -600);
    const qint64 spreadRule = addRule(1, 0, 0, 2, -100000000.0, 1, spread); // over-price
    QVERIFY(triggerTimeRule(*server, spreadRule));
    QTRY_COMPARE(book->orders().size(), 4);
    const BookOrder spreadOrder = book->orders().at(3);
    QCOMPARE(spreadOrder.instrumentId, spread);
    // Mode 2 buys one above the ask: -599 + 1 = -598. That is higher than the ask, so the order
    // fills at once. Reckoning with the amount instead of the sign would give -600, which would
    // not reach the ask.
    QCOMPARE(spreadOrder.price, -598.0);
    QCOMPARE(spreadOrder.status, 2);
    QCOMPARE(book->trades().last().instrumentId, QStringLiteral("rb2605"));
    // Buying the spread buys the first leg and sells the second. The last trade is the sale of
    // rb2605, and the position in m2605 below is the bought leg.
    QCOMPARE(book->trades().last().direction, 1);
    QCOMPARE(book->position(QStringLiteral("m2605"), 0).position, 1);
}

// Follows a risk rule through its whole life on the trade side: stored, applied, changed, carried
// over to a renamed account and withdrawn. A rule works only through an application that ties it
// to an account, so storing it alone must have no effect.
void TestUserCentreServer::appliedRiskRulesReachTheTradeServer()
{
    SimPeers peers;
    QVERIFY(peers.start());
    TradeAccounts accounts(peers.trade());
    serveCloudAccounts(*server, accounts);
    const QString token = client->tokenOf(QStringLiteral("demo"), demoPassword);
    // Builds a complete rule body. The optional keys are filled with empty strings first and then
    // the used ones are set, so an update made from it also clears what an earlier version had.
    // The second action gets its parameter only when it has a code.
    const auto ruleBody = [](const QString &products, const QString &action2) {
        QJsonObject rule{{QStringLiteral("userId"), 1}, {QStringLiteral("valid"), 1}};
        for (const char *key : {"comment", "param2Value", "param3Value", "param4Value", "conditionTimeValue",
                                "action1Param", "action3Code", "action3Param", "action4Code", "action4Param"})
            rule.insert(QLatin1String(key), QString());
        rule.insert(QStringLiteral("actionType"), QStringLiteral("1"));
        rule.insert(QStringLiteral("actionSubtype"), QStringLiteral("DSQP"));
        rule.insert(QStringLiteral("param1Value"), QStringLiteral("2000000"));
        rule.insert(QStringLiteral("conditionProductValue"), products);
        rule.insert(QStringLiteral("action1Code"), QStringLiteral("OPENDENY"));
        rule.insert(QStringLiteral("action2Code"), action2);
        rule.insert(QStringLiteral("action2Param"), action2.isEmpty() ? QString() : QStringLiteral("5"));
        return rule;
    };
    const Reply added = client->call("POST", QStringLiteral("riskrule/add"), {}, json(ruleBody("rb", "SENDRISK")),
                                     token, true);
    QCOMPARE(added.code(), 0);
    const qint64 ruleId = qint64(added.data().toObject().value(QStringLiteral("id")).toDouble());
    // Stored but applied to no account: nothing acts yet.
    QCoreApplication::sendPostedEvents();
    // The posted events were delivered just before, so a notice already waiting in this thread's
    // queue would have taken effect. Without that step the empty list might only mean that the
    // news had not arrived yet.
    QVERIFY(accounts.riskRules(QStringLiteral("80001001")).isEmpty());

    // Applied to a cloud and a local account: the cloud account's trade server holds it.
    const auto apply = [&](qint64 accountId) {
        return QJsonObject{{QStringLiteral("userId"), 1}, {QStringLiteral("riskRuleId"), ruleId},
                           {QStringLiteral("accountId"), accountId}, {QStringLiteral("valid"), 1}};
    };
    // One request carries two applications. Account 1 is the cloud account 80001001, and account 3
    // is local.
    const Reply applied = client->call("POST", QStringLiteral("riskruleapply/add"), {},
                                       json(QJsonArray{apply(1), apply(3)}), token, true);
    QCOMPARE(applied.code(), 0);
    QTRY_COMPARE(accounts.riskRules(QStringLiteral("80001001")).size(), 1);
    AppliedRiskRule held = accounts.riskRules(QStringLiteral("80001001")).first();
    QCOMPARE(held.ruleId, ruleId);
    QCOMPARE(held.accountId, qint64(1));
    QCOMPARE(held.actionSubtype, QStringLiteral("DSQP"));
    // The request never contained this text: it belongs to the rule's subtype and is added by the
    // server. {1} stands for the first parameter, so the rule reads as "when dynamic equity is
    // below 2000000 yuan".
    QCOMPARE(held.templateText, QStringLiteral("动态权益低于{1}元时"));
    // All four parameter positions are kept, even the empty ones, so that a placeholder number in
    // the text still matches its position.
    QCOMPARE(held.params, (QStringList{"2000000", "", "", ""}));
    QCOMPARE(held.products, QStringLiteral("rb"));
    // Actions are handled the other way round: of the four slots only the two with a code are
    // passed on, as pairs of code and parameter. OPENDENY has no parameter and keeps an empty one.
    QCOMPARE(held.actions, (QList<QPair<QString, QString>>{{"OPENDENY", ""}, {"SENDRISK", "5"}}));
    // 80001002 is a cloud account without an application, and 10001003 is a local one with an
    // application. Neither has rules on the trade side, for these two different reasons.
    QVERIFY(accounts.riskRules(QStringLiteral("80001002")).isEmpty());
    QVERIFY(accounts.riskRules(QStringLiteral("10001003")).isEmpty());

    // An update of the rule is followed.
    QJsonObject changed = ruleBody("", QString());
    changed.insert(QStringLiteral("id"), ruleId);
    QCOMPARE(client->call("PUT", QStringLiteral("riskrule/update"), {}, json(changed), token, true).code(), 0);
    // value(0) gives an empty rule if the list happens to be empty during one of the retries,
    // where first() would not be allowed.
    QTRY_COMPARE(accounts.riskRules(QStringLiteral("80001001")).value(0).actions.size(), 1);
    QCOMPARE(accounts.riskRules(QStringLiteral("80001001")).first().products, QString());

    // So is a renamed account, and a removed application.
    QJsonObject account = client->call("GET", QStringLiteral("account/getAccount/1"), {}, {}, token)
                              .data().toArray().at(0).toObject();
    QCOMPARE(account.value(QStringLiteral("id")).toInt(), 1);
    account.insert(QStringLiteral("accountName"), QStringLiteral("80001991"));
    QCOMPARE(client->call("PUT", QStringLiteral("account/update"), {}, json(account), token, true).code(), 0);
    QTRY_COMPARE(accounts.riskRules(QStringLiteral("80001991")).size(), 1);
    // The rules are kept under the account name, so after the renaming the old name must be empty;
    // otherwise the rule would be held twice.
    QVERIFY(accounts.riskRules(QStringLiteral("80001001")).isEmpty());
    const QJsonArray applies =
        client->call("GET", QStringLiteral("riskruleapply/getRiskRuleApply/1"), {}, {}, token).data().toArray();
    // The delete route takes several ids in its path, separated by commas, so both applications
    // are withdrawn in one request.
    QStringList ids;
    for (const QJsonValue &v : applies)
        ids << QString::number(qint64(v.toObject().value(QStringLiteral("id")).toDouble()));
    QCOMPARE(client->call("DELETE", QStringLiteral("riskruleapply/delete/") + ids.join(QLatin1Char(',')), {}, {},
                          token)
                 .code(),
             0);
    QTRY_VERIFY(accounts.riskRules(QStringLiteral("80001991")).isEmpty());
}

// The trading day differs from the calendar date: the night session counts for the next trading
// day. Checks the days the server reports first and then a rule whose time falls on the next
// morning.
void TestUserCentreServer::timeRulesAndTradingDayFollowTheMarketClock()
{
    // Tuesday 22:00 in China: the night session already belongs to Wednesday.
    const auto clock = std::make_shared<MarketClock>(QDateTime(QDate(2026, 12, 15), QTime(22, 0)), false);
    // The server and the test share one clock object, so each clock->set() below takes effect for
    // the next request.
    server->setMarketClock(clock);
    const QString token = client->tokenOf(QStringLiteral("demo"), demoPassword);
    const auto status = [&] { return client->call("GET", QStringLiteral("serverstatus/getTradingStatus")).data().toObject(); };
    QCOMPARE(status().value(QStringLiteral("tradingDay")).toString(), QStringLiteral("20261216"));
    QCOMPARE(status().value(QStringLiteral("actionDay")).toString(), QStringLiteral("20261215"));
    // Friday night and the small hours of Saturday trade for Monday.
    for (const QDateTime &at : {QDateTime(QDate(2026, 12, 18), QTime(21, 0)), QDateTime(QDate(2026, 12, 19), QTime(1, 0))}) {
        clock->set(at);
        QCOMPARE(status().value(QStringLiteral("tradingDay")).toString(), QStringLiteral("20261221"));
    }

    // A rule stored at 22:00 for 09:05 waits for the next morning's 09:05.
    clock->set(QDateTime(QDate(2026, 12, 15), QTime(22, 0)));
    const QJsonObject rule{{QStringLiteral("userId"), 1},          {QStringLiteral("accountId"), 1},
                           {QStringLiteral("instrumentId"), QStringLiteral("rb2605")},
                           {QStringLiteral("time"), QStringLiteral("09:05:00")},
                           {QStringLiteral("triggerMode"), -1},    {QStringLiteral("triggerPrice"), 0},
                           {QStringLiteral("tradeDirection"), 0},  {QStringLiteral("tradeOffset"), 0},
                           {QStringLiteral("priceOrderMode"), 0},  {QStringLiteral("customOrderPrice"), -100000000.0},
                           {QStringLiteral("volume"), 1},          {QStringLiteral("validTimeRange"), 0},
                           {QStringLiteral("valid"), 1},           {QStringLiteral("triggerState"), 0},
                           {QStringLiteral("overdue"), 0},         {QStringLiteral("timeOrOpen"), 0},
                           {QStringLiteral("qianOrHou"), -1},      {QStringLiteral("seconds"), -1}};
    const Reply added = client->call("POST", QStringLiteral("timecondorderrule/add"), {}, json(rule), token, true);
    QCOMPARE(added.code(), 0);
    // Takes the first entry of the list, which has to be the rule stored above.
    const auto state = [&] {
        const Reply r = client->call("GET", QStringLiteral("timecondorderrule/getLastTimeCondOrderRule/1"), {}, {}, token);
        return r.data().toArray().at(0).toObject();
    };
    clock->set(QDateTime(QDate(2026, 12, 15), QTime(22, 0, 1)));
    // 22:00:01 is a later time of day than 09:05:00, so a bare comparison of times would fire the
    // rule at once. It has to wait for the next coming of its time.
    QCOMPARE(state().value(QStringLiteral("triggerState")).toInt(), 0);
    clock->set(QDateTime(QDate(2026, 12, 16), QTime(9, 4, 59)));
    QCOMPARE(state().value(QStringLiteral("triggerState")).toInt(), 0);
    // The rule fires exactly at its time, while one second earlier it was still waiting: the
    // boundary is included.
    clock->set(QDateTime(QDate(2026, 12, 16), QTime(9, 5, 0)));
    const QJsonObject fired = state();
    QCOMPARE(fired.value(QStringLiteral("triggerState")).toInt(), 1);
    // The day recorded is the trading day in which the rule fired. toVariant() makes the
    // comparison work whether the server sends a number or a text.
    QCOMPARE(fired.value(QStringLiteral("tradingDate")).toVariant().toString(), QStringLiteral("20261216"));
}

// Replays the rule's life in a small model of its own and compares the server with it after every
// read. Two patterns of reading, five moments of storing, four rule times and two kinds of
// validity give 80 rules. The model keeps only firedIn for each rule and derives the other
// expected fields from it.
void TestUserCentreServer::timeRulesKeepToTheirTradingDay()
{
    // Generated over when a rule is stored, its time, its validity and how often the rules are read
    // (every few hours, or only now and then, as a terminal stopped over the evening does): a rule
    // valid for the day fires only in the trading day it was stored in, else it is overdue; a rule
    // valid until deleted fires at the first coming of its time in any trading day. A rule of an
    // earlier trading day than the clock's reads "往日".
    const auto clock = std::make_shared<MarketClock>(QDateTime(QDate(2026, 12, 18), QTime(14, 0)), false);
    server->setMarketClock(clock);
    const QString token = client->tokenOf(QStringLiteral("demo"), demoPassword);
    // Builds the times in the market's own zone, so that comparisons between stored, poll and due
    // do not depend on the zone of the machine.
    const auto at = [](int day, int h, int m) { return QDateTime(QDate(2026, 12, day), QTime(h, m), MarketClock::zone()); };
    // Friday 18th to Tuesday 22nd.
    const QList<QDateTime> storedTimes{at(18, 14, 0), at(18, 19, 50), at(18, 20, 10), at(19, 0, 30), at(21, 10, 0)};
    const QList<QTime> ruleTimes{QTime(0, 45), QTime(9, 30), QTime(14, 30), QTime(20, 5)};
    const QList<QDateTime> everyFewHours{at(18, 14, 10), at(18, 14, 31), at(18, 19, 52), at(18, 20, 6), at(18, 21, 0),
                                         at(19, 0, 50),  at(19, 9, 31),  at(21, 0, 50),  at(21, 9, 31), at(21, 14, 31),
                                         at(21, 20, 6),  at(22, 0, 50),  at(22, 9, 31),  at(22, 14, 31)};
    const QList<QDateTime> nowAndThen{at(18, 21, 0), at(21, 9, 31), at(22, 9, 31)};
    // Gives the trading day as text with the year first. Such texts sort in the order of time,
    // which the "<" in the check of yesterdayOrToday relies on.
    const auto day = [](const QDateTime &t) { return MarketClock::dayText(MarketClock::tradingDayOf(t)); };

    for (const QList<QDateTime> &polls : {everyFewHours, nowAndThen}) {
        for (const QDateTime &stored : storedTimes) {
            // Must come before the rules are added, since the clock's trading day at that moment
            // becomes the rules' own day.
            clock->set(stored);
            struct Case
            {
                QTime time;
                bool forTheDay;
                qint64 id;
                QString firedIn; // trading day it fired in
            };
            QList<Case> cases;
            for (const QTime &time : ruleTimes) {
                // 0 is valid for the day of storing, 1 is valid until deleted.
                for (const int validity : {0, 1}) {
                    const QJsonObject rule{{QStringLiteral("userId"), 1},          {QStringLiteral("accountId"), 1},
                                           {QStringLiteral("instrumentId"), QStringLiteral("rb2605")},
                                           {QStringLiteral("time"), time.toString(QStringLiteral("HH:mm:ss"))},
                                           {QStringLiteral("triggerMode"), -1},    {QStringLiteral("triggerPrice"), 0},
                                           {QStringLiteral("tradeDirection"), 0},  {QStringLiteral("tradeOffset"), 0},
                                           {QStringLiteral("priceOrderMode"), 0},
                                           {QStringLiteral("customOrderPrice"), -100000000.0},
                                           {QStringLiteral("volume"), 1},          {QStringLiteral("validTimeRange"), validity},
                                           {QStringLiteral("valid"), 1},           {QStringLiteral("triggerState"), 0},
                                           {QStringLiteral("overdue"), 0},         {QStringLiteral("timeOrOpen"), 0},
                                           {QStringLiteral("qianOrHou"), -1},      {QStringLiteral("seconds"), -1}};
                    const Reply added =
                        client->call("POST", QStringLiteral("timecondorderrule/add"), {}, json(rule), token, true);
                    QCOMPARE(added.code(), 0);
                    cases.append({time, validity == 0, qint64(added.data().toObject().value(QStringLiteral("id")).toDouble()),
                                  QString()});
                }
            }
            for (const QDateTime &poll : polls) {
                // Only reads after the storing count; an earlier one would set the clock back to
                // before the rule existed.
                if (poll <= stored)
                    continue;
                clock->set(poll);
                const Reply r = client->call("GET", QStringLiteral("timecondorderrule/getLastTimeCondOrderRule/1"), {}, {}, token);
                QCOMPARE(r.code(), 0);
                QHash<qint64, QJsonObject> rows;
                for (const QJsonValue &v : r.data().toArray())
                    rows.insert(qint64(v.toObject().value(QStringLiteral("id")).toDouble()), v.toObject());
                for (Case &c : cases) {
                    // Example: stored on Friday at 14:00 for 14:30, the rule is due that same day.
                    // Read at 14:31, it fires in the 18th. If the first read comes at 21:00, the
                    // trading day is already the 21st: the rule valid for the day is overdue, and
                    // the permanent one fires then, with the 21st as its day.
                    const QDateTime due = firstTradingComing(stored, c.time);
                    const bool inItsDay = day(due) == day(stored);
                    // Read at or after its time: fires, unless it is valid for the day and that day is over.
                    if (c.firedIn.isEmpty() && poll >= due && (!c.forTheDay || (inItsDay && day(poll) == day(stored))))
                        c.firedIn = day(poll);
                    // Overdue applies only to rules valid for the day that have not fired. Either
                    // their time comes only in a later trading day, so they are overdue from the
                    // first read on, or their day has passed without a read after their time.
                    const bool overdue = c.forTheDay && c.firedIn.isEmpty() && (!inItsDay || day(poll) != day(stored));
                    // A fired rule belongs to the day it fired in, an unfired one to the day it
                    // was stored in. yesterdayOrToday is 1 when that day lies before the clock's
                    // trading day.
                    const QString ownDay = c.firedIn.isEmpty() ? day(stored) : c.firedIn;
                    const QJsonObject row = rows.value(c.id);
                    // Names the combination in the failure message; the checks run in nested
                    // loops, and a line number alone would not tell which case failed.
                    const QString what = QStringLiteral("stored %1, time %2, %3, read %4")
                                             .arg(stored.toString(Qt::ISODate), c.time.toString(),
                                                  c.forTheDay ? QStringLiteral("当日有效") : QStringLiteral("永久有效"),
                                                  poll.toString(Qt::ISODate));
                    // An id without a row gives an empty object, whose fields would all read as 0
                    // and could pass for an unfired rule.
                    QVERIFY2(!row.isEmpty(), qPrintable(what));
                    QVERIFY2(row.value(QStringLiteral("triggerState")).toInt() == (c.firedIn.isEmpty() ? 0 : 1), qPrintable(what));
                    QVERIFY2(row.value(QStringLiteral("overdue")).toInt() == (overdue ? 1 : 0), qPrintable(what));
                    QVERIFY2(row.value(QStringLiteral("yesterdayOrToday")).toInt() == (ownDay < day(poll) ? 1 : 0),
                             qPrintable(what));
                    if (!c.firedIn.isEmpty())
                        QVERIFY2(row.value(QStringLiteral("tradingDate")).toString() == c.firedIn, qPrintable(what));
                }
            }
            // Removes the rules of this round, because the next one sets the clock to another
            // moment of storing and must see only its own rules fire.
            for (const Case &c : cases)
                QCOMPARE(client->call("DELETE", QStringLiteral("timecondorderrule/delete/%1").arg(c.id), {}, {}, token).code(), 0);
        }
    }
}

void TestUserCentreServer::refusesOthersAccountsAndBadNumbers()
{
    const QString token = client->tokenOf(QStringLiteral("demo"), demoPassword);
    // demo's group 1 with trader2's account 6, or with an id no 64-bit number holds: refused, nothing stored.
    const auto link = [&](const QJsonValue &accountId) {
        return client->call("POST", QStringLiteral("accountandgroup/add"), {},
                            json(QJsonObject{{QStringLiteral("userId"), 1}, {QStringLiteral("accountId"), accountId},
                                             {QStringLiteral("accountGroupId"), 1},
                                             {QStringLiteral("accountName"), QStringLiteral("x")},
                                             {QStringLiteral("accountGroupName"), QStringLiteral("g")},
                                             {QStringLiteral("valid"), 1}}),
                            token, true);
    };
    // Only a refusal is required here, not a certain code. The value 1e300 lies far beyond the
    // largest 64-bit number, about 9.2e18, and must be refused in either sign and not cut down to
    // some valid id.
    QVERIFY(link(6).code() != 0);
    QVERIFY(link(1e300).code() != 0);
    QVERIFY(link(-1e300).code() != 0);
    const Reply own = link(3);
    // The same body with demo's own account 3 is accepted, so the refusals above were due to the
    // account id alone.
    QCOMPARE(own.code(), 0);
    // The risk data's amounts and flag are numbers; a text is refused.
    const auto riskData = [&](const QJsonValue &capital) {
        return client->call("POST", QStringLiteral("riskaccountdata/add"), {},
                            json(QJsonObject{{QStringLiteral("userId"), QStringLiteral("1")},
                                             {QStringLiteral("accountId"), QStringLiteral("4")},
                                             {QStringLiteral("accountBaseCapital"), capital},
                                             {QStringLiteral("accountCredit"), 0},
                                             {QStringLiteral("valid"), 1}}),
                            token, true);
    };
    QCOMPARE(riskData(QStringLiteral("1000")).code(), 400);
    // A default QJsonValue is JSON null: an amount that is present but null is refused just like a
    // text.
    QCOMPARE(riskData(QJsonValue()).code(), 400);
    QCOMPARE(riskData(1000.5).code(), 0);
}


namespace {

// A Qt message handler is a plain function and cannot capture anything, so its findings have to go
// into a variable at namespace level.
QStringList g_foreignConnectionWarnings;

// Keeps only Qt's warning about a connection used from a thread it does not belong to and drops
// all other messages while it is installed.
void keepForeignConnectionWarnings(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QLatin1String("does not belong to the calling thread")))
        g_foreignConnectionWarnings << message;
}

} // namespace

// The terminal opens its own store (config.db) as the default connection on the GUI thread; the
// peer's store thread must never reach for that connection, whatever route it serves.
void TestUserCentreServer::storeKeepsToItsOwnConnection()
{
    // Without a name, addDatabase creates the default connection, the one a QSqlQuery takes when
    // it is given no database. With this connection open in the test's thread, a query in the
    // server's store thread that forgot its own handle would draw the warning.
    QSqlDatabase terminalStore = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    terminalStore.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(terminalStore.open());
    g_foreignConnectionWarnings.clear();
    // The previous handler is kept to be put back. Until that happens no QVERIFY or QCOMPARE is
    // used: a failing one would return at once and leave this handler and the default connection
    // in place for whatever runs next.
    const QtMessageHandler previous = qInstallMessageHandler(keepForeignConnectionWarnings);

    const QString token = client->tokenOf(QStringLiteral("demo"), demoPassword);
    const QList<QPair<QString, QString>> master{{QStringLiteral("type1"), QStringLiteral("1")}};
    const int masterCode = client->call("GET", QStringLiteral("master/getMaster"), master).code();
    const int statusCode = client->call("GET", QStringLiteral("serverstatus/getTradingStatus")).code();
    const int bannersCode = client->call("GET", QStringLiteral("advertisement/getAdvertisement")).code();
    // The results are only collected here and compared after the clean-up. The paths cover
    // accounts, ratios, brokers, relays, risk rules and time rules.
    QList<int> codes;
    for (const QString &path :
         {QStringLiteral("account/getAccount/1"), QStringLiteral("ratio/getRatio/1"),
          QStringLiteral("custombroker/getCustomBroker/1"), QStringLiteral("relayserver/getRelayServer/1"),
          QStringLiteral("riskrule/getRiskRule/1"), QStringLiteral("timecondorderrule/getTimeCondOrderRule/1"),
          QStringLiteral("timecondorderrule/getLastTimeCondOrderRule/1")})
        codes << client->call("GET", path, {}, {}, token).code();

    qInstallMessageHandler(previous);
    terminalStore.close();
    // The handle must be emptied before removeDatabase, since Qt warns about a connection that is
    // still in use while any QSqlDatabase object refers to it.
    terminalStore = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));

    QVERIFY(!token.isEmpty());
    QCOMPARE(masterCode, 0);
    QCOMPARE(statusCode, 0);
    QCOMPARE(bannersCode, 0);
    // One zero for each path of the loop, in the same order. It shows that the routes really did
    // their work; otherwise the empty list of warnings would prove little.
    QCOMPARE(codes, QList<int>({0, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(g_foreignConnectionWarnings, QStringList());
}

// Supplies main() with a QCoreApplication: the network classes and timers need an event loop but
// no display. The .moc file is included below because the class with Q_OBJECT is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestUserCentreServer)
#include "tst_usercentreserver.moc"
