#include "localctp/localmanager/loctradeprocessunit.h"

#include "localctp/localmanager/loccallbackwrapper.h"
#include "localctp/localmanager/loctradecommandreqctpcondorderinsert.h"
#include "localctp/localmanager/loctradecommandreqorderinsert.h"
#include "localctp/localmanager/loctradecommands.h"
#include "localctp/localmanager/loctradeprocessmanager.h"
#include "localctp/locctpobjectbase.h"
#include "manager/mrvbrokerinfomanager.h"
#include "manager/mrvlogmanager.h"
#include "manager/mrvusermanager.h"
#include "util/mrvstringutil.h"

#include <easylogging++.h>

#include <QMutexLocker>
#include <QTimer>

namespace {

int variantOfCounterCode(const QString &code)
{
    if (code == QLatin1String("DEZ") || code == QLatin1String("VAVUDU"))
        return 1;
    if (code == QLatin1String("QS"))
        return 2;
    if (code == QLatin1String("RH"))
        return 3;
    if (code == QLatin1String("JYS"))
        return 4;
    return 0;
}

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

QString orderReference(int customNo)
{
    return QString::asprintf("%012d", customNo);
}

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

int findOrderIndex(const QList<LOCOrderModel> &orders, const QString &orderID)
{
    for (int i = 0; i < orders.size(); ++i) {
        if (orders.at(i).m_orderID == orderID)
            return i;
    }
    return -1;
}

int findPositionIndex(const QList<LOCInvestorPositionModel> &positions, const QString &instrumentID,
                      LOCTradeDirectionType direction)
{
    for (int i = 0; i < positions.size(); ++i) {
        if (positions.at(i).m_instrumentID == instrumentID && positions.at(i).m_directionType == direction)
            return i;
    }
    return -1;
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
    return QString::fromUtf8(pattern)
        .arg(accountName, order.m_instrumentID, side, offset, QString::number(order.m_price, 'g', -1),
             QString::number(order.m_volume), error);
}

} // namespace

LOCTradeProcessUnit::LOCTradeProcessUnit(LOCTradeProcessManager *manager, QObject *parent,
                                         LOCUnitEnvironment environment)
    : QThread(parent)
    , m_manager(manager)
    , m_env(std::move(environment))
{
}

LOCTradeProcessUnit::~LOCTradeProcessUnit()
{
    // Never delete a running thread: abandon the run and let it end on its own.
    if (isRunning()) {
        stopProcessUnit();
        wait();
    }
    clearUnitData();
}

bool LOCTradeProcessUnit::isStopped() const
{
    const int state = getStatus();
    return state == 0 || state == 4;
}

bool LOCTradeProcessUnit::isWorking() const
{
    const int state = getStatus();
    return !(state == 0 || state == 3 || state == 4 || state == 6);
}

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
    m_ctpObjectType = variantOfCounterCode(counterCode);
    if (m_ctpObjectType == 0)
        return true;
    if (m_ctpObjectType == 1) {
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
        const QStringList parts = m_customBroker.tradeAddress.split(QLatin1Char(','));
        for (const QString &part : parts)
            m_frontAddressList << (part.startsWith(QLatin1String("tcp://")) ? part : QStringLiteral("tcp://") + part);
    } else {
        m_frontAddressList = m_brokerInfo.frontAddresses;
    }
    return true;
}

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
    if (m_ctpObjectType == 2 || m_ctpObjectType == 3)
        ok = ok && !m_appID.isEmpty() && !m_authCode.isEmpty();
    if (!ok)
        LOG(ERROR) << QString::fromUtf8(failure[m_ctpObjectType]);
    return ok;
}

int LOCTradeProcessUnit::getQueryInterval() const
{
    if (m_ctpObjectType == 0) {
        LOG(ERROR) << QStringLiteral("CTP Object类型未定，无法处理");
        return -1;
    }
    if (m_ctpObjectType == 1)
        return 100;
    return m_ctpObjectType <= 4 ? 1200 : -1;
}

