/*
 * Exercises the REST frame and the JSON value readers, partly on plain text and partly against a
 * local HTTP server that records each request. The table tests feed JSON straight to the readers
 * and to readHead; the others send a call, then compare the reply with the canned one and the
 * recorded request with what was meant to go out. Server, canned reply and base address are shared
 * by the whole run and set in initTestCase. Test slots run in the order they are declared, so one
 * that changes the base address or the default timeout has to put it back.
 */
#include "localhttpserver.h"
#include "platform/settingsstore.h"
#include "support/testworkspace.h"
#include "rest/httpclient.h"
#include "rest/mrvhttprestframe.h"
#include "util/mrvhttpvaluereader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QtTest>

#include <memory>


// One reply value, as the JSON text it arrives in, read by every reader.
struct ReaderRow
{
    // The rows fill these fields by position. asInt64 and asWhole have the same type, so swapping
    // them would still compile and mix up the expectations.
    int asInt;
    qint64 asInt64;
    double asDouble;
    bool asBool;
    QString asText;
    QString asString;
    qint64 asWhole;
};
// Lets QTest::addColumn and QFETCH carry the struct inside a QVariant. It needs the complete type,
// so it stands after the struct.
Q_DECLARE_METATYPE(ReaderRow)

class TestHttpRestFrame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readers_data();
    void readers();
    void head_data();
    void head();
    void listSkipsElementsThatAreNotObjects();
    void queryEscapesEveryValue_data();
    void queryEscapesEveryValue();
    void bodiesAndHeaders();
    void pathSegmentsAndTheTokenHeader();
    void failuresOfTheTransport();
    void sendLaterReportsWhileItsContextLives();
    void baseAddressFromTheSettings_data();
    void baseAddressFromTheSettings();

private:
    using Seen = LocalHttpServer::Seen;
    // Returns a copy, so a Seen held by a test stays as it was when the next request is recorded.
    Seen last() { return m_server.last(); }
    MRVHttpRestFrame::Reply send(MRVHttpRestFrame::Call call) { return MRVHttpRestFrame::send(call); }

    LocalHttpServer m_server;
};

void TestHttpRestFrame::initTestCase()
{
    // Covers the paths below the base path. The "hold" calls go to the server's root and fall
    // outside this pattern.
    m_server.recordUnder("/futurerurezar/.*");
    // Later tests rely on this reply: code 0 makes a call succeed, and id 7 and "next-token" are
    // the values they look for.
    m_server.setReply("{\"code\":0,\"message\":\"ok\",\"data\":{\"id\":7}}", 200, {{"Authorization", "next-token"}});
    QVERIFY(m_server.start());
    // Set once the server is listening. The base path belongs to the base address, so calls name
    // only what follows it, such as "user/find".
    MRVHttpRestFrame::setBaseUrl(QString::fromStdString(m_server.url("/")) + MRVHttpRestFrame::basePath());
}

