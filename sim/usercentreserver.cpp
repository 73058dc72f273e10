/*
 * Serves a simulated user centre over HTTP on two loopback ports, one of them for the login menu
 * alone, with its data in SQLite. A request is parsed on an HTTP worker in handle, matched by
 * findRoute, possibly altered by a fault set for its path, and passed by dispatch to the store
 * thread, where the route's handler runs; the answer is wrapped by envelope and logged. Handlers
 * run one at a time because they share that thread and its database connection. Tokens, faults,
 * hooks, the log and the hold counters are shared between threads under m_mutex. Routes, schemas,
 * seeds and the fixture belong before start().
 */
#include "sim/usercentreserver.h"

#include "sim/usercentreroutes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>
#include <QUuid>
#include <httplib.h>

#ifdef Q_OS_UNIX
#include <netinet/in.h>
#include <sys/socket.h>
#endif

// Kept outside the namespace because Q_INIT_RESOURCE declares an external function, which would
// get the wrong scope and fail to link if expanded inside one.
static void initUserCentreResources()
{
    Q_INIT_RESOURCE(usercentre);
}

namespace sim {

namespace {

// Enough for a stand-in; the store keeps the count with each hash.
constexpr int passwordIterations = 4096;
// Query keys whose values never reach the request log.
const QStringList secretKeys{QStringLiteral("password"), QStringLiteral("pass"), QStringLiteral("refreshToken"),
                             QStringLiteral("token"), QStringLiteral("userPassword")};

// The size must be a multiple of 4: the generator fills whole 32-bit words, and a remainder would
// stay uninitialised. 32 bytes give 43 URL-safe characters once the padding is left off.
QString randomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QMap<QString, QString> decodePairs(const QString &encoded)
{
    // Qt's own reading of a query: '+' stays '+', as the terminal's query builder sends it.
    QMap<QString, QString> out;
    const QUrlQuery query(encoded);
    // When a key is repeated, the last value wins, because each insert into the map replaces the
    // one before.
    for (const auto &item : query.queryItems(QUrl::FullyDecoded))
        out.insert(item.first, item.second);
    return out;
}

// The value is written only if the text parses, so a caller's preset survives other texts. Forms
// such as "1e3" count as numbers too.
bool looksNumeric(const QString &text, double *value)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (ok && value)
        *value = v;
    return ok && !text.trimmed().isEmpty();
}

// The wrong-type twist: numbers become their texts, numeric texts become numbers, truth values 1/0.
QJsonValue twistTypes(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // 17 significant digits are enough to read the same double back; 5 becomes "5", and 0.1
        // becomes "0.10000000000000001".
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::String: {
        double d = 0;
        return looksNumeric(value.toString(), &d) ? QJsonValue(d) : value;
    }
    case QJsonValue::Array: {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(twistTypes(v));
        return out;
    }
    case QJsonValue::Object: {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(it.key(), twistTypes(it.value()));
        return out;
    }
    default:
        return value;
    }
}

// An array is handled element by element, but an object loses only its own keys; objects nested in
// its values are not searched. With key a, [{a,b},{a}] becomes [{b},{}]. An empty key list empties
// the object altogether.
QJsonValue dropKeys(const QJsonValue &value, const QStringList &keys)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(dropKeys(v, keys));
        return out;
    }
    if (!value.isObject())
        return value;
    if (keys.isEmpty())
        return QJsonObject();
    QJsonObject out = value.toObject();
    for (const QString &k : keys)
        out.remove(k);
    return out;
}

} // namespace

// A key present in the form wins even when its value is empty; the query is consulted only when
// the form lacks the key.
QString UserCentreRequest::formOrQuery(const QString &key) const
{
    const auto it = form.constFind(key);
    return it != form.constEnd() ? *it : query.value(key);
}

UserCentreReply UserCentreReply::ok(const QJsonValue &data)
{
    UserCentreReply r;
    r.data = data;
    return r;
}

UserCentreReply UserCentreReply::error(int code, const QString &message)
{
    UserCentreReply r;
    r.code = code;
    r.message = message;
    return r;
}

// A raw reply bypasses envelope: handle sends its status, body and content type as given, so the
// faults that alter the JSON envelope do not touch it.
UserCentreReply UserCentreReply::rawReply(int status, const QByteArray &body, const QByteArray &contentType)
{
    UserCentreReply r;
    r.raw = true;
    r.status = status;
    r.rawBody = body;
    r.contentType = contentType;
    return r;
}