int LOCTradeProcessUnit::getOrderInsertInterval() const
{
    if (m_ctpObjectType == 0) {
        LOG(ERROR) << QStringLiteral("CTP Object类型未定，无法处理");
        return -1;
    }
    if (m_ctpObjectType == 1)
        return 50;
    return m_ctpObjectType <= 4 ? 300 : -1;
}

bool LOCTradeProcessUnit::startProcessUnit()
{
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
    m_started = true;
    startRefreshAccountAndPositionTimer();
    start();
    return true;
}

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
        QMutexLocker lock(&m_emitMutex);
        m_abandoned = true;
    }
    stopRefreshAccountAndPositionTimer();
    if (release && !isRunning()) {
        QMutexLocker lock(&m_adapterMutex);
        if (m_adapter)
            m_adapter->object()->reqRelease();
    }
    // What is still queued will never be handled: its requesters learn so now.
    while (LOCTradeCommandBase *command = m_commandQueue.tryPop())
        complete(command, -1);
    m_commandQueue.wake();
    m_status = 4;
    if (!isRunning()) {
        QMutexLocker lock(&m_adapterMutex);
        m_adapter.reset();
    }
    if (m_manager && m_manager->signalsEnabled())
        emit m_manager->signalLOCTraderStatusChanged(m_traderID, MRVTraderStatus(reportedStatus(4)));
    return true;
}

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

void LOCTradeProcessUnit::emitLoginErrorId(int errorID)
{
    {
        QMutexLocker lock(&m_loginMutex);
        if (m_loginReported)
            return;
        m_loginReported = true;
    }
    emitUnlessAbandoned([&](LOCTradeProcessManager *manager) { emit manager->signalLOCLoginErrorId(m_traderID, errorID); });
}

void LOCTradeProcessUnit::addCommand(LOCTradeCommandBase *command, bool toFront)
{
    if (toFront)
        m_commandQueue.pushFront(command);
    else
        m_commandQueue.push(command);
}

void LOCTradeProcessUnit::run()
{
    m_runPhase = 1;
    m_loginResult = 0;
    if (!abandoned())
        m_status = 1;
    reportUnitStatus(1);
    bool connected = false;
    bool answered = false;
    {
        QMutexLocker lock(&m_adapterMutex);
        if (m_adapter && !abandoned())
            connected = m_adapter->object()->reqConnect(m_brokerID, m_userID, m_password, m_appID, m_authCode,
                                                        m_userProductInfo, m_frontAddressList);
    }
    if (!connected) {
        emitLoginErrorId(-4);
    } else if (!waitCTPLogin()) {
        emitLoginErrorId(-2);
    } else {
        QMutexLocker lock(&m_loginMutex);
        answered = true;
        m_loginResult = m_loginAnswer.info.m_loginResult;
        if (m_loginResult == 1) {
            m_sessionID = m_loginAnswer.sessionID;
            m_frontID = m_loginAnswer.frontID;
            m_maxOrderRef = m_loginAnswer.maxOrderRef;
            m_nextOrderRef = m_maxOrderRef + 1;
            m_accountModel = m_loginAnswer.info.m_account;
            m_positionList = m_loginAnswer.info.m_positionList;
            m_orderList = m_loginAnswer.info.m_orderList;
            m_tradeList = m_loginAnswer.info.m_tradeList;
        }
    }
    if (!abandoned()) {
        if (m_loginResult != 1 || !connected)
            m_status = 4;
        // A disconnect during the login left state 3 and its exit command: the loop still runs.
        reportUnitStatus(m_loginResult == 1 && connected ? 2 : 4);
        const QString line = loginResultLine(connected ? m_loginResult : 0).arg(m_accountInfo.accountName);
        if (connected && m_loginResult == 1) {
            m_runPhase = 2;
            MRVLogManager::getInstance()->addLog(1, line);
            m_loggedIn = true;
            mainLoop();
        } else if (answered) {
            MRVLogManager::getInstance()->addLog(3, line);
        }
    }
    clearUnitData();
    reportUnitStatus(4);
    m_runPhase = 3;
}

