/*
 * Counts delayed orders down and sends them when they fall due. The add methods turn a timing mode
 * and delay into a number of ticks and append the item to one of two lists, which callers and the
 * worker thread share under m_mutex. A QTimer on the creating thread queues timerTriggered to the
 * worker; it takes the due items off under the lock and sends them with the lock released. An item
 * leaves its list exactly once, by a tick, a cancel or a withdrawal, whichever gets the mutex
 * first. Answers come back through the handler from answerLogger, which logs them and, for orders,
 * emits the signals.
 */
#include "manager/mrvorderinserttimer.h"
#include "platform/threadsignalstack.h"

#include "manager/mrvorderfanout.h"

#include "manager/mrvaccountcommands.h"
#include "manager/mrvautologinlogoutmanager.h"
#include "service/mrvlogmanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "util/mrvcustomnosequencer.h"
#include "util/mrvstringutil.h"

#include <easylogging++.h>

#include <QDateTime>
#include <algorithm>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

namespace {

// Set once getInstance has finished building the timer and null again at exit, so the guard can
// reach the object without calling getInstance during teardown.
MRVOrderInsertTimer *g_instance = nullptr;

void userLog(MRVLogDataLevel level, const QString &text)
{
    MRVLogManager::getInstance()->addLog(level, text);
}

// Six significant digits, not six decimals: 3512.50 becomes "3512.5", while 1234567 becomes
// "1.23457e+06".
QString number6(double value)
{
    return QString::number(value, 'g', 6);
}

// The answer of a delayed request: a refusal before the server or counter is logged with the
// road's text of its code, a cloud server's refusal with the reply's text; refused is told the text,
// unanswered that nothing answered (no refusal: the request may have reached the server).
MRVAccountCommands::Handler answerLogger(const QString &name, const QString &refusedText, const QString &errorText,
                                         QString (*replyText)(int), const std::function<void(const QString &)> &refused,
                                         const std::function<void()> &unanswered)
{
    // Captures by value, because the answer may arrive after the caller's strings and callbacks
    // are gone. The tests run in a fixed order: no answer first, then the code, then the return
    // code. When none applies the request succeeded, and the handler neither logs nor calls
    // anything.
    return [=](const MRVAccountCommandResult &r) {
        if (r.unanswered()) {
            userLog(LogError, MRVOrderFanOut::unansweredLine(r.command, name));
            unanswered();
        } else if (r.code != 0) {
            userLog(LogError, refusedText.arg(name, r.message));
            refused(r.message);
        } else if (r.returnCode != 0) {
            userLog(LogError, errorText.arg(name, replyText(r.returnCode)));
            refused(replyText(r.returnCode));
        }
    };
}

} // namespace

// Ends the timer's thread at process exit; items still waiting are discarded unsent.
struct MRVOrderInsertTimerGuard
{
    // The order matters. The QTimer goes first so that no further tick is queued; quit and wait
    // then let a tick in progress finish. Only after that are the thread and the object it was
    // serving freed, since destroying a running QThread aborts the program.
    ~MRVOrderInsertTimerGuard()
    {
        MRVOrderInsertTimer *timer = g_instance;
        if (!timer)
            return;
        g_instance = nullptr;
        delete timer->m_timer;
        timer->m_timer = nullptr;
        QThread *thread = timer->m_thread;
        thread->quit();
        thread->wait();
        delete thread;
        delete timer;
    }
};

MRVOrderInsertTimer *MRVOrderInsertTimer::getInstance()
{
    // Built before the timer, so its destructor is already registered for process exit when the
    // thread starts. If getInstance is never called there is no guard and nothing to tear down.
    static MRVOrderInsertTimerGuard guard;
    static MRVOrderInsertTimer *instance = [] {
        // Created without a parent, because Qt refuses to move an object that has one to another
        // thread.
        auto *timer = new MRVOrderInsertTimer();
        timer->m_thread = new QThread();
        timer->m_thread->setObjectName(QStringLiteral("MRVOrderInsertTimer"));
        ThreadSignalStack::armOnStart(timer->m_thread);
        timer->m_thread->start(QThread::InheritPriority);
        timer->moveToThread(timer->m_thread);
        // The tick's timer stays on the creating thread; its timeout is queued to the worker.
        timer->m_timer = new QTimer();
        timer->m_timer->setInterval(defaultTickIntervalMs);
        QObject::connect(timer->m_timer, &QTimer::timeout, timer, &MRVOrderInsertTimer::timerTriggered);
        timer->m_timer->start();
        g_instance = timer;
        return timer;
    }();
    return instance;
}

