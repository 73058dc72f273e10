#pragma once

#include "message/quote/mrvquoteserverstatusmodel.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvoptioninstrumentmodel.h"
#include "quote/mrvquoteidindex.h"
#include "quote/mrvquoteregisttype.h"
#include "quote/publishedvalue.h"
#include "quote/pushoptionregistdata.h"
#include "quote/pushregistdata.h"
#include "quote/registmarks.h"
#include "util/mrvheartbeatwatch.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

class MRVInstrumentQuoteDataCollector;
class MRVOptionQuoteDataCollector;
class MRVQuoteMessageBase;
class MRVQuoteCommandConnector;
class MRVQuotePushQuoteMessage;
class MRVQuotePushCombinationQuoteMessage;
class MRVQuotePushOptionQuoteMessage;
class QTcpSocket;
class QTimerEvent;

// The terminal's connection to the quote server: login over a command connection, the long
// connection with its heartbeats and pushes, the reference-list loading after each connection, and
// the two fixed registration tables through which subscriptions are counted and in which the latest
// quote of every instrument and option is held. Lives on a thread of its own; other threads call
// startQuote/stopQuote (queued), the registration and snapshot operations (on their own thread) and
// the read-only getters.
class MRVQuoteManager : public QObject
{
    Q_OBJECT
public:
    enum QuoteManagerStatus {
        QuoteManagerStatus_Stopped = 0,
        QuoteManagerStatus_LoginSent = 1,
        QuoteManagerStatus_LoginAccepted = 2,
        QuoteManagerStatus_LoginFailed = 3,
        QuoteManagerStatus_LongConnecting = 4,
        QuoteManagerStatus_LongConnected = 5,
        QuoteManagerStatus_LongDisconnected = 6,
        QuoteManagerStatus_LongConnectionError = 7,
    };

    using Callback = std::function<void(MRVQuoteMessageBase *)>;
    // Receives the server clock of every heartbeat reply, on the quote thread (the automatic logout).
    using ServerStatusReceiver = std::function<void(const MRVQuoteServerStatusModel &)>;

    static constexpr int InstrumentCapacity = 5000;
    static constexpr int OptionCapacity = 25000;
    static constexpr int defaultHeartbeatIntervalMs = 10000;
    static constexpr int defaultPeriodCheckIntervalMs = 15000;
    static constexpr int defaultHeartbeatSilenceLimit = 3;

    // The one manager of the terminal, built on first use; null once released: nothing builds a
    // second one at the application's end (a unit thread would build it on a thread that ends).
    static MRVQuoteManager *getInstance();
    // The last step of the shut-down, after the local units and the cloud traders have ended:
    // stops the quote thread and deletes the manager. Also run at the application's end.
    static void releaseInstance();

    // Tests create their own managers; the terminal uses getInstance().
    explicit MRVQuoteManager(QObject *parent = nullptr);
    ~MRVQuoteManager() override;

    void init();
    void startQuote(QString host, int port);
    void stopQuote();
    QuoteManagerStatus getStatus() const { return QuoteManagerStatus(m_status.load()); }
    // True once the latest finished reference load completed all six lists.
    bool isInitFinished() const { return m_initFinished.load(); }
    int initCounter() const { return m_initCounter.load(); }
    // The session id of the last accepted login (0 before the first); every one-off quote request
    // is made with it. Any thread.
    qint32 getSessionId() const { return m_sessionId.load(); }
    // The quote command server the manager logs in to; one-off requests go there too. Any thread.
    QString getQuoteHost() const;
    int getQuotePort() const;
    // Stops the connection on the quote thread and ends that thread; the manager is then inert.
    void shutdown();