bool LOCTradeProcessUnit::waitCTPLogin()
{
    int wait = m_env.loginWaitMs > 0 ? m_env.loginWaitMs : (m_ctpObjectType == 1 ? 12000 : 15000);
    // Waited in slices so that a stop ends the wait at once.
    while (wait > 0 && !abandoned()) {
        const int slice = qMin(wait, 100);
        if (m_adapter->waitLogin(slice))
            return true;
        wait -= slice;
    }
    return false;
}

void LOCTradeProcessUnit::onRspUserLogin(LOCCTPObjectBase *, int sessionID, int frontID, int maxOrderRef,
                                         LOCLoginAccountInfo info, int errorID)
{
    const int result = info.m_loginResult;
    {
        QMutexLocker lock(&m_loginMutex);
        if (m_loginAnswer.arrived || m_loginReported)
            return;
        m_loginAnswer.arrived = true;
        m_loginAnswer.sessionID = sessionID;
        m_loginAnswer.frontID = frontID;
        m_loginAnswer.maxOrderRef = maxOrderRef;
        m_loginAnswer.info = std::move(info);
    }
    if (result == 1) {
        if (!abandoned())
            m_status = 2;
        emitLoginErrorId(0);
    } else {
        LOG(ERROR) << QStringLiteral("收到账户登录失败的消息:%1").arg(result);
        if (!abandoned())
            m_status = 4;
        emitLoginErrorId(errorID);
    }
}

void LOCTradeProcessUnit::mainLoop()
{
    m_exitMainLoop = false;
    m_lastRequestTime = -1;
    emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
        emit manager->signalLOCTraderAccountChanged(m_traderID, m_accountModel, true);
        emit manager->signalLOCTraderPositionInit(m_traderID, m_positionList);
        emit manager->signalLOCTraderOrderInit(m_traderID, m_orderList);
        emit manager->signalLOCTraderTradeInit(m_traderID, m_tradeList);
    });
    while (!m_exitMainLoop && !abandoned()) {
        LOCTradeCommandBase *command = m_commandQueue.waitPop(1000);
        if (!command)
            continue;
        LOG(DEBUG) << QStringLiteral("开始处理命令，comandType为:%1").arg(command->m_commandType);
        if (command->m_commandType == 57) {
            delete command;
            m_exitMainLoop = true;
            if (!abandoned())
                m_status = 4;
            reportUnitStatus(4);
            LOG(DEBUG) << QStringLiteral("退出主消息循环");
            break;
        }
        if (abandoned()) {
            complete(command, -1);
            break;
        }
        const int type = command->m_commandType;
        if (!dispatch(command))
            LOG(ERROR) << QStringLiteral("%1处理失败").arg(QString::fromLatin1(commandClassName(type)));
    }
}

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
    default:
        // Not a command of the loop: skipped.
        delete command;
        return true;
    }
}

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

void LOCTradeProcessUnit::clearUnitData()
{
    {
        QMutexLocker lock(&m_adapterMutex);
        if (m_adapter && m_releaseOnExit.exchange(false) && isRunning())
            m_adapter->object()->reqRelease();
        m_adapter.reset();
    }
    m_status = 4;
    m_loggedIn = false;
    m_positionChanged = false;
    m_accountChanged = false;
    m_password.clear();
    m_userID.clear();
    m_appID.clear();
    m_authCode.clear();
    m_frontAddressList.clear();
    complete(m_currentProcessQueryCommand, -1);
    m_currentProcessQueryCommand = nullptr;
    while (LOCTradeCommandBase *command = m_commandQueue.tryPop())
        complete(command, -1);
    m_accountModel = LOCTradingAccountModel();
    m_positionList.clear();
    m_orderList.clear();
    m_tradeList.clear();
}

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
    std::unique_ptr<LOCTradeCommandBase> command(temporary);
    const int state = getStatus();
    if (state == 2)
        return false;
    LOG(ERROR) << QString::fromUtf8(text).arg(state);
    if (completion) {
        command->m_result = -1;
        completion(command.get());
    }
    return true;
}

