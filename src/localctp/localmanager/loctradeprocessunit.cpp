/*
 * Runs one trading account's session with a counter on a thread of its own: it connects, waits for
 * the login, then handles queued commands one at a time until the front drops or a stop abandons
 * the run. Requests, adapter callbacks, quotes and timer ticks reach that thread through one
 * queue, so the account, position and order data are worked on there without a lock. Requests are
 * spaced by intervals, answers are matched to the queries waiting for them, and results leave as
 * the manager's signals. Login data must be set before a start, because the end of a run clears
 * it.
 */
#include "localctp/localmanager/loctradeprocessunit.h"
#include "platform/threadsignalstack.h"

#include "localctp/localmanager/loccallbackwrapper.h"
#include "localctp/localmanager/loctradecommandreqctpcondorderinsert.h"
#include "localctp/localmanager/loctradecommandreqorderinsert.h"
#include "localctp/localmanager/loctradecommands.h"
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/locctpfields.h"
#include "localctp/locctpobjectbase.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvaccountlinknotice.h"
#include "service/mrvlogmanager.h"
#include "service/mrvusermanager.h"
#include "message/quote/mrvquotemessagebase.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquotevaluation.h"
#include "util/mrvstringutil.h"

#include <easylogging++.h>

#include <algorithm>
#include <utility>

#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

namespace {

// The unit counts 0 before a run, 1 while logging in, 2 logged in, 3 after the front dropped and 4
// once ended. Listeners expect MRVTraderStatus numbers, so a raw state must pass through here
// before it is emitted: 2 goes out as 5 and 4 as 8. A state without a case goes out as 10.
int reportedStatus(int state)
{
    switch (state) {
    case 0:
        return 0;
    case 1:
        return 2;
    case 2:
        return 5;
    case 3:
        return 7;
    case 4:
        return 8;
    case 5:
        return 4;
    default:
        return 10;
    }
}

// The text keeps its %1 for the caller to fill with the account name. Results 6 to 9 share one
// line, the failed fetch of account data. run() passes 0 when no connection was made, which lands
// in the default text.
QString loginResultLine(int result)
{
    switch (result) {
    case 1:
        return QStringLiteral("用户%1登录成功");
    case 2:
        return QStringLiteral("用户%1登录服务器连接失败");
    case 3:
        return QStringLiteral("用户%1验证失败");
    case 5:
        return QStringLiteral("用户%1结算单确认失败");
    case 6:
    case 7:
    case 8:
    case 9:
        return QStringLiteral("用户%1账户数据获取失败");
    case 10:
        return QStringLiteral("用户%1登录时客户端要求退出");
    default:
        return QStringLiteral("用户%1登录失败");
    }
}

// The counter's own words for a refused login, with its code; empty when it sent no text.
QString counterRefusal(const LOCLoginAccountInfo &info)
{
    if (info.m_errorMessage.isEmpty())
        return QString();
    return QStringLiteral("%1（错误码：%2）").arg(info.m_errorMessage).arg(info.m_errorID);
}

// Serves only the main loop's line about a failed command, so a type without a case is logged
// under the base name. The numbers are the same ones that dispatch, isQuery, isOrderRequest and
// isCounterWord switch on; a new command type has to be considered in each of those places.
const char *commandClassName(int type)
{
    switch (type) {
    case 3: return "LOCTradeCommandReqOrderInsert";
    case 4: return "LOCTradeCommandReqOrderAction";
    case 5: return "LOCTradeCommandReqSettlementInfoConfirm";
    case 6: return "LOCTradeCommandRspSettlementInfoConfirm";
    case 7: return "LOCTradeCommandReqQryTradingAccount";
    case 8: return "LOCTradeCommandRspQryTradingAccount";
    case 9: return "LOCTradeCommandReqQryInstrumentMarginRate";
    case 10: return "LOCTradeCommandRspQryInstrumentMarginRate";
    case 11: return "LOCTradeCommandReqQryInvestorPosition";
    case 12: return "LOCTradeCommandRspQryInvestorPosition";
    case 13: return "LOCTradeCommandReqQrySettlementInfo";
    case 14: return "LOCTradeCommandRspQrySettlementInfo";
    case 15: return "LOCTradeCommandReqQryDayOrMonthSettlementInfo";
    case 17: return "LOCTradeCommandReqQryInstrumentCommissionRate";
    case 18: return "LOCTradeCommandRspQryInstrumentCommissionRate";
    case 50: return "LOCTradeCommandOnRtnErrOrder";
    case 51: return "LOCTradeCommandOnRtnOrderCancel";
    case 52: return "LOCTradeCommandOnRtnOrder";
    case 53: return "LOCTradeCommandOnRtnPosition";
    case 54: return "LOCTradeCommandOnRtnTrade";
    case 55: return "LOCTradeCommandOnRtnErrCancel";
    case 56: return "LOCTradeCommandReqCTPCondOrderInsert";
    default: return "LOCTradeCommandBase";
    }
}

// How a quote registration ended.
enum RegistKind { RegistNoMessage, RegistNoServerRequest, RegistSuccess, RegistRefused, RegistOther };

// Sorts a quote reply by presence first, then by command id: 0 means that no request had to go to
// the server, and 101 is the server's answer, which its error id splits into success and refusal.
// Other ids give RegistOther, for which the callers log nothing.
int registKindOf(MRVQuoteMessageBase *message)
{
    if (!message)
        return RegistNoMessage;
    if (message->getCommandId() == 0)
        return RegistNoServerRequest;
    if (message->getCommandId() == 101)
        return message->getErrorID() == 0 ? RegistSuccess : RegistRefused;
    return RegistOther;
}

// Pads the running number with zeros to twelve digits, so 42 becomes 000000000042. With a fixed
// width the references sort as text in the same order as the numbers they came from.
QString orderReference(int customNo)
{
    return QString::asprintf("%012d", customNo);
}

// Copies only what a return can move: times, volumes, average price and status. The row's id,
// instrument, side, price and custom number stay as stored, so a return that lacks some of them
// does not blank the row.
void updateOrderFromRtn(LOCOrderModel &stored, const LOCOrderModel &rtn)
{
    stored.m_averagePrice = rtn.m_averagePrice;
    stored.m_insertTime = rtn.m_insertTime;
    stored.m_updateTime = rtn.m_updateTime;
    stored.m_tradeVolume = rtn.m_tradeVolume;
    stored.m_volumeLeft = rtn.m_volumeLeft;
    stored.m_unfilledVolume = rtn.m_unfilledVolume;
    stored.m_orderStatus = rtn.m_orderStatus;
    stored.m_statusMessage = rtn.m_statusMessage;
}

// Searches from the front, where processOnRtnOrder puts new orders, so a recent one is found
// early. Gives -1 when no row has the id, and callers must test for that before indexing.
int findOrderIndex(const QList<LOCOrderModel> &orders, const QString &orderID)
{
    for (int i = 0; i < orders.size(); ++i) {
        if (orders.at(i).m_orderID == orderID)
            return i;
    }
    return -1;
}

// A position is identified by instrument and side together: a long and a short in the same
// instrument are two rows, and looking up by instrument alone could update the wrong one. Gives -1
// when there is no such row.
int findPositionIndex(const QList<LOCInvestorPositionModel> &positions, const QString &instrumentID,
                      LOCTradeDirectionType direction)
{
    for (int i = 0; i < positions.size(); ++i) {
        if (positions.at(i).m_instrumentID == instrumentID && positions.at(i).m_directionType == direction)
            return i;
    }
    return -1;
}

// What the log lines name an order by: instrument, side, offset, price and lots.
QString orderWords(const QString &instrumentID, char direction, char offset, double price, int volume)
{
    const QString side = direction == LOC_D_Buy ? QStringLiteral("买") : QStringLiteral("卖");
    QString word = QStringLiteral("平仓");
    if (offset == LOC_OF_Open)
        word = QStringLiteral("开仓");
    else if (offset == LOC_OF_CloseToday)
        word = QStringLiteral("平今");
    return QStringLiteral("%1 %2 %3 %4 %5手")
        .arg(instrumentID, side, word, QString::number(price, 'g', -1), QString::number(volume));
}

// The custom number an order's returns carry: its own, or for an order sent without one its
// reference, as the account's book reads an order it holds no number of.
int returnedNumber(int customNo, int reference)
{
    // An order sent with number 0 under reference 58 is awaited as 58; one sent with number 7 is
    // awaited as 7 whatever its reference.
    return customNo != 0 ? customNo : reference;
}

// The counter's words: answers to requests and returns.
bool isCounterWord(int type)
{
    // The main loop takes these types as proof that the counter is alive and resets its silence
    // clock. Types 57 to 61 (exit, ticks, quotes and unit tasks) come from elsewhere and must stay
    // out, or a dead link would look answered.
    switch (type) {
    case 6: case 8: case 10: case 12: case 14: case 18:
    case 50: case 51: case 52: case 53: case 54: case 55:
        return true;
    default:
        return false;
    }
}

QString rejectionText(const char *pattern, const QString &accountName, const LOCOrderModel &order,
                      const QString &error)
{
    const QString side = order.m_directionType == LOC_D_Buy ? QStringLiteral("买") : QStringLiteral("卖");
    QString offset = QStringLiteral("平仓");
    if (order.m_offsetType == LOC_OF_Open)
        offset = QStringLiteral("开仓");
    else if (order.m_offsetType == LOC_OF_CloseToday)
        offset = QStringLiteral("平今");
    // All seven values go into one arg() call because that fills the markers in a single pass.
    // With chained calls, a percent sign and digit inside the counter's error text could be taken
    // for a marker and replaced.
    return QString::fromUtf8(pattern)
        .arg(accountName, order.m_instrumentID, side, offset, QString::number(order.m_price, 'g', -1),
             QString::number(order.m_volume), error);
}

// The exchange of an order's instrument as its maker resolved it; none for an instrument nobody lists.
QString exchangeOf(const MRVInstrumentResolution &instrument)
{
    return instrument.instrumentFound ? instrument.instrument.m_exchangeID : QString();
}

} // namespace

LOCTradeProcessUnit::LOCTradeProcessUnit(LOCTradeProcessManager *manager, QObject *parent,
                                         LOCUnitEnvironment environment)
    : QThread(parent)
    , m_manager(manager)
    , m_env(std::move(environment))
    , m_gate(std::make_shared<Gate>())
{
    // Callbacks that can outlive the unit hold the gate weakly and find the unit through it. The
    // pointer here is what the destructor clears to cut them off.
    m_gate->unit = this;
}

LOCTradeProcessUnit::~LOCTradeProcessUnit()
{
    {
        // The gate closes before anything is torn down. Taking its mutex waits for a postToUnit
        // that is already queueing a task, and every later one finds null and gives up.
        QMutexLocker lock(&m_gate->mutex);
        m_gate->unit = nullptr;
    }
    // Never delete a running thread: abandon the run and let it end on its own.
    if (isRunning()) {
        // The stop must come before the wait: it sets the abandoned flag and wakes the queue,
        // without which the main loop would keep running and wait() would not return.
        stopProcessUnit();
        wait();
    }
    // Also needed for a unit that never ran or whose run ended earlier: commands queued since then
    // still have to be completed or deleted, and the quote subscriptions given back.
    clearUnitData();
}

// Reads the state alone. A unit that was started but whose thread has not yet written state 1
// still counts as stopped here, while isWorking already counts it as working.
bool LOCTradeProcessUnit::isStopped() const
{
    const int state = getStatus();
    return state == 0 || state == 4;
}

bool LOCTradeProcessUnit::isWorking() const
{
    const int state = getStatus();
    // Started but its run not yet logging in: working all the same, or a stop left it alone and
    // it logged in after the user's stop.
    if (state == 0)
        return m_started.load();
    return !(state == 3 || state == 4 || state == 6);
}

// Looks the broker up by custom id when one is set, else by broker id, and copies what the login
// needs into members. False means that no broker was found, and the account data held before is
// then left as it was. It has to be called again before each start, since clearUnitData empties
// the password and user id.
bool LOCTradeProcessUnit::setCTPLoginInfo(const MRVHttpAccount &account)
{
    QString counterCode;
    if (account.customBrokerId > 0) {
        const MRVHttpCustomBroker custom = MRVUserManager::instance()->findCustomBroker(account.customBrokerId);
        if (custom.id == 0) {
            LOG(ERROR) << QStringLiteral("无法获得对应的custom broker信息:%1").arg(account.brokerid);
            return false;
        }
        m_customBroker = custom;
        counterCode = custom.serverType;
        m_brokerID = custom.brokerId;
    } else {
        const MRVTradeBrokerInfo broker = MRVBrokerInfoManager::getInstance()->getBrokerInfo(account.brokerid);
        if (broker.brokerId.isEmpty()) {
            LOG(ERROR) << QStringLiteral("无法获得对应的broker信息:%1").arg(account.brokerid);
            return false;
        }
        m_brokerInfo = broker;
        counterCode = broker.counterType;
        m_brokerID = account.brokerid;
    }
    m_accountInfo = account;
    m_traderID = QString::number(account.id);
    m_userID = account.accountName;
    m_password = account.accountPassword;
    m_ctpObjectType = int(locctp::counterVariantFromCode(counterCode));
    // A counter code that maps to no variant is not reported here: the call succeeds, and
    // checkCTPObjectData refuses the unit when it is started. The front addresses are not filled
    // in this case.
    if (m_ctpObjectType == 0)
        return true;
    if (m_ctpObjectType == 1) {
        // Variant 1 logs in without client authentication values, so anything left from an account
        // set earlier is removed instead of being passed to reqConnect.
        m_appID.clear();
        m_authCode.clear();
        m_userProductInfo.clear();
    } else {
        m_appID = account.appid;
        m_authCode = account.authcode;
        m_userProductInfo = account.productinfo;
    }
    m_frontAddressList.clear();
    if (account.customBrokerId > 0) {
        // The custom broker's addresses come as one comma-separated text. Each part gets the tcp
        // scheme only if it does not already carry it, so both spellings can be mixed in one
        // setting. The broker list's own addresses, in the other branch, are taken as they are.
        const QStringList parts = m_customBroker.tradeAddress.split(QLatin1Char(','));
        for (const QString &part : parts)
            m_frontAddressList << (part.startsWith(QLatin1String("tcp://")) ? part : QStringLiteral("tcp://") + part);
    } else {
        m_frontAddressList = m_brokerInfo.frontAddresses;
    }
    return true;
}

// A null book is ignored, so the one held before stays in use. The book is handed to the adapter
// in startProcessUnit; setting it later has no effect on an adapter already made.
void LOCTradeProcessUnit::setCustomNumbers(std::shared_ptr<LOCCustomNumberBook> book)
{
    if (book)
        m_customNumbers = std::move(book);
}

// Tests type, broker, user and password, and the app id and authentication code only for variants
// that need client authentication. The upper test of 4 also guards the index into the failure
// texts, so a new variant needs a text here, a higher limit, and the same limit raised in the two
// interval getters.
bool LOCTradeProcessUnit::checkCTPObjectData() const
{
    static const char *const failure[] = {"", "Halvard数据检查错误", "券商数据检查错误", "融航数据检查错误",
                                          "杰宜斯数据检查错误"};
    if (m_ctpObjectType == 0) {
        LOG(ERROR) << QStringLiteral("CTP Object类型未定，无法检查");
        return false;
    }
    if (m_ctpObjectType > 4) {
        LOG(ERROR) << QStringLiteral("CTP Object类型不支持:%1").arg(m_ctpObjectType);
        return false;
    }
    bool ok = !m_brokerID.isEmpty() && !m_userID.isEmpty() && !m_password.isEmpty();
    if (locctp::needsClientAuthentication(locctp::CounterVariant(m_ctpObjectType)))
        ok = ok && !m_appID.isEmpty() && !m_authCode.isEmpty();
    if (!ok)
        LOG(ERROR) << QString::fromUtf8(failure[m_ctpObjectType]);
    return ok;
}

