/*
 * Fetches the broker list over a trade connector, indexes it by broker id and by group, and
 * answers the lookups from those maps. initBrokerInfo emits a signal that runs
 * slotRefreshFetchBroker on the manager's own thread. The reply ends in handleReply, which stores
 * the maps and then releases the semaphore initBrokerInfo waits on. The mutex covers the maps, the
 * known groups and the over-count flag. The known groups come from the master data, so that has to
 * be loaded before the first getInstance, or reloadKnownGroups called afterwards.
 */
#include "service/mrvbrokerinfomanager.h"
#include "platform/threadsignalstack.h"

#include "service/mrvmasterdatamanager.h"
#include "message/mrvfetchbrokerdetailmessage.h"
#include "platform/monotonicwait.h"
#include "util/mrvstringutil.h"
#include "connector/mrvtradecommandconnector.h"

#include <easylogging++.h>

#include <QMutexLocker>
#include <QThread>
#include <algorithm>

namespace {
// Kept beside the function static so that the exit paths can tell whether a manager exists without
// creating one.
MRVBrokerInfoManager *g_instance = nullptr;
}

// Frees the manager at process exit, ending its thread if the engines' end did not.
struct MRVBrokerInfoManagerGuard
{
    ~MRVBrokerInfoManagerGuard()
    {
        MRVBrokerInfoManager *manager = g_instance;
        if (!manager)
            return;
        g_instance = nullptr;
        QThread *thread = manager->m_thread;
        // The thread must have stopped before either object is deleted, as destroying a running
        // QThread aborts the program. After endThreadAtExit both calls return at once.
        thread->quit();
        thread->wait();
        delete manager;
        delete thread;
    }
};

MRVBrokerInfoManager *MRVBrokerInfoManager::getInstance()
{
    static MRVBrokerInfoManagerGuard guard;
    static MRVBrokerInfoManager *instance = [] {
        auto *manager = new MRVBrokerInfoManager();
        g_instance = manager;
        return manager;
    }();
    return instance;
}

void MRVBrokerInfoManager::endThreadAtExit()
{
    MRVBrokerInfoManager *manager = g_instance;
    if (!manager)
        return;
    // A wait for the list is let go first: nothing will answer it once the thread has ended.
    manager->m_ending = true;
    // The flag is set before this release, so a waiter woken by the permit finds m_ending true and
    // reports failure instead of taking the permit for an answer.
    manager->m_semaphore.release();
    manager->m_thread->quit();
    manager->m_thread->wait();
}

MRVBrokerInfoManager::MRVBrokerInfoManager(QObject *parent)
    : QObject(parent)
{
    reloadKnownGroups();
    // The automatic connection is resolved at each emit: by then the manager lives in m_thread, so
    // an emit from another thread queues the slot there.
    connect(this, &MRVBrokerInfoManager::signalRefreshFetchBroker, this, &MRVBrokerInfoManager::slotRefreshFetchBroker);
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("MRVBrokerInfoManager"));
    // Works only for an object without a parent, which is how getInstance creates it.
    moveToThread(m_thread);
    ThreadSignalStack::armOnStart(m_thread);
    m_thread->start(QThread::InheritPriority);
}

MRVBrokerInfoManager::~MRVBrokerInfoManager() = default;

void MRVBrokerInfoManager::reloadKnownGroups()
{
    QMap<QString, int> known;
    const auto types = MRVMasterDataManager::instance()->getCtpServerTypes();
    for (int i = 0; i < types.size(); ++i)
        known[types.at(i).code] = i; // a repeated type keeps its later position
    QMutexLocker lock(&m_mutex);
    m_knownGroups = known;
}

void MRVBrokerInfoManager::setWaitTimes(int initWaitMs, int drainWaitMs)
{
    m_initWaitMs = initWaitMs;
    m_drainWaitMs = drainWaitMs;
}

bool MRVBrokerInfoManager::initBrokerInfo()
{
    // The caller is the start-up on the GUI thread: every wait keeps its events flowing (the splash
    // paints) and ends as soon as the answer is in. First a late answer of an earlier fetch is taken
    // out of the way.
    const auto answered = [this] { return m_semaphore.tryAcquire() || m_ending; };
    // Each round takes one permit, and the loop ends at the first drain wait without any, so a
    // normal start spends one full drain wait here. The m_ending test is needed because answered
    // stays true once the flag is set, and the loop would never end.
    while (!m_ending && MonotonicWait::waitUntil(m_drainWaitMs, answered)) {
    }
    if (m_ending)
        return false;
    emit signalRefreshFetchBroker();
    const bool ok = MonotonicWait::waitUntil(m_initWaitMs, answered) && !m_ending;
    bool filled = false;
    {
        // An answer alone is not enough, since handleReply releases the semaphore for a failed or
        // empty fetch too.
        QMutexLocker lock(&m_mutex);
        filled = !m_brokers.isEmpty();
    }
    if (ok && filled) {
        LOG(TRACE) << "brokerInfo初始化成功";
        return true;
    }
    LOG(ERROR) << QStringLiteral("brokerInfo初始化失败,通信结果为%1").arg(ok ? 1 : 0);
    return false;
}