MRVOrderInsertTimer::MRVOrderInsertTimer(QObject *parent)
    : QObject(parent)
{
}

MRVOrderInsertTimer::~MRVOrderInsertTimer() = default;

// A QTimer may be started and stopped only from the thread it lives in, so a call from another
// thread is handed over and waits until it has been carried out. The creating thread must be
// running its event loop for such a call to return. Items already waiting keep their tick counts,
// so a new interval changes their real waiting time.
void MRVOrderInsertTimer::setTickInterval(int ms)
{
    QTimer *timer = m_timer;
    const auto apply = [timer, ms] {
        if (ms > 0)
            timer->start(ms);
        else
            timer->stop();
    };
    // The direct call is needed here: a blocking queued call to the current thread would wait for
    // itself forever.
    if (timer->thread() == QThread::currentThread())
        apply();
    else
        QMetaObject::invokeMethod(timer, apply, Qt::BlockingQueuedConnection);
}

// Counts ordinary and conditional orders together, as both wait in the same list.
int MRVOrderInsertTimer::waitingOrderCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_orders.size();
}

int MRVOrderInsertTimer::waitingBackhandCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_backhands.size();
}

int MRVOrderInsertTimer::ticksFor(int timingMode, int delay, qint64 secondsSinceEpoch)
{
    // Two ticks per unit of delay, which makes the unit a second at the default 500 ms. A delay of
    // 3 gives 6 ticks; as the first tick comes up to 500 ms after the adding, the order leaves
    // after about 2.5 to 3 seconds.
    if (timingMode == 1)
        return 2 * delay;
    if (timingMode == 2) {
        // The windows send at once for a delay of 0; a smaller delay here goes out on the first tick
        // instead of dividing by zero.
        if (delay < 1)
            return 0;
        // Seeded by the second, so the accounts of one fan-out draw the same moment.
        QRandomGenerator generator{quint32(secondsSinceEpoch)};
        // The remainder runs from 0 to 2 x delay - 1, and adding 1 shifts it to 1 to 2 x delay.
        // With a delay of 3 and a draw of 8, 8 % 6 is 2, so the item waits 3 ticks.
        return int(generator.generate() % quint32(2 * delay)) + 1;
    }
    // For other timing modes the item does not wait forever: the next tick lowers -1 to -2, which
    // is below 1, so it is sent then.
    return -1;
}

// Appends without looking for an equal entry: the same trader id and custom number added twice
// wait as two orders, and one cancel removes only the earlier one. Nothing about the account's
// state is checked here; that happens in sendOrder when the order is due.
void MRVOrderInsertTimer::addDelayedOrder(QString traderId, QString accountName,
                                          const MRVInstrumentResolution &instrument,
                                          MRVTradeDirectionType direction, MRVTradeOffsetType offset, double price,
                                          int volume, int customNo, MRVTradeOrderType orderType,
                                          MRVTradeHedgeType hedge, int timingMode, int delay, MRVHttpAccount account)
{
    DelayedOrderData item;
    item.traderId = traderId;
    item.accountName = accountName;
    item.instrument = instrument;
    item.direction = direction;
    item.offset = offset;
    item.price = price;
    item.volume = volume;
    item.customNo = customNo;
    item.orderType = orderType;
    item.hedge = hedge;
    item.timingMode = timingMode;
    item.delay = delay;
    item.account = account;
    // The waiting time is fixed at this point, random draw included; later ticks only count it
    // down. It is worked out before the lock is taken, so the mutex covers just the append.
    item.remainingTicks = ticksFor(timingMode, delay, QDateTime::currentSecsSinceEpoch());
    QMutexLocker lock(&m_mutex);
    m_orders.append(item);
}

