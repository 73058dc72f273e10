/*
 * Carries trading requests from any thread to the traders, which live on the manager's own thread.
 * A public function packs the callback and an empty result into a wrapper and emits a signal; the
 * matching slot finds the trader, checks its status, sends the request and fills the result when
 * the reply comes. The list of traders and its index by id change together under one mutex,
 * because lookups arrive from other threads. Starts and stops pause in nested event loops, so
 * other slots can run in the middle of them. init must run before the first request, and shutdown
 * ends the traders before the threads.
 */
#include "trade/mrvtradermanager.h"

#include "service/mrvaccountlinknotice.h"
#include "service/mrvlogmanager.h"
#include "service/mrvusermanager.h"
#include "message/mrvqryinstrumentcommissionratemessage.h"
#include "message/mrvqryinstrumentmarginratemessage.h"
#include "message/mrvreqqrysettlementinfomessage.h"
#include "message/mrvrequestconditionorderinsertmessage.h"
#include "message/mrvrequestorderinsertmessage.h"
#include "message/mrvsettlementinfoconfirmmessage.h"
#include "message/mrvtradecloseandbackhandmessage.h"
#include "message/mrvtradeorderactionmessage.h"
#include "trade/mrvcloseandbackhandresult.h"
#include "trade/mrvfolloworderresult.h"
#include "trade/mrvqryinstrumentcommissionresult.h"
#include "trade/mrvqryinstrumentmarginresult.h"
#include "trade/mrvreqconditionorderinsertresult.h"
#include "trade/mrvreqorderactionresult.h"
#include "trade/mrvreqorderinsertresult.h"
#include "trade/mrvreqqrysettlementinforesult.h"
#include "trade/mrvrequnfinishedorderresult.h"
#include "trade/mrvsettlementinfoconfirmresult.h"
#include "trade/mrvstarttradingresult.h"
#include "trade/mrvstoptradingresult.h"
#include "quote/mrvquotemanager.h"
#include "trade/mrvtrader.h"
#include "util/mrvdeferreddeletion.h"
#include "util/mrvcallbackwrapper.h"

#include <easylogging++.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

namespace {
using Done = std::shared_ptr<std::atomic<bool>>;

// The account's numeric id in decimal, so id 42 gives "42". The trader index and the record of
// stops both use this key, so it has to be built the same way for both.
QString traderIdOf(const MRVHttpAccount &account)
{
    return QString::number(account.id);
}

// How often a stop looks whether its accounts have stopped.
constexpr int stopPollMs = 20;

// Runs the calling thread's events for a while, as the paced starts and stops need.
void processEventsFor(int ms)
{
    // Other queued slots and timers of this thread run inside this loop. A caller must expect
    // traders to be added, stopped or deleted by the time it returns.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Fills and hands back a request's result exactly once, whichever path gets there first.
template <typename Fill>
void completeOnce(MRVCallbackWrapper *wrapper, const Done &done, Fill fill)
{
    // exchange returns the previous value: the first path sees false and goes on, each later one
    // sees true and leaves. The flag is set even when there is no wrapper to complete.
    if (done->exchange(true))
        return;
    if (!wrapper)
        return;
    fill(wrapper->m_result);
    wrapper->emitCallback();
}

// Null when the result is of another class; the fillers test for that and then leave the result as
// it was constructed.
template <typename Result>
Result *resultOf(MRVBaseCommandResult *base)
{
    return dynamic_cast<Result *>(base);
}
} // namespace

// Created at the first call, which C++ makes safe against two threads calling at once. Nothing
// here deletes the instance, so the threads end through an explicit shutdown and not at static
// destruction.
MRVTraderManager *MRVTraderManager::getInstance()
{
    static MRVTraderManager *instance = new MRVTraderManager();
    return instance;
}

// Only names the threads; they start in init. The type registration is needed because Qt can't
// copy an unregistered enum into a queued call and would drop the call.
MRVTraderManager::MRVTraderManager()
    : QObject(nullptr)
{
    m_thread.setObjectName(QStringLiteral("MRVTraderManager"));
    for (QThread &t : m_commandThreads)
        t.setObjectName(QStringLiteral("MRVTradeCommand"));
    // Queued request arguments of this folder's own type.
    qRegisterMetaType<QuerySettlementInfoType>("QuerySettlementInfoType");
}

// Does nothing more if shutdown was already called.
MRVTraderManager::~MRVTraderManager()
{
    shutdown();
}

// Ends the traders while the manager's event loop still runs, then that thread, then the command
// threads. The order matters: a blocking call into a thread that has already quit would never
// return. It works once; later calls return at once.
void MRVTraderManager::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // Runs on the manager's thread through a blocking call, or directly when already there, since
    // a blocking queued call to one's own thread deadlocks. It also runs directly when the thread
    // was never started.
    const auto endTraders = [this] {
        QList<MRVTrader *> traders;
        {
            // Emptied under the lock but deleted after it is released: from here on lookups find
            // no trader, and connectStop and the destructors run without holding the mutex.
            QMutexLocker lock(&m_tradersMutex);
            traders.swap(m_traders);
            m_tradersById.clear();
        }
        for (MRVTrader *t : qAsConst(traders)) {
            t->connectStop();
            delete t;
        }
        // Null if init never ran, which delete accepts. Clearing the pointer keeps
        // setQsRuleIntervalMs from posting to a deleted timer.
        delete m_qsExitTimer;
        m_qsExitTimer = nullptr;
    };
    // The traders and their connections belong to the manager's thread: they end there.
    if (m_thread.isRunning() && QThread::currentThread() != &m_thread)
        QMetaObject::invokeMethod(this, endTraders, Qt::BlockingQueuedConnection);
    else
        endTraders();
    // Both calls return at once for a thread that was never started.
    m_thread.quit();
    m_thread.wait();
    // Each thread is asked to quit and waited for in turn, so no command thread is running when
    // this returns.
    for (QThread &t : m_commandThreads) {
        t.quit();
        t.wait();
    }
}

