#include "quote/mrvquotemanager.h"

#include "data/mrvinstrumentquotedatacollector.h"
#include "data/mrvoptionquotedatacollector.h"
#include "data/mrvquotemodelcopy.h"
#include "message/mrvframeheader.h"
#include "message/quote/mrvquotegetexchangemessage.h"
#include "message/quote/mrvquotegetinstrumentexmessage.h"
#include "message/quote/mrvquotegetmaininstrumentmessage.h"
#include "message/quote/mrvquotegetnightinstrumentmessage.h"
#include "message/quote/mrvquotegetoptioninstrumentmessage.h"
#include "message/quote/mrvquotegetproductmessage.h"
#include "message/quote/mrvquoteheartbeatmessage.h"
#include "message/quote/mrvquoteloginmessage.h"
#include "message/quote/mrvquotepushcombinationquotemessage.h"
#include "message/quote/mrvquotepushcombinationstatusmessage.h"
#include "message/quote/mrvquotepushinstrumentstatusmessage.h"
#include "message/quote/mrvquotepushoptionquotemessage.h"
#include "message/quote/mrvquotepushquotemessage.h"
#include "message/quote/mrvquoteregistmessage.h"
#include "message/quote/mrvquoteregistnoimplmessage.h"
#include "quote/mrvquoteexchangemanager.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "quote/option/mrvquoteoptioninstrumentmanager.h"
#include "util/mrvbytebufreader.h"
#include "util/mrvbytebufwriter.h"
#include "connector/mrvquotecommandconnector.h"
#include "util/mrvstringutil.h"
#include "service/mrvlogmanager.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QTcpSocket>
#include <QTimerEvent>
#include <QtEndian>
#include <cstddef>
#include <iterator>
#include <cstring>
#include <easylogging++.h>
#include <type_traits>

namespace {

constexpr int headerSize = MRVFrameHeader::size;

struct StepText
{
    const char *announce;
    const char *done;
    const char *failLog;
    const char *failAnnounce;
};

constexpr StepText stepTexts[6] = {
    {"正在获取合约一览", "获取合约一览完毕", "获取合约一览失败", "获取合约一览失败"},
    {"正在获取品种一览", "获取合约品种一览完毕", "获取品种一览失败", "获取合约品种一览失败"},
    {"正在获取交易所一览", "获取交易所一览完毕", "获取交易所一览失败", "获取交易所一览失败"},
    {"正在获取主力合约一览", "获取主力合约一览完毕", "获取主力合约一览失败", "获取主力合约一览失败"},
    {"正在获取夜盘一览", "获取夜盘一览完毕", "获取夜盘合约一览失败", "获取夜盘一览失败"},
    {"正在获取期权一览", "获取期权一览完毕，正在构建界面", "获取期权一览失败", "获取期权一览失败"},
};

enum Level { LevelNone, LevelSimple, LevelFull };

Level levelOf(int traderSimple, int traderFull, int viewSimple, int viewFull)
{
    if (traderFull + viewFull > 0)
        return LevelFull;
    if (traderSimple + viewSimple > 0)
        return LevelSimple;
    return LevelNone;
}

bool isOptionId(const QString &id)
{
    return MRVStringUtil::isOptionInstrumentID(id);
}

// Marks the record's quote as left over: its subscription starts anew, or the session is gone.
void markQuoteLeftOver(MRVQuoteRegistRecord &record)
{
    record.lockQuote();
    record.m_quoteLive = false;
    record.unlockQuote();
}

// The record's quote when pushes of the current subscription have kept it, else an empty one: a
// registration is never handed a price from before a drop or from an earlier subscription.
MRVInstrumentQuoteModel liveQuote(MRVQuoteRegistRecord &record)
{
    record.lockQuote();
    const MRVInstrumentQuoteModel copy = record.m_quoteLive ? record.m_quoteModel : MRVInstrumentQuoteModel();
    record.unlockQuote();
    return copy;
}

int decimalsOfTick(int tick)
{
    if (tick <= 0)
        return 0; // no decimals can be derived from a tick of zero; show whole numbers
    int k = 1;
    qint64 power = 10;
    while (tick % power == 0) {
        ++k;
        power *= 10;
    }
    return qMax(0, 5 - k);
}

// Where the merge stores each push field id in the quote record: the field's offset and width
// (0: the id is not used). Every stored field has the width of its wire value (floats as float,
// int32s as int, the turnover as double), so an item's bits are stored as they are: a float
// widened to double and back, or an int32 converted to double and truncated, is the same value.
struct MergeTarget
{
    quint8 offset = 0;
    quint8 width = 0;
};

template<typename Field>
constexpr MergeTarget mergeTarget(std::size_t offset, MRVQuotePushItem::Encoding encoding)
{
    // The record's field must hold the wire value at its own width.
    return (std::is_same<Field, float>::value && encoding == MRVQuotePushItem::Encoding::Float)
                   || (std::is_same<Field, int>::value && encoding == MRVQuotePushItem::Encoding::Int32)
                   || (std::is_same<Field, double>::value && encoding == MRVQuotePushItem::Encoding::Double)
               ? MergeTarget{quint8(offset), quint8(sizeof(Field))}
               : throw "a merged field differs in width from its wire value";
}

struct MergeTable
{
    MergeTarget targets[256] = {};

    constexpr MergeTable()
    {
        using M = MRVInstrumentQuoteModel;
        using E = MRVQuotePushItem::Encoding;
#define KORVEL_MERGE(id, field, encoding) \
    targets[id] = mergeTarget<decltype(M::field)>(offsetof(M, field), encoding)
        KORVEL_MERGE(1, m_openPrice, E::Float);
        KORVEL_MERGE(2, m_highPrice, E::Float);
        KORVEL_MERGE(3, m_lowPrice, E::Float);
        KORVEL_MERGE(4, m_preClosePrice, E::Float);
        KORVEL_MERGE(5, m_lastPrice, E::Float);
        KORVEL_MERGE(6, m_closePrice, E::Float);
        KORVEL_MERGE(11, m_acceptVolumn, E::Int32);
        KORVEL_MERGE(12, m_acceptMoney, E::Double);
        KORVEL_MERGE(13, m_openInterest, E::Int32);
        KORVEL_MERGE(14, m_preOpenInterest, E::Int32);
        KORVEL_MERGE(15, m_preSettlementPrice, E::Float);
        KORVEL_MERGE(16, m_settlementPrice, E::Float);
        KORVEL_MERGE(17, lastTradeVolume, E::Int32);
        KORVEL_MERGE(21, buy1Price, E::Float);
        KORVEL_MERGE(22, buy1Volume, E::Int32);
        KORVEL_MERGE(23, sell1Price, E::Float);
        KORVEL_MERGE(24, sell1Volume, E::Int32);
        KORVEL_MERGE(41, m_pushField41, E::Int32);
        KORVEL_MERGE(42, m_pushField42, E::Int32);
        KORVEL_MERGE(91, m_pushField91, E::Float);
        KORVEL_MERGE(92, m_pushField92, E::Float);
#undef KORVEL_MERGE
    }
};

static_assert(std::is_standard_layout<MRVInstrumentQuoteModel>::value, "merge offsets need a plain layout");
static_assert(sizeof(MRVInstrumentQuoteModel) <= 256, "merge offsets fit a byte");
constexpr MergeTable mergeTable;
static_assert([] {
    for (const MergeTarget &t : mergeTable.targets) {
        if (t.width != 0 && t.offset < quoteValuesOffset)
            return false;
    }
    return true;
}(), "the merge writes only the values after the code");
static_assert([] {
    for (int i = 0; i < 256; ++i) {
        if ((mergeTable.targets[i].width == 8) != MRVQuotePushItem::hasDoubleValue(char(i)))
            return false;
    }
    return true;
}(), "the one eight-byte target is the double's");

// Stores one item's big-endian value (the bytes after its id) where its target says; nothing for
// an id the table does not list.
Q_ALWAYS_INLINE void storeItemValue(char *record, MergeTarget target, const char *value)
{
    if (target.width == 4) {
        const quint32 bits = qFromBigEndian<quint32>(value);
        std::memcpy(record + target.offset, &bits, 4);
    } else if (target.width == 8) {
        const quint64 bits = qFromBigEndian<quint64>(value);
        std::memcpy(record + target.offset, &bits, 8);
    }
}

// Applies the items in wire order (a later item with the same id overwrites an earlier one); ids
// the table does not list are skipped. A table look-up per item instead of a switch: pushes name
// changing sets of fields, which an indirect jump would mispredict.
Q_ALWAYS_INLINE void applyPushItems(MRVInstrumentQuoteModel &q, const MRVQuotePushItems &items)
{
    char *const record = reinterpret_cast<char *>(&q);
    for (const MRVQuotePushItem &item : items)
        storeItemValue(record, mergeTable.targets[quint8(item.fieldId())], item.wire + 1);
}

// The offset of each id's record field where its value is four bytes; 0 (the code's place, never
// a target) for the double and for ids the merge skips, which take the walk's slower step.
struct WordTargets
{
    quint8 offset[256] = {};

