/*
 * Plays a futures counter over TCP: the bytes of a session are decoded into messages, dispatch
 * sends them by type to a handler, and the answers leave through answer and write. A session says
 * hello first, authenticates if its account has an app id, and logs in before it can reach a book.
 * Orders, trades, positions and funds lie in one book per broker and user, shared by the sessions
 * logged in to it, so returns go to each of them. Prices set from outside or from the market
 * generator drive triggers, fills and valuation. A second listener takes control commands such as
 * faults and disconnects.
 */
#include "sim/counterfront.h"

#include "sim/frameconnection.h"
#include "sim/frameserver.h"
#include "sim/marketgenerator.h"
#include "sim/marketinstruments.h"

#include <QCryptographicHash>
#include <QDate>
#include <QTime>
#include <QTcpSocket>
#include <QTextCodec>

#include <sys/socket.h>
#include <utility>

namespace sim {

// Fills the handler table that dispatch looks up by request type; a type without an entry is
// answered there as unsupported. The four contracts at the end exist without a market feed, but
// they have no price from here, so orders on them rest until setPrice gives one.
CounterFront::CounterFront(QObject *parent)
    : QObject(parent)
    , m_accounts(defaultAccounts())
{
    setHandler(counterwire::Authenticate,
               [this](Session &s, const counterwire::Message &m) { onAuthenticate(s, m); });
    setHandler(counterwire::UserLogin, [this](Session &s, const counterwire::Message &m) { onLogin(s, m); });
    setHandler(counterwire::SettlementInfoConfirm,
               [this](Session &s, const counterwire::Message &m) { onConfirm(s, m); });
    setHandler(counterwire::QrySettlementInfo,
               [this](Session &s, const counterwire::Message &m) { onQrySettlement(s, m); });
    setHandler(counterwire::QryTradingAccount,
               [this](Session &s, const counterwire::Message &m) { onQryAccount(s, m); });
    // An empty InstrumentID asks for the whole position list. Without a login there is no book and
    // the rows stay empty, but onQryList tests the login before the rows, so the client gets the
    // error and not an empty result.
    setHandler(counterwire::QryInvestorPosition, [this](Session &s, const counterwire::Message &m) {
        CounterBook *b = sessionBook(s);
        QList<counterwire::Message> rows;
        const std::string wanted = m.text("InstrumentID");
        for (const counterwire::Message &row : b ? b->positions : QList<counterwire::Message>())
            if (wanted.empty() || row.text("InstrumentID") == wanted)
                rows << row;
        onQryList(s, m, rows);
    });
    setHandler(counterwire::QryOrder, [this](Session &s, const counterwire::Message &m) {
        CounterBook *b = sessionBook(s);
        onQryList(s, m, b ? b->orders : QList<counterwire::Message>());
    });
    setHandler(counterwire::QryTrade, [this](Session &s, const counterwire::Message &m) {
        CounterBook *b = sessionBook(s);
        onQryList(s, m, b ? b->trades : QList<counterwire::Message>());
    });
    setHandler(counterwire::QryInstrument,
               [this](Session &s, const counterwire::Message &m) { onQryInstrument(s, m); });
    setHandler(counterwire::QryInstrumentMarginRate,
               [this](Session &s, const counterwire::Message &m) { onQryRate(s, m); });
    setHandler(counterwire::QryInstrumentCommissionRate,
               [this](Session &s, const counterwire::Message &m) { onQryRate(s, m); });
    setHandler(counterwire::OrderInsert, [this](Session &s, const counterwire::Message &m) { onOrderInsert(s, m); });
    setHandler(counterwire::OrderAction, [this](Session &s, const counterwire::Message &m) { onOrderAction(s, m); });
    // Set before a book can exist, since book() stamps this day into the funds and the statement
    // of a new book.
    m_tradingDay = MarketClock::dayText(m_clock->tradingDay());
    setInstrument(QStringLiteral("rb2505"), QStringLiteral("SHFE"), 10);
    setInstrument(QStringLiteral("ag2506"), QStringLiteral("SHFE"), 15);
    setInstrument(QStringLiteral("m2509"), QStringLiteral("DCE"), 10);
    setInstrument(QStringLiteral("sc2507"), QStringLiteral("INE"), 1000);
    connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(m_server, false); });
    connect(&m_controlServer, &QTcpServer::newConnection, this, [this] { accept(m_controlServer, true); });
    resumeAcceptingAfterErrors(m_server);
    resumeAcceptingAfterErrors(m_controlServer);
}

CounterFront::~CounterFront()
{
    // The sockets are cut off from this object before abort, because abort emits disconnected:
    // closeSession would then delete the session that this loop goes on to use.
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
    // Read back from the server, since a request for port 0 gets whatever free port the system
    // picks.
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

// An account without an app id gets an empty code hash and is one that needs no client
// authentication; onAuthenticate and onLogin both decide by the empty appId, not by the hash.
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

// The pointer leads into m_accounts, so it must not be kept across a call that changes the list,
// such as addAccount.
const CounterAccount *CounterFront::findAccount(const QString &brokerId, const QString &userId) const
{
    for (const CounterAccount &a : m_accounts)
        if (a.brokerId == brokerId && a.userId == userId)
            return &a;
    return nullptr;
}

// Replaces the account of the same broker and user instead of adding a second one, because
// findAccount stops at the first match and would not see the later record.
void CounterFront::addAccount(const CounterAccount &account)
{
    for (CounterAccount &a : m_accounts) {
        if (a.brokerId == account.brokerId && a.userId == account.userId) {
            a = account;
            return;
        }
    }
    m_accounts << account;
}

// Counts library connections from the moment they are accepted, even before their hello; control
// connections are left out.
int CounterFront::sessionCount() const
{
    int n = 0;
    for (const Session *s : m_sessions)
        n += s->control ? 0 : 1;
    return n;
}

// Takes the waiting connections of either listener. The control flag given here decides for the
// whole life of the session whether feed passes its messages to control or to the hello and
// request path.
void CounterFront::accept(QTcpServer &server, bool control)
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); // answers leave as written
        Session *session = addSession(socket, control);
        // The lambda holds a bare session pointer. That works because closeSession disconnects the
        // socket from this object before it deletes the session, so the slot cannot run for a
        // deleted one.
        connect(socket, &QTcpSocket::readyRead, this, [this, session] { feed(session, session->socket->readAll()); });
        connect(socket, &QTcpSocket::disconnected, this, [this, session] { closeSession(session); });
        // What the library sent with its connection (its hello and first request) is read now,
        // not on the event loop's next turn; Qt reads whatever follows, in order.
        char first[4096];
        // MSG_DONTWAIT makes recv return at once with a negative result when nothing has arrived
        // yet; the session then simply waits for readyRead. fromRawData does not copy, so the
        // buffer has to live until feed returns.
        const ssize_t n = ::recv(int(socket->socketDescriptor()), first, sizeof first, MSG_DONTWAIT);
        if (n > 0)
            feed(session, QByteArray::fromRawData(first, int(n)));
    }
}

CounterFront::Session *CounterFront::addSession(QTcpSocket *socket, bool control)
{
    auto *session = new Session;
    session->socket = socket;
    session->control = control;
    m_sessions.append(session);
    return session;
}

// May be called twice for one session: abort emits disconnected, which lands here, and the caller
// then calls again. The second call finds the pointer gone from m_sessions and returns without
// touching it, so that test has to stay first.
void CounterFront::closeSession(Session *session)
{
    if (!m_sessions.removeOne(session))
        return;
    // Held requests keep a pointer to their session and must go with it. The loop runs backwards
    // so that a removal does not shift entries still to be looked at.
    for (int i = m_held.size() - 1; i >= 0; --i)
        if (m_held.at(i).first == session)
            m_held.removeAt(i);
    // Read before the session is deleted. sessionClosed is emitted just for a library session that
    // finished its hello, so it pairs with the sessionOpened that feed emitted.
    const bool library = !session->control && session->helloDone;
    session->socket->disconnect(this);
    // deleteLater and not delete, because this may run inside a signal of that same socket.
    session->socket->deleteLater();
    delete session;
    if (library)
        emit sessionClosed();
}

