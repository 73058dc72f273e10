#pragma once

// The counter adapter pair, written once for the four counter variants. A variant is a traits
// class V that names its interface types (KORVEL_CTP_VARIANT_TYPES), its two adapter classes and
// the rows in which the variants differ (library folder, log word, flow folder, intervals).
//
// Threads: the owner's worker thread constructs, connects, waits and destroys; the trader
// interface calls the callback object on a thread of its own; the login thread loads the
// account's data after the settlement step. Shared state is atomic (m_state, m_requestID,
// m_exitRequested, the waiting flags); the interface pointer is swapped and used under m_apiMutex,
// and released outside it, since releasing waits for a running callback that may itself send a
// request. Destruction unregisters and releases the interface before anything a callback can reach
// is freed.

#include "localctp/locctpfields.h"
#include "localctp/locctpobjectbase.h"
#include "localctp/localunit/loctradercallbackbase.h"
#include "platform/dynamiclibrary.h"
#include "util/mrvlogging.h"
#include "util/mrvstringutil.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <thread>

template <class V>
class LOCSpiObjectT;

// The counter's raw position rows of one instrument and direction, while a position answer is
// merged.
template <class V>
struct LOCPositionGroupT
{
    QString m_instrumentID;
    char m_posiDirection = 0;
    char m_hedgeFlag = 0;
    QList<typename V::InvestorPositionField> m_records;
};

// The request side: LOCZovarCTPObject and its three twins.
template <class V>
class LOCCTPObjectT : public LOCCTPObjectBase
{
public:
    using CTPObject = typename V::CTPObject;
    using SpiObject = typename V::SpiObject;

    explicit LOCCTPObjectT(LOCTraderCallbackBase *traderCallback)
        : m_traderCallback(traderCallback)
    {
    }