// The environment's value wins when it is above 0; otherwise the variant's own time is used.
// Without a known type the result is -1, which the wait functions treat as no wait at all.
int LOCTradeProcessUnit::getQueryInterval() const
{
    if (m_ctpObjectType == 0) {
        LOG(ERROR) << QStringLiteral("CTP Object类型未定，无法处理");
        return -1;
    }
    if (m_env.queryIntervalMs > 0)
        return m_env.queryIntervalMs;
    return m_ctpObjectType <= 4 ? locctp::counterVariantTimes(locctp::CounterVariant(m_ctpObjectType)).queryIntervalMs : -1;
}

// Works like getQueryInterval but for the pace of orders and cancels; position queries use this
// interval as their distance from the last request too.
int LOCTradeProcessUnit::getOrderInsertInterval() const
{
    if (m_ctpObjectType == 0) {
        LOG(ERROR) << QStringLiteral("CTP Object类型未定，无法处理");
        return -1;
    }
    if (m_env.orderIntervalMs > 0)
        return m_env.orderIntervalMs;
    return m_ctpObjectType <= 4 ? locctp::counterVariantTimes(locctp::CounterVariant(m_ctpObjectType)).orderIntervalMs : -1;
}

// Checks the data, builds the adapter, wires it up and only then starts the thread. Each failure
// returns before m_started is set, so a refused start leaves the unit startable. The adapter must
// be complete before start(), as run() uses it at once.
bool LOCTradeProcessUnit::startProcessUnit()
{
    // Testing m_started as well closes the gap between start() and the moment the new thread
    // writes state 1: in that gap the state is still 0, and a second call would otherwise build
    // another adapter under the running thread.
    if (getStatus() != 0 || m_started.load()) {
        LOG(ERROR) << QStringLiteral("无法启动，当前unit状态为%1").arg(getStatus());
        return false;
    }
    m_adapter.reset();
    if (!checkCTPObjectData()) {
        LOG(ERROR) << QStringLiteral("CTP Object数据检查失败");
        return false;
    }
    if (m_env.createAdapter)
        m_adapter = m_env.createAdapter(m_ctpObjectType, this);
    if (!m_adapter) {
        LOG(ERROR) << QStringLiteral("CTP Object构造失败");
        return false;
    }
    if (m_env.answerSliceMs > 0)
        m_adapter->setAnswerSliceMs(m_env.answerSliceMs);
    if (LOCCTPObjectBase *object = m_adapter->object())
        object->setCustomNumbers(m_customNumbers);
    m_started = true;
    // The quote manager is reached from the unit thread later; it must not be made there, on a
    // thread that ends.
    MRVQuoteManager::getInstance();
    startRefreshAccountAndPositionTimer();
    start();
    return true;
}

// Ends the unit from another thread without waiting for the run. It marks the unit abandoned,
// completes what is queued with -1, sets state 4 and posts the final status. A run still going
// notices the flag, leaves its loop and cleans up through clearUnitData. False is returned only
// for a state outside 0 to 5.
bool LOCTradeProcessUnit::stopProcessUnit()
{
    const int state = getStatus();
    if (state < 0 || state > 5) {
        LOG(ERROR) << QStringLiteral("错误分支:%1").arg(state);
        return false;
    }
    // A running unit releases the adapter on its own thread as its run ends (within one wait
    // slice): releasing joins the counter library's threads, and the caller is the GUI thread,
    // which a stop of many units would otherwise hold once per unit. Marked before the run can
    // see the stop.
    const bool release = state == 1 || state == 2;
    if (release)
        m_releaseOnExit = true;
    {
        // Emitting happens under the same mutex, so once this block is left no report can be half
        // way out, and none can start afterwards because emitUnlessAbandoned sees the flag.
        QMutexLocker lock(&m_emitMutex);
        m_abandoned = true;
    }
    // A stop of a starting or running unit is the user's; an ended one is only replaced by a start.
    if (release)
        MRVAccountLinkNotice::linkStopped(m_traderID);
    stopRefreshAccountAndPositionTimer();
    // With no thread left to do it, the release has to happen here. If the thread is running,
    // m_releaseOnExit makes clearUnitData do it instead, so the adapter is released by one side
    // only.
    if (release && !isRunning()) {
        QMutexLocker lock(&m_adapterMutex);
        if (m_adapter)
            m_adapter->object()->reqRelease();
    }
    // What is still queued will never be handled: its requesters learn so now.
    while (LOCTradeCommandBase *command = m_commandQueue.tryPop())
        complete(command, -1);
    // The loop may be asleep in waitPop for up to a second; waking it lets it test the abandoned
    // flag at once.
    m_commandQueue.wake();
    m_status = 4;
    // The adapter is destroyed here only when no run can be using it. Otherwise it must stay until
    // the unit thread drops it in clearUnitData.
    if (!isRunning()) {
        QMutexLocker lock(&m_adapterMutex);
        m_adapter.reset();
    }
    // Reports the unit thread emitted before the stop may still wait in their receivers' queues: the
    // 8 is posted behind them, so nothing of the ended run arrives after it.
    if (m_manager && m_manager->signalsEnabled()) {
        const QPointer<LOCTradeProcessManager> manager(m_manager);
        const QString traderID = m_traderID;
        QMetaObject::invokeMethod(
            m_manager,
            [manager, traderID] {
                if (manager && manager->signalsEnabled())
                    emit manager->signalLOCTraderStatusChanged(traderID, MRVTraderStatus(reportedStatus(4)));
            },
            Qt::QueuedConnection);
    }
    return true;
}

// Sends a report through the manager unless the unit was stopped. The mutex is held while
// emitting, so a stop waits until the signal is out; directly connected receivers therefore run
// inside the lock and should do little. The emitter gets the manager, and gets called at most
// once.
template <class Emit>
void LOCTradeProcessUnit::emitUnlessAbandoned(Emit emitter)
{
    QMutexLocker lock(&m_emitMutex);
    if (abandoned() || !m_manager || !m_manager->signalsEnabled())
        return;
    emitter(m_manager);
}

void LOCTradeProcessUnit::reportUnitStatus(int state)
{
    emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
        emit manager->signalLOCTraderStatusChanged(m_traderID, MRVTraderStatus(reportedStatus(state)));
    });
}

// Reports the outcome of a login once per unit: a timeout in run() and a late answer in
// onRspUserLogin may both arrive here from different threads, and the first wins. Error 0 stands
// for success, -4 for a failed connect and -2 for a front that did not answer.
void LOCTradeProcessUnit::emitLoginErrorId(int errorID, const QString &reason)
{
    {
        QMutexLocker lock(&m_loginMutex);
        if (m_loginReported)
            return;
        m_loginReported = true;
    }
    emitUnlessAbandoned(
        [&](LOCTradeProcessManager *manager) { emit manager->signalLOCLoginErrorId(m_traderID, errorID, reason); });
}

namespace {

// The requests that ask the counter something, paced by the query interval.
bool isQuery(const LOCTradeCommandBase *c)
{
    // The settlement confirmation (5) is listed although it changes something at the counter: it
    // keeps the same distance as the queries, and orders may overtake it in the queue.
    switch (c->m_commandType) {
    case 5: case 7: case 9: case 11: case 13: case 15: case 17:
        return true;
    default:
        return false;
    }
}

// Orders and cancels, which go ahead of the queued queries.
bool isOrderRequest(const LOCTradeCommandBase *c)
{
    return c->m_commandType == 3 || c->m_commandType == 4 || c->m_commandType == 56;
}

// Whether a queued query asks what q asks, so that its answer serves q too.
bool asksTheSame(const LOCTradeCommandBase *queued, const LOCTradeCommandBase *q)
{
    // Only funds (7) and position (11) queries can be merged. Two position queries are the same
    // when their instrument matches, so one for all instruments, with an empty id, does not absorb
    // one for a single instrument. Other types are never treated as equal.
    if (queued->m_commandType != q->m_commandType)
        return false;
    if (q->m_commandType == 11)
        return static_cast<const LOCTradeCommandReqQryInvestorPosition *>(queued)->m_instrumentID
            == static_cast<const LOCTradeCommandReqQryInvestorPosition *>(q)->m_instrumentID;
    return q->m_commandType == 7;
}

} // namespace

// Decides the place in the queue and takes ownership of the command. Answers go to the front,
// orders and cancels ahead of the queued queries, and the rest to the back. A query without a
// callback is dropped if an equal one is queued; a query with a callback is always kept, because
// its requester waits for its own result.
void LOCTradeProcessUnit::addCommand(LOCTradeCommandBase *command, bool toFront)
{
    if (toFront) {
        m_commandQueue.pushFront(command);
    } else if (isOrderRequest(command)) {
        m_commandQueue.pushAheadOf(command, isQuery);
    } else if (isQuery(command) && !command->m_callbackWrapper) {
        // The unit's own funds and position queries after fills: one queued of each is enough.
        if (!m_commandQueue.pushUnlessQueued(command, [command](const LOCTradeCommandBase *queued) {
                return asksTheSame(queued, command);
            }))
            delete command;
    } else {
        m_commandQueue.push(command);
    }
}

// The whole life of one session: connect, wait for the login, take over its data, run the main
// loop and clear up. Every path, also a failed login or an early stop, passes through
// clearUnitData and then sets phase 3. m_runEnd tells how the run finished: refused by the
// counter, failed, or dropped by the front.
void LOCTradeProcessUnit::run()
{
    ThreadSignalStack::armCurrentThread();
    m_runPhase = 1;
    m_running = true;
    m_loginResult = 0;
    m_runEnd = int(RunEnd::None);
    m_notAnswering = false;
    m_awaited.clear();
    {
        // Under the lock a stop marks the unit with: a stop that came first is never overwritten
        // by "logging in", which no later write would end.
        QMutexLocker lock(&m_emitMutex);
        if (!abandoned())
            m_status = 1;
    }
    reportUnitStatus(1);
    bool connected = false;
    bool answered = false;
    QString failure; // why nothing answered the login, for the log view
    {
        // The mutex keeps a stop from resetting the adapter between the test and the call. A stop
        // that came first leaves connected false, and the login part is skipped.
        QMutexLocker lock(&m_adapterMutex);
        if (m_adapter && !abandoned()) {
            connected = m_adapter->object()->reqConnect(m_brokerID, m_userID, m_password, m_appID, m_authCode,
                                                        m_userProductInfo, m_frontAddressList);
            if (!connected)
                failure = m_adapter->object()->connectFailure();
        }
    }
    QString refusal; // the counter's own words for a refused login
    if (!connected) {
        emitLoginErrorId(-4, failure);
    } else if (!waitCTPLogin()) {
        failure = QStringLiteral("柜台前置%1没有应答").arg(m_frontAddressList.join(QLatin1Char(',')));
        emitLoginErrorId(-2, QStringLiteral("前置无响应"));
    } else {
        // The answer was written by a callback on another thread, so it is read under the login
        // mutex. From here on the unit thread works with its own copies of the account, positions
        // and orders.
        QMutexLocker lock(&m_loginMutex);
        answered = true;
        m_loginResult = m_loginAnswer.info.m_loginResult;
        refusal = counterRefusal(m_loginAnswer.info);
        if (m_loginResult == 1) {
            m_sessionID = m_loginAnswer.sessionID;
            m_frontID = m_loginAnswer.frontID;
            // The next reference never goes back. With 57 as the login's highest, the first run
            // starts at 58; if an earlier run had already reached 61 as its next number, 61 is
            // kept, and no reference is used twice.
            m_maxOrderRef = m_loginAnswer.maxOrderRef;
            // Above the login's highest, and above what an earlier run of this unit sent.
            m_nextOrderRef = qMax(m_maxOrderRef + 1, m_nextOrderRef);
            m_accountModel = m_loginAnswer.info.m_account;
            m_positionList = m_loginAnswer.info.m_positionList;
            m_orderList = m_loginAnswer.info.m_orderList;
        }
    }
    if (!(connected && m_loginResult == 1)) {
        // The counter's own no to the account's name or authentication: trying again is refused
        // again (and a real counter locks the account after a few).
        const bool refused = answered && (m_loginResult == 3 || m_loginResult == 4);
        m_runEnd = int(refused ? RunEnd::Refused : RunEnd::Failed);
    }
    if (!abandoned()) {
        if (m_loginResult != 1 || !connected)
            m_status = 4;
        // A disconnect during the login left state 3 and its exit command: the loop still runs.
        reportUnitStatus(m_loginResult == 1 && connected ? 2 : 4);
        const QString line = loginResultLine(connected ? m_loginResult : 0).arg(m_accountInfo.accountName);
        if (connected && m_loginResult == 1) {
            // Phase 1 covers the login, 2 the main loop and 3 the end. The refresh timer reads it
            // from its own thread to learn when its ticks have no reader any more.
            m_runPhase = 2;
            MRVLogManager::getInstance()->addLog(LogInfo, line);
            MRVAccountLinkNotice::linkUp(m_traderID, m_accountInfo.accountName);
            // Opens the way for refresh ticks and for the handling of a lost quote link, both of
            // which do nothing while this is false. It is set before the quote signals are
            // connected, so no quote status can arrive earlier.
            m_loggedIn = true;
            connectToQuoteManager();
            mainLoop();
            disconnectFromQuoteManager();
        } else if (answered) {
            MRVLogManager::getInstance()->addLog(LogError,
                                                 refusal.isEmpty() ? line : line + QStringLiteral("：") + refusal);
        } else if (!failure.isEmpty()) {
            // Nothing answered: the user learns why the account does not start.
            MRVLogManager::getInstance()->addLog(LogError, line + QStringLiteral("：") + failure);
        }
    }
    // Runs after the quote signals are disconnected and the loop has ended, so nothing reads the
    // lists while they are emptied. It also completes commands that came in after the loop's last
    // turn.
    clearUnitData();
    reportUnitStatus(4);
    // Written last: from now on the refresh timer stops itself instead of filling a queue that
    // nobody empties.
    m_runPhase = 3;
}

// True as soon as the login answer is there, false after too long a silence or a stop. The time
// bound comes from the environment if set, else from the counter variant.
bool LOCTradeProcessUnit::waitCTPLogin()
{
    const int bound = m_env.loginWaitMs > 0
        ? m_env.loginWaitMs
        : locctp::counterVariantTimes(locctp::CounterVariant(m_ctpObjectType)).loginWaitMs;
    // The wait bounds the counter's silence, not the whole login: a large account over a slow link
    // keeps answering for longer. Waited in slices so that a stop ends the wait at once.
    quint64 heard = m_adapter->heardCount();
    int quiet = 0;
    while (quiet < bound && !abandoned()) {
        const int slice = qMin(bound - quiet, 100);
        if (m_adapter->waitLogin(slice))
            return true;
        const quint64 now = m_adapter->heardCount();
        // Any sign of life in the last slice starts the count again. With a bound of 250 ms a
        // silent counter is given up after slices of 100, 100 and 50; one that is heard in the
        // second slice gets the full 250 again.
        quiet = now == heard ? quiet + slice : 0;
        heard = now;
    }
    return false;
}

