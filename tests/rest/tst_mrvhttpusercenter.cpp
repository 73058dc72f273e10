/*
 * Runs the user centre's calls against a local server and checks both directions. One table test
 * compares the request each call sends: method, path, parameters, body, content type and token.
 * The other tests set a canned reply, make the call and compare the record it returns. A canned
 * reply stays until the next setReply, so each test sets its own before its first call. The
 * server, the base address and the service ports are set once in initTestCase and shared by the
 * whole run.
 */
#include "localhttpserver.h"
#include "platform/settingsstore.h"
#include "support/testworkspace.h"
#include "rest/mrvhttprestframe.h"
#include "rest/mrvhttpusercenter.h"

#include <QJsonDocument>
#include <QtTest>

#include <functional>

using namespace MRVHttpUserCenter;

// One call and what the user centre must see of it.
struct RequestRow
{
    // Run later by requests(), when the locals of requests_data() are gone. The lambdas therefore
    // capture accounts, brokers, the user and ratios by value.
    std::function<void()> call;
    QString method;
    QString path;
    QStringList params; // "key=value", sorted; query and form together
    QString json; // the expected JSON body, empty when the body is no JSON
    // Empty when the request must carry no content type.
    QString contentType;
    QString token; // "-" when no Authorization header may be sent
};
Q_DECLARE_METATYPE(RequestRow)

class TestHttpUserCenter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void requests_data();
    void requests();
    void accountsAreReadKeyByKey();
    void deletedAccountRulesKeepTheirStartValues();
    void loginTakesTheTokenFromTheExactHeader();
    void userAndStatusReaders();
    void ratioCounts_data();
    void ratioCounts();
    void mobileAccountStatus_data();
    void mobileAccountStatus();
    void brokersAndRelays();
    void storedRatios_data();
    void storedRatios();

private:
    LocalHttpServer m_server;
    // A member, so it exists before initTestCase writes any setting and lasts until the final test
    // is done.
    TestWorkspace m_workspace;
};

void TestHttpUserCenter::initTestCase()
{
    // Everything is recorded, because the login menu and the mobile account use paths outside the
    // base path.
    m_server.recordUnder(".*");
    QVERIFY(m_server.start());
    MRVHttpRestFrame::setBaseUrl(QString::fromStdString(m_server.url("/")) + MRVHttpRestFrame::basePath());
    // These two services do not follow the base address set above; they are reached through their
    // own settings. Only the port is written here, and only after start(), when the server has
    // one.
    for (const char *service : {"loginMenu", "mobileAccount"}) {
        SettingsStore::setValue(QStringLiteral("%1/port").arg(QLatin1String(service)), m_server.port());
    }
}