    virtual ~LOCCTPObjectT()
    {
        m_exitRequested = true;
        // The interface may still call the callback object (a reconnection, a lost connection):
        // unregister and release it first, from this thread, in every state.
        releaseTraderApi();
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_loginThread) {
            if (m_loginThread->joinable())
                m_loginThread->join();
            delete m_loginThread;
            m_loginThread = nullptr;
        }
        delete m_traderSpi;
        m_traderSpi = nullptr;
    }

    LOCCTPObjectT(const LOCCTPObjectT &) = delete;
    LOCCTPObjectT &operator=(const LOCCTPObjectT &) = delete;

    static int copyToCharField(char *field, QString text, int width)
    {
        return locctp::copyToCharField(field, text, width);
    }

    int state() const { return m_state; }
    LOCTraderCallbackBase *traderCallback() const { return m_traderCallback; }

    bool waitLogin(int msecs) { return m_loginSemaphore.tryAcquire(1, msecs); }

    bool reqConnect(QString brokerID, QString userID, QString password, QString appID, QString authCode,
                    QString userProductInfo, QStringList frontAddresses) override
    {
        if (m_state != 0) {
            logWrongState();
            return false;
        }
        m_state = 1;
        m_exitRequested = false;
        m_traderSpi = new SpiObject(static_cast<CTPObject *>(this));
        m_brokerID = locctp::brokerIdFromSetting(brokerID);
        m_userID = userID;
        m_password = password;
        m_frontAddresses = frontAddresses;
        m_appID = appID;
        m_authCode = authCode;
        m_userProductInfo = userProductInfo;

        DynamicLibrary library;
        if (!library.load(QString::fromLatin1(V::libraryBase))) {
            LOG(ERROR) << word() + QStringLiteral("CTP的dll加载失败");
            LOG(DEBUG) << library.errorString();
            return false;
        }
        const auto create = reinterpret_cast<typename V::CreateFunction>(library.resolve(V::createSymbol));
        if (!create) {
            LOG(ERROR) << word() + QStringLiteral("CTP的调用地址获取失败");
            return false;
        }
        QString flowPath = DynamicLibrary::applicationFolder() + QStringLiteral("/%1/").arg(QLatin1String(V::flowFolder));
        if (!makeFolder(flowPath)) {
            LOG(ERROR) << word() + QStringLiteral("的临时文件夹创建失败");
            return false;
        }
        // The account name comes from the user centre: one safe folder name, never a path.
        flowPath += locctp::flowFolderName(m_userID);
        if (V::userFolder) {
            flowPath += QLatin1Char('/');
            if (!makeFolder(flowPath)) {
                LOG(ERROR) << word() + QStringLiteral("的用户信息文件夹创建失败");
                return false;
            }
        }
        const QByteArray encodedPath = QFile::encodeName(flowPath);
        typename V::Api *api = create(encodedPath.constData());
        if (!api) {
            LOG(ERROR) << word() + QStringLiteral("CTP的接口创建失败");
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(m_apiMutex);
            m_traderApi = api;
        }
        api->RegisterSpi(m_traderSpi);
        for (const QString &front : m_frontAddresses) {
            char address[256];
            std::memset(address, 0, sizeof address);
            copyToCharField(address, front, int(sizeof address));
            api->RegisterFront(address);
        }
        api->SubscribePrivateTopic(V::resumeType);
        api->SubscribePublicTopic(V::resumeType);
        api->Init();
        return true;
    }

    void reqRelease() override
    {
        {
            std::lock_guard<std::mutex> lock(m_apiMutex);
            if (!m_traderApi)
                return;
        }
        LOG(DEBUG) << QStringLiteral("reqReleaseApi Start");
        switch (m_state.load()) {
        case 1: {
            m_exitRequested = true;
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            if (m_loginThread) {
                if (m_loginThread->joinable()) {
                    MRVStringUtil::waitMs(1000);
                    m_loginThread->join();
                }
                delete m_loginThread;
                m_loginThread = nullptr;
            }
            break;
        }
        case 2:
            releaseTraderApi();
            break;
        case 4:
            if (V::logsReleaseInDisconnectedState)
                LOG(INFO) << word() + QStringLiteral("TradeApi释放处理。当前m_traderApi为:%1").arg(1);
            releaseTraderApi();
            break;
        default:
            LOG(ERROR) << QStringLiteral("状态错误，无需reqRelease操作。当前状态为:%1").arg(m_state.load());
            break;
        }
        LOG(DEBUG) << QStringLiteral("reqReleaseApi End");
    }

    bool reqAuthenticate() override
    {
        typename V::ReqAuthenticateField request;
        std::memset(&request, 0, sizeof request);
        copyToCharField(request.BrokerID, m_brokerID, int(sizeof request.BrokerID));
        copyToCharField(request.UserID, m_userID, int(sizeof request.UserID));
        copyToCharField(request.UserProductInfo, m_userProductInfo, int(sizeof request.UserProductInfo));
        copyToCharField(request.AuthCode, m_authCode, int(sizeof request.AuthCode));
        copyToCharField(request.AppID, m_appID, int(sizeof request.AppID));
        return sendRequest(
            {}, [&](typename V::Api *api, int id) { return api->ReqAuthenticate(&request, id); },
            QStringLiteral("发送用户登录认证请求成功"), QStringLiteral("发送用户登录认证请求失败, 返回代码%1"));
    }

    // The login chain, the queries and trading are built on sendRequest() with the counter's answers.
    bool reqUserLogin() override { return notBuilt({1}); }
    bool reqSettlementInfoConfirm() override { return notBuilt({1, 2}); }
    bool reqQrySettlementInfo() override { return notBuilt({1, 2}); }
    bool reqQryDayOrMonthSettlementInfo(const QString &) override { return notBuilt({1, 2}); }
    bool reqQryInstrument(const QString &) override { return notBuilt({1, 2}); }
    bool reqQryTradingAccount(const QString &) override { return notBuilt({1, 2}); }
    bool reqQryInvestorPosition(const QString &) override { return notBuilt({1, 2}); }
    bool reqQryInstrumentMarginRate(const QString &, LOCTradeHedgeType) override { return notBuilt({1, 2}); }
    bool reqQryInstrumentCommissionRate(const QString &) override { return notBuilt({1, 2}); }
    bool reqQryOrder(const QString &) override { return notBuilt({1, 2}); }
    bool reqQryTrade(const QString &) override { return notBuilt({1, 2}); }
    bool reqOrderAction(const QString &, const QString &) override { return notBuilt({2}); }
    bool reqOrderInsert(const QString &, const QString &, LOCTradeDirectionType, LOCTradeOffsetType, double, int,
                        LOCTradeOrderPriceType, LOCTradeHedgeType) override
    {
        return notBuilt({2});
    }
    bool reqCTPConditionOrderInsert(const QString &, CTPConditionOrderDirection, CTPConditionOrderOffset,
                                    CTPConditionOrderPriceTriggerMode, double, CTPConditionOrderPriceInputMode, double,
                                    int, CTPConditionOrderValidTimeRange, const QString &,
                                    CTPConditionTradeHedgeType) override
    {
        return notBuilt({2});
    }