// Stores the login answer for run() and reports the outcome. It runs in the adapter's callback, so
// the unit's account data are not touched here: run() copies them once waitCTPLogin has returned.
void LOCTradeProcessUnit::onRspUserLogin(LOCCTPObjectBase *, int sessionID, int frontID, int maxOrderRef,
                                         LOCLoginAccountInfo info, int errorID)
{
    const int result = info.m_loginResult;
    QString reason = counterRefusal(info);
    // A refused data query carries no words of the counter: the step that failed says why.
    if (reason.isEmpty() && result >= 6 && result <= 9)
        reason = loginResultLine(result).arg(m_accountInfo.accountName);
    {
        QMutexLocker lock(&m_loginMutex);
        // The first answer counts, and an answer after run() has already reported a timeout is
        // dropped: otherwise a unit given up as failed could turn to state 2.
        if (m_loginAnswer.arrived || m_loginReported)
            return;
        m_loginAnswer.arrived = true;
        m_loginAnswer.sessionID = sessionID;
        m_loginAnswer.frontID = frontID;
        m_loginAnswer.maxOrderRef = maxOrderRef;
        m_loginAnswer.info = std::move(info);
    }
    if (result == 1) {
        // State 2 is set in the callback and not later by run(). A disconnect that follows at once
        // can then write 3, and run() does not overwrite it with a logged-in state.
        if (!abandoned())
            m_status = 2;
        emitLoginErrorId(0);
    } else {
        LOG(ERROR) << QStringLiteral("收到账户登录失败的消息:%1").arg(result);
        // Before the state: whoever sees the run stopped sees the refusal too.
        if (result == 3 || result == 4)
            m_runEnd = int(RunEnd::Refused);
        if (!abandoned())
            m_status = 4;
        emitLoginErrorId(errorID, reason);
    }
}

// Publishes the login's data, then takes commands until an exit command, or until the unit is
// abandoned. It is the one place where commands are handled, which is what lets the handlers
// change the lists without locks. Between commands it watches how long the counter has been
// silent.
void LOCTradeProcessUnit::mainLoop()
{
    m_exitMainLoop = false;
    // A value of 0 or less means that nothing was sent yet, so the first request and the first
    // query go out without waiting. For m_waitingSinceMs, -1 means that no request is unanswered.
    m_lastRequestTime = -1;
    m_lastQueryTime = -1;
    m_lastHeardMs = m_env.nowMs(); // the login's answers
    m_waitingSinceMs = -1;
    m_lastSentMs = -1;
    // The trades are the adapter's book's, as the login handed them: the unit keeps no copy.
    QList<LOCTradeModel> trades;
    {
        QMutexLocker lock(&m_loginMutex);
        trades = m_loginAnswer.info.m_tradeList;
    }
    // The first picture of the account goes out in one locked step and before any command is
    // handled, so receivers get the complete lists ahead of single updates to them.
    emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
        emit manager->signalLOCTraderAccountChanged(m_traderID, m_accountModel, true);
        emit manager->signalLOCTraderPositionInit(m_traderID, m_positionList);
        emit manager->signalLOCTraderOrderInit(m_traderID, m_orderList);
        emit manager->signalLOCTraderTradeInit(m_traderID, trades);
    });
    // The status is read once here because the signals report only later changes. If the quote
    // link is not up yet, the pending flag makes onQuoteStatus subscribe when it comes.
    m_quoteManagerStatus = MRVQuoteManager::getInstance()->getStatus();
    if (m_quoteManagerStatus == MRVQuoteManager::QuoteManagerStatus_LongConnected) {
        updateQuoteRegist();
        forceRefreshPositionProfits();
    } else {
        m_quoteRegistPending = true;
    }
    while (!m_exitMainLoop && !abandoned()) {
        // The timeout gives watchCounter a turn at least about once a second even when nothing is
        // queued; without it a silent counter on a quiet account would not be noticed.
        LOCTradeCommandBase *command = m_commandQueue.waitPop(1000);
        watchCounter();
        if (!command)
            continue;
        // A quote (59), the refresh tick (58), the silent counter's position query (11) with its
        // answer (12) and the unit's own tasks (61) come all day for every account: their line is
        // verbose.
        const auto line = [command] { return QStringLiteral("开始处理命令，comandType为:%1").arg(command->m_commandType); };
        // Copied out now because dispatch may delete the command or hand it to its requester.
        // After dispatch only this number may be used, not the command.
        const int type = command->m_commandType;
        if (type == 58 || type == 59 || type == 11 || type == 12 || type == 61) {
            VLOG(1) << line(); // braced: the macro is an if of its own
        } else {
            LOG(DEBUG) << line();
        }
        if (command->m_commandType == 57) {
            delete command;
            m_exitMainLoop = true;
            // Only the front's disconnect asks for the exit; a user's stop abandons the unit first.
            if (!abandoned()) {
                m_status = 4;
                m_runEnd = int(RunEnd::Dropped);
                sayUnreturnedAtDrop();
                MRVAccountLinkNotice::linkDropped(m_traderID, m_accountInfo.accountName);
                // The manager logs the account in again once the front answers.
                if (m_manager) {
                    const QPointer<LOCTradeProcessManager> manager(m_manager);
                    const QString traderID = m_traderID;
                    // The mark is read now, on the unit thread, and carried along, so the manager
                    // receives the value from the time of the drop and not from the time the
                    // queued call runs.
                    const quint64 since = m_manager->stopMark();
                    QMetaObject::invokeMethod(
                        m_manager, [manager, traderID, since] {
                            if (manager)
                                manager->unitDropped(traderID, since);
                        },
                        Qt::QueuedConnection);
                }
            }
            reportUnitStatus(4);
            LOG(DEBUG) << QStringLiteral("退出主消息循环");
            break;
        }
        // A stop may have come between taking the command and this point. Its requester still gets
        // an answer, -1, and the request does not reach the counter.
        if (abandoned()) {
            complete(command, -1);
            break;
        }
        if (isCounterWord(type))
            heard();
        // Asked after the command: a stop may come while a query waits its turn.
        if (!dispatch(command) && !isQueryLeftAtStop(type))
            LOG(ERROR) << QStringLiteral("%1处理失败").arg(QString::fromLatin1(commandClassName(type)));
    }
}

// Remembers an order that reached the counter until its return comes. The number must be the one
// the return will carry, which is why callers pass it through returnedNumber.
void LOCTradeProcessUnit::awaitReturn(int customNo, const QString &words)
{
    AwaitedOrder order;
    order.customNo = customNo;
    order.sentMs = m_env.nowMs();
    order.words = words;
    m_awaited.push_back(order);
}

// A cancel is remembered by the id of the order it aims at, as it has no number of its own. A
// filled cancelOf is what tells a cancel from an order in the list.
void LOCTradeProcessUnit::awaitCancelReturn(const QString &orderID, const QString &words)
{
    AwaitedOrder cancel;
    cancel.cancelOf = orderID;
    cancel.sentMs = m_env.nowMs();
    cancel.words = words;
    m_awaited.push_back(cancel);
}

// Strikes off what a return answers. Orders are matched by number and cancels by order id, so one
// return can settle both: a return for number 7 with id A removes the order awaited as 7 and any
// cancel awaited for A. An empty id removes no cancel.
void LOCTradeProcessUnit::returned(int customNo, const QString &orderID)
{
    m_awaited.erase(std::remove_if(m_awaited.begin(), m_awaited.end(),
                                   [customNo, &orderID](const AwaitedOrder &o) {
                                       return o.cancelOf.isEmpty() ? o.customNo == customNo
                                                                   : !orderID.isEmpty() && o.cancelOf == orderID;
                                   }),
                    m_awaited.end());
}

// Notes that a request reached the adapter and was accepted. The waiting time starts with the
// oldest unanswered request and is not moved by later ones; otherwise a steady stream of requests
// would keep a dead counter from ever being noticed.
void LOCTradeProcessUnit::wentOut()
{
    m_lastSentMs = m_env.nowMs();
    if (m_waitingSinceMs < 0)
        m_waitingSinceMs = m_lastSentMs;
}

// Anything from the counter ends the wait, not only the answer to the latest request, since it
// proves that the link works. The exchange makes the line about the recovery appear once per
// silence.
void LOCTradeProcessUnit::heard()
{
    m_lastHeardMs = m_env.nowMs();
    m_waitingSinceMs = -1;
    if (m_notAnswering.exchange(false))
        MRVLogManager::getInstance()->addLog(
            LogInfo, tr("账户%1的柜台前置恢复应答，可以下单").arg(m_accountInfo.accountName));
}

QString LOCTradeProcessUnit::notAnsweringText() const
{
    return tr("柜台前置%1秒内没有应答，委托未发送").arg(m_env.answerBoundMs / 1000.0);
}

// Called after every wait for a command. Say the bound is 10 s and the probe 5 s: after 5 s
// without a word a position query goes out; if that stays unanswered for 10 s, orders are held
// back and the query is repeated each 5 s. A bound of 0 or less switches all of this off, the
// probes included.
void LOCTradeProcessUnit::watchCounter()
{
    const int bound = m_env.answerBoundMs;
    if (bound <= 0 || getStatus() != 2 || abandoned())
        return;
    const qint64 now = m_env.nowMs();
    for (AwaitedOrder &o : m_awaited) {
        // The entry is kept after it was reported, and only marked. A return that comes late can
        // still strike it off, and sayUnreturnedAtDrop names it again if the link drops first.
        if (o.said || now - o.sentMs < bound)
            continue;
        // Said once; a return that comes later still updates the order's row.
        o.said = true;
        if (!o.cancelOf.isEmpty()) {
            MRVLogManager::getInstance()->addLog(
                LogWarning, tr("账户%1的撤单（%2）%3秒内未收到柜台回报，撤单可能已送达，请以委托回报为准")
                                .arg(m_accountInfo.accountName, o.words, QString::number(bound / 1000.0)));
            continue;
        }
        MRVLogManager::getInstance()->addLog(
            LogWarning, tr("账户%1的委托（%2）%3秒内未收到柜台回报，状态未知，请核对委托")
                            .arg(m_accountInfo.accountName, o.words, QString::number(bound / 1000.0)));
        emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
            emit manager->signalLOCTraderOrderUnanswered(m_traderID, o.customNo);
        });
    }
    // A silent counter is asked for the positions (whose answer changes only their margin and
    // commission, not the funds the quotes value); a request that went out and is unanswered for
    // the bound counts as not answering. Only what reached the wire waits: a request the adapter
    // refused was answered by that refusal.
    const int probe = m_env.silenceProbeMs;
    if (m_waitingSinceMs < 0) {
        if (probe > 0 && now - m_lastHeardMs >= probe)
            addPositionQuery(QString()); // one queued at most
    } else {
        // The flag and its start time change together, once per silence. New orders are refused
        // from here on, both where they enter and when they are taken from the queue; cancels
        // still go out.
        if (now - m_waitingSinceMs >= bound && !m_notAnswering.exchange(true)) {
            m_notAnsweringSinceMs = now;
            MRVLogManager::getInstance()->addLog(
                LogError, tr("账户%1的柜台前置%2秒内没有应答，暂停下单，请检查网络")
                              .arg(m_accountInfo.accountName, QString::number(bound / 1000.0)));
        }
        // Asked again while it does not answer: a counter that heals answers this, while the
        // request it dropped never returns.
        if (m_notAnswering.load() && probe > 0 && now - m_lastSentMs >= probe)
            addPositionQuery(QString());
    }
    // A link that stays open and silent never ends by itself: given up as the cloud road gives up
    // a silent server, it ends as a drop does, and the account logs in again on a new link.
    const int giveUp = m_env.silentLinkGiveUpMs;
    if (giveUp > 0 && m_notAnswering.load() && m_status == 2 && now - m_notAnsweringSinceMs >= giveUp) {
        MRVLogManager::getInstance()->addLog(
            LogError, tr("账户%1的柜台前置%2秒内没有应答，断开连接后重新登录")
                          .arg(m_accountInfo.accountName, QString::number((bound + giveUp) / 1000.0)));
        // State 3 and the exit command are what onFrontDisconnected leaves too, so the main loop
        // ends this run as a drop. The state also makes the next call of this method return at its
        // first test, so only one exit is queued.
        m_status = 3;
        addCommand(new LOCTradeCommandExit, false);
    }
}

void LOCTradeProcessUnit::sayUnreturnedAtDrop()
{
    // The list is taken out while it is walked, so nothing stays awaited: after the drop no return
    // of this session can settle it, and the user is told to check each order or cancel instead.
    for (const AwaitedOrder &o : std::exchange(m_awaited, {})) {
        if (!o.cancelOf.isEmpty()) {
            MRVLogManager::getInstance()->addLog(
                LogWarning, tr("账户%1与柜台的连接断开，撤单（%2）未收到回报，撤单可能已送达，重新登录后以委托回报为准")
                                .arg(m_accountInfo.accountName, o.words));
            continue;
        }
        MRVLogManager::getInstance()->addLog(
            LogWarning, tr("账户%1与柜台的连接断开，委托（%2）未收到回报，状态未知，重新登录后以委托回报为准")
                            .arg(m_accountInfo.accountName, o.words));
    }
}

// The second test of the silence, on the unit thread: an order may have been accepted at entry and
// then have waited in the queue while the counter went quiet. True means that the command was
// completed with -5 and must not be used again.
bool LOCTradeProcessUnit::refuseWhileNotAnswering(LOCTradeCommandBase *command)
{
    if (!m_notAnswering.load())
        return false;
    command->m_resultText = notAnsweringText();
    LOG(ERROR) << command->m_resultText;
    complete(command, -5);
    return true;
}

// Passes the command on together with its ownership: each branch deletes it, completes it or keeps
// it as a pending query. False means that the handling failed, which the main loop logs; the
// command itself is already dealt with by then.
bool LOCTradeProcessUnit::dispatch(LOCTradeCommandBase *command)
{
    switch (command->m_commandType) {
    case 3:
        return processReqOrderInsert(command);
    case 4:
        return processReqOrderAction(command);
    case 56:
        return processReqCTPCondOrderInsert(command);
    case 7:
        LOG(DEBUG) << QStringLiteral("收到了LOCTradeCommandReqQryTradingAccount");
        return processReqQuery(command);
    case 5:
    case 9:
    case 11:
    case 13:
    case 15:
    case 17:
        return processReqQuery(command);
    case 6:
    case 8:
    case 10:
    case 12:
    case 14:
    case 18:
        return processOnRsp(command);
    case 50:
        return processOnRtnErrOrder(command);
    case 51:
        return processOnRtnOrderCancel(command);
    case 52:
        return processOnRtnOrder(command);
    case 53:
        return processOnRtnPosition(command);
    case 54:
        return processOnRtnTrade(command);
    case 55:
        return processOnRtnErrCancel(command);
    case 58:
        return processRefreshTick(command);
    case 59: {
        // The unique_ptr frees the command after the quote was used. Quotes come far more often
        // than other commands and have no requester, so nothing else would delete them.
        std::unique_ptr<LOCTradeCommandQuote> quote(static_cast<LOCTradeCommandQuote *>(command));
        onQuote(quote->m_quote, quote->m_option);
        return true;
    }
    case 60:
        onQuoteStatus(static_cast<LOCTradeCommandQuoteStatus *>(command)->m_status);
        delete command;
        return true;
    case 61: {
        std::unique_ptr<LOCTradeCommandUnitTask> task(static_cast<LOCTradeCommandUnitTask *>(command));
        if (task->m_work)
            task->m_work();
        return true;
    }
    default:
        // Not a command of the loop: skipped.
        delete command;
        return true;
    }
}

