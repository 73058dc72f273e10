/*
 * Turns trade request frames into typed requests, runs a replaceable handler for each and sends
 * back the encoded reply. A frame enters through a lambda registered in install(), is decoded
 * where it has fields to read, announced by requestDecoded and handled, and leaves through
 * answer(). A script can change the path in two places: its code overwrites the handler's result,
 * and answer() applies the hold, error byte, body and delay. A successful login adds an entry to
 * m_sessions, which later requests are matched against by session id and which pushes use to find
 * their connection. The entry goes when that connection closes.
 */
#include "sim/tradeserver.h"

#include <QDate>
#include <QDateTime>
#include <QTimer>

#include <utility>

namespace sim {

namespace {
// Answers to a request of a session the server does not know: the terminal's tables read -10 as
// "the server's login state is wrong".
constexpr qint32 unknownSession = -10;

// Fills reply with the refusal when the request's session is unknown; false when it is known.
template <typename Reply>
bool refuseUnknownSession(const TradeRequestContext &context, Reply &reply)
{
    if (context.sessionKnown)
        return false;
    reply.errorCode = unknownSession;
    reply.errorMessage = QStringLiteral("session not logged in");
    return true;
}
} // namespace

// The default handlers are set before the frame handlers are registered, so a frame cannot meet an
// empty handler.
TradeServer::TradeServer(FrameServer &frames, QObject *parent)
    : QObject(parent)
    , m_frames(frames)
{
    resetHandlers();
    install();
}

// The lambdas read m_clock when they run, not when they are made, so a clock set later is used
// without another reset. Scripts, sessions and stored account states are left as they are.
void TradeServer::resetHandlers()
{
    m_login = [this](const TradeLoginRequest &request, qint32 proposedSessionId) {
        TradeLoginReply reply;
        // Account and broker are trimmed for this test but the password is not, so a password of
        // blanks counts as given.
        if (request.accountName.trimmed().isEmpty() || request.password.isEmpty()
            || request.brokerId.trimmed().isEmpty()) {
            // A non-zero result keeps onLogin() from opening a session, so no session id has to be
            // set here.
            reply.loginResult = -1;
            return reply;
        }
        reply.loginResult = 0;
        reply.newSessionId = proposedSessionId;
        reply.lastSettlementDate = MarketClock::dayText(MarketClock::previousTradingDay(m_clock->tradingDay()));
        reply.lastSettlementTime = QStringLiteral("15:30:00");
        return reply;
    };
    // The generic first parameter lets one lambda serve four request types. The request itself is
    // not looked at: a known session gets 0, an unknown one -10.
    const auto accept = [](const auto &, const TradeRequestContext &context) {
        return context.sessionKnown ? 0 : unknownSession;
    };
    m_orderInsert = accept;
    m_orderAction = accept;
    m_closeAndBackhand = accept;
    m_conditionOrder = accept;
    m_marginRate = [](const MarginRateQuery &query, const TradeRequestContext &context) {
        MarginRateReply reply;
        if (refuseUnknownSession(context, reply))
            return reply;
        reply.instrumentId = query.instrumentId;
        reply.brokerId = context.session.brokerId;
        reply.investorId = context.session.accountName;
        // The query's number becomes an ASCII digit counted from '1': hedge 0 gives '1' (49) and
        // hedge 1 gives '2' (50).
        reply.hedgeFlag = static_cast<qint8>('1' + query.hedge);
        return reply;
    };
    m_commissionRate = [](const CommissionRateQuery &query, const TradeRequestContext &context) {
        CommissionRateReply reply;
        if (refuseUnknownSession(context, reply))
            return reply;
        reply.instrumentId = query.instrumentId;
        reply.brokerId = context.session.brokerId;
        reply.investorId = context.session.accountName;
        return reply;
    };
    m_settlementConfirm = [this](const TradeRequestContext &context) {
        SettlementConfirmReply reply;
        if (refuseUnknownSession(context, reply))
            return reply;
        reply.brokerId = context.session.brokerId;
        reply.investorId = context.session.accountName;
        // The date is the clock's trading day while the time is its current time of day, so the
        // pair need not name one calendar moment.
        reply.confirmDate = tradingDayText();
        reply.confirmTime = m_clock->now().time().toString(QStringLiteral("hh:mm:ss"));
        return reply;
    };
    m_settlementInfo = [this](const SettlementInfoQuery &query, const TradeRequestContext &context) {
        SettlementInfoReply reply;
        if (refuseUnknownSession(context, reply))
            return reply;
        const QString day = query.tradeDay.isEmpty() ? tradingDayText() : query.tradeDay;
        reply.infoText1 = day;
        // The three-argument arg() fills the places in one pass, so a "%2" inside an account name
        // is kept as text and not replaced.
        reply.content = QStringLiteral("结算单\n投资者: %1\n经纪公司: %2\n日期: %3\n")
                            .arg(context.session.accountName, context.session.brokerId, day);
        return reply;
    };
    // An unknown session gets no pushes and no error from here; onTradeInit() gives it the same
    // empty reply as a known one.
    m_tradeInit = [this](const TradeRequestContext &context) {
        if (context.sessionKnown)
            pushAccountState(context.sessionId, accountState(context.session.accountName));
    };
}

// The lambdas name the handler members and look them up on each call, so a handler replaced later
// takes effect with the next request and nothing has to be registered again.
void TradeServer::install()
{
    // The login body carries the password: the frame server keeps no copy of it.
    m_frames.setBodyRedacted(tradecmd::login);
    m_frames.setHandler(tradecmd::login, [this](FrameConnection *c, const RequestFrame &r) { onLogin(c, r); });
    m_frames.setHandler(tradecmd::heartbeat,
                        [this](FrameConnection *c, const RequestFrame &r) { onHeartbeat(c, r); });
    m_frames.setHandler(tradecmd::tradeInit,
                        [this](FrameConnection *c, const RequestFrame &r) { onTradeInit(c, r); });
    m_frames.setHandler(tradecmd::orderInsert, [this](FrameConnection *c, const RequestFrame &r) {
        onResult<OrderInsertRequest>(c, r, &decodeOrderInsert, m_orderInsert);
    });
    m_frames.setHandler(tradecmd::orderAction, [this](FrameConnection *c, const RequestFrame &r) {
        onResult<OrderActionRequest>(c, r, &decodeOrderAction, m_orderAction);
    });
    m_frames.setHandler(tradecmd::closeAndBackhand, [this](FrameConnection *c, const RequestFrame &r) {
        onResult<CloseAndBackhandRequest>(c, r, &decodeCloseAndBackhand, m_closeAndBackhand);
    });
    m_frames.setHandler(tradecmd::conditionOrder, [this](FrameConnection *c, const RequestFrame &r) {
        onResult<ConditionOrderRequest>(c, r, &decodeConditionOrder, m_conditionOrder);
    });
    m_frames.setHandler(tradecmd::marginRate, [this](FrameConnection *c, const RequestFrame &r) {
        onRecord<MarginRateQuery, MarginRateReply>(c, r, &decodeMarginRateQuery, m_marginRate,
                                                   &encodeMarginRateReply);
    });
    m_frames.setHandler(tradecmd::commissionRate, [this](FrameConnection *c, const RequestFrame &r) {
        onRecord<CommissionRateQuery, CommissionRateReply>(c, r, &decodeCommissionRateQuery,
                                                           m_commissionRate, &encodeCommissionRateReply);
    });
    m_frames.setHandler(tradecmd::settlementInfo, [this](FrameConnection *c, const RequestFrame &r) {
        onRecord<SettlementInfoQuery, SettlementInfoReply>(c, r, &decodeSettlementInfoQuery,
                                                           m_settlementInfo, &encodeSettlementInfoReply);
    });
    // The request body is not decoded, so this command cannot be refused as malformed. Otherwise
    // it takes the steps of onRecord(), written out here because the handler has no query
    // argument.
    m_frames.setHandler(tradecmd::settlementConfirm, [this](FrameConnection *c, const RequestFrame &r) {
        emit requestDecoded(r.commandId, r.sessionId);
        SettlementConfirmReply reply = m_settlementConfirm(context(c, r));
        if (const TradeReplyScript *s = script(r.commandId); s && s->code)
            reply.errorCode = *s->code;
        answer(c, r.commandId, encodeSettlementConfirmReply(reply));
    });
}

// The handlers given to these setters must be callable, because they are invoked without a test.
// Only the trade initialisation handler may be empty, which turns its work off.
void TradeServer::setLoginHandler(LoginHandler handler) { m_login = std::move(handler); }
void TradeServer::setOrderInsertHandler(ResultHandler<OrderInsertRequest> handler) { m_orderInsert = std::move(handler); }
void TradeServer::setOrderActionHandler(ResultHandler<OrderActionRequest> handler) { m_orderAction = std::move(handler); }
void TradeServer::setCloseAndBackhandHandler(ResultHandler<CloseAndBackhandRequest> handler) { m_closeAndBackhand = std::move(handler); }
void TradeServer::setConditionOrderHandler(ResultHandler<ConditionOrderRequest> handler) { m_conditionOrder = std::move(handler); }
void TradeServer::setMarginRateHandler(MarginRateHandler handler) { m_marginRate = std::move(handler); }
void TradeServer::setCommissionRateHandler(CommissionRateHandler handler) { m_commissionRate = std::move(handler); }
void TradeServer::setSettlementConfirmHandler(SettlementConfirmHandler handler) { m_settlementConfirm = std::move(handler); }
void TradeServer::setSettlementInfoHandler(SettlementInfoHandler handler) { m_settlementInfo = std::move(handler); }
void TradeServer::setTradeInitHandler(TradeInitHandler handler) { m_tradeInit = std::move(handler); }

// The new script replaces the command's earlier one as a whole; fields are not merged. The fault
// is handed to the frame server at once, while the other fields are read when a request is
// answered.
void TradeServer::setScript(quint8 command, const TradeReplyScript &script)
{
    m_scripts.insert(command, script);
    if (script.fault != Fault::None)
        m_frames.setFault(script.fault, command, script.faultDelayMs);
}

void TradeServer::clearScript(quint8 command)
{
    const auto it = m_scripts.constFind(command);
    if (it == m_scripts.constEnd())
        return;
    // The frame server's fault is cleared only while it still matches this script's, so a fault
    // set since for another command survives. The test reads the script through the iterator and
    // so has to come before the erase.
    if (it->fault != Fault::None && m_frames.faultFor(command) == it->fault)
        m_frames.clearFault();
    m_scripts.erase(it);
}

void TradeServer::clearScripts()
{
    // The keys are copied first because clearScript() erases from m_scripts, which would
    // invalidate an iterator over the hash itself.
    const QList<quint8> commands = m_scripts.keys();
    for (quint8 command : commands)
        clearScript(command);
}

int TradeServer::closeUnanswered()
{
    int closed = 0;
    // The list is emptied before the first close(), so code that runs in response to a close finds
    // no held answers. An entry whose connection has been destroyed reads as null and is skipped
    // and not counted.
    for (const QPointer<FrameConnection> &connection : std::exchange(m_unanswered, {})) {
        if (connection && connection->isOpen()) {
            connection->close();
            ++closed;
        }
    }
    return closed;
}

// The pointer leads into m_scripts and is good only until that hash changes. Callers therefore
// look the script up after the handler has run, since a handler may set or clear scripts.
const TradeReplyScript *TradeServer::script(quint8 command) const
{
    const auto it = m_scripts.constFind(command);
    return it == m_scripts.constEnd() ? nullptr : &*it;
}

// The session is matched by the id in the request alone. The context's connection is the one the
// request came on, whereas session.connection is the one the login came on, and the two can
// differ. The session is a copy, so it stays usable when the stored entry is dropped.
TradeRequestContext TradeServer::context(FrameConnection *connection, const RequestFrame &request) const
{
    TradeRequestContext context;
    context.sessionId = request.sessionId;
    context.connection = connection;
    const auto it = m_sessions.constFind(request.sessionId);
    if (it != m_sessions.constEnd()) {
        context.sessionKnown = true;
        context.session = *it;
    }
    return context;
}

void TradeServer::refuseMalformed(FrameConnection *connection, const RequestFrame &request)
{
    // A body shorter than its fields has no sensible answer; the terminal sees the connection end.
    qWarning("sim: trade command %u with a short body (%d bytes), closing", request.commandId,
             int(request.body.size()));
    // Emitted before the close, so the session's entry is still there for slots that run directly.
    emit malformedRequest(request.commandId, request.sessionId);
    connection->close();
}

// A hold wins over all other script fields. A script body wins over errorID, and a non-zero
// errorID without a body empties the reply: errorID 5 alone sends no body, errorID 5 with a body
// sends both. The script's code is not applied here, since callers have already encoded it into
// the body, so a script body hides it.
void TradeServer::answer(FrameConnection *connection, quint8 command, const QByteArray &body)
{
    ReplyFrame frame;
    frame.opcode = command;
    frame.body = body;
    int delayMs = 0;
    if (const TradeReplyScript *s = script(command)) {
        if (s->holdAnswer) {
            // Held as a guarded pointer, because the connection may be destroyed before
            // closeUnanswered() runs.
            m_unanswered.append(connection);
            return;
        }
        frame.errorID = s->errorID;
        if (s->body)
            frame.body = *s->body;
        else if (s->errorID != 0)
            frame.body.clear();
        delayMs = s->delayMs;
    }
    if (delayMs <= 0) {
        connection->send(frame);
        return;
    }
    // With the connection as context object, Qt drops the call if the connection is destroyed
    // first, so the raw pointer is not used afterwards. The frame is captured by value because the
    // local one is gone by then. A reply to a later request can overtake this one.
    QTimer::singleShot(delayMs, connection, [connection, frame] { connection->send(frame); });
}

void TradeServer::onLogin(FrameConnection *connection, const RequestFrame &request)
{
    TradeLoginRequest login;
    if (!decodeLogin(request.body, login)) {
        refuseMalformed(connection, request);
        return;
    }
    emit requestDecoded(request.commandId, request.sessionId);
    // This id is only an offer: the counter moves on further down, once a session is opened, so a
    // refused login uses up no id.
    const qint32 proposed = m_nextSessionId;
    TradeLoginReply reply = m_login(login, proposed);
    if (const TradeReplyScript *s = script(request.commandId); s && s->code) {
        // The script's code must agree with the session id. A non-zero code removes the id, so no
        // session opens; code 0 turns a refusal that carries id 0 into a success under the
        // proposed id, such as 1001.
        reply.loginResult = *s->code;
        if (reply.loginResult != 0)
            reply.newSessionId = 0;
        else if (reply.newSessionId == 0)
            reply.newSessionId = proposed;
    }
    qInfo("sim: %s result %d session %d", qPrintable(login.describe()), reply.loginResult,
          reply.newSessionId);
    const TradeReplyScript *s = script(request.commandId);
    // A script body or error byte takes the place of the encoded reply, so the terminal would not
    // learn the new id and no session is opened. A held or delayed answer does not count as
    // replaced, and its session opens now.
    const bool replaced = s && (s->body || s->errorID != 0);
    if (reply.loginResult == 0 && reply.newSessionId != 0 && !replaced) {
        // Keeps later proposals above ids chosen by a handler: after 2000 the next is 2001, while
        // a returned 900 leaves the counter at 1001.
        if (reply.newSessionId >= m_nextSessionId)
            m_nextSessionId = reply.newSessionId + 1;
        TradeSession session;
        session.id = reply.newSessionId;
        session.accountName = login.accountName;
        session.brokerId = login.brokerId;
        session.connection = connection;
        m_sessions.insert(session.id, session);
        // One watch per connection, however often it logs in.
        if (!connection->state().contains(QStringLiteral("trade.sessionWatch"))) {
            connection->state().insert(QStringLiteral("trade.sessionWatch"), true);
            // The server is the receiver, so the link ends with it. The captured pointer is used
            // only while that same connection emits the signal.
            connect(connection, &FrameConnection::closed, this,
                    [this, connection] { dropSessionsOf(connection); });
        }
        // The session is already stored, so a slot can push to it, but the login reply is not yet
        // sent: such a push is written first.
        emit loggedIn(session.id, session.accountName);
    }
    answer(connection, request.commandId, encodeLoginReply(reply));
}

void TradeServer::dropSessionsOf(FrameConnection *connection)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        // Entries whose connection has already been destroyed go in the same sweep. erase()
        // returns the next entry, so the iterator advances by hand only when nothing was removed.
        if (it->connection == connection || it->connection.isNull())
            it = m_sessions.erase(it);
        else
            ++it;
    }
}