void TestHttpRestFrame::readers_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<ReaderRow>("expected");
    // json                                     int  int64        double  bool   text        string  whole
    QTest::newRow("integer") << "7" << ReaderRow{7, 7, 7, true, "7", "", 7};
    QTest::newRow("8888 as text") << "8888" << ReaderRow{8888, 8888, 8888, true, "8888", "", 8888};
    // readInt and readInt64 round a fraction, while readWhole refuses it and gives 0.
    QTest::newRow("half rounds up") << "2.5" << ReaderRow{3, 3, 2.5, true, "2.5", "", 0};
    // Halves go up, not away from zero: -2.5 becomes -2, where std::round would give -3.
    QTest::newRow("negative half rounds up") << "-2.5" << ReaderRow{-2, -2, -2.5, true, "-2.5", "", 0};
    QTest::newRow("0.5") << "0.5" << ReaderRow{1, 1, 0.5, true, "0.5", "", 0};
    QTest::newRow("zero") << "0" << ReaderRow{0, 0, 0, false, "0", "", 0};
    // Too large for an int, so readInt stops at 2147483647 while readInt64 keeps the value.
    // readText gives "1e+12", so a large round number does not come back as plain digits.
    QTest::newRow("above int clamps") << "1e12" << ReaderRow{2147483647, 1000000000000LL, 1e12, true, "1e+12", "", 1000000000000LL};
    QTest::newRow("far above int64 clamps") << "1e300"
                                            << ReaderRow{2147483647, std::numeric_limits<qint64>::max(), 1e300, true,
                                                         "1e+300", "", std::numeric_limits<qint64>::max()};
    // 2^53 + 1 has no exact double, so the last digit 3 turns into 2. readInt64, readWhole and
    // readText show the same loss.
    QTest::newRow("above 2^53 loses low digits") << "9007199254740993"
                                                 << ReaderRow{2147483647, 9007199254740992LL, 9007199254740992.0, true,
                                                              "9007199254740992", "", 9007199254740992LL};
    // Text holding a number is parsed by the int, int64 and double readers. readWhole takes JSON
    // numbers only, and readString JSON texts only.
    QTest::newRow("decimal integer text") << "\"42\"" << ReaderRow{42, 42, 42, true, "42", "42", 0};
    QTest::newRow("negative text") << "\"-3\"" << ReaderRow{-3, -3, -3, true, "-3", "-3", 0};
    // A fraction in a text is not rounded as the number 2.5 is: both integer readers fall back to
    // 0.
    QTest::newRow("fraction text") << "\"1.5\"" << ReaderRow{0, 0, 1.5, true, "1.5", "1.5", 0};
    QTest::newRow("word text") << "\"abc\"" << ReaderRow{0, 0, 0, true, "abc", "abc", 0};
    QTest::newRow("empty text") << "\"\"" << ReaderRow{0, 0, 0, false, "", "", 0};
    // For readBool the empty text, "0" and "false" in capitals are false, while a word such as
    // "abc" is true.
    QTest::newRow("text 0") << "\"0\"" << ReaderRow{0, 0, 0, false, "0", "0", 0};
    QTest::newRow("text FALSE") << "\"FALSE\"" << ReaderRow{0, 0, 0, false, "FALSE", "FALSE", 0};
    // A text beyond the int range gives 0 from readInt; it is not clamped as the number 1e12 is.
    QTest::newRow("text above int") << "\"99999999999\"" << ReaderRow{0, 99999999999LL, 99999999999.0, true, "99999999999", "99999999999", 0};
    QTest::newRow("chinese text") << "\"上海\"" << ReaderRow{0, 0, 0, true, "上海", "上海", 0};
    QTest::newRow("true") << "true" << ReaderRow{1, 1, 1, true, "true", "", 0};
    QTest::newRow("false") << "false" << ReaderRow{0, 0, 0, false, "false", "", 0};
    QTest::newRow("null") << "null" << ReaderRow{0, 0, 0, false, "", "", 0};
    QTest::newRow("array") << "[1]" << ReaderRow{0, 0, 0, false, "", "", 0};
    QTest::newRow("object") << "{\"a\":1}" << ReaderRow{0, 0, 0, false, "", "", 0};
    // An empty column means the key is absent. The "empty text" row differs: its column holds two
    // quote characters.
    QTest::newRow("missing") << "" << ReaderRow{0, 0, 0, false, "", "", 0};
}

void TestHttpRestFrame::readers()
{
    QFETCH(QString, json);
    QFETCH(ReaderRow, expected);
    // The row's text is spliced in unquoted, so the parser decides the JSON type: 7 gives {"v":7}
    // and "42" with its quotes gives a text.
    const QJsonObject o = json.isEmpty()
        ? QJsonObject()
        : QJsonDocument::fromJson(QStringLiteral("{\"v\":%1}").arg(json).toUtf8()).object();
    const QString k = QStringLiteral("v");
    // Guards the table itself. A row with broken JSON would parse to an empty object and could
    // pass on the fall-back values alone.
    QCOMPARE(o.contains(k), !json.isEmpty());
    QCOMPARE(MRVHttpValueReader::readInt(o, k), expected.asInt);
    QCOMPARE(MRVHttpValueReader::readInt64(o, k), expected.asInt64);
    // QCOMPARE allows doubles a small relative difference, so the exact check of low digits rests
    // on the asInt64 column.
    QCOMPARE(MRVHttpValueReader::readDouble(o, k), expected.asDouble);
    QCOMPARE(MRVHttpValueReader::readBool(o, k), expected.asBool);
    QCOMPARE(MRVHttpValueReader::readText(o, k), expected.asText);
    QCOMPARE(MRVHttpValueReader::readString(o, k), expected.asString);
    QCOMPARE(MRVHttpValueReader::readWhole(o, k), expected.asWhole);
}