// The single way to finish a command. With a wrapper the code is stored and the requester is
// signalled; without one the command is deleted. Either way the caller must not touch it
// afterwards. Codes used here: 0 done, -1 not logged in or stopped, -3 refused or displaced, -4 no
// adapter object, -5 counter not answering.
void LOCTradeProcessUnit::complete(LOCTradeCommandBase *command, int code)
{
    if (!command)
        return;
    if (LOCCallbackWrapper *wrapper = command->m_callbackWrapper) {
        command->m_result = code;
        emit wrapper->signalCallback();
    } else {
        delete command;
    }
}

// Brings the unit back to an empty, ended state. run() calls it at its end and the destructor
// calls it again, so each step must also work when there is nothing left to clear.
void LOCTradeProcessUnit::clearUnitData()
{
    {
        QMutexLocker lock(&m_adapterMutex);
        // The flag is taken with an exchange, so the release is asked for once. isRunning() limits
        // it to the call made by the run itself; without a running thread, stopProcessUnit has
        // already made the release.
        if (m_adapter && m_releaseOnExit.exchange(false) && isRunning())
            m_adapter->object()->reqRelease();
        m_adapter.reset();
    }
    m_status = 4;
    m_running = false;
    m_loggedIn = false;
    m_positionChanged = false;
    m_accountChanged = false;
    m_positionFlushDue = 0;
    m_quoteRegistPending = false;
    // The login values do not outlive the run. A later start with this object is refused by
    // checkCTPObjectData until setCTPLoginInfo has filled them again.
    m_password.clear();
    m_userID.clear();
    m_appID.clear();
    m_authCode.clear();
    m_frontAddressList.clear();
    // Queries that were sent but not answered have left the queue, so they must be completed
    // separately; otherwise their requesters would wait for good.
    for (LOCTradeCommandBase *pending : std::exchange(m_pendingQueries, {}))
        complete(pending, -1);
    while (LOCTradeCommandBase *command = m_commandQueue.tryPop())
        complete(command, -1);
    // Done while the list of registered instruments is still filled, since that list says what has
    // to be cancelled.
    releaseAllQuoteRegist();
    m_accountModel = LOCTradingAccountModel();
    m_positionList.clear();
    m_orderList.clear();
}

// Waits until a query may go out: the query interval since the last query and the given interval
// since the last request of any kind must both have passed. False means that an order or cancel
// was queued meanwhile and the query should step back. A stop also ends the wait with true, so the
// caller has to test for it again.
bool LOCTradeProcessUnit::waitQueryTurn(int interval)
{
    const int queryInterval = getQueryInterval();
    const auto due = [&] {
        const qint64 now = m_env.nowMs();
        return (m_lastQueryTime <= 0 || now - m_lastQueryTime >= queryInterval)
            && (m_lastRequestTime <= 0 || now - m_lastRequestTime >= interval);
    };
    // Sleeps a fifth of the query interval, but no less than 100 ms: an interval of 1000 gives
    // steps of 200, and one of 300 gives 100 and not 60. The step is also the longest that a newly
    // queued order waits behind this query.
    const int step = qMax(queryInterval / 5, 100);
    while (!abandoned() && !due()) {
        if (m_commandQueue.containsAny(isOrderRequest))
            return false;
        m_env.sleepMs(step);
    }
    return true;
}

// Holds the unit thread until the interval since the last request has passed. It returns at once
// when nothing was sent yet or the interval is negative, and early on a stop.
void LOCTradeProcessUnit::waitRequestInterval(int interval)
{
    if (m_lastRequestTime <= 0 || interval < 0)
        return;
    const int step = qMax(interval / 5, 100);
    while (!abandoned()) {
        if (m_env.nowMs() - m_lastRequestTime >= interval)
            return;
        m_env.sleepMs(step);
    }
}

// --- Entry points (caller's thread) ---

bool LOCTradeProcessUnit::refuseAtEntry(const char *text, LOCTradeCommandBase *temporary,
                                        const Completion &completion)
{
    // The temporary command exists only to carry a result to the completion. It is freed on
    // return, so the completion must not keep the pointer.
    std::unique_ptr<LOCTradeCommandBase> command(temporary);
    const int state = getStatus();
    if (state == 2)
        return false;
    LOG(ERROR) << QString::fromUtf8(text).arg(state);
    // The completion runs here, on the caller's thread and before the request method returns,
    // unlike that of a queued request.
    if (completion) {
        command->m_result = -1;
        completion(command.get());
    }
    return true;
}

// Takes the same kind of temporary as refuseAtEntry, but adds a text for the requester and uses
// -5, so that a silent counter can be told from an account that is not logged in.
bool LOCTradeProcessUnit::refuseAtEntryWhileNotAnswering(LOCTradeCommandBase *temporary, const Completion &completion)
{
    std::unique_ptr<LOCTradeCommandBase> command(temporary);
    if (!m_notAnswering.load())
        return false;
    command->m_resultText = notAnsweringText();
    LOG(ERROR) << command->m_resultText;
    if (completion) {
        command->m_result = -5;
        completion(command.get());
    }
    return true;
}

// Ties the completion to the command through a wrapper. The wrapper is also what tells complete()
// not to delete the command and addCommand not to merge it with an equal query.
bool LOCTradeProcessUnit::queueRequest(LOCTradeCommandBase *command, Completion completion)
{
    auto *wrapper = new LOCCallbackWrapper();
    wrapper->m_callback = std::move(completion);
    wrapper->m_command = command;
    command->m_callbackWrapper = wrapper;
    // Queued last: the unit thread may take and finish the command at once, so it must be complete
    // by now and may not be touched after this call.
    addCommand(command, false);
    return true;
}

// This and the request methods below follow one pattern. False means that the request was refused
// and its completion has already run; true means only that it is queued, and the completion gets
// the result later. The state is tested again on the unit thread, as it can change in between.
bool LOCTradeProcessUnit::reqSettlementInfoConfirm(Completion completion)
{
    if (refuseAtEntry("无法确认结算单，当前unit的状态为:%1", new LOCTradeCommandReqSettlementInfoConfirm, completion))
        return false;
    return queueRequest(new LOCTradeCommandReqSettlementInfoConfirm, std::move(completion));
}

bool LOCTradeProcessUnit::reqQrySettlementInfo(Completion completion)
{
    if (refuseAtEntry("无法确认结算单信息，当前unit的状态为:%1", new LOCTradeCommandReqQrySettlementInfo, completion))
        return false;
    return queueRequest(new LOCTradeCommandReqQrySettlementInfo, std::move(completion));
}

bool LOCTradeProcessUnit::reqQryDayOrMonthSettlementInfo(const QString &date, QuerySettlementInfoType type,
                                                         Completion completion)
{
    if (refuseAtEntry("无法确认结算单信息，当前unit的状态为:%1", new LOCTradeCommandReqQryDayOrMonthSettlementInfo,
                      completion))
        return false;
    auto *command = new LOCTradeCommandReqQryDayOrMonthSettlementInfo;
    // A type other than 0 is stored as 1, so the command holds just these two values.
    command->m_queryType = QuerySettlementInfoType(type == 0 ? 0 : 1);
    command->m_date = date;
    return queueRequest(command, std::move(completion));
}

bool LOCTradeProcessUnit::reqQryTradingAccount(Completion completion)
{
    if (refuseAtEntry("无法查询账户，当前状态为:%1", new LOCTradeCommandReqQryTradingAccount, completion))
        return false;
    return queueRequest(new LOCTradeCommandReqQryTradingAccount, std::move(completion));
}

bool LOCTradeProcessUnit::reqQryInstrumentMarginRate(const QString &instrumentID, LOCTradeHedgeType hedge,
                                                     Completion completion)
{
    if (refuseAtEntry("无法查询账户，当前状态为:%1", new LOCTradeCommandReqQryInstrumentMarginRate, completion))
        return false;
    auto *command = new LOCTradeCommandReqQryInstrumentMarginRate;
    command->m_instrumentID = instrumentID;
    command->m_hedge = hedge;
    return queueRequest(command, std::move(completion));
}

bool LOCTradeProcessUnit::reqQryInstrumentCommissionRate(const QString &instrumentID, Completion completion)
{
    if (refuseAtEntry("无法查询账户，当前状态为:%1", new LOCTradeCommandReqQryInstrumentCommissionRate, completion))
        return false;
    auto *command = new LOCTradeCommandReqQryInstrumentCommissionRate;
    command->m_instrumentID = instrumentID;
    return queueRequest(command, std::move(completion));
}

// Copies the order's terms into a command, so the caller's data need not live on. Two refusals are
// possible at once: -1 if the account is not logged in, -5 if the counter is silent. An accepted
// order completes with 0 when it was sent; what the exchange makes of it arrives through the order
// signals.
bool LOCTradeProcessUnit::reqOrderInsert(const MRVInstrumentResolution &instrument, LOCTradeDirectionType direction,
                                         LOCTradeOffsetType offset, double price, int volume, int customNo,
                                         LOCTradeOrderPriceType priceType, LOCTradeHedgeType hedge,
                                         Completion completion)
{
    if (refuseAtEntry("无法下单，当前unit的状态为:%1", new LOCTradeCommandReqOrderInsert, completion))
        return false;
    if (refuseAtEntryWhileNotAnswering(new LOCTradeCommandReqOrderInsert, completion))
        return false;
    auto *command = new LOCTradeCommandReqOrderInsert;
    command->m_instrumentID = instrument.id();
    command->m_exchangeID = exchangeOf(instrument);
    command->m_direction = char(direction);
    command->m_offset = char(offset);
    command->m_price = price;
    command->m_volume = volume;
    command->m_customNo = customNo;
    command->m_priceType = char(priceType);
    command->m_hedge = char(hedge);
    return queueRequest(command, std::move(completion));
}

// Unlike an order, a cancel is not refused while the counter is silent: the user may still try to
// take an order back.
bool LOCTradeProcessUnit::reqOrderAction(const QString &orderID, Completion completion)
{
    if (refuseAtEntry("无法撤单，当前unit的状态为:%1", new LOCTradeCommandReqOrderAction, completion))
        return false;
    // The instrument is looked up on the unit thread, the owner of the order list.
    auto *command = new LOCTradeCommandReqOrderAction;
    command->m_orderID = orderID;
    return queueRequest(command, std::move(completion));
}

// Takes the same path and the same two entry tests as a plain order. The price input mode is kept
// as given; a market mode is worked out only on the unit thread, just before sending.
bool LOCTradeProcessUnit::reqCTPConditionOrderInsert(const MRVInstrumentResolution &instrument,
                                                     CTPConditionOrderDirection direction,
                                                     CTPConditionOrderOffset offset,
                                                     CTPConditionOrderPriceTriggerMode triggerMode,
                                                     double triggerPrice, CTPConditionOrderPriceInputMode priceInputMode,
                                                     double limitPrice, int volume,
                                                     CTPConditionOrderValidTimeRange validTimeRange, int customNo,
                                                     CTPConditionTradeHedgeType hedge, Completion completion)
{
    if (refuseAtEntry("无法进行CTP下单，当前unit的状态为:%1", new LOCTradeCommandReqCTPCondOrderInsert, completion))
        return false;
    if (refuseAtEntryWhileNotAnswering(new LOCTradeCommandReqCTPCondOrderInsert, completion))
        return false;
    auto *command = new LOCTradeCommandReqCTPCondOrderInsert;
    command->m_instrumentID = instrument.id();
    command->m_exchangeID = exchangeOf(instrument);
    command->m_direction = direction;
    command->m_offset = offset;
    command->m_triggerMode = triggerMode;
    command->m_triggerPrice = triggerPrice;
    command->m_priceInputMode = priceInputMode;
    command->m_price = limitPrice;
    command->m_volume = volume;
    command->m_validTimeRange = validTimeRange;
    command->m_customNo = customNo;
    command->m_hedge = hedge;
    return queueRequest(command, std::move(completion));
}

// --- Request handlers (unit thread) ---

bool LOCTradeProcessUnit::isQueryLeftAtStop(int type) const
{
    // An account-level position query (11) is often the unit's own, sent after position changes or
    // to probe a silent counter. One left over at a stop is ordinary, so callers log it quietly
    // and not as an error.
    return type == 11 && (abandoned() || getStatus() >= 3);
}

LOCCTPObjectBase *LOCTradeProcessUnit::beginRequest(LOCTradeCommandBase *command, const char *stateText,
                                                    int interval)
{
    // Tested before and after the wait. When it refuses, the command is completed with -1, so the
    // callers only have to return.
    const auto refused = [&] {
        if (getStatus() == 2 && !abandoned())
            return false;
        if (isQueryLeftAtStop(command->m_commandType)) {
            VLOG(1) << QString::fromUtf8(stateText).arg(getStatus());
        } else {
            LOG(ERROR) << QString::fromUtf8(stateText).arg(getStatus());
        }
        complete(command, -1);
        return true;
    };
    if (refused())
        return nullptr;
    waitRequestInterval(interval);
    // A stop ends the wait early while the adapter stays logged in until the run ends: tested
    // again, so nothing of a stopped account reaches the counter.
    if (refused())
        return nullptr;
    // The time is taken before sending, and the next request is measured from it even if the
    // adapter then refuses this one.
    m_lastRequestTime = m_env.nowMs();
    LOCCTPObjectBase *object = m_adapter ? m_adapter->object() : nullptr;
    if (!object) {
        LOG(ERROR) << QStringLiteral("无法获取账户的CTP对象");
        complete(command, -4);
    }
    return object;
}

// Completes with -3 after copying the adapter's reason into the result text. The reason is read
// right after the refused call, before another request can replace it.
void LOCTradeProcessUnit::refuseRequest(LOCTradeCommandBase *command, const char *refusedText)
{
    LOG(ERROR) << QString::fromUtf8(refusedText);
    // The adapter's reason reaches the requester's log line, not only the file.
    if (LOCCTPObjectBase *object = m_adapter ? m_adapter->object() : nullptr)
        command->m_resultText = object->lastRefusal();
    complete(command, -3);
}

// The last step of each order and cancel. Completion with 0 says that the request left, not that
// it was accepted; the return that follows is watched separately through the awaited list. Only a
// request that was sent starts the silence clock.
bool LOCTradeProcessUnit::sendOrder(LOCTradeCommandBase *command, bool sent, const char *refusedText)
{
    if (!sent) {
        refuseRequest(command, refusedText);
        return false;
    }
    wentOut();
    complete(command, 0);
    return true;
}