void MRVOrderInsertTimer::addDelayedCTPCondOrder(QString traderId, QString accountName,
                                          const MRVInstrumentResolution &instrument,
                                                 MRVTradeDirectionType direction, MRVTradeOffsetType offset,
                                                 double price, int volume, int customNo,
                                                 MRVTradeOrderType orderType, MRVTradeHedgeType hedge, int timingMode,
                                                 int delay, CTPConditionOrderPriceTriggerMode triggerMode,
                                                 double triggerPrice, CTPConditionOrderPriceInputMode priceInputMode,
                                                 double limitPrice, CTPConditionOrderValidTimeRange validTimeRange,
                                                 MRVHttpAccount account)
{
    DelayedOrderData item;
    item.traderId = traderId;
    item.accountName = accountName;
    item.instrument = instrument;
    item.direction = direction;
    item.offset = offset;
    item.price = price;
    item.volume = volume;
    item.customNo = customNo;
    item.orderType = orderType;
    item.hedge = hedge;
    item.timingMode = timingMode;
    item.delay = delay;
    item.account = account;
    // This flag alone separates the order from the ordinary ones in m_orders. It decides which
    // cancel method may remove it, which request sendOrder makes and that the limit price, not the
    // price, appears in the log lines.
    item.conditional = true;
    item.triggerMode = triggerMode;
    item.triggerPrice = triggerPrice;
    item.priceInputMode = priceInputMode;
    item.limitPrice = limitPrice;
    item.validTimeRange = validTimeRange;
    item.remainingTicks = ticksFor(timingMode, delay, QDateTime::currentSecsSinceEpoch());
    QMutexLocker lock(&m_mutex);
    m_orders.append(item);
}

// A close-and-reverse request carries no custom number, so the cancel methods cannot name it;
// before it is due only a withdrawal takes it off. It also stores no account: sendBackhand looks
// that up by trader id at the moment of sending.
void MRVOrderInsertTimer::addDelayedCloseAndBackhand(QString traderId, QString accountName,
                                          const MRVInstrumentResolution &instrument,
                                                     int direction, int volume, int timingMode, int delay)
{
    DelayedBackhandData item;
    item.traderId = traderId;
    item.accountName = accountName;
    item.instrument = instrument;
    item.direction = direction;
    item.volume = volume;
    item.timingMode = timingMode;
    item.delay = delay;
    item.remainingTicks = ticksFor(timingMode, delay, QDateTime::currentSecsSinceEpoch());
    QMutexLocker lock(&m_mutex);
    m_backhands.append(item);
}

bool MRVOrderInsertTimer::cancelDelayedOrder(const QString &traderId, int number)
{
    return cancel(traderId, number, false);
}

bool MRVOrderInsertTimer::cancelDelayedCTPCondOrder(const QString &traderId, int number)
{
    return cancel(traderId, number, true);
}

// True only while the order is in the list. It turns false as soon as a tick takes the order off,
// before it is sent and whether or not it is then refused.
bool MRVOrderInsertTimer::holdsDelayedOrder(const QString &traderId, int number, bool conditional) const
{
    QMutexLocker lock(&m_mutex);
    for (const DelayedOrderData &item : m_orders) {
        if (item.customNo == number && item.traderId == traderId && item.conditional == conditional)
            return true;
    }
    return false;
}

// The first entry with this trader id and custom number decides the result. If it is of the other
// kind it stays in the list and the call fails, without searching further for one of the right
// kind.
bool MRVOrderInsertTimer::cancel(const QString &traderId, int number, bool conditional)
{
    {
        QMutexLocker lock(&m_mutex);
        for (int i = 0; i < m_orders.size(); ++i) {
            const DelayedOrderData &item = m_orders.at(i);
            if (item.customNo != number || item.traderId != traderId)
                continue;
            if (item.conditional == conditional) {
                m_orders.removeAt(i);
                return true;
            }
            // Logging needs no lock, so the mutex is released early; the locker then does not
            // unlock again when it goes out of scope. From here on item must not be read, as it
            // refers into a list that another thread may now change.
            lock.unlock();
            LOG(ERROR) << (conditional ? QStringLiteral("编号为%1的延时单并非条件单").arg(number)
                                       : QStringLiteral("编号为%1的延时单并非普通单").arg(number));
            return false;
        }
    }
    // Also reached when the order was waiting but a tick or a withdrawal took it off first, so a
    // false result does not mean that it was never added.
    LOG(ERROR) << (conditional ? QStringLiteral("未能找到编号为%1的条件单").arg(number)
                               : QStringLiteral("未能找到编号为%1的普通单").arg(number));
    return false;
}