void TestHttpRestFrame::head_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("success");
    QTest::addColumn<bool>("hasData");
    // "Cannot parse the data the server returned" is expected for text that is no JSON document, a
    // bare number included; "no response received from the server" for a document that is an array
    // instead of an object.
    const QString notJson = QStringLiteral("无法解析服务器返回的数据");
    const QString notObject = QStringLiteral("未能收到服务器端的响应");
    QTest::newRow("success") << 200 << "{\"code\":0,\"message\":\"ok\",\"data\":[]}" << 0 << "ok" << true << true;
    QTest::newRow("code as text 0") << 200 << "{\"code\":\"0\",\"data\":{}}" << 0 << "" << true << true;
    // Success does not promise data, so a caller has to cope with a null or undefined value here.
    QTest::newRow("code 0 without data") << 200 << "{\"code\":0}" << 0 << "" << true << false;
    // The body does have data, yet none is handed out: a code other than 0 drops it.
    QTest::newRow("code not 0 keeps the message") << 200 << "{\"code\":3,\"message\":\"密码错误\",\"data\":{}}" << 3
                                                  << "密码错误" << false << false;
    QTest::newRow("code not 0 without message") << 200 << "{\"code\":-2}" << -2 << "" << false << false;
    QTest::newRow("missing code is a failure") << 200 << "{\"message\":\"x\",\"data\":{}}" << -1 << "x" << false << false;
    QTest::newRow("null code is a failure") << 200 << "{\"code\":null}" << -1 << "" << false << false;
    // Only a whole number or its text is a code: nothing else reads as success.
    QTest::newRow("word code") << 200 << "{\"code\":\"abc\",\"message\":\"m\",\"data\":{}}" << -1 << "m" << false << false;
    QTest::newRow("false code") << 200 << "{\"code\":false,\"data\":{}}" << -1 << "" << false << false;
    QTest::newRow("array code") << 200 << "{\"code\":[],\"data\":{}}" << -1 << "" << false << false;
    QTest::newRow("object code") << 200 << "{\"code\":{},\"data\":{}}" << -1 << "" << false << false;
    // Reading the code with readInt would round 0.4 to 0 and report success. It would also give 0
    // for false, [] and {}, which is why these rows expect -1.
    QTest::newRow("fraction code") << 200 << "{\"code\":0.4,\"data\":{}}" << -1 << "" << false << false;
    QTest::newRow("whole number as 0.0") << 200 << "{\"code\":0.0,\"data\":{}}" << 0 << "" << true << true;
    QTest::newRow("code as text 7") << 200 << "{\"code\":\"7\"}" << 7 << "" << false << false;
    // A message that is not a text reads as empty, not as "5", and does not spoil the success.
    QTest::newRow("message of the wrong type") << 200 << "{\"code\":0,\"message\":5}" << 0 << "" << true << false;
    // An empty body gives no parse message, unlike the broken "{" below.
    QTest::newRow("empty body is a failure") << 200 << "" << -1 << "" << false << false;
    QTest::newRow("not JSON") << 200 << "{" << -1 << notJson << false << false;
    QTest::newRow("bare number") << 200 << "5" << -1 << notJson << false << false;
    QTest::newRow("empty array") << 200 << "[]" << -1 << notObject << false << false;
    QTest::newRow("array of objects") << 200 << "[{\"code\":0}]" << -1 << notObject << false << false;
    QTest::newRow("status 500 ignores the body") << 500 << "{\"code\":0}" << -1 << "" << false << false;
    QTest::newRow("status 404") << 404 << "{\"code\":0}" << -1 << "" << false << false;
    // Status 0 stands for a call that got no HTTP answer, as the refused connection in
    // failuresOfTheTransport shows.
    QTest::newRow("no reply") << 0 << "" << -1 << "" << false << false;
}

