#include "connector/mrvcommandconnectorbase.h"
#include "platform/threadsignalstack.h"

#include "connector/mrvconnectiongate.h"
#include "message/mrvframeheader.h"
#include "platform/settingsstore.h"
#include "util/mrvbytebufreader.h"
#include "util/mrvbytebufwriter.h"

#include <easylogging++.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>

std::atomic<int> MRVCommandConnectorBase::s_liveConnectors{0};
std::atomic<int> MRVCommandConnectorBase::s_liveWorkerThreads{0};

namespace {
// How long past the latest time-out the end waits for an exchange's own thread to finish it.
constexpr int exitGraceMs = 1000;

// Whether the program is closing, and the worker exchanges still open with the time each ends by.
struct WorkerExchanges
{
    QMutex mutex;
    QWaitCondition ended;
    bool closed = false;
    QHash<const void *, QDeadlineTimer> open;
};

// Never freed: a worker thread still ending after main returned must find it alive.
WorkerExchanges &workerExchanges()
{
    static auto *exchanges = new WorkerExchanges;
    return *exchanges;
}
} // namespace

int MRVCommandConnectorBase::configuredTimeoutMs()
{
    const int ms = SettingsStore::cachedValue(QString::fromLatin1(timeoutSettingKey)).toInt();
    return ms > 0 ? ms : defaultTimeoutMs;
}

int MRVCommandConnectorBase::liveConnectors()
{
    return s_liveConnectors.load();
}

int MRVCommandConnectorBase::liveWorkerThreads()
{
    return s_liveWorkerThreads.load();
}

MRVCommandConnectorBase::MRVCommandConnectorBase(bool workerMode)
    : QObject(nullptr)
    , m_workerMode(workerMode)
{
    ++s_liveConnectors;
}

MRVCommandConnectorBase::~MRVCommandConnectorBase()
{
    MRVConnectionGate::instance().leave(this);
    delete m_socket;
    if (m_workerThread)
        releaseWorkerThread(m_workerThread, QThreadPool::globalInstance());
    --s_liveConnectors;
    if (m_workerMode) {
        WorkerExchanges &exchanges = workerExchanges();
        QMutexLocker lock(&exchanges.mutex);
        if (exchanges.open.remove(this))
            exchanges.ended.wakeAll();
    }
}

bool MRVCommandConnectorBase::closeAndWaitForWorkerExchanges()
{
    WorkerExchanges &exchanges = workerExchanges();
    QMutexLocker lock(&exchanges.mutex);
    exchanges.closed = true;
    while (!exchanges.open.isEmpty()) {
        // Each ends by its own time-out against a silent peer; one whose thread cannot even do
        // that is given up at the bound, so that a hung peer never holds the exit longer.
        QDeadlineTimer latest = *exchanges.open.cbegin();
        for (const QDeadlineTimer &deadline : qAsConst(exchanges.open))
            latest = std::max(latest, deadline);
        const QDeadlineTimer bound = latest + exitGraceMs;
        if (bound.hasExpired()) {
            LOG(ERROR) << QStringLiteral("退出时仍有%1个请求未结束").arg(exchanges.open.size());
            return false;
        }
        exchanges.ended.wait(&exchanges.mutex, bound);
    }
    return true;
}

void MRVCommandConnectorBase::releaseWorkerThread(QThread *thread, QThreadPool *pool)
{
    // Runs on the worker thread itself, which cannot wait for its own end: a pool task asks it to
    // quit, waits for it and frees it.
    thread->quit();
    // A connector freed after main returned finds the global pool gone with the other statics; the
    // process is ending, so the quit is all that is left to do.
    if (!pool)
        return;
    pool->start([thread] {
        ThreadSignalStack::armCurrentThread();
        thread->quit();
        if (thread->wait(5000)) {
            delete thread;
            --s_liveWorkerThreads;
        }
    });
}

bool MRVCommandConnectorBase::start(const QString &host, int port, const std::function<void()> &adopt)
{
    {
        WorkerExchanges &exchanges = workerExchanges();
        QMutexLocker lock(&exchanges.mutex);
        if (exchanges.closed) {
            LOG(ERROR) << QStringLiteral("程序正在退出，请求未发出，host=%1 port=%2").arg(host, QString::number(port));
            refuse();
            return false;
        }
        // Until its thread reads the time-out it runs with, the default bounds it.
        if (m_workerMode)
            exchanges.open.insert(this, QDeadlineTimer(m_timeoutMs > 0 ? m_timeoutMs : defaultTimeoutMs));
    }
    adopt();
    m_host = host;
    m_port = port;
    m_state = 0;

    if (m_workerMode) {
        m_workerThread = new QThread;
        ++s_liveWorkerThreads;
        moveToThread(m_workerThread);
        connect(this, &MRVCommandConnectorBase::signalConnectStart, this,
                &MRVCommandConnectorBase::onConnectStart);
        ThreadSignalStack::armOnStart(m_workerThread);
        m_workerThread->start(QThread::InheritPriority);
        emit signalConnectStart();
    } else if (m_exchangeThread && m_exchangeThread != thread() && !parent()) {
        moveToThread(m_exchangeThread);
        QMetaObject::invokeMethod(this, [this] { onConnectStart(); }, Qt::QueuedConnection);
    } else {
        onConnectStart();
    }
    return true;
}