// Builds the timer, moves the manager to its thread, starts the threads and connects each request
// signal to its slot. Requests emitted before this have no receiver and their callbacks would not
// run.
void MRVTraderManager::init()
{
    // Called again (another start-up in the same process), it would connect each request to its
    // slot once more and send every order twice.
    if (m_initialized)
        return;
    m_initialized = true;
    // The "QS" rule timer is the manager's child: it moves with it and is started, stopped and
    // deleted on the manager's thread, as a timer must be.
    m_qsExitTimer = new QTimer(this);
    // Takes the stored interval, so a setQsRuleIntervalMs made before init counts as well.
    m_qsExitTimer->setInterval(m_qsIntervalMs);
    connect(m_qsExitTimer, &QTimer::timeout, this, &MRVTraderManager::slotForceToExitQsTimerEvent);
    // Possible only because the constructor gives the manager no parent, and it must be called on
    // the thread the manager lives on until now. From here on queued slots run on m_thread.
    moveToThread(&m_thread);
    m_thread.start(QThread::InheritPriority);
    for (QThread &t : m_commandThreads)
        t.start(QThread::InheritPriority);

    // The default connection type is decided at each emit. From another thread the arguments are
    // copied and the slot is queued; from the manager's own thread the slot runs directly, inside
    // the request function.
    connect(this, &MRVTraderManager::signalStartTrading, this, &MRVTraderManager::slotStartTrading);
    connect(this, &MRVTraderManager::signalStopTrading, this, &MRVTraderManager::slotStopTrading);
    connect(this, &MRVTraderManager::signalSettlementInfoConfirm, this, &MRVTraderManager::slotSettlementInfoConfirm);
    connect(this, &MRVTraderManager::signalSettlementInfo, this, &MRVTraderManager::slotReqQrySettlementInfo);
    connect(this, &MRVTraderManager::signalQryInstrumentMarginRate, this,
            &MRVTraderManager::slotQryInstrumentMarginRate);
    connect(this, &MRVTraderManager::signalQryInstrumentCommissionRate, this,
            &MRVTraderManager::slotQryInstrumentCommissionRate);
    connect(this, &MRVTraderManager::signalReqOrderInsert, this, &MRVTraderManager::slotReqOrderInsert);
    connect(this, &MRVTraderManager::signalReqOrderAction, this, &MRVTraderManager::slotReqOrderAction);
    connect(this, &MRVTraderManager::signalCloseAndBackhand, this, &MRVTraderManager::slotCloseAndBackhand);
    connect(this, &MRVTraderManager::signalFollowOrder, this, &MRVTraderManager::slotFollowOrder);
    connect(this, &MRVTraderManager::signalReqUnfinishedOrder, this, &MRVTraderManager::slotReqUnfinishedOrder);
    connect(this, &MRVTraderManager::signalReqCTPConditionOrderInsert, this,
            &MRVTraderManager::slotReqCTPConditionOrderInsert);

    // A timer may be started only from its own thread, so the start is posted and takes effect
    // once that thread's event loop handles it.
    QMetaObject::invokeMethod(m_qsExitTimer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

// Hands out the command threads in turn: with four of them, counter values 3, 4 and 5 give threads
// 3, 0 and 1. Null before init and after shutdown, so the caller has to check the pointer.
QThread *MRVTraderManager::commandThread()
{
    QThread *t = &m_commandThreads[m_nextCommandThread++ % commandThreadCount];
    return t->isRunning() ? t : nullptr;
}

// Before init this only stores the value. Afterwards it also restarts the timer with the new
// period on the timer's own thread, so the time already elapsed is lost.
void MRVTraderManager::setQsRuleIntervalMs(int ms)
{
    m_qsIntervalMs = ms;
    if (m_qsExitTimer)
        QMetaObject::invokeMethod(m_qsExitTimer, [t = m_qsExitTimer, ms] { t->start(ms); });
}

// ---- request functions (caller's thread) ----------------------------------------------------

#define MRV_NEW_WRAPPER(ResultClass)                                                                          \
    auto *wrapper = new MRVCallbackWrapper(nullptr);                                                          \
    wrapper->m_result = new ResultClass();                                                                    \
    wrapper->m_callback = std::move(callback)

// Returns at once; the callback gets a MRVStartTradingResult once the whole list has been gone
// through. It reports connections started, not logins completed.
void MRVTraderManager::startTrading(const QList<MRVHttpAccount> &list, Completion callback)
{
    LOG(INFO) << "startTrading开始";
    // The macro declares wrapper and moves callback into it, so callback must not be used
    // afterwards. The class named here has to be the one the slot casts to, otherwise its fields
    // stay unfilled.
    MRV_NEW_WRAPPER(MRVStartTradingResult);
    // The mark is taken now, on the caller's thread. A stop made after this call, even before the
    // slot gets to run, is then seen as newer than the start and ends it.
    emit signalStartTrading(list, wrapper, m_stops.mark());
}

// Stops the listed accounts and also cancels their starts that are still queued or in progress.
void MRVTraderManager::stopTrading(const QList<MRVHttpAccount> &list, Completion callback)
{
    LOG(INFO) << "stopTrading开始";
    QStringList ids;
    for (const MRVHttpAccount &account : list)
        ids << traderIdOf(account);
    // Recorded before the signal goes out: a start busy on the manager's thread checks this record
    // between accounts and so learns of the stop before slotStopTrading has its turn.
    m_stops.stopped(ids);
    MRV_NEW_WRAPPER(MRVStopTradingResult);
    emit signalStopTrading(list, wrapper);
}

// Like the other requests for one account, it completes with code -1000 when no trader has this
// id, -999 when the trader's status doesn't allow the request, and -9999 when the trader refuses
// it or no reply arrives.
void MRVTraderManager::settlementInfoConfirm(const QString &tid, Completion callback)
{
    LOG(INFO) << "settlementInfoConfirm开始";
    MRV_NEW_WRAPPER(MRVSettlementInfoConfirmResult);
    emit signalSettlementInfoConfirm(tid, wrapper);
}

void MRVTraderManager::reqQrySettlementInfo(const QString &tid, QuerySettlementInfoType type, QString tradeDay,
                                            Completion callback)
{
    LOG(INFO) << "reqQrySettlementInfo开始";
    MRV_NEW_WRAPPER(MRVReqQrySettlementInfoResult);
    emit signalSettlementInfo(tid, type, tradeDay, wrapper);
}

void MRVTraderManager::reqQryInstrumentMarginRate(const QString &tid, const QString &instrumentid,
                                                  MRVTradeHedgeType hedgeType, Completion callback)
{
    LOG(INFO) << "reqQryInstrumentMarginRate开始";
    MRV_NEW_WRAPPER(MRVQryInstrumentMarginResult);
    emit signalQryInstrumentMarginRate(tid, instrumentid, hedgeType, wrapper);
}

void MRVTraderManager::reqQryInstrumentCommissionRate(const QString &tid, const QString &instrumentid,
                                                      Completion callback)
{
    LOG(INFO) << "reqQryInstrumentCommissionRate开始";
    MRV_NEW_WRAPPER(MRVQryInstrumentCommissionResult);
    emit signalQryInstrumentCommissionRate(tid, instrumentid, wrapper);
}

void MRVTraderManager::reqOrderInsert(const QString &tid, const QString &instrumentid,
                                      MRVTradeDirectionType direction, MRVTradeOffsetType offset, double price,
                                      int volume, int custom, MRVTradeOrderType orderType, MRVTradeHedgeType hedge,
                                      Completion callback)
{
    LOG(INFO) << "reqOrderInsert开始";
    MRV_NEW_WRAPPER(MRVReqOrderInsertResult);
    emit signalReqOrderInsert(tid, instrumentid, direction, offset, price, volume, custom, orderType, hedge, wrapper);
}

void MRVTraderManager::reqCTPConditionOrderInsert(const QString &tid, const QString &instrumentid,
                                                  CTPConditionOrderDirection direction,
                                                  CTPConditionOrderOffset offset,
                                                  CTPConditionOrderPriceTriggerMode condition, double condPrice,
                                                  CTPConditionOrderPriceInputMode priceType, double orderPrice,
                                                  int volume, CTPConditionOrderValidTimeRange validtimerange,
                                                  int customNo, Completion callback)
{
    LOG(INFO) << "reqCTPConditionOrderInsert开始";
    MRV_NEW_WRAPPER(MRVReqConditionOrderInsertResult);
    emit signalReqCTPConditionOrderInsert(tid, instrumentid, direction, offset, condition, condPrice, priceType,
                                          orderPrice, volume, validtimerange, customNo, wrapper);
}

void MRVTraderManager::reqOrderAction(const QString &tid, const QString &orderid, Completion callback)
{
    LOG(INFO) << "reqOrderAction开始";
    MRV_NEW_WRAPPER(MRVReqOrderActionResult);
    emit signalReqOrderAction(tid, orderid, wrapper);
}

void MRVTraderManager::closeAndBackhand(const QString &tid, const QString &instrumentid,
                                        MRVTradeDirectionType direction, bool backhandFlag, Completion callback)
{
    LOG(INFO) << "closeAndBackhand开始";
    MRV_NEW_WRAPPER(MRVCloseAndBackhandResult);
    emit signalCloseAndBackhand(tid, instrumentid, direction, backhandFlag, wrapper);
}

void MRVTraderManager::reqFollowOrder(const QString &tid, const QString &orderid, const QString &instrumentid,
                                      MRVTradeDirectionType direction, MRVTradeOffsetType offset, int volume,
                                      int custom, MRVTradeOrderType orderType, MRVTradeHedgeType hedge, int pricetype,
                                      Completion callback)
{
    LOG(INFO) << "reqFollowOrder开始";
    MRV_NEW_WRAPPER(MRVFollowOrderResult);
    emit signalFollowOrder(tid, orderid, instrumentid, direction, offset, volume, custom, orderType, hedge, pricetype,
                           wrapper);
}

// Takes no account id: the slot answers for all confirmed traders from the order lists they
// already hold, without asking the server.
void MRVTraderManager::reqUnfinishedOrder(Completion callback)
{
    LOG(INFO) << "reqUnfinishedOrder开始";
    MRV_NEW_WRAPPER(MRVReqUnfinishedOrderResult);
    emit signalReqUnfinishedOrder(wrapper);
}

#undef MRV_NEW_WRAPPER

// ---- synchronous operations (any thread) ----------------------------------------------------

QList<MRVTrader *> MRVTraderManager::tradersSnapshot() const
{
    QMutexLocker lock(&m_tradersMutex);
    return m_traders;
}

// The lock covers the lookup only, not the use of the returned pointer. On the manager's thread it
// holds until events run again; a caller that keeps it across a pause needs a QPointer.
MRVTrader *MRVTraderManager::findTrader(const QString &tid) const
{
    QMutexLocker lock(&m_tradersMutex);
    return m_tradersById.value(tid, nullptr);
}

// The status is read while the lock is held. A trader is taken out of the index under this lock
// before it is deleted, so it can't disappear during the read. An unknown id gives
// TraderStatusNoTrader.
MRVTraderStatus MRVTraderManager::getTraderStatus(const QString &tid) const
{
    QMutexLocker lock(&m_tradersMutex);
    const MRVTrader *t = m_tradersById.value(tid, nullptr);
    return t ? t->getStatus() : TraderStatusNoTrader;
}

// Read under the lock for the same reason as the status; an unknown id gives false.
bool MRVTraderManager::isReconnecting(const QString &tid) const
{
    QMutexLocker lock(&m_tradersMutex);
    const MRVTrader *t = m_tradersById.value(tid, nullptr);
    return t && t->isReconnecting();
}

// True means that the id was known, not that the trader is gone: one with an active connection
// stays in place and has to be stopped first. False means that there is no such trader.
bool MRVTraderManager::removeTrader(const QString &tid)
{
    MRVTrader *removed = nullptr;
    {
        QMutexLocker lock(&m_tradersMutex);
        MRVTrader *trader = m_tradersById.value(tid, nullptr);
        if (!trader)
            return false;
        if (trader->isStopped()) {
            // List and index change under one lock, so no other thread sees a trader in one of
            // them and not in the other.
            m_traders.removeOne(trader);
            m_tradersById.remove(tid);
            removed = trader;
        }
    }
    if (removed) {
        // Deleted from the manager's own event loop, never inside a nested wait that uses it.
        QMetaObject::invokeMethod(this, [removed] { removed->deleteLater(); }, Qt::QueuedConnection);
    }
    return true;
}

// Removes all traders, active ones included, unlike removeTrader. Lookups miss them at once, while
// their deletion is only posted to the manager's thread and may come after this returns.
bool MRVTraderManager::clearAllTraders()
{
    // Recorded first, so that a start in progress gives up instead of adding traders to the list
    // emptied below.
    m_stops.stoppedAll();
    QList<MRVTrader *> removed;
    {
        QMutexLocker lock(&m_tradersMutex);
        removed.swap(m_traders);
        m_tradersById.clear();
    }
    QMetaObject::invokeMethod(
        this,
        [removed] {
            for (MRVTrader *t : removed)
                t->deleteLater();
        },
        Qt::QueuedConnection);
    return true;
}

// Stops all accounts and waits in a local event loop. Returns how many stopped, 0 when there was
// no trader, or -1 when the time ran out. With 5 accounts of which 2 failed it returns 3 and puts
// those 2 in notStopped; on -1 notStopped is left untouched.
int MRVTraderManager::stopAllTradingSync(QList<MRVHttpAccount> *notStopped)
{
    // Also without a trader yet: a start under way has then not added its first one.
    m_stops.stoppedAll();
    QList<MRVHttpAccount> accounts;
    for (MRVTrader *t : tradersSnapshot())
        accounts.append(t->getAccountInfo());
    if (accounts.isEmpty())
        return 0;

    // The stop may finish after this call gave up: its completion then finds no loop to end.
    struct SyncState
    {
        QEventLoop *loop = nullptr;
        bool done = false;
        int failed = -1;
        QList<MRVHttpAccount> failedAccounts;
    };
    // Shared with the callback, which can outlive this call. It has no lock, so it relies on the
    // callback running on the thread that waits here.
    auto state = std::make_shared<SyncState>();
    QEventLoop loop;
    state->loop = &loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Bounds the whole wait, including the time the stop spends queued behind other work of the
    // manager.
    timer.start(m_syncStopTimeoutMs.load());
    stopTrading(accounts, [state](MRVBaseCommandResult *r) {
        if (!state->loop)
            return;
        if (auto *result = dynamic_cast<MRVStopTradingResult *>(r)) {
            state->failed = result->failedAccounts.size();
            state->failedAccounts = result->failedAccounts;
            state->done = true;
        }
        state->loop->quit();
    });
    // A quit given before exec has no effect. If the stop completed inside stopTrading, entering
    // the loop would wait for the timer in vain.
    if (!state->done)
        loop.exec();
    // The loop lives on this stack frame. Clearing the pointer makes a late completion return
    // early instead of using a destroyed loop.
    state->loop = nullptr;
    if (!state->done)
        return -1;
    if (notStopped)
        *notStopped = state->failedAccounts;
    return accounts.size() - state->failed;
}

// Traders send their change signals only while this is on; requests and their callbacks don't
// depend on it.
void MRVTraderManager::setSignalSwitch(bool on)
{
    m_signalSwitch = on;
}

bool MRVTraderManager::isSignalSwitchOn() const
{
    return m_signalSwitch;
}

// ---- slots (manager's thread) ---------------------------------------------------------------

void MRVTraderManager::setStartStopOutcome(MRVBaseCommandResult *result, int failed, int requested)
{
    if (!result)
        return;
    // Tested first, so an empty list (0 failed of 0) counts as success. With 5 requested, 2 failed
    // gives code 1 and 5 failed gives code 2.
    if (failed == 0) {
        result->code = 0;
        result->message = tr("成功");
    } else if (failed < requested) {
        result->code = 1;
        result->message = tr("部分成功");
    } else {
        // Every account failed: not a success, whatever the count.
        result->code = 2;
        result->message = tr("全部失败");
    }
}

// Starts the accounts one after another, with a pause after each start that worked. Each account
// is checked against newer stops, then for its broker, and only then is its trader reused or
// created. since is the mark taken in startTrading.
void MRVTraderManager::slotStartTrading(QList<MRVHttpAccount> list, MRVCallbackWrapper *wrapper, qulonglong since)
{
    LOG(INFO) << "slotStartTrading开始";
    auto *result = wrapper ? dynamic_cast<MRVStartTradingResult *>(wrapper->m_result) : nullptr;
    QList<MRVHttpAccount> failed;
    QList<MRVHttpAccount> missing;
    QStringList notStarted;
    int existing = 0;
    // A stop handled during a pause ends the starts of what it stops; a stop of all ends the rest.
    for (int i = 0; i < list.size(); ++i) {
        const MRVHttpAccount &account = list.at(i);
        if (m_stops.allStoppedSince(since)) {
            // The current account counts as not started too: with A, B and C in the list and the
            // stop seen at B, both B and C are named.
            for (int j = i; j < list.size(); ++j)
                notStarted << list.at(j).accountName;
            break;
        }
        const QString tid = traderIdOf(account);
        // Only this account was stopped, so the loop goes on with the next one.
        if (m_stops.stoppedSince(since, tid)) {
            notStarted << account.accountName;
            continue;
        }
        // A customBrokerId of 0 or less means that the account uses no custom broker, so there is
        // nothing to look up. Otherwise the broker found must have a positive id.
        auto knowsBroker = [&account] {
            if (account.customBrokerId <= 0)
                return true;
            return MRVUserManager::instance()->findCustomBroker(account.customBrokerId).id > 0;
        };
        QPointer<MRVTrader> trader = findTrader(tid);
        if (trader) {
            if (!knowsBroker()) {
                missing.append(account);
                continue;
            }
            // One line per account is the verbose log's; the start's one line below counts them.
            VLOG(1) << QStringLiteral("在Manager中已经存在Trader:%1").arg(account.toString());
            ++existing;
            // An account that is already connecting or connected is left alone and counts as
            // neither failed nor restarted.
            if (!trader->isStopped())
                continue;
            // Reuses the trader with the account data it already holds; the fields in list are not
            // passed on. Edited login fields must have reached it through updateAccountInfo
            // before.
            if (trader->connectStart()) {
                processEventsFor(m_startPauseMs);
            } else {
                // The trader stays in the list, so a later start can try it again; only the
                // account is reported as failed.
                trader->connectStop();
                failed.append(account);
            }
            continue;
        }
        LOG(INFO) << QStringLiteral("正式启动Trader，登录信息为:%1").arg(account.toString());
        if (!knowsBroker()) {
            missing.append(account);
            continue;
        }
        // Has no parent, so until it is added to the list this function alone must dispose of it.
        auto *fresh = new MRVTrader(account, this);
        if (fresh->connectStart()) {
            {
                // Added only after connectStart succeeded, so lookups don't find a trader that
                // failed to start, and before the pause, so a stop handled during the pause finds
                // this one.
                QMutexLocker lock(&m_tradersMutex);
                m_traders.append(fresh);
                m_tradersById.insert(tid, fresh);
            }
            processEventsFor(m_startPauseMs);
        } else {
            // It was not added to the list, so no lookup from another thread can hold it.
            fresh->connectStop();
            fresh->deleteLater();
            failed.append(account);
        }
    }
    if (existing > 0)
        LOG(INFO) << QStringLiteral("在Manager中已经存在Trader的账户:%1个").arg(existing);
    // Accounts skipped because of a stop appear in this log line only; the result doesn't carry
    // them.
    if (!notStarted.isEmpty())
        MRVLogManager::getInstance()->addLog(LogInfo, tr("账户启动已被停止，未启动的账户名为%1").arg(notStarted.join(',')));
    if (!wrapper)
        return;
    if (result) {
        result->failedAccounts = failed;
        result->missingBrokerAccounts = missing;
    }
    // Only failed starts decide the code. With 10 requested, 3 without their broker and none
    // failed, the code is 0, so a caller has to look at missingBrokerAccounts as well.
    setStartStopOutcome(wrapper->m_result, failed.size(), list.size());
    wrapper->emitCallback();
}

// Works in three steps: sorts out the accounts that need a stop, tells all of them to stop, then
// waits for them together. Accounts without a trader are skipped and don't count as failed. The
// failed list holds first those whose connectStop was refused, then those still active when the
// time ran out.
void MRVTraderManager::slotStopTrading(QList<MRVHttpAccount> list, MRVCallbackWrapper *wrapper)
{
    LOG(INFO) << "slotStopTrading开始";
    QList<MRVHttpAccount> failed;
    // Every account is told to stop first, then all of them are waited for together within one
    // bound: a wait per account made a logout with many accounts outlast its caller's patience.
    // Accounts by their place in list, not copied: a logout of hundreds copied every one.
    std::vector<std::pair<int, QPointer<MRVTrader>>> stopping;
    stopping.reserve(size_t(list.size()));
    std::vector<MRVTrader *> traders;
    traders.reserve(size_t(list.size()));
    {
        // The stops' link reports reach the application's thread in one call, not one each, and
        // their sockets the deferred deletion in one post.
        const MRVAccountLinkNotice::Batch linkReports;
        // This and the batch above live until the end of the block, which closes before the wait,
        // so neither is held while events run.
        const MRVDeferredDeletion sockets;
        for (int i = 0; i < list.size(); ++i) {
            MRVTrader *trader = findTrader(traderIdOf(list.at(i)));
            if (!trader)
                continue;
            if (trader->isStopped()) {
                // A link that dropped and is stopped now (a logout during the outage) ends with
                // the user's stop: no more tries to log in again, and the next start of the
                // account is no return from the outage.
                if (!trader->stopReconnecting())
                    MRVAccountLinkNotice::linkStopped(traderIdOf(list.at(i)));
                continue;
            }
            // Guarded pointers for the wait, during which a trader may be deleted. The plain
            // pointers next to them are used only before events run again.
            stopping.emplace_back(i, trader);
            traders.push_back(trader);
        }
        // Nothing runs between these and the stops below, which then find the timers gone.
        MRVTrader::killStopTimers(traders);
        // Those refused leave the wait list for the failed ones, in the list's order.
        auto kept = stopping.begin();
        // Closes the gaps in place: kept falls one behind for each refused trader. With the second
        // of four refused, the third and fourth move to places two and three, and the erase below
        // drops the leftover end.
        for (auto &s : stopping) {
            if (!s.second->connectStop()) {
                failed.append(list.at(s.first));
                continue;
            }
            *kept++ = std::move(s);
        }
        stopping.erase(kept, stopping.end());
    }
    // A trader deleted in the meantime counts as stopped, since its guarded pointer reads null.
    const auto allStopped = [&stopping] {
        return std::all_of(stopping.cbegin(), stopping.cend(),
                           [](const auto &s) { return !s.second || s.second->isStopped(); });
    };
    // One limit for the whole list, whatever its length: a wait setting of 1000 ms allows 5000 ms
    // in total.
    QDeadlineTimer bound(5 * m_stopWaitMs.load());
    // Waits in slices so that it ends soon after the last trader stops. A slice is 20 ms or what
    // is left of the bound, but at least 1 ms: with 7 ms left it waits 7.
    while (!allStopped() && !bound.hasExpired())
        processEventsFor(int(qMin<qint64>(stopPollMs, qMax<qint64>(1, bound.remainingTime()))));
    // Checked once more after the wait, so a trader that stopped during the last slice isn't
    // reported as failed.
    for (const auto &s : stopping) {
        if (s.second && !s.second->isStopped())
            failed.append(list.at(s.first));
    }
    if (!wrapper)
        return;
    if (auto *result = dynamic_cast<MRVStopTradingResult *>(wrapper->m_result))
        result->failedAccounts = failed;
    setStartStopOutcome(wrapper->m_result, failed.size(), list.size());
    wrapper->emitCallback();
}

// Returns the trader if it may take a request now. On null the wrapper has already been completed
// with its error code, so the calling slot must return without touching it.
MRVTrader *MRVTraderManager::readyTrader(const QString &tid, MRVCallbackWrapper *wrapper, const char *notFoundText,
                                         const char *stateText, bool acceptConfirming)
{
    MRVTrader *trader = findTrader(tid);
    if (!trader) {
        LOG(ERROR) << QString::fromUtf8(notFoundText) + tid;
        if (wrapper) {
            wrapper->m_result->code = -1000;
            wrapper->emitCallback();
        }
        return nullptr;
    }
    // Read once, because the status can change between two reads; the check and the log line then
    // speak of the same value.
    const int status = trader->getStatus();
    // Requests need a confirmed trader. acceptConfirming also lets through one still confirming,
    // as the settlement confirmation itself needs.
    if (status != TraderStatusConfirmed && !(acceptConfirming && status == TraderStatusConfirming)) {
        LOG(ERROR) << QString::fromUtf8(stateText).arg(status).arg(tid);
        if (wrapper) {
            wrapper->m_result->code = -999;
            wrapper->emitCallback();
        }
        return nullptr;
    }
    return trader;
}

// For a request the trader didn't accept. It shares the done flag with the reply handler, so if
// the trader already called the handler with null before returning false, the callback doesn't run
// a second time.
void MRVTraderManager::completeRefused(MRVCallbackWrapper *wrapper, const Done &done)
{
    completeOnce(wrapper, done, [](MRVBaseCommandResult *r) { r->code = -9999; });
}

namespace {
// Prefixes and patterns for readyTrader's log lines, kept as UTF-8. In the state texts %1 takes
// the status and %2 the account id.
const char *const tradeIdNotFound = "未能找到对应的tradeID：";
const char *const tidNotFound = "未能找到对应的tid：";
const char *const stateOneSpace = "trader的当前状态错误:%1 tradeID：%2";
const char *const stateThreeSpaces = "trader的当前状态错误:%1   tradeID：%2";

// The reply handler of a request: null completes with -9999, a reply is filled in by fill.
template <typename Fill>
MRVTrader::ReplyHandler replyHandler(MRVCallbackWrapper *wrapper, const Done &done, Fill fill)
{
    // Captures by value, because the handler is called after the slot has returned. The reply is
    // used only during the call; fill must copy what the result should keep.
    return [wrapper, done, fill](MRVMessageBase *reply) {
        completeOnce(wrapper, done, [&](MRVBaseCommandResult *r) {
            if (!reply)
                r->code = -9999;
            else
                fill(r, reply);
        });
    };
}
} // namespace

// The only request here that accepts a trader still confirming. It asks for worker mode, so the
// handler may run off the manager's thread; it therefore touches just the result, the reply and
// the atomic flag.
void MRVTraderManager::slotSettlementInfoConfirm(QString tid, MRVCallbackWrapper *wrapper)
{
    MRVTrader *trader = readyTrader(tid, wrapper, tradeIdNotFound, stateOneSpace, true);
    if (!trader)
        return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto handler = replyHandler(wrapper, done, [](MRVBaseCommandResult *r, MRVMessageBase *reply) {
        auto *msg = dynamic_cast<MRVSettlementInfoConfirmMessage *>(reply);
        auto *result = resultOf<MRVSettlementInfoConfirmResult>(r);
        // A reply of another type leaves the result as constructed, but the callback still runs,
        // so the caller isn't left waiting.
        if (!msg || !result)
            return;
        LOG(DEBUG) << "收到MRVSettlementInfoConfirmMessage应答。" << msg->toString();
        result->confirmData = msg->confirmData;
        // The server's own error code and text become the outcome, so an answered confirmation can
        // still carry a failure.
        result->code = msg->confirmData.errorCode;
        result->message = msg->confirmData.errorMessage;
    });
    if (!trader->settlementInfoConfirm(true, handler))
        completeRefused(wrapper, done);
}

// Doesn't use worker mode, so the reply is handled on the trader's thread.
void MRVTraderManager::slotReqQrySettlementInfo(QString tid, QuerySettlementInfoType type, QString tradeDay,
                                                MRVCallbackWrapper *wrapper)
{
    MRVTrader *trader = readyTrader(tid, wrapper, tradeIdNotFound, stateThreeSpaces, false);
    if (!trader)
        return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto handler = replyHandler(wrapper, done, [](MRVBaseCommandResult *r, MRVMessageBase *reply) {
        auto *msg = dynamic_cast<MRVReqQrySettlementInfoMessage *>(reply);
        auto *result = resultOf<MRVReqQrySettlementInfoResult>(r);
        if (!msg || !result)
            return;
        // Copied even when the header reports an error; the code set below tells the caller not to
        // take it for a statement.
        result->settlementInfo = msg->settlementInfo;
        // A statement refused in the header is no statement: the caller sees the errorID, not success.
        if (msg->getErrorID() != 0)
            r->code = msg->getErrorID();
    });
    if (!trader->reqQrySettlementInfo(false, type, tradeDay, handler))
        completeRefused(wrapper, done);
}

// Fills in the rate only; the code changes just when the request is refused or goes unanswered.
// The query runs in worker mode.
void MRVTraderManager::slotQryInstrumentMarginRate(QString tid, QString instrumentid, MRVTradeHedgeType hedgeType,
                                                   MRVCallbackWrapper *wrapper)
{
    MRVTrader *trader = readyTrader(tid, wrapper, tradeIdNotFound, stateOneSpace, false);
    if (!trader)
        return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto handler = replyHandler(wrapper, done, [](MRVBaseCommandResult *r, MRVMessageBase *reply) {
        auto *msg = dynamic_cast<MRVQryInstrumentMarginRateMessage *>(reply);
        auto *result = resultOf<MRVQryInstrumentMarginResult>(r);
        if (msg && result)
            result->marginRate = msg->marginRate;
    });
    if (!trader->qryInstrumentMarginRate(true, instrumentid, hedgeType, handler))
        completeRefused(wrapper, done);
}

// Works as the margin rate query does, in worker mode and with only the rate copied from the
// reply.
void MRVTraderManager::slotQryInstrumentCommissionRate(QString tid, QString instrumentid,
                                                       MRVCallbackWrapper *wrapper)
{
    MRVTrader *trader = readyTrader(tid, wrapper, tradeIdNotFound, stateOneSpace, false);
    if (!trader)
        return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto handler = replyHandler(wrapper, done, [](MRVBaseCommandResult *r, MRVMessageBase *reply) {
        auto *msg = dynamic_cast<MRVQryInstrumentCommissionRateMessage *>(reply);
        auto *result = resultOf<MRVQryInstrumentCommissionResult>(r);
        if (msg && result)
            result->commissionRate = msg->commissionRate;
    });
    if (!trader->qryInstrumentCommissionRate(true, instrumentid, handler))
        completeRefused(wrapper, done);
}

namespace {
// The single result code of an insert, condition insert, cancel or close-and-reverse reply.
template <typename Message, typename Result>
auto returnCodeFiller()
{
    // The server's answer goes into returnCode, apart from code, which tells whether the request
    // was answered at all. A caller has to check both: with code -9999 no returnCode was filled
    // in.
    return [](MRVBaseCommandResult *r, MRVMessageBase *reply) {
        auto *msg = dynamic_cast<Message *>(reply);
        auto *result = dynamic_cast<Result *>(r);
        if (msg && result)
            result->returnCode = msg->result;
    };
}
} // namespace

// Needs a confirmed trader. A callback without a reply (-9999) doesn't tell whether the order
// reached the server, since a lost connection or a time-out ends the same way.
void MRVTraderManager::slotReqOrderInsert(QString tid, QString instrumentid, MRVTradeDirectionType direction,
                                          MRVTradeOffsetType offset, double m_price, int m_volume, int custom,
                                          MRVTradeOrderType orderType, MRVTradeHedgeType hedge,
                                          MRVCallbackWrapper *wrapper)
{
    MRVTrader *trader = readyTrader(tid, wrapper, tradeIdNotFound, stateThreeSpaces, false);
    if (!trader)
        return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto handler =
        replyHandler(wrapper, done, returnCodeFiller<MRVRequestOrderInsertMessage, MRVReqOrderInsertResult>());
    if (!trader->reqOrderInsert(false, instrumentid, direction, offset, m_price, m_volume, custom, orderType, hedge,
                                handler))
        completeRefused(wrapper, done);
}

// Same path as a plain order insert, with its own message and result types; the trigger and price
// settings are passed on unchanged.
void MRVTraderManager::slotReqCTPConditionOrderInsert(QString tid, QString instrumentid,
                                                      CTPConditionOrderDirection direction,
                                                      CTPConditionOrderOffset offset,
                                                      CTPConditionOrderPriceTriggerMode condition, double condPrice,
                                                      CTPConditionOrderPriceInputMode priceType, double orderPrice,
                                                      int volume, CTPConditionOrderValidTimeRange validtimerange,
                                                      int customNo, MRVCallbackWrapper *wrapper)
{
    MRVTrader *trader = readyTrader(tid, wrapper, tradeIdNotFound, stateThreeSpaces, false);
    if (!trader)
        return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto handler = replyHandler(
        wrapper, done, returnCodeFiller<MRVRequestConditionOrderInsertMessage, MRVReqConditionOrderInsertResult>());
    if (!trader->reqCTPConditionOrderInsert(false, instrumentid, direction, offset, condition, condPrice, priceType,
                                            orderPrice, volume, validtimerange, customNo, handler))
        completeRefused(wrapper, done);
}

// orderid is handed to the trader as it is; the manager doesn't look it up in the trader's order
// list first.
void MRVTraderManager::slotReqOrderAction(QString tid, QString orderid, MRVCallbackWrapper *wrapper)
{
    MRVTrader *trader = readyTrader(tid, wrapper, tidNotFound, stateThreeSpaces, false);
    if (!trader)
        return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto handler =
        replyHandler(wrapper, done, returnCodeFiller<MRVTradeOrderActionMessage, MRVReqOrderActionResult>());
    if (!trader->reqOrderAction(false, orderid, handler))
        completeRefused(wrapper, done);
}

// One command covers both the close and the optional reverse, so the caller gets a single
// returnCode for the two.
void MRVTraderManager::slotCloseAndBackhand(QString tid, QString instrumentid, MRVTradeDirectionType direction,
                                            bool backhandFlag, MRVCallbackWrapper *wrapper)
{
    MRVTrader *trader = readyTrader(tid, wrapper, tidNotFound, stateThreeSpaces, false);
    if (!trader)
        return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto handler = replyHandler(wrapper, done,
                                returnCodeFiller<MRVTradeCloseAndBackhandMessage, MRVCloseAndBackhandResult>());
    if (!trader->closeAndBackhand(false, instrumentid, direction, backhandFlag, handler))
        completeRefused(wrapper, done);
}

// A follow order cancels an order and then inserts a new one, yet the handler is called once, with
// the message of the step that ended it. The type of that message decides how the two return codes
// are filled.
void MRVTraderManager::slotFollowOrder(QString tid, QString orderid, QString instrumentid,
                                       MRVTradeDirectionType direction, MRVTradeOffsetType offset, int volume,
                                       int custom, MRVTradeOrderType orderType, MRVTradeHedgeType hedge,
                                       int pricetype, MRVCallbackWrapper *wrapper)
{
    MRVTrader *trader = readyTrader(tid, wrapper, tidNotFound, stateThreeSpaces, false);
    if (!trader)
        return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto handler = replyHandler(wrapper, done, [](MRVBaseCommandResult *r, MRVMessageBase *reply) {
        auto *result = resultOf<MRVFollowOrderResult>(r);
        if (!result)
            return;
        // A cancel message means that the insert was not answered: a cancel result of 5 gives 5
        // and -1. An insert message implies that the cancel went through: an insert result of 0
        // gives 0 and 0.
        if (auto *cancel = dynamic_cast<MRVTradeOrderActionMessage *>(reply)) {
            result->actionReturnCode = cancel->result;
            result->insertReturnCode = -1;
        } else if (auto *insert = dynamic_cast<MRVRequestOrderInsertMessage *>(reply)) {
            result->actionReturnCode = 0;
            result->insertReturnCode = insert->result;
        }
    });
    if (!trader->reqFollowOrder(false, orderid, instrumentid, direction, offset, volume, custom, orderType, hedge,
                                pricetype, handler))
        completeRefused(wrapper, done);
}

// Answers from the traders' own order lists within this call. A confirmed trader without open
// orders gets an empty entry, while a trader in another status gets none, so a missing id is not
// the same as no orders.
void MRVTraderManager::slotReqUnfinishedOrder(MRVCallbackWrapper *wrapper)
{
    auto *result = wrapper ? dynamic_cast<MRVReqUnfinishedOrderResult *>(wrapper->m_result) : nullptr;
    for (MRVTrader *trader : tradersSnapshot()) {
        if (trader->getStatus() != TraderStatusConfirmed)
            continue;
        // A copy, so the removals below don't touch the trader's own list.
        QList<MRVOrderModel> orders = trader->getOrderList();
        // Goes backwards, so a removal doesn't shift the entries still to be checked. Only
        // statuses 0 and 1 are kept: from 0, 5, 1, 3 the last and the second are removed and 0, 1
        // remain.
        for (int i = orders.size() - 1; i >= 0; --i) {
            if (orders.at(i).orderStatus != 0 && orders.at(i).orderStatus != 1)
                orders.removeAt(i);
        }
        if (result)
            result->unfinishedOrders.insert(trader->getTraderID(), orders);
    }
    if (!wrapper)
        return;
    wrapper->m_result->code = 0;
    wrapper->emitCallback();
}

// Runs at each tick of the QS timer and switches off keep-connected for traders whose counter type
// is "QS" while the quote server's status flag is 0. It closes no connection itself; the traders
// just no longer count as reconnecting.
void MRVTraderManager::slotForceToExitQsTimerEvent()
{
    // The same record the automatic logout keeps: the clock of the last quote-server heartbeat.
    const MRVQuoteServerStatusModel status = MRVQuoteManager::getInstance()->lastServerStatus();
    // Until a heartbeat has brought a clock, the status says nothing about the server, so its flag
    // must not be acted on.
    if (!status.hasClock())
        return;
    if (status.statusFlag != 0)
        return;
    for (MRVTrader *trader : tradersSnapshot()) {
        if (trader->isKeepConnected() && trader->getCounterCode() == QLatin1String("QS"))
            trader->setKeepConnected(false);
    }
}