UserCentreServer::UserCentreServer(const QString &databasePath)
    : m_databasePath(databasePath)
    , m_fixture(defaultFixture())
{
    // Only collects routes, schemas and seeds; no database is opened and no port is bound until
    // start().
    registerUserCentreRoutes(*this);
}

UserCentreServer::~UserCentreServer()
{
    // The listener threads must be joined before their std::thread objects go, since destroying a
    // joinable one ends the program.
    stop();
}

QJsonObject UserCentreServer::defaultFixture()
{
    // Every group's file adds its own top-level keys.
    initUserCentreResources();
    QJsonObject merged;
    const QDir dir(QStringLiteral(":/sim/usercentre"));
    // Files are merged in name order, so if two share a top-level key, the later name wins. A file
    // that cannot be opened or holds no JSON object adds nothing.
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject part = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = part.begin(); it != part.end(); ++it)
            merged.insert(it.key(), it.value());
    }
    return merged;
}

// The fixture is read when openStore seeds an empty database, so a change after that does not
// reach the stored rows.
void UserCentreServer::setFixture(const QJsonObject &fixture)
{
    m_fixture = fixture;
}

QString UserCentreServer::demoUserName() const
{
    // at(0) of an empty list gives an undefined value, which ends here as an empty name, so a
    // fixture without users is tolerated.
    return m_fixture.value(QStringLiteral("users")).toArray().at(0).toObject().value(QStringLiteral("userName")).toString();
}

QString UserCentreServer::demoPassword() const
{
    if (!m_demoPassword.isEmpty())
        return m_demoPassword;
    return m_fixture.value(QStringLiteral("users")).toArray().at(0).toObject().value(QStringLiteral("password")).toString();
}

// The password also goes into the fixture's first user, so that seeding stores the same one
// demoPassword() reports; call it before the database is first seeded. An empty password leaves
// the fixture's own in force.
void UserCentreServer::setDemoPassword(const QString &password)
{
    m_demoPassword = password;
    QJsonArray users = m_fixture.value(QStringLiteral("users")).toArray();
    if (users.isEmpty() || password.isEmpty())
        return;
    // Qt's JSON containers are values: the changed user must be put back into the array, and the
    // array into the fixture, or the edit is lost.
    QJsonObject first = users.at(0).toObject();
    first.insert(QStringLiteral("password"), password);
    users.replace(0, first);
    m_fixture.insert(QStringLiteral("users"), users);
}

// The path is given without a leading slash and without the base path, since handle strips both
// before matching. The list is read without a lock while serving, so routes must be added before
// start().
void UserCentreServer::addRoute(const QString &method, const QString &path, bool needsToken,
                                UserCentreHandler handler)
{
    m_routes.append({method.toUpper(), path, needsToken, false, std::move(handler)});
}

// For paths outside the base path. These routes never ask for a token, so their handlers see no
// user id set by dispatch.
void UserCentreServer::addRootRoute(const QString &method, const QString &path, UserCentreHandler handler)
{
    m_routes.append({method.toUpper(), path, false, true, std::move(handler)});
}

void UserCentreServer::addSchema(SchemaFunction schema)
{
    m_schemas.append(std::move(schema));
}

void UserCentreServer::addSeed(SeedFunction seed)
{
    m_seeds.append(std::move(seed));
}

void UserCentreServer::addAccountDeleteHook(AccountDeleteHook hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accountDeleteHooks.append(std::move(hook));
}

// Returns a copy so the caller can run the hooks without m_mutex held. The mutex is not recursive:
// a hook calling back into a locking method here would otherwise deadlock. The other hook getters
// follow the same rule.
QList<UserCentreServer::AccountDeleteHook> UserCentreServer::accountDeleteHooks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accountDeleteHooks;
}

void UserCentreServer::addAccountWriteHook(AccountWriteHook hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accountWriteHooks.append(std::move(hook));
}

QList<UserCentreServer::AccountWriteHook> UserCentreServer::accountWriteHooks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accountWriteHooks;
}

void UserCentreServer::addTimeRuleTriggerHook(TimeRuleTriggerHook hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timeRuleTriggerHooks.append(std::move(hook));
}

QList<UserCentreServer::TimeRuleTriggerHook> UserCentreServer::timeRuleTriggerHooks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timeRuleTriggerHooks;
}

void UserCentreServer::addRiskRulesHook(RiskRulesHook hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_riskRulesHooks.append(std::move(hook));
}