void TestHttpUserCenter::requests_data()
{
    QTest::addColumn<RequestRow>("row");
    const QString form = QStringLiteral("application/x-www-form-urlencoded;charset=UTF-8");
    const QString json = QStringLiteral("application/json;charset=UTF-8");
    // A null QString compares equal to an empty one, so this matches the empty content type of a
    // request without that header.
    const QString none;
    const QString noToken = QStringLiteral("-");

    MRVHttpAccount account;
    account.id = 15;
    account.userId = 7;
    // Set to 3 so that the row can show it is not sent: the expected body has clientType 0 for
    // both add and update.
    account.clientType = 3;
    account.customBrokerId = 4;
    account.accountName = QStringLiteral("8001");
    account.accountPassword = QStringLiteral("p&1");
    account.brokerid = QStringLiteral("9999");
    account.appid = QStringLiteral("app");
    account.authcode = QStringLiteral("auth");
    account.productinfo = QStringLiteral("prod");
    account.memo = QStringLiteral("备注");
    account.relayServerId = 2;
    account.localRemoteType = 2;
    // An add sends valid as 1 whatever the record says, while an update sends this 0. A record
    // already holding 1 could not show the difference.
    account.valid = 0;
    // The part that add and update share. Each row adds the braces, its own valid and, for an
    // update, the id. Key order does not matter, since requests() compares parsed documents.
    const QString accountKeys = QStringLiteral(
        "\"userId\":7,\"customBrokerId\":4,\"relayServerId\":2,\"accountName\":\"8001\",\"accountPassword\":\"p&1\","
        "\"brokerid\":\"9999\",\"appid\":\"app\",\"authcode\":\"auth\",\"productinfo\":\"prod\",\"memo\":\"备注\","
        "\"localRemoteType\":2,\"clientType\":0");

    MRVHttpCustomBroker broker;
    broker.id = 4;
    broker.userId = 7;
    broker.serverName = QStringLiteral("华岳");
    broker.brokerId = QStringLiteral("8080");
    broker.serverType = QStringLiteral("QS");
    broker.tradeAddress = QStringLiteral("127.0.0.1:1,127.0.0.1:2");
    // Unlike an account, a broker is added with the valid it holds, so this 0 is expected in both
    // bodies.
    broker.valid = 0;
    const QString brokerKeys = QStringLiteral("\"userId\":7,\"serverName\":\"华岳\",\"brokerId\":\"8080\","
                                              "\"serverType\":\"QS\",\"tradeAddress\":\"127.0.0.1:1,127.0.0.1:2\",\"valid\":0");

    MRVHttpUser user;
    user.id = 12;
    user.userName = QStringLiteral("demo");
    user.userPassword = QStringLiteral("new");
    user.forbidden = 0;
    user.registTime = QStringLiteral("2026-01-01");
    user.valid = 1;

    MRVHttpRatio r1;
    // Must not turn up in the request: the expected array holds only userId, accountId and ratio.
    r1.id = 99;
    r1.userId = 7;
    r1.accountId = 21;
    r1.ratio = 150;
    // Copies the id too, so both elements would show it if it were sent.
    MRVHttpRatio r2 = r1;
    r2.accountId = 22;
    r2.ratio = 50;

    auto row = [](const char *name, const RequestRow &r) { QTest::newRow(name) << r; };
    // -1 for type2 means leave it out, so only type1=600 arrives; the next row passes 2 and both
    // arrive.
    row("master without type2", {[] { getMaster(600, -1); }, "GET", "/futurerurezar/master/getMaster", {"type1=600"}, "", none, noToken});
    row("master with type2", {[] { getMaster(999, 2); }, "GET", "/futurerurezar/master/getMaster", {"type1=999", "type2=2"}, "", none, noToken});
    // Takes no arguments and has no body, yet names the form content type, while the master and
    // advertisement calls name none. The table fixes this for each call separately.
    row("trading status", {[] { getTradingStatus(); }, "GET", "/futurerurezar/serverstatus/getTradingStatus", {}, "", form, noToken});
    row("advertisement", {[] { getAdvertisement(); }, "GET", "/futurerurezar/advertisement/getAdvertisement", {}, "", none, noToken});
    // Goes to another root path than the other GET calls. The segment value comes from the call
    // itself, which takes no argument.
    row("login menu", {[] { getLoginMenuInfo(); }, "GET", "/futures-trade/loginmenuinfo/menuinfo", {"segment=TolvaneFuturesRurezar"}, "", none, noToken});
    // The parameters are listed in sorted order, not in the order of the arguments. The password
    // holds characters that would break or change an unescaped form.
    row("regist", {[] { adminRegist(QStringLiteral("u&1"), QStringLiteral("p+#%41 x"), 5); }, "POST", "/futurerurezar/admin/regist",
                   {"maxAccount=5", "password=p+#%41 x", "username=u&1"}, "", form, noToken});
    row("login", {[] { adminLogin(QStringLiteral("张三"), QStringLiteral("a&b=c")); }, "POST", "/futurerurezar/admin/login",
                  {"password=a&b=c", "username=张三"}, "", form, noToken});
    // Two tokens travel apart: the current one in the Authorization header, the refresh token in
    // the form body.
    row("refresh", {[] { adminRefresh(QStringLiteral("demo"), QStringLiteral("tok"), QStringLiteral("r+t")); }, "POST",
                    "/futurerurezar/admin/refresh", {"refreshToken=r+t", "username=demo"}, "", form, "tok"});
    row("get user", {[] { adminGet(QStringLiteral("张三")); }, "GET", "/futurerurezar/admin/get", {"username=张三"}, "", none, noToken});
    // The body has exactly these six keys. maxAccount, which a user record also holds, is not
    // among them.
    row("update user", {[user] { adminUpdate(user, QStringLiteral("tok")); }, "PUT", "/futurerurezar/admin/update", {},
                        "{\"id\":12,\"userName\":\"demo\",\"userPassword\":\"new\",\"forbidden\":0,\"registTime\":\"2026-01-01\",\"valid\":1}",
                        json, "tok"});
    // The user id becomes the last path segment, not a query parameter, so the parameter list is
    // empty.
    row("account list", {[] { getAccount(QStringLiteral("7"), QStringLiteral("tok")); }, "GET", "/futurerurezar/account/getAccount/7", {}, "", form, "tok"});
    row("account add", {[account] { addAccount(account, QStringLiteral("tok")); }, "POST", "/futurerurezar/account/add", {},
                        "{" + accountKeys + ",\"valid\":1}", json, "tok"});
    // The body of an add plus the id; the path names no account, so the id in the body is what
    // selects it.
    row("account update", {[account] { updateAccount(account, QStringLiteral("tok")); }, "PUT", "/futurerurezar/account/update", {},
                           "{" + accountKeys + ",\"id\":15,\"valid\":0}", json, "tok"});
    row("account delete", {[] { deleteAccount(15, QStringLiteral("tok")); }, "DELETE", "/futurerurezar/account/delete/15", {}, "", form, "tok"});
    // The same request as deleteAccount, which in addition reads a list of order rules from the
    // reply.
    row("account delete plain", {[] { deleteAccountPlain(15, QStringLiteral("tok")); }, "DELETE", "/futurerurezar/account/delete/15", {}, "", form, "tok"});
    row("broker list", {[] { getCustomBroker(QStringLiteral("7"), QStringLiteral("tok")); }, "GET", "/futurerurezar/custombroker/getCustomBroker/7", {}, "", form, "tok"});
    row("broker add", {[broker] { addCustomBroker(broker, QStringLiteral("tok")); }, "POST", "/futurerurezar/custombroker/add", {},
                       "{" + brokerKeys + "}", json, "tok"});
    row("broker update", {[broker] { updateCustomBroker(broker, QStringLiteral("tok")); }, "PUT", "/futurerurezar/custombroker/update", {},
                          "{" + brokerKeys + ",\"id\":4}", json, "tok"});
    row("broker delete", {[] { deleteCustomBroker(4, QStringLiteral("tok")); }, "DELETE", "/futurerurezar/custombroker/delete/4", {}, "", form, "tok"});
    row("relay list", {[] { getRelayServer(QStringLiteral("7"), QStringLiteral("tok")); }, "GET", "/futurerurezar/relayserver/getRelayServer/7", {}, "", form, "tok"});
    row("ratio list", {[] { getRatio(QStringLiteral("7"), QStringLiteral("tok")); }, "GET", "/futurerurezar/ratio/getRatio/7", {}, "", form, "tok"});
    // All ratios go out in one request, as a JSON array at the top level of the body. 150 and 50
    // travel as whole numbers.
    row("ratio add", {[r1, r2] { addRatio(QStringLiteral("tok"), {r1, r2}); }, "POST", "/futurerurezar/ratio/add", {},
                      "[{\"userId\":7,\"accountId\":21,\"ratio\":150},{\"userId\":7,\"accountId\":22,\"ratio\":50}]", json, "tok"});
    // An empty list is still sent, as "[]". ratioCounts() depends on this to get a reply without
    // building any ratio.
    row("ratio add of nothing", {[] { addRatio(QStringLiteral("tok"), {}); }, "POST", "/futurerurezar/ratio/add", {}, "[]", json, "tok"});
    // ctl and act are supplied by the call, mobile and pass by the caller. The password's & has to
    // be escaped, or "w" would arrive as a separate parameter.
    row("mobile account", {[] { getMobileAccount(QStringLiteral("13800000000"), QStringLiteral("p&w")); }, "POST", "/index.php",
                           {"act=qhuser_mobile", "ctl=peizi", "mobile=13800000000", "pass=p&w"}, "", form, noToken});
}