    constexpr WordTargets()
    {
        for (int i = 0; i < 256; ++i)
            offset[i] = mergeTable.targets[i].width == 4 ? mergeTable.targets[i].offset : 0;
    }
};
constexpr WordTargets wordTargets;

// The same merge with the items read where they lie in a push body, into a quote's values as
// bytes; false when the body ends inside an item. Store false only walks the items.
//
// An item is its id and a value of four bytes, or eight for the double. Up to five bytes before
// the end, an item starts with room for a four-byte value, so the walk tests one bound per item
// there: the nearer of that point and the count's end, where the items end while each left is
// five bytes (a double moves it on by four). Only the double checks its own room. The next item's
// position comes from a branch on the rare double or skipped id, so the next item's loads start
// before this one's id is read.
template<bool Store>
Q_ALWAYS_INLINE bool applyPushItems(char *record, const MRVQuotePushQuoteMessage::InPlace &push)
{
    const char *const items = push.items;
    const char *const end = push.end;
    const char *p = items;
    qint64 countEnd = 5 * qint64(push.count); // from items
    // The body's head lies before the items, so this is never before the body.
    const qint64 roomy = (end - 4) - items;
    for (;;) {
        const char *const stop = items + qMax<qint64>(0, qMin(countEnd, roomy));
        while (p < stop) {
            const quint8 offset = wordTargets.offset[quint8(*p)];
            if (Q_UNLIKELY(offset == 0))
                break;
            if (Store) {
                const quint32 bits = qFromBigEndian<quint32>(p + 1);
                std::memcpy(record + offset, &bits, 4);
            }
            p += 5;
        }
        if (p >= stop)
            break;
        // The double, or an id the merge skips.
        if (MRVQuotePushItem::hasDoubleValue(*p)) {
            if (end - p < 9)
                return false;
            if (Store)
                storeItemValue(record, mergeTable.targets[quint8(*p)], p + 1);
            p += 9;
            countEnd += 4;
        } else {
            p += 5;
        }
    }
    // Short of the count's end, fewer than five bytes are left: the body ends inside an item.
    return p - items >= countEnd;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Service, login and long connection

namespace {
QBasicMutex s_instanceMutex;
MRVQuoteManager *s_instance = nullptr;
bool s_released = false;
} // namespace

MRVQuoteManager *MRVQuoteManager::getInstance()
{
    QMutexLocker lock(&s_instanceMutex);
    if (!s_instance && !s_released) {
        s_instance = new MRVQuoteManager;
        if (QCoreApplication::instance())
            qAddPostRoutine(releaseInstance);
    }
    return s_instance;
}

void MRVQuoteManager::releaseInstance()
{
    MRVQuoteManager *released = nullptr;
    {
        QMutexLocker lock(&s_instanceMutex);
        released = s_instance;
        s_instance = nullptr;
        s_released = true;
    }
    // Deleted outside the lock: stopping the quote thread waits for it, and a late reader there
    // must find no manager rather than a held lock.
    delete released;
}

MRVQuoteManager::MRVQuoteManager(QObject *parent)
    : QObject(parent)
    , m_pushRegistDatas(new PushRegistData[InstrumentCapacity])
    , m_pushOptionRegistDatas(new PushOptionRegistData[OptionCapacity])
    , m_instrumentStore(MRVInstrumentQuoteDataCollector::getInstance())
    , m_optionStore(MRVOptionQuoteDataCollector::getInstance())
{
    qRegisterMetaType<MRVQuoteManager::QuoteManagerStatus>("MRVQuoteManager::QuoteManagerStatus");
    qRegisterMetaType<MRVInstrumentQuoteModel>("MRVInstrumentQuoteModel");
}

MRVQuoteManager::~MRVQuoteManager()
{
    shutdown();
    // A manager that never got its own thread (tests, benchmarks) may still hold its socket; no
    // event loop will run a deferred deletion for it any more.
    if (m_longConnection) {
        m_longConnection->disconnect(this);
        delete m_longConnection;
        m_longConnection = nullptr;
    }
}

void MRVQuoteManager::init()
{
    if (m_initialized) {
        LOG(ERROR) << QStringLiteral("MRVQuoteManager已经初始化");
        return;
    }
    m_initialized = true;
    connect(this, &MRVQuoteManager::signalStartQuote, this, &MRVQuoteManager::slotStartQuote);
    connect(this, &MRVQuoteManager::signalStopQuote, this, &MRVQuoteManager::slotStopQuote);
    moveToThread(&m_quoteThread);
    m_quoteThread.start(QThread::InheritPriority);
}

void MRVQuoteManager::shutdown()
{
    if (!m_quoteThread.isRunning())
        return;
    QMetaObject::invokeMethod(this, [this] { slotStopQuote(); }, Qt::BlockingQueuedConnection);
    m_quoteThread.quit();
    m_quoteThread.wait();
}

void MRVQuoteManager::startQuote(QString host, int port)
{
    emit signalStartQuote(host, port);
}

void MRVQuoteManager::stopQuote()
{
    emit signalStopQuote();
}

QString MRVQuoteManager::getQuoteHost() const
{
    QMutexLocker lock(&m_addressMutex);
    return m_quoteHost;
}

int MRVQuoteManager::getQuotePort() const
{
    QMutexLocker lock(&m_addressMutex);
    return m_quotePort;
}

void MRVQuoteManager::setServerStatusReceiver(ServerStatusReceiver receiver)
{
    QMutexLocker lock(&m_serverStatusMutex);
    m_serverStatusReceiver = std::move(receiver);
}

MRVQuoteServerStatusModel MRVQuoteManager::lastServerStatus() const
{
    QMutexLocker lock(&m_serverStatusMutex);
    return m_lastServerStatus;
}

namespace {
// A quote session was lost and none is up again yet (one quote manager serves the program).
std::atomic<bool> quoteLinkLost{false};
} // namespace

void MRVQuoteManager::setStatus(QuoteManagerStatus status)
{
    const int previous = m_status.load();
    if (previous == status)
        return;
    m_status.store(status);
    if (previous == QuoteManagerStatus_LongConnected && status != QuoteManagerStatus_Stopped) {
        // The quote tables show no price of the lost session: the next session's snapshots and
        // pushes fill them again. Said once for the outage, however often the login is retried.
        m_instrumentStore->store().clearQuotes();
        m_optionStore->store().clearQuotes();
        quoteLinkLost = true;
        MRVLogManager::getInstance()->addLog(LogError, QStringLiteral("行情连接中断，行情已停止更新"));
    } else if (status == QuoteManagerStatus_LongConnected && quoteLinkLost.exchange(false)) {
        MRVLogManager::getInstance()->addLog(LogError, QStringLiteral("行情连接已恢复"));
    }
    emit signalStatusChanged(status);
}

void MRVQuoteManager::slotStartQuote(QString host, int port)
{
    const int status = m_status.load();
    if (status != QuoteManagerStatus_Stopped && status != QuoteManagerStatus_LoginFailed
        && status != QuoteManagerStatus_LongDisconnected) {
        LOG(ERROR) << QStringLiteral("已经进行过连接");
        return;
    }
    {
        QMutexLocker lock(&m_addressMutex);
        m_quoteHost = host;
        m_quotePort = port;
    }
    closeLongConnection();
    startPeriodCheckTimer();
    loginQuoteServer();
}

MRVQuoteCommandConnector *MRVQuoteManager::newConnector(bool workerMode) const
{
    auto *connector = new MRVQuoteCommandConnector(nullptr, workerMode);
    if (const int timeout = m_commandTimeoutMs.load(); timeout > 0)
        connector->setTimeoutMs(timeout);
    return connector;
}

void MRVQuoteManager::loginQuoteServer()
{
    const quint64 run = ++m_loginRun;
    MRVQuoteCommandConnector *connector = newConnector(false);
    MRVQuoteLoginMessage *message = MRVQuoteLoginMessage::createDefault();
    setStatus(QuoteManagerStatus_LoginSent);
    const bool started = connector->connectStart(m_quoteHost, m_quotePort, message,
                                                 [this, run](MRVQuoteMessageBase *reply) { onLoginReply(run, reply); });
    if (!started) {
        delete message;
        delete connector;
        setStatus(QuoteManagerStatus_LoginFailed);
    }
}

void MRVQuoteManager::onLoginReply(quint64 run, MRVQuoteMessageBase *reply)
{
    // A reply to a login that a stop or a newer login has replaced changes nothing.
    if (run != m_loginRun || m_status.load() != QuoteManagerStatus_LoginSent)
        return;
    auto *login = qobject_cast<MRVQuoteLoginMessage *>(reply);
    if (!login || login->getErrorID() != 0 || !login->getDecodeResult()) {
        setStatus(QuoteManagerStatus_LoginFailed);
        return;
    }
    setStatus(QuoteManagerStatus_LoginAccepted);
    m_sessionId = login->getReplySessionId();
    m_longConnectionPort = login->getLongConnectionPort();

    m_longConnection = new QTcpSocket;
    connect(m_longConnection, &QTcpSocket::connected, this, &MRVQuoteManager::slotLongConnectionConnected);
    connect(m_longConnection, &QTcpSocket::disconnected, this, &MRVQuoteManager::slotLongConnectionDisconnected);
    connect(m_longConnection, &QTcpSocket::readyRead, this, &MRVQuoteManager::slotLongConnectionReadyRead);
    connect(m_longConnection, &QAbstractSocket::errorOccurred, this, &MRVQuoteManager::slotLongConnectionError);
    setStatus(QuoteManagerStatus_LongConnecting);
    m_longConnection->connectToHost(m_quoteHost, m_longConnectionPort, QIODevice::ReadWrite,
                                    QAbstractSocket::AnyIPProtocol);
}

void MRVQuoteManager::closeLongConnection()
{
    m_awaitingFirstHeartbeatReply = false;
    stopHeartbeatTimer();
    stopDoubtTimer();
    // A closed link is not doubtful but gone: its prices went with the status.
    setLinkDoubtful(false);
    QTcpSocket *socket = m_longConnection;
    if (!socket)
        return;
    // Closing a connected socket reports disconnected at once, and that handler closes again: the
    // pointer is taken first so the nested call finds nothing left to release.
    m_longConnection = nullptr;
    m_received.clear(); // bytes of the closed connection never join the next one's
    // Still connected to it while it closes: a connected socket reports disconnected at once, so
    // the receivers see status 6 before whatever the caller sets next.
    if (socket->isOpen())
        socket->abort();
    socket->disconnect(this);
    socket->deleteLater();
}

void MRVQuoteManager::resetRegistrations()
{
    // After a lost session the server holds no subscription: every holder registers again once the
    // status is 5, and the counters must start from zero for those registrations to reach it.
    for (int i = 0; i < InstrumentCapacity; ++i) {
        PushRegistData &r = m_pushRegistDatas[i];
        r.lockRegist();
        r.clearCounters();
        r.unlockRegist();
        markQuoteLeftOver(r);
    }
    for (int i = 0; i < OptionCapacity; ++i) {
        PushOptionRegistData &r = m_pushOptionRegistDatas[i];
        r.lockRegist();
        r.clearCounters();
        r.unlockRegist();
        markQuoteLeftOver(r);
    }
}

void MRVQuoteManager::slotLongConnectionConnected()
{
    LOG(DEBUG) << QStringLiteral("quote long connected。当前threadID:%1")
                      .arg(qint32(reinterpret_cast<quintptr>(QThread::currentThreadId())));
    resetRegistrations();
    // The server ties this connection to the session by its first heartbeat and sends the whole
    // quote of a subscription made before that nowhere. The heartbeat being out is not enough: the
    // server reads the subscription's own connection in whatever order it likes. Only its answer
    // says the connection is tied, and status 5, which lets everyone subscribe, waits for it.
    MRVQuoteHeartbeatMessage heartbeat(m_sessionId);
    sendMessageToConnection(&heartbeat);
    m_longConnection->flush();
    m_awaitingFirstHeartbeatReply = true;
    startHeartbeatTimer();
    startDoubtTimer();
    startReferenceLoad();
}

void MRVQuoteManager::slotLongConnectionDisconnected()
{
    LOG(INFO) << QStringLiteral("行情长连接终止");
    setStatus(QuoteManagerStatus_LongDisconnected);
    closeLongConnection();
    resetRegistrations();
}

void MRVQuoteManager::slotLongConnectionError(QAbstractSocket::SocketError error)
{
    LOG(ERROR) << QStringLiteral("长连接错误。错误代码:%1").arg(int(error));
    setStatus(QuoteManagerStatus_LongConnectionError);
    closeLongConnection();
    resetRegistrations();
}

void MRVQuoteManager::startHeartbeatTimer()
{
    stopHeartbeatTimer();
    m_heartbeatWatch.restart(m_heartbeatIntervalMs);
    m_heartbeatTimerId = startTimer(m_heartbeatIntervalMs, Qt::CoarseTimer);
    if (m_heartbeatTimerId <= 0)
        LOG(ERROR) << QStringLiteral("无法启动行情服务器的心跳定时器");
}

void MRVQuoteManager::stopHeartbeatTimer()
{
    if (m_heartbeatTimerId > 0)
        killTimer(m_heartbeatTimerId);
    m_heartbeatTimerId = -1;
}

void MRVQuoteManager::startPeriodCheckTimer()
{
    stopPeriodCheckTimer();
    m_periodCheckTimerId = startTimer(m_periodCheckIntervalMs, Qt::CoarseTimer);
    if (m_periodCheckTimerId <= 0)
        LOG(ERROR) << QStringLiteral("无法启动周期检查的定时器");
}

void MRVQuoteManager::stopPeriodCheckTimer()
{
    if (m_periodCheckTimerId > 0)
        killTimer(m_periodCheckTimerId);
    m_periodCheckTimerId = -1;
}

int MRVQuoteManager::linkDoubtMs() const
{
    // Pushes come every 500 ms while anything is subscribed, a heartbeat answer at each interval
    // in any case: a heartbeat interval and a margin without any frame is no quiet market.
    const int set = m_linkDoubtMs.load();
    return set > 0 ? set : m_heartbeatIntervalMs + 5000;
}

void MRVQuoteManager::startDoubtTimer()
{
    stopDoubtTimer();
    m_linkReadsSeen = m_linkReads;
    m_linkSilence.start();
    m_doubtTimerId = startTimer(qBound(10, linkDoubtMs() / 5, 1000));
}

void MRVQuoteManager::stopDoubtTimer()
{
    if (m_doubtTimerId > 0)
        killTimer(m_doubtTimerId);
    m_doubtTimerId = -1;
}

void MRVQuoteManager::checkLinkSilence()
{
    // Bytes waiting unread (the thread was held, by a reference load for one) are no silence.
    const bool waiting = m_longConnection && m_longConnection->bytesAvailable() > 0;
    if (m_linkReads != m_linkReadsSeen || waiting) {
        m_linkReadsSeen = m_linkReads;
        m_linkSilence.start();
        return;
    }
    if (!m_linkDoubtful.load() && m_linkSilence.elapsed() > linkDoubtMs()) {
        LOG(WARNING) << QStringLiteral("行情长连接%1毫秒没有收到数据，行情暂停显示").arg(m_linkSilence.elapsed());
        setLinkDoubtful(true);
    }
}

void MRVQuoteManager::setLinkDoubtful(bool doubtful)
{
    if (m_linkDoubtful.load() == doubtful)
        return;
    m_linkDoubtful.store(doubtful);
    if (doubtful) {
        // The quote tables show no price that may be frozen; the records keep theirs for the
        // link's return.
        m_instrumentStore->store().clearQuotes();
        m_optionStore->store().clearQuotes();
    }
    emit signalLinkDoubtChanged(doubtful);
}

void MRVQuoteManager::republishLiveQuotes()
{
    const auto republish = [this](MRVQuoteRegistRecord &record, bool option) {
        if (!record.m_inUse)
            return;
        record.lockQuote();
        const bool live = record.m_quoteLive;
        const MRVInstrumentQuoteModel quote = live ? record.m_quoteModel : MRVInstrumentQuoteModel();
        record.unlockQuote();
        if (live)
            writeSlot(option, quote, &record.m_slotHint);
    };
    for (int i = 0; i < InstrumentCapacity; ++i)
        republish(m_pushRegistDatas[i], false);
    for (int i = 0; i < OptionCapacity; ++i)
        republish(m_pushOptionRegistDatas[i], true);
}

void MRVQuoteManager::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_doubtTimerId) {
        checkLinkSilence();
        return;
    }
    if (event->timerId() == m_heartbeatTimerId) {
        // A link that stays silent over several heartbeats is half-open: nothing will tell the
        // socket, so it counts as dropped here (as the trade link does) and the period check
        // logs in again.
        if (m_longConnection && m_heartbeatWatch.tick(m_heartbeatSilenceLimit)) {
            LOG(ERROR) << QStringLiteral("行情长连接心跳无应答");
            slotLongConnectionDisconnected();
            return;
        }
        if (m_longConnection && m_longConnection->isOpen()) {
            MRVQuoteHeartbeatMessage heartbeat(m_sessionId);
            sendMessageToConnection(&heartbeat);
        }
    } else if (event->timerId() == m_periodCheckTimerId) {
        const int status = m_status.load();
        if (status == QuoteManagerStatus_LoginFailed || status == QuoteManagerStatus_LongDisconnected
            || status == QuoteManagerStatus_LongConnectionError) {
            LOG(INFO) << QStringLiteral("重新连接行情");
            closeLongConnection();
            loginQuoteServer();
        } else if (status == QuoteManagerStatus_LongConnected && m_referenceRetry) {
            LOG(INFO) << QStringLiteral("重新获取行情参照数据");
            startReferenceLoad();
        }
    }
}

