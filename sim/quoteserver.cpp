/*
 * Answers the quote protocol on top of a frame server. Each command is routed to a handler that
 * decodes the body, gets its result from a replaceable callback or the reference data, and replies
 * through answer(), where a script can change the reply. A login creates a session, a heartbeat
 * ties it to the connection it came on, and pushes are written to that connection only. A client
 * therefore has to log in and then send a heartbeat before a push can reach it.
 */
#include "sim/quoteserver.h"

#include <QDateTime>
#include <QTimer>

namespace sim {

// The callbacks are filled before the routes are installed, so no request can meet an empty one.
QuoteServer::QuoteServer(FrameServer &frames, QObject *parent)
    : QObject(parent)
    , m_frames(frames)
    , m_username(QStringLiteral("KQW"))
    , m_password(QStringLiteral("KQW"))
    , m_reference(defaultReferenceData())
{
    resetHandlers();
    install();
}

void QuoteServer::install()
{
    // The login body carries the password: the frame server keeps it without its body.
    m_frames.setBodyRedacted(QuoteCommand::Login);
    m_frames.setHandler(QuoteCommand::Login, [this](FrameConnection *c, const RequestFrame &r) { onLogin(c, r); });
    m_frames.setHandler(QuoteCommand::Heartbeat, [this](FrameConnection *c, const RequestFrame &r) { onHeartbeat(c, r); });
    m_frames.setHandler(QuoteCommand::Regist, [this](FrameConnection *c, const RequestFrame &r) { onRegist(c, r); });
    // Both fetch commands share one handler; the flag tells it which record layout the reply
    // needs.
    m_frames.setHandler(QuoteCommand::Fetch, [this](FrameConnection *c, const RequestFrame &r) { onFetch(c, r, false); });
    m_frames.setHandler(QuoteCommand::FetchBackup, [this](FrameConnection *c, const RequestFrame &r) { onFetch(c, r, true); });
    // These commands share onList, which picks the list by the command in the request. A new list
    // command needs an entry here and a case in encodeList, which otherwise gives an empty body.
    for (quint8 command : {QuoteCommand::OptionList, QuoteCommand::InstrumentExList, QuoteCommand::InstrumentList,
                           QuoteCommand::MainInstrumentList, QuoteCommand::NightInstrumentList,
                           QuoteCommand::ExchangeList, QuoteCommand::ProductList})
        m_frames.setHandler(command, [this](FrameConnection *c, const RequestFrame &r) { onList(c, r); });
}

// Puts back all four default callbacks, including those a QuoteMarket has replaced. Sessions,
// scripts and credentials stay. The defaults read the members when they are called, so new
// credentials or snapshots count at once without another reset.
void QuoteServer::resetHandlers()
{
    m_login = [this](const QuoteLoginRequest &request, qint32 proposedSessionId) {
        LoginOutcome outcome;
        if (request.username != m_username || request.password != m_password) {
            outcome.errorID = 1;
            return outcome;
        }
        outcome.reply.sessionId = proposedSessionId;
        // A long connection port of 0 means none was set, and the client is sent to the frame
        // server's own port.
        outcome.reply.longConnectionPort = m_longConnectionPort ? m_longConnectionPort : m_frames.port();
        return outcome;
    };
    m_clock = [] {
        const QDateTime now = QDateTime::currentDateTime();
        QuoteServerClock clock;
        clock.year = qint16(now.date().year());
        clock.month = qint8(now.date().month());
        clock.day = qint8(now.date().day());
        clock.hour = qint8(now.time().hour());
        clock.minute = qint8(now.time().minute());
        clock.second = qint8(now.time().second());
        clock.statusFlag = 1;
        return clock;
    };
    m_regist = [this](const QuoteRegistRequest &request, const QuoteRequestContext &context) -> qint8 {
        // Unknown sessions must be turned away before the lookup below, because operator[] would
        // create a session that never logged in.
        if (!context.sessionKnown || request.level() == QuoteRegistRequest::Level::Unknown)
            return 1;
        QuoteSession &session = m_sessions[context.sessionId];
        // One level holds for all ids of the request, and subscribing an id again replaces its
        // level. With no ids nothing changes and the request still succeeds, so an empty
        // cancellation cancels nothing.
        for (const QString &id : request.instrumentIds) {
            if (request.level() == QuoteRegistRequest::Level::Cancel)
                session.subscriptions.remove(id);
            else
                session.subscriptions.insert(id, request.level());
        }
        return 0;
    };
    m_snapshot = [this](const QStringList &ids, bool, const QuoteRequestContext &) {
        QList<SnapshotRecord> records;
        for (const QString &id : ids) {
            // An id without a stored record is left out rather than refused, so the reply may hold
            // fewer records than ids.
            const auto found = m_snapshots.constFind(id);
            if (found != m_snapshots.constEnd())
                records.append(*found);
        }
        return records;
    };
}

// The callbacks set here are called without a check, so each must hold a callable function.
// resetHandlers() brings the defaults back.
void QuoteServer::setLoginHandler(LoginHandler handler) { m_login = std::move(handler); }
void QuoteServer::setClockProvider(ClockProvider provider) { m_clock = std::move(provider); }
void QuoteServer::setRegistHandler(RegistHandler handler) { m_regist = std::move(handler); }
void QuoteServer::setSnapshotHandler(SnapshotHandler handler) { m_snapshot = std::move(handler); }

void QuoteServer::setCredentials(const QString &username, const QString &password)
{
    m_username = username;
    m_password = password;
}

// A minimal market of one product whose single instrument fills all four instrument lists. There
// are no options, so that list is sent as a count of 0.
QuoteReferenceData QuoteServer::defaultReferenceData()
{
    QuoteReferenceData data;
    data.exchanges = {{QStringLiteral("SHFE"), QStringLiteral("上海期货交易所")},
                      {QStringLiteral("DCE"), QStringLiteral("大连商品交易所")},
                      {QStringLiteral("CZCE"), QStringLiteral("郑州商品交易所")},
                      {QStringLiteral("CFFEX"), QStringLiteral("中国金融期货交易所")},
                      {QStringLiteral("INE"), QStringLiteral("上海国际能源交易中心")},
                      {QStringLiteral("GFEX"), QStringLiteral("广州期货交易所")}};
    SimProduct rb;
    rb.exchangeId = QStringLiteral("SHFE");
    rb.productId = QStringLiteral("rb");
    rb.productName = QStringLiteral("螺纹钢");
    rb.priceDecimals = 0;
    rb.priceTick = 1.0f;
    rb.sections = {{900, 1015, 0, 0}, {1030, 1130, 0, 0}, {1330, 1500, 0, 0}, {2100, 2300, 0, 0}};
    data.products = {rb};
    const SimInstrument rb2505{QStringLiteral("SHFE"), QStringLiteral("rb"), QStringLiteral("rb2505"),
                               QStringLiteral("螺纹钢2505"), 10};
    data.instruments = {rb2505};
    data.instrumentsEx = {SimInstrumentEx{rb2505, 0, 0, 0}};
    data.mainInstruments = {rb2505};
    data.nightInstruments = {rb2505};
    return data;
}

// A script replaces the command's earlier one. Its parts work in two places: answer() applies the
// reply changes, while a fault is handed to the frame server.
void QuoteServer::setScript(quint8 command, const QuoteReplyScript &script)
{
    m_scripts.insert(command, script);
    if (script.fault != Fault::None)
        m_frames.setFault(script.fault, command, script.faultDelayMs);
}

void QuoteServer::clearScript(quint8 command)
{
    // The script is looked at before it is removed, to learn whether it had set a fault. Removing
    // one without a fault leaves the frame server alone, so a fault set for another command stays.
    const auto found = m_scripts.constFind(command);
    if (found != m_scripts.constEnd() && found->fault != Fault::None)
        m_frames.clearFault();
    m_scripts.remove(command);
}

void QuoteServer::clearScripts()
{
    m_scripts.clear();
    m_frames.clearFault();
}

// The session is found by the id in the request, not by the connection, so a request may arrive on
// a different connection than the session's long one.
QuoteRequestContext QuoteServer::context(FrameConnection *connection, const RequestFrame &request) const
{
    QuoteRequestContext context;
    context.sessionId = request.sessionId;
    context.sessionKnown = m_sessions.contains(request.sessionId);
    context.connection = connection;
    return context;
}

// The refusal is error 1 with an empty body. It goes through answer(), so a script for the command
// applies here too, and requestDecoded is not emitted.
void QuoteServer::refuseMalformed(FrameConnection *connection, const RequestFrame &request)
{
    emit malformedRequest(request.commandId, request.sessionId);
    answer(connection, request.commandId, 1, QByteArray());
}

void QuoteServer::answer(FrameConnection *connection, quint8 command, qint8 errorID, const QByteArray &body)
{
    ReplyFrame frame;
    frame.opcode = command;
    frame.errorID = errorID;
    frame.body = body;
    int delayMs = 0;
    const auto found = m_scripts.constFind(command);
    if (found != m_scripts.constEnd()) {
        frame.headerFlag = found->headerFlag;
        // An error code counts as scripted when it is present, even as 0: that turns a refusal
        // into a success code and keeps the handler's body.
        if (found->errorID) {
            frame.errorID = *found->errorID;
            if (frame.errorID != 0)
                frame.body.clear();
        }
        // The scripted body comes after the clearing above, so a script with both an error code
        // and a body sends both.
        if (found->body)
            frame.body = *found->body;
        delayMs = found->delayMs;
    }
    // Without a delay the reply is sent before this returns. A delayed one can be overtaken by
    // replies to later requests.
    if (delayMs <= 0) {
        connection->send(frame);
        return;
    }
    // The connection may be deleted during the wait; the pointer is then null and the reply is
    // dropped. The frame is copied, so clearing the script meanwhile does not change it.
    QPointer<FrameConnection> target(connection);
    ++m_delayedPending;
    QTimer::singleShot(delayMs, this, [this, target, frame] {
        if (target)
            target->send(frame);
        // Counted down even when the connection is gone, or the number of pending replies would
        // never return to 0.
        --m_delayedPending;
    });
}

void QuoteServer::onLogin(FrameConnection *connection, const RequestFrame &request)
{
    QuoteLoginRequest login;
    if (!decodeQuoteLogin(request.body, login)) {
        refuseMalformed(connection, request);
        return;
    }
    // The id is used up before the login is checked: if 7 is proposed and refused, the next
    // attempt is offered 8.
    const qint32 proposed = m_nextSessionId++;
    const LoginOutcome outcome = m_login(login, proposed);
    // Cleared as soon as the check has run, before any signal is emitted.
    login.password.clear();
    // The handler may choose another id than the proposed one, and the session is stored under the
    // id in its reply. An accepted login with id 0 creates no session.
    if (outcome.errorID == 0 && outcome.reply.sessionId != 0) {
        QuoteSession session;
        session.id = outcome.reply.sessionId;
        session.username = login.username;
        // Stored before loggedIn is emitted so that a slot can already find it. An existing
        // session with the same id is replaced, and its subscriptions go with it.
        m_sessions.insert(session.id, session);
        emit loggedIn(session.id);
    }
    emit requestDecoded(request.commandId, request.sessionId);
    // A login the handler refuses still carries the 10-byte reply body; only a scripted error
    // empties it.
    answer(connection, request.commandId, outcome.errorID, encodeQuoteLoginReply(outcome.reply));
}

void QuoteServer::onHeartbeat(FrameConnection *connection, const RequestFrame &request)
{
    const auto found = m_sessions.find(request.sessionId);
    if (found == m_sessions.end()) {
        // A heartbeat of a session this server never handed out (a restart in between): closing
        // the long connection makes the terminal log in again.
        emit malformedRequest(request.commandId, request.sessionId);
        connection->close();
        return;
    }
    // The latest connection to send a heartbeat takes over the session's pushes; the former one is
    // not closed here. The signal comes only on a change and after the binding, so a slot can push
    // at once.
    if (found->longConnection != connection) {
        found->longConnection = connection;
        emit longConnectionBound(request.sessionId);
    }
    emit requestDecoded(request.commandId, request.sessionId);
    answer(connection, request.commandId, 0, encodeHeartbeatReply(m_clock()));
}

void QuoteServer::onRegist(FrameConnection *connection, const RequestFrame &request)
{
    QuoteRegistRequest regist;
    if (!decodeQuoteRegist(request.body, regist)) {
        refuseMalformed(connection, request);
        return;
    }
    const qint8 errorID = m_regist(regist, context(connection, request));
    emit requestDecoded(request.commandId, request.sessionId);
    // Emitted after the handler has updated the session and before the reply is sent, so a slot
    // that pushes the first quote does so ahead of the reply. A refused request emits nothing.
    if (errorID == 0)
        emit subscriptionChanged(request.sessionId, regist.instrumentIds, int(regist.level()));
    answer(connection, request.commandId, errorID, QByteArray());
}

void QuoteServer::onFetch(FrameConnection *connection, const RequestFrame &request, bool backup)
{
    QStringList ids;
    if (!decodeFetchQuote(request.body, ids)) {
        refuseMalformed(connection, request);
        return;
    }
    // An unknown session is not refused here: the context tells the handler, which decides. The
    // reply has error code 0 even when no record was found, with a count of 0.
    const QList<SnapshotRecord> records = m_snapshot(ids, backup, context(connection, request));
    emit requestDecoded(request.commandId, request.sessionId);
    answer(connection, request.commandId, 0, encodeFetchQuoteReply(records, backup));
}

// The main and night lists use the plain instrument layout; only the source list differs.
QByteArray QuoteServer::encodeList(quint8 command) const
{
    switch (command) {
    case QuoteCommand::OptionList:
        return encodeOptionList(m_reference.options);
    case QuoteCommand::InstrumentExList:
        return encodeInstrumentExList(m_reference.instrumentsEx);
    case QuoteCommand::InstrumentList:
        return encodeInstrumentList(m_reference.instruments);
    case QuoteCommand::MainInstrumentList:
        return encodeInstrumentList(m_reference.mainInstruments);
    case QuoteCommand::NightInstrumentList:
        return encodeInstrumentList(m_reference.nightInstruments);
    case QuoteCommand::ExchangeList:
        return encodeExchangeList(m_reference.exchanges);
    case QuoteCommand::ProductList:
        return encodeProductList(m_reference.products);
    default:
        return QByteArray();
    }
}

void QuoteServer::onList(FrameConnection *connection, const RequestFrame &request)
{
    if (!decodeListRequest(request.commandId, request.body)) {
        refuseMalformed(connection, request);
        return;
    }
    // Each list is encoded at its first request and the bytes are reused. Whatever changes
    // m_reference has to empty this cache, or clients keep getting the old list.
    auto cached = m_encodedLists.find(request.commandId);
    if (cached == m_encodedLists.end())
        cached = m_encodedLists.insert(request.commandId, encodeList(request.commandId));
    // Copied before the signal, since a slot that changes the cache could invalidate the iterator.
    // The copy shares its data and costs little.
    const QByteArray body = *cached;
    emit requestDecoded(request.commandId, request.sessionId);
    answer(connection, request.commandId, 0, body);
}

// False means an unknown session, no heartbeat yet or a closed connection. True means the frame
// was handed to the connection, not that it arrived.
bool QuoteServer::push(qint32 sessionId, const ReplyFrame &frame)
{
    const auto found = m_sessions.constFind(sessionId);
    if (found == m_sessions.constEnd() || !found->longConnection || !found->longConnection->isOpen())
        return false;
    found->longConnection->send(frame);
    return true;
}

// Goes by session and ignores subscriptions. Two sessions bound to the same connection make it
// receive the frame twice.
int QuoteServer::pushToAll(const ReplyFrame &frame)
{
    int sent = 0;
    for (const QuoteSession &session : qAsConst(m_sessions)) {
        if (session.longConnection && session.longConnection->isOpen()) {
            session.longConnection->send(frame);
            ++sent;
        }
    }
    return sent;
}

namespace {
// Pushes do not pass through answer(), so reply scripts have no effect on them; the frame keeps
// its default error code and flag.
ReplyFrame pushFrame(quint8 opcode, const QByteArray &body)
{
    ReplyFrame frame;
    frame.opcode = opcode;
    frame.body = body;
    return frame;
}
} // namespace

ReplyFrame QuoteServer::quotePush(const FuturesQuotePush &push)
{
    return pushFrame(QuoteCommand::PushQuote, encodeFuturesQuotePush(push));
}

ReplyFrame QuoteServer::optionQuotePush(const DatedQuotePush &push)
{
    return pushFrame(QuoteCommand::PushOptionQuote, encodeDatedQuotePush(push));
}

// The body has the same layout as an option push, so the opcode is all that tells the receiver
// which kind it got.
ReplyFrame QuoteServer::combinationQuotePush(const DatedQuotePush &push)
{
    return pushFrame(QuoteCommand::PushCombinationQuote, encodeDatedQuotePush(push));
}

ReplyFrame QuoteServer::instrumentStatusPush(const StatusPush &push)
{
    return pushFrame(QuoteCommand::PushInstrumentStatus, encodeInstrumentStatusPush(push));
}

// Not interchangeable with instrumentStatusPush: each opcode is tied to its own way of writing the
// id.
ReplyFrame QuoteServer::combinationStatusPush(const StatusPush &push)
{
    return pushFrame(QuoteCommand::PushCombinationStatus, encodeCombinationStatusPush(push));
}

} // namespace sim