bool LOCTradeProcessUnit::queueRequest(LOCTradeCommandBase *command, Completion completion)
{
    auto *wrapper = new LOCCallbackWrapper();
    wrapper->m_callback = std::move(completion);
    wrapper->m_command = command;
    command->m_callbackWrapper = wrapper;
    addCommand(command, false);
    return true;
}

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

bool LOCTradeProcessUnit::reqOrderInsert(const QString &instrumentID, LOCTradeDirectionType direction,
                                         LOCTradeOffsetType offset, double price, int volume, int customNo,
                                         LOCTradeOrderPriceType priceType, LOCTradeHedgeType hedge,
                                         Completion completion)
{
    if (refuseAtEntry("无法下单，当前unit的状态为:%1", new LOCTradeCommandReqOrderInsert, completion))
        return false;
    auto *command = new LOCTradeCommandReqOrderInsert;
    command->m_instrumentID = instrumentID;
    command->m_direction = char(direction);
    command->m_offset = char(offset);
    command->m_price = price;
    command->m_volume = volume;
    command->m_customNo = customNo;
    command->m_priceType = char(priceType);
    command->m_hedge = char(hedge);
    return queueRequest(command, std::move(completion));
}

bool LOCTradeProcessUnit::reqOrderAction(const QString &orderID, Completion completion)
{
    if (refuseAtEntry("无法撤单，当前unit的状态为:%1", new LOCTradeCommandReqOrderAction, completion))
        return false;
    // The instrument is looked up on the unit thread, the owner of the order list.
    auto *command = new LOCTradeCommandReqOrderAction;
    command->m_orderID = orderID;
    return queueRequest(command, std::move(completion));
}

