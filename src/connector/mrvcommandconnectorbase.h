#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>

class QTcpSocket;
class QThread;
class QThreadPool;
class QTimer;
class MRVByteBufReader;
class MRVByteBufWriter;

// One request and one reply over a TCP connection of its own; the quote and trade connectors
// differ only in their message type. Every exchange ends with exactly one completion: the decoded
// reply, or null when the connection is refused, fails, closes without a whole reply, sends an
// impossible frame length or stays silent past the timeout. The connector then deletes itself,
// and in worker mode its thread ends and is freed.
class MRVCommandConnectorBase : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultTimeoutMs = 10000;
    // How long a connection that could not be made for want of descriptors waits before it tries
    // again; the exchange's timeout bounds the tries.
    static constexpr int resourceRetryMs = 50;
    static constexpr const char *timeoutSettingKey = "protocol/commandTimeoutMs";

    // The command bound the program runs with: the setting, else the default.
    static int configuredTimeoutMs();

    // Connectors and worker threads alive in the process, for the leak checks of tests.
    static int liveConnectors();
    static int liveWorkerThreads();
    // Ends a worker thread from within it and frees it through the pool; with no pool (the
    // process is past main) only asks it to quit.
    static void releaseWorkerThread(QThread *thread, QThreadPool *pool);
    // The program's end: from now on no exchange starts (connectStart refuses it), and those still
    // open on worker threads, which run on past main and would meet the process's freed statics,
    // are waited for, each at most to its own time-out. True when every one ended in time.
    static bool closeAndWaitForWorkerExchanges();

    // Overrides the timeout of this exchange (default: the setting, 10 s), which runs from the start
    // on, a wait for a place at the peer included. Call before connectStart.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // What the timeout bounds once the request is out. A command (an order, a cancel) has a fixed
    // bound on its whole exchange; a list or query reply, which may be long over a slow link, is
    // bounded by silence: every byte that arrives gives it the timeout again. Call before
    // connectStart.
    enum class Bound { Whole, Silence };
    void setBound(Bound bound) { m_bound = bound; }
    Bound bound() const { return m_bound; }
    // Runs the exchange on a thread the caller keeps running (outside worker mode; a connector with
    // a parent stays where it is), so that many exchanges do not queue behind the creator's work.
    // Call before connectStart.
    void setExchangeThread(QThread *thread) { m_exchangeThread = thread; }
    // With the exchange on another thread (worker mode or an exchange thread), delivers the
    // completion on the context object's thread instead; no completion is made if the context is
    // gone by then.
    void setCompletionContext(QObject *context) { m_context = context; m_hasContext = context != nullptr; }

signals:
    void signalConnectStart();

protected:
    explicit MRVCommandConnectorBase(bool workerMode);
    ~MRVCommandConnectorBase() override;

    // Starts the exchange; adopt takes over the message and callback before anything can complete.
    // False, with nothing adopted and the connector refused, once the program is closing.
    bool start(const QString &host, int port, const std::function<void()> &adopt);
    // A refused connector is never used again and its creator never deletes it: it goes by itself.
    void refuse() { deleteLater(); }

    void onConnectStart();
    void onConnected();
    void onDisconnected();
    void onReadyRead();
    void onConnectionError(QAbstractSocket::SocketError error);

    virtual void encodeMessage(MRVByteBufWriter &writer) = 0;
    virtual void decodeMessage(qint8 opcode, qint8 headerFlag, qint8 errorID, MRVByteBufReader &reader) = 0;
    // Calls the completion with the message (withMessage) or null and gives up the message.
    virtual void deliver(bool withMessage, QObject *context, bool hasContext) = 0;

private:
    // Opens the connection once the bound of open connections to its peer lets it (MRVConnectionGate).
    void enterGate();
    void openConnection();
    void retryConnection();
    void complete(bool withMessage);
    void finish();
    void onTimeout();
    void onThreadFinished();

    QTcpSocket *m_socket = nullptr;
    QTimer *m_timer = nullptr;
    QString m_host;
    int m_port = 0;
    bool m_workerMode;
    QThread *m_workerThread = nullptr;
    QThread *m_exchangeThread = nullptr;
    int m_state = 0; // 0 not yet connected, 1 connected (request sent), 2 disconnected after that
    int m_timeoutMs = -1;
    Bound m_bound = Bound::Whole;
    bool m_completed = false;
    bool m_finished = false;
    bool m_opened = false; // a connection was tried: the request may have reached the peer
    bool m_replyStarted = false; // a byte of the reply arrived
    QPointer<QObject> m_context;
    bool m_hasContext = false;

    static std::atomic<int> s_liveConnectors;
    static std::atomic<int> s_liveWorkerThreads;
};