void TestHttpUserCenter::requests()
{
    QFETCH(RequestRow, row);
    // Success without data is enough here, since the results of the calls are not looked at.
    m_server.setReply("{\"code\":0}");
    row.call();
    // The calls return only when their reply is in, so the last recorded request is the one just
    // made.
    const LocalHttpServer::Seen seen = m_server.last();
    QCOMPARE(QString::fromStdString(seen.method), row.method);
    QCOMPARE(QString::fromStdString(seen.path), row.path);
    QStringList params;
    for (const auto &p : seen.params)
        params << QString::fromStdString(p.first + "=" + p.second);
    // The order in which parameters arrive is of no interest. A new row must list its own as this
    // sort leaves them, by the whole "key=value" text.
    params.sort();
    QCOMPARE(params, row.params);
    // The values above come from the query and the body together; secrets must be in the body
    // only, never in the address as sent, which proxies and server logs keep.
    for (const char *secret : {"password=", "pass=", "refreshToken="})
        QVERIFY2(seen.target.find(secret) == std::string::npos, seen.target.c_str());
    if (!row.json.isEmpty()) {
        // Comparing parsed documents ignores key order but not type: a userId sent as "7" would
        // differ from 7.
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(seen.body)),
                 QJsonDocument::fromJson(row.json.toUtf8()));
        // Compact: no white space outside the texts.
        QVERIFY(!QString::fromStdString(seen.body).contains(QLatin1String("\":  ")));
        // Indented output would hold line breaks. One inside a text is escaped in JSON, so a raw
        // one can only come from the layout.
        QVERIFY(!QString::fromStdString(seen.body).contains(QLatin1Char('\n')));
    } else if (row.method == QLatin1String("GET") || row.method == QLatin1String("DELETE")) {
        // Only GET and DELETE must have no body. The form of a POST is checked through params
        // above.
        QVERIFY(seen.body.empty());
    }
    QCOMPARE(QString::fromStdString(seen.contentType), row.contentType);
    if (row.token == QLatin1String("-"))
        QVERIFY(!seen.hasAuthorization);
    else
        QCOMPARE(QString::fromStdString(seen.authorization), row.token);
}