// Walks a copy, as closeSession takes entries out of m_sessions. Control sessions stay open, so
// the one that asked for the disconnect still gets its acknowledgement.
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

// Decodes as many whole messages as the bytes give and handles them in order; a partial message
// waits in the decoder for the next call. Returns false when the session no longer exists, and the
// caller must not use the pointer after that.
bool CounterFront::feed(Session *session, const QByteArray &bytes)
{
    if (!m_sessions.contains(session))
        return false;
    session->decoder.append(bytes.constData(), std::size_t(bytes.size()));
    // While this is set, answer collects its output in unsent instead of writing. Three requests
    // arriving in one read are thus answered with one write, done once the decoder needs more
    // bytes.
    session->reading = true;
    counterwire::Message message;
    for (;;) {
        const counterwire::Decoder::Result result = session->decoder.next(message);
        if (result == counterwire::Decoder::NeedMore) {
            session->reading = false;
            if (!session->unsent.empty()) { // the answers now, not on the next turn of the event loop
                write(*session, session->unsent);
                session->unsent.clear();
            }
            return true;
        }
        if (result == counterwire::Decoder::Bad) {
            session->socket->abort();
            closeSession(session);
            return false;
        }
        if (session->control) {
            control(*session, message);
            continue;
        }
        // The first message has to be the hello; another type closes the connection. Its variant
        // text is kept because onLogin demands product information from two of the variants.
        if (!session->helloDone) {
            if (message.type != counterwire::Hello) {
                session->socket->abort();
                closeSession(session);
                return false;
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
        dispatch(*session, message);
        // The handler or an injected disconnect may have deleted the session, so its membership is
        // tested before the loop reaches for the decoder again.
        if (!m_sessions.contains(session))
            return false; // a handler or fault closed it
    }
}

// Takes a request through fixed stages: roll the day, log the request, hold it, apply a fault,
// call the handler. As logging comes before the rest, held requests and those that a fault
// swallows show up in m_requests too. The day is rolled first so that the handler works on books
// of the present trading day.
void CounterFront::dispatch(Session &session, const counterwire::Message &message)
{
    rollDay();
    CounterRequest request;
    request.type = message.type;
    request.requestId = message.requestId;
    request.variant = session.variant;
    request.brokerId = QString::fromStdString(message.text("BrokerID"));
    request.userId = QString::fromStdString(message.text("UserID"));
    request.appId = QString::fromStdString(message.text("AppID"));
    if (message.type == counterwire::QrySettlementInfo)
        request.tradingDay = QString::fromStdString(message.text("TradingDay"));
    if (m_requests.size() >= maxKeptRequests) // a long korvel-sim run keeps only the latest
        m_requests.removeFirst();
    m_requests.append(request);
    emit requestReceived(message.type);

    // The request is parked with its session and the faults below are not consulted for it:
    // releaseHeldAnswers calls the handler directly.
    if (m_heldTypes.contains(message.type)) {
        m_held.append({&session, message});
        return;
    }
    // value() returns a default Fault for a type without an entry, so the lookup needs no test of
    // its own.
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
        // An answer's type is the request's plus one, the same pairing that reply() uses.
        reply.type = quint16(message.type + 1);
        reply.requestId = message.requestId;
        answer(session, reply, fault.errorId, fault.errorMessage);
        return;
    }
    // Runs the real handler with m_capture set, so that answer collects the pieces instead of
    // sending them. With four pieces and a fault after two, the client gets two pieces marked as
    // not last and then the error; with fewer pieces than asked for, it gets those there are.
    // Other messages of the handler, such as order returns, still go out.
    case FaultKind::ErrorAfterPieces: {
        Capture capture{&session, quint16(message.type + 1), message.requestId, {}};
        m_capture = &capture;
        if (const Handler handler = m_handlers.value(message.type))
            handler(session, message);
        // Cleared before the pieces are sent, since they carry the captured type and request id
        // and would otherwise be collected again. It also points at a local variable that ends
        // with this case.
        m_capture = nullptr;
        for (int i = 0; i < qMin(fault.pieces, capture.answers.size()); ++i) {
            counterwire::Message piece = capture.answers.at(i);
            piece.last = false;
            answer(session, piece);
        }
        counterwire::Message reply;
        reply.type = capture.type;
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

// The common way out for answers and returns. It adds the error fields when there is an error,
// then captures, gathers or writes the message. The message is taken by value, so the fields added
// here do not reach the caller's copy.
void CounterFront::answer(Session &session, counterwire::Message message, int errorId, const QString &errorMessage)
{
    if (errorId != 0 || !errorMessage.isEmpty()) {
        message.setInt("ErrorID", errorId);
        message.set("ErrorMsg", counterText(errorMessage));
    }
    // Session, type and request id all have to match; a return pushed by the same handler differs
    // in type and passes on to the socket.
    if (m_capture && m_capture->session == &session && m_capture->type == message.type
        && m_capture->requestId == message.requestId) {
        m_capture->answers << message;
        return;
    }
    if (session.reading)
        session.unsent += counterwire::encode(message);
    else
        write(session, counterwire::encode(message));
    // The order returns held back for a query answer follow its last piece.
    const bool queryAnswer = message.type >= counterwire::RspQrySettlementInfo
        && message.type <= counterwire::RspQryInstrumentCommissionRate && (message.type & 1) && message.last;
    // Looks for the returns that belong to the book of the answered session; before login that is
    // null and matches none. They are taken out of the list before the first one is pushed,
    // because push comes back into this method.
    if (queryAnswer && !m_afterAnswer.isEmpty() && !session.control) {
        const CounterBook *own = sessionBook(session);
        QList<PushedReturn> due;
        for (int i = 0; i < m_afterAnswer.size();) {
            if (m_afterAnswer.at(i).book == own)
                due << m_afterAnswer.takeAt(i);
            else
                ++i;
        }
        for (const PushedReturn &r : due)
            push(*r.book, r.message.type, r.message);
    }
}

// AnswerBetween counts as trades first too, with the order return delayed further. On leaving that
// mode the waiting returns are pushed at once; exchange empties the list beforehand, so the late
// timers find nothing left to send.
void CounterFront::setReturnOrder(ReturnOrder order)
{
    m_returnOrder = order;
    m_tradesFirst = order != ReturnOrder::OrderFirst;
    if (order != ReturnOrder::AnswerBetween) { // nothing waits for an answer any more
        for (const PushedReturn &r : std::exchange(m_afterAnswer, {}))
            push(*r.book, r.message.type, r.message);
    }
}

// The index counts the returns still held, in the order they were pushed, so releasing number 0
// makes the former number 1 the new 0. It calls sendReturn and not push, which would put the
// return back on hold.
bool CounterFront::releaseReturn(int index)
{
    if (index < 0 || index >= m_heldReturns.size())
        return false;
    const PushedReturn r = m_heldReturns.takeAt(index);
    sendReturn(*r.book, r.message);
    return true;
}

// Tries the direct send first and hands just the unsent tail to the Qt socket: if 300 of 500 bytes
// went out, the last 200 start at offset 300. flush starts them now instead of on the event loop's
// next turn.
void CounterFront::write(Session &session, const std::string &bytes)
{
    const qint64 size = qint64(bytes.size());
    const qint64 sent = sendUnbuffered(session.socket, bytes.data(), size);
    if (sent < size) {
        session.socket->write(bytes.data() + sent, size - sent);
        session.socket->flush();
    }
}

// Carries out one control command and acknowledges it afterwards, so a client that has the
// acknowledgement knows the change is in force. An unknown command or a return order outside 0 to
// 2 gets no answer.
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
        fault.pieces = int(message.integer("Pieces"));
        setFault(quint16(message.integer("Type")), fault);
        break;
    }
    case ControlClearFaults:
        clearFaults();
        break;
    case ControlSetReturnOrder: {
        const qint64 order = message.integer("Order");
        if (order < 0 || order > 2)
            return;
        setReturnOrder(ReturnOrder(order));
        break;
    }
    default:
        return;
    }
    counterwire::Message ack;
    ack.type = ControlAck;
    ack.requestId = message.requestId;
    answer(session, ack);
}