    // Intervals and the command time-out: the defaults of the protocol; tests shorten them.
    void setHeartbeatIntervalMs(int ms) { m_heartbeatIntervalMs = ms; }
    void setPeriodCheckIntervalMs(int ms) { m_periodCheckIntervalMs = ms; }
    // How many heartbeats may go unanswered (no byte received) before the link counts as dropped;
    // tests whose short heartbeats a busy peer may not answer in time raise it.
    void setHeartbeatSilenceLimit(int heartbeats) { m_heartbeatSilenceLimit = heartbeats; }
    // Reply time-out of every command connection the manager opens; 0 keeps the connectors' own.
    void setCommandTimeoutMs(int ms) { m_commandTimeoutMs = ms; }
    void setServerStatusReceiver(ServerStatusReceiver receiver);
    MRVQuoteServerStatusModel lastServerStatus() const;
    // How long the long connection may bring no frame at all before its prices stop counting as
    // live (the link is then doubtful until a frame comes or it is given up); 0 keeps the default,
    // a heartbeat interval and a margin.
    void setLinkDoubtMs(int ms) { m_linkDoubtMs = ms; }
    int linkDoubtMs() const;
    // The quote link carries the server's current prices: the long connection is up and a frame
    // came within the doubt limit. What every price shown or traded as live asks. Any thread.
    bool isLinkLive() const
    {
        return getStatus() == QuoteManagerStatus_LongConnected && !m_linkDoubtful.load(std::memory_order_relaxed);
    }

    // The long connection's reader: takes bytes as the connection delivers them, cuts the complete
    // frames and handles each; an incomplete frame waits for the next bytes, an impossible length
    // drops the held bytes and the connection. Returns the number of frames handled. The socket's
    // readyRead comes here; tests, benchmarks and the fuzzer feed recorded streams the same way,
    // on the quote thread or for a manager that is not started.
    int processReceivedBytes(const QByteArray &bytes);
    // Forgets the bytes of an incomplete frame: the next bytes start a new stream.
    void discardPartialFrame();
    // Quote pushes merged since the manager was created (diagnostics and benchmarks).
    quint64 mergedPushCount() const { return m_mergedPushes.load(std::memory_order_relaxed); }

    // Registration tables.
    PushRegistData *findPushRegistData(const QString &code) const;
    PushOptionRegistData *findPushOptionRegistData(const QString &optionId) const;

    // Snapshots and dumps.
    MRVInstrumentQuoteModel getInstrumentQuoteSnapshot(const QString &id) const;
    // The instrument's quote only while it is live: the link is live (isLinkLive) and pushes of
    // the current subscription in this quote session have kept it (what an order may be priced
    // from, and every figure valued at a price); else an empty quote.
    MRVInstrumentQuoteModel getLiveQuoteSnapshot(const QString &id) const;
    // Whether getLiveQuoteSnapshot would give the instrument's quote, without copying it.
    bool isQuoteLive(const QString &id) const;
    void printRegistQuoteData() const;
    void printOptionRegistQuoteData() const;

    // Subscriptions; called on the caller's thread, refused unless the status is 5.
    bool registQuote(MRVQuoteRegistType registType, bool snapshot, QStringList ids, Callback callback);
    bool registQuoteView(QuoteViewRegistType viewType, MRVQuoteRegistType registType, bool snapshot,
                         QStringList ids, Callback callback);
    bool registQuoteViewDual(QuoteViewRegistType viewType, MRVQuoteRegistType firstType, bool snapshot,
                             QStringList firstIds, MRVQuoteRegistType secondType, QStringList secondIds,
                             Callback callback);

signals:
    void signalOutInstrumentSimpleQuoteChanged(MRVInstrumentQuoteModel quoteModel);
    void signalOutOptionSimpleQuoteChanged(MRVInstrumentQuoteModel quoteModel);
    void signalStatusChanged(MRVQuoteManager::QuoteManagerStatus status);
    void signalStartQuote(QString host, int port);
    void signalStopQuote();
    void signalQuoteManagerInit(QString msg, int lastCounter);
    // The long connection went silent past the doubt limit (true), or brought a frame again or was
    // closed (false).
    void signalLinkDoubtChanged(bool doubtful);

public slots:
    void slotStartQuote(QString host, int port);
    void slotStopQuote();
    void slotLongConnectionConnected();
    void slotLongConnectionDisconnected();
    void slotLongConnectionReadyRead();
    void slotLongConnectionError(QAbstractSocket::SocketError error);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    using IndexMap = MRVQuoteIdIndex;
    struct Registration;