// The hooks run on the calling thread, before this returns, and use the given connection. Qt ties
// a connection to the thread that opened it, so for the server's own database the caller must be
// on the store thread.
void UserCentreServer::riskRulesChanged(QSqlDatabase &db) const
{
    QList<RiskRulesHook> hooks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        hooks = m_riskRulesHooks;
    }
    for (const auto &hook : hooks)
        hook(db);
}

// Opens the store, binds both ports, then starts both listening loops; port 0 asks for any free
// one. A failure on the way calls stop(), which copes with a half-started server. Calling it while
// running changes nothing and returns true, whatever ports are given.
bool UserCentreServer::start(quint16 port, quint16 loginMenuPort)
{
    if (isRunning())
        return true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = false;
    }
    m_storeThread = new QThread;
    m_storeThread->setObjectName(QStringLiteral("usercentre-store"));
    // An object living in the store thread, used as the target for work posted there. The
    // connection must be opened, used and closed on that one thread.
    m_storeContext = new QObject;
    m_storeContext->moveToThread(m_storeThread);
    m_storeThread->start();
    bool opened = false;
    // The blocking call makes it valid to capture a local by reference: the lambda has finished
    // before the next line reads it.
    QMetaObject::invokeMethod(m_storeContext, [this, &opened] { opened = openStore(); },
                              Qt::BlockingQueuedConnection);
    if (!opened) {
        stop();
        return false;
    }

    m_http = std::make_unique<httplib::Server>();
    m_menuHttp = std::make_unique<httplib::Server>();
    const httplib::Server::Handler mainHandler = [this](const httplib::Request &req, httplib::Response &res) {
        // The login menu has a listener of its own.
        if (QString::fromStdString(req.path).mid(1) == QLatin1String(loginMenuPath)) {
            res.status = 404;
            return;
        }
        handle(req, res);
    };
    const httplib::Server::Handler menuHandler = [this](const httplib::Request &req, httplib::Response &res) {
        // The login-menu listener serves its one path and nothing else.
        if (QString::fromStdString(req.path).mid(1) != QLatin1String(loginMenuPath)) {
            res.status = 404;
            return;
        }
        handle(req, res);
    };
    for (httplib::Server *server : {m_http.get(), m_menuHttp.get()}) {
        const auto &h = server == m_http.get() ? mainHandler : menuHandler;
        // Headers and body go out in separate writes; without this each reply waits for a delayed ACK.
        server->set_tcp_nodelay(true);
        // Address reuse alone: a restart on the same port binds past the last run's closed
        // connections, and a second run beside the first is refused. cpp-httplib's own choice,
        // port reuse, let two runs listen on one port and share its connections between them.
        server->set_socket_options([](socket_t sock) {
            const int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        // One pattern catches all paths, so cpp-httplib does no routing of its own; findRoute does
        // it, and an unknown path gets the JSON 404 from handle.
        const std::string any = ".*";
        server->Get(any, h);
        server->Post(any, h);
        server->Put(any, h);
        server->Delete(any, h);
        server->Patch(any, h);
    }
    const auto bind = [](httplib::Server &server, quint16 wanted) -> int {
        if (wanted == 0)
            return server.bind_to_any_port("127.0.0.1");
        return server.bind_to_port("127.0.0.1", wanted) ? wanted : -1;
    };
    const int mainPort = bind(*m_http, port);
    // The menu port is not tried when the main one failed; -1 carries that failure into the check
    // below.
    const int menuPort = mainPort > 0 ? bind(*m_menuHttp, loginMenuPort) : -1;
    if (mainPort <= 0 || menuPort <= 0) {
        stop();
        return false;
    }
    // isRunning() looks at m_port alone, so it is set only once both binds have succeeded, and
    // before the loops start, so that handlers can already use baseUrl().
    m_port = static_cast<quint16>(mainPort);
    m_menuPort = static_cast<quint16>(menuPort);
    m_httpThread = std::make_unique<std::thread>([this] { m_http->listen_after_bind(); });
    m_menuThread = std::make_unique<std::thread>([this] { m_menuHttp->listen_after_bind(); });
    // cpp-httplib's stop() ignores a server whose loop has not started yet: wait for both loops.
    QElapsedTimer waited;
    waited.start();
    // The wait is capped at five seconds, so a loop that never comes up cannot block the caller
    // for good.
    while ((!m_http->is_running() || !m_menuHttp->is_running()) && waited.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Can be called repeatedly and on a server that never fully started. It must not be called from a
// route handler or from the store thread: it joins the listeners, which wait for running handlers,
// and then blocks on the store thread, so either call would wait for itself.
void UserCentreServer::stop()
{
    {
        // The flag changes under the lock so that a waiter cannot test it, miss the notification
        // and then sleep on. This wakes requests held or delayed by a fault.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_stopCondition.notify_all();
    // Listeners first: their handlers may be waiting for the store thread. Kept-alive connections
    // would hold their workers for cpp-httplib's keep-alive time; they are cut.
    for (auto *pair : {&m_httpThread, &m_menuThread}) {
        httplib::Server *server = pair == &m_httpThread ? m_http.get() : m_menuHttp.get();
        if (server)
            server->stop();
        // The -1 stands for every peer. After a failed start the port is still 0, which no
        // connected socket has, so nothing is cut.
        shutdownConnections(pair == &m_httpThread ? m_port : m_menuPort, -1);
        if (*pair) {
            (*pair)->join();
            pair->reset();
        }
    }
    m_http.reset();
    m_menuHttp.reset();
    if (m_storeThread) {
        // Needs the store thread's event loop still running, so it comes before quit(). The
        // context object is deleted only after the thread has ended.
        QMetaObject::invokeMethod(m_storeContext, [this] { closeStore(); }, Qt::BlockingQueuedConnection);
        m_storeThread->quit();
        m_storeThread->wait();
        delete m_storeContext;
        delete m_storeThread;
        m_storeContext = nullptr;
        m_storeThread = nullptr;
    }
    m_port = 0;
    m_menuPort = 0;
    // Deletes the temporary directory, so it must follow closing the database inside it. A server
    // without a database path therefore begins each start with an empty store.
    m_tempDir.reset();
}

bool UserCentreServer::isRunning() const
{
    return m_port != 0;
}

quint16 UserCentreServer::port() const
{
    return m_port;
}

quint16 UserCentreServer::loginMenuPort() const
{
    return m_menuPort;
}

QString UserCentreServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(QLatin1String(basePath));
}

bool UserCentreServer::openStore()
{
    QString path = m_databasePath;
    if (path.isEmpty()) {
        m_tempDir = std::make_unique<QTemporaryDir>();
        if (!m_tempDir->isValid())
            return false;
        path = m_tempDir->filePath(QStringLiteral("usercentre.db"));
    }
    // Qt's connection names are shared by the whole process; a random one keeps two servers from
    // replacing each other's connection.
    m_connectionName = QStringLiteral("usercentre-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(path);
    if (!db.open()) {
        qWarning("user centre: cannot open its database: %s", qPrintable(db.lastError().text()));
        return false;
    }
    // Must be read before the schemas run: afterwards there are tables in any case, and a new
    // database would never be seeded.
    const bool fresh = db.tables().isEmpty();
    // Schemas run at each opening, also on a database file that already has its tables, so their
    // statements must tolerate existing ones.
    for (const SchemaFunction &schema : qAsConst(m_schemas)) {
        if (!schema(db))
            return false;
    }
    if (fresh) {
        // One transaction makes the seeding all or nothing, and spares SQLite a separate commit
        // for each inserted row.
        db.transaction();
        for (const SeedFunction &seed : qAsConst(m_seeds)) {
            if (!seed(db, m_fixture)) {
                db.rollback();
                return false;
            }
        }
        db.commit();
    }
    return true;
}

void UserCentreServer::closeStore()
{
    if (m_connectionName.isEmpty())
        return;
    {
        // The handle lives in a block of its own because removeDatabase expects no QSqlDatabase
        // copy of that connection to be left.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

QSqlDatabase UserCentreServer::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

// Blocks until the work is done and does nothing while no store thread exists. It must not be
// called from the store thread, thus not from a route handler, because a blocking queued call to
// one's own thread deadlocks.
void UserCentreServer::withDatabase(const std::function<void(QSqlDatabase &db)> &work)
{
    if (!m_storeContext)
        return;
    QMetaObject::invokeMethod(
        m_storeContext,
        [this, &work] {
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            work(db);
        },
        Qt::BlockingQueuedConnection);
}

// Applies to tokens issued from now on; those already out keep the expiry time stored with them.
void UserCentreServer::setTokenLifetimeMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tokenLifetimeMs = ms;
}

int UserCentreServer::tokenLifetimeMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tokenLifetimeMs;
}

void UserCentreServer::setFault(const QString &path, const UserCentreFault &fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.insert(path, fault);
}

void UserCentreServer::clearFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

// A fault set for the exact request path comes before one set for the matched route, so a fault on
// "a/b" also hits "a/b/7" unless that path has its own. With times 2 it strikes twice and is then
// removed; 0 keeps it until it is replaced or cleared.
UserCentreFault UserCentreServer::faultFor(const QString &path, const Route *route) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_faults.find(path);
    if (it == m_faults.end() && route)
        it = m_faults.find(route->path);
    if (it == m_faults.end())
        return UserCentreFault();
    // Copied before the count is touched, because erasing the entry invalidates the iterator.
    const UserCentreFault fault = *it;
    if (it->times > 0 && --it->times == 0)
        m_faults.erase(it);
    return fault;
}

void UserCentreServer::setQuoteServer(const QString &host, quint16 port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quoteHost = host;
    m_quotePortValue = port;
}

void UserCentreServer::setTradeServer(const QString &host, quint16 port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tradeHost = host;
    m_tradePortValue = port;
}

void UserCentreServer::setCounterFront(const QString &front)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_counterFront = front;
}

QString UserCentreServer::expand(const QString &text) const
{
    if (!text.contains(QLatin1Char('{')))
        return text;
    std::lock_guard<std::mutex> lock(m_mutex);
    QString out = text;
    out.replace(QLatin1String("{quoteHost}"), m_quoteHost);
    out.replace(QLatin1String("{quotePort}"), QString::number(m_quotePortValue));
    out.replace(QLatin1String("{tradeHost}"), m_tradeHost);
    out.replace(QLatin1String("{tradePort}"), QString::number(m_tradePortValue));
    out.replace(QLatin1String("{counterFront}"), m_counterFront);
    // baseUrl() takes no lock, which allows calling it while m_mutex is held.
    out.replace(QLatin1String("{userCentre}"), baseUrl());
    return out;
}

QStringList UserCentreServer::requestLog() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

void UserCentreServer::clearRequestLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
}

// Entries read like "GET a/b?pass=***&x=1 200", with the keys in sorted order. Only the query is
// written, never the form or the body; status 0 marks a connection closed without a reply.
void UserCentreServer::log(const QString &method, const QString &path, const QMap<QString, QString> &query,
                           int status)
{
    QStringList parts;
    for (auto it = query.constBegin(); it != query.constEnd(); ++it)
        parts << it.key() + QLatin1Char('=') + (secretKeys.contains(it.key()) ? QStringLiteral("***") : it.value());
    QString line = method + QLatin1Char(' ') + path;
    if (!parts.isEmpty())
        line += QLatin1Char('?') + parts.join(QLatin1Char('&'));
    line += QLatin1Char(' ') + QString::number(status);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.append(line);
}

UserCentreServer::TokenPair UserCentreServer::issueTokens(qint64 userId, const QString &userName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The empty replaced token marks a login, for which issueLocked drops all of the user's
    // earlier tokens.
    return issueLocked(userId, userName, QString());
}

// The caller must hold m_mutex. An empty replaced token means a login, otherwise it names the
// token being refreshed, which is kept for its grace time beside the new one.
UserCentreServer::TokenPair UserCentreServer::issueLocked(qint64 userId, const QString &userName,
                                                          const QString &replaced)
{
    const qint64 now = tokenNowLocked();
    // One live login per user: a login ends every earlier token; a refresh ends those whose grace
    // is over (and the last pair when an older one refreshes: its answer never arrived) and gives
    // the one it replaces its grace.
    const QString last = m_lastToken.value(userId);
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        // Say A was refreshed to B and the reply was lost. If A refreshes again within its grace,
        // B is still the last token and is dropped, A stays, and a new token C is issued. Had B
        // been used for the refresh instead, A would stay until its grace ends.
        const bool spent = replaced.isEmpty() || it.key() == last
                           || (it->replacedUntilMs != 0 && it->replacedUntilMs <= now);
        if (it->userId == userId && it.key() != replaced && spent)
            it = m_tokens.erase(it);
        else
            ++it;
    }
    const auto previous = m_tokens.find(replaced);
    if (previous != m_tokens.end()) {
        previous->replacedUntilMs = now + m_rotationGraceMs;
        // The smaller value wins, so refreshing never lengthens a token's life: with expiry 5000
        // and grace until 7000 it still expires at 5000.
        previous->expiresAtMs = qMin(previous->expiresAtMs, previous->replacedUntilMs);
    }
    TokenPair pair{randomText(32), randomText(32)};
    // The closing 0 means not yet replaced, which the test for an ended grace relies on.
    m_tokens.insert(pair.token, {userId, userName, now + m_tokenLifetimeMs, pair.refreshToken, 0});
    m_lastToken.insert(userId, pair.token);
    return pair;
}

