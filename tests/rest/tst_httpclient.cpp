/*
 * Runs an HTTP client against loopback servers that answer from their own threads. Calls come in
 * two forms: send waits for the reply and returns a response the caller owns, while start returns
 * at once and reports through a callback once the event loop runs. Replies are either echoed, so
 * that a test can read back what the server received, or held until the test releases them, which
 * gives control over time-outs, late answers and clients destroyed in mid-call. A server once
 * released never holds again, so tests that need a held answer after that start one of their own.
 * The last test covers work put off until no call is waiting.
 */
#include "localhttpserver.h"
#include "support/logcapture.h"
#include "rest/httpbody.h"
#include "rest/httpclient.h"
#include "rest/httprequest.h"
#include "rest/httpresponse.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace Corvash::Http;

class TestHttpClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void methods_data();
    void methods();
    void replyHeadersKeepTheServersSpelling();
    void timeOutGives500AndTheLateAnswerIsDropped();
    void refusedConnectionGivesStatus0AtOnce();
    void unknownMethodFailsWithoutSending();
    void requestKeepsABodyHandedOver();
    void startReportsOnceAfterTheCallerMovedOn_data();
    void startReportsOnceAfterTheCallerMovedOn();
    void startReportsNothingOnceItsClientIsGone();
    void workDueInAWaitRunsAfterIt();

private:
    // Sends one request through a client that lives only for this call.
    std::unique_ptr<HttpResponse> send(const QString &method, const QString &path, const QString &body = QString(),
                                       const QMap<QString, QString> &headers = {});
    LocalHttpServer m_server;
    // Counts the requests that reach the echo handler. It is raised on the server's side and read
    // by the test thread, hence atomic.
    std::atomic<int> m_requests{0};
};

void TestHttpClient::initTestCase()
{
    // Puts what the server received into the reply as method|body|X-Name, with fixed Chinese text
    // at the end to check the decoding of the answer. Routes have to be registered before the
    // server starts.
    auto echo = [this](const httplib::Request &req, httplib::Response &res) {
        ++m_requests;
        const std::string text = req.method + "|" + req.body + "|" + req.get_header_value("X-Name") + "|中文";
        // Without a status parameter the value is an empty string, atoi gives 0 and the reply
        // falls back to 200.
        res.status = std::atoi(req.get_param_value("status").c_str());
        if (res.status == 0)
            res.status = 200;
        res.set_content(text, "text/plain; charset=utf-8");
    };
    m_server.server().Get("/echo", echo).Post("/echo", echo).Put("/echo", echo).Delete("/echo", echo);
    // Two header names in different case, so that a client which normalised them would be noticed.
    m_server.server().Get("/header", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("authorization", "lower");
        res.set_header("X-Token", "Upper");
    });
    QVERIFY(m_server.start());
}

std::unique_ptr<HttpResponse> TestHttpClient::send(const QString &method, const QString &path, const QString &body,
                                                   const QMap<QString, QString> &headers)
{
    // Client, request and body all end with this function, so the returned response must not lean
    // on any of them.
    HttpClient client;
    HttpRequest request;
    request.setMethod(method);
    request.setUrl(QUrl(QString::fromStdString(m_server.url(path.toStdString()))));
    request.setHeaders(headers);
    // The body lives on the stack and is only lent to the request, which must not delete it.
    HttpBody requestBody(body);
    request.setBody(&requestBody);
    return std::unique_ptr<HttpResponse>(client.send(&request));
}

void TestHttpClient::methods_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("bodySeen");
    // Every row is sent with the same body, so the empty text here shows that the client left it
    // out for GET.
    QTest::newRow("GET sends no body") << "GET" << "/echo" << 200 << "";
    QTest::newRow("POST sends the body as UTF-8") << "POST" << "/echo" << 200 << "体 a=1";
    QTest::newRow("PUT sends the body") << "PUT" << "/echo" << 200 << "体 a=1";
    QTest::newRow("DELETE sends no body") << "DELETE" << "/echo" << 200 << "";
    QTest::newRow("a 3xx is returned, not followed") << "GET" << "/echo?status=302" << 302 << "";
    QTest::newRow("an error status keeps its body") << "POST" << "/echo?status=404" << 404 << "体 a=1";
}