    void setStatus(QuoteManagerStatus status);
    void loginQuoteServer();
    void onLoginReply(quint64 run, MRVQuoteMessageBase *reply);
    void closeLongConnection();
    void startHeartbeatTimer();
    void stopHeartbeatTimer();
    void startPeriodCheckTimer();
    void stopPeriodCheckTimer();
    void startDoubtTimer();
    void stopDoubtTimer();
    // The doubt timer's tick: a link without a read since the limit turns doubtful.
    void checkLinkSilence();
    void setLinkDoubtful(bool doubtful);
    // Writes the live quotes held in the records back into the slot stores (a doubtful link's
    // tables were cleared; its frames come again).
    void republishLiveQuotes();
    void sendMessageToConnection(MRVQuoteMessageBase *message);
    bool writeBytesToConnection(const char *data, unsigned int len);
    void resetRegistrations();
    MRVQuoteCommandConnector *newConnector(bool workerMode) const;

    // Push reading.
    MRVQuoteMessageBase *getMessageObjectProto(qint8 opcode);
    void processMessageFromConnection(MRVQuoteMessageBase *message);
    void dispatchMessage(MRVQuoteMessageBase *message);
    // The id of a futures push read ahead of its frame: its hash in the id index, worked out (and
    // the index entry's load started) while the frame before it is merged.
    struct PushIdAhead
    {
        const char *id = nullptr; // none
        int idSize = 0;
        quint32 hash = 0;
    };
    PushIdAhead lookAhead(const char *frame, qint64 available) const;
    int readReceivedFrames();
    // A frame other than a futures push merged in place.
    void handleFrame(const char *frame, quint32 size);
    MRVQuoteMessageBase *reusablePush(qint8 opcode);
    void mergeInstrumentQuoteInfo(const MRVQuotePushQuoteMessage *message);
    // A futures push merged from its body's bytes; false when the body does not read whole.
    bool mergeInstrumentQuoteInPlace(const char *body, quint32 size, const PushIdAhead &ahead);
    void publishInstrumentQuote(PushRegistData &record);
    void mergeInstrumentQuoteInfo(const MRVQuotePushCombinationQuoteMessage *message);
    void mergeOptionQuoteInfo(const MRVQuotePushOptionQuoteMessage *message);
    void countMergedPush();
    // The slot-store writes of the pushes cut from one read, each store's writer lock taken once;
    // given back before anything but a quote write runs (a signal, a log line, the heartbeat's
    // receiver) and when the read's frames are done.
    struct PushBatch;
    void releasePushBatch();
    void writeSlot(bool option, const MRVInstrumentQuoteModel &quote, int *slotHint);

    // Reference loading, one step after the other on the quote thread.
    void startReferenceLoad();
    void requestReferenceStep(int step);
    void onReferenceReply(quint64 run, int step, MRVQuoteMessageBase *reply);
    bool storeReferenceStep(int step, MRVQuoteMessageBase *reply);
    void storeOptionProducts(const QList<MRVOptionInstrumentModel> &options);
    template<typename Record>
    void assignRecords(Record *records, int capacity, PublishedValue<IndexMap> &map, RegistMarks &marks,
                       const QStringList &ids);

    // Subscriptions.
    bool registSide(bool viewSide, MRVQuoteRegistType registType, bool snapshot, const QStringList &ids,
                    Callback callback);
    struct RegistRequest
    {
        int type;
        bool snapshot;
        QStringList ids;
    };
    // A request to the server (or, without ids, only the answer that nothing needed sending) in
    // the order its counts were written. It starts once no earlier request naming one of its keys
    // is unanswered or waiting: requests on separate connections may reach the server in any
    // order, and a cancel overtaken by the next subscription of the same id would leave the id
    // counted here and cancelled there.
    struct QueuedRegist
    {
        bool workerMode = false;
        // Outside worker mode: the request is served on the quote thread (queued from the GUI
        // thread), else on the thread that queued it.
        bool handOver = false;
        QThread *home = nullptr;
        RegistRequest request{0, false, {}};
        QSet<QString> keys;
        qint32 session = 0;
        Callback callback;
    };
    // Queues the requests (under m_registQueueMutex) and returns those that may start now; the
    // caller starts them once it holds no lock.
    QList<QueuedRegist> queueRegists(QList<QueuedRegist> entries);
    void startRegist(const QueuedRegist &entry);
    // An answered request frees its keys and starts the waiting ones they held back.
    void finishRegist(const QSet<QString> &keys);
    QueuedRegist regist(bool workerMode, int type, bool snapshot, const QStringList &ids, QSet<QString> keys,
                        Callback callback) const;
    void deliverSnapshot(bool viewSide, const QString &id, const MRVInstrumentQuoteModel &snapshot);
    // Marks a record whose counters were just written, under its registration lock.
    void markRegist(const MRVQuoteRegistRecord *record);