int MRVOrderInsertTimer::withdrawAccounts(const QList<MRVHttpAccount> &accounts, const QString &reason)
{
    QStringList traderIds;
    for (const MRVHttpAccount &a : accounts)
        traderIds << QString::number(a.id);
    // An empty list means every account to withdraw, so it has to be stopped here. Without this
    // test, withdrawing for no accounts would discard everything that waits.
    return traderIds.isEmpty() ? 0 : withdraw(traderIds, reason);
}

int MRVOrderInsertTimer::withdrawAll(const QString &reason)
{
    return withdraw(QStringList(), reason);
}

// Moves the matching items out under the lock, in their adding order, and reports them afterwards.
// Once taken they can no longer fall due, so a tick running at the same time cannot send them.
int MRVOrderInsertTimer::withdraw(const QStringList &traderIds, const QString &reason)
{
    const auto taken = [&traderIds](const QString &traderId) {
        return traderIds.isEmpty() || traderIds.contains(traderId);
    };
    QList<DelayedOrderData> orders;
    QList<DelayedBackhandData> backhands;
    {
        QMutexLocker lock(&m_mutex);
        // The index advances only past items that stay. Taking the second of three moves the third
        // into its place, and the same index then examines that one.
        for (int i = 0; i < m_orders.size();) {
            if (taken(m_orders.at(i).traderId))
                orders << m_orders.takeAt(i);
            else
                ++i;
        }
        for (int i = 0; i < m_backhands.size();) {
            if (taken(m_backhands.at(i).traderId))
                backhands << m_backhands.takeAt(i);
            else
                ++i;
        }
    }
    // Called with the mutex free: a slot connected directly to the signal may ask this object
    // about its orders, and QMutex would deadlock on a second lock from the same thread.
    tellWithdrawn(orders, backhands, reason);
    return orders.size() + backhands.size();
}

// Runs on its caller's thread: the worker when a tick withdraws due items, the withdrawing thread
// otherwise. The signal is emitted on that same thread.
void MRVOrderInsertTimer::tellWithdrawn(const QList<DelayedOrderData> &orders,
                                        const QList<DelayedBackhandData> &backhands, const QString &reason)
{
    for (const DelayedOrderData &item : qAsConst(orders)) {
        userLog(LogWarning, tr("%1，账号%2的延时%3不再发送：%4 %5 %6 %7手")
                                .arg(reason, item.accountName, item.conditional ? tr("条件单") : tr("单"),
                                     item.instrument.id(), item.direction == TradeDirectionBuy ? tr("买") : tr("卖"),
                                     number6(item.conditional ? item.limitPrice : item.price),
                                     QString::number(item.volume)));
        // The row gets a fixed short text, while the full reason goes to the log line above.
        // Close-and-reverse items below have only the log line, as they have no custom number by
        // which a row could be found.
        emit delayedOrderRefused(item.traderId, item.customNo, item.conditional, tr("已撤回"));
    }
    for (const DelayedBackhandData &item : qAsConst(backhands)) {
        userLog(LogWarning, tr("%1，账号%2的延时平%3仓反手不再发送：%4")
                                .arg(reason, item.accountName, item.direction == 0 ? tr("多") : tr("空"),
                                     item.instrument.id()));
    }
}