void MRVQuoteManager::slotStopQuote()
{
    stopPeriodCheckTimer();
    closeLongConnection();
    ++m_loginRun;
    ++m_loadRun;
    setStatus(QuoteManagerStatus_Stopped);
    resetRegistrations();
}

void MRVQuoteManager::sendMessageToConnection(MRVQuoteMessageBase *message)
{
    MRVByteBufWriter writer;
    message->encodeRequest(writer);
    writeBytesToConnection(writer.data(), unsigned(writer.getWritePos()));
}

bool MRVQuoteManager::writeBytesToConnection(const char *data, unsigned int len)
{
    if (!m_longConnection || !m_longConnection->isOpen()) {
        LOG(ERROR) << QStringLiteral("行情服务器的长连接对象无法写入");
        return false;
    }
    const qint64 written = m_longConnection->write(data, len);
    if (written != qint64(len))
        LOG(ERROR) << QStringLiteral("请求写入%1字节，实际写入%2字节").arg(len).arg(written);
    return true;
}

PushRegistData *MRVQuoteManager::findPushRegistData(const QString &code) const
{
    const auto map = m_pushRegistDataIndexMap.get();
    const int index = map->value(code, -1);
    return index < 0 ? nullptr : &m_pushRegistDatas[index];
}

PushOptionRegistData *MRVQuoteManager::findPushOptionRegistData(const QString &optionId) const
{
    const auto map = m_pushOptionRegistDataIndexMap.get();
    const int index = map->value(optionId, -1);
    return index < 0 ? nullptr : &m_pushOptionRegistDatas[index];
}

// ---------------------------------------------------------------------------------------------
// Push reading, dispatch and merge

struct MRVQuoteManager::PushBatch
{
    explicit PushBatch(MRVQuoteManager *manager)
        : m_manager(manager)
        , instruments(manager->m_instrumentStore->store())
        , options(manager->m_optionStore->store())
    {
        m_manager->m_pushBatch = this;
    }
    ~PushBatch()
    {
        publishMerged();
        m_manager->m_pushBatch = nullptr;
    }