void UserCentreServer::setRotationGraceMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rotationGraceMs = ms;
}

void UserCentreServer::setMarketClock(std::shared_ptr<MarketClock> clock)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_marketClock = std::move(clock);
}

std::shared_ptr<MarketClock> UserCentreServer::marketClock() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_marketClock;
}

// Moves only the clock that tokens are judged by, so stored tokens can be made to expire without
// waiting; the system time and the other waits are unaffected.
void UserCentreServer::advanceTokenClockMs(qint64 ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tokenClockOffsetMs += ms;
}

// Reads the offset without locking, so the caller must hold m_mutex; locking here would deadlock
// those callers.
qint64 UserCentreServer::tokenNowLocked() const
{
    return QDateTime::currentMSecsSinceEpoch() + m_tokenClockOffsetMs;
}

// Returns 0 for an empty, unknown or expired token, which dispatch treats as refused. A token is
// already expired at the exact millisecond of its expiry, and the name is written only on success.
qint64 UserCentreServer::userOfToken(const QString &token, QString *userName) const
{
    if (token.isEmpty())
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_tokens.constFind(token);
    if (it == m_tokens.constEnd() || it->expiresAtMs <= tokenNowLocked())
        return 0;
    if (userName)
        *userName = it->userName;
    return it->userId;
}