// Checks the client, not the password. An unknown account fails with 3, a wrong app id or code
// with 63; an account without an app id passes whatever the client sent. The user stored here is
// what onLogin compares with, so authenticating one user does not open the login of another.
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

namespace {

std::string latin(const QString &text)
{
    return text.toStdString();
}

QString nowText(const MarketClock &clock)
{
    return MarketClock::timeOfDay(clock.nowMSecs()).toString(QStringLiteral("HH:mm:ss"));
}

// Starts the answer to a request: type plus one and the same request id. last tells the client
// whether more pieces follow, so a handler that sends several has to pass false for the earlier
// ones.
counterwire::Message reply(const counterwire::Message &request, bool last = true)
{
    counterwire::Message m;
    m.type = quint16(request.type + 1);
    m.requestId = request.requestId;
    m.last = last;
    return m;
}

// The exchanges on which lots opened today and older lots are separate positions. Booking, close
// checks, the day change and the refusal of market orders depend on it.
bool splitsByDate(const std::string &exchange)
{
    return exchange == "SHFE" || exchange == "INE";
}

// Adds a record to an answer and marks it as present. The mark is what separates an answer
// carrying a record from the bare one that reports an empty result.
counterwire::Message withRecord(counterwire::Message m, const counterwire::Message &record)
{
    for (const auto &field : record.fields)
        m.set(field.first, field.second);
    m.set(counterwire::Message::recordMark, "1");
    return m;
}

} // namespace

// Finds the book or creates it on first use with 1000000.00 in funds, so a lookup from cancelOrder
// or sendReturn can create one too. Returns that wait refer to their book by address, so entries
// must stay in place once they are made.
CounterBook &CounterFront::book(const QString &brokerId, const QString &userId)
{
    const QString key = brokerId + QLatin1Char('|') + userId;
    auto it = m_books.find(key);
    if (it == m_books.end()) {
        CounterBook b;
        b.funds.set("AccountID", latin(userId));
        b.funds.set("TradingDay", latin(m_tradingDay));
        b.funds.set("CurrencyID", "CNY");
        b.funds.setDouble("PreBalance", 1000000.0);
        b.funds.setDouble("Balance", 1000000.0);
        b.funds.setDouble("Available", 1000000.0);
        b.statement = QStringLiteral("%1 %2 结算单\n期初结存 1000000.00\n").arg(userId, m_tradingDay);
        it = m_books.insert(key, b);
    }
    return it.value();
}

// Null before login; handlers have to test it. After login the book is looked up by the broker and
// user that onLogin stored.
CounterBook *CounterFront::sessionBook(Session &session)
{
    if (!session.loggedIn)
        return nullptr;
    return &book(session.brokerId, session.userId);
}

// Creates the contract or updates these two fields alone, so announcing a known contract again, as
// followMarket does, keeps its price and rates.
void CounterFront::setInstrument(const QString &instrumentId, const QString &exchangeId, int volumeMultiple)
{
    Instrument &i = m_instruments[instrumentId];
    i.exchangeId = exchangeId;
    i.volumeMultiple = volumeMultiple;
}

void CounterFront::setCombination(const QString &instrumentId, const QString &exchangeId, const QString &leg1,
                                  const QString &leg2)
{
    Combination &c = m_combinations[instrumentId];
    c.exchangeId = exchangeId;
    c.leg1 = leg1;
    c.leg2 = leg2;
}

// Combinations are looked up first, then single contracts; an id known to neither gives an empty
// text, which splitsByDate takes as no date split.
QString CounterFront::exchangeOf(const QString &instrumentId) const
{
    const auto c = m_combinations.constFind(instrumentId);
    return c != m_combinations.cend() ? c->exchangeId : m_instruments.value(instrumentId).exchangeId;
}

double CounterFront::lastPrice(const QString &instrumentId) const
{
    const auto c = m_combinations.constFind(instrumentId);
    return c != m_combinations.cend() ? c->price : m_instruments.value(instrumentId).price;
}

// A spread may trade at zero or below, so its price cannot show whether one was set and a flag
// does; for a single contract a price above zero is enough.
bool CounterFront::hasPrice(const QString &instrumentId) const
{
    const auto c = m_combinations.constFind(instrumentId);
    return c != m_combinations.cend() ? c->priced : m_instruments.value(instrumentId).price > 0.0;
}

// An account with an app id can log in just after the same session authenticated the same user. A
// failed check leaves the login state as it was. On success the session is tied to the book, gets
// its ids and is sent the orders and trades the book already holds.
void CounterFront::onLogin(Session &session, const counterwire::Message &message)
{
    const QString brokerId = QString::fromStdString(message.text("BrokerID"));
    const QString userId = QString::fromStdString(message.text("UserID"));
    const CounterAccount *known = findAccount(brokerId, userId);
    counterwire::Message answerMessage = reply(message);
    if (!known || hashSecret(QString::fromStdString(message.text("Password"))) != known->passwordHash
        || (!known->appId.isEmpty() && !(session.authenticated && session.userId == userId))) {
        answer(session, answerMessage, 3, QStringLiteral("CTP:不合法的登录"));
        return;
    }
    // The two variants whose login record carries the product info must send it.
    if ((session.variant == QLatin1String("quanshang") || session.variant == QLatin1String("ronghang"))
        && message.text("UserProductInfo").empty()) {
        answer(session, answerMessage, 3, QStringLiteral("CTP:缺少产品信息"));
        return;
    }
    session.loggedIn = true;
    session.brokerId = brokerId;
    session.userId = userId;
    // The counter is raised first, then 1000 is added: going from 4 to 5 gives session 1005.
    // Logins thus get different ids, which onOrderAction needs, since two sessions may use the
    // same order reference.
    session.sessionId = ++m_nextSession + 1000;
    CounterBook &b = book(brokerId, userId);
    // Order references go on from the highest one in the book: if that is 37, the client is told
    // 000000000037 and its next order needs 38 or more, which onOrderInsert enforces through
    // highestOrderRef.
    int maxRef = 0;
    for (const counterwire::Message &order : b.orders)
        maxRef = qMax(maxRef, int(order.integer("OrderRef")));
    counterwire::Message record;
    record.setInt("FrontID", m_frontId);
    record.setInt("SessionID", session.sessionId);
    record.set("MaxOrderRef", latin(QString::asprintf("%012d", maxRef)));
    session.highestOrderRef = maxRef;
    answer(session, withRecord(answerMessage, record));
    // The day's returns follow the login, as a counter replays its private flow.
    for (const counterwire::Message &order : b.orders) {
        // Sent with answer to this session alone. push would repeat the day's orders and trades to
        // the other sessions of the book, which have had them. Request id 0 marks a message that
        // answers no request.
        counterwire::Message rtn = order;
        rtn.type = counterwire::RtnOrder;
        rtn.requestId = 0;
        answer(session, rtn);
    }
    for (const counterwire::Message &trade : b.trades) {
        counterwire::Message rtn = trade;
        rtn.type = counterwire::RtnTrade;
        rtn.requestId = 0;
        answer(session, rtn);
    }
}

// Echoes the ids it was sent and adds the day and the time; the confirmation itself is not stored,
// and no other handler depends on it.
void CounterFront::onConfirm(Session &session, const counterwire::Message &message)
{
    counterwire::Message record;
    record.set("BrokerID", message.text("BrokerID"));
    record.set("InvestorID", message.text("InvestorID"));
    record.set("ConfirmDate", latin(m_tradingDay));
    record.set("ConfirmTime", latin(nowText(*m_clock)));
    answer(session, withRecord(reply(message), record));
}