void TestHttpClient::methods()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, bodySeen);
    const auto response = send(method, path, QStringLiteral("体 a=1"), {{QStringLiteral("X-Name"), QStringLiteral("名")}});
    QCOMPARE(response->statusCode(), status);
    // For the GET row the whole text is "GET||名|中文": nothing between the first two bars because no
    // body was sent.
    QCOMPARE(response->body()->toString(),
             QStringLiteral("%1|%2|%3|中文").arg(method, bodySeen, QString::fromUtf8("名")));
}

void TestHttpClient::replyHeadersKeepTheServersSpelling()
{
    const auto response = send(QStringLiteral("GET"), QStringLiteral("/header"));
    const auto headers = response->headers();
    QCOMPARE(headers.value(QStringLiteral("authorization")), QStringLiteral("lower"));
    // The lookup is case-sensitive, so callers have to ask for a header exactly as the server
    // wrote it.
    QVERIFY(!headers.contains(QStringLiteral("Authorization")));
    QCOMPARE(headers.value(QStringLiteral("X-Token")), QStringLiteral("Upper"));
}

void TestHttpClient::timeOutGives500AndTheLateAnswerIsDropped()
{
    HttpClient client;
    // The hold route does not answer until it is released, so these 200 ms are sure to run out.
    client.setTimeoutMs(200);
    HttpRequest request;
    request.setMethod(QStringLiteral("GET"));
    request.setUrl(QUrl(QString::fromStdString(m_server.url("/hold"))));
    std::unique_ptr<HttpResponse> response(client.send(&request));
    // A time-out is told apart from a refused connection by its status: 500 here, 0 there.
    QCOMPARE(response->statusCode(), 500);
    QVERIFY(response->body()->isEmpty());
    QVERIFY(response->headers().isEmpty());
    // The server answers now; the aborted reply must not reach the response.
    m_server.release();
    // Runs the event loop so that a late reply would have its chance to arrive. The shared
    // server's hold route stays open from here on.
    QTest::qWait(100);
    QCOMPARE(response->statusCode(), 500);
    QVERIFY(response->body()->isEmpty());
}

void TestHttpClient::refusedConnectionGivesStatus0AtOnce()
{
    // Borrows a free port from the system and closes it again, which leaves a port where nothing
    // listens.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    HttpClient client;
    client.setTimeoutMs(60000); // a refusal must not wait for the time-out
    HttpRequest request;
    request.setMethod(QStringLiteral("GET"));
    request.setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)));
    QElapsedTimer elapsed;
    elapsed.start();
    std::unique_ptr<HttpResponse> response(client.send(&request));
    QCOMPARE(response->statusCode(), 0);
    QVERIFY(response->body()->isEmpty());
    // Half of the time-out: ample for a slow machine, yet out of reach for a call that waited the
    // full 60 seconds.
    QVERIFY(elapsed.elapsed() < 30000);
}

void TestHttpClient::unknownMethodFailsWithoutSending()
{
    // Has to exist before the call, as the message is written while sending.
    LogCapture log;
    const int before = m_requests;
    // Method names are matched by case, so a lower-case "get" counts as unknown.
    const auto response = send(QStringLiteral("get"), QStringLiteral("/echo"));
    QCOMPARE(response->statusCode(), 0);
    QVERIFY(response->body()->isEmpty());
    // An unchanged count shows that nothing reached the echo handler, not merely that the call
    // failed.
    QCOMPARE(m_requests, before);
    QVERIFY(log.contains(QStringLiteral("Unknown or unimplemented HTTP method 'get'")));
}