void TestHttpRestFrame::head()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, success);
    QFETCH(bool, hasData);
    QJsonValue data;
    const MRVHttpResult head = MRVHttpRestFrame::readHead(status, body, &data);
    QCOMPARE(head.statusCode, status);
    QCOMPARE(head.code, code);
    QCOMPARE(head.message, message);
    QCOMPARE(head.isSuccess(), success);
    // A default QJsonValue is null, while looking up a missing key gives undefined. Both count as
    // no data.
    QCOMPARE(!data.isUndefined() && !data.isNull(), hasData);
}

void TestHttpRestFrame::listSkipsElementsThatAreNotObjects()
{
    QJsonValue data;
    // 1 and "x" are dropped, but the empty object is kept and reads as id 0. Positions in the list
    // therefore need not match those in the array.
    MRVHttpRestFrame::readHead(200, QStringLiteral("{\"code\":0,\"data\":[1,{\"id\":7},\"x\",{}]}"), &data);
    const QList<qint64> ids = MRVHttpRestFrame::readList<qint64>(
        data, [](const QJsonObject &o) { return MRVHttpValueReader::readInt64(o, QStringLiteral("id")); });
    QCOMPARE(ids, (QList<qint64>{7, 0}));
    // An object in place of the array gives an empty list. The reader returns 1, so an element
    // wrongly made from it would show.
    QVERIFY(MRVHttpRestFrame::readList<qint64>(QJsonObject(), [](const QJsonObject &) { return qint64(1); }).isEmpty());
}

void TestHttpRestFrame::queryEscapesEveryValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("ampersand") << "a&b=c";
    QTest::newRow("hash") << "a#b";
    // A bare + in a query is decoded as a space, so it has to travel as %2B to come back as a
    // plus.
    QTest::newRow("plus stays a plus") << "a+b c";
    // Were the percent sign left as it is, the server would decode %41 and see "100A".
    QTest::newRow("percent is no escape") << "100%41";
    QTest::newRow("chinese") << "螺纹钢 上海";
    QTest::newRow("slash and question mark") << "a/b?c";
}

void TestHttpRestFrame::queryEscapesEveryValue()
{
    QFETCH(QString, value);
    MRVHttpRestFrame::Call call(QStringLiteral("GET"), QStringLiteral("user/find"));
    call.query = {{QStringLiteral("name"), value}, {QStringLiteral("n"), QStringLiteral("2")}};
    QVERIFY(send(call).isSuccess());
    const Seen seen = last();
    // An unescaped "a&b=c" would arrive as name=a, b=c and n=2, three parameters instead of two.
    QCOMPARE(seen.params.size(), size_t(2));
    QVERIFY(seen.body.empty());
    QCOMPARE(QString::fromStdString(seen.params.find("name")->second), value);
    QCOMPARE(seen.params.find("n")->second, std::string("2"));
}