// An empty TradingDay asks for the current statement, while a given date is looked up in
// statementsByDate, even if it is today's. Without a login or a text for that date, one bare
// answer ends the query.
void CounterFront::onQrySettlement(Session &session, const counterwire::Message &message)
{
    CounterBook *b = sessionBook(session);
    const QString asked = QString::fromStdString(message.text("TradingDay"));
    const QString day = asked.isEmpty() ? m_tradingDay : asked;
    const std::string text = !b ? std::string()
                                : counterText(asked.isEmpty() ? b->statement : b->statementsByDate.value(asked));
    if (text.empty()) {
        answer(session, reply(message));
        return;
    }
    // Pieces of at most 500 bytes, cut at byte boundaries as the counter does (a two-byte
    // character may span two pieces).
    const std::size_t piece = 500;
    int sequence = 0;
    // A text of 1200 bytes leaves as pieces of 500, 500 and 200 with numbers 1 to 3. The last mark
    // comes from at + piece reaching the size, so a text of exactly 500 bytes is one piece that is
    // also the last.
    for (std::size_t at = 0; at < text.size(); at += piece) {
        counterwire::Message record;
        record.set("TradingDay", latin(day));
        record.set("BrokerID", latin(session.brokerId));
        record.set("InvestorID", latin(session.userId));
        record.setInt("SettlementID", 1);
        record.setInt("SequenceNo", ++sequence);
        record.set("Content", text.substr(at, piece));
        answer(session, withRecord(reply(message, at + piece >= text.size()), record));
    }
}

void CounterFront::onQryAccount(Session &session, const counterwire::Message &message)
{
    CounterBook *b = sessionBook(session);
    if (!b) {
        answer(session, reply(message), 1, QStringLiteral("CTP:未登录"));
        return;
    }
    answer(session, withRecord(reply(message), b->funds));
}

// The common end of the list queries. An empty list still gets one answer, without a record mark,
// because a client waiting for the last piece would otherwise wait on. With records, one answer
// goes out per record and the final one carries the last flag.
void CounterFront::onQryList(Session &session, const counterwire::Message &message,
                             const QList<counterwire::Message> &records)
{
    if (!session.loggedIn) {
        answer(session, reply(message), 1, QStringLiteral("CTP:未登录"));
        return;
    }
    if (records.isEmpty()) {
        answer(session, reply(message));
        return;
    }
    for (int i = 0; i < records.size(); ++i)
        answer(session, withRecord(reply(message, i + 1 == records.size()), records.at(i)));
}

// Lists the single contracts, or the one asked for. Combinations are kept in their own table and
// do not appear here; an unknown id leads to the bare answer of onQryList.
void CounterFront::onQryInstrument(Session &session, const counterwire::Message &message)
{
    const QString wanted = QString::fromStdString(message.text("InstrumentID"));
    QList<counterwire::Message> records;
    for (auto it = m_instruments.constBegin(); it != m_instruments.constEnd(); ++it) {
        if (!wanted.isEmpty() && it.key() != wanted)
            continue;
        counterwire::Message record;
        record.set("InstrumentID", latin(it.key()));
        record.set("ExchangeID", latin(it.value().exchangeId));
        record.setInt("VolumeMultiple", it.value().volumeMultiple);
        records << record;
    }
    onQryList(session, message, records);
}

// onQryRate answers with both values, and rollBook uses the margin ratio when it revalues
// positions for the new day. Fills are booked with the CounterRates constants instead, whatever is
// set here.
void CounterFront::setRates(const QString &instrumentId, double marginRatio, double openRate)
{
    Instrument &i = m_instruments[instrumentId];
    i.marginRatio = marginRatio;
    i.openRate = openRate;
}

// Switching the hold off affects later requests; those already parked stay until
// releaseHeldAnswers is called.
void CounterFront::holdAnswers(quint16 type, bool on)
{
    if (on)
        m_heldTypes.insert(type);
    else
        m_heldTypes.remove(type);
}

int CounterFront::releaseHeldAnswers()
{
    int answered = 0;
    // exchange empties m_held first, so requests parked while the handlers run are kept for the
    // next release. closeSession can no longer clear the entries taken out, hence the test that
    // the session is still there.
    for (const auto &held : std::exchange(m_held, {})) {
        const auto handler = m_handlers.constFind(held.second.type);
        if (!m_sessions.contains(held.first) || handler == m_handlers.constEnd())
            continue;
        handler.value()(*held.first, held.second);
        ++answered;
    }
    return answered;
}

// Serves the margin and the commission query, told apart by the request type. An unknown contract
// gets a bare answer. Long and short margin are the same ratio, and a missing HedgeFlag is
// answered as "1".
void CounterFront::onQryRate(Session &session, const counterwire::Message &message)
{
    const QString instrument = QString::fromStdString(message.text("InstrumentID"));
    if (!m_instruments.contains(instrument)) {
        answer(session, reply(message));
        return;
    }
    counterwire::Message record;
    record.set("InstrumentID", latin(instrument));
    record.set("InvestorRange", "1");
    record.set("BrokerID", latin(session.brokerId));
    record.set("InvestorID", latin(session.userId));
    record.set("ExchangeID", latin(m_instruments.value(instrument).exchangeId));
    if (message.type == counterwire::QryInstrumentMarginRate) {
        record.set("HedgeFlag", message.has("HedgeFlag") ? message.text("HedgeFlag") : "1");
        record.setDouble("LongMarginRatioByMoney", m_instruments.value(instrument).marginRatio);
        record.setDouble("ShortMarginRatioByMoney", m_instruments.value(instrument).marginRatio);
    } else {
        record.setDouble("OpenRatioByMoney", m_instruments.value(instrument).openRate);
        record.setDouble("CloseRatioByMoney", CounterRates::close);
        record.setDouble("CloseTodayRatioByMoney", CounterRates::closeToday);
    }
    onQryList(session, message, {record});
}

// Sends an order or trade return, or keeps it while returns are on hold. The message is a copy, so
// a held return shows the order as it was at this moment, whatever happens to the order later.
void CounterFront::push(const CounterBook &book, quint16 type, counterwire::Message message)
{
    message.type = type;
    message.requestId = 0;
    if (m_holdReturns) {
        m_heldReturns << PushedReturn{&book, message};
        return;
    }
    sendReturn(book, message);
}

void CounterFront::sendReturn(const CounterBook &book, const counterwire::Message &message)
{
    // Books are compared by address, so sessions logged in with the same broker and user all get
    // the return, also those that did not place the order. this-> is needed because the parameter
    // hides the method book.
    for (Session *s : m_sessions) {
        if (s->loggedIn && !s->control && &this->book(s->brokerId, s->userId) == &book)
            answer(*s, message);
    }
}