void TestHttpUserCenter::accountsAreReadKeyByKey()
{
    // Mixes types on purpose: 1 and null are no objects, the first id is a text and its
    // accountName a number. In the second memo U+202E, U+0007 and U+2066 are dropped while the
    // space stays, which leaves "2408 RLO".
    m_server.setReply(R"({"code":0,"data":[1,null,
        {"id":"123","userId":7,"clientType":2,"customBrokerId":4,"accountName":9999,"accountPassword":"pw",
         "brokerid":"b","appid":"a","authcode":"c","productinfo":"p","memo":"m","relayServerId":3,
         "localRemoteType":2,"valid":1},
        {"id":5,"localRemoteType":"1","memo":"\u202e2408\u0007 \u2066RLO"},
        {"id":6,"localRemoteType":258}]})");
    const MRVHttpAccountListResult list = getAccount(QStringLiteral("7"), QStringLiteral("tok"));
    QVERIFY(list.isSuccess());
    // Five elements arrive and the two that are not objects are skipped. The check also guards the
    // at() calls below, which need these entries to exist.
    QCOMPARE(list.data.size(), 3);
    const MRVHttpAccount &a = list.data.at(0);
    QCOMPARE(a.id, qint64(123));
    QCOMPARE(a.userId, qint64(7));
    QCOMPARE(a.clientType, 2);
    QCOMPARE(a.customBrokerId, qint64(4));
    QCOMPARE(a.accountName, QStringLiteral("9999"));
    QCOMPARE(a.accountPassword, QStringLiteral("pw"));
    QCOMPARE(a.brokerid, QStringLiteral("b"));
    // Each field holds a different letter, so two swapped fields would change the joined text.
    QCOMPARE(a.appid + a.authcode + a.productinfo + a.memo, QStringLiteral("acpm"));
    QCOMPARE(a.relayServerId, qint64(3));
    // The cast gives both sides of QCOMPARE the same type, as it requires; the field itself is
    // narrower and keeps one byte.
    QCOMPARE(int(a.localRemoteType), 2);
    QCOMPARE(a.valid, 1);
    // Missing keys give the readers' fall-backs, not the record's defaults.
    QCOMPARE(list.data.at(1).valid, 0);
    QCOMPARE(list.data.at(1).customBrokerId, qint64(0));
    QCOMPARE(int(list.data.at(1).localRemoteType), 0); // a text is no whole number
    // A note's direction marks and control characters are dropped: it draws as one line, in order.
    QCOMPARE(list.data.at(1).memo, QStringLiteral("2408 RLO"));
    QCOMPARE(int(list.data.at(2).localRemoteType), 2); // the low byte of 258

    // An add whose reply has no data succeeds with a default account.
    m_server.setReply("{\"code\":0}");
    const MRVHttpAccountResult added = addAccount(MRVHttpAccount(), QStringLiteral("tok"));
    QVERIFY(added.isSuccess());
    QCOMPARE(added.data.id, qint64(0));
    // With no data the record is not read at all and keeps its default of 1. An object that merely
    // lacks the key gives 0, as seen in the list above.
    QCOMPARE(added.data.valid, 1);
    // A failure leaves the list empty.
    m_server.setReply("{\"code\":9,\"message\":\"无权限\",\"data\":[{\"id\":1}]}");
    // The reply does carry an account, but code 9 keeps it out of the result; code and message
    // still come through.
    const MRVHttpAccountListResult refused = getAccount(QStringLiteral("7"), QStringLiteral("tok"));
    QCOMPARE(refused.code, 9);
    QCOMPARE(refused.message, QStringLiteral("无权限"));
    QVERIFY(refused.data.isEmpty());
}