// The last step of each query. Unlike an order, a sent query is not completed yet: it moves to the
// pending list and processOnRsp completes it when the answer comes.
bool LOCTradeProcessUnit::sendQuery(LOCTradeCommandBase *command, bool sent, const char *refusedText)
{
    if (!sent) {
        refuseRequest(command, refusedText);
        return false;
    }
    wentOut();
    // One query of each kind waits for its answer: an answer names its kind, so a slow answer to a
    // margin query still reaches it after a commission query went out. A query of the same kind
    // displaces the one waiting, which learns that it will get no answer; rate queries all wait,
    // as their answers name the instrument they are for.
    const bool rate = command->m_commandType == 9 || command->m_commandType == 17;
    if (LOCTradeCommandBase *displaced = rate ? nullptr : takePendingQuery(command->m_commandType))
        complete(displaced, -3);
    // The list owns the command now. The order of entry matters, because takeRateQuery gives an
    // answer that names no instrument to the oldest one.
    m_pendingQueries.push_back(command);
    return true;
}

bool LOCTradeProcessUnit::processReqOrderInsert(LOCTradeCommandBase *base)
{
    auto *command = static_cast<LOCTradeCommandReqOrderInsert *>(base);
    LOCCTPObjectBase *object = beginRequest(command, "无法下单，当前状态为:%1", getOrderInsertInterval());
    // The order of the two tests matters: without an object, beginRequest has already completed
    // the command, and the short circuit keeps it from being used again.
    if (!object || refuseWhileNotAnswering(command))
        return false;
    LOCTradeOrderPriceType priceType = LOCTradeOrderPriceType(command->m_priceType);
    double price = command->m_price;
    LOCOrderTerms terms;
    terms.customNo = command->m_customNo;
    if (priceType == LOC_OPT_AnyPrice
        && !marketOrder(command->m_instrumentID, command->m_exchangeID, command->m_direction, priceType, price)) {
        refuseUnpricedMarketOrder(command, command->m_instrumentID);
        return false;
    }
    // Reads the price type of the command and not the local one, which marketOrder may have turned
    // into a limit. An order asked for as a market order stays immediate in both forms.
    terms.immediate = command->m_priceType == LOC_OPT_AnyPrice;
    // The number is used up even if the adapter refuses the order, so a reference is not given to
    // two attempts.
    const int reference = m_nextOrderRef++;
    const bool sent = object->reqOrderInsert(command->m_instrumentID, orderReference(reference),
                                             LOCTradeDirectionType(command->m_direction),
                                             LOCTradeOffsetType(command->m_offset), price, command->m_volume,
                                             priceType, LOCTradeHedgeType(command->m_hedge), terms);
    // Recorded after the send without a race: returns come in as queued commands and are handled
    // on this same thread, so none can be processed before this line.
    if (sent)
        awaitReturn(returnedNumber(command->m_customNo, reference), orderWords(command->m_instrumentID, command->m_direction, command->m_offset,
                                                    price, command->m_volume));
    return sendOrder(command, sent, "账号下单错误");
}

// Turns a market order into what the exchange accepts. On most exchanges type and price stay as
// they are. For SHFE and INE the type becomes a limit, with the caller's price if it is valid,
// else the day's limit from the held quote: the field for the buy side or the one for the sell
// side. False means that no such price is known, and the order must not be sent.
bool LOCTradeProcessUnit::marketOrder(const QString &instrumentID, const QString &exchangeID, char direction,
                                      LOCTradeOrderPriceType &priceType, double &price) const
{
    // Exchanges take a market order only as immediate-or-cancel; SHFE and INE take none, so there
    // it goes as a limit order at the day's limit on its side, which fills like one.
    if (exchangeID != QLatin1String("SHFE") && exchangeID != QLatin1String("INE"))
        return true;
    // The limit the caller priced from, else that of the quote held for the instrument.
    if (!MRVStringUtil::isValidPrice(price)) {
        const MRVInstrumentQuoteModel quote = MRVQuoteManager::getInstance()->getInstrumentQuoteSnapshot(instrumentID);
        const float limit = direction == LOC_D_Buy ? quote.m_pushField91 : quote.m_pushField92;
        if (!MRVStringUtil::isValidPrice(limit))
            return false;
        price = MRVStringUtil::orderPrice(limit);
    }
    priceType = LOC_OPT_LimitPrice;
    return true;
}

void LOCTradeProcessUnit::refuseUnpricedMarketOrder(LOCTradeCommandBase *command, const QString &instrumentID)
{
    // The reason reaches the requester's log line, not only the file.
    command->m_resultText = QStringLiteral("合约%1没有当日涨跌停价，无法下市价单").arg(instrumentID);
    LOG(ERROR) << command->m_resultText;
    complete(command, -3);
}

// Fills in the instrument from the order list and sends the cancel. An id missing from the list is
// still sent, with an empty instrument, and is then described in the log by its id alone.
bool LOCTradeProcessUnit::processReqOrderAction(LOCTradeCommandBase *base)
{
    auto *command = static_cast<LOCTradeCommandReqOrderAction *>(base);
    // The index stays valid across the wait in beginRequest and is used again below: the list is
    // changed only by commands on this thread, and none is handled in between.
    const int index = findOrderIndex(m_orderList, command->m_orderID);
    if (index >= 0)
        command->m_instrumentID = m_orderList.at(index).m_instrumentID;
    LOCCTPObjectBase *object = beginRequest(command, "无法撤单，当前状态为:%1", getOrderInsertInterval());
    if (!object)
        return false;
    const bool sent = object->reqOrderAction(command->m_orderID, command->m_instrumentID);
    if (sent) {
        // Held to the order's answer bound as an order is: a cancel the counter never returns is
        // said, never left as if it had been refused or done.
        QString words = command->m_orderID;
        if (index >= 0) {
            const LOCOrderModel &o = m_orderList.at(index);
            words = orderWords(o.m_instrumentID, char(o.m_directionType), char(o.m_offsetType), o.m_price, o.m_volume);
        }
        awaitCancelReturn(command->m_orderID, words);
    }
    return sendOrder(command, sent, "账号撤单错误");
}

bool LOCTradeProcessUnit::processReqCTPCondOrderInsert(LOCTradeCommandBase *base)
{
    auto *command = static_cast<LOCTradeCommandReqCTPCondOrderInsert *>(base);
    LOCCTPObjectBase *object = beginRequest(command, "无法下单，当前状态为:%1", getOrderInsertInterval());
    if (!object || refuseWhileNotAnswering(command))
        return false;
    CTPConditionOrderPriceInputMode priceInputMode = command->m_priceInputMode;
    double price = command->m_price;
    LOCOrderTerms terms;
    terms.customNo = command->m_customNo;
    if (priceInputMode == ConditionPriceMarket) {
        // Placed, once triggered, as a plain market order is: immediate-or-cancel, and on SHFE and
        // INE as a limit order at the day's limit on its side (the mode's price means nothing here).
        LOCTradeOrderPriceType priceType = LOC_OPT_AnyPrice;
        // Cleared so that marketOrder does not take a price left in the input field for the day's
        // limit; the held quote has to supply it.
        price = 0.0;
        const char direction = command->m_direction == ConditionDirectionBuy ? LOC_D_Buy : LOC_D_Sell;
        if (!marketOrder(command->m_instrumentID, command->m_exchangeID, direction, priceType, price)) {
            refuseUnpricedMarketOrder(command, command->m_instrumentID);
            return false;
        }
        // The input mode has to follow the type: once marketOrder found a limit price, a mode that
        // still said market would leave that price unused.
        if (priceType == LOC_OPT_LimitPrice)
            priceInputMode = ConditionPriceCustom;
        terms.immediate = true;
    }
    const int reference = m_nextOrderRef++;
    const bool sent = object->reqCTPConditionOrderInsert(
        command->m_instrumentID, command->m_direction, command->m_offset, command->m_triggerMode,
        command->m_triggerPrice, priceInputMode, price, command->m_volume, command->m_validTimeRange,
        orderReference(reference), command->m_hedge, terms);
    if (sent) {
        const char direction = command->m_direction == ConditionDirectionBuy ? LOC_D_Buy : LOC_D_Sell;
        const char offset = command->m_offset == ConditionOffsetOpen
            ? LOC_OF_Open
            : (command->m_offset == ConditionOffsetCloseToday ? LOC_OF_CloseToday : LOC_OF_Close);
        awaitReturn(returnedNumber(command->m_customNo, reference), QStringLiteral("条件单 ")
                                             + orderWords(command->m_instrumentID, direction, offset, price,
                                                          command->m_volume));
    }
    return sendOrder(command, sent, "账号下单错误");
}

// Sends any of the query types. The type picks the log texts, the interval and the adapter call,
// while the waiting and the bookkeeping are shared. Position queries keep only the order interval
// to the last request, but still the full query interval to the last query.
bool LOCTradeProcessUnit::processReqQuery(LOCTradeCommandBase *command)
{
    const int type = command->m_commandType;
    const char *stateText = "无法查询账户，当前状态为:%1";
    const char *refusedText = "查询账户出现了错误";
    if (type == 5 || type == 13 || type == 15) {
        stateText = "无法确认结算单，当前状态为:%1";
        refusedText = "确认结算单错误";
    } else if (type == 11) {
        stateText = "无法查询持仓，当前状态为:%1";
        refusedText = "查询持仓错误";
    }
    const int interval = type == 11 ? getOrderInsertInterval() : getQueryInterval();
    // The turn is awaited only while the account is usable; in any other state beginRequest below
    // refuses the query at once instead of first letting it wait.
    if (getStatus() == 2 && !abandoned() && !waitQueryTurn(interval)) {
        // An order came while the query waited its turn: the query goes back, behind it.
        m_commandQueue.pushAheadOf(command, isQuery);
        return true;
    }
    LOCCTPObjectBase *object = beginRequest(command, stateText, interval);
    if (!object)
        return false;
    // Set from the request time and not from a new clock reading, so both distances are measured
    // from the same moment.
    m_lastQueryTime = m_lastRequestTime;
    bool sent = false;
    switch (type) {
    case 5:
        sent = object->reqSettlementInfoConfirm();
        break;
    case 7:
        LOG(DEBUG) << QStringLiteral("开始执行reqQryTradingAccount命令");
        sent = object->reqQryTradingAccount(QString());
        break;
    case 9: {
        auto *query = static_cast<LOCTradeCommandReqQryInstrumentMarginRate *>(command);
        LOG(DEBUG) << QStringLiteral("开始执行reqQryInstrumentMarginRate命令");
        sent = object->reqQryInstrumentMarginRate(query->m_instrumentID, query->m_hedge);
        break;
    }
    case 11:
        VLOG(1) << QStringLiteral("开始执行processReqQryInvestorPosition命令"); // every few seconds: verbose
        sent = object->reqQryInvestorPosition(static_cast<LOCTradeCommandReqQryInvestorPosition *>(command)->m_instrumentID);
        break;
    case 13:
        sent = object->reqQrySettlementInfo();
        break;
    case 15:
        sent = object->reqQryDayOrMonthSettlementInfo(
            static_cast<LOCTradeCommandReqQryDayOrMonthSettlementInfo *>(command)->m_date);
        break;
    case 17:
        LOG(DEBUG) << QStringLiteral("开始执行reqQryInstrumentCommissionRate命令");
        sent = object->reqQryInstrumentCommissionRate(
            static_cast<LOCTradeCommandReqQryInstrumentCommissionRate *>(command)->m_instrumentID);
        break;
    default:
        break;
    }
    if (sent && (type == 9 || type == 17))
        LOG(DEBUG) << QStringLiteral("加入m_currentProcessQueryCommand，当前值为:%1")
                          .arg(m_pendingQueries.empty() ? QStringLiteral("null") : QStringLiteral("not null"));
    // Types without a case above leave sent false and so end as a refusal with -3, not as a query
    // that waits for ever.
    return sendQuery(command, sent, refusedText);
}

// --- Answers and returns (unit thread) ---

LOCTradeCommandBase *LOCTradeProcessUnit::takePendingQuery(int type)
{
    // Removes the oldest waiting query of the type and gives it to the caller, who must then
    // complete it. Null means that none is waiting, for instance when the answer belongs to a
    // query already displaced.
    const auto it = std::find_if(m_pendingQueries.begin(), m_pendingQueries.end(),
                                 [type](const LOCTradeCommandBase *c) { return c->m_commandType == type; });
    if (it == m_pendingQueries.end())
        return nullptr;
    LOCTradeCommandBase *pending = *it;
    m_pendingQueries.erase(it);
    return pending;
}

// Finds the rate query that an answer belongs to, by type, instrument and, for margin rates, hedge
// type. A hedge of 0 means that the answer does not say and matches any. The query found leaves
// the list, and the caller has to complete it.
LOCTradeCommandBase *LOCTradeProcessUnit::takeRateQuery(int type, const QString &instrumentID, char hedge)
{
    // An error answer names nothing: it is the oldest query's, as the counter answers in order.
    // A commission answer may name the instrument's product instead of the instrument.
    const auto answers = [&](const LOCTradeCommandBase *c) {
        if (c->m_commandType != type)
            return false;
        if (instrumentID.isEmpty())
            return true;
        QString asked;
        if (type == 9) {
            auto *margin = static_cast<const LOCTradeCommandReqQryInstrumentMarginRate *>(c);
            if (hedge != 0 && char(margin->m_hedge) != hedge)
                return false;
            asked = margin->m_instrumentID;
        } else {
            asked = static_cast<const LOCTradeCommandReqQryInstrumentCommissionRate *>(c)->m_instrumentID;
        }
        // An answer for rb fits a query for rb2410, because the asked id starts with it and a
        // digit follows. An answer for r does not, since the next character is a letter and
        // belongs to another product's name.
        return asked == instrumentID
            || (asked.size() > instrumentID.size() && asked.startsWith(instrumentID)
                && asked.at(instrumentID.size()).isDigit());
    };
    const auto it = std::find_if(m_pendingQueries.begin(), m_pendingQueries.end(), answers);
    if (it == m_pendingQueries.end())
        return nullptr;
    LOCTradeCommandBase *pending = *it;
    m_pendingQueries.erase(it);
    return pending;
}

// Joins an answer to its query and completes the query, which owns the answer from then on. Given
// no query, it takes the oldest of the expected type; with none waiting the answer is deleted. The
// code is 0 even if the counter reported an error, so a requester has to read the error id in the
// answer.
template <class Rsp>
bool LOCTradeProcessUnit::completePending(Rsp *answer, int expectedType, LOCTradeCommandBase *pending)
{
    if (!pending)
        pending = takePendingQuery(expectedType);
    if (!pending) {
        delete answer;
        return false;
    }
    auto *query = static_cast<LOCTradeCommandQueryT<Rsp> *>(pending);
    // A query still holding an earlier answer must free it before the new one takes its place.
    delete query->m_rsp;
    query->m_rsp = answer;
    complete(query, 0);
    return true;
}