// First collects at most one refusal, with the earlier tests winning, and sends it without
// touching the book. An order that passes is numbered and then goes one of three ways: rejected by
// the exchange, held for a trigger, or stored as working and matched at once against the last
// price.
void CounterFront::onOrderInsert(Session &session, const counterwire::Message &message)
{
    CounterBook *b = sessionBook(session);
    const QString instrument = QString::fromStdString(message.text("InstrumentID"));
    const int volume = int(message.integer("VolumeTotalOriginal"));
    QString refusal;
    if (!b)
        refusal = QStringLiteral("CTP:未登录");
    else if (!m_instruments.contains(instrument) && !m_combinations.contains(instrument))
        refusal = QStringLiteral("CTP:找不到合约");
    else if (volume <= 0)
        refusal = QStringLiteral("CTP:报单字段有误");
    int refusalId = 16;
    bool numeric = false;
    // The reference is trimmed because it may come padded with blanks. An order that passed the
    // tests so far needs a number above the session's highest: after 37, another 37 or a text is
    // refused with 22, and 38 goes on.
    const qint64 reference = QByteArray::fromStdString(message.text("OrderRef")).trimmed().toLongLong(&numeric);
    if (refusal.isEmpty() && (!numeric || reference <= session.highestOrderRef)) {
        refusal = QStringLiteral("CTP:不允许重复报单");
        refusalId = 22;
    } else if (numeric) {
        session.highestOrderRef = reference;
    }
    // Market orders only as immediate-or-cancel, and none on SHFE and INE: as the exchanges take them.
    const bool anyPrice = message.text("OrderPriceType") == "1";
    if (refusal.isEmpty() && anyPrice
        && (message.text("TimeCondition") != "1" || splitsByDate(exchangeOf(instrument).toStdString()))) {
        refusal = QStringLiteral("CTP:交易所不支持的价格类型");
        refusalId = 15;
    }
    const std::string offset = message.text("CombOffsetFlag").substr(0, 1);
    // An opening order needs no lots, and the check runs just when m_refuseOverCloses is set. A
    // buy closes the short side ("3"), a sell the long side ("2"); for a spread, too few lots in
    // one leg are enough to refuse the whole order.
    if (refusal.isEmpty() && offset != "0" && m_refuseOverCloses) {
        // A combination's close closes leg 1 on the side its direction closes and leg 2 on the other.
        const std::string closed = message.text("Direction") == "0" ? "3" : "2";
        const std::string other = closed == "3" ? "2" : "3";
        const auto c = m_combinations.constFind(instrument);
        const bool over = c == m_combinations.cend()
            ? volume > closable(*b, message.text("InstrumentID"), closed, offset)
            : volume > closable(*b, c->leg1.toStdString(), closed, offset)
                || volume > closable(*b, c->leg2.toStdString(), other, offset);
        if (over) {
            refusal = QStringLiteral("CTP:平仓量超过持仓量");
            refusalId = 30;
        }
    }
    if (!refusal.isEmpty()) {
        // Both refusals reach the library, as a counter's risk check answers.
        counterwire::Message input;
        // Copies the fields alone, so the request's own type and id do not get into the error
        // return, which is built from the same record.
        for (const auto &field : message.fields)
            input.set(field.first, field.second);
        answer(session, withRecord(reply(message), input), refusalId, refusal);
        counterwire::Message err = withRecord(counterwire::Message(), input);
        err.type = counterwire::ErrRtnOrderInsert;
        answer(session, err, refusalId, refusal);
        return;
    }
    counterwire::Message order;
    // Just these fields are taken over from the request. onOrderAction later finds the order by
    // the OrderRef copied here together with the FrontID and SessionID set below.
    for (const char *name : {"BrokerID", "InvestorID", "InstrumentID", "OrderRef", "Direction", "CombOffsetFlag",
                             "CombHedgeFlag", "OrderPriceType", "TimeCondition", "ContingentCondition"})
        order.set(name, message.text(name));
    order.setDouble("LimitPrice", message.real("LimitPrice"));
    order.setDouble("StopPrice", message.real("StopPrice")); // every return echoes the insert's terms
    order.setInt("VolumeTotalOriginal", volume);
    order.setInt("VolumeTraded", 0);
    order.setInt("VolumeTotal", volume);
    order.setInt("FrontID", m_frontId);
    order.setInt("SessionID", session.sessionId);
    order.set("InsertTime", latin(nowText(*m_clock)));
    order.set("ExchangeID", latin(exchangeOf(instrument)));
    order.set("OrderSubmitStatus", "0");
    order.set("OrderStatus", "a");
    order.set("StatusMsg", counterText(QStringLiteral("报单已提交")));
    order.set(counterwire::Message::recordMark, "1");
    // Left out when trades go first, as the client would otherwise see an order return before its
    // trade. The status "a" then shows up in no return.
    if (!m_tradesFirst)
        push(*b, counterwire::RtnOrder, order); // the first return, without the exchange's number yet
    // The number is padded with blanks on the left to 12 characters: 42 becomes ten blanks and 42.
    // It has to be set before matching, because match passes over an order without one.
    order.set("OrderSysID", latin(QString::number(++m_nextSysId).rightJustified(12, QLatin1Char(' '))));
    // m_rejects counts down with the orders that get this far; at zero they are accepted again. A
    // rejected order is stored with status "5", so it appears in queries and cannot be filled or
    // cancelled any more.
    if (m_rejects > 0) {
        --m_rejects;
        order.set("OrderSubmitStatus", "4");
        order.set("OrderStatus", "5");
        order.set("StatusMsg", counterText(m_rejectText));
        b->orders << order;
        push(*b, counterwire::RtnOrder, order);
        return;
    }
    const std::string condition = message.text("ContingentCondition");
    // The bounds compare as text: an empty condition sorts before "5" and so counts as a plain
    // order. HeldCondition is the mark by which setPrice recognises an order that waits, and the
    // order must not be matched before that is cleared.
    if (condition >= "5" && condition <= "8") {
        // Held at the counter until the last price meets the trigger.
        order.set("HeldCondition", condition);
        order.set("OrderSubmitStatus", "0");
        order.set("OrderStatus", "b");
        order.set("StatusMsg", counterText(QStringLiteral("条件单未触发")));
        b->orders << order;
        push(*b, counterwire::RtnOrder, order);
        return;
    }
    order.set("OrderSubmitStatus", "3");
    order.set("OrderStatus", "3");
    order.set("StatusMsg", counterText(QStringLiteral("未成交")));
    b->orders << order;
    // Matching has to work on the stored order, as match writes volumes and status into it; the
    // local copy is out of date from here on. Nothing may be added to b->orders while this
    // reference is in use.
    counterwire::Message &stored = b->orders.last();
    // A new order meets no volume limit in practice: if its price allows, it fills at the last
    // price in one go. Without a price for the contract it rests.
    int available = 1 << 30;
    if (hasPrice(instrument))
        match(*b, stored, lastPrice(instrument), available);
    const std::string status = stored.text("OrderStatus");
    if (message.text("TimeCondition") == "1" && (status == "3" || status == "1")) {
        // Immediate-or-cancel: what did not fill at once is cancelled.
        stored.set("OrderStatus", "5");
        stored.set("CancelTime", latin(nowText(*m_clock)));
        stored.set("StatusMsg", counterText(QStringLiteral("已撤单")));
        push(*b, counterwire::RtnOrder, stored);
    } else if (status == "3") {
        // A resting order needs this return, since match sends one just when something fills. With
        // trades first it is the first the client hears of the order.
        push(*b, counterwire::RtnOrder, stored);
    }
}

// Fills an order as far as price and volume allow and reports it. available is shared by the
// orders matched at one price: with 5 lots, an order for 3 fills fully and the next, for 4, gets 2
// and stays in status "1". Orders that are filled, cancelled or not numbered are passed over.
void CounterFront::match(CounterBook &book, counterwire::Message &order, double price, int &available)
{
    const int left = int(order.integer("VolumeTotal"));
    const std::string status = order.text("OrderStatus");
    if (left <= 0 || available <= 0 || status == "5" || status == "0" || order.text("OrderSysID").empty())
        return;
    const bool buy = order.text("Direction") == "0";
    const double limit = order.real("LimitPrice");
    // A limit equal to the price fills. The fill is at the market price, not the limit: a buy
    // limited to 3500 fills at 3490 when that is the last price.
    if (order.text("OrderPriceType") != "1" && (buy ? limit < price : limit > price))
        return;
    const int volume = qMin(left, available);
    const QList<counterwire::Message> trades = fillTrades(order, price, volume);
    // Happens for a spread whose legs cannot be priced; the order is left unchanged and may fill
    // at a later price.
    if (trades.isEmpty())
        return;
    available -= volume;
    order.setInt("VolumeTraded", order.integer("VolumeTraded") + volume);
    order.setInt("VolumeTotal", left - volume);
    order.set("OrderStatus", left - volume == 0 ? "0" : "1");
    order.set("StatusMsg", counterText(left - volume == 0 ? QStringLiteral("全部成交") : QStringLiteral("部分成交")));
    // Booked before the first return is sent, so a query prompted by a return already sees the new
    // position and funds.
    for (const counterwire::Message &trade : trades) {
        book.trades << trade;
        bookFill(book, trade);
    }
    if (!m_tradesFirst)
        push(book, counterwire::RtnOrder, order);
    for (const counterwire::Message &trade : trades)
        push(book, counterwire::RtnTrade, trade);
    if (m_returnOrder == ReturnOrder::AnswerBetween) {
        // A copy, so the delayed return shows the order as it stood after this fill. The id lets
        // the timer find just this entry: if a query answer or setReturnOrder has sent it
        // meanwhile, the search finds nothing and the return is not sent twice.
        counterwire::Message late = order;
        late.type = counterwire::RtnOrder;
        late.requestId = 0;
        const int id = ++m_lateReturns;
        m_afterAnswer << PushedReturn{&book, late, id};
        // No query may come: the return goes all the same a little later.
        QTimer::singleShot(lateReturnMs, this, [this, id] {
            for (int i = 0; i < m_afterAnswer.size(); ++i) {
                if (m_afterAnswer.at(i).id == id) {
                    const PushedReturn r = m_afterAnswer.takeAt(i);
                    push(*r.book, r.message.type, r.message);
                    return;
                }
            }
        });
    } else if (m_tradesFirst) {
        push(book, counterwire::RtnOrder, order);
    }
    // Repeats the returns with the same trade ids. The trades were booked once above, so a repeat
    // changes no position here.
    if (m_duplicateTrades) {
        for (const counterwire::Message &trade : trades)
            push(book, counterwire::RtnTrade, trade);
    }
}

