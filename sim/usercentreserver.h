#pragma once

#include "sim/marketclock.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QThread;
class QObject;
class QTemporaryDir;

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace sim {

// A scripted misbehaviour of one path, for the terminal's handling of a broken user centre.
struct UserCentreFault
{
    enum Kind {
        None,
        Delay,              // answers normally after delayMs (default beyond the client's 5 s)
        Close,              // closes the connection without any reply
        Status,             // replies with HTTP status `status` and a small body
        EmptyBody,          // 200 with nothing in the body
        InvalidJson,        // 200 with text that is not JSON
        ArrayBody,          // 200 with a JSON array instead of the object
        CodeWithMessage,    // 200, `code` = code, `message` = message, no data
        CodeWithoutMessage, // 200, `code` = code, no `message`, no data
        MissingCode,        // the real reply without `code` and `message`
        MissingKeys,        // the real reply whose data objects lost every key (or only `keys`)
        WrongTypes,         // the real reply with numbers sent as texts and numeric texts as numbers
        Hold,               // answers normally once releaseHeld() is called (or the server stops)
        LateReply,          // handles the request at once, answers after delayMs (stored, then timed out)
        StoredClose,        // handles the request, then closes the connection without any reply
    };

    UserCentreFault(Kind k = None) : kind(k) {} // NOLINT: a bare kind is the common case

    Kind kind = None;
    int delayMs = 6000;
    int status = 500;
    int code = 7;
    QString message = QStringLiteral("服务器内部错误");
    QStringList keys; // MissingKeys: only these keys go; empty: all of them
    int times = -1;   // the requests it applies to, after which the path answers normally; -1: all
};

// What a route handler is given: the request as the peer parsed it.
struct UserCentreRequest
{
    QString method;
    QString path;          // after the base path, without the query ("account/getAccount/7")
    QStringList segments;  // the path segments after the route's own path (["7"])
    QMap<QString, QString> query;
    QMap<QString, QString> form; // an application/x-www-form-urlencoded body
    QJsonValue json;       // a JSON body (undefined when there is none or it does not parse)
    QByteArray body;
    QString token;         // the Authorization header as received
    qint64 userId = 0;     // the token's user, on routes that need a token
    QString userName;

    // A value of the form body, else of the query: the keys the terminal moved into the body.
    QString formOrQuery(const QString &key) const;
    QString segment(int i) const { return segments.value(i); }
};

// What a route handler returns: the head and data of {code, message, data}, or a raw reply.
struct UserCentreReply
{
    int code = 0;
    QString message = QStringLiteral("成功");
    QJsonValue data = QJsonValue(QJsonValue::Undefined); // undefined: no `data` key
    QMap<QByteArray, QByteArray> headers;
    // A raw reply replaces the JSON envelope.
    bool raw = false;
    int status = 200;
    QByteArray rawBody;
    QByteArray contentType = "application/json;charset=UTF-8";

    static UserCentreReply ok(const QJsonValue &data = QJsonValue(QJsonValue::Undefined));
    static UserCentreReply error(int code, const QString &message);
    static UserCentreReply rawReply(int status, const QByteArray &body, const QByteArray &contentType);
};

class UserCentreServer;
using UserCentreHandler = std::function<UserCentreReply(const UserCentreRequest &, UserCentreServer &)>;

// The simulated user centre: a REST server on 127.0.0.1 under the base path "futurerurezar/", backed
// by an SQLite database made and seeded from a JSON fixture, plus the login-menu listener on its own
// port. Routes come in groups, each registered by its own file (see usercentreroutes.h); the frame
// here parses requests, checks tokens, applies faults and writes the envelope.
//
// Threads: cpp-httplib answers on its worker threads; every handler runs on one store thread that
// owns the database connection, so handlers need no lock. The token table, faults, settings and the
// request log are guarded by a mutex.
//
// Token rules: a login issues a token (valid tokenLifetimeMs) and a refresh token; both go out in
// the reply, the token in the `Authorization` header. Routes that need a token refuse a missing,
// unknown or expired one with HTTP 200, code 401. A refresh needs the refresh token of the same user
// and that user's last token (expired or not), and replaces both.
class UserCentreServer
{
public:
    static constexpr const char *basePath = "futurerurezar/";
    static constexpr const char *loginMenuPath = "futures-trade/loginmenuinfo/menuinfo";
    static constexpr int tokenRefusedCode = 401;

    // databasePath empty: a temporary file removed at stop. The default routes are registered.
    explicit UserCentreServer(const QString &databasePath = QString());
    ~UserCentreServer();
    UserCentreServer(const UserCentreServer &) = delete;
    UserCentreServer &operator=(const UserCentreServer &) = delete;

    // Listens on 127.0.0.1 (port 0: any free port) and the login-menu listener on a free port.
    bool start(quint16 port = 0, quint16 loginMenuPort = 0);
    void stop();
    bool isRunning() const;
    quint16 port() const;
    quint16 loginMenuPort() const;
    // "http://127.0.0.1:<port>/futurerurezar/"
    QString baseUrl() const;

    // Routes and store: call before start.
    void addRoute(const QString &method, const QString &path, bool needsToken, UserCentreHandler handler);
    // A route outside the base path ("index.php"), without token.
    void addRootRoute(const QString &method, const QString &path, UserCentreHandler handler);
    using SchemaFunction = std::function<bool(QSqlDatabase &db)>;
    using SeedFunction = std::function<bool(QSqlDatabase &db, const QJsonObject &fixture)>;
    void addSchema(SchemaFunction schema);
    void addSeed(SeedFunction seed); // runs only on a database that had no tables
    // Hooks run (on the store thread) when an account is deleted; each returns the records it
    // removed with it (the time-conditional rules of that account), joined into the reply.
    using AccountDeleteHook = std::function<QJsonArray(QSqlDatabase &db, qint64 accountId)>;
    void addAccountDeleteHook(AccountDeleteHook hook);
    QList<AccountDeleteHook> accountDeleteHooks() const;
    // Run (on the store thread) after an account was stored by an add (added true) or an update,
    // with the stored record; the trade server learns of new cloud accounts this way. Hooks may be
    // added while the server runs.
    using AccountWriteHook = std::function<void(const QJsonObject &account, bool added)>;
    void addAccountWriteHook(AccountWriteHook hook);
    QList<AccountWriteHook> accountWriteHooks() const;
    // Run (on the store thread) once for each time rule that fires, with the stored rule, the name of
    // its account and the account's road (1 local CTP, 2 the firm's trade server). Hooks may be
    // added while the server runs.
    using TimeRuleTriggerHook =
        std::function<void(const QJsonObject &rule, const QString &accountName, int localRemoteType)>;
    void addTimeRuleTriggerHook(TimeRuleTriggerHook hook);
    QList<TimeRuleTriggerHook> timeRuleTriggerHooks() const;

    // Run (on the store thread) after a write that may change which risk rules apply to which
    // account, or how they read: a rule updated or deleted, applications added or deleted, an account
    // updated or deleted. Hooks may be added while the server runs.
    using RiskRulesHook = std::function<void(QSqlDatabase &db)>;
    void addRiskRulesHook(RiskRulesHook hook);
    // Runs every such hook with the store's database; on the store thread only.
    void riskRulesChanged(QSqlDatabase &db) const;

    // The fixture the seeds read; the built-in one unless replaced before start.
    void setFixture(const QJsonObject &fixture);
    QJsonObject fixture() const { return m_fixture; }
    static QJsonObject defaultFixture();
    // The first user of the fixture, printed by korvel-sim; its password can be replaced before start.
    QString demoUserName() const;
    QString demoPassword() const;
    void setDemoPassword(const QString &password);

    // The market clock of trading days and time rules; by default the machine's clock in China time.
    void setMarketClock(std::shared_ptr<MarketClock> clock);
    std::shared_ptr<MarketClock> marketClock() const;

    // For tokens issued from now on.
    void setTokenLifetimeMs(int ms);
    int tokenLifetimeMs() const;
    // How long a token replaced by a refresh keeps working, for calls and for one more refresh: a
    // client whose refresh answer was lost to its time-out still holds it.
    void setRotationGraceMs(int ms);
    // Moves the clock of tokens and graces forward, as if that much time had passed: tests end a
    // lifetime on their own step instead of waiting it out.
    void advanceTokenClockMs(qint64 ms);

    // path: after the base path ("admin/login"; a route's own path covers its id segments), or
    // "index.php" and loginMenuPath outside it. Faults stay until cleared.
    void setFault(const QString &path, const UserCentreFault &fault);
    void clearFaults();
    // Requests a Hold fault keeps waiting now; releaseHeld lets every one of them answer.
    int heldRequests() const;
    void releaseHeld();

    // Where the master data's servers point: placeholders {quoteHost} {quotePort} {tradeHost}
    // {tradePort} {counterFront} in served texts are replaced by these, {userCentre} by baseUrl().
    void setQuoteServer(const QString &host, quint16 port);
    void setTradeServer(const QString &host, quint16 port);
    void setCounterFront(const QString &front);
    QString expand(const QString &text) const;

    // One line per request: method, path and query with secret values masked. Never a body,
    // a header, a password or a token.
    QStringList requestLog() const;
    void clearRequestLog();

    // The store's connection; valid only on the store thread, that is inside a route handler.
    QSqlDatabase database() const;
    // Runs on the store thread with its database (for tests and tools); blocks until done.
    void withDatabase(const std::function<void(QSqlDatabase &db)> &work);

    // Token service for the user routes (any thread).
    struct TokenPair
    {
        QString token;
        QString refreshToken;
    };
    TokenPair issueTokens(qint64 userId, const QString &userName);
    // The user of a live token, 0 when it is unknown or expired.
    qint64 userOfToken(const QString &token, QString *userName = nullptr) const;
    // A new pair when refreshToken belongs to userName and token is that user's last token, or one
    // a refresh replaced within the rotation grace.
    bool refreshTokens(const QString &userName, const QString &token, const QString &refreshToken,
                       TokenPair *out);
    void revokeTokensOf(qint64 userId);

    // Salted password hashes as stored in the database ("pbkdf2-sha256$<iterations>$<salt>$<hash>").
    static QString hashPassword(const QString &password);
    static bool checkPassword(const QString &password, const QString &stored);

private:
    struct Route
    {
        QString method;
        QString path;
        bool needsToken = false;
        bool root = false;
        UserCentreHandler handler;
    };
    struct Token
    {
        qint64 userId = 0;
        QString userName;
        qint64 expiresAtMs = 0;
        QString refreshToken;
        qint64 replacedUntilMs = 0; // a replaced token's end of grace; 0 for the last one issued
    };
    // A new pair; a login drops every earlier token of the user, a refresh keeps the replaced one
    // for the grace. Called with the lock held.
    TokenPair issueLocked(qint64 userId, const QString &userName, const QString &replaced);
    qint64 tokenNowLocked() const;

    void handle(const httplib::Request &req, httplib::Response &res);
    const Route *findRoute(const QString &method, const QString &path, bool root, QStringList *segments) const;
    UserCentreReply dispatch(const Route &route, UserCentreRequest &request);
    bool openStore();
    void closeStore();
    void log(const QString &method, const QString &path, const QMap<QString, QString> &query, int status);
    bool sleepUnlessStopped(int ms);
    bool holdUntilReleased(); // false when the server stopped meanwhile
    UserCentreFault faultFor(const QString &path, const Route *route) const;
    static void closeWithoutReply(const httplib::Request &req);
    // remotePort -1: every connection accepted on localPort.
    static void shutdownConnections(quint16 localPort, int remotePort);
    static QByteArray envelope(const UserCentreReply &reply, const UserCentreFault &fault);

    QString m_databasePath;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    QString m_connectionName;
    QList<Route> m_routes;
    QList<SchemaFunction> m_schemas;
    QList<SeedFunction> m_seeds;
    QList<AccountDeleteHook> m_accountDeleteHooks;
    QList<AccountWriteHook> m_accountWriteHooks;
    QList<TimeRuleTriggerHook> m_timeRuleTriggerHooks;
    QList<RiskRulesHook> m_riskRulesHooks;
    QJsonObject m_fixture;
    QString m_demoPassword;

    std::unique_ptr<httplib::Server> m_http;
    std::unique_ptr<httplib::Server> m_menuHttp;
    std::unique_ptr<std::thread> m_httpThread;
    std::unique_ptr<std::thread> m_menuThread;
    QThread *m_storeThread = nullptr;
    QObject *m_storeContext = nullptr;
    quint16 m_port = 0;
    quint16 m_menuPort = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopCondition;
    bool m_stopping = false;
    int m_tokenLifetimeMs = 10 * 60 * 1000;
    int m_rotationGraceMs = 60 * 1000;
    qint64 m_tokenClockOffsetMs = 0;
    std::shared_ptr<MarketClock> m_marketClock = std::make_shared<MarketClock>();
    int m_held = 0;
    quint64 m_releases = 0;
    QHash<QString, Token> m_tokens;          // token -> owner
    QHash<qint64, QString> m_lastToken;      // user -> last token issued
    mutable QHash<QString, UserCentreFault> m_faults; // a fault of limited times counts down as it applies
    QString m_quoteHost = QStringLiteral("127.0.0.1");
    quint16 m_quotePortValue = 0;
    QString m_tradeHost = QStringLiteral("127.0.0.1");
    quint16 m_tradePortValue = 0;
    QString m_counterFront = QStringLiteral("tcp://127.0.0.1:41205");
    QStringList m_log;
};

} // namespace sim