void MRVCommandConnectorBase::onConnectStart()
{
    // An exchange still open when its thread's event loop ends (shutdown) would never finish: it
    // is dropped without a completion, as nobody on that thread is left to take one, and deleted
    // by the deferred deletions the thread still runs after this signal.
    if (!m_workerMode)
        connect(QThread::currentThread(), &QThread::finished, this,
                &MRVCommandConnectorBase::onThreadFinished, Qt::DirectConnection);
    // Read here, on the exchange's thread: the settings file is no work for a caller that only
    // hands the request over. Kept between exchanges: opening the file cost more than an order's
    // whole exchange.
    if (m_timeoutMs <= 0)
        m_timeoutMs = configuredTimeoutMs();
    // The time-out runs from the request on, its wait for a place included: a request held behind
    // other connections to its peer ends as not sent in its own time, never goes out long after.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &MRVCommandConnectorBase::onTimeout);
    m_timer->start(m_timeoutMs);
    if (m_workerMode) {
        WorkerExchanges &exchanges = workerExchanges();
        QMutexLocker lock(&exchanges.mutex);
        exchanges.open.insert(this, QDeadlineTimer(m_timeoutMs));
        exchanges.ended.wakeAll();
    }
    enterGate();
}

void MRVCommandConnectorBase::enterGate()
{
    if (MRVConnectionGate::instance().enter(this, MRVConnectionGate::peerKey(m_host, m_port),
                                            [this] { openConnection(); }))
        openConnection();
}

void MRVCommandConnectorBase::openConnection()
{
    if (m_finished) {
        MRVConnectionGate::instance().leave(this);
        return;
    }
    m_opened = true;
    m_socket = new QTcpSocket;
    connect(m_socket, &QTcpSocket::connected, this, &MRVCommandConnectorBase::onConnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &MRVCommandConnectorBase::onDisconnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &MRVCommandConnectorBase::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &MRVCommandConnectorBase::onConnectionError);
    m_socket->connectToHost(m_host, quint16(m_port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void MRVCommandConnectorBase::onConnected()
{
    if (m_finished)
        return;
    m_state = 1;
    MRVByteBufWriter writer;
    encodeMessage(writer);
    m_socket->write(writer.data(), writer.getWritePos());
    // Out now rather than on the next pass of the event loop: the reply cannot come sooner.
    m_socket->flush();
}

void MRVCommandConnectorBase::onReadyRead()
{
    if (m_finished || m_completed)
        return;
    // Bytes arrived: a reply bounded by silence has the whole timeout again.
    m_replyStarted = true;
    if (m_bound == Bound::Silence && m_timer)
        m_timer->start(m_timeoutMs);
    MRVFrameHeader header;
    switch (MRVFrameHeader::peek(m_socket, header)) {
    case MRVFrameHeader::Status::NeedMore:
        return;
    case MRVFrameHeader::Status::Invalid:
        LOG(ERROR) << QStringLiteral("收到的帧长度无效:%1，放弃本次请求").arg(header.length);
        complete(false);
        finish();
        return;
    case MRVFrameHeader::Status::Complete:
        break;
    }
    const QByteArray frame = m_socket->read(header.frameSize());
    MRVByteBufReader reader(frame.constData(), quint32(frame.size()));
    qint8 opcode = 0, headerFlag = 0, errorID = 0;
    qint32 length = 0;
    reader.readInt8(opcode).readInt8(headerFlag).readInt8(errorID).readInt32(length);
    decodeMessage(opcode, headerFlag, errorID, reader);
    complete(true);
    // finish() closes the connection: nothing is left to send, so no graceful close is needed.
    finish();
}

void MRVCommandConnectorBase::onDisconnected()
{
    if (m_state == 1)
        m_state = 2;
    // A server that closes without a whole reply gets a null completion, never none.
    complete(false);
    finish();
}

void MRVCommandConnectorBase::onConnectionError(QAbstractSocket::SocketError error)
{
    LOG(INFO) << QStringLiteral("收到了slotConnectionError:%1").arg(int(error));
    if (m_state != 0)
        return; // the disconnected signal that follows ends the exchange
    if (error == QAbstractSocket::SocketResourceError && !m_finished) {
        // No descriptor for the socket: nothing reached the server, so the request is tried again
        // instead of failing, behind the connections still open.
        retryConnection();
        return;
    }
    complete(false);
    finish();
}

void MRVCommandConnectorBase::retryConnection()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    MRVConnectionGate::instance().leave(this);
    QTimer::singleShot(resourceRetryMs, this, [this] {
        if (!m_finished)
            enterGate();
    });
}

void MRVCommandConnectorBase::onTimeout()
{
    if (m_finished)
        return;
    if (m_opened && m_bound == Bound::Silence && m_replyStarted)
        LOG(ERROR) << QStringLiteral("应答中断超过%1ms，host=%2 port=%3")
                          .arg(QString::number(m_timeoutMs), m_host, QString::number(m_port));
    else if (m_opened)
        LOG(ERROR) << QStringLiteral("等待应答超时(%1ms)，host=%2 port=%3")
                          .arg(QString::number(m_timeoutMs), m_host, QString::number(m_port));
    else
        LOG(ERROR) << QStringLiteral("等待连接超时(%1ms)，请求未发出，host=%2 port=%3")
                          .arg(QString::number(m_timeoutMs), m_host, QString::number(m_port));
    complete(false);
    finish();
}

void MRVCommandConnectorBase::complete(bool withMessage)
{
    if (m_completed)
        return;
    m_completed = true;
    deliver(withMessage, m_context.data(), m_hasContext);
}

void MRVCommandConnectorBase::onThreadFinished()
{
    m_completed = true;
    finish();
}

void MRVCommandConnectorBase::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_timer)
        m_timer->stop();
    if (m_socket) {
        // Abort rather than close: nothing more is sent or read, and a silent peer must not keep
        // the socket lingering.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    MRVConnectionGate::instance().leave(this);
    // In worker mode the destructor, run by the worker's event loop, ends and frees the thread.
    deleteLater();
}