void TestHttpUserCenter::deletedAccountRulesKeepTheirStartValues()
{
    // timeOrOpen, qianOrHou and seconds are given values unlike a new rule's start values, so
    // reading them by mistake would show up below.
    m_server.setReply(R"({"code":0,"data":[
        {"id":1,"userId":7,"accountId":15,"instrumentId":"rb2610","time":"09:30:00","triggerMode":1,
         "triggerPrice":3500.5,"tradeDirection":1,"tradeOffset":2,"priceOrderMode":3,"customOrderPrice":3501,
         "volume":2,"validTimeRange":1,"valid":1,"triggerState":1,"overdue":0,"tradingDate":"20260101",
         "yesterdayOrToday":0,"timeOrOpen":1,"qianOrHou":1,"seconds":30},
        {"id":2}]})");
    // The reply to deleting an account is read as a list of order rules, not as an account.
    const MRVHttpTimeCondOrderRuleListResult rules = deleteAccount(15, QStringLiteral("tok"));
    QVERIFY(rules.isSuccess());
    QCOMPARE(rules.data.size(), 2);
    const MRVTimeCondOrderRule &r = rules.data.at(0);
    QCOMPARE(r.id, qint64(1));
    QCOMPARE(r.accountId, qint64(15));
    QCOMPARE(r.instrumentId, QStringLiteral("rb2610"));
    QCOMPARE(r.time, QStringLiteral("09:30:00"));
    QCOMPARE(r.triggerMode, 1);
    QCOMPARE(r.triggerPrice, 3500.5);
    QCOMPARE(r.tradeDirection, 1);
    QCOMPARE(r.tradeOffset, 2);
    QCOMPARE(r.priceOrderMode, 3);
    // Sent as the whole number 3501. The literal is written 3501.0 because QCOMPARE needs a double
    // on both sides.
    QCOMPARE(r.customOrderPrice, 3501.0);
    QCOMPARE(r.volume, 2);
    QCOMPARE(r.validTimeRange, 1);
    QCOMPARE(r.triggerState, 1);
    QCOMPARE(r.tradingDate, QStringLiteral("20260101"));
    QCOMPARE(r.yesterdayOrToday, 0);
    // Not read on this road: the start values of a new rule stay.
    QCOMPARE(r.timeOrOpen, 0);
    QCOMPARE(r.qianOrHou, -1);
    QCOMPARE(r.seconds, -1);
    // This key is not in the reply at all; like the three above it keeps its start value instead
    // of becoming 0.
    QCOMPARE(r.customno, -1);
    // Missing keys read as the readers' fall-backs.
    QCOMPARE(rules.data.at(1).volume, 0);
    QCOMPARE(rules.data.at(1).valid, 0);
    QCOMPARE(rules.data.at(1).triggerPrice, 0.0);
}