// Handles each answer to a request: the unit's own data are updated and reported first, then the
// waiting query is completed. That order matters, as completion gives the answer away and it may
// not be read afterwards.
bool LOCTradeProcessUnit::processOnRsp(LOCTradeCommandBase *command)
{
    auto *answer = static_cast<LOCTradeCommandRspBase *>(command);
    const bool failed = answer->m_errorID != 0;
    // Each answer's own texts: {error, not logged in}.
    const auto texts = [](int type) -> std::pair<const char *, const char *> {
        switch (type) {
        case 6: return {"接收到了错误的结算单确认应答", "在非登录状态接收到了结算单确认应答，不做处理"};
        case 8: return {"接收到了错误的账户查询应答", "在非登录状态接收到了账户查询应答，不做处理"};
        case 10: return {"接收到了错误的保证金率查询查询应答", "在非登录状态接收到了保证金率查询应答，不做处理"};
        case 12: return {"接收到了错误的持仓查询应答", "在非登录状态接收到了持仓查询应答，不做处理"};
        case 14: return {"接收到了错误的结算单查询应答", "在非登录状态接收到了结算单查询应答，不做处理"};
        default: return {"接收到了错误的手续费率查询查询应答", "在非登录状态接收到了手续费率查询应答，不做处理"};
        }
    }(command->m_commandType);
    // A failed answer skips the state test: it changes no data, and the query waiting for it
    // should learn of the error whatever the state is now. A good answer outside state 2 is
    // dropped unused.
    if (failed) {
        LOG(ERROR) << QString::fromUtf8(texts.first); // the adapter logged the counter's error
    } else if (getStatus() != 2) {
        LOG(DEBUG) << QString::fromUtf8(texts.second);
        delete command;
        return true;
    }
    switch (command->m_commandType) {
    case 6:
        completePending(static_cast<LOCTradeCommandRspSettlementInfoConfirm *>(command), 5);
        break;
    case 8: {
        auto *rsp = static_cast<LOCTradeCommandRspQryTradingAccount *>(command);
        if (!failed) {
            // The option value is worked out from the position list and not taken from the answer,
            // so it is carried over when the answer replaces the whole record.
            const double optionValue = m_accountModel.m_optionMarketValue;
            m_accountModel = rsp->m_account;
            m_accountModel.m_optionMarketValue = optionValue;
            emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
                emit manager->signalLOCTraderAccountChanged(m_traderID, m_accountModel, false);
            });
        }
        completePending(rsp, 7);
        break;
    }
    case 10: {
        auto *rsp = static_cast<LOCTradeCommandRspQryInstrumentMarginRate *>(command);
        const LOCInstrumentMarginRateModel &rate = rsp->m_marginRate;
        // An error is passed on with an empty instrument, since its record is not filled;
        // takeRateQuery then picks the oldest margin query.
        LOCTradeCommandBase *query = takeRateQuery(9, failed ? QString() : rate.m_instrumentID, char(rate.m_hedgeType));
        if (query) {
            completePending(rsp, 9, query);
        } else {
            LOG(ERROR) << QStringLiteral("收到了没有对应查询的保证金率应答:%1").arg(rate.m_instrumentID);
            delete rsp;
        }
        break;
    }
    case 12: {
        auto *rsp = static_cast<LOCTradeCommandRspQryInvestorPosition *>(command);
        if (!failed) {
            // Merged into the stored positions and valued; each one touched is then reported with
            // its stored record.
            QList<int> touched;
            QStringList valued;
            for (const LOCInvestorPositionModel &answered : qAsConst(rsp->m_positionList)) {
                const int index = findPositionIndex(m_positionList, answered.m_instrumentID, answered.m_directionType);
                // The answer only refines rows that exist. New positions come through
                // processOnRtnPosition, so one that is not in the list, perhaps removed while the
                // query was under way, is not added back.
                if (index < 0)
                    continue;
                LOCInvestorPositionModel &stored = m_positionList[index];
                stored.m_commission = answered.m_commission;
                stored.m_margin = answered.m_margin;
                if (!touched.contains(index))
                    touched << index;
                if (!valued.contains(stored.m_instrumentID))
                    valued << stored.m_instrumentID;
            }
            for (const QString &id : qAsConst(valued))
                valuePositionFromQuoteMap(id);
            // Called after the valuation but before the reports, which read the rows by index. It
            // changes the subscriptions and not the position list, so the indexes collected above
            // still hold.
            updateQuoteRegist();
            for (int index : qAsConst(touched)) {
                const QList<LOCInvestorPositionModel> one{m_positionList.at(index)};
                emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
                    emit manager->signalLOCTraderPositionChanged(m_traderID, one, 3);
                });
            }
        }
        completePending(rsp, 11);
        break;
    }
    case 14: {
        auto *rsp = static_cast<LOCTradeCommandRspQrySettlementInfo *>(command);
        if (!failed) {
            const LOCSettlementInfo info = rsp->m_settlementInfo;
            emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
                emit manager->signalLOCSettlementInfoQuery(m_traderID, info);
            });
        }
        // A day or month statement query has no answer record of its own: the statement completes
        // it, as does a refusal, which carries the counter's error id and text as a plain
        // query's does.
        if (LOCTradeCommandBase *pending = takePendingQuery(15))
            completePending(rsp, 15, pending);
        else
            completePending(rsp, 13);
        break;
    }
    case 18: {
        auto *rsp = static_cast<LOCTradeCommandRspQryInstrumentCommissionRate *>(command);
        // Copied before completion, since the answer no longer belongs to this method after it.
        const QString instrument = rsp->m_commissionRate.m_instrumentID;
        LOCTradeCommandBase *query = takeRateQuery(17, failed ? QString() : instrument, 0);
        if (query) {
            completePending(rsp, 17, query);
        } else {
            LOG(ERROR) << QStringLiteral("收到了没有对应查询的手续费率应答:%1").arg(instrument);
            delete rsp;
        }
        break;
    }
    default:
        delete command;
        break;
    }
    // False for an error answer, so that the main loop also logs the command as failed, although
    // its query was properly completed.
    return !failed;
}

// Brings an order return into the list and reports it. The awaited entry is struck off first, even
// for a record that is then dropped, because the counter has answered either way.
bool LOCTradeProcessUnit::processOnRtnOrder(LOCTradeCommandBase *base)
{
    std::unique_ptr<LOCTradeCommandOnRtnOrder> command(static_cast<LOCTradeCommandOnRtnOrder *>(base));
    const LOCOrderModel &order = command->m_order;
    returned(order.m_custom, order.m_orderID);
    if (order.m_orderID.isEmpty()) {
        // A fill's order the adapter does not hold comes as an empty record: no row to add.
        LOG(ERROR) << QStringLiteral("收到了orderID为空的挂单数据，不做处理");
        return false;
    }
    // The two numberings differ: in the command 1 means a new order, while in the signal 1 means a
    // changed row and 2 an added one. An update for an unknown id is turned into an addition, so
    // the order is still shown.
    int updateType = 2;
    if (command->m_updateType != 1) {
        const int index = findOrderIndex(m_orderList, order.m_orderID);
        if (index >= 0) {
            updateOrderFromRtn(m_orderList[index], order);
            updateType = 1;
        } else {
            LOG(ERROR) << QStringLiteral("无法找到原有的ordermodel:%1.改为添加操作").arg(order.m_orderID);
        }
    }
    // Newest first, so the row just added is also the first that findOrderIndex looks at.
    if (updateType == 2)
        m_orderList.prepend(order);
    emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
        emit manager->signalLOCTraderOrderUpdate(m_traderID, order, updateType);
    });
    return true;
}

// The fill is reported before the state is tested, so one that was queued when the front dropped
// still reaches the user. Only the follow-up query needs a working session.
bool LOCTradeProcessUnit::processOnRtnTrade(LOCTradeCommandBase *base)
{
    std::unique_ptr<LOCTradeCommandOnRtnTrade> command(static_cast<LOCTradeCommandOnRtnTrade *>(base));
    emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
        emit manager->signalLOCTraderTrade(m_traderID, command->m_trade);
    });
    if (getStatus() != 2) {
        LOG(ERROR) << QStringLiteral("收到了未登录成功的成交数据，退出本次处理:%1").arg(getStatus());
        return false;
    }
    LOG(DEBUG) << QStringLiteral("开始添加LOCTradeCommandReqQryTradingAccount命令");
    // A fill changes the funds, which the counter is asked for afresh. The query carries no
    // callback, so ten quick fills leave at most one of them in the queue.
    addCommand(new LOCTradeCommandReqQryTradingAccount, false);
    return true;
}

// Queues a position query of the unit's own, without a callback; an empty id asks for all
// instruments. Equal ones are merged while queued, so it can be called often.
void LOCTradeProcessUnit::addPositionQuery(const QString &instrumentID)
{
    auto *query = new LOCTradeCommandReqQryInvestorPosition;
    query->m_instrumentID = instrumentID;
    addCommand(query, false);
}

// Applies a position change: kind 1 adds, 2 replaces and 3 removes; other kinds are ignored. The
// signal uses its own numbers, 2 for added, 3 for changed and 4 for removed, while 1 is the whole
// list sent by processRefreshTick. A change to an unknown position becomes an addition.
bool LOCTradeProcessUnit::processOnRtnPosition(LOCTradeCommandBase *base)
{
    std::unique_ptr<LOCTradeCommandOnRtnPosition> command(static_cast<LOCTradeCommandOnRtnPosition *>(base));
    const LOCInvestorPositionModel &position = command->m_position;
    const int kind = command->m_updateType;
    if (kind < 1 || kind > 3)
        return true;
    const int index = findPositionIndex(m_positionList, position.m_instrumentID, position.m_directionType);
    QList<LOCInvestorPositionModel> changed;
    int updateType = 2;
    if (kind == 3) {
        if (index < 0) {
            LOG(ERROR) << QStringLiteral("未能找到instrumentID为:%1，directionType为:%2的持仓，无法移除持仓")
                              .arg(position.m_instrumentID)
                              .arg(int(position.m_directionType));
            return false;
        }
        // Taken out and kept in the report, so that receivers still learn which position went. The
        // funds are summed again here because no valuation follows that would do it.
        changed << m_positionList.takeAt(index);
        updateType = 4;
        m_positionChanged = true;
        recalculateAccountFunds();
        updateQuoteRegist();
    } else if (kind == 2 && index >= 0) {
        LOCInvestorPositionModel &stored = m_positionList[index];
        // The return replaces the row, but these three values are kept from the old one. They then
        // stand until a quote values the position again, and the row does not jump to empty
        // figures in between.
        const double floatProfit = stored.m_floatProfit;
        const double marketValue = stored.m_marketValue;
        const LOCTradeHedgeType hedge = stored.m_hedgeType;
        stored = position;
        stored.m_hedgeType = hedge;
        stored.m_floatProfit = floatProfit;
        stored.m_marketValue = marketValue;
        valuePositionFromQuoteMap(position.m_instrumentID);
        updateQuoteRegist();
        // Copied only after the valuation, so the report carries the new profit and not the one
        // that came with the return.
        changed << m_positionList.at(index);
        updateType = 3;
    } else {
        if (kind == 2)
            LOG(ERROR) << QStringLiteral("未能找到instrumentID为:%1，directionType为:%2的持仓，更新变为追加")
                              .arg(position.m_instrumentID)
                              .arg(int(position.m_directionType));
        m_positionList.append(position);
        valuePositionFromQuoteMap(position.m_instrumentID);
        updateQuoteRegist();
        changed << m_positionList.last();
    }
    emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
        emit manager->signalLOCTraderPositionChanged(m_traderID, changed, updateType);
    });
    // The return's margin and commission are brought up to date by a query for this instrument,
    // whose answer processOnRsp merges into the row. A removed position has no row left to
    // refresh.
    if (updateType != 4)
        addPositionQuery(position.m_instrumentID);
    return true;
}

bool LOCTradeProcessUnit::processOnRtnOrderCancel(LOCTradeCommandBase *base)
{
    std::unique_ptr<LOCTradeCommandOnRtnOrderCancel> command(static_cast<LOCTradeCommandOnRtnOrderCancel *>(base));
    // The cancel's answer: the cancel awaited under this order is answered.
    returned(command->m_order.m_custom, command->m_order.m_orderID);
    const int index = findOrderIndex(m_orderList, command->m_order.m_orderID);
    if (index < 0) {
        LOG(ERROR) << QStringLiteral("无法找到取消的挂单数据:%1").arg(command->m_order.m_orderID);
        return false;
    }
    updateOrderFromRtn(m_orderList[index], command->m_order);
    // The report carries the stored row and not the return, so fields that updateOrderFromRtn does
    // not copy keep the values known from the order.
    const LOCOrderModel stored = m_orderList.at(index);
    emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
        emit manager->signalLOCTraderOrderAction(m_traderID, stored);
    });
    return true;
}

// Handles an order that was refused. A refusal by the exchange concerns an order that already has
// a row, which is updated, or added if missing. The other two kinds leave the list alone and are
// only logged and reported. A type without a case ends quietly.
bool LOCTradeProcessUnit::processOnRtnErrOrder(LOCTradeCommandBase *base)
{
    std::unique_ptr<LOCTradeCommandOnRtnErrOrder> command(static_cast<LOCTradeCommandOnRtnErrOrder *>(base));
    returned(command->m_order.m_custom);
    if (getStatus() != 2) {
        LOG(DEBUG) << QStringLiteral("在非登录状态接收到了报单错误:%1").arg(getStatus());
        return false;
    }
    LOCOrderModel order = command->m_order;
    switch (command->m_errorType) {
    case LOC_REO_InsertRejectedByExchange: {
        const int index = findOrderIndex(m_orderList, order.m_orderID);
        if (index >= 0) {
            updateOrderFromRtn(m_orderList[index], order);
            // From here on the stored row is used, so the message and the signal name the order by
            // the terms it was placed with.
            order = m_orderList.at(index);
        } else {
            LOG(ERROR) << QStringLiteral("无法找到对应的order进行取消设定,orderid=%1").arg(order.m_orderID);
            m_orderList.append(order);
        }
        break;
    }
    case LOC_REO_InsertRejectedByCounter:
    case LOC_REO_InsertErrorReturn:
        break;
    default:
        return true;
    }
    const QString text =
        rejectionText("账号%1的下单发生错误(CTP报单)。%2 %3 %4 %5 %6。%7", m_accountInfo.accountName, order,
                      command->m_errorMsg);
    MRVLogManager::getInstance()->addLog(LogError, text);
    emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
        emit manager->signalLOCTraderOrderError(m_traderID, command->m_errorType, command->m_errorID,
                                                command->m_errorMsg, order);
    });
    return true;
}

bool LOCTradeProcessUnit::processOnRtnErrCancel(LOCTradeCommandBase *base)
{
    std::unique_ptr<LOCTradeCommandOnRtnErrOrder> command(static_cast<LOCTradeCommandOnRtnErrOrder *>(base));
    const LOCOrderModel &order = command->m_order;
    returned(-1, order.m_orderID); // the cancel's answer, a refusal
    // A cancel of an order the counter no longer lists is refused too: said all the same, for the
    // row kept from an earlier session that asked for it.
    const bool known = findOrderIndex(m_orderList, order.m_orderID) >= 0;
    if (!known)
        LOG(ERROR) << QStringLiteral("无法找到取消操作失败的挂单数据:%1").arg(order.m_orderID);
    // Without a row the message names the order by its id only, since its other terms may not be
    // filled in.
    const QString text = known ? rejectionText("账号%1的撤单发生错误(CTP报单)。%2 %3 %4 %5 %6。%7",
                                               m_accountInfo.accountName, order, command->m_errorMsg)
                               : QStringLiteral("账号%1的撤单发生错误(CTP报单)。%2。%3")
                                     .arg(m_accountInfo.accountName, order.m_orderID, command->m_errorMsg);
    MRVLogManager::getInstance()->addLog(LogError, text);
    emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
        emit manager->signalLOCTraderOrderError(m_traderID, command->m_errorType, command->m_errorID,
                                                command->m_errorMsg, order);
    });
    return true;
}