protected:
    friend class LOCSpiObjectT<V>;

    static QString word() { return QString::fromUtf8(V::word); }

    void logWrongState() const
    {
        LOG(ERROR) << QStringLiteral("状态错误。当前状态为:%1").arg(m_state.load());
    }

    // The shape of every request: the state test (an empty list accepts any state), the next
    // request id, the interface call under m_apiMutex, and the success or failure log.
    template <class Call>
    bool sendRequest(std::initializer_list<int> states, Call call, const QString &successText,
                     const QString &failureText)
    {
        if (states.size() != 0 && !stateIn(states)) {
            logWrongState();
            return false;
        }
        int result = -1;
        {
            std::lock_guard<std::mutex> lock(m_apiMutex);
            if (!m_traderApi) {
                LOG(ERROR) << failureText.arg(result);
                return false;
            }
            result = call(m_traderApi, m_requestID++);
        }
        if (result != 0) {
            LOG(ERROR) << failureText.arg(result);
            return false;
        }
        LOG(DEBUG) << successText;
        return true;
    }

    // One level; an existing folder is used as it is (also one another process made meanwhile).
    static bool makeFolder(const QString &path)
    {
        return QDir(path).exists() || QDir().mkdir(path) || QDir(path).exists();
    }

    bool stateIn(std::initializer_list<int> states) const
    {
        const int state = m_state;
        for (int s : states)
            if (s == state)
                return true;
        return false;
    }

    bool notBuilt(std::initializer_list<int> states)
    {
        if (!stateIn(states)) {
            logWrongState();
            return false;
        }
        LOG(ERROR) << word() + QStringLiteral("适配器尚不支持此请求");
        return false;
    }

    // Unregisters the callback object and releases the interface; the pointer is taken under the
    // lock, the interface released outside it (releasing waits for a running callback). A caller on
    // the login thread must not hold anything a callback waits for: a callback that joins the login
    // thread (reqRelease in state 1) while the login thread releases here would wait on each other.
    void releaseTraderApi()
    {
        typename V::Api *api = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_apiMutex);
            api = m_traderApi;
            m_traderApi = nullptr;
        }
        if (!api)
            return;
        api->RegisterSpi(nullptr);
        api->Release();
    }

    typename V::Api *m_traderApi = nullptr; // under m_apiMutex
    SpiObject *m_traderSpi = nullptr;
    LOCTraderCallbackBase *const m_traderCallback;
    std::recursive_mutex m_mutex;
    QString m_brokerID;
    QString m_userID;
    QString m_password;
    QStringList m_frontAddresses;
    QString m_authCode;
    QString m_appID;
    QString m_userProductInfo;
    std::atomic<int> m_requestID{100};
    std::atomic<int> m_state{0};
    std::thread *m_loginThread = nullptr;
    QSemaphore m_loginSemaphore;
    std::atomic<bool> m_exitRequested{false};
    std::mutex m_apiMutex;
};

// The answer side: LOCZovarSpiObject and its three twins, called on the interface's thread.
template <class V>
class LOCSpiObjectT : public V::Spi
{
public:
    using CTPObject = typename V::CTPObject;

