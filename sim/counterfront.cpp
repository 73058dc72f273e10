#include "sim/counterfront.h"

#include "sim/frameserver.h"

#include <QCryptographicHash>
#include <QTcpSocket>
#include <QTextCodec>

namespace sim {

CounterFront::CounterFront(QObject *parent)
    : QObject(parent)
    , m_accounts(defaultAccounts())
{
    setHandler(counterwire::Authenticate,
               [this](Session &s, const counterwire::Message &m) { onAuthenticate(s, m); });
    connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(m_server, false); });
    connect(&m_controlServer, &QTcpServer::newConnection, this, [this] { accept(m_controlServer, true); });
}

CounterFront::~CounterFront()
{
    const QList<Session *> sessions = m_sessions;
    for (Session *session : sessions) {
        session->socket->disconnect(this);
        session->socket->abort();
        delete session->socket;
        delete session;
    }
}

bool CounterFront::listen(quint16 port)
{
    if (!listenLoopback(m_server, port))
        return false;
    m_port = m_server.serverPort();
    return true;
}

bool CounterFront::listenControl(quint16 port)
{
    if (!listenLoopback(m_controlServer, port))
        return false;
    m_controlPort = m_controlServer.serverPort();
    return true;
}

QByteArray CounterFront::hashSecret(const QString &secret)
{
    return QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256);
}

std::string CounterFront::counterText(const QString &text)
{
    static QTextCodec *codec = QTextCodec::codecForName("GB18030");
    return codec->fromUnicode(text).toStdString();
}

CounterAccount CounterFront::account(const QString &brokerId, const QString &userId, const QString &password,
                                     const QString &appId, const QString &authCode)
{
    CounterAccount a;
    a.brokerId = brokerId;
    a.userId = userId;
    a.passwordHash = hashSecret(password);
    a.appId = appId;
    a.authCodeHash = appId.isEmpty() ? QByteArray() : hashSecret(authCode);
    return a;
}

QList<CounterAccount> CounterFront::defaultAccounts()
{
    // One account per local broker of the broker list; the Halvard brokers (DEZ, VAVUDU) log in
    // without client authentication, the others with the fixture's app id and code.
    const QString password = QStringLiteral("123456");
    const QString appId = QStringLiteral("korvel_terminal_1.0");
    const QString authCode = QStringLiteral("0000000000000000");
    QList<CounterAccount> accounts;
    for (const char *broker : {"9999", "0059", "4040"})
        accounts << account(QLatin1String(broker), QStringLiteral("880001"), password);
    for (const char *broker : {"8888", "6666", "7070", "3030", "1010"})
        accounts << account(QLatin1String(broker), QStringLiteral("880001"), password, appId, authCode);
    return accounts;
}

const CounterAccount *CounterFront::findAccount(const QString &brokerId, const QString &userId) const
{
    for (const CounterAccount &a : m_accounts)
        if (a.brokerId == brokerId && a.userId == userId)
            return &a;
    return nullptr;
}

int CounterFront::sessionCount() const
{
    int n = 0;
    for (const Session *s : m_sessions)
        n += s->control ? 0 : 1;
    return n;
}

void CounterFront::accept(QTcpServer &server, bool control)
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        auto *session = new Session;
        session->socket = socket;
        session->control = control;
        m_sessions.append(session);
        connect(socket, &QTcpSocket::readyRead, this, [this, session] { readSession(session); });
        connect(socket, &QTcpSocket::disconnected, this, [this, session] { closeSession(session); });
    }
}

void CounterFront::closeSession(Session *session)
{
    if (!m_sessions.removeOne(session))
        return;
    const bool library = !session->control && session->helloDone;
    session->socket->disconnect(this);
    session->socket->deleteLater();
    delete session;
    if (library)
        emit sessionClosed();
}

void CounterFront::disconnectAll()
{
    const QList<Session *> sessions = m_sessions;
    for (Session *session : sessions) {
        if (!session->control) {
            session->socket->abort();
            closeSession(session);
        }
    }
}

