#pragma once

#include "sim/frameserver.h"
#include "sim/marketclock.h"
#include "sim/trademessages.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace sim {

// One logged-in account: the session id the login handed out and the long connection it came on,
// where the account's pushes go. No password is kept.
struct TradeSession
{
    qint32 id = 0;
    QString accountName;
    QString brokerId;
    QPointer<FrameConnection> connection;
};

// What a handler knows about the request it answers.
struct TradeRequestContext
{
    qint32 sessionId = 0;
    bool sessionKnown = false;
    TradeSession session;
    FrameConnection *connection = nullptr;
};

// Overrides how one command is answered, for tests of the terminal's handling of odd replies.
struct TradeReplyScript
{
    std::optional<qint32> code; // result, loginResult or the record's errorCode
    qint8 errorID = 0;          // header byte; non-zero sends an empty body unless body is set
    std::optional<QByteArray> body;
    int delayMs = 0;
    Fault fault = Fault::None;  // applied through the frame server, which holds one fault at a time
    int faultDelayMs = 0;
    // The handler runs (an order is booked and pushed) but its answer is not written: the
    // connection stays open, unanswered, until closeUnanswered(). A frame server fault would take
    // the pushes of the same opcode too (an order push 'F' is the insert's 70).
    bool holdAnswer = false;
};

// The account state pushed after a trade initialisation: the lists '1' to '5'.
struct TradeAccountState
{
    QList<SimStatusItem> status;
    SimFunds funds;
    QList<SimPosition> positions;
    QList<SimOrder> orders;
    QList<SimTrade> trades;
};

// The trade server's message layer on a frame server of the trade kind: decodes the login and
// every request, answers each with its reply layout through a replaceable handler, and pushes on
// the long connection of a session. Trading behaviour (accounts, matching) is built on the
// handlers; the defaults accept every well-formed request of a known session.
class TradeServer : public QObject
{
    Q_OBJECT
public:
    explicit TradeServer(FrameServer &frames, QObject *parent = nullptr);

    // The market clock the server's dates and times come from; its own follows the machine's.
    void setMarketClock(std::shared_ptr<MarketClock> clock) { m_clock = std::move(clock); }
    const std::shared_ptr<MarketClock> &marketClock() const { return m_clock; }

    using LoginHandler =
        std::function<TradeLoginReply(const TradeLoginRequest &request, qint32 proposedSessionId)>;
    template <typename Request>
    using ResultHandler = std::function<qint32(const Request &, const TradeRequestContext &)>;
    using MarginRateHandler =
        std::function<MarginRateReply(const MarginRateQuery &, const TradeRequestContext &)>;
    using CommissionRateHandler =
        std::function<CommissionRateReply(const CommissionRateQuery &, const TradeRequestContext &)>;
    using SettlementConfirmHandler = std::function<SettlementConfirmReply(const TradeRequestContext &)>;
    using SettlementInfoHandler =
        std::function<SettlementInfoReply(const SettlementInfoQuery &, const TradeRequestContext &)>;
    // Runs after the (empty) reply has been sent.
    using TradeInitHandler = std::function<void(const TradeRequestContext &)>;

    void setLoginHandler(LoginHandler handler);
    void setOrderInsertHandler(ResultHandler<OrderInsertRequest> handler);
    void setOrderActionHandler(ResultHandler<OrderActionRequest> handler);
    void setCloseAndBackhandHandler(ResultHandler<CloseAndBackhandRequest> handler);
    void setConditionOrderHandler(ResultHandler<ConditionOrderRequest> handler);
    void setMarginRateHandler(MarginRateHandler handler);
    void setCommissionRateHandler(CommissionRateHandler handler);
    void setSettlementConfirmHandler(SettlementConfirmHandler handler);
    void setSettlementInfoHandler(SettlementInfoHandler handler);
    void setTradeInitHandler(TradeInitHandler handler);
    // Back to the built-in behaviour of every command.
    void resetHandlers();

    void setScript(quint8 command, const TradeReplyScript &script);
    void clearScript(quint8 command);
    void clearScripts();
    // Closes the connections whose answers a script held, as a network that fails after the server
    // handled the request: each request ends without an answer. Returns how many were still open.
    int closeUnanswered();

    // The state the default trade-initialisation handler pushes for an account.
    void setAccountState(const QString &accountName, const TradeAccountState &state);
    TradeAccountState accountState(const QString &accountName) const;
    static TradeAccountState defaultAccountState();
    // Pushes '1' to '5' for the state to the session's long connection.
    bool pushAccountState(qint32 sessionId, const TradeAccountState &state);

    // Sends a push to the session's long connection; false when it has none open.
    bool push(qint32 sessionId, const ReplyFrame &frame);
    // Sends pushes to the session's long connection in one write; false (nothing sent) when it has
    // none open or a fault would shape one of them, which push() applies frame by frame.
    bool pushTogether(qint32 sessionId, const QList<ReplyFrame> &frames);
    TradeSession session(qint32 sessionId) const;
    QList<TradeSession> sessions() const;
    // The newest session of an account, 0 when it has none.
    qint32 sessionOf(const QString &accountName) const;

    FrameServer &frames() { return m_frames; }

signals:
    void loggedIn(qint32 sessionId, const QString &accountName);
    void requestDecoded(quint8 command, qint32 sessionId);
    void malformedRequest(quint8 command, qint32 sessionId);

private:
    QString tradingDayText() const { return MarketClock::dayText(m_clock->tradingDay()); }
    void install();
    void onLogin(FrameConnection *connection, const RequestFrame &request);
    void onHeartbeat(FrameConnection *connection, const RequestFrame &request);
    void onTradeInit(FrameConnection *connection, const RequestFrame &request);
    template <typename Request>
    void onResult(FrameConnection *connection, const RequestFrame &request,
                  bool (*decode)(const QByteArray &, Request &), const ResultHandler<Request> &handler);
    template <typename Request, typename Reply>
    void onRecord(FrameConnection *connection, const RequestFrame &request,
                  bool (*decode)(const QByteArray &, Request &),
                  const std::function<Reply(const Request &, const TradeRequestContext &)> &handler,
                  QByteArray (*encode)(const Reply &));

    TradeRequestContext context(FrameConnection *connection, const RequestFrame &request) const;
    void refuseMalformed(FrameConnection *connection, const RequestFrame &request);
    // Sends the reply to a request, applying the command's script (errorID, body, delay).
    void answer(FrameConnection *connection, quint8 command, const QByteArray &body);
    const TradeReplyScript *script(quint8 command) const;
    void dropSessionsOf(FrameConnection *connection);

    FrameServer &m_frames;
    std::shared_ptr<MarketClock> m_clock = std::make_shared<MarketClock>();
    LoginHandler m_login;
    ResultHandler<OrderInsertRequest> m_orderInsert;
    ResultHandler<OrderActionRequest> m_orderAction;
    ResultHandler<CloseAndBackhandRequest> m_closeAndBackhand;
    ResultHandler<ConditionOrderRequest> m_conditionOrder;
    MarginRateHandler m_marginRate;
    CommissionRateHandler m_commissionRate;
    SettlementConfirmHandler m_settlementConfirm;
    SettlementInfoHandler m_settlementInfo;
    TradeInitHandler m_tradeInit;
    QHash<quint8, TradeReplyScript> m_scripts;
    QList<QPointer<FrameConnection>> m_unanswered; // answers a script holds
    QHash<qint32, TradeSession> m_sessions;
    QHash<QString, TradeAccountState> m_accountStates;
    qint32 m_nextSessionId = 1001;
};

} // namespace sim