// Builds the trades of one fill without changing a book. A single contract gives one trade, a
// combination one per leg with the same volume: buying 2 spreads buys 2 of leg 1 and sells 2 of
// leg 2. Order number and exchange come from the order, while trade ids are counted up per leg.
QList<counterwire::Message> CounterFront::fillTrades(const counterwire::Message &order, double price, int volume)
{
    const std::string direction = order.text("Direction");
    QList<QPair<std::string, std::string>> legs{{order.text("InstrumentID"), direction}}; // instrument, direction
    QList<double> prices{price};
    const auto c = m_combinations.constFind(QString::fromStdString(order.text("InstrumentID")));
    if (c != m_combinations.cend()) {
        // As the exchange reports a spread's fill: one trade per leg.
        double leg1 = 0.0, leg2 = 0.0;
        // Splits the spread's price over the legs with the help of their own last prices. If that
        // fails, the empty list tells match not to fill.
        if (!spreadLegPrices(m_instruments.value(c->leg1).price, m_instruments.value(c->leg2).price, price, &leg1,
                             &leg2))
            return {};
        legs = {{c->leg1.toStdString(), direction}, {c->leg2.toStdString(), direction == "0" ? "1" : "0"}};
        prices = {leg1, leg2};
    }
    QList<counterwire::Message> trades;
    for (int i = 0; i < legs.size(); ++i) {
        counterwire::Message trade;
        for (const char *name : {"BrokerID", "InvestorID", "ExchangeID", "OrderSysID"})
            trade.set(name, order.text(name));
        trade.set("InstrumentID", legs.at(i).first);
        trade.set("Direction", legs.at(i).second);
        trade.set("OffsetFlag", order.text("CombOffsetFlag").substr(0, 1));
        trade.set("HedgeFlag", order.text("CombHedgeFlag").substr(0, 1));
        trade.set("TradeID", latin(QString::number(++m_nextTradeId).rightJustified(12, QLatin1Char(' '))));
        trade.setDouble("Price", prices.at(i));
        trade.setInt("Volume", volume);
        trade.set("TradeTime", latin(nowText(*m_clock)));
        trade.set("TradingDay", latin(m_tradingDay));
        trade.set(counterwire::Message::recordMark, "1");
        trades << trade;
    }
    return trades;
}

namespace {

// What the rate queries answer, and what the front books with.
constexpr double marginRatio = CounterRates::margin;
constexpr double openRate = CounterRates::open;
constexpr double closeRate = CounterRates::close;
constexpr double closeTodayRate = CounterRates::closeToday;

// The lots a close offset draws on. SHFE and INE tell a close of today's lots ('3') from one of
// older lots: there a plain close, like a close-yesterday, takes older lots only. The other
// exchanges keep no date split, so every close offset takes from the whole position.
enum class ClosePool { All, Today, Older };

// With a date split, offset "3" draws on today's lots and the other close offsets on older ones;
// without a split the offset makes no difference.
ClosePool closePool(bool split, const std::string &offset)
{
    if (!split)
        return ClosePool::All;
    return offset == "3" ? ClosePool::Today : ClosePool::Older;
}

// Orders waiting for a trigger ("b") count as working, so their close lots stay claimed in
// closable. Filled ("0") and cancelled ("5") orders do not.
bool working(const counterwire::Message &order)
{
    const std::string status = order.text("OrderStatus");
    return status == "1" || status == "3" || status == "a" || status == "b" || status == "c";
}

} // namespace

// Lots of one side that a new close may still take: the matching pool of the position rows less
// what working closes already claim. With 10 lots, 4 of them from today, on an exchange with a
// date split, a close of older lots has 6; a working close with 2 lots left brings that to 4.
int CounterFront::closable(const CounterBook &book, const std::string &instrument, const std::string &side,
                           const std::string &offset) const
{
    const bool split = splitsByDate(m_instruments.value(QString::fromStdString(instrument)).exchangeId.toStdString());
    const ClosePool pool = closePool(split, offset);
    long long lots = 0;
    for (const counterwire::Message &row : book.positions) {
        if (row.text("InstrumentID") != instrument || row.text("PosiDirection") != side)
            continue;
        const long long today = row.integer("TodayPosition");
        const long long position = row.integer("Position");
        lots += pool == ClosePool::Today ? today : pool == ClosePool::Older ? position - today : position;
    }
    // Lots that working close orders of that side already claim from the same pool; a
    // combination's close claims leg 1 on the side its direction closes and leg 2 on the other.
    const std::string direction = side == "2" ? "1" : "0";
    const std::string opposite = side == "2" ? "0" : "1";
    for (const counterwire::Message &order : book.orders) {
        const std::string claim = order.text("CombOffsetFlag").substr(0, 1);
        // A claim counts just against its own pool: a close of today's lots does not reduce the
        // older ones. Opening orders claim nothing.
        if (claim == "0" || closePool(split, claim) != pool || !working(order))
            continue;
        const std::string id = order.text("InstrumentID");
        const std::string way = order.text("Direction");
        bool claims = id == instrument && way == direction;
        if (!claims && !m_combinations.isEmpty()) {
            const auto c = m_combinations.constFind(QString::fromStdString(id));
            claims = c != m_combinations.cend()
                && ((c->leg1.toStdString() == instrument && way == direction)
                    || (c->leg2.toStdString() == instrument && way == opposite));
        }
        // Takes off the unfilled rest, not the original volume, because lots already filled have
        // left the position rows.
        if (claims)
            lots -= order.integer("VolumeTotal");
    }
    // Claims can exceed the lots, as the over-close check may be off, so the result is kept at
    // zero or above; the upper bound keeps it within int.
    return int(qBound(0LL, lots, 1LL << 30));
}