// Neither the session nor the body is checked, so a heartbeat with an unknown session id is
// answered like any other.
void TradeServer::onHeartbeat(FrameConnection *connection, const RequestFrame &request)
{
    emit requestDecoded(request.commandId, request.sessionId);
    answer(connection, request.commandId, QByteArray());
}

// The reply is handed to answer() before the handler runs, so without a delay script the empty
// reply precedes the handler's pushes. The body is ignored.
void TradeServer::onTradeInit(FrameConnection *connection, const RequestFrame &request)
{
    emit requestDecoded(request.commandId, request.sessionId);
    const TradeRequestContext ctx = context(connection, request);
    answer(connection, request.commandId, QByteArray());
    if (m_tradeInit)
        m_tradeInit(ctx);
}

// A body that fails to decode ends here, with no requestDecoded and no handler call. The handler
// runs even when the script dictates the code, so its effects, such as a booked order, happen
// while the terminal is told the scripted result.
template <typename Request>
void TradeServer::onResult(FrameConnection *connection, const RequestFrame &request,
                           bool (*decode)(const QByteArray &, Request &),
                           const ResultHandler<Request> &handler)
{
    Request decoded;
    if (!decode(request.body, decoded)) {
        refuseMalformed(connection, request);
        return;
    }
    emit requestDecoded(request.commandId, request.sessionId);
    qint32 result = handler(decoded, context(connection, request));
    if (const TradeReplyScript *s = script(request.commandId); s && s->code)
        result = *s->code;
    answer(connection, request.commandId, encodeResultReply(result));
}