void TestHttpClient::requestKeepsABodyHandedOver()
{
    // The request deletes its own first body when another is handed over, and never the caller's:
    // the sanitizers catch a double delete or a leak here.
    auto *body = new HttpBody(QByteArray("\xe4\xbd\x93"));
    {
        // The inner scope destroys the request while the body is still in use; reading the body
        // afterwards shows that it survived.
        HttpRequest request;
        request.setBody(body);
        QCOMPARE(request.body(), body);
    }
    QCOMPARE(body->toString(), QStringLiteral("体"));
    delete body;

    // A response borrows a body handed to it in the same way. Declared first, this one outlives
    // the response that points to it.
    HttpBody own(QStringLiteral("x"));
    HttpResponse response(204, {{QStringLiteral("A"), QStringLiteral("b")}}, &own);
    QCOMPARE(response.body(), &own);
    QVERIFY(response.isNoContent());
}

void TestHttpClient::startReportsOnceAfterTheCallerMovedOn_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    // Nothing stands between the last two bars because this test sends no X-Name header.
    QTest::newRow("POST") << "POST" << "/echo" << 200 << "POST|体 a=1||中文";
    QTest::newRow("PUT") << "PUT" << "/echo" << 200 << "PUT|体 a=1||中文";
    // A call that is never sent must still report, with status 0, or its caller would wait for
    // ever.
    QTest::newRow("unknown method") << "get" << "/echo" << 0 << "";
    QTest::newRow("time-out") << "GET" << "/hold" << 500 << "";
}

void TestHttpClient::startReportsOnceAfterTheCallerMovedOn()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, text);
    // A server of its own: its held answers stay held whatever other tests released.
    LocalHttpServer held;
    QVERIFY(held.start());
    HttpClient client;
    // Only the held row is meant to time out; the long limit keeps a slow machine from turning the
    // others into time-outs.
    client.setTimeoutMs(path == QLatin1String("/hold") ? 200 : 60000);
    int reports = 0;
    int seenStatus = -1;
    QString seenText;
    {
        // The request and its body are gone before the reply comes: the send keeps what it needs.
        HttpRequest request;
        request.setMethod(method);
        const LocalHttpServer &server = path == QLatin1String("/hold") ? held : m_server;
        request.setUrl(QUrl(QString::fromStdString(server.url(path.toStdString()))));
        HttpBody body(QStringLiteral("体 a=1"));
        request.setBody(&body);
        // Status and text are copied out inside the callback, which gets the response only by
        // reference.
        client.start(&request, [&](const HttpResponse &response) {
            ++reports;
            seenStatus = response.statusCode();
            seenText = response.body()->toString();
        });
    }
    // No event loop has run since start, so even the unknown method must not have called back yet.
    QCOMPARE(reports, 0);
    QTRY_COMPARE(reports, 1);
    QCOMPARE(seenStatus, status);
    QCOMPARE(seenText, text);

    // A late answer to the aborted call reports nothing more; a later call on the same client
    // reports once, after it.
    held.release();
    // The server is released by now, so this call is answered instead of held. Its completion also
    // gives the event loop time to deliver a second report of the first call, if there were one.
    HttpRequest next;
    next.setMethod(QStringLiteral("GET"));
    next.setUrl(QUrl(QString::fromStdString(held.url("/hold"))));
    bool nextDone = false;
    client.start(&next, [&nextDone](const HttpResponse &) { nextDone = true; });
    QTRY_VERIFY(nextDone);
    QCOMPARE(reports, 1);
}

void TestHttpClient::startReportsNothingOnceItsClientIsGone()
{
    LocalHttpServer held;
    QVERIFY(held.start());
    HttpRequest request;
    request.setMethod(QStringLiteral("GET"));
    request.setUrl(QUrl(QString::fromStdString(held.url("/hold"))));
    // Held by pointer so that the client can be destroyed while its call is still waiting.
    auto gone = std::make_unique<HttpClient>();
    // The control: it waits on the same server, so once it has reported, the release has taken
    // effect and the silence of the other client means something.
    HttpClient stays;
    bool goneDone = false;
    bool staysDone = false;
    gone->start(&request, [&goneDone](const HttpResponse &) { goneDone = true; });
    stays.start(&request, [&staysDone](const HttpResponse &) { staysDone = true; });
    // The client goes (with the window that owned it) while both calls wait; the sanitizers catch
    // any use of its reply after that.
    gone.reset();
    held.release();
    QTRY_VERIFY(staysDone);
    QVERIFY(!goneDone);
}