// Books one trade into positions and funds. An open adds to a single row; a close may draw on
// several rows and yields a realised profit. Both charge commission, and revalue then works out
// margin, balance and available funds from the changed rows.
void CounterFront::bookFill(CounterBook &book, const counterwire::Message &trade)
{
    const std::string instrument = trade.text("InstrumentID");
    const std::string exchange = trade.text("ExchangeID");
    const std::string hedge = trade.text("HedgeFlag").empty() ? "1" : trade.text("HedgeFlag");
    const std::string offset = trade.text("OffsetFlag");
    const bool buy = trade.text("Direction") == "0";
    const double multiple = m_instruments.value(QString::fromStdString(instrument)).volumeMultiple;
    const double price = trade.real("Price");
    const long long volume = trade.integer("Volume");
    double commission = 0.0;
    double closeProfit = 0.0;
    if (offset == "0") {
        counterwire::Message *row = nullptr;
        // Looks for the row to add to, by contract, side and hedge flag. With a date split a row
        // dated "2" holds older lots and is passed over, so today's lots get a row of their own.
        for (counterwire::Message &r : book.positions) {
            if (r.text("InstrumentID") == instrument && r.text("PosiDirection") == (buy ? "2" : "3")
                && r.text("HedgeFlag") == hedge && (!splitsByDate(exchange) || r.text("PositionDate") != "2"))
                row = &r;
        }
        if (!row) {
            counterwire::Message r;
            r.set("InstrumentID", instrument);
            r.set("ExchangeID", exchange);
            r.set("BrokerID", trade.text("BrokerID"));
            r.set("InvestorID", trade.text("InvestorID"));
            r.set("PosiDirection", buy ? "2" : "3");
            r.set("HedgeFlag", hedge);
            r.set("PositionDate", "1");
            r.setDouble("PreSettlementPrice", price);
            // A new row takes over the settlement price another row of the same contract has, say
            // the opposite side's, and keeps the trade's own price if there is none.
            for (const counterwire::Message &other : book.positions)
                if (other.text("InstrumentID") == instrument && other.has("PreSettlementPrice"))
                    r.setDouble("PreSettlementPrice", other.real("PreSettlementPrice"));
            book.positions << r;
            row = &book.positions.last();
        }
        // Two lots at 3500 with a multiple of 10 make a value of 70000. It goes into both costs,
        // while margin and commission are fractions of it.
        const double value = price * double(volume) * multiple;
        commission = value * openRate;
        row->setInt("Position", row->integer("Position") + volume);
        row->setInt("TodayPosition", row->integer("TodayPosition") + volume);
        row->setDouble("OpenCost", row->real("OpenCost") + value);
        row->setDouble("PositionCost", row->real("PositionCost") + value);
        row->setDouble("UseMargin", row->real("UseMargin") + value * marginRatio);
        row->setDouble("Commission", row->real("Commission") + commission);
    } else {
        // Where the exchange keeps no date split, today's lots go first (charged the close-today
        // rate); on SHFE and INE the offset alone names the lots.
        const ClosePool pool = closePool(splitsByDate(exchange), offset);
        // A buy closes the short side ("3"), a sell the long side ("2").
        const std::string side = buy ? "3" : "2";
        long long left = volume;
        // Pass 0 takes today's lots, pass 1 older ones, and left carries over. Closing 6 of 10
        // lots with 4 from today, without a date split, takes 4 at the close-today rate and then 2
        // at the close rate. With a split, one of the passes is skipped. Lots beyond the position
        // are booked nowhere.
        for (int pass = 0; pass < 2 && left > 0; ++pass) {
            const bool today = pass == 0;
            if ((today && pool == ClosePool::Older) || (!today && pool == ClosePool::Today))
                continue;
            for (counterwire::Message &r : book.positions) {
                if (left == 0 || r.text("InstrumentID") != instrument || r.text("PosiDirection") != side)
                    continue;
                const long long position = r.integer("Position");
                const long long todayLots = r.integer("TodayPosition");
                const long long n = qMin(left, today ? todayLots : position - todayLots);
                if (n <= 0 || position <= 0)
                    continue;
                const double share = double(n) / double(position);
                // A row of both (where the exchange keeps no date split) costs its older lots at
                // their settlement price and today's at the rest, as it books them.
                const long long olderLots = position - todayLots;
                const double settled = r.real("PreSettlementPrice") * multiple;
                // With 6 older lots settled at 3400, 4 of today opened at 3500 and a multiple of
                // 10, PositionCost is 204000 + 140000 = 344000. Closing 2 of today costs (344000 -
                // 204000) * 2 / 4 = 70000; closing 2 older lots costs 2 * 34000 = 68000. Without a
                // settlement price the row's cost is shared evenly over its lots. n above zero
                // means todayLots is not zero in the first pass.
                const double cost = settled <= 0.0 ? r.real("PositionCost") * share
                    : today ? (r.real("PositionCost") - double(olderLots) * settled) * double(n) / double(todayLots)
                            : settled * double(n);
                // A sell closing those 2 lots of today at 3550 earns 71000 - 70000 = 1000; a buy
                // that closes short lots gains when the price is below the cost.
                const double profit = (buy ? cost - price * double(n) * multiple : price * double(n) * multiple - cost);
                const double fee = price * double(n) * multiple * (today ? closeTodayRate : closeRate);
                // OpenCost and UseMargin shrink by the share of lots closed, but PositionCost by
                // the exact cost used above. Taking a plain share there would shift cost between
                // today's and older lots and falsify the next close.
                r.setDouble("OpenCost", r.real("OpenCost") * (1.0 - share));
                r.setDouble("PositionCost", r.real("PositionCost") - cost);
                r.setDouble("UseMargin", r.real("UseMargin") * (1.0 - share));
                r.setDouble("CloseProfit", r.real("CloseProfit") + profit);
                r.setDouble("Commission", r.real("Commission") + fee);
                r.setInt("Position", position - n);
                // In the second pass TodayPosition stays, as the lots taken there are the
                // difference between the two fields.
                if (today)
                    r.setInt("TodayPosition", todayLots - n);
                closeProfit += profit;
                commission += fee;
                left -= n;
            }
        }
    }
    book.funds.setDouble("Commission", book.funds.real("Commission") + commission);
    book.funds.setDouble("CloseProfit", book.funds.real("CloseProfit") + closeProfit);
    revalue(book);
}

// Works everything out anew from the rows and the funds, so calling it again without a change
// gives the same figures. A row whose contract has no price still counts its margin but adds no
// profit.
void CounterFront::revalue(CounterBook &book) const
{
    double margin = 0.0;
    double positionProfit = 0.0;
    for (counterwire::Message &r : book.positions) {
        const long long position = r.integer("Position");
        margin += r.real("UseMargin");
        const Instrument info = m_instruments.value(QString::fromStdString(r.text("InstrumentID")));
        if (position <= 0)
            r.setDouble("PositionProfit", 0.0);
        if (position <= 0 || info.price <= 0.0)
            continue;
        const double value = info.price * double(position) * info.volumeMultiple;
        const double profit = r.text("PosiDirection") == "3" ? r.real("PositionCost") - value
                                                             : value - r.real("PositionCost");
        r.setDouble("PositionProfit", profit);
        positionProfit += profit;
    }
    counterwire::Message &f = book.funds;
    f.setDouble("CurrMargin", margin);
    f.setDouble("PositionProfit", positionProfit);
    // From 1000000 with a close profit of 1000, a position profit of 500 and commission of 20, the
    // balance is 1001480; a margin of 35000 leaves 966480 available if nothing is frozen and no
    // money moved in or out.
    const double balance = f.real("PreBalance") + f.real("Deposit") - f.real("Withdraw") + f.real("CloseProfit")
        + positionProfit - f.real("Commission");
    f.setDouble("Balance", balance);
    f.setDouble("Available",
                balance - margin - f.real("FrozenMargin") - f.real("FrozenCash") - f.real("FrozenCommission"));
}

// The new clock may stand on another trading day, so the books are rolled at once. It must not be
// null, since rollDay reads it straight away.
void CounterFront::setMarketClock(std::shared_ptr<MarketClock> clock)
{
    m_clock = std::move(clock);
    rollDay();
}

// Cheap when the day is unchanged, so it can be called with each request and each market step. The
// new day is stored before the books are rolled, because rollBook stamps it into the funds. A jump
// over several days rolls the books once.
void CounterFront::rollDay()
{
    const QString day = MarketClock::dayText(m_clock->tradingDay());
    if (day == m_tradingDay)
        return;
    m_tradingDay = day;
    for (CounterBook &b : m_books)
        rollBook(b);
}