// Rebuilds the account's figures from the position list between two answers of the counter. It
// only sets m_accountChanged: quotes can call this many times a second, and the next refresh tick
// sends the result once.
void LOCTradeProcessUnit::recalculateAccountFunds()
{
    // Options count by their market value, futures by their position profit: an option's profit is
    // already in its value, and the cloud road's account reads the same way.
    double optionValue = 0.0;
    double futuresProfit = 0.0;
    for (const LOCInvestorPositionModel &p : qAsConst(m_positionList)) {
        // The market value of every row is added without a test, because valuePositions writes 0
        // there for futures.
        optionValue += p.m_marketValue;
        if (!MRVStringUtil::isOptionInstrumentID(p.m_instrumentID))
            futuresProfit += p.m_positionProfit;
    }
    LOCTradingAccountModel &a = m_accountModel;
    a.m_positionProfit = futuresProfit;
    a.m_optionMarketValue = optionValue;
    // For example, a previous balance of 100000, a futures profit of 500, a close profit of 200
    // and a commission of 30 give a fund of 100670. With a margin of 20000 and nothing frozen,
    // 80670 is available and the risk is about 0.199.
    a.m_fund = a.m_preBalance + futuresProfit + a.m_closeProfit - a.m_commission + a.m_cashIn;
    a.m_available = a.m_fund - a.m_currentMargin - a.m_frozenCommission - a.m_frozenMargin - a.m_frozenCash;
    // An account without funds shows a risk of 0 instead of a division by zero.
    a.m_risk = a.m_fund == 0.0 ? 0.0 : a.m_currentMargin / a.m_fund;
    m_accountChanged = true;
}

// Queues a pair of ticks per period, one for the funds and a later one for the position list, both
// with the same number. An old timer is stopped first, so that two never run side by side. The
// timer lives on the thread that calls this, and its ticks only queue commands.
void LOCTradeProcessUnit::startRefreshAccountAndPositionTimer()
{
    stopRefreshAccountAndPositionTimer();
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setTimerType(Qt::CoarseTimer);
    QTimer *timer = m_refreshTimer;
    // The list follows the funds after a pause of its own, so the unit thread never sleeps for it.
    connect(timer, &QTimer::timeout, timer, [this, timer, ticks = 0]() mutable {
        if (m_runPhase.load() >= 3) {
            // The run ended: nobody reads the queue any more.
            timer->stop();
            return;
        }
        // Counting starts at 1, which leaves 0 free to mean that no position report is due.
        const int tick = ++ticks;
        addCommand(new LOCTradeCommandRefreshTick(tick, false), false);
        QTimer::singleShot(m_env.refreshPositionWaitMs, timer, [this, tick] {
            if (m_runPhase.load() < 3)
                addCommand(new LOCTradeCommandRefreshTick(tick, true), false);
        });
    });
    timer->start(m_env.refreshMs);
}

// deleteLater, and not delete, as the timer may live on another thread. Its pending single shots
// use the timer as their context, so they end with it.
void LOCTradeProcessUnit::stopRefreshAccountAndPositionTimer()
{
    // A stop may come from another thread than the timer's: stop it where it lives.
    if (m_refreshTimer) {
        QMetaObject::invokeMethod(m_refreshTimer, "stop");
        m_refreshTimer->deleteLater();
    }
    m_refreshTimer = nullptr;
}

// Sends what changed since the last tick: the funds at once, the positions with the later tick of
// the same number. If tick 7 finds changed positions it sets the due number to 7, and the list
// goes out with the second command of tick 7 and not with that of tick 6.
bool LOCTradeProcessUnit::processRefreshTick(LOCTradeCommandBase *command)
{
    const bool positionsOnly = static_cast<LOCTradeCommandRefreshTick *>(command)->m_positionsOnly;
    const int tick = static_cast<LOCTradeCommandRefreshTick *>(command)->m_tick;
    delete command;
    if (!m_loggedIn)
        return true;
    if (positionsOnly) {
        // The list that its tick found changed, as it stands now.
        if (m_positionFlushDue != 0 && m_positionFlushDue == tick) {
            // Cleared before sending, so the next tick can schedule a new report.
            m_positionFlushDue = 0;
            emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
                emit manager->signalLOCTraderPositionChanged(m_traderID, m_positionList, 1);
            });
        }
        return true;
    }
    if (m_accountChanged) {
        m_accountChanged = false;
        emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
            emit manager->signalLOCTraderAccountChanged(m_traderID, m_accountModel, false);
        });
    }
    // A list still waiting for its turn goes first; later changes wait for a later tick.
    if (m_positionChanged && m_positionFlushDue == 0) {
        // The flag is cleared only when a report is scheduled. Changes found while one is still
        // due stay flagged, and a later tick picks them up.
        m_positionChanged = false;
        m_positionFlushDue = tick;
    }
    return true;
}

// --- Adapter callbacks (counter threads): copy into a command and queue it ---

void LOCTradeProcessUnit::onFrontDisconnected(LOCCTPObjectBase *, int)
{
    if (abandoned())
        return;
    // The state changes at once, so requests are refused from now on, while the exit goes to the
    // back of the queue: returns that arrived before the disconnect are still handled. An
    // abandoned unit is already ending and needs neither.
    m_status = 3;
    addCommand(new LOCTradeCommandExit, false);
}

namespace {

// Makes an answer command with the error fields filled; the caller adds the data. Errors travel
// the same way as good answers, as the waiting query has to be completed in both cases.
template <class Rsp>
Rsp *answerHead(int errorID, const QString &errorMsg)
{
    auto *rsp = new Rsp;
    rsp->m_errorID = errorID;
    rsp->m_errorMsg = errorMsg;
    return rsp;
}

} // namespace

void LOCTradeProcessUnit::onRspSettlementInfoConfirm(LOCCTPObjectBase *, LOCSettlementInfoConfirm confirm, int errorID,
                                                     QString errorMsg)
{
    if (getStatus() != 2) { // a query waiting for it stays waiting
        LOG(DEBUG) << QStringLiteral("在非运行期间收到结算单确认的返回消息");
        return;
    }
    auto *rsp = answerHead<LOCTradeCommandRspSettlementInfoConfirm>(errorID, errorMsg);
    rsp->m_settlementInfoConfirm = confirm;
    // Put at the front, so a requester does not wait for the quotes and ticks queued before the
    // answer came. The other answers below do the same.
    addCommand(rsp, true);
}

void LOCTradeProcessUnit::OnRspQrySettlementInfo(LOCCTPObjectBase *, LOCSettlementInfo info, int errorID,
                                                 QString errorMsg)
{
    if (getStatus() != 2) { // a query waiting for it stays waiting
        LOG(DEBUG) << QStringLiteral("在非运行期间收到结算单查询的返回消息");
        return;
    }
    auto *rsp = answerHead<LOCTradeCommandRspQrySettlementInfo>(errorID, errorMsg);
    rsp->m_settlementInfo = info;
    addCommand(rsp, true);
}

void LOCTradeProcessUnit::onRspQryTradingAccount(LOCCTPObjectBase *, LOCTradingAccountModel account, int errorID,
                                                 QString errorMsg)
{
    if (getStatus() != 2) { // a query waiting for it stays waiting
        LOG(DEBUG) << QStringLiteral("在非运行期间收到查询账户的返回消息");
        return;
    }
    auto *rsp = answerHead<LOCTradeCommandRspQryTradingAccount>(errorID, errorMsg);
    rsp->m_account = account;
    addCommand(rsp, true);
}

void LOCTradeProcessUnit::onRspQryInvestorPosition(LOCCTPObjectBase *, QList<LOCInvestorPositionModel> positions,
                                                   int errorID, QString errorMsg)
{
    auto *rsp = answerHead<LOCTradeCommandRspQryInvestorPosition>(errorID, errorMsg);
    rsp->m_positionList = positions;
    // Queued without a look at the state, unlike the other answers: processOnRsp makes that test
    // itself and drops a good answer that comes outside state 2, while an error still completes
    // its query.
    addCommand(rsp, true);
}

void LOCTradeProcessUnit::onRspQryInstrumentMarginRate(LOCCTPObjectBase *, LOCInstrumentMarginRateModel rate,
                                                       int errorID, QString errorMsg)
{
    if (getStatus() != 2) { // a query waiting for it stays waiting
        LOG(DEBUG) << QStringLiteral("在非运行期间收到查询保证金率的返回消息");
        return;
    }
    auto *rsp = answerHead<LOCTradeCommandRspQryInstrumentMarginRate>(errorID, errorMsg);
    rsp->m_marginRate = rate;
    addCommand(rsp, true);
}

void LOCTradeProcessUnit::OnRspQryInstrumentCommissionRate(LOCCTPObjectBase *, LOCInstrumentCommissionRateModel rate,
                                                           int errorID, QString errorMsg)
{
    if (getStatus() != 2) { // a query waiting for it stays waiting
        LOG(DEBUG) << QStringLiteral("在非运行期间收到查询手续费率的返回消息");
        return;
    }
    auto *rsp = answerHead<LOCTradeCommandRspQryInstrumentCommissionRate>(errorID, errorMsg);
    rsp->m_commissionRate = rate;
    addCommand(rsp, true);
}

void LOCTradeProcessUnit::onRtnErrOrder(LOCCTPObjectBase *, LOCOrderModel order, LOCRtnErrOrderType type, int errorID,
                                        QString errorMsg)
{
    auto *command = new LOCTradeCommandOnRtnErrOrder;
    command->m_order = order;
    command->m_errorType = type;
    command->m_errorID = errorID;
    command->m_errorMsg = errorMsg;
    // Returns go to the back, here and in the callbacks below, so that orders, fills and positions
    // are handled in the order in which the counter sent them. At the front, a later state of an
    // order could be overwritten by an earlier one.
    addCommand(command, false);
}

void LOCTradeProcessUnit::onRtnOrderCancel(LOCCTPObjectBase *, LOCOrderModel order)
{
    auto *command = new LOCTradeCommandOnRtnOrderCancel;
    command->m_order = order;
    addCommand(command, false);
}

void LOCTradeProcessUnit::onRtnOrder(LOCCTPObjectBase *, LOCOrderModel order, int updateType)
{
    auto *command = new LOCTradeCommandOnRtnOrder;
    command->m_order = order;
    command->m_updateType = updateType;
    addCommand(command, false);
}

void LOCTradeProcessUnit::onRtnPosition(LOCCTPObjectBase *, LOCInvestorPositionModel position, int updateType)
{
    auto *command = new LOCTradeCommandOnRtnPosition;
    command->m_position = position;
    command->m_updateType = updateType;
    addCommand(command, false);
}

void LOCTradeProcessUnit::onRtnTrade(LOCCTPObjectBase *, LOCTradeModel trade)
{
    auto *command = new LOCTradeCommandOnRtnTrade;
    command->m_trade = trade;
    addCommand(command, false);
}

void LOCTradeProcessUnit::onRtnErrCancel(LOCCTPObjectBase *, LOCOrderModel order, LOCRtnErrOrderType type,
                                         int errorID, QString errorMsg)
{
    auto *command = new LOCTradeCommandOnRtnErrCancel;
    command->m_order = order;
    command->m_errorType = type;
    command->m_errorID = errorID;
    command->m_errorMsg = errorMsg;
    addCommand(command, false);
}

// --- Quote subscriptions and valuation ---

bool LOCTradeProcessUnit::postToUnit(const std::weak_ptr<Gate> &gate, std::function<void(LOCTradeProcessUnit *)> work)
{
    // Hands work from any thread to the unit, or gives false if the unit is gone. True means only
    // that the task is queued: a run that ends first deletes it without running it.
    const std::shared_ptr<Gate> open = gate.lock();
    if (!open)
        return false;
    // Held until the task is queued. The destructor takes the same mutex before it tears anything
    // down, so the unit cannot vanish between the test and addCommand.
    QMutexLocker lock(&open->mutex);
    LOCTradeProcessUnit *unit = open->unit;
    if (!unit)
        return false;
    auto *task = new LOCTradeCommandUnitTask;
    // The plain pointer is enough inside the task, because only the unit's own loop runs it.
    task->m_work = [unit, work = std::move(work)] { work(unit); };
    unit->addCommand(task, false);
    return true;
}

// The exchange makes a second call do nothing, so each signal is connected once and quotes are not
// queued twice. The handles are kept for disconnectFromQuoteManager.
void LOCTradeProcessUnit::connectToQuoteManager()
{
    if (m_quoteSignalsConnected.exchange(true))
        return;
    // Automatic connections: the slots run on the thread owning this object and only queue commands.
    MRVQuoteManager *qm = MRVQuoteManager::getInstance();
    m_quoteConnections[0] = connect(qm, &MRVQuoteManager::signalStatusChanged, this,
                                    &LOCTradeProcessUnit::slotQuoteManagetStatusChanged);
    m_quoteConnections[1] = connect(qm, &MRVQuoteManager::signalOutInstrumentSimpleQuoteChanged, this,
                                    &LOCTradeProcessUnit::slotInstrumentSimpleQuoteReceived);
    m_quoteConnections[2] = connect(qm, &MRVQuoteManager::signalOutOptionSimpleQuoteChanged, this,
                                    &LOCTradeProcessUnit::slotOptionSimpleQuoteReceived);
}

void LOCTradeProcessUnit::disconnectFromQuoteManager()
{
    if (!m_quoteSignalsConnected.exchange(false))
        return;
    // A handle of a quote manager already gone disconnects nothing.
    for (QMetaObject::Connection &c : m_quoteConnections)
        disconnect(std::exchange(c, {}));
}

void LOCTradeProcessUnit::slotQuoteManagetStatusChanged(MRVQuoteManager::QuoteManagerStatus status)
{
    auto *command = new LOCTradeCommandQuoteStatus;
    command->m_status = int(status);
    addCommand(command, false);
}

// Lets a quote into the queue only if it has a valid price and its instrument is subscribed for
// this account. The signal reaches every unit, so filtering before a command is made keeps the
// queue short.
void LOCTradeProcessUnit::slotInstrumentSimpleQuoteReceived(const MRVInstrumentQuoteModel &quote)
{
    if (!MRVStringUtil::isValidPrice(quote.m_lastPrice))
        return;
    {
        // The filter is a lower-case copy of the registered list with a lock of its own. The list
        // itself belongs to the unit thread and may not be read from here.
        QMutexLocker lock(&m_quoteFilterMutex);
        if (!m_quoteFilter.contains(quote.m_instrumentCode.toLower()))
            return;
    }
    auto *command = new LOCTradeCommandQuote;
    command->m_quote = quote;
    addCommand(command, false);
}

void LOCTradeProcessUnit::slotOptionSimpleQuoteReceived(const MRVInstrumentQuoteModel &quote)
{
    if (!MRVStringUtil::isValidPrice(quote.m_lastPrice))
        return;
    {
        QMutexLocker lock(&m_quoteFilterMutex);
        if (!m_quoteFilter.contains(quote.m_instrumentCode.toLower()))
            return;
    }
    auto *command = new LOCTradeCommandQuote;
    command->m_quote = quote;
    command->m_option = true;
    addCommand(command, false);
}

// Both forms of the list have to change together, so it should be set only through this method.
// The new filter is built before the lock is taken, and the slots wait only for the swap.
void LOCTradeProcessUnit::setRegisteredInstruments(const QStringList &ids)
{
    m_registeredInstrumentList = ids;
    QSet<QString> filter;
    for (const QString &id : ids)
        filter.insert(id.toLower());
    QMutexLocker lock(&m_quoteFilterMutex);
    m_quoteFilter = std::move(filter);
}