    // The count is published once per read, not per push: a reader polling it from another thread
    // would otherwise pull its cache line away from the quote thread on every push.
    void publishMerged()
    {
        if (merged) {
            std::atomic<quint64> &count = m_manager->m_mergedPushes;
            count.store(count.load(std::memory_order_relaxed) + merged, std::memory_order_relaxed);
            merged = 0;
        }
    }

    MRVQuoteManager *m_manager;
    quint64 merged = 0; // pushes merged and not yet published
    MRVQuoteSlotStore::WriteBatch instruments;
    MRVQuoteSlotStore::WriteBatch options;
};

void MRVQuoteManager::releasePushBatch()
{
    if (m_pushBatch) {
        m_pushBatch->publishMerged();
        m_pushBatch->instruments.release();
        m_pushBatch->options.release();
    }
}

void MRVQuoteManager::slotLongConnectionReadyRead()
{
    // Everything the socket holds is taken in one read and cut into frames: a read per frame
    // through the socket's buffer would cost more than the frame's decode.
    QTcpSocket *const socket = m_longConnection;
    if (!socket)
        return;
    const qint64 available = socket->bytesAvailable();
    if (available <= 0)
        return;
    m_heartbeatWatch.frameArrived();
    ++m_linkReads;
    if (Q_UNLIKELY(m_linkDoubtful.load(std::memory_order_relaxed))) {
        // The link speaks again, in order: the held quotes are the current ones until the frames
        // now read say otherwise.
        setLinkDoubtful(false);
        republishLiveQuotes();
    }
    const int kept = m_received.size();
    m_received.resize(kept + int(available));
    const qint64 got = socket->read(m_received.data() + kept, available);
    m_received.resize(kept + int(qMax<qint64>(got, 0)));
    readReceivedFrames();
}

int MRVQuoteManager::processReceivedBytes(const QByteArray &bytes)
{
    if (m_received.isEmpty())
        m_received = bytes; // shared, not copied
    else
        m_received.append(bytes);
    return readReceivedFrames();
}

void MRVQuoteManager::discardPartialFrame()
{
    m_received.clear();
}

int MRVQuoteManager::readReceivedFrames()
{
    // An incomplete frame waits in m_received for the rest of its bytes.
    QTcpSocket *const socket = m_longConnection;
    const char *const data = m_received.constData();
    const int size = m_received.size();
    int frames = 0;
    int pos = 0;
    PushBatch batch(this);
    PushIdAhead ahead = lookAhead(data, size);
    while (size - pos >= headerSize) {
        const char *header = data + pos;
        MRVFrameHeader frame;
        const MRVFrameHeader::Status status = MRVFrameHeader::parse(header, size - pos, frame);
        if (status == MRVFrameHeader::Status::Invalid) {
            // The stream cannot be resynchronised after an impossible length: drop what is held and
            // the connection, and let the period check log in again.
            releasePushBatch();
            LOG(ERROR) << QStringLiteral("行情长连接收到了错误的数据长度:%1。opcode:%2")
                              .arg(frame.length)
                              .arg(int(frame.opcode));
            m_received.clear();
            if (socket)
                socket->abort();
            return frames;
        }
        if (status == MRVFrameHeader::Status::NeedMore)
            break;
        const int frameSize = int(frame.frameSize());
        const PushIdAhead current = ahead;
        ahead = lookAhead(header + frameSize, size - pos - frameSize);
        // The futures push, most of the stream, is merged from its bytes where they lie, without a
        // call per frame. Anything else, and a body that does not read whole (the decode then
        // reports where it ends), goes through handleFrame.
        if (!(frame.opcode == MRVQuotePushQuoteMessage::command && frame.errorID == 0
              && mergeInstrumentQuoteInPlace(header + headerSize, quint32(frameSize - headerSize), current)))
            handleFrame(header, quint32(frameSize));
        pos += frameSize;
        ++frames;
        if (m_longConnection != socket)
            return frames; // a handler closed the connection; closing dropped what was left
    }
    // What is left is kept as a copy of its own: the bytes fed in may belong to the caller.
    if (pos == size)
        m_received.clear();
    else
        m_received = QByteArray(data + pos, size - pos);
    return frames;
}

// Pushes come one after another, each needing its id's entry in the index: reading the next
// push's id while this one is merged lets that entry's load overlap the merge instead of
// starting only when the next push does.
Q_ALWAYS_INLINE MRVQuoteManager::PushIdAhead MRVQuoteManager::lookAhead(const char *frame, qint64 available) const
{
    constexpr int idFieldSize = MRVQuotePushQuoteMessage::idFieldSize;
    PushIdAhead ahead;
    if (available >= headerSize + idFieldSize && frame[0] == MRVQuotePushQuoteMessage::command) {
        ahead.id = frame + headerSize;
        ahead.idSize = MRVQuotePushId::fixedFieldSize<idFieldSize>(ahead.id);
        ahead.hash = IndexMap::hashOf(ahead.id, ahead.idSize);
        m_pushRegistDataIndexMap.local().prefetch(ahead.hash);
    }
    return ahead;
}

MRVQuoteMessageBase *MRVQuoteManager::reusablePush(qint8 opcode)
{
    // Quote pushes are decoded into one object per kind, made again only when the session
    // changes, so the push path allocates no message per frame.
    if (m_pushSession != m_sessionId.load()) {
        m_pushSession = m_sessionId.load();
        m_pushQuote.reset(new MRVQuotePushQuoteMessage(m_pushSession));
        m_pushCombinationQuote.reset(new MRVQuotePushCombinationQuoteMessage(m_pushSession));
        m_pushOptionQuote.reset(new MRVQuotePushOptionQuoteMessage(m_pushSession));
    }
    switch (opcode) {
    case 50: return m_pushQuote.get();
    case 60: return m_pushCombinationQuote.get();
    case 70: return m_pushOptionQuote.get();
    default: return nullptr;
    }
}

void MRVQuoteManager::handleFrame(const char *frame, quint32 size)
{
    // The caller cut the frame by its length: the header is there.
    const qint8 opcode = qint8(frame[0]);
    const qint8 headerFlag = qint8(frame[1]);
    const qint8 errorID = qint8(frame[2]);
    MRVByteBufReader reader(frame, size);
    reader.skip(headerSize);
    MRVQuoteMessageBase *message = reusablePush(opcode);
    const bool owned = !message;
    if (owned) {
        releasePushBatch(); // not a quote push: its handling may run anything
        message = getMessageObjectProto(opcode);
    }
    if (!message) {
        LOG(ERROR) << QStringLiteral("无法获取opCode为%1的message解码对象").arg(int(opcode));
        return;
    }
    message->decodeResponse(opcode, headerFlag, errorID, reader);
    if (!message->getDecodeResult()) {
        releasePushBatch();
        LOG(ERROR) << QStringLiteral("message解码出现了失败。opcode:%1").arg(int(opcode));
    } else {
        dispatchMessage(message);
    }
    if (owned)
        delete message;
}

MRVQuoteMessageBase *MRVQuoteManager::getMessageObjectProto(qint8 opcode)
{
    const qint32 session = m_sessionId;
    switch (opcode) {
    case 120: return new MRVQuoteHeartbeatMessage(session);
    case 50: return new MRVQuotePushQuoteMessage(session);
    case 59: return new MRVQuotePushInstrumentStatusMessage(session);
    case 60: return new MRVQuotePushCombinationQuoteMessage(session);
    case 69: return new MRVQuotePushCombinationStatusMessage(session);
    case 70: return new MRVQuotePushOptionQuoteMessage(session);
    default:
        LOG(ERROR) << "无法识别的messageid:" << int(opcode);
        return nullptr;
    }
}

void MRVQuoteManager::processMessageFromConnection(MRVQuoteMessageBase *message)
{
    dispatchMessage(message);
    delete message;
}

void MRVQuoteManager::dispatchMessage(MRVQuoteMessageBase *message)
{
    switch (message->getOpcode()) {
    case 120: {
        const MRVQuoteServerStatusModel status = static_cast<MRVQuoteHeartbeatMessage *>(message)->getServerStatus();
        ServerStatusReceiver receiver;
        {
            QMutexLocker lock(&m_serverStatusMutex);
            m_lastServerStatus = status;
            receiver = m_serverStatusReceiver;
        }
        if (receiver)
            receiver(status);
        if (m_awaitingFirstHeartbeatReply && m_longConnection) {
            m_awaitingFirstHeartbeatReply = false;
            setStatus(QuoteManagerStatus_LongConnected);
        }
        break;
    }
    case 50: mergeInstrumentQuoteInfo(static_cast<const MRVQuotePushQuoteMessage *>(message)); break;
    case 60: mergeInstrumentQuoteInfo(static_cast<const MRVQuotePushCombinationQuoteMessage *>(message)); break;
    case 70: mergeOptionQuoteInfo(static_cast<const MRVQuotePushOptionQuoteMessage *>(message)); break;
    case 59:
    case 69: break;
    default:
        LOG(ERROR) << QStringLiteral("无法处理opCode为%1的message解码对象").arg(int(message->getOpcode()));
        break;
    }
}

namespace {

// The merge of one push into its record, shared by the three push kinds. The quote thread is the
// only writer of a record's quote, so after the lock is released it may read the quote in place:
// the lock only keeps snapshot readers on other threads from seeing a half-merged quote. The record
// was found by the push's id bytes, so its code (written on this thread) is the push's id: the quote
// takes that string, shared, and no string is built per push.
// What a merge sets besides the items (under the record's quote lock): the record's code string,
// shared, and the push's time as HHMMSS.
Q_ALWAYS_INLINE void stampMergedQuote(MRVQuoteRegistRecord &record, int hour, int minute, int second)
{
    MRVInstrumentQuoteModel &quote = record.m_quoteModel;
    if (!quote.m_instrumentCode.isSharedWith(record.m_code))
        quote.m_instrumentCode = record.m_code;
    quote.m_updateTime = hour * 10000 + minute * 100 + second;
    record.m_quoteLive = true;
}


template<typename Record, typename Message>
const MRVInstrumentQuoteModel &mergeInto(Record *record, const Message *message)
{
    MRVInstrumentQuoteModel &quote = record->m_quoteModel;
    record->lockQuote();
    stampMergedQuote(*record, message->getHour(), message->getMinute(), message->getSecond());
    applyPushItems(quote, message->getItems());
    record->unlockQuote();
    return quote;
}

} // namespace

