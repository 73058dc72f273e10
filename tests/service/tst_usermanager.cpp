#include "service/mrvordergroupmanager.h"
#include "service/mrvusermanager.h"
#include "support/logcapture.h"
#include "rest/localhttpserver.h"
#include "rest/httpbody.h"
#include "rest/httpclient.h"
#include "rest/httprequest.h"
#include "rest/httpresponse.h"
#include "rest/mrvhttprestframe.h"

#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <thread>

// Stands in for the main window: counts the calls that empty its login labels.
class FakeMainWindow : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void clearLoginInfo() { ++cleared; }
    int cleared = 0;
};

class TestUserManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refreshReplacesTheTokens();
    void failedRefreshKeepsTheTokenAndRetries_data();
    void failedRefreshKeepsTheTokenAndRetries();
    void staleRefreshAnswerIsDropped();
    void aRefreshDueInACallsWaitIsSentAfterIt();
    void twoLoginsLeaveOneTimer();
    void logoutForgetsTheUser();
    void customBrokerCache();

private:
    // Held: the answer waits until another user has logged in on this thread.
    enum Mode { Ok, ServerError, Refused, NoHeader, Held };
    int refreshes() const { return m_refreshes; }

    LocalHttpServer m_server;
    std::atomic<int> m_refreshes{0};
    std::atomic<int> m_mode{Ok};
    std::mutex m_mutex;
    std::string m_lastSeenToken;
    std::string m_lastSeenRefresh;
    std::condition_variable m_releaseHeld;
    bool m_heldReleased = false;
    static constexpr int intervalMs = 50;
};

void TestUserManager::initTestCase()
{
    m_server.server().Post("/futurerurezar/admin/refresh", [this](const httplib::Request &req, httplib::Response &res) {
        const int n = ++m_refreshes;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lastSeenToken = req.get_header_value("Authorization");
            m_lastSeenRefresh = req.get_param_value("refreshToken");
        }
        switch (m_mode.load()) {
        case ServerError:
            res.status = 500;
            return;
        case Refused:
            res.set_content("{\"code\":401,\"message\":\"expired\"}", "application/json");
            return;
        case NoHeader:
            res.set_content("{\"code\":0,\"data\":{}}", "application/json");
            return;
        case Held:
            // The client waits with its event loop turning: this runs in that wait.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    MRVUserManager *users = MRVUserManager::instance();
                    users->logout();
                    users->setRefreshIntervalMs(60 * 60 * 1000); // no tick of its own in the case
                    users->login(8, QStringLiteral("other"), QStringLiteral("tok-other"), QStringLiteral("ref-other"));
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_heldReleased = true;
                    m_releaseHeld.notify_all();
                },
                Qt::QueuedConnection);
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_releaseHeld.wait_for(lock, std::chrono::seconds(10), [this] { return m_heldReleased; });
            }
            [[fallthrough]]; // the old login's answer, late
        default:
            res.set_header("Authorization", "tok-" + std::to_string(n));
            res.set_content("{\"code\":0,\"data\":{\"refreshToken\":\"ref-" + std::to_string(n) + "\",\"userName\":\"demo\"}}",
                            "application/json");
        }
    });
    // Answers once a refresh has come or after a while, saying whether one came meanwhile.
    m_server.server().Get("/futurerurezar/slow", [this](const httplib::Request &, httplib::Response &res) {
        const int before = m_refreshes;
        for (int i = 0; i < 300 && m_refreshes == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content(m_refreshes == before ? "none" : "refreshed", "text/plain");
    });
    QVERIFY(m_server.start());
    MRVHttpRestFrame::setBaseUrl(QString::fromStdString(m_server.url("/")) + MRVHttpRestFrame::basePath());
    MRVUserManager::instance()->setRefreshIntervalMs(intervalMs);
}

void TestUserManager::init()
{
    m_mode = Ok;
    m_refreshes = 0;
    m_heldReleased = false;
}