// Closes one book's day: working orders are cancelled with a return, trades are dropped, positions
// become yesterday's at a settlement price, and the balance is carried forward. The steps follow
// each other, since revalue at the end needs the new rows and the cleared day figures.
void CounterFront::rollBook(CounterBook &book)
{
    // A conditional order valid until cancelled waits for its trigger over the day change, as the
    // trade server's do; nothing else of the day's lives on.
    QList<counterwire::Message> held;
    for (counterwire::Message &order : book.orders) {
        if (!working(order))
            continue;
        if (!order.text("HeldCondition").empty() && order.text("TimeCondition") == "5") {
            held << order;
            continue;
        }
        order.set("OrderStatus", "5");
        order.set("CancelTime", latin(nowText(*m_clock)));
        order.set("StatusMsg", counterText(QStringLiteral("已撤单")));
        push(book, counterwire::RtnOrder, order);
    }
    book.orders = held;
    book.trades.clear();
    // Every lot left is yesterday's now, valued at the last price; on SHFE and INE the day's row
    // joins the older one of its side.
    QList<counterwire::Message> rows;
    for (counterwire::Message r : qAsConst(book.positions)) {
        const long long position = r.integer("Position");
        if (position <= 0)
            continue;
        const Instrument info = m_instruments.value(QString::fromStdString(r.text("InstrumentID")));
        const double multiple = info.volumeMultiple > 0 ? info.volumeMultiple : 1;
        // Without a price the average cost serves instead: a cost of 70000 for 2 lots with a
        // multiple of 10 gives 3500. The multiple is at least 1 here, so an unknown contract does
        // not lead to a division by zero.
        const double settle = info.price > 0.0 ? info.price : r.real("PositionCost") / (double(position) * multiple);
        counterwire::Message *older = nullptr;
        if (splitsByDate(r.text("ExchangeID"))) {
            r.set("PositionDate", "2");
            // Searches the rows already moved over, so it does not matter whether the older or the
            // day's row comes first: 6 older lots and 4 of today end as one row of 10.
            for (counterwire::Message &o : rows) {
                if (o.text("InstrumentID") == r.text("InstrumentID") && o.text("PosiDirection") == r.text("PosiDirection")
                    && o.text("HedgeFlag") == r.text("HedgeFlag"))
                    older = &o;
            }
        }
        if (older) {
            older->setInt("Position", older->integer("Position") + position);
            older->setDouble("OpenCost", older->real("OpenCost") + r.real("OpenCost"));
        } else {
            rows << r;
            older = &rows.last();
        }
        // Taken after the merge, so cost and margin are worked out for the joined lots: 10 lots
        // settled at 3450 with a multiple of 10 cost 345000. OpenCost is left out of this and
        // keeps the price the lots were opened at.
        const long long total = older->integer("Position");
        older->setInt("TodayPosition", 0);
        older->setInt("YdPosition", total);
        older->setDouble("PreSettlementPrice", settle);
        older->setDouble("PositionCost", settle * double(total) * multiple);
        older->setDouble("UseMargin", settle * double(total) * multiple * info.marginRatio);
        older->setDouble("CloseProfit", 0.0);
        older->setDouble("Commission", 0.0);
    }
    book.positions = rows;
    counterwire::Message &f = book.funds;
    // Read before revalue overwrites Balance. Deposits, withdrawals, close profit and commission
    // are already part of that balance, so they are cleared; otherwise revalue would count them a
    // second time.
    f.setDouble("PreBalance", f.real("Balance"));
    for (const char *name : {"Deposit", "Withdraw", "CloseProfit", "Commission"})
        f.setDouble(name, 0.0);
    f.set("TradingDay", latin(m_tradingDay));
    revalue(book);
}

// Drives prices from the generator at a fixed interval and replaces what was followed before; a
// null generator just stops it. The timer keeps the bare pointer, so the generator has to live
// until following is stopped or replaced.
void CounterFront::followMarket(const MarketFixture &fixture, const MarketGenerator *generator, int intervalMs)
{
    // Drops the lambda of an earlier call, which would otherwise run beside the new one and go on
    // using the old generator.
    m_marketTimer.disconnect(this);
    m_marketTimer.stop();
    if (!generator)
        return;
    QList<QPair<QString, int>> followed; // instrument and its index in the generator
    for (const TradableInstrument &i : tradableInstruments(fixture, *generator)) {
        setInstrument(i.id, i.exchange, i.multiple);
        followed.append({i.id, i.index});
    }
    // The legs move before their spreads: a spread's fill prices its legs at their markets.
    for (const TradableInstrument &i : tradableCombinations(fixture, *generator)) {
        setCombination(i.id, i.exchange, i.leg1, i.leg2);
        followed.append({i.id, i.index});
    }
    connect(&m_marketTimer, &QTimer::timeout, this, [this, generator, followed] {
        rollDay();
        // Unchanged prices are passed over, as setPrice walks the orders of all books. hasPrice
        // lets a first price through even if it equals the default, which matters for a spread at
        // zero.
        for (const auto &f : followed) {
            const double last = generator->quote(f.second).last();
            // A spread's price may be zero or below; a future's never is.
            if ((last > 0.0 || m_combinations.contains(f.first)) && (!hasPrice(f.first) || last != lastPrice(f.first)))
                setPrice(f.first, last);
        }
    });
    m_marketTimer.start(intervalMs);
}

// The price is stored before the orders are walked, because fillTrades and revalue read it from
// the tables. volume is the number of lots this price can fill; match reduces it, so books visited
// earlier are served first and later ones share what is left.
void CounterFront::setPrice(const QString &instrumentId, double price, int volume)
{
    const auto combination = m_combinations.find(instrumentId);
    if (combination != m_combinations.end()) {
        combination->price = price;
        combination->priced = true;
    } else {
        m_instruments[instrumentId].price = price;
    }
    for (CounterBook &b : m_books) {
        for (counterwire::Message &order : b.orders) {
            if (QString::fromStdString(order.text("InstrumentID")) != instrumentId)
                continue;
            const std::string held = order.text("HeldCondition");
            if (!held.empty()) {
                const double stop = order.real("StopPrice");
                // With a stop of 3500, "5" fires above it at 3501, "6" already at 3500, "7" below
                // it at 3499 and "8" already at 3500. Cancelled orders keep their HeldCondition,
                // hence the extra test of the status.
                const bool met = held == "5" ? price > stop
                                 : held == "6" ? price >= stop
                                 : held == "7" ? price < stop
                                               : price <= stop;
                if (!met || order.text("OrderStatus") == "5")
                    continue;
                // Touched: reported with status 'c', then placed as a plain order at the price.
                order.set("HeldCondition", "");
                order.set("OrderSubmitStatus", "3");
                order.set("OrderStatus", "c");
                order.set("StatusMsg", counterText(QStringLiteral("条件单已触发")));
                // An order without a limit gets the trigger price, and as a limit equal to the
                // price fills, it can be matched right below.
                if (order.real("LimitPrice") == 0.0)
                    order.setDouble("LimitPrice", price);
                push(b, counterwire::RtnOrder, order);
                // Changed after the push, which copied the order with status "c", so the touch is
                // seen as a step of its own before a fill.
                order.set("OrderStatus", "3");
            }
            match(b, order, price, volume);
        }
        // Done after the orders are matched. A book with positions has its profit and balance
        // follow the price even when nothing filled.
        if (!b.positions.isEmpty())
            revalue(b);
    }
}

// An order is named by front, session and reference together. A missing one is refused with 25,
// also before login when there is no book, and a finished one with 26; a refusal goes out both as
// the answer and as an error return. A cancel that succeeds gets no direct answer: the client
// learns of it from the order return.
void CounterFront::onOrderAction(Session &session, const counterwire::Message &message)
{
    CounterBook *b = sessionBook(session);
    counterwire::Message *target = nullptr;
    if (b) {
        for (counterwire::Message &order : b->orders) {
            if (order.integer("FrontID") == message.integer("FrontID")
                && order.integer("SessionID") == message.integer("SessionID")
                && order.text("OrderRef") == message.text("OrderRef"))
                target = &order;
        }
    }
    const std::string status = target ? target->text("OrderStatus") : std::string();
    if (!target || status == "0" || status == "5") {
        const QString refusal = target ? QStringLiteral("CTP:报单已全成交或已撤销，不能再撤")
                                       : QStringLiteral("CTP:撤单找不到相应报单");
        counterwire::Message action;
        for (const auto &field : message.fields)
            action.set(field.first, field.second);
        answer(session, withRecord(reply(message), action), target ? 26 : 25, refusal);
        counterwire::Message err = withRecord(counterwire::Message(), action);
        err.type = counterwire::ErrRtnOrderAction;
        answer(session, err, target ? 26 : 25, refusal);
        return;
    }
    cancelWorking(*b, *target);
}

// VolumeTotal is left as it is and shows the lots that did not fill. With status "5" the order is
// passed over by match and no longer claims lots in closable. The caller must have checked that
// the order is still working.
void CounterFront::cancelWorking(CounterBook &book, counterwire::Message &order)
{
    order.set("OrderStatus", "5");
    order.set("CancelTime", latin(nowText(*m_clock)));
    order.set("StatusMsg", counterText(QStringLiteral("已撤单")));
    push(book, counterwire::RtnOrder, order);
}

// Cancels without a client request, looking by reference alone, so with the same reference in two
// sessions the first order still open is taken. The sessions see it as an ordinary cancel return.
// False means that no open order has this reference.
bool CounterFront::cancelOrder(const QString &brokerId, const QString &userId, const std::string &orderRef)
{
    CounterBook &b = book(brokerId, userId);
    for (counterwire::Message &order : b.orders) {
        const std::string status = order.text("OrderStatus");
        if (order.text("OrderRef") == orderRef && status != "0" && status != "5") {
            cancelWorking(b, order);
            return true;
        }
    }
    return false;
}

} // namespace sim