// Through the read's write batch when there is one (the store's lock is then held across the
// read's pushes), else straight into the store.
inline void MRVQuoteManager::writeSlot(bool option, const MRVInstrumentQuoteModel &quote, int *slotHint)
{
    if (m_pushBatch)
        (option ? m_pushBatch->options : m_pushBatch->instruments).setQuote(quote, slotHint);
    else
        (option ? m_optionStore->store() : m_instrumentStore->store()).setQuote(quote, slotHint);
}

inline void MRVQuoteManager::countMergedPush()
{
    // The quote thread is the only writer: no locked read-modify-write per push.
    if (m_pushBatch) {
        ++m_pushBatch->merged;
        return;
    }
    m_mergedPushes.store(m_mergedPushes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// A futures quote just merged into its record: to the trading side when a trader registered the
// instrument, and into the slot store.
Q_ALWAYS_INLINE void MRVQuoteManager::publishInstrumentQuote(PushRegistData &record)
{
    countMergedPush();
    const MRVInstrumentQuoteModel &merged = record.m_quoteModel;
    if (record.hasTraderRegist()) {
        releasePushBatch();
        emit signalOutInstrumentSimpleQuoteChanged(merged);
    }
    writeSlot(false, merged, &record.m_slotHint);
}

void MRVQuoteManager::mergeInstrumentQuoteInfo(const MRVQuotePushQuoteMessage *message)
{
    // The quote thread is the only writer of the index maps, so it reads them without a copy.
    const int index = m_pushRegistDataIndexMap.local().find(message->instrumentIdData(), message->instrumentIdSize());
    if (index < 0)
        return;
    PushRegistData &record = m_pushRegistDatas[index];
    mergeInto(&record, message);
    publishInstrumentQuote(record);
}

Q_ALWAYS_INLINE bool MRVQuoteManager::mergeInstrumentQuoteInPlace(const char *body, quint32 size,
                                                                   const PushIdAhead &ahead)
{
    // The id read ahead is this body's nearly always: its size and hash are not worked out again.
    const bool known = ahead.id == body;
    MRVQuotePushQuoteMessage::InPlace push;
    if (!(known ? MRVQuotePushQuoteMessage::readHead(body, size, ahead.idSize, &push)
                : MRVQuotePushQuoteMessage::readHead(body, size, &push)))
        return false;
    const IndexMap &indexMap = m_pushRegistDataIndexMap.local();
    const int index = known ? indexMap.find(push.id, push.idSize, ahead.hash) : indexMap.find(push.id, push.idSize);
    if (index < 0)
        return applyPushItems<false>(nullptr, push); // nobody's instrument: only whether it reads whole
    // A body that ends inside an item changes nothing: the values are kept aside first (the quote
    // thread is the only writer of a record's quote, so it reads them without the lock) and put
    // back before anyone else can see them.
    PushRegistData &record = m_pushRegistDatas[index];
    char *const quoteBytes = reinterpret_cast<char *>(&record.m_quoteModel);
    char before[quoteValuesSize];
    std::memcpy(before, quoteBytes + quoteValuesOffset, quoteValuesSize);
    record.lockQuote();
    if (Q_UNLIKELY(!applyPushItems<true>(quoteBytes, push))) {
        std::memcpy(quoteBytes + quoteValuesOffset, before, quoteValuesSize);
        record.unlockQuote();
        return false;
    }
    stampMergedQuote(record, push.hour, push.minute, push.second);
    record.unlockQuote();
    publishInstrumentQuote(record);
    return true;
}

void MRVQuoteManager::mergeInstrumentQuoteInfo(const MRVQuotePushCombinationQuoteMessage *message)
{
    const int index = m_pushRegistDataIndexMap.local().find(message->instrumentIdData(), message->instrumentIdSize());
    if (index < 0)
        return;
    countMergedPush();
    PushRegistData &record = m_pushRegistDatas[index];
    const MRVInstrumentQuoteModel &merged = mergeInto(&record, message);
    releasePushBatch();
    // Per push: verbose (off unless the program runs with --v=1).
    VLOG(1) << QStringLiteral("收到了推送的套利合约%1数据.toString:%2").arg(merged.m_instrumentCode, merged.toString());
    if (record.hasTraderRegist())
        emit signalOutInstrumentSimpleQuoteChanged(merged);
    writeSlot(false, merged, &record.m_slotHint);
}

void MRVQuoteManager::mergeOptionQuoteInfo(const MRVQuotePushOptionQuoteMessage *message)
{
    const int index =
        m_pushOptionRegistDataIndexMap.local().find(message->instrumentIdData(), message->instrumentIdSize());
    if (index < 0)
        return;
    countMergedPush();
    PushOptionRegistData &record = m_pushOptionRegistDatas[index];
    const MRVInstrumentQuoteModel &merged = mergeInto(&record, message);
    releasePushBatch();
    VLOG(1) << QStringLiteral("收到了推送的期权%1数据.toString:%2").arg(merged.m_instrumentCode, merged.toString());
    if (record.hasTraderRegist())
        emit signalOutOptionSimpleQuoteChanged(merged);
    writeSlot(true, merged, &record.m_slotHint);
}

// ---------------------------------------------------------------------------------------------
// Reference list loading
//
// The six lists are requested one after the other as a chain of replies handled on the quote
// thread, so the thread never blocks: heartbeats, pushes and the period check keep running while
// a list is on its way, and a request that fails or times out ends the run as a failed step.

void MRVQuoteManager::startReferenceLoad()
{
    m_referenceRetry = false;
    ++m_loadRun;
    requestReferenceStep(1);
}

void MRVQuoteManager::requestReferenceStep(int step)
{
    const StepText &text = stepTexts[step - 1];
    emit signalQuoteManagerInit(QString::fromUtf8(text.announce), m_initCounter.load());
    const qint32 session = m_sessionId;
    MRVQuoteMessageBase *message = nullptr;
    switch (step) {
    case 1: message = new MRVQuoteGetInstrumentExMessage(session); break;
    case 2: message = new MRVQuoteGetProductMessage(session); break;
    case 3: message = new MRVQuoteGetExchangeMessage(session); break;
    case 4: message = new MRVQuoteGetMainInstrumentMessage(session); break;
    case 5: message = new MRVQuoteGetNightInstrumentMessage(session); break;
    default: message = new MRVQuoteGetOptionInstrumentMessage(session); break;
    }
    MRVQuoteCommandConnector *connector = newConnector(true);
    // The reply is handed to the quote thread, where every reference store is written.
    connector->setCompletionContext(this);
    const quint64 run = m_loadRun;
    if (!connector->connectStart(m_quoteHost, m_quotePort, message,
                                 [this, run, step](MRVQuoteMessageBase *reply) { onReferenceReply(run, step, reply); })) {
        delete message;
        delete connector;
        onReferenceReply(run, step, nullptr);
    }
}

void MRVQuoteManager::onReferenceReply(quint64 run, int step, MRVQuoteMessageBase *reply)
{
    if (run != m_loadRun)
        return; // a reply to a load that a reconnection or a stop has replaced
    const StepText &text = stepTexts[step - 1];
    if (!reply || reply->getErrorID() != 0 || !storeReferenceStep(step, reply)) {
        LOG(ERROR) << QString::fromUtf8(text.failLog);
        // Not left silently unloaded: said, and loaded again by the period check while the link
        // stays up (a new link loads them anyway).
        if (m_initCounter.load() >= int(std::size(stepTexts)))
            MRVLogManager::getInstance()->addLog(LogError, QString::fromUtf8(text.failLog) + QStringLiteral("，将重新获取"));
        m_referenceRetry = true;
        m_initFinished = false;
        ++m_loadRun;
        // The negated count of lists loaded, and -1 when the first list failed: a 0 would read as
        // progress, and the start-up would wait out its time instead of reporting the failure.
        const int loaded = m_initCounter.load();
        emit signalQuoteManagerInit(QString::fromUtf8(text.failAnnounce), loaded > 0 ? -loaded : -1);
        return;
    }
    const int counter = ++m_initCounter;
    emit signalQuoteManagerInit(QString::fromUtf8(text.done), counter);
    if (step < 6) {
        requestReferenceStep(step + 1);
    } else {
        // Building the option products and slots follows the announcement, as the start-up expects.
        const auto *options = static_cast<MRVQuoteGetOptionInstrumentMessage *>(reply);
        storeOptionProducts(options->optionList());
        MRVQuoteOptionInstrumentManager::getInstance()->setOptionInstrumentModel(options->optionList());
        MRVOptionQuoteDataCollector::getInstance()->setOptionList(options->optionList());
        // Finished only once the last announcement is out and the options are stored: a waiter that
        // sees the flag may read the options and end its connection to the announcements at once.
        m_initFinished = true;
    }
}

bool MRVQuoteManager::storeReferenceStep(int step, MRVQuoteMessageBase *reply)
{
    if (!reply->getDecodeResult())
        return false;
    switch (step) {
    case 1: {
        const QList<InstrumentExData> list = static_cast<MRVQuoteGetInstrumentExMessage *>(reply)->instrumentExList();
        if (list.isEmpty())
            return false;
        MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(list);
        QStringList ids;
        ids.reserve(list.size());
        for (const InstrumentExData &e : list)
            ids.append(e.instrumentID);
        assignRecords(m_pushRegistDatas.get(), InstrumentCapacity, m_pushRegistDataIndexMap, m_registMarks, ids);
        // The slot store keys its slots by id alone: no instrument records are built for it.
        MRVInstrumentQuoteDataCollector::getInstance()->setInstrumentIds(ids);
        return true;
    }
    case 2: {
        const QList<MRVProductModel> list = static_cast<MRVQuoteGetProductMessage *>(reply)->productList();
        if (list.isEmpty())
            return false;
        MRVQuoteProductManager::getInstance()->setProductModel(list);
        return true;
    }
    case 3: {
        const QList<ExchangeData> list = static_cast<MRVQuoteGetExchangeMessage *>(reply)->exchangeList();
        if (list.isEmpty())
            return false;
        MRVQuoteExchangeManager::getInstance()->setExchangeModel(list);
        return true;
    }
    case 4: {
        const QList<MRVInstrumentModel> list =
            static_cast<MRVQuoteGetMainInstrumentMessage *>(reply)->instrumentList();
        if (list.isEmpty())
            return false;
        MRVQuoteInstrumentManager::getInstance()->setMainInstrumentModel(list);
        return true;
    }
    case 5: {
        const QList<MRVInstrumentModel> list =
            static_cast<MRVQuoteGetNightInstrumentMessage *>(reply)->instrumentList();
        if (list.isEmpty())
            return false;
        MRVQuoteInstrumentManager::getInstance()->setNightInstrumentModel(list);
        return true;
    }
    default: {
        const QList<MRVOptionInstrumentModel> &list =
            static_cast<MRVQuoteGetOptionInstrumentMessage *>(reply)->optionList();
        if (list.isEmpty())
            return false;
        QStringList ids;
        ids.reserve(list.size());
        for (const MRVOptionInstrumentModel &o : list)
            ids.append(o.m_instrumentID);
        assignRecords(m_pushOptionRegistDatas.get(), OptionCapacity, m_pushOptionRegistDataIndexMap, m_optionRegistMarks,
                      ids);
        MRVQuoteInstrumentManager::getInstance()->setOptionInstrumentModel(list);
        return true;
    }
    }
}

void MRVQuoteManager::storeOptionProducts(const QList<MRVOptionInstrumentModel> &options)
{
    MRVQuoteProductManager *products = MRVQuoteProductManager::getInstance();
    QMap<QString, MRVProductModel> built;
    const QString *previous = nullptr; // consecutive options mostly share their product
    for (const MRVOptionInstrumentModel &o : options) {
        if (previous && *previous == o.m_productID)
            continue;
        previous = &o.m_productID;
        if (built.contains(o.m_productID))
            continue;
        bool found = false;
        const MRVProductModel underlying = products->getProductModel(o.m_underlyingProductID, &found);
        MRVProductModel p;
        p.m_exchangeID = o.m_exchangeID;
        p.m_productID = o.m_productID;
        p.m_productName = underlying.m_productName + QStringLiteral("期权");
        p.m_priceTick = float(o.m_priceTick) / 10000.0f;
        p.m_priceDecimals = qint8(decimalsOfTick(o.m_priceTick));
        p.m_productClass = 1;
        if (found && !underlying.m_productID.isEmpty())
            p.m_tradingTimes = underlying.m_tradingTimes;
        else
            LOG(ERROR) << QStringLiteral("未能获取到期权%1的交易时间段").arg(o.m_instrumentID);
        built.insert(p.m_productID, p);
    }
    if (!built.isEmpty())
        products->setProductModel(built.values());
}

template<typename Record>
void MRVQuoteManager::assignRecords(Record *records, int capacity, PublishedValue<IndexMap> &map,
                                    RegistMarks &marks, const QStringList &ids)
{
    // A record given to another instrument starts from a clean quote, so its first merge cannot
    // carry the previous instrument's prices.
    auto give = [records, &marks](Record &r, const QString &id) {
        r.lockRegist();
        const bool changed = r.m_code != id;
        r.m_code = id;
        r.m_inUse = true;
        marks.mark(int(&r - records)); // in use again: counters it kept count once more
        r.unlockRegist();
        if (changed) {
            r.lockQuote();
            r.m_quoteModel = MRVInstrumentQuoteModel();
            r.unlockQuote();
        }
    };
    int first = 0;
    while (first < capacity && records[first].m_inUse)
        ++first;

    auto next = std::make_shared<IndexMap>();
    if (first == capacity) {
        // The table is full: the records of ids no longer listed are freed for the new ones. Ids
        // still listed keep their records, and with them the counts the views and traders
        // registered (a reconnection registers them again before the lists come back).
        const IndexMap &current = map.local();
        const QSet<QString> listed(ids.constBegin(), ids.constEnd());
        next->reserve(qMin(ids.size(), capacity));
        for (int i = 0; i < capacity; ++i) {
            Record &r = records[i];
            if (listed.contains(r.m_code) && current.value(r.m_code, -1) == i) {
                next->insert(r.m_code, i);
                continue;
            }
            r.lockRegist();
            r.reset();
            r.unlockRegist();
            first = qMin(first, i);
        }
    } else {
        *next = map.local();
    }
    // No table grows past its records, however long the list.
    next->reserve(qMin(next->size() + ids.size(), capacity));
    int f = first;
    for (const QString &id : ids) {
        if (next->contains(id))
            continue;
        while (f < capacity && records[f].m_inUse)
            ++f;
        if (f >= capacity) {
            LOG(ERROR) << QStringLiteral("行情注册表已满(%1)，合约%2未能分配注册数据").arg(capacity).arg(id);
            continue;
        }
        next->insert(id, f);
        give(records[f], id);
        ++f;
    }
    map.publish(std::move(next));
}

// ---------------------------------------------------------------------------------------------
// Snapshots and dumps

MRVInstrumentQuoteModel MRVQuoteManager::getInstrumentQuoteSnapshot(const QString &id) const
{
    MRVQuoteRegistRecord *record = nullptr;
    if (isOptionId(id)) {
        record = findPushOptionRegistData(id);
        if (!record) {
            LOG(ERROR) << QStringLiteral("无法找到期权%1在QuoteManager中的对应index").arg(id);
            return MRVInstrumentQuoteModel();
        }
    } else {
        record = findPushRegistData(id);
        if (!record) {
            LOG(ERROR) << QStringLiteral("无法找到%1在QuoteManager中的对应index").arg(id);
            return MRVInstrumentQuoteModel();
        }
    }
    record->lockQuote();
    const MRVInstrumentQuoteModel copy = record->m_quoteModel;
    record->unlockQuote();
    return copy;
}

MRVInstrumentQuoteModel MRVQuoteManager::getLiveQuoteSnapshot(const QString &id) const
{
    if (!isLinkLive())
        return MRVInstrumentQuoteModel();
    MRVQuoteRegistRecord *record = isOptionId(id) ? static_cast<MRVQuoteRegistRecord *>(findPushOptionRegistData(id))
                                                  : static_cast<MRVQuoteRegistRecord *>(findPushRegistData(id));
    return record ? liveQuote(*record) : MRVInstrumentQuoteModel();
}

bool MRVQuoteManager::isQuoteLive(const QString &id) const
{
    if (!isLinkLive())
        return false;
    MRVQuoteRegistRecord *record = isOptionId(id) ? static_cast<MRVQuoteRegistRecord *>(findPushOptionRegistData(id))
                                                  : static_cast<MRVQuoteRegistRecord *>(findPushRegistData(id));
    if (!record)
        return false;
    record->lockQuote();
    const bool live = record->m_quoteLive;
    record->unlockQuote();
    return live;
}

void MRVQuoteManager::markRegist(const MRVQuoteRegistRecord *record)
{
    const PushRegistData *futures = m_pushRegistDatas.get();
    const std::less<const MRVQuoteRegistRecord *> before;
    if (!before(record, futures) && before(record, futures + InstrumentCapacity))
        m_registMarks.mark(int(static_cast<const PushRegistData *>(record) - futures));
    else
        m_optionRegistMarks.mark(int(static_cast<const PushOptionRegistData *>(record) - m_pushOptionRegistDatas.get()));
}

namespace {

// A dump's lines: every registered record in index order. Only marked records are visited (a
// record is marked whenever its counters are written); one found without registration loses its
// mark, under its lock, so a later write marks it again.
template<typename Record>
void logRegisteredRecords(Record *records, RegistMarks &marks)
{
    marks.forEachMarked([records, &marks](int i) {
        Record &r = records[i];
        r.lockRegist();
        const bool registered = r.hasRegist();
        const QString text = registered ? r.toString() : QString();
        if (!registered)
            marks.unmark(i);
        r.unlockRegist();
        if (registered)
            VLOG(1) << text;
    });
}

} // namespace

// The dump follows every registration, a line per registered instrument: with an account's
// login registering its positions' instruments, a 300-account login wrote the whole table 300
// times. Verbose (off unless the program runs with --v=1).
void MRVQuoteManager::printRegistQuoteData() const
{
    if (!VLOG_IS_ON(1))
        return;
    VLOG(1) << QStringLiteral("开始输出预约信息");
    logRegisteredRecords(m_pushRegistDatas.get(), m_registMarks);
    VLOG(1) << QStringLiteral("预约信息输出完毕");
}

void MRVQuoteManager::printOptionRegistQuoteData() const
{
    if (!VLOG_IS_ON(1))
        return;
    VLOG(1) << QStringLiteral("开始输出期权的预约信息");
    logRegisteredRecords(m_pushOptionRegistDatas.get(), m_optionRegistMarks);
    VLOG(1) << QStringLiteral("期权的预约信息输出完毕");
}

// ---------------------------------------------------------------------------------------------
// Subscriptions

void MRVQuoteManager::deliverSnapshot(bool viewSide, const QString &id, const MRVInstrumentQuoteModel &snapshot)
{
    const bool option = isOptionId(id);
    if (!viewSide) {
        if (option)
            emit signalOutOptionSimpleQuoteChanged(snapshot);
        else
            emit signalOutInstrumentSimpleQuoteChanged(snapshot);
    } else if (option) {
        MRVOptionQuoteDataCollector::getInstance()->setOptionQuote(snapshot);
    } else {
        MRVInstrumentQuoteDataCollector::getInstance()->setInstrumentQuote(snapshot);
    }
}

MRVQuoteManager::QueuedRegist MRVQuoteManager::regist(bool workerMode, int type, bool snapshot,
                                                      const QStringList &ids, QSet<QString> keys,
                                                      Callback callback) const
{
    QueuedRegist entry;
    entry.workerMode = workerMode;
    entry.home = QThread::currentThread();
    entry.handOver = !workerMode && m_quoteThread.isRunning() && QCoreApplication::instance()
        && entry.home == QCoreApplication::instance()->thread();
    entry.request = RegistRequest{type, snapshot, ids};
    keys.unite(QSet<QString>(ids.constBegin(), ids.constEnd()));
    entry.keys = std::move(keys);
    entry.session = m_sessionId.load();
    entry.callback = std::move(callback);
    return entry;
}

namespace {
bool sharesKey(const QSet<QString> &keys, const QHash<QString, int> &busy, const QSet<QString> &waiting)
{
    for (const QString &key : keys) {
        if (busy.contains(key) || waiting.contains(key))
            return true;
    }
    return false;
}
} // namespace

QList<MRVQuoteManager::QueuedRegist> MRVQuoteManager::queueRegists(QList<QueuedRegist> entries)
{
    QMutexLocker lock(&m_registQueueMutex);
    QSet<QString> waiting;
    for (const QueuedRegist &w : qAsConst(m_registWaiting))
        waiting.unite(w.keys);
    QList<QueuedRegist> ready;
    for (QueuedRegist &entry : entries) {
        if (sharesKey(entry.keys, m_registBusy, waiting)) {
            waiting.unite(entry.keys);
            m_registWaiting.append(std::move(entry));
            continue;
        }
        for (const QString &key : qAsConst(entry.keys))
            ++m_registBusy[key];
        ready.append(std::move(entry));
    }
    return ready;
}

void MRVQuoteManager::finishRegist(const QSet<QString> &keys)
{
    QList<QueuedRegist> ready;
    {
        QMutexLocker lock(&m_registQueueMutex);
        for (const QString &key : keys) {
            auto it = m_registBusy.find(key);
            if (it != m_registBusy.end() && --it.value() <= 0)
                m_registBusy.erase(it);
        }
        QSet<QString> waiting;
        for (int i = 0; i < m_registWaiting.size();) {
            QueuedRegist &entry = m_registWaiting[i];
            if (sharesKey(entry.keys, m_registBusy, waiting)) {
                waiting.unite(entry.keys);
                ++i;
                continue;
            }
            for (const QString &key : qAsConst(entry.keys))
                ++m_registBusy[key];
            ready.append(m_registWaiting.takeAt(i));
        }
    }
    for (const QueuedRegist &entry : qAsConst(ready))
        startRegist(entry);
}

void MRVQuoteManager::startRegist(const QueuedRegist &entry)
{
    const QSet<QString> keys = entry.keys;
    const Callback callback = entry.callback;
    if (entry.request.ids.isEmpty()) {
        // Nothing to send: the counts already stand at the server once the earlier requests are in.
        if (callback) {
            MRVQuoteRegistNoImplMessage placeholder(entry.session);
            callback(&placeholder);
        }
        finishRegist(keys);
        return;
    }
    // Counted in a session that has ended: the manager has reset the counts, and the request would
    // change the new session's subscriptions behind them.
    if (m_status.load() != QuoteManagerStatus_LongConnected || m_sessionId.load() != entry.session) {
        if (callback)
            callback(nullptr);
        finishRegist(keys);
        return;
    }
    // An answer on another thread starts the next request: one served where it was queued goes
    // back there.
    if (!entry.workerMode && !entry.handOver && QThread::currentThread() != entry.home) {
        if (QAbstractEventDispatcher *home = QAbstractEventDispatcher::instance(entry.home)) {
            QPointer<MRVQuoteManager> self(this);
            QMetaObject::invokeMethod(
                home,
                [self, entry] {
                    if (self)
                        self->startRegist(entry);
                },
                Qt::QueuedConnection);
            return;
        }
    }
    const RegistRequest &request = entry.request;
    auto *message = new MRVQuoteRegistMessage(entry.session, request.type, request.snapshot, request.ids);
    MRVQuoteCommandConnector *connector = newConnector(entry.workerMode);
    // A view request is only handed over: its connection is opened and served on the quote thread,
    // and the completion comes back through the GUI thread's event loop.
    if (entry.handOver) {
        connector->setExchangeThread(&m_quoteThread);
        connector->setCompletionContext(QCoreApplication::instance());
    }
    QPointer<MRVQuoteManager> self(this);
    auto done = [self, keys, callback](MRVQuoteMessageBase *reply) {
        if (callback)
            callback(reply);
        if (self)
            self->finishRegist(keys);
    };
    if (!connector->connectStart(getQuoteHost(), getQuotePort(), message, done)) {
        delete message;
        delete connector;
        done(nullptr);
    }
}

bool MRVQuoteManager::registQuote(MRVQuoteRegistType registType, bool snapshot, QStringList ids, Callback callback)
{
    return registSide(false, registType, snapshot, ids, std::move(callback));
}

bool MRVQuoteManager::registQuoteView(QuoteViewRegistType viewType, MRVQuoteRegistType registType, bool snapshot,
                                      QStringList ids, Callback callback)
{
    LOG(INFO) << QStringLiteral("registQuoteView:%1--%2").arg(int(viewType)).arg(int(registType));
    return registSide(true, registType, snapshot, ids, std::move(callback));
}

bool MRVQuoteManager::registSide(bool viewSide, MRVQuoteRegistType registType, bool snapshot,
                                 const QStringList &ids, Callback callback)
{
    const int status = m_status.load();
    if (status != QuoteManagerStatus_LongConnected) {
        LOG(ERROR) << (viewSide ? QStringLiteral("当前QuoteManager的状态为%1,无法进行View类型的行情预约操作")
                                : QStringLiteral("当前QuoteManager的状态为%1,无法进行行情预约操作"))
                          .arg(status);
        return false;
    }
    const int type = int(registType);
    // Snapshots are delivered once no lock is held: a receiver called directly may register again.
    using Snapshot = QPair<QString, MRVInstrumentQuoteModel>;
    QList<Snapshot> snapshots;
    QMutexLocker order(&m_registOrderMutex);
    const QString sideName = viewSide ? QStringLiteral("行情界面") : QStringLiteral("交易界面");
    const QString fullName = viewSide ? QStringLiteral("m_viewFullCounter") : QStringLiteral("m_traderFullCounter");
    const QString simpleName = viewSide ? QStringLiteral("m_viewSimpleCounter") : QStringLiteral("m_traderSimpleCounter");
    QStringList mainList, downgradeList;

    for (const QString &id : ids) {
        const bool option = isOptionId(id);
        MRVQuoteRegistRecord *record = option ? static_cast<MRVQuoteRegistRecord *>(findPushOptionRegistData(id))
                                              : static_cast<MRVQuoteRegistRecord *>(findPushRegistData(id));
        if (!record) {
            LOG(ERROR) << (option ? QStringLiteral("未能找到期权的注册管理数据。optionID:%1 registType:%2")
                                  : QStringLiteral("未能找到合约的注册管理数据。icode:%1 registType:%2"))
                              .arg(id, QString::number(type));
            continue;
        }
        // Snapshots are delivered after the record lock is released: a receiver called directly may
        // register again.
        enum { NoSnapshot, IfNotEmpty, Always } deliver = NoSnapshot;
        record->lockRegist();
        const bool heldBefore = record->hasRegist();
        std::atomic<qint32> &ownSimple = viewSide ? record->m_viewSimpleCounter : record->m_traderSimpleCounter;
        std::atomic<qint32> &ownFull = viewSide ? record->m_viewFullCounter : record->m_traderFullCounter;
        std::atomic<qint32> &otherSimple = viewSide ? record->m_traderSimpleCounter : record->m_viewSimpleCounter;
        std::atomic<qint32> &otherFull = viewSide ? record->m_traderFullCounter : record->m_viewFullCounter;
        const bool ownRegist = viewSide ? record->hasViewRegist() : record->hasTraderRegist();
        const bool otherRegist = viewSide ? record->hasTraderRegist() : record->hasViewRegist();
        const QString idLabel = option ? QStringLiteral("optionID") : QStringLiteral("icode");
        if (!ownRegist) {
            switch (type) {
            case MRVQuoteRegistType_RegistSimple:
                ownSimple = 1;
                if (!otherRegist)
                    mainList.append(id);
                deliver = IfNotEmpty;
                break;
            case MRVQuoteRegistType_RegistFull:
                ownFull = 1;
                if (otherFull == 0)
                    mainList.append(id);
                deliver = IfNotEmpty;
                break;
            case MRVQuoteRegistType_CancelSimple:
            case MRVQuoteRegistType_CancelFull:
                LOG(ERROR) << QStringLiteral("在没有注册信息的情况下收到了%1的取消注册命令。%2:%3 registType:%4")
                                  .arg(sideName, idLabel, id, QString::number(type));
                break;
            default: break;
            }
        } else {
            switch (type) {
            case MRVQuoteRegistType_RegistSimple:
                ++ownSimple;
                deliver = viewSide ? IfNotEmpty : Always;
                break;
            case MRVQuoteRegistType_RegistFull:
                if (++ownFull == 1 && otherFull == 0)
                    mainList.append(id);
                else
                    deliver = viewSide ? IfNotEmpty : Always;
                break;
            case MRVQuoteRegistType_CancelSimple:
            case MRVQuoteRegistType_CancelFull: {
                const int fullBefore = ownFull + otherFull;
                std::atomic<qint32> &counter = type == MRVQuoteRegistType_CancelFull ? ownFull : ownSimple;
                if (--counter < 0) {
                    LOG(ERROR) << QStringLiteral("多次要求注销，将%1恢复到0。%2:%3 类别:%4")
                                      .arg(type == MRVQuoteRegistType_CancelFull ? fullName : simpleName,
                                           option ? QStringLiteral("optionID") : QStringLiteral("code"), id,
                                           QString::number(type));
                    counter = 0;
                }
                const int fullAfter = ownFull + otherFull;
                const int simpleAfter = ownSimple + otherSimple;
                if (simpleAfter > 0 && fullAfter == 0 && fullBefore > 0)
                    downgradeList.append(id);
                else if (fullAfter == 0 && simpleAfter == 0)
                    mainList.append(id);
                break;
            }
            default: break;
            }
        }
        const bool subscribing = !heldBefore && record->hasRegist();
        markRegist(record);
        record->unlockRegist();
        if (subscribing)
            markQuoteLeftOver(*record);
        if (snapshot && deliver != NoSnapshot) {
            // A doubtful link's quote is handed to nobody as live.
            const MRVInstrumentQuoteModel s = m_linkDoubtful.load() ? MRVInstrumentQuoteModel() : liveQuote(*record);
            if (deliver == Always || !s.m_instrumentCode.isEmpty())
                snapshots.append({id, s});
        }
    }

    const bool workerMode = !viewSide;
    const QSet<QString> named(ids.constBegin(), ids.constEnd());
    QList<QueuedRegist> entries;
    if (!mainList.isEmpty() && !downgradeList.isEmpty()) {
        // The downgrade follows the first request's completion, whatever it received.
        entries << regist(workerMode, type, snapshot, mainList, {}, Callback())
                << regist(workerMode, MRVQuoteRegistType_RegistSimple, snapshot, downgradeList, named, callback);
    } else if (!mainList.isEmpty()) {
        entries << regist(workerMode, type, snapshot, mainList, named, callback);
    } else if (!downgradeList.isEmpty()) {
        entries << regist(workerMode, MRVQuoteRegistType_RegistSimple, snapshot, downgradeList, named, callback);
    } else if (callback) {
        // Answered only after the requests of these ids still under way: an id counted here is then
        // subscribed at the server too.
        entries << regist(workerMode, type, snapshot, {}, named, callback);
    }
    const QList<QueuedRegist> ready = queueRegists(entries);
    order.unlock();
    for (const Snapshot &s : qAsConst(snapshots))
        deliverSnapshot(viewSide, s.first, s.second);
    for (const QueuedRegist &entry : ready)
        startRegist(entry);
    printRegistQuoteData();
    printOptionRegistQuoteData();
    return true;
}

bool MRVQuoteManager::registQuoteViewDual(QuoteViewRegistType viewType, MRVQuoteRegistType firstType, bool snapshot,
                                          QStringList firstIds, MRVQuoteRegistType secondType, QStringList secondIds,
                                          Callback callback)
{
    LOG(INFO) << QStringLiteral("registQuoteViewDual:%1--%2--%3").arg(int(viewType)).arg(int(firstType)).arg(int(secondType));
    const int status = m_status.load();
    if (status != QuoteManagerStatus_LongConnected) {
        LOG(ERROR) << QStringLiteral("当前QuoteManager的状态为%1,无法进行View类型的行情预约操作").arg(status);
        return false;
    }
    struct Working
    {
        MRVQuoteRegistRecord *record;
        QString code;
        int oldCounters[4];
        int newCounters[4]; // trader simple, trader full, view simple, view full
    };
    QList<Working> working;
    QHash<QString, int> workingIndex;
    QMutexLocker order(&m_registOrderMutex);

    auto lockAll = [&](const QStringList &ids) {
        for (const QString &id : ids) {
            const bool option = isOptionId(id);
            MRVQuoteRegistRecord *record = option ? static_cast<MRVQuoteRegistRecord *>(findPushOptionRegistData(id))
                                                  : static_cast<MRVQuoteRegistRecord *>(findPushRegistData(id));
            if (!record) {
                LOG(ERROR) << (option ? QStringLiteral("未能找到需要注册期权的注册管理数据。optionID:%1 registType:%2")
                                      : QStringLiteral("未能找到需要注册合约的注册管理数据。icode:%1 registType:%2"))
                                  .arg(id, QString::number(int(firstType)));
                continue;
            }
            if (workingIndex.contains(id))
                continue;
            record->lockRegist();
            Working w{record, id,
                      {record->m_traderSimpleCounter, record->m_traderFullCounter, record->m_viewSimpleCounter,
                       record->m_viewFullCounter},
                      {}};
            std::copy(std::begin(w.oldCounters), std::end(w.oldCounters), std::begin(w.newCounters));
            workingIndex.insert(id, working.size());
            working.append(w);
        }
    };
    lockAll(firstIds);
    lockAll(secondIds);

    for (const QString &id : firstIds) {
        const int i = workingIndex.value(id, -1);
        if (i < 0)
            continue;
        Working &w = working[i];
        if (firstType == MRVQuoteRegistType_RegistFull)
            w.newCounters[3] = w.oldCounters[3] + 1;
        else if (firstType == MRVQuoteRegistType_RegistSimple)
            w.newCounters[2] = w.oldCounters[2] + 1;
    }
    for (const QString &id : secondIds) {
        const int i = workingIndex.value(id, -1);
        if (i < 0)
            continue;
        Working &w = working[i];
        if (secondType == MRVQuoteRegistType_CancelFull && --w.newCounters[3] < 0) {
            LOG(ERROR) << QStringLiteral("在没有Full注册信息的情况下收到了行情界面的取消Full注册命令。icode:%1 registType:%2")
                              .arg(id, QString::number(int(firstType)));
            w.newCounters[3] = 0;
        } else if (secondType == MRVQuoteRegistType_CancelSimple && --w.newCounters[2] < 0) {
            LOG(ERROR) << QStringLiteral("在没有Simple注册信息的情况下收到了行情界面的取消Simple注册命令。icode:%1 registType:%2")
                              .arg(id, QString::number(int(firstType)));
            w.newCounters[2] = 0;
        }
    }

    QStringList cancelFull, cancelSimple, registFull, registSimple;
    for (const Working &w : qAsConst(working)) {
        const Level before = levelOf(w.oldCounters[0], w.oldCounters[1], w.oldCounters[2], w.oldCounters[3]);
        const Level after = levelOf(w.newCounters[0], w.newCounters[1], w.newCounters[2], w.newCounters[3]);
        if (before == after)
            continue;
        if (after == LevelSimple)
            registSimple.append(w.code);
        else if (after == LevelFull)
            registFull.append(w.code);
        else if (before == LevelSimple)
            cancelSimple.append(w.code);
        else
            cancelFull.append(w.code);
    }
    // Every record locked above is written back and released, whatever happened to the maps.
    for (const Working &w : qAsConst(working)) {
        w.record->m_viewSimpleCounter = w.newCounters[2];
        w.record->m_viewFullCounter = w.newCounters[3];
        markRegist(w.record);
        w.record->unlockRegist();
        if (levelOf(w.oldCounters[0], w.oldCounters[1], w.oldCounters[2], w.oldCounters[3]) == LevelNone
            && levelOf(w.newCounters[0], w.newCounters[1], w.newCounters[2], w.newCounters[3]) != LevelNone)
            markQuoteLeftOver(*w.record);
    }

    // A view's cancel overtaken by its next subscription of the same id would leave a visible row
    // cancelled: the call's requests go one at a time (each waits for the one before, as they
    // share their keys), and the view sends its next change only after this call's callback.
    QList<RegistRequest> chain;
    const RegistRequest requests[] = {{MRVQuoteRegistType_CancelFull, false, cancelFull},
                                      {MRVQuoteRegistType_CancelSimple, false, cancelSimple},
                                      {MRVQuoteRegistType_RegistFull, snapshot, registFull},
                                      {MRVQuoteRegistType_RegistSimple, snapshot, registSimple}};
    for (const RegistRequest &request : requests) {
        if (!request.ids.isEmpty())
            chain.append(request);
    }
    QSet<QString> named(firstIds.constBegin(), firstIds.constEnd());
    named.unite(QSet<QString>(secondIds.constBegin(), secondIds.constEnd()));
    QList<QueuedRegist> entries;
    for (int i = 0; i < chain.size(); ++i) {
        const RegistRequest &r = chain.at(i);
        entries << regist(false, r.type, r.snapshot, r.ids, named, i + 1 == chain.size() ? callback : Callback());
    }
    if (entries.isEmpty() && callback)
        entries << regist(false, firstType, snapshot, {}, named, callback);
    const QList<QueuedRegist> ready = queueRegists(entries);
    order.unlock();
    for (const QueuedRegist &entry : ready)
        startRegist(entry);
    printRegistQuoteData();
    printOptionRegistQuoteData();
    return true;
}