void TestHttpUserCenter::loginTakesTheTokenFromTheExactHeader()
{
    m_server.setReply(R"({"code":0,"data":{"userID":7,"userName":"demo","refreshToken":"rt","maxAccount":20}})", 200,
                      {{"Authorization", "tok-1"}});
    // The result is put together from two places: the token from the reply's header, everything
    // else from data.
    MRVHttpLoginResult login = adminLogin(QStringLiteral("demo"), QStringLiteral("pw"));
    QVERIFY(login.isSuccess());
    QCOMPARE(login.token, QStringLiteral("tok-1"));
    QCOMPARE(login.userID, qint64(7));
    QCOMPARE(login.userName, QStringLiteral("demo"));
    QCOMPARE(login.refreshToken, QStringLiteral("rt"));
    QCOMPARE(login.maxAccount, 20);

    // The header name is matched by case, so "authorization" leaves the token empty although the
    // login succeeds. Success alone does not tell a caller that it has a token.
    m_server.setReply(R"({"code":0,"data":{"userID":7}})", 200, {{"authorization", "tok-2"}});
    login = adminLogin(QStringLiteral("demo"), QStringLiteral("pw"));
    QVERIFY(login.isSuccess());
    QVERIFY(login.token.isEmpty());

    // The header is taken whatever the status.
    m_server.setReply("", 401, {{"Authorization", "tok-3"}});
    // The call has failed with 401 and still returns a token, so a token is no sign of success
    // either.
    const MRVHttpRefreshResult refresh = adminRefresh(QStringLiteral("demo"), QStringLiteral("t"), QStringLiteral("r"));
    QCOMPARE(refresh.statusCode, 401);
    QCOMPARE(refresh.token, QStringLiteral("tok-3"));
}

void TestHttpUserCenter::userAndStatusReaders()
{
    // forbidden and valid are read strictly: 1.0 counts as the whole number 1, while the text "1"
    // gives 0. The password key is missing, so that field must stay empty.
    m_server.setReply(R"({"code":0,"data":{"id":12,"userName":"demo","forbidden":1.0,"registTime":"t","valid":"1","maxAccount":3}})");
    MRVHttpUserResult user = adminGet(QStringLiteral("demo"));
    QCOMPARE(user.data.id, qint64(12));
    QCOMPARE(user.data.forbidden, 1);
    QCOMPARE(user.data.valid, 0); // a text is no whole number
    QCOMPARE(user.data.maxAccount, 3);
    QVERIFY(user.data.userPassword.isEmpty());

    m_server.setReply(R"({"code":0,"data":{"tradingStatus":1,"tradingDay":"20260102","actionDay":"20260101"}})");
    const MRVHttpTradingStatusResult status = getTradingStatus();
    QVERIFY(status.isSuccess());
    // The map holds texts only, so the number 1 is stored as an empty one. The default "absent"
    // tells the two cases apart: it would come back if the key had not been stored.
    QCOMPARE(status.data.value(QStringLiteral("tradingStatus"), QStringLiteral("absent")), QString());
    QCOMPARE(status.data.value(QStringLiteral("tradingDay")), QStringLiteral("20260102"));

    // An object where the menu list is expected gives no entries, not one entry made from that
    // object.
    m_server.setReply(R"({"code":0,"data":{"id":1}})");
    QVERIFY(getLoginMenuInfo().data.isEmpty());
    m_server.setReply(R"({"code":0,"data":[{"id":3,"segment":"s","iconUrl":"i","linkUrl":"l","sort":2,"valid":1}]})");
    const MRVHttpLoginMenuResult menu = getLoginMenuInfo();
    QCOMPARE(menu.data.size(), 1);
    QCOMPARE(menu.data.at(0).linkUrl, QStringLiteral("l"));
    QCOMPARE(menu.data.at(0).sort, 2);
}