// Sends a subscription change and brings the reply back as a unit task, so done may use the unit's
// data. The reply is reduced to its kind inside the callback, and the message pointer is not
// carried on into the task.
void LOCTradeProcessUnit::registQuoteOnUnitThread(MRVQuoteRegistType type, bool regist, const QStringList &ids,
                                                  std::function<void(int)> done)
{
    // The quote manager answers on a connector thread, or at once on this one.
    std::weak_ptr<Gate> gate = m_gate;
    MRVQuoteManager *quotes = MRVQuoteManager::getInstance();
    if (!quotes) // the application's end: no quotes any more
        return;
    quotes->registQuote(type, regist, ids, [gate, done](MRVQuoteMessageBase *reply) {
        const int kind = registKindOf(reply);
        postToUnit(gate, [done, kind](LOCTradeProcessUnit *) { done(kind); });
    });
}

// Compares the instruments held with those subscribed and asks for the difference. It is called
// after each change of the position list. False means that the quote link is not up and nothing
// was asked; onQuoteStatus calls it again when a registration is pending.
bool LOCTradeProcessUnit::updateQuoteRegist()
{
    if (m_quoteManagerStatus != MRVQuoteManager::QuoteManagerStatus_LongConnected) {
        VLOG(1) << "无需进行任何操作"; // per registration and account: verbose
        return false;
    }
    QStringList positionInstruments;
    for (const LOCInvestorPositionModel &p : qAsConst(m_positionList))
        positionInstruments << p.m_instrumentID;
    QStringList toBeAdded;
    // An instrument held long and short appears twice among the positions and can enter the list
    // twice. That is why the removal below uses removeAll, which takes out every copy.
    for (const QString &id : qAsConst(positionInstruments)) {
        if (!m_registeredInstrumentList.contains(id))
            toBeAdded << id;
    }
    QStringList toBeRemoved;
    for (const QString &id : qAsConst(m_registeredInstrumentList)) {
        if (!positionInstruments.contains(id))
            toBeRemoved << id;
    }
    auto added = [n = toBeAdded.size()](int kind) {
        if (kind == RegistNoMessage || kind == RegistRefused)
            LOG(ERROR) << QStringLiteral("订阅simple行情操作失败.toBeAddedList size:%1").arg(n);
        else if (kind == RegistNoServerRequest) {
            VLOG(1) << "无需进行任何操作"; // per registration and account: verbose (braced: the macro is an if)
        } else if (kind == RegistSuccess)
            LOG(INFO) << QStringLiteral("订阅simple行情操作成功.toBeAddedList size:%1").arg(n);
    };
    auto cancelled = [n = toBeRemoved.size()](int kind) {
        if (kind == RegistNoMessage || kind == RegistRefused)
            LOG(ERROR) << QStringLiteral("取消订阅simple行情操作失败.toBeRemovedList size:%1").arg(n);
        else if (kind == RegistNoServerRequest) {
            VLOG(1) << "无需进行任何操作"; // per registration and account: verbose (braced: the macro is an if)
        } else if (kind == RegistSuccess)
            LOG(INFO) << QStringLiteral("取消订阅simple行情操作成功.toBeRemovedList size:%1").arg(n);
    };
    QStringList registered = m_registeredInstrumentList;
    for (const QString &id : qAsConst(toBeRemoved))
        registered.removeAll(id);
    // With only additions, the list is extended before the request is sent, so the first quote
    // already passes the filter even if it comes ahead of the reply.
    if (!toBeAdded.isEmpty() && toBeRemoved.isEmpty()) {
        setRegisteredInstruments(registered + toBeAdded);
        registQuoteOnUnitThread(MRVQuoteRegistType_RegistSimple, true, toBeAdded, added);
    } else if (toBeAdded.isEmpty() && !toBeRemoved.isEmpty()) {
        setRegisteredInstruments(registered);
        registQuoteOnUnitThread(MRVQuoteRegistType_CancelSimple, false, toBeRemoved, cancelled);
    } else {
        // Taken when there is something to add and to remove, and also when neither list has an
        // entry. The instruments to go are taken off at once; the new ones follow after the cancel
        // was answered, whatever the answer was.
        setRegisteredInstruments(registered);
        registQuoteOnUnitThread(MRVQuoteRegistType_CancelSimple, false, toBeRemoved,
                                [this, cancelled, added, toBeAdded](int kind) {
                                    cancelled(kind);
                                    // Reads the member again instead of the list from before the
                                    // cancel: other position changes may have been handled while
                                    // the reply was on its way, and their entries would otherwise
                                    // be lost.
                                    setRegisteredInstruments(m_registeredInstrumentList + toBeAdded);
                                    registQuoteOnUnitThread(MRVQuoteRegistType_RegistSimple, true, toBeAdded, added);
                                });
    }
    return true;
}

// Gives back all subscriptions at the end of a run and returns how many there were. Nothing here
// waits for the reply.
int LOCTradeProcessUnit::releaseAllQuoteRegist()
{
    if (m_registeredInstrumentList.isEmpty())
        return 0;
    const QStringList released = m_registeredInstrumentList;
    // Emptied before the request is sent: quotes still arriving are then stopped by the filter,
    // and a second call finds nothing to cancel.
    setRegisteredInstruments({});
    MRVQuoteManager *quotes = MRVQuoteManager::getInstance();
    if (!quotes)
        return released.size();
    // Only logs: it may answer after the unit is gone.
    quotes->registQuote(
        MRVQuoteRegistType_CancelSimple, false, released, [n = released.size()](MRVQuoteMessageBase *reply) {
            const int kind = registKindOf(reply);
            if (kind == RegistNoMessage || kind == RegistRefused)
                LOG(ERROR) << QStringLiteral("取消订阅simple行情操作失败.removeList size:%1").arg(n);
            else if (kind == RegistNoServerRequest) {
                // Braced: VLOG is an if of its own, which the next else would join.
                VLOG(1) << QStringLiteral("取消所有持仓行情的订阅，无需进行任何操作"); // per account at a logout
            } else if (kind == RegistSuccess)
                LOG(INFO) << QStringLiteral("取消订阅simple行情操作成功.removeList size:%1").arg(n);
        });
    return released.size();
}

// Acts only on a change into or out of the connected state. Coming up, it subscribes if something
// was left pending; going down while logged in, it prepares for that. Other changes are only
// noted.
void LOCTradeProcessUnit::onQuoteStatus(int status)
{
    const int old = m_quoteManagerStatus;
    m_quoteManagerStatus = status;
    const int ready = MRVQuoteManager::QuoteManagerStatus_LongConnected;
    if (status == ready && old != ready) {
        if (m_quoteRegistPending) {
            m_quoteRegistPending = false;
            updateQuoteRegist();
        }
    } else if (status != ready && old == ready && m_loggedIn && m_running) {
        // The quote server forgot our subscriptions: taken again once it is back.
        m_quoteRegistPending = true;
        // With an empty list the next updateQuoteRegist takes every held instrument for new and
        // asks for all of them. If the old entries stayed, they would be thought subscribed and
        // get no quotes.
        setRegisteredInstruments({});
    }
}

// Merges a quote into the account's quote map and, if that gave a new price, values the positions
// and the funds. Price and subscription are tested again although the slots did so, because the
// position may have been closed while the quote waited in the queue.
void LOCTradeProcessUnit::onQuote(const MRVInstrumentQuoteModel &quote, bool option)
{
    const QString id = quote.m_instrumentCode;
    if (!MRVStringUtil::isValidPrice(quote.m_lastPrice) || !m_registeredInstrumentList.contains(id, Qt::CaseInsensitive))
        return;
    // Per quote and account: verbose (off unless the program runs with --v=1), as are the
    // valuation lines below; a day of quotes would otherwise fill the log.
    VLOG(1) << (option ? QStringLiteral("接收到了%1的期权行情推送") : QStringLiteral("接收到了%1的行情推送")).arg(id);
    float price = 0;
    // The local road's rules: the settlement price kept only above 0, an option valued again on
    // every quote with a price.
    const MRVQuoteValuation::Outcome outcome =
        MRVQuoteValuation::mergeQuote(m_instrumentQuoteMap, quote, option, MRVQuoteValuation::localRules(), &price);
    if (outcome == MRVQuoteValuation::Outcome::Unchanged)
        return;
    if (outcome == MRVQuoteValuation::Outcome::Changed) {
        if (option)
            VLOG(1) << QStringLiteral("收到了推送期权行情(更新原有的)。更新持仓合约%1的盈亏:%2")
                             .arg(id, QString::number(double(price)));
    } else {
        // An instrument's first quote for this account: per instrument, so verbose too.
        VLOG(1) << (option ? QStringLiteral("收到了推送期权行情(添加)。更新持仓合约%1的盈亏:%2")
                           : QStringLiteral("收到了推送行情(添加)。更新持仓合约%1的盈亏:%2"))
                         .arg(id, QString::number(double(price)));
    }
    if (option ? updateOptionInstrumentPrice(id, price) : updateInstrumentPrice(id, price)) {
        m_positionChanged = true;
        recalculateAccountFunds();
    }
}

// Values an instrument from the last quote held, for positions that changed without a new quote.
// If none was received yet nothing changes, and the figures wait for the first one.
void LOCTradeProcessUnit::valuePositionFromQuoteMap(const QString &instrumentID)
{
    const bool option = MRVStringUtil::isOptionInstrumentID(instrumentID);
    const auto it = m_instrumentQuoteMap.constFind(instrumentID);
    if (it == m_instrumentQuoteMap.constEnd())
        return;
    const float price = MRVQuoteValuation::valuationPrice(instrumentID, it->lastPrice, it->settlementPrice,
                                                          it->updateTime, option, false);
    if (option ? updateOptionInstrumentPrice(instrumentID, price) : updateInstrumentPrice(instrumentID, price)) {
        m_positionChanged = true;
        recalculateAccountFunds();
    }
}

bool LOCTradeProcessUnit::updateInstrumentPrice(const QString &instrumentID, float price)
{
    return valuePositions(instrumentID, price, false);
}

bool LOCTradeProcessUnit::updateOptionInstrumentPrice(const QString &instrumentID, float price)
{
    return valuePositions(instrumentID, price, true);
}

// Values each row of the instrument, both sides, at the given price. True means that at least one
// row had a known instrument, which tells the callers to sum the funds again. An invalid price
// changes nothing, so the last good figures stay.
bool LOCTradeProcessUnit::valuePositions(const QString &instrumentID, float price, bool option)
{
    if (!MRVStringUtil::isValidPrice(price)) {
        LOG(ERROR) << (option ? QStringLiteral("新的价格不正确:%1，不对期权:%2进行持仓更新")
                              : QStringLiteral("新的价格不正确:%1，不对instrumentID:%2进行持仓更新"))
                          .arg(QString::number(double(price), 'g', 6), instrumentID);
        return false;
    }
    bool result = false;
    const double P = price;
    for (LOCInvestorPositionModel &p : m_positionList) {
        if (p.m_instrumentID != instrumentID)
            continue;
        // The multiple comes from the instrument list; an instrument missing there is not valued.
        bool found = false;
        const MRVInstrumentModel instrument = MRVQuoteInstrumentManager::getInstance()->getInstrumentModel(instrumentID, &found);
        if (!found) {
            LOG(ERROR) << QStringLiteral("无法获取合约:%1的基本数据").arg(instrumentID);
            continue;
        }
        result = true;
        if (option) { // an option row of neither side shows no profit
            p.m_positionProfit = 0;
            p.m_floatProfit = 0;
        }
        const bool isLong = p.m_directionType == LOC_D_Buy;
        if (!isLong && p.m_directionType != LOC_D_Sell)
            continue;
        const double M = instrument.m_volumeMultiple;
        const int Y = p.m_ydPosition;
        const int T = p.m_tdPosition;
        const int N = p.m_position;
        // An emptied position may still be listed until its removal comes. All three figures are
        // set to 0, so it adds nothing to the account's sums.
        if (N == 0) {
            p.m_positionProfit = 0;
            p.m_floatProfit = 0;
            p.m_marketValue = 0;
            continue;
        }
        // Money in double: price × volume × multiple soon leaves single precision's 24 bits.
        const double sign = isLong ? 1.0 : -1.0;
        // Yesterday's and today's lots are valued against prices of their own. A long of 2 lots at
        // 3500 and 1 at 3520, with price 3530 and multiple 10, gives 600 plus 100, so 700; a short
        // of the same lots gives -700.
        double s = 0;
        if (Y > 0)
            s += sign * (P * Y * M - p.m_ydPrice * Y * M);
        if (T > 0)
            s += sign * (P * T * M - p.m_tdPrice * T * M);
        p.m_positionProfit = s;
        if (option) {
            // A short option has a negative value, since closing it costs money, and so lowers the
            // account's option sum.
            p.m_marketValue = sign * P * N * M;
            VLOG(1) << (isLong ? QStringLiteral("option:%1计算得到的持仓市值为:%2")
                                 : QStringLiteral("option: %1计算得到的持仓市值为%2"))
                             .arg(instrumentID, QString::number(p.m_marketValue, 'g', 15));
        } else {
            p.m_marketValue = 0;
            VLOG(1) << QStringLiteral("nstrumentID:%1计算得到的逐日盈亏为%2").arg(instrumentID, QString::number(s, 'f', 2));
        }
        // Measured against the opening cost, not against yesterday's price. In the example above
        // an opening cost of 105000 gives 105900 less 105000, so 900, where the position profit is
        // 700.
        p.m_floatProfit = sign * (P * M * N - p.m_openCost);
    }
    return result;
}

// Asks once for a snapshot of all held instruments, so that positions are valued right after the
// login and need not wait for a pushed quote. Each instrument is asked for once, even if it is
// held on both sides.
void LOCTradeProcessUnit::forceRefreshPositionProfits()
{
    QStringList ids;
    for (const LOCInvestorPositionModel &p : qAsConst(m_positionList)) {
        if (!ids.contains(p.m_instrumentID))
            ids << p.m_instrumentID;
    }
    // The answers come on a worker thread (the unit thread runs no event loop) and reach the unit
    // as a command; a unit gone by then is not reached.
    std::weak_ptr<Gate> gate = m_gate;
    MRVQuoteValuation::fetchSnapshot(MRVAccountRoad::Local, ids, 0,
                                     [gate](const QList<FetchQuoteItem> &items, bool backup) {
                                         // The result of postToUnit goes back to the fetch, which
                                         // learns from it whether the unit could still be reached.
                                         return postToUnit(gate, [items, backup](LOCTradeProcessUnit *unit) {
                                             unit->valueSnapshot(items, backup);
                                         });
                                     });
}

// Runs as a unit task, so it may change the positions. The funds are summed once after all items
// and not per instrument, and only if at least one position was valued.
void LOCTradeProcessUnit::valueSnapshot(const QList<FetchQuoteItem> &items, bool backup)
{
    const bool valued = MRVQuoteValuation::valueSnapshot(
        MRVAccountRoad::Local, items, backup, [this](const QString &id, float price, bool option) {
            return option ? updateOptionInstrumentPrice(id, price) : updateInstrumentPrice(id, price);
        });
    if (valued) {
        m_positionChanged = true;
        recalculateAccountFunds();
    }
}