// One beat of the countdown, for both lists. The lock is held only for counting and taking off, so
// adding or cancelling from another thread does not wait for the sending.
void MRVOrderInsertTimer::timerTriggered()
{
    QList<DelayedOrderData> dueOrders;
    QList<DelayedBackhandData> dueBackhands;
    {
        QMutexLocker lock(&m_mutex);
        // Goes from the back so that taking an item off does not shift those still to be visited;
        // each waiting item is therefore lowered exactly once per tick.
        for (int i = m_orders.size() - 1; i >= 0; --i) {
            // Lowered first, then compared: an item with 2 ticks left drops to 1 and stays, and on
            // the following tick drops to 0 and is taken.
            if (--m_orders[i].remainingTicks < 1)
                dueOrders.append(m_orders.takeAt(i));
        }
        for (int i = m_backhands.size() - 1; i >= 0; --i) {
            if (--m_backhands[i].remainingTicks < 1)
                dueBackhands.append(m_backhands.takeAt(i));
        }
    }
    if (dueOrders.isEmpty() && dueBackhands.isEmpty())
        return;
    // The batches were collected from the back; reversed, they are in the adding order.
    std::reverse(dueOrders.begin(), dueOrders.end());
    std::reverse(dueBackhands.begin(), dueBackhands.end());
    // Inside a logout window the stop withdraws whatever still waits, but it comes only at a later
    // heartbeat: what falls due meanwhile is withdrawn here rather than sent into a closing session.
    if (MRVAutoLoginLogoutManager::getInstance()->isInsideLogoutWindowNow()) {
        tellWithdrawn(dueOrders, dueBackhands, tr("处于自动注销时段(07:55-08:30、19:55-20:30)"));
        return;
    }
    // Due orders go out before due close-and-reverse requests, even if a request was added
    // earlier; the adding order holds only within each list.
    for (int i = 0; i < dueOrders.size(); ++i)
        sendOrder(dueOrders.at(i));
    for (int i = 0; i < dueBackhands.size(); ++i)
        sendBackhand(dueBackhands.at(i));
}

// Sends one due order, which is already off the list: whatever happens here, it is not tried
// again. The callbacks copy the trader id, custom number and kind, because an answer can arrive
// after the tick's local batch, and item with it, is gone.
void MRVOrderInsertTimer::sendOrder(const DelayedOrderData &item)
{
    // An account of no road is taken for a local one, as the local engine then answers "无效状态".
    MRVAccountCommands *road = MRVAccountCommands::forAccount(item.account);
    if (!road)
        road = MRVAccountCommands::forRoad(MRVAccountRoad::Local);
    // The rows of the windows that sent it learn of a refusal.
    const auto refused = [this, traderId = item.traderId, customNo = item.customNo,
                          conditional = item.conditional](const QString &text) {
        emit delayedOrderRefused(traderId, customNo, conditional, text);
    };
    const auto unanswered = [this, traderId = item.traderId, customNo = item.customNo,
                             conditional = item.conditional] {
        emit delayedOrderUnanswered(traderId, customNo, conditional);
    };
    // The state is read now, not when the order was made, since the account may have logged out or
    // dropped during the delay.
    const int state = road->liveState(item.traderId);
    if (!road->isReady(state)) {
        userLog(LogError, tr("账户%1当前状态为%2，无法下单").arg(item.accountName, road->stateText(state)));
        // Nothing has been sent at this point, so the refusal is reported directly, without the
        // answer handler and without delayedOrderSent.
        refused(tr("当前状态为%1，无法下单").arg(road->stateText(state)));
        return;
    }

    // Emitted before the request is made, so that listeners hear of the sending before its refusal
    // or missing answer, even if the road answers at once.
    emit delayedOrderSent(item.traderId, item.customNo, item.conditional);
    const QString name = item.accountName;
    const QString side = item.direction == TradeDirectionBuy ? tr("买") : tr("卖");
    if (!item.conditional) {
        userLog(LogInfo, tr("账号%1开始(延迟)下单。%2 %3 %4 %5 %6")
                       .arg(name, item.instrument.id(), side,
                            item.offset == TradeOffsetOpen ? tr("开仓") : tr("平仓"), number6(item.price),
                            QString::number(item.volume)));
        // The local road words its refusal like the cloud server's reply.
        const QString refusedLine = road->road() == MRVAccountRoad::Cloud ? tr("用户%1下单时返回了服务器端错误，%2")
                                                                          : tr("用户%1下单时返回了错误，%2");
        road->insertOrder(item.traderId, item.instrument, item.direction, item.offset, item.price, item.volume,
                          item.customNo, item.orderType, item.hedge, this,
                          answerLogger(name, refusedLine, tr("用户%1下单时返回了错误，%2"),
                                       &MRVStringUtil::getOrderInsertResultText, refused, unanswered));
        return;
    }

    // Ten values: built by concatenation, since a single arg() call takes at most nine.
    userLog(LogInfo, tr("账号") + name + tr("开始条件单下单。") + item.instrument.id() + QLatin1Char(' ')
                   + MRVStringUtil::getTriggerModeText(item.triggerMode) + QLatin1Char(' ')
                   + number6(item.triggerPrice) + QLatin1Char(' ') + side + QLatin1Char(' ')
                   + MRVStringUtil::getOffsetText(item.offset) + QLatin1Char(' ')
                   + MRVStringUtil::getPriceInputModeText(item.priceInputMode) + QLatin1Char('/')
                   + number6(item.limitPrice) + QLatin1Char(' ') + QString::number(item.volume) + QLatin1Char(' ')
                   + MRVStringUtil::getValidTimeRangeText(item.validTimeRange));
    // Conditional orders have their own direction and offset types. Anything but a buy becomes a
    // sell, just as in the text for the log line.
    const auto direction = item.direction == TradeDirectionBuy ? ConditionDirectionBuy : ConditionDirectionSell;
    const CTPConditionOrderOffset offset = conditionOffsetFromTradeOffset(item.offset);
    road->insertConditionOrder(item.traderId, item.instrument, direction, offset, item.triggerMode,
                               item.triggerPrice, item.priceInputMode, item.limitPrice, item.volume,
                               item.validTimeRange, item.customNo, this,
                               answerLogger(name, tr("用户%1在CTP条件单下单时返回了服务器端错误，%2"),
                                            tr("用户%1在CTP条件单下单时返回了错误，%2"),
                                            &MRVStringUtil::getOrderInsertResultText, refused, unanswered));
}