    std::atomic<int> m_initCounter{0};
    std::atomic<bool> m_initFinished{false};
    bool m_initialized = false;
    PublishedValue<IndexMap> m_pushRegistDataIndexMap;
    std::unique_ptr<PushRegistData[]> m_pushRegistDatas;
    PublishedValue<IndexMap> m_pushOptionRegistDataIndexMap;
    std::unique_ptr<PushOptionRegistData[]> m_pushOptionRegistDatas;
    // The records the dumps visit (see RegistMarks); written under each record's registration lock.
    mutable RegistMarks m_registMarks{InstrumentCapacity};
    mutable RegistMarks m_optionRegistMarks{OptionCapacity};
    MRVInstrumentQuoteDataCollector *m_instrumentStore;
    MRVOptionQuoteDataCollector *m_optionStore;
    QThread m_quoteThread;
    mutable QMutex m_addressMutex; // the command server's address, read by other threads
    QString m_quoteHost;
    int m_quotePort = 0;
    std::atomic<qint32> m_sessionId{0};
    quint16 m_longConnectionPort = 0;
    QTcpSocket *m_longConnection = nullptr;
    std::atomic<int> m_status{QuoteManagerStatus_Stopped};
    int m_heartbeatTimerId = -1;
    // Heartbeats sent since the long connection last delivered a byte; past the limit the link
    // counts as dropped.
    int m_heartbeatSilenceLimit = defaultHeartbeatSilenceLimit;
    MRVHeartbeatWatch m_heartbeatWatch;
    // The long connection is up and its first heartbeat out, but the server has not answered one:
    // until it does, it may not yet tie the connection to the session (status 4 meanwhile).
    bool m_awaitingFirstHeartbeatReply = false;
    int m_periodCheckTimerId = -1;
    // The link's silence: reads of the long connection counted on the push path, compared by the
    // doubt timer's ticks, which time how long the count stood still.
    int m_doubtTimerId = -1;
    quint32 m_linkReads = 0;
    quint32 m_linkReadsSeen = 0;
    QElapsedTimer m_linkSilence;
    std::atomic<int> m_linkDoubtMs{0};
    std::atomic<bool> m_linkDoubtful{false};

    int m_heartbeatIntervalMs = defaultHeartbeatIntervalMs;
    int m_periodCheckIntervalMs = defaultPeriodCheckIntervalMs;
    std::atomic<int> m_commandTimeoutMs{0};
    quint64 m_loginRun = 0; // a late reply of an abandoned login is ignored
    quint64 m_loadRun = 0;  // a late reply of an abandoned reference load is ignored
    // A reference load failed on a link that stayed up: the period check loads the lists again.
    bool m_referenceRetry = false;
    QByteArray m_received;  // long-connection bytes read but not yet a whole frame
    qint32 m_pushSession = -1;
    // On a line of its own: other threads poll it, and the push path's fields must not share its line.
    alignas(64) std::atomic<quint64> m_mergedPushes{0};
    char m_mergedPushesLine[64 - sizeof(std::atomic<quint64>)] = {};
    std::unique_ptr<MRVQuotePushQuoteMessage> m_pushQuote;
    std::unique_ptr<MRVQuotePushCombinationQuoteMessage> m_pushCombinationQuote;
    std::unique_ptr<MRVQuotePushOptionQuoteMessage> m_pushOptionQuote;
    PushBatch *m_pushBatch = nullptr; // while a read's frames are handled (quote thread)

    mutable QMutex m_serverStatusMutex;
    ServerStatusReceiver m_serverStatusReceiver;
    MRVQuoteServerStatusModel m_lastServerStatus;

    // Held from a registration's counting until its requests are queued, so that the server sees
    // the counts' changes in the order they were made, whichever thread made them.
    QMutex m_registOrderMutex;
    QMutex m_registQueueMutex;
    QHash<QString, int> m_registBusy; // keys of the requests under way
    QList<QueuedRegist> m_registWaiting;
};

Q_DECLARE_METATYPE(MRVQuoteManager::QuoteManagerStatus)