void TestHttpUserCenter::ratioCounts_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QList<int>>("counts"); // updated, inserted, updateFailed, insertFailed
    // The reply names the inserted count first, but the list starts with the updated one, hence 1,
    // 2. Failure counts that are missing read as 0.
    QTest::newRow("two counts") << R"({"code":0,"data":{"insertedCount":2,"updatedCount":1}})" << QList<int>{1, 2, 0, 0};
    QTest::newRow("all four") << R"({"code":0,"data":{"insertedCount":2,"updatedCount":1,"insertFailedCount":3,"updateFailedCount":4}})"
                              << QList<int>{1, 2, 4, 3};
    // A count given as text is not parsed, so "2" reads as 0.
    QTest::newRow("a text count") << R"({"code":0,"data":{"insertedCount":"2"}})" << QList<int>{0, 0, 0, 0};
    // -1 means the counts are not known, as opposed to 0 for nothing done. The 2 in a refused
    // reply is ignored.
    QTest::newRow("refused") << R"({"code":5,"data":{"insertedCount":2}})" << QList<int>{-1, -1, -1, -1};
    QTest::newRow("no data") << R"({"code":0})" << QList<int>{-1, -1, -1, -1};
}

void TestHttpUserCenter::ratioCounts()
{
    QFETCH(QString, reply);
    QFETCH(QList<int>, counts);
    m_server.setReply(reply.toStdString());
    const MRVHttpRatioAddResult r = addRatio(QStringLiteral("tok"), {});
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE((QList<int>{r.updatedCount, r.insertedCount, r.updateFailedCount, r.insertFailedCount}), counts);
}

void TestHttpUserCenter::mobileAccountStatus_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("account");
    // This service answers with status instead of code. The message is chosen by status ("success"
    // here), so the reply's own "x" is not passed on.
    QTest::newRow("found") << R"({"status":1,"msg":"x","qh_account":"8001","qh_password":"pw"})" << 1 << "成功" << "8001";
    // The reply names an account, but with status 0 it is withheld and only the message for a
    // wrong number or password is given.
    QTest::newRow("wrong password") << R"({"status":0,"qh_account":"8001"})" << 0 << "手机号或密码输入错误" << "";
    QTest::newRow("no account") << R"({"status":2})" << 2 << "未开户" << "";
    // A status other than 0, 1 or 2 becomes -1 with no message. The "code":0 in the body must not
    // turn it into a success.
    QTest::newRow("unknown status") << R"({"status":3,"code":0})" << -1 << "" << "";
    QTest::newRow("not JSON") << "{" << -1 << "无法解析服务器返回的数据" << "";
}

void TestHttpUserCenter::mobileAccountStatus()
{
    QFETCH(QString, reply);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, account);
    m_server.setReply(reply.toStdString());
    const MRVHttpMobileAccountResult r = getMobileAccount(QStringLiteral("1"), QStringLiteral("p"));
    // The HTTP status is 200 in each row, even for broken JSON, so the differences in code come
    // from the body alone.
    QCOMPARE(r.statusCode, 200);
    QCOMPARE(r.code, code);
    QCOMPARE(r.message, message);
    QCOMPARE(r.qhAccount, account);
}