void CounterFront::readSession(Session *session)
{
    const QByteArray bytes = session->socket->readAll();
    session->decoder.append(bytes.constData(), std::size_t(bytes.size()));
    counterwire::Message message;
    for (;;) {
        const counterwire::Decoder::Result result = session->decoder.next(message);
        if (result == counterwire::Decoder::NeedMore)
            return;
        if (result == counterwire::Decoder::Bad) {
            session->socket->abort();
            closeSession(session);
            return;
        }
        if (session->control) {
            control(*session, message);
            continue;
        }
        if (!session->helloDone) {
            if (message.type != counterwire::Hello) {
                session->socket->abort();
                closeSession(session);
                return;
            }
            session->helloDone = true;
            session->variant = QString::fromStdString(message.text("Variant"));
            counterwire::Message ack;
            ack.type = counterwire::HelloAck;
            ack.setInt("FrontID", m_frontId);
            answer(*session, ack);
            emit sessionOpened();
            continue;
        }
        if (!m_sessions.contains(session))
            return;
        dispatch(*session, message);
        if (!m_sessions.contains(session))
            return; // a handler or fault closed it
    }
}

void CounterFront::dispatch(Session &session, const counterwire::Message &message)
{
    CounterRequest request;
    request.type = message.type;
    request.requestId = message.requestId;
    request.variant = session.variant;
    request.brokerId = QString::fromStdString(message.text("BrokerID"));
    request.userId = QString::fromStdString(message.text("UserID"));
    request.appId = QString::fromStdString(message.text("AppID"));
    if (m_requests.size() >= maxKeptRequests) // a long korvel-sim run keeps only the latest
        m_requests.removeFirst();
    m_requests.append(request);
    emit requestReceived(message.type);

    const Fault fault = m_faults.value(message.type);
    switch (fault.kind) {
    case FaultKind::NeverAnswer:
        return;
    case FaultKind::Disconnect:
        session.socket->abort();
        closeSession(&session);
        return;
    case FaultKind::ErrorAnswer: {
        counterwire::Message reply;
        reply.type = quint16(message.type + 1);
        reply.requestId = message.requestId;
        answer(session, reply, fault.errorId, fault.errorMessage);
        return;
    }
    case FaultKind::None:
        break;
    }
    const auto handler = m_handlers.constFind(message.type);
    if (handler == m_handlers.constEnd()) {
        counterwire::Message reply;
        reply.type = counterwire::ErrorAnswer;
        reply.requestId = message.requestId;
        answer(session, reply, 1, QStringLiteral("CTP:不支持的请求"));
        return;
    }
    handler.value()(session, message);
}

void CounterFront::answer(Session &session, counterwire::Message message, int errorId, const QString &errorMessage)
{
    if (errorId != 0 || !errorMessage.isEmpty()) {
        message.setInt("ErrorID", errorId);
        message.set("ErrorMsg", counterText(errorMessage));
    }
    const std::string frame = counterwire::encode(message);
    session.socket->write(frame.data(), qint64(frame.size()));
}

void CounterFront::control(Session &session, const counterwire::Message &message)
{
    switch (message.type) {
    case ControlDisconnectAll:
        disconnectAll();
        break;
    case ControlSetFault: {
        Fault fault;
        fault.kind = FaultKind(message.integer("Kind"));
        fault.errorId = int(message.integer("ErrorID"));
        fault.errorMessage = QString::fromStdString(message.text("ErrorMsg"));
        setFault(quint16(message.integer("Type")), fault);
        break;
    }
    case ControlClearFaults:
        clearFaults();
        break;
    default:
        return;
    }
    counterwire::Message ack;
    ack.type = ControlAck;
    ack.requestId = message.requestId;
    answer(session, ack);
}

void CounterFront::onAuthenticate(Session &session, const counterwire::Message &message)
{
    const QString brokerId = QString::fromStdString(message.text("BrokerID"));
    const QString userId = QString::fromStdString(message.text("UserID"));
    const QString appId = QString::fromStdString(message.text("AppID"));
    counterwire::Message reply;
    reply.type = counterwire::RspAuthenticate;
    reply.requestId = message.requestId;
    reply.set("BrokerID", message.text("BrokerID"));
    reply.set("UserID", message.text("UserID"));
    reply.set("AppID", message.text("AppID"));
    const CounterAccount *known = findAccount(brokerId, userId);
    if (!known) {
        answer(session, reply, 3, QStringLiteral("CTP:不合法的登录"));
        return;
    }
    if (!known->appId.isEmpty()
        && (appId != known->appId
            || hashSecret(QString::fromStdString(message.text("AuthCode"))) != known->authCodeHash)) {
        answer(session, reply, 63, QStringLiteral("CTP:客户端认证失败"));
        return;
    }
    session.authenticated = true;
    session.brokerId = brokerId;
    session.userId = userId;
    answer(session, reply);
}

} // namespace sim