bool LOCTradeProcessUnit::reqCTPConditionOrderInsert(const QString &instrumentID, CTPConditionOrderDirection direction,
                                                     CTPConditionOrderOffset offset,
                                                     CTPConditionOrderPriceTriggerMode triggerMode,
                                                     double triggerPrice, CTPConditionOrderPriceInputMode priceInputMode,
                                                     double limitPrice, int volume,
                                                     CTPConditionOrderValidTimeRange validTimeRange, int customNo,
                                                     CTPConditionTradeHedgeType hedge, Completion completion)
{
    if (refuseAtEntry("无法进行CTP下单，当前unit的状态为:%1", new LOCTradeCommandReqCTPCondOrderInsert, completion))
        return false;
    auto *command = new LOCTradeCommandReqCTPCondOrderInsert;
    command->m_instrumentID = instrumentID;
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

LOCCTPObjectBase *LOCTradeProcessUnit::beginRequest(LOCTradeCommandBase *command, const char *stateText,
                                                    int interval)
{
    if (getStatus() != 2 || abandoned()) {
        LOG(ERROR) << QString::fromUtf8(stateText).arg(getStatus());
        complete(command, -1);
        return nullptr;
    }
    waitRequestInterval(interval);
    m_lastRequestTime = m_env.nowMs();
    LOCCTPObjectBase *object = m_adapter ? m_adapter->object() : nullptr;
    if (!object) {
        LOG(ERROR) << QStringLiteral("无法获取账户的CTP对象");
        complete(command, -4);
    }
    return object;
}

bool LOCTradeProcessUnit::sendOrder(LOCTradeCommandBase *command, bool sent, const char *refusedText)
{
    if (!sent) {
        LOG(ERROR) << QString::fromUtf8(refusedText);
        complete(command, -3);
        return false;
    }
    complete(command, 0);
    return true;
}

bool LOCTradeProcessUnit::sendQuery(LOCTradeCommandBase *command, bool sent, const char *refusedText)
{
    if (!sent) {
        LOG(ERROR) << QString::fromUtf8(refusedText);
        complete(command, -3);
        return false;
    }
    if (m_currentProcessQueryCommand) {
        // The slot holds one query; the one it displaces learns that it will get no answer.
        complete(m_currentProcessQueryCommand, -3);
    }
    m_currentProcessQueryCommand = command;
    waitRequestInterval(getQueryInterval());
    return true;
}

bool LOCTradeProcessUnit::processReqOrderInsert(LOCTradeCommandBase *base)
{
    auto *command = static_cast<LOCTradeCommandReqOrderInsert *>(base);
    LOCCTPObjectBase *object = beginRequest(command, "无法下单，当前状态为:%1", getOrderInsertInterval());
    if (!object)
        return false;
    const bool sent = object->reqOrderInsert(
        command->m_instrumentID, orderReference(command->m_customNo), LOCTradeDirectionType(command->m_direction),
        LOCTradeOffsetType(command->m_offset), command->m_price, command->m_volume,
        LOCTradeOrderPriceType(command->m_priceType), LOCTradeHedgeType(command->m_hedge));
    return sendOrder(command, sent, "账号下单错误");
}

bool LOCTradeProcessUnit::processReqOrderAction(LOCTradeCommandBase *base)
{
    auto *command = static_cast<LOCTradeCommandReqOrderAction *>(base);
    const int index = findOrderIndex(m_orderList, command->m_orderID);
    if (index >= 0)
        command->m_instrumentID = m_orderList.at(index).m_instrumentID;
    LOCCTPObjectBase *object = beginRequest(command, "无法撤单，当前状态为:%1", getOrderInsertInterval());
    if (!object)
        return false;
    return sendOrder(command, object->reqOrderAction(command->m_orderID, command->m_instrumentID), "账号撤单错误");
}

bool LOCTradeProcessUnit::processReqCTPCondOrderInsert(LOCTradeCommandBase *base)
{
    auto *command = static_cast<LOCTradeCommandReqCTPCondOrderInsert *>(base);
    LOCCTPObjectBase *object = beginRequest(command, "无法下单，当前状态为:%1", getOrderInsertInterval());
    if (!object)
        return false;
    const bool sent = object->reqCTPConditionOrderInsert(
        command->m_instrumentID, command->m_direction, command->m_offset, command->m_triggerMode,
        command->m_triggerPrice, command->m_priceInputMode, command->m_price, command->m_volume,
        command->m_validTimeRange, orderReference(command->m_customNo), command->m_hedge);
    return sendOrder(command, sent, "账号下单错误");
}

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
    LOCCTPObjectBase *object =
        beginRequest(command, stateText, type == 11 ? getOrderInsertInterval() : getQueryInterval());
    if (!object)
        return false;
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
        LOG(DEBUG) << QStringLiteral("开始执行processReqQryInvestorPosition命令");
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
                          .arg(m_currentProcessQueryCommand ? QStringLiteral("not null") : QStringLiteral("null"));
    return sendQuery(command, sent, refusedText);
}

// --- Answers and returns (unit thread) ---

template <class Rsp>
bool LOCTradeProcessUnit::completePending(Rsp *answer, int expectedType)
{
    LOCTradeCommandBase *pending = m_currentProcessQueryCommand;
    if (!pending || pending->m_commandType != expectedType) {
        delete answer;
        return false;
    }
    m_currentProcessQueryCommand = nullptr;
    auto *query = static_cast<LOCTradeCommandQueryT<Rsp> *>(pending);
    delete query->m_rsp;
    query->m_rsp = answer;
    complete(query, 0);
    return true;
}