    explicit LOCSpiObjectT(CTPObject *object)
        : ctpObject(object)
    {
    }

    void OnFrontConnected() override
    {
        LOG(DEBUG) << word() + QStringLiteral("服务器网络连接成功");
        ctpObject->reqAuthenticate();
    }

    void OnFrontDisconnected(int reason) override
    {
        LOG(DEBUG) << word() + QStringLiteral("服务器网络断开:%1").arg(reason);
        ctpObject->m_state = 4;
        if (LOCTraderCallbackBase *owner = ctpObject->m_traderCallback)
            owner->onFrontDisconnected(ctpObject, reason);
    }

    // The rest of the login chain follows the authentication with the counter's login answers.
    void OnRspAuthenticate(typename V::RspAuthenticateField *, typename V::RspInfoField *info, int, bool) override
    {
        if (isErrorRspInfo(info)) {
            LOG(ERROR) << word() + QStringLiteral("服务器认证失败");
            return;
        }
        LOG(DEBUG) << word() + QStringLiteral("服务器认证成功");
    }

    void OnRspUserLogout(typename V::UserLogoutField *, typename V::RspInfoField *, int, bool) override {}

    bool isErrorRspInfo(typename V::RspInfoField *info) const
    {
        if (!info || info->ErrorID == 0)
            return false;
        LOG(ERROR) << QStringLiteral("返回错误.ErrorID=%1, ErrorMsg=%2")
                          .arg(info->ErrorID)
                          .arg(locctp::counterText(info->ErrorMsg, int(sizeof info->ErrorMsg)));
        return true;
    }

    void clear()
    {
        LOG(DEBUG) << QStringLiteral("开始清理处理");
        ctpObject->m_state = 0;
        sessionID = 0;
        frontID = 0;
        maxOrderRef = 0;
        lastActivityTime = -1;
        waitingResponse = false;
        QMutexLocker lock(&dataMutex);
        tradingAccount = LOCTradingAccountModel();
        positionFieldList.clear();
        positionList.clear();
        orderFieldList.clear();
        orderList.clear();
        tradeFieldList.clear();
        tradeMap.clear();
        positionQuerySucceeded = false;
        orderQuerySucceeded = false;
        tradeQuerySucceeded = false;
    }

    LOCOrderModel getOrderModelByOrderID(const QString &orderKey)
    {
        QMutexLocker lock(&dataMutex);
        for (const LOCOrderModel &order : orderList)
            if (order.m_orderID == orderKey)
                return order;
        return LOCOrderModel();
    }

    LOCOrderModel getOrderModelBySysID(const QString &sysID)
    {
        QMutexLocker lock(&dataMutex);
        for (const LOCOrderModel &order : orderList)
            if (order.m_sysID == sysID)
                return order;
        return LOCOrderModel();
    }

    CTPObject *const ctpObject;
    QString querySettlementContent; // kept by the variants that deliver statements after the login
    std::atomic<int> sessionID{0};
    std::atomic<int> frontID{0};
    std::atomic<int> maxOrderRef{0};
    std::atomic<qint64> lastActivityTime{-1};
    std::atomic<bool> waitingResponse{false};
    // The lists below are written on the callback thread; whoever hands them to another thread
    // copies them under dataMutex (recursive: the look-ups run inside locked updates).
    QMutex dataMutex{QMutex::Recursive};
    LOCTradingAccountModel tradingAccount;
    QList<typename V::InvestorPositionField> positionFieldList;
    QList<LOCInvestorPositionModel> positionList;
    std::atomic<bool> positionQuerySucceeded{false};
    QList<typename V::OrderField> orderFieldList;
    QList<LOCOrderModel> orderList;
    std::atomic<bool> orderQuerySucceeded{false};
    QList<typename V::TradeField> tradeFieldList;
    QList<LOCTradeModel> tradeMap;
    std::atomic<bool> tradeQuerySucceeded{false};
    QMap<QString, QString> dicSysidSfrId;
    QMap<QString, QList<typename V::TradeField>> dicSysidPendingTrades;

protected:
    static QString word() { return QString::fromUtf8(V::word); }
};