void TestUserManager::cleanup()
{
    MRVUserManager::instance()->logout();
}

void TestUserManager::refreshReplacesTheTokens()
{
    LogCapture log;
    MRVUserManager *users = MRVUserManager::instance();
    QVERIFY(users->login(7, QStringLiteral("demo"), QStringLiteral("tok-0"), QStringLiteral("ref-0")));
    QVERIFY(users->isRefreshTimerActive());
    QTRY_VERIFY(refreshes() >= 2);
    // Each refresh sends the token and refresh token of the one before.
    QTRY_VERIFY(users->getToken() != QLatin1String("tok-0"));
    const QString token = users->getToken();
    QVERIFY(token.startsWith(QLatin1String("tok-")));
    QCOMPARE(users->getRefreshToken(), QStringLiteral("ref-") + token.mid(4));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QVERIFY(QString::fromStdString(m_lastSeenToken).startsWith(QLatin1String("tok-")));
        QVERIFY(QString::fromStdString(m_lastSeenRefresh).startsWith(QLatin1String("ref-")));
    }
    for (const QString &line : log.lines()) {
        QVERIFY2(!line.contains(QLatin1String("tok-")) && !line.contains(QLatin1String("ref-")), qPrintable(line));
    }
}

void TestUserManager::failedRefreshKeepsTheTokenAndRetries_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("status 500") << int(ServerError) << QStringLiteral("刷新token发生错误，服务器返回错误500");
    QTest::newRow("code 401") << int(Refused) << QStringLiteral("刷新token发生错误，错误码401");
    QTest::newRow("no header keeps the token") << int(NoHeader) << QString();
}

void TestUserManager::failedRefreshKeepsTheTokenAndRetries()
{
    QFETCH(int, mode);
    QFETCH(QString, logLine);
    LogCapture log;
    m_mode = mode;
    MRVUserManager *users = MRVUserManager::instance();
    users->login(7, QStringLiteral("demo"), QStringLiteral("tok-0"), QStringLiteral("ref-0"));
    QTRY_VERIFY(refreshes() >= 3);
    QCOMPARE(users->getToken(), QStringLiteral("tok-0"));
    QCOMPARE(users->getRefreshToken(), QStringLiteral("ref-0"));
    QVERIFY(users->isLoggedIn());
    QVERIFY(users->isRefreshTimerActive());
    if (!logLine.isEmpty())
        QVERIFY(log.count(logLine) >= 3);
    // Once the server answers again, the next tick takes the new token.
    m_mode = Ok;
    QTRY_VERIFY(users->getToken() != QLatin1String("tok-0"));
}

void TestUserManager::staleRefreshAnswerIsDropped()
{
    // While the refresh waits for its answer, the user logs out and another logs in; the answer
    // that comes then belongs to the login that is gone.
    m_mode = Held;
    MRVUserManager *users = MRVUserManager::instance();
    const auto restoreInterval = qScopeGuard([users] { users->setRefreshIntervalMs(intervalMs); });
    users->login(7, QStringLiteral("demo"), QStringLiteral("tok-0"), QStringLiteral("ref-0"));
    // This frame runs again only once the refresh that held the event loop has returned.
    QTRY_VERIFY(users->getUserName() == QLatin1String("other"));
    QCOMPARE(refreshes(), 1);
    QCOMPARE(users->getToken(), QStringLiteral("tok-other"));
    QCOMPARE(users->getRefreshToken(), QStringLiteral("ref-other"));
    QCOMPARE(users->getUserId(), qint64(8));
}