bool LOCTradeProcessUnit::processOnRsp(LOCTradeCommandBase *command)
{
    auto *answer = static_cast<LOCTradeCommandRspBase *>(command);
    const bool failed = answer->m_errorID != 0;
    if (failed)
        LOG(ERROR) << QStringLiteral("查询返回错误:%1 %2").arg(answer->m_errorID).arg(answer->m_errorMsg);
    else if (getStatus() != 2) {
        LOG(DEBUG) << QStringLiteral("在非登录状态接收到了查询结果:%1").arg(command->m_commandType);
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
    case 10:
        completePending(static_cast<LOCTradeCommandRspQryInstrumentMarginRate *>(command), 9);
        break;
    case 12: {
        auto *rsp = static_cast<LOCTradeCommandRspQryInvestorPosition *>(command);
        if (!failed) {
            // Merged into the stored positions; each one touched is reported with its stored record.
            for (const LOCInvestorPositionModel &answered : qAsConst(rsp->m_positionList)) {
                const int index = findPositionIndex(m_positionList, answered.m_instrumentID, answered.m_directionType);
                if (index < 0)
                    continue;
                LOCInvestorPositionModel &stored = m_positionList[index];
                stored.m_commission = answered.m_commission;
                stored.m_margin = answered.m_margin;
                const QList<LOCInvestorPositionModel> one{stored};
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
        // A day or month statement query has no answer record of its own: the statement completes it.
        if (m_currentProcessQueryCommand && m_currentProcessQueryCommand->m_commandType == 15) {
            LOCTradeCommandBase *pending = m_currentProcessQueryCommand;
            m_currentProcessQueryCommand = nullptr;
            complete(pending, 0);
            delete rsp;
        } else {
            completePending(rsp, 13);
        }
        break;
    }
    case 18:
        completePending(static_cast<LOCTradeCommandRspQryInstrumentCommissionRate *>(command), 17);
        break;
    default:
        delete command;
        break;
    }
    return !failed;
}

bool LOCTradeProcessUnit::processOnRtnOrder(LOCTradeCommandBase *base)
{
    std::unique_ptr<LOCTradeCommandOnRtnOrder> command(static_cast<LOCTradeCommandOnRtnOrder *>(base));
    const LOCOrderModel &order = command->m_order;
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
    if (updateType == 2)
        m_orderList.prepend(order);
    emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
        emit manager->signalLOCTraderOrderUpdate(m_traderID, order, updateType);
    });
    return true;
}

bool LOCTradeProcessUnit::processOnRtnTrade(LOCTradeCommandBase *base)
{
    std::unique_ptr<LOCTradeCommandOnRtnTrade> command(static_cast<LOCTradeCommandOnRtnTrade *>(base));
    m_tradeList.prepend(command->m_trade);
    emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
        emit manager->signalLOCTraderTrade(m_traderID, command->m_trade);
    });
    if (getStatus() != 2) {
        LOG(ERROR) << QStringLiteral("收到了未登录成功的成交数据，退出本次处理:%1").arg(getStatus());
        return false;
    }
    LOG(DEBUG) << QStringLiteral("开始添加LOCTradeCommandReqQryTradingAccount命令");
    addCommand(new LOCTradeCommandReqQryTradingAccount, false);
    return true;
}