// Works like onResult() for replies that are whole records. A scripted code changes only
// errorCode; the other fields stay as the handler filled them.
template <typename Request, typename Reply>
void TradeServer::onRecord(FrameConnection *connection, const RequestFrame &request,
                           bool (*decode)(const QByteArray &, Request &),
                           const std::function<Reply(const Request &, const TradeRequestContext &)> &handler,
                           QByteArray (*encode)(const Reply &))
{
    Request decoded;
    if (!decode(request.body, decoded)) {
        refuseMalformed(connection, request);
        return;
    }
    emit requestDecoded(request.commandId, request.sessionId);
    Reply reply = handler(decoded, context(connection, request));
    if (const TradeReplyScript *s = script(request.commandId); s && s->code)
        reply.errorCode = *s->code;
    answer(connection, request.commandId, encode(reply));
}

// Only stores the state, replacing the account's earlier one. Nothing is pushed until a trade
// initialisation or a direct pushAccountState().
void TradeServer::setAccountState(const QString &accountName, const TradeAccountState &state)
{
    m_accountStates.insert(accountName, state);
}

TradeAccountState TradeServer::accountState(const QString &accountName) const
{
    const auto it = m_accountStates.constFind(accountName);
    if (it != m_accountStates.cend())
        return it.value();
    TradeAccountState state = defaultAccountState();
    // The static default takes its day from a clock of its own, so the day of the server's clock
    // is put in its place. A stored state is returned with the day it was given.
    state.funds.tradingDay = tradingDayText();
    return state;
}