// The refresh ticks while the user waits for a call: it is sent once that call is over, not inside
// its wait, where the refresh's own wait would hold the user's call until both are done.
void TestUserManager::aRefreshDueInACallsWaitIsSentAfterIt()
{
    MRVUserManager *users = MRVUserManager::instance();
    users->login(7, QStringLiteral("demo"), QStringLiteral("tok-0"), QStringLiteral("ref-0"));
    Corvash::Http::HttpClient client;
    client.setTimeoutMs(60000);
    Corvash::Http::HttpRequest request;
    request.setMethod(QStringLiteral("GET"));
    request.setUrl(QUrl(QString::fromStdString(m_server.url("/futurerurezar/slow"))));
    std::unique_ptr<Corvash::Http::HttpResponse> response(client.send(&request));
    QCOMPARE(response->statusCode(), 200);
    QCOMPARE(response->body()->toUtf8(), QByteArray("none"));
    QTRY_VERIFY(refreshes() >= 1);
}

void TestUserManager::twoLoginsLeaveOneTimer()
{
    MRVUserManager *users = MRVUserManager::instance();
    users->login(7, QStringLiteral("demo"), QStringLiteral("a"), QStringLiteral("b"));
    users->login(7, QStringLiteral("demo"), QStringLiteral("a"), QStringLiteral("b"));
    QTRY_VERIFY(refreshes() >= 1);
    users->logout();
    QVERIFY(!users->isRefreshTimerActive());
    // A timer left behind by the first login would go on refreshing after the logout.
    QTest::qWait(intervalMs * 4);
    const int after = refreshes();
    QTest::qWait(intervalMs * 4);
    QCOMPARE(refreshes(), after);
}

void TestUserManager::logoutForgetsTheUser()
{
    FakeMainWindow window;
    MRVUserManager *users = MRVUserManager::instance();
    connect(users, &MRVUserManager::signalLoggedOut, &window, &FakeMainWindow::clearLoginInfo);
    users->logout(); // before any login: nothing to stop
    QCOMPARE(users->getUserId(), qint64(-1));

    QVERIFY(users->login(7, QStringLiteral("demo"), QStringLiteral("t"), QStringLiteral("r")));
    users->setMaxAccount(20);
    QVERIFY(MRVOrderGroupManager::instance()->isLoggedIn());
    QCOMPARE(MRVOrderGroupManager::instance()->getUserId(), qint64(7));
    const int cleared = window.cleared;
    users->logout();
    QCOMPARE(window.cleared, cleared + 1);
    QVERIFY(!MRVOrderGroupManager::instance()->isLoggedIn());
    QVERIFY(!users->isLoggedIn());
    QCOMPARE(users->getUserId(), qint64(-1));
    QVERIFY(users->getToken().isEmpty());
    QVERIFY(users->getRefreshToken().isEmpty());
    QVERIFY(users->getUserName().isEmpty());
    QCOMPARE(users->getMaxAccount(), 0);
    QVERIFY(!users->isRefreshTimerActive());
    disconnect(users, nullptr, &window, nullptr);
    users->logout(); // without a main window nobody hears it
}

void TestUserManager::customBrokerCache()
{
    MRVUserManager *users = MRVUserManager::instance();
    MRVHttpCustomBroker a;
    a.id = 4;
    a.serverName = QStringLiteral("华岳");
    users->setCustomBrokers({a});
    QSignalSpy updated(users, &MRVUserManager::signalCustomBrokerUpdated);
    MRVHttpCustomBroker unknown;
    unknown.id = 9;
    QVERIFY(!users->updateCustomBroker(unknown));
    QCOMPARE(updated.count(), 0);
    a.serverName = QStringLiteral("中岭");
    QVERIFY(users->updateCustomBroker(a));
    QCOMPARE(updated.count(), 1);
    QCOMPARE(users->findCustomBroker(4).serverName, QStringLiteral("中岭"));
    const MRVHttpCustomBroker blank = users->findCustomBroker(9);
    QCOMPARE(blank.id, qint64(0));
    QCOMPARE(blank.valid, 1);
    users->clearCustomBrokers();
    QVERIFY(users->getCustomBrokers().isEmpty());
}

QTEST_GUILESS_MAIN(TestUserManager)
#include "tst_usermanager.moc"