void TestHttpUserCenter::brokersAndRelays()
{
    // The text "x" is skipped. serverType arrives as a number but is kept as text, so 5 becomes
    // "5", and the missing valid reads as 0.
    m_server.setReply(R"({"code":0,"data":["x",{"id":4,"userId":7,"serverName":"华岳","brokerId":"8080","serverType":5,"tradeAddress":"a:1"}]})");
    const MRVHttpCustomBrokerListResult brokers = getCustomBroker(QStringLiteral("7"), QStringLiteral("tok"));
    QCOMPARE(brokers.data.size(), 1);
    QCOMPARE(brokers.data.at(0).serverType, QStringLiteral("5"));
    QCOMPARE(brokers.data.at(0).valid, 0);
    QCOMPARE(brokers.data.at(0).serverName, QStringLiteral("华岳"));

    m_server.setReply(R"({"code":0,"data":[3,{"id":"12","userId":7,"serverType":1,"serverName":5,"serverAddress":"r:1"},{"id":13}]})");
    const MRVHttpRelayServerResult relays = getRelayServer(QStringLiteral("7"), QStringLiteral("tok"));
    QCOMPARE(relays.data.size(), 2);
    QCOMPARE(relays.data.at(0).id, qint64(12));
    QCOMPARE(relays.data.at(0).serverName, QStringLiteral("5"));
    // The same key is a number in a relay record and a text in a broker record.
    QCOMPARE(relays.data.at(0).serverType, 1);
    // An object with nothing but an id is kept, so the list can hold entries whose other fields
    // are only fall-backs.
    QCOMPARE(relays.data.at(1).id, qint64(13));

    m_server.setReply(R"({"code":0,"data":[{"id":1,"userId":7,"accountId":"21","ratio":150},{"id":2}]})");
    const MRVHttpRatioResult ratios = getRatio(QStringLiteral("7"), QStringLiteral("tok"));
    QCOMPARE(ratios.data.size(), 2);
    // An account id may come as text, "21" here; the ratio itself may not, as storedRatios()
    // shows.
    QCOMPARE(ratios.data.at(0).accountId, qint64(21));
    QCOMPARE(ratios.data.at(0).ratio, 150);
    QCOMPARE(ratios.data.at(1).ratio, 0);
}

void TestHttpUserCenter::storedRatios_data()
{
    QTest::addColumn<QString>("stored"); // the JSON value of "ratio"
    QTest::addColumn<int>("ratio");      // 0: refused
    // The stored number is in hundredths: 150 stands for a ratio of 1.50 and 10000, the upper
    // limit, for 100.00.
    QTest::newRow("1.50") << "150" << 150;
    QTest::newRow("lowest") << "1" << 1;
    QTest::newRow("highest") << "10000" << 10000;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("negative") << "-100" << 0;
    // A value out of range is refused with 0, not cut to the nearest limit of 10000.
    QTest::newRow("above 100.00") << "20000" << 0;
    QTest::newRow("beyond an int") << "3000000000" << 0;
    // Not rounded to 151: a fraction is refused as a whole.
    QTest::newRow("fraction") << "150.5" << 0;
    QTest::newRow("text") << "\"150\"" << 0;
    QTest::newRow("null") << "null" << 0;
}

// Only a whole number of percent in 1-10000 is taken; anything else reads as 0, which no account
// trades by.
void TestHttpUserCenter::storedRatios()
{
    QFETCH(QString, stored);
    QFETCH(int, ratio);
    // The row's text goes in unquoted, so its JSON type is kept: 150 arrives as a number and "150"
    // with its quotes as a text.
    m_server.setReply(QStringLiteral(R"({"code":0,"data":[{"id":1,"userId":7,"accountId":21,"ratio":%1}]})")
                          .arg(stored)
                          .toStdString());
    const MRVHttpRatioResult result = getRatio(QStringLiteral("7"), QStringLiteral("tok"));
    QVERIFY(result.isSuccess());
    // A refused ratio neither fails the reply nor removes the entry. The account stays in the list
    // with 0, which the caller has to tell from a usable ratio.
    QCOMPARE(result.data.size(), 1);
    QCOMPARE(result.data.first().ratio, ratio);

    // A success without a list is no read of the ratios.
    m_server.setReply(R"({"code":0})");
    const MRVHttpRatioResult none = getRatio(QStringLiteral("7"), QStringLiteral("tok"));
    // Stricter than addAccount, which succeeds on this same reply: here code 0 without data counts
    // as a failure, so it cannot pass for an empty list of ratios.
    QVERIFY(!none.isSuccess());
    QVERIFY(none.data.isEmpty());
}

QTEST_GUILESS_MAIN(TestHttpUserCenter)
#include "tst_mrvhttpusercenter.moc"