bool UserCentreServer::refreshTokens(const QString &userName, const QString &token, const QString &refreshToken,
                                     TokenPair *out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_tokens.constFind(token);
    if (it == m_tokens.constEnd() || refreshToken.isEmpty() || it->refreshToken != refreshToken
        || it->userName != userName)
        return false;
    // The user's newest token may be refreshed even after it has expired, since its expiry is not
    // tested here. An older one is accepted only while its grace lasts.
    const bool last = m_lastToken.value(it->userId) == token;
    if (!last && !(it->replacedUntilMs > tokenNowLocked()))
        return false;
    *out = issueLocked(it->userId, userName, token);
    return true;
}

void UserCentreServer::revokeTokensOf(qint64 userId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The last-token entry goes as well, so it does not name a token that no longer exists.
    m_lastToken.remove(userId);
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        if (it->userId == userId)
            it = m_tokens.erase(it);
        else
            ++it;
    }
}

// Gives "pbkdf2-sha256$4096$", 32 hex digits of salt, "$" and 64 hex digits of hash. A new random
// salt each time makes equal passwords yield different texts, so stored values can be compared
// only through checkPassword.
QString UserCentreServer::hashPassword(const QString &password)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), 4);
    const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                                               passwordIterations, 32);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(passwordIterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(hash.toHex()));
}