TradeAccountState TradeServer::defaultAccountState()
{
    TradeAccountState state;
    SimStatusItem open;
    open.kind = 1;
    open.value = 2;
    SimStatusItem close;
    close.kind = 2;
    close.value = 2;
    SimStatusItem warning;
    warning.kind = 3;
    warning.value = 0;
    state.status = {open, close, warning};
    // A static function has no m_clock to ask, so a fresh MarketClock supplies the day.
    state.funds.tradingDay = MarketClock::dayText(MarketClock().tradingDay());
    return state;
}

// The pushes go out in this order and the chain stops at the first that fails. False can therefore
// mean that some lists were already sent: if the third push fails, two have gone and the last two
// are not tried.
bool TradeServer::pushAccountState(qint32 sessionId, const TradeAccountState &state)
{
    return push(sessionId, pushAccountStatus(m_clock->nowMSecs(), 1, state.status))
        && push(sessionId, pushTradingAccount(state.funds))
        && push(sessionId, pushPositionList(state.positions))
        && push(sessionId, pushOrderList(state.orders))
        && push(sessionId, pushTradeList(state.trades));
}

// True means the frame was handed to the connection, not that the terminal received it.
bool TradeServer::push(qint32 sessionId, const ReplyFrame &frame)
{
    const auto it = m_sessions.constFind(sessionId);
    if (it == m_sessions.constEnd() || !it->connection || !it->connection->isOpen())
        return false;
    it->connection->send(frame);
    return true;
}