void MRVBrokerInfoManager::slotRefreshFetchBroker()
{
    LOG(TRACE) << "开始实施brokerInfo初始化";
    const MRVMasterDataManager::TradeServer server = MRVMasterDataManager::instance()->getTradeServer();
    auto *message = new MRVFetchBrokerDetailMessage(0);
    auto *connector = new MRVTradeCommandConnector(nullptr, false);
    connector->setBound(MRVCommandConnectorBase::Bound::Silence); // a list: bounded by silence
    const bool started = connector->connectStart(server.host, server.port, message, [this](MRVMessageBase *reply) {
        // A null reply or one of another type casts to null, which handleReply takes as a failed
        // fetch.
        auto *fetched = dynamic_cast<MRVFetchBrokerDetailMessage *>(reply);
        handleReply(fetched ? &fetched->brokers : nullptr, fetched && fetched->overCount);
    });
    if (!started) {
        // No trade server to ask: fail now instead of letting the start-up wait out its minute.
        delete message;
        delete connector;
        handleReply(nullptr);
    }
}

void MRVBrokerInfoManager::handleReply(const QList<MRVTradeBrokerInfo> *brokers, bool overCount)
{
    {
        QMutexLocker lock(&m_mutex);
        m_overCount = overCount;
    }
    // A null or empty list leaves the previous maps in place.
    if (brokers && !brokers->isEmpty()) {
        QMap<QString, MRVTradeBrokerInfo> map;
        QMap<QString, QList<BrokerServerInfo>> groups;
        // Taken by value because the group is upper-cased before it becomes a key;
        // getBrokerServerInfo upper-cases its argument to match.
        for (MRVTradeBrokerInfo b : *brokers) {
            b.defGroup = b.defGroup.toUpper();
            map.insert(b.brokerId, b);
            const BrokerServerInfo server{b.defGroup, b.host, b.port, b.commandPort, b.serverText};
            QList<BrokerServerInfo> &list = groups[b.defGroup];
            // Two brokers of a group with the same host and both ports give one entry, which keeps
            // the server text of the first.
            if (!list.contains(server))
                list.append(server);
        }
        // Declared after the maps, the lock is released before they are destroyed, so the old list
        // is freed outside it.
        QMutexLocker lock(&m_mutex);
        m_brokers.swap(map);
        m_groupServers.swap(groups);
    }
    LOG(TRACE) << "brokerInfo初始化完毕返回";
    // Released last, so that a woken initBrokerInfo already sees the new maps.
    m_semaphore.release();
}

bool MRVBrokerInfoManager::listOverCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_overCount;
}

MRVTradeBrokerInfo MRVBrokerInfoManager::getBrokerInfo(QString brokerId) const
{
    QMutexLocker lock(&m_mutex);
    // An unknown id gives a default-constructed record.
    return m_brokers.value(brokerId);
}

QList<MRVBrokerInfoManager::BrokerServerInfo> MRVBrokerInfoManager::getBrokerServerInfo(QString defGroup) const
{
    QMutexLocker lock(&m_mutex);
    return m_groupServers.value(defGroup.toUpper());
}

QList<MRVBrokerInfoManager::BrokerInfoByPinYin> MRVBrokerInfoManager::getBrokerInfoByPinYin() const
{
    QMap<QString, MRVTradeBrokerInfo> brokers;
    QMap<QString, int> known;
    {
        // Copies are taken so that the pinyin conversion and sorting below run without holding up
        // other threads.
        QMutexLocker lock(&m_mutex);
        brokers = m_brokers;
        known = m_knownGroups;
    }
    QList<BrokerInfoByPinYin> result;
    for (const MRVTradeBrokerInfo &b : qAsConst(brokers)) {
        const QString pinyin = MRVStringUtil::getPinYin(b.brokerName).toUpper();
        // A broker whose name yields no pinyin is left out here but can still be found by id.
        if (pinyin.isEmpty())
            continue;
        const QChar initial = pinyin.at(0);
        const QString group = b.defGroup.toUpper();
        const BrokerInfoByName entry{b.brokerName, {b}};
        auto it = std::find_if(result.begin(), result.end(), [&](const BrokerInfoByPinYin &g) {
            return g.initial == initial && g.defGroup == group;
        });
        if (it != result.end()) {
            it->entries.append(entry);
        } else if (known.contains(group)) {
            // Only known groups ever enter the result, so the rank lookups in the sort below never
            // fall back to the default 0.
            result.append(BrokerInfoByPinYin{initial, {entry}, group});
        } else {
            LOG(ERROR) << QStringLiteral("收到了无法识别的defGroup:") << b.defGroup;
        }
    }
    // Group rank comes before the initial: with QS at 0 and CUSTOM at 1, QS/B sorts ahead of
    // CUSTOM/A.
    std::stable_sort(result.begin(), result.end(), [&](const BrokerInfoByPinYin &a, const BrokerInfoByPinYin &b) {
        const int pa = known.value(a.defGroup);
        const int pb = known.value(b.defGroup);
        if (pa != pb)
            return pa < pb;
        return a.initial < b.initial;
    });
    for (BrokerInfoByPinYin &g : result) {
        // The brokers were visited in id order and the sort is stable, so equal names stay in id
        // order.
        std::stable_sort(g.entries.begin(), g.entries.end(),
                         [](const BrokerInfoByName &a, const BrokerInfoByName &b) { return a.name < b.name; });
    }
    return result;
}
