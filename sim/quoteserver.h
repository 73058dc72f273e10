#pragma once

#include <atomic>

#include "sim/frameserver.h"
#include "sim/quotemessages.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace sim {

// One quote login: the session id it handed out and, once a heartbeat came with that id, the long
// connection where the session's pushes go. Subscriptions map an instrument id to its level.
struct QuoteSession
{
    qint32 id = 0;
    QString username;
    QPointer<FrameConnection> longConnection;
    QHash<QString, QuoteRegistRequest::Level> subscriptions;
};

// What a handler knows about the request it answers.
struct QuoteRequestContext
{
    qint32 sessionId = 0;
    bool sessionKnown = false;
    FrameConnection *connection = nullptr;
};

// Overrides how one command is answered, for tests of the terminal's handling of odd replies.
struct QuoteReplyScript
{
    std::optional<qint8> errorID;   // non-zero sends an empty body unless body is set
    std::optional<QByteArray> body;
    qint8 headerFlag = 0;
    int delayMs = 0;
    Fault fault = Fault::None;      // applied through the frame server, which holds one fault at a time
    int faultDelayMs = 0;
};

// The reference lists the server answers 105 to 109, 129 and 130 with.
struct QuoteReferenceData
{
    QList<SimExchange> exchanges;
    QList<SimProduct> products;
    QList<SimInstrument> instruments;       // 107
    QList<SimInstrumentEx> instrumentsEx;   // 106
    QList<SimInstrument> mainInstruments;   // 108
    QList<SimInstrument> nightInstruments;  // 109
    QList<SimOption> options;               // 105
};

// The quote server's message layer on a frame server of the quote kind: decodes the login, the
// heartbeat, the subscriptions, the snapshots and the reference-list requests, answers each with
// its reply layout through a replaceable handler, and pushes quotes and states on the long
// connection of a session. Market behaviour (fixture, price model) is built on the handlers; the
// defaults accept the configured credentials and every well-formed request of a known session.
class QuoteServer : public QObject
{
    Q_OBJECT
public:
    explicit QuoteServer(FrameServer &frames, QObject *parent = nullptr);

    struct LoginOutcome
    {
        qint8 errorID = 0;
        QuoteLoginReply reply;
    };
    // The password in the request lives only for the call.
    using LoginHandler = std::function<LoginOutcome(const QuoteLoginRequest &, qint32 proposedSessionId)>;
    using ClockProvider = std::function<QuoteServerClock()>;
    // Returns the reply's errorID; the default records the subscription levels of the session.
    using RegistHandler = std::function<qint8(const QuoteRegistRequest &, const QuoteRequestContext &)>;
    using SnapshotHandler = std::function<QList<SnapshotRecord>(const QStringList &ids, bool backup,
                                                                const QuoteRequestContext &)>;

    void setLoginHandler(LoginHandler handler);
    void setClockProvider(ClockProvider provider);
    void setRegistHandler(RegistHandler handler);
    void setSnapshotHandler(SnapshotHandler handler);
    // Back to the built-in behaviour of every command.
    void resetHandlers();

    // The credentials the default login accepts ("KQW"/"KQW").
    void setCredentials(const QString &username, const QString &password);
    // The port the login reply names for the long connection; 0: the server's own port.
    void setLongConnectionPort(quint16 port) { m_longConnectionPort = port; }

    void setReferenceData(const QuoteReferenceData &data)
    {
        m_reference = data;
        m_encodedLists.clear();
    }
    const QuoteReferenceData &referenceData() const { return m_reference; }
    static QuoteReferenceData defaultReferenceData();
    // The records the default snapshot handler answers with, by instrument id.
    void setSnapshot(const SnapshotRecord &record) { m_snapshots.insert(record.instrumentCode, record); }
    void clearSnapshots() { m_snapshots.clear(); }

    void setScript(quint8 command, const QuoteReplyScript &script);
    void clearScript(quint8 command);
    void clearScripts();
    // Replies a script's delay holds back that have not left yet.
    int delayedRepliesPending() const { return m_delayedPending; }

    // Sends a push to the session's long connection; false when it has none open.
    bool push(qint32 sessionId, const ReplyFrame &frame);
    // Sends a push to every open long connection; returns how many got it.
    int pushToAll(const ReplyFrame &frame);
    static ReplyFrame quotePush(const FuturesQuotePush &push);
    static ReplyFrame optionQuotePush(const DatedQuotePush &push);
    static ReplyFrame combinationQuotePush(const DatedQuotePush &push);
    static ReplyFrame instrumentStatusPush(const StatusPush &push);
    static ReplyFrame combinationStatusPush(const StatusPush &push);

    QuoteSession session(qint32 sessionId) const { return m_sessions.value(sessionId); }
    QList<QuoteSession> sessions() const { return m_sessions.values(); }

    FrameServer &frames() { return m_frames; }

signals:
    void loggedIn(qint32 sessionId);
    void longConnectionBound(qint32 sessionId);
    void subscriptionChanged(qint32 sessionId, const QStringList &instrumentIds, int level);
    void requestDecoded(quint8 command, qint32 sessionId);
    void malformedRequest(quint8 command, qint32 sessionId);

private:
    std::atomic<int> m_delayedPending{0};

    void install();
    void onLogin(FrameConnection *connection, const RequestFrame &request);
    void onHeartbeat(FrameConnection *connection, const RequestFrame &request);
    void onRegist(FrameConnection *connection, const RequestFrame &request);
    void onFetch(FrameConnection *connection, const RequestFrame &request, bool backup);
    void onList(FrameConnection *connection, const RequestFrame &request);
    QByteArray encodeList(quint8 command) const;

    QuoteRequestContext context(FrameConnection *connection, const RequestFrame &request) const;
    void refuseMalformed(FrameConnection *connection, const RequestFrame &request);
    // Sends the reply to a request, applying the command's script (errorID, body, delay).
    void answer(FrameConnection *connection, quint8 command, qint8 errorID, const QByteArray &body);

    FrameServer &m_frames;
    LoginHandler m_login;
    ClockProvider m_clock;
    RegistHandler m_regist;
    SnapshotHandler m_snapshot;
    QString m_username;
    QString m_password;
    quint16 m_longConnectionPort = 0;
    QuoteReferenceData m_reference;
    // The list bodies as encoded from m_reference, by command: a real server keeps its fixed lists
    // encoded instead of writing megabytes again for every request.
    QHash<quint8, QByteArray> m_encodedLists;
    QHash<QString, SnapshotRecord> m_snapshots;
    QHash<quint8, QuoteReplyScript> m_scripts;
    QHash<qint32, QuoteSession> m_sessions;
    qint32 m_nextSessionId = 501;
};

} // namespace sim