bool TradeServer::pushTogether(qint32 sessionId, const QList<ReplyFrame> &frames)
{
    // All frames are checked before anything is written, so a caller that gets false can send the
    // same list through push() without duplicates. Fault::Refuse does not stop the batch.
    for (const ReplyFrame &frame : frames) {
        const Fault fault = m_frames.faultFor(frame.opcode);
        if (fault != Fault::None && fault != Fault::Refuse)
            return false;
    }
    const auto it = m_sessions.constFind(sessionId);
    if (it == m_sessions.constEnd() || !it->connection || !it->connection->isOpen())
        return false;
    it->connection->sendBatch(frames);
    return true;
}

// An unknown id gives a default session, recognisable by its id of 0 and null connection.
TradeSession TradeServer::session(qint32 sessionId) const
{
    return m_sessions.value(sessionId);
}

// The order is that of the hash and so is arbitrary; sort by id where order matters.
QList<TradeSession> TradeServer::sessions() const
{
    return m_sessions.values();
}

// The highest id counts as the newest: with 1001 and 1004 open, the result is 1004. This relies on
// ids that rise from login to login, as the proposed ones do.
qint32 TradeServer::sessionOf(const QString &accountName) const
{
    qint32 newest = 0;
    for (const TradeSession &session : m_sessions) {
        if (session.accountName == accountName && session.id > newest)
            newest = session.id;
    }
    return newest;
}

} // namespace sim