void TestHttpRestFrame::bodiesAndHeaders()
{
    // A form body carries secrets outside the address, escaped like the query.
    MRVHttpRestFrame::Call form(QStringLiteral("POST"), QStringLiteral("admin/login"));
    form.sendToken = false;
    form.form = {{QStringLiteral("username"), QStringLiteral("张三")}, {QStringLiteral("password"), QStringLiteral("p&+ =#%41")}};
    MRVHttpRestFrame::Reply reply = send(form);
    QVERIFY(reply.isSuccess());
    QCOMPARE(reply.headers.value(QStringLiteral("Authorization")), QStringLiteral("next-token"));
    Seen seen = last();
    QCOMPARE(seen.contentType, std::string("application/x-www-form-urlencoded;charset=UTF-8"));
    QVERIFY(!seen.hasAuthorization);
    // params merges query and body, so finding the password here does not tell where it travelled.
    // The target and body checks below settle that.
    QCOMPARE(QString::fromStdString(seen.params.find("password")->second), QStringLiteral("p&+ =#%41"));
    QCOMPARE(QString::fromStdString(seen.params.find("username")->second), QStringLiteral("张三"));
    // Nothing of the form in the address as sent (query included); all of it in the body.
    QCOMPARE(seen.target, seen.path);
    QVERIFY(seen.target.find("password") == std::string::npos);
    QVERIFY(seen.body.find("password=") != std::string::npos);

    // A JSON body: compact UTF-8, numbers as numbers.
    MRVHttpRestFrame::Call json(QStringLiteral("PUT"), QStringLiteral("account/update"));
    json.token = QStringLiteral("tok");
    json.json = QJsonObject{{QStringLiteral("id"), 12}, {QStringLiteral("memo"), QStringLiteral("备注")}};
    QVERIFY(send(json).isSuccess());
    seen = last();
    QCOMPARE(seen.method, std::string("PUT"));
    QCOMPARE(seen.contentType, std::string("application/json;charset=UTF-8"));
    // The exact text can be compared because QJsonObject writes its keys in sorted order, id
    // before memo.
    QCOMPARE(QString::fromStdString(seen.body), QStringLiteral("{\"id\":12,\"memo\":\"备注\"}"));
    // The token is the whole header value, with no scheme word in front.
    QCOMPARE(seen.authorization, std::string("tok"));

    // A POST without a body sends an empty one; a call without headers sends none of ours.
    MRVHttpRestFrame::Call bare(QStringLiteral("POST"), QStringLiteral("admin/get"));
    // Drops the content type along with the token header; with sendToken off alone, as in the form
    // call, the content type still goes out.
    bare.sendHeaders = false;
    QVERIFY(send(bare).isSuccess());
    seen = last();
    QVERIFY(seen.body.empty());
    QVERIFY(seen.contentType.empty());
    QVERIFY(!seen.hasAuthorization);
}

void TestHttpRestFrame::pathSegmentsAndTheTokenHeader()
{
    MRVHttpRestFrame::Call call(QStringLiteral("DELETE"), QStringLiteral("account/delete"));
    // Segments are appended to the path, each after a slash. The id travels as decimal text and
    // keeps its last digit 3, which a double would lose.
    call.segments = QStringList{QString::number(9007199254740993LL), QStringLiteral("1,2,3")};
    call.token = QStringLiteral("a.b+c/d=");
    QVERIFY(send(call).isSuccess());
    const Seen seen = last();
    QCOMPARE(seen.method, std::string("DELETE"));
    QCOMPARE(seen.path, std::string("/futurerurezar/account/delete/9007199254740993/1,2,3"));
    QCOMPARE(seen.authorization, std::string("a.b+c/d="));
    // A call without a body, such as this DELETE, still names the form content type.
    QCOMPARE(seen.contentType, std::string("application/x-www-form-urlencoded;charset=UTF-8"));
}

void TestHttpRestFrame::failuresOfTheTransport()
{
    MRVHttpRestFrame::Call refused(QStringLiteral("GET"), QStringLiteral("x"));
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    // Listening briefly yields a free port. It is closed before the call, so the connection is
    // refused at once instead of being accepted and left waiting.
    refused.baseUrl = QStringLiteral("http://127.0.0.1:%1/futurerurezar/").arg(probe.serverPort());
    probe.close();
    MRVHttpRestFrame::Reply reply = send(refused);
    QCOMPARE(reply.head.statusCode, 0);
    QCOMPARE(reply.head.code, -1);
    QVERIFY(!reply.isSuccess());

    // The default timeout is shared by the whole process. It is restored before the comparisons
    // below, since a failing QCOMPARE leaves the function at once.
    Corvash::Http::HttpClient::setDefaultTimeoutMs(200);
    MRVHttpRestFrame::Call held(QStringLiteral("GET"), QStringLiteral("hold"));
    held.baseUrl = QString::fromStdString(m_server.url("/"));
    reply = send(held);
    Corvash::Http::HttpClient::setDefaultTimeoutMs(Corvash::Http::HttpClient::defaultTimeoutMs);
    m_server.release();
    // A timeout reads as status 500, a refused connection as 0. Both have code -1, so isSuccess
    // covers either.
    QCOMPARE(reply.head.statusCode, 500);
    QCOMPARE(reply.head.code, -1);
}