bool UserCentreServer::checkPassword(const QString &password, const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != QLatin1String("pbkdf2-sha256"))
        return false;
    // The stored count is used, not the constant, so hashes made with another count still verify.
    // Text that is no number gives 0 and is refused below.
    const int iterations = parts.at(1).toInt();
    const QByteArray salt = QByteArray::fromHex(parts.at(2).toLatin1());
    const QByteArray expected = QByteArray::fromHex(parts.at(3).toLatin1());
    // An empty hash must be refused here: zero derived bytes would equal it, and any password
    // would match.
    if (iterations <= 0 || expected.isEmpty())
        return false;
    const QByteArray actual = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                                                 iterations, static_cast<quint64>(expected.size()));
    if (actual.size() != expected.size())
        return false;
    // Differences are gathered over all bytes instead of stopping at the first, so the time taken
    // does not tell how much of the hash matched.
    char diff = 0;
    for (int i = 0; i < actual.size(); ++i)
        diff |= static_cast<char>(actual.at(i) ^ expected.at(i));
    return diff == 0;
}

// The longest matching path wins: with routes "a" and "a/b", the request "a/b/7" goes to "a/b"
// with segments ["7"]. Requiring the slash keeps "ab" from matching "a". Between routes of equal
// method and path, the first one added stays. The result points into m_routes, so the list must
// not change while it is used.
const UserCentreServer::Route *UserCentreServer::findRoute(const QString &method, const QString &path, bool root,
                                                           QStringList *segments) const
{
    const Route *best = nullptr;
    for (const Route &r : m_routes) {
        if (r.root != root || r.method != method)
            continue;
        const bool exact = path == r.path;
        const bool prefix = path.startsWith(r.path + QLatin1Char('/'));
        if ((exact || prefix) && (!best || r.path.size() > best->path.size()))
            best = &r;
    }
    if (best && segments) {
        // For an exact match this starts past the end and yields an empty text, hence no segments;
        // a lone trailing slash gives the same.
        const QString rest = path.mid(best->path.size() + 1);
        *segments = rest.isEmpty() ? QStringList() : rest.split(QLatin1Char('/'));
    }
    return best;
}