void LOCTradeProcessUnit::addPositionQuery(const QString &instrumentID)
{
    auto *query = new LOCTradeCommandReqQryInvestorPosition;
    query->m_instrumentID = instrumentID;
    addCommand(query, false);
}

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
        changed << m_positionList.takeAt(index);
        updateType = 4;
        m_positionChanged = true;
        recalculateAccountFunds();
    } else if (kind == 2 && index >= 0) {
        LOCInvestorPositionModel &stored = m_positionList[index];
        const double floatProfit = stored.m_floatProfit;
        const double marketValue = stored.m_marketValue;
        const LOCTradeHedgeType hedge = stored.m_hedgeType;
        stored = position;
        stored.m_hedgeType = hedge;
        stored.m_floatProfit = floatProfit;
        stored.m_marketValue = marketValue;
        changed << stored;
        updateType = 3;
    } else {
        if (kind == 2)
            LOG(ERROR) << QStringLiteral("未能找到instrumentID为:%1，directionType为:%2的持仓，更新变为追加")
                              .arg(position.m_instrumentID)
                              .arg(int(position.m_directionType));
        m_positionList.append(position);
        changed << position;
    }
    emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
        emit manager->signalLOCTraderPositionChanged(m_traderID, changed, updateType);
    });
    if (updateType != 4)
        addPositionQuery(position.m_instrumentID);
    return true;
}

bool LOCTradeProcessUnit::processOnRtnOrderCancel(LOCTradeCommandBase *base)
{
    std::unique_ptr<LOCTradeCommandOnRtnOrderCancel> command(static_cast<LOCTradeCommandOnRtnOrderCancel *>(base));
    const int index = findOrderIndex(m_orderList, command->m_order.m_orderID);
    if (index < 0) {
        LOG(ERROR) << QStringLiteral("无法找到取消的挂单数据:%1").arg(command->m_order.m_orderID);
        return false;
    }
    updateOrderFromRtn(m_orderList[index], command->m_order);
    const LOCOrderModel stored = m_orderList.at(index);
    emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
        emit manager->signalLOCTraderOrderAction(m_traderID, stored);
    });
    return true;
}

bool LOCTradeProcessUnit::processOnRtnErrOrder(LOCTradeCommandBase *base)
{
    std::unique_ptr<LOCTradeCommandOnRtnErrOrder> command(static_cast<LOCTradeCommandOnRtnErrOrder *>(base));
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
    MRVLogManager::getInstance()->addLog(3, text);
    emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
        emit manager->signalLOCTraderOrderError(m_traderID, command->m_errorType, command->m_errorID, text, order);
    });
    return true;
}

bool LOCTradeProcessUnit::processOnRtnErrCancel(LOCTradeCommandBase *base)
{
    std::unique_ptr<LOCTradeCommandOnRtnErrOrder> command(static_cast<LOCTradeCommandOnRtnErrOrder *>(base));
    const LOCOrderModel &order = command->m_order;
    if (findOrderIndex(m_orderList, order.m_orderID) < 0) {
        LOG(ERROR) << QStringLiteral("无法找到取消操作失败的挂单数据:%1").arg(order.m_orderID);
        return false;
    }
    const QString text = rejectionText("账号%1的撤单发生错误(CTP报单)。%2 %3 %4 %5 %6。%7",
                                       m_accountInfo.accountName, order, command->m_errorMsg);
    MRVLogManager::getInstance()->addLog(3, text);
    emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
        emit manager->signalLOCTraderOrderError(m_traderID, command->m_errorType, command->m_errorID, text, order);
    });
    return true;
}

void LOCTradeProcessUnit::recalculateAccountFunds()
{
    double allProfit = 0.0;
    double optionValue = 0.0;
    double futuresProfit = 0.0;
    for (const LOCInvestorPositionModel &p : qAsConst(m_positionList)) {
        allProfit += p.m_positionProfit;
        optionValue += p.m_marketValue;
        if (!MRVStringUtil::isOptionInstrumentID(p.m_instrumentID))
            futuresProfit += p.m_positionProfit;
    }
    LOCTradingAccountModel &a = m_accountModel;
    a.m_positionProfit = allProfit;
    a.m_optionMarketValue = optionValue;
    a.m_fund = a.m_preBalance + futuresProfit + a.m_closeProfit - a.m_commission + a.m_cashIn;
    a.m_available = a.m_fund - a.m_currentMargin - a.m_frozenCommission - a.m_frozenMargin - a.m_frozenCash;
    a.m_risk = a.m_fund == 0.0 ? 0.0 : a.m_currentMargin / a.m_fund;
    m_accountChanged = true;
}