void TestHttpRestFrame::sendLaterReportsWhileItsContextLives()
{
    // The call is gone once sent; its body still goes out, and the reply reads as send's.
    QObject context;
    // done and reply are captured by reference and written after the inner block has ended, so
    // they must live outside it.
    bool done = false;
    MRVHttpRestFrame::Reply reply;
    {
        MRVHttpRestFrame::Call json(QStringLiteral("PUT"), QStringLiteral("account/update"));
        json.token = QStringLiteral("tok");
        json.json = QJsonObject{{QStringLiteral("id"), 12}};
        MRVHttpRestFrame::sendLater(json, &context, [&](const MRVHttpRestFrame::Reply &r) {
            done = true;
            reply = r;
        });
    }
    // The callback must not run inside sendLater. It comes through the event loop, which
    // QTRY_VERIFY keeps turning until done is set.
    QVERIFY(!done);
    QTRY_VERIFY(done);
    QVERIFY(reply.isSuccess());
    QCOMPARE(reply.headers.value(QStringLiteral("Authorization")), QStringLiteral("next-token"));
    QCOMPARE(reply.data.toObject().value(QStringLiteral("id")).toInt(), 7);
    QCOMPARE(QString::fromStdString(last().body), QStringLiteral("{\"id\":12}"));

    // A call whose context went while it waited reports nothing.
    LocalHttpServer held;
    // A server of its own, because m_server has already been released in failuresOfTheTransport.
    QVERIFY(held.start());
    MRVHttpRestFrame::Call hold(QStringLiteral("GET"), QStringLiteral("hold"));
    hold.baseUrl = QString::fromStdString(held.url("/"));
    auto gone = std::make_unique<QObject>();
    bool goneDone = false;
    bool staysDone = false;
    MRVHttpRestFrame::sendLater(hold, gone.get(), [&goneDone](const MRVHttpRestFrame::Reply &) { goneDone = true; });
    // Gives the wait an end: without a second call whose context lives, there would be no event to
    // wait for before checking that goneDone stayed false.
    MRVHttpRestFrame::sendLater(hold, &context, [&staysDone](const MRVHttpRestFrame::Reply &) { staysDone = true; });
    // The context goes while both calls are still held, so no reply can come before it is
    // destroyed.
    gone.reset();
    held.release();
    QTRY_VERIFY(staysDone);
    QVERIFY(!goneDone);
}

void TestHttpRestFrame::baseAddressFromTheSettings_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("scheme"); // empty: not set
    QTest::addColumn<QString>("base");
    // With no scheme set, this host gets https and the loopback address http; a scheme that is set
    // wins. No row sets a port, and the expected addresses have 8888.
    QTest::newRow("the firm's host: https") << "uc.korvel.example" << "" << "https://uc.korvel.example:8888/futurerurezar/";
    QTest::newRow("loopback: http") << "127.0.0.1" << "" << "http://127.0.0.1:8888/futurerurezar/";
    QTest::newRow("http set") << "uc.korvel.example" << "http" << "http://uc.korvel.example:8888/futurerurezar/";
}

void TestHttpRestFrame::baseAddressFromTheSettings()
{
    QFETCH(QString, host);
    QFETCH(QString, scheme);
    QFETCH(QString, base);
    TestWorkspace workspace;
    SettingsStore::setValue(QStringLiteral("userCenter/host"), host);
    // An unset scheme is left unwritten, not stored as an empty text, so the row tests the frame's
    // own choice.
    if (!scheme.isEmpty())
        SettingsStore::setValue(QStringLiteral("userCenter/scheme"), scheme);
    // An empty base address makes baseUrl() work it out from the settings.
    MRVHttpRestFrame::setBaseUrl(QString());
    const QString read = MRVHttpRestFrame::baseUrl();
    // The server's address is put back before the comparison, because a failing QCOMPARE returns
    // and would leave later calls pointing elsewhere.
    MRVHttpRestFrame::setBaseUrl(QString::fromStdString(m_server.url("/")) + MRVHttpRestFrame::basePath());
    QCOMPARE(read, base);
}

// Gives the tests an application object and event loop without a GUI. The .moc include below is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestHttpRestFrame)
#include "tst_mrvhttprestframe.moc"