// True when the full time has passed, false as soon as the server stops. A releaseHeld() wakes the
// wait too, but the predicate sends it back to sleep until the same deadline.
bool UserCentreServer::sleepUnlessStopped(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_stopCondition.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

bool UserCentreServer::holdUntilReleased()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A counter rather than a flag: one release frees all requests waiting at that moment, while a
    // request that arrives later remembers the new count and waits for the next release.
    const quint64 releases = m_releases;
    ++m_held;
    m_stopCondition.wait(lock, [this, releases] { return m_stopping || m_releases != releases; });
    --m_held;
    return !m_stopping;
}

int UserCentreServer::heldRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
}

// Has no effect on requests that are not waiting yet, so a caller wanting to free a particular one
// first checks heldRequests().
void UserCentreServer::releaseHeld()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_releases;
    }
    m_stopCondition.notify_all();
}

void UserCentreServer::closeWithoutReply(const httplib::Request &req)
{
    shutdownConnections(static_cast<quint16>(req.local_port), req.remote_port);
}

// A negative remote port selects all connections on the local port; otherwise the pair of ports
// picks out a single one.
void UserCentreServer::shutdownConnections(quint16 localPort, int remotePort)
{
#ifdef Q_OS_UNIX
    // cpp-httplib hands nobody its connection sockets; find them by their ports and shut them. Its
    // own reads and writes then fail and it closes the sockets as usual.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Sockets appear here as links without a regular file behind them, and QDir lists those only
    // with the System filter.
    for (const QString &name : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        if (!ok)
            continue;
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t localLen = sizeof local;
        socklen_t peerLen = sizeof peer;
        // Ordinary files fail the first call, and listening sockets fail getpeername because they
        // have no peer, so just connected IPv4 sockets get past this test.
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLen) != 0 || local.sin_family != AF_INET
            || getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLen) != 0)
            continue;
        // Comparing the local port spares clients in the same process: for their sockets the
        // server's port is the remote one.
        if (ntohs(local.sin_port) == localPort && (remotePort < 0 || ntohs(peer.sin_port) == remotePort))
            ::shutdown(fd, SHUT_RDWR);
    }
#else
    Q_UNUSED(localPort)
    Q_UNUSED(remotePort)
#endif
}

// Undefined data leaves the key out, while null data is still sent as null. The two data faults
// alter only what is under "data", so the code and message stay readable to the client.
QByteArray UserCentreServer::envelope(const UserCentreReply &reply, const UserCentreFault &fault)
{
    QJsonObject head;
    if (fault.kind != UserCentreFault::MissingCode) {
        head.insert(QStringLiteral("code"), reply.code);
        head.insert(QStringLiteral("message"), reply.message);
    }
    if (!reply.data.isUndefined()) {
        QJsonValue data = reply.data;
        if (fault.kind == UserCentreFault::MissingKeys)
            data = dropKeys(data, fault.keys);
        else if (fault.kind == UserCentreFault::WrongTypes)
            data = twistTypes(data);
        head.insert(QStringLiteral("data"), data);
    }
    return QJsonDocument(head).toJson(QJsonDocument::Compact);
}

UserCentreReply UserCentreServer::dispatch(const Route &route, UserCentreRequest &request)
{
    // Checked on the HTTP worker, so a request with a bad token never reaches the store thread or
    // its handler.
    if (route.needsToken) {
        request.userId = userOfToken(request.token, &request.userName);
        if (request.userId <= 0)
            return UserCentreReply::error(tokenRefusedCode, QStringLiteral("登录已失效，请重新登录"));
    }
    // Prepared in advance as the answer for when there is no store thread; otherwise the handler's
    // reply overwrites it. The worker blocks meanwhile, which keeps the captured references valid.
    UserCentreReply reply = UserCentreReply::error(500, QStringLiteral("服务器内部错误"));
    if (!m_storeContext)
        return reply;
    QMetaObject::invokeMethod(
        m_storeContext, [&] { reply = route.handler(request, *this); }, Qt::BlockingQueuedConnection);
    return reply;
}