void LOCTradeProcessUnit::startRefreshAccountAndPositionTimer()
{
    stopRefreshAccountAndPositionTimer();
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setTimerType(Qt::CoarseTimer);
    connect(m_refreshTimer, &QTimer::timeout, m_refreshTimer,
            [this] { addCommand(new LOCTradeCommandRefreshTick, false); });
    m_refreshTimer->start(m_env.refreshMs);
}

void LOCTradeProcessUnit::stopRefreshAccountAndPositionTimer()
{
    // A stop may come from another thread than the timer's: stop it where it lives.
    if (m_refreshTimer) {
        QMetaObject::invokeMethod(m_refreshTimer, "stop");
        m_refreshTimer->deleteLater();
    }
    m_refreshTimer = nullptr;
}

bool LOCTradeProcessUnit::processRefreshTick(LOCTradeCommandBase *command)
{
    delete command;
    if (!m_loggedIn)
        return true;
    if (m_accountChanged) {
        m_accountChanged = false;
        emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
            emit manager->signalLOCTraderAccountChanged(m_traderID, m_accountModel, false);
        });
    }
    if (m_positionChanged) {
        m_positionChanged = false;
        m_env.sleepMs(300);
        emitUnlessAbandoned([&](LOCTradeProcessManager *manager) {
            emit manager->signalLOCTraderPositionChanged(m_traderID, m_positionList, 1);
        });
    }
    return true;
}

// --- Adapter callbacks (counter threads): copy into a command and queue it ---

void LOCTradeProcessUnit::onFrontDisconnected(LOCCTPObjectBase *, int)
{
    if (abandoned())
        return;
    m_status = 3;
    addCommand(new LOCTradeCommandExit, false);
}

namespace {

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
    auto *rsp = answerHead<LOCTradeCommandRspSettlementInfoConfirm>(errorID, errorMsg);
    rsp->m_settlementInfoConfirm = confirm;
    addCommand(rsp, true);
}

void LOCTradeProcessUnit::OnRspQrySettlementInfo(LOCCTPObjectBase *, LOCSettlementInfo info, int errorID,
                                                 QString errorMsg)
{
    auto *rsp = answerHead<LOCTradeCommandRspQrySettlementInfo>(errorID, errorMsg);
    rsp->m_settlementInfo = info;
    addCommand(rsp, true);
}

void LOCTradeProcessUnit::onRspQryTradingAccount(LOCCTPObjectBase *, LOCTradingAccountModel account, int errorID,
                                                 QString errorMsg)
{
    auto *rsp = answerHead<LOCTradeCommandRspQryTradingAccount>(errorID, errorMsg);
    rsp->m_account = account;
    addCommand(rsp, true);
}

void LOCTradeProcessUnit::onRspQryInvestorPosition(LOCCTPObjectBase *, QList<LOCInvestorPositionModel> positions,
                                                   int errorID, QString errorMsg)
{
    auto *rsp = answerHead<LOCTradeCommandRspQryInvestorPosition>(errorID, errorMsg);
    rsp->m_positionList = positions;
    addCommand(rsp, true);
}

void LOCTradeProcessUnit::onRspQryInstrumentMarginRate(LOCCTPObjectBase *, LOCInstrumentMarginRateModel rate,
                                                       int errorID, QString errorMsg)
{
    auto *rsp = answerHead<LOCTradeCommandRspQryInstrumentMarginRate>(errorID, errorMsg);
    rsp->m_marginRate = rate;
    addCommand(rsp, true);
}

void LOCTradeProcessUnit::OnRspQryInstrumentCommissionRate(LOCCTPObjectBase *, LOCInstrumentCommissionRateModel rate,
                                                           int errorID, QString errorMsg)
{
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