// Sends one due close-and-reverse request. It follows the same steps as sendOrder but takes
// account and status from the snapshot, and reports through the log only, as no signal exists for
// these items.
void MRVOrderInsertTimer::sendBackhand(const DelayedBackhandData &item)
{
    // The hub belongs to the GUI thread: read the snapshot it publishes.
    MRVTraderDataManager::AccountSnapshot account;
    if (!MRVTraderDataManager::getInstance()->getAccountSnapshot(item.traderId.toLongLong(), &account))
        return;
    // Only the confirmed status lets the request through; any other is logged by name and the item
    // is dropped, not put back to wait.
    if (account.status != TraderStatusConfirmed) {
        userLog(LogError, tr("账户%1当前状态为%2，无法下单")
                       .arg(item.accountName, MRVStringUtil::getTraderStatusText(account.status)));
        return;
    }
    userLog(LogInfo, tr("账号%1开始平%3仓反手下单。%2")
                   .arg(item.accountName, item.instrument.id(), item.direction == 0 ? tr("多") : tr("空")));

    const QString name = item.accountName;
    // The side passed on is that of the position held: 0, the long position, goes as buy and the
    // short one as sell.
    const auto direction = item.direction == 0 ? TradeDirectionBuy : TradeDirectionSell;
    // An account of no road goes the cloud way, as every account but a local one does.
    MRVAccountCommands *road = MRVAccountCommands::forAccount(account.account);
    if (!road)
        road = MRVAccountCommands::forRoad(MRVAccountRoad::Cloud);
    // The local road's answer is its manager's own, worded as a plain error.
    const QString refused = road->road() == MRVAccountRoad::Local ? tr("用户%1反手下单时返回了错误，%2")
                                                                  : tr("用户%1平仓反手下单时返回了服务器端错误，%2");
    // The custom number is drawn only now, because the waiting item has none; a withdrawn request
    // thus uses up no number. The two empty callbacks stand for the rows that would otherwise be
    // told, so answerLogger only writes its log lines.
    road->closeAndReverse(item.traderId, item.instrument, direction, true, MRVCustomNoSequencer::instance()->next(), this,
                          answerLogger(name, refused, tr("用户%1平仓反手下单时返回了错误，%2"),
                                       &MRVStringUtil::getCloseOrderInsertResultText, [](const QString &) {}, [] {}));
}