void UserCentreServer::handle(const httplib::Request &req, httplib::Response &res)
{
    QString path = QString::fromStdString(req.path);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    // The leading slash is already gone here, so the base path is compared without one. What does
    // not begin with it can match only root routes and keeps its full path.
    const bool root = !path.startsWith(QLatin1String(basePath));
    if (!root)
        path.remove(0, static_cast<int>(qstrlen(basePath)));

    UserCentreRequest request;
    request.method = QString::fromStdString(req.method).toUpper();
    request.path = path;
    // Parsed from the raw target instead of cpp-httplib's own parameters, which turn '+' into a
    // space.
    const std::string::size_type q = req.target.find('?');
    if (q != std::string::npos)
        request.query = decodePairs(QString::fromStdString(req.target.substr(q + 1)));
    request.body = QByteArray::fromStdString(req.body);
    const QString contentType = QString::fromStdString(req.get_header_value("Content-Type")).toLower();
    if (contentType.contains(QLatin1String("x-www-form-urlencoded")))
        request.form = decodePairs(QString::fromUtf8(request.body));
    // Tried whatever the content type says. A body that does not parse leaves the JSON value
    // unset, and the handler has to deal with that, as checkOwnBody does by refusing it.
    if (!request.body.isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
        if (error.error == QJsonParseError::NoError)
            request.json = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    // The whole header value is the token; no scheme word is stripped from it.
    request.token = QString::fromStdString(req.get_header_value("Authorization"));

    const Route *route = findRoute(request.method, path, root, &request.segments);
    const UserCentreFault fault = faultFor(path, route);
    // Replies that are actually sent pass through here, so each is logged with its status. Root
    // paths get back the slash removed above.
    const auto finish = [&](int status, const QByteArray &body, const QByteArray &type) {
        res.status = status;
        if (!body.isEmpty() || status != 200)
            res.set_content(body.toStdString(), type.toStdString());
        log(request.method, root ? QLatin1Char('/') + path : path, request.query, status);
    };
    const QByteArray json = "application/json;charset=UTF-8";

    // These faults act before the handler runs. Delay and Hold then let the request go on, while
    // the others answer or close at once and leave the stored data unchanged. A wait cut short by
    // stop() returns without a log entry.
    switch (fault.kind) {
    case UserCentreFault::Delay:
        if (!sleepUnlessStopped(fault.delayMs))
            return;
        break;
    case UserCentreFault::Hold:
        if (!holdUntilReleased())
            return;
        break;
    case UserCentreFault::Close:
        log(request.method, path, request.query, 0);
        closeWithoutReply(req);
        return;
    case UserCentreFault::Status: {
        // The same number serves as the HTTP status and as the code inside the body.
        UserCentreReply r = UserCentreReply::error(fault.status, fault.message);
        finish(fault.status, envelope(r, UserCentreFault()), json);
        return;
    }
    case UserCentreFault::EmptyBody:
        finish(200, QByteArray(), json);
        return;
    case UserCentreFault::InvalidJson:
        finish(200, "{\"code\":0,", json);
        return;
    case UserCentreFault::ArrayBody:
        finish(200, "[{\"code\":0,\"message\":\"\"}]", json);
        return;
    case UserCentreFault::CodeWithMessage:
        finish(200, envelope(UserCentreReply::error(fault.code, fault.message), UserCentreFault()), json);
        return;
    case UserCentreFault::CodeWithoutMessage: {
        QJsonObject head{{QStringLiteral("code"), fault.code}};
        finish(200, QJsonDocument(head).toJson(QJsonDocument::Compact), json);
        return;
    }
    // The kinds not named above act later: on the connection or timing after the handler has run,
    // or on the body in envelope.
    default:
        break;
    }

    // Tested after the faults, so a fault also works on a path that no route serves.
    if (!route) {
        finish(404, envelope(UserCentreReply::error(404, QStringLiteral("没有这个接口")), UserCentreFault()), json);
        return;
    }
    const UserCentreReply reply = dispatch(*route, request);
    // Unlike Close, this comes after dispatch: the handler's changes are already stored, but the
    // client never learns of it. LateReply below likewise waits with the work already done.
    if (fault.kind == UserCentreFault::StoredClose) {
        log(request.method, path, request.query, 0);
        closeWithoutReply(req);
        return;
    }
    if (fault.kind == UserCentreFault::LateReply && !sleepUnlessStopped(fault.delayMs))
        return;
    for (auto it = reply.headers.constBegin(); it != reply.headers.constEnd(); ++it)
        res.set_header(it.key().toStdString(), it.value().toStdString());
    // Refusals, such as one for an expired token, also go out with HTTP status 200 and carry their
    // code in the envelope; only raw replies choose their own status.
    if (reply.raw)
        finish(reply.status, reply.rawBody, reply.contentType);
    else
        finish(200, envelope(reply, fault), json);
}

} // namespace sim