void TestHttpClient::workDueInAWaitRunsAfterIt()
{
    // A timer fires during a call's wait and has work of its own that waits too (a token refresh,
    // a poll): run there, it would hold the user's call until both are over. It runs once the wait
    // has ended, after the call's caller has carried on.
    LocalHttpServer held;
    QVERIFY(held.start());
    const QUrl url(QString::fromStdString(held.url("/hold")));
    // The work queued below is tied to this object and is dropped if the object is gone first.
    QObject context;
    QStringList order;
    // A zero timer fires only when an event loop runs, and the next one to run is the loop inside
    // send below.
    QTimer::singleShot(0, [&] {
        QVERIFY(HttpClient::isWaiting());
        HttpClient::whenNotWaiting(&context, [&] {
            // Records where the work really ran, so work started inside a wait fails the
            // comparison even if its place in the order is right.
            order << (HttpClient::isWaiting() ? QStringLiteral("work inside a wait") : QStringLiteral("work"));
        });
        // Released only after the work is queued, so the wait cannot end before the work has been
        // handed in.
        held.release();
    });
    HttpClient client;
    client.setTimeoutMs(60000);
    HttpRequest request;
    request.setMethod(QStringLiteral("GET"));
    request.setUrl(url);
    std::unique_ptr<HttpResponse> response(client.send(&request));
    QCOMPARE(response->statusCode(), 200);
    // Added before any event loop runs again, so the put-off work must come second.
    order << QStringLiteral("call returned");
    QTRY_COMPARE(order, (QStringList{"call returned", "work"}));

    // The caller waits again at once (the read after an add's time-out): the work waits for that
    // wait too, not inside it.
    order.clear();
    // Two servers, because one that has been released could not hold the second call.
    LocalHttpServer first;
    LocalHttpServer second;
    QVERIFY(first.start() && second.start());
    QTimer::singleShot(0, [&] {
        HttpClient::whenNotWaiting(&context, [&] {
            order << (HttpClient::isWaiting() ? QStringLiteral("work inside a wait") : QStringLiteral("work"));
        });
        first.release();
    });
    request.setUrl(QUrl(QString::fromStdString(first.url("/hold"))));
    std::unique_ptr<HttpResponse> firstResponse(client.send(&request));
    QCOMPARE(firstResponse->statusCode(), 200);
    // Fires inside the second wait. Work still pending from the first wait could wrongly run there
    // too, which the order below would show.
    QTimer::singleShot(0, [&] { second.release(); });
    request.setUrl(QUrl(QString::fromStdString(second.url("/hold"))));
    std::unique_ptr<HttpResponse> secondResponse(client.send(&request));
    QCOMPARE(secondResponse->statusCode(), 200);
    order << QStringLiteral("second call returned");
    QTRY_COMPARE(order, (QStringList{"second call returned", "work"}));

    // Outside a wait it runs at once; its context gone, it never runs.
    QVERIFY(!HttpClient::isWaiting());
    HttpClient::whenNotWaiting(&context, [&] { order << QStringLiteral("now"); });
    // Compared directly, with no event loop in between, which shows that the work ran inside the
    // call itself.
    QCOMPARE(order.last(), QStringLiteral("now"));
    LocalHttpServer heldAgain;
    QVERIFY(heldAgain.start());
    request.setUrl(QUrl(QString::fromStdString(heldAgain.url("/hold"))));
    bool ranWithoutContext = false;
    // Allocated by hand so that it can be deleted in the middle of the wait, after the work has
    // been queued on it.
    auto *gone = new QObject;
    QTimer::singleShot(0, [&] {
        HttpClient::whenNotWaiting(gone, [&] { ranWithoutContext = true; });
        delete gone;
        heldAgain.release();
    });
    std::unique_ptr<HttpResponse> again(client.send(&request));
    QCOMPARE(again->statusCode(), 200);
    // Gives work that was wrongly kept a chance to run before the flag is read.
    QCoreApplication::processEvents();
    QVERIFY(!ranWithoutContext);
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
