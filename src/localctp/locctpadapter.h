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
#include "localctp/locrecordkeytable.h"
#include "localctp/localunit/loctradercallbackbase.h"
#include "platform/dynamiclibrary.h"
#include "platform/monotonicwait.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "util/mrvlogging.h"
#include "util/mrvstringutil.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QSet>
#include <QTime>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <utility>

template <class V>
class LOCSpiObjectT;

// Decoded texts of a record field that repeats from return to return (instrument, trading day,
// status message), so a return does not decode and allocate them again. One thread only.
template <int Count, int Width>
class LOCFieldTextCache
{
public:
    template <class Decode>
    QString get(const char *field, int width, Decode decode)
    {
        const int length = int(::strnlen(field, std::size_t(width)));
        if (length > Width)
            return decode(field, width);
        for (const Entry &e : m_entries)
            if (e.length == length && std::memcmp(e.bytes, field, std::size_t(length)) == 0)
                return e.text;
        Entry &e = m_entries[m_next++ % Count];
        std::memcpy(e.bytes, field, std::size_t(length));
        e.length = length;
        e.text = decode(field, width);
        return e.text;
    }

private:
    struct Entry
    {
        char bytes[Width];
        int length = -1;
        QString text;
    };
    Entry m_entries[Count];
    unsigned m_next = 0;
};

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
        shutdown(); // done already by the variant's destructor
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
    QString connectFailure() const override { return m_connectFailure; }

    bool waitLogin(int msecs) { return m_loginSemaphore.tryAcquire(1, msecs); }

    bool reqConnect(QString brokerID, QString userID, QString password, QString appID, QString authCode,
                    QString userProductInfo, QStringList frontAddresses) override
    {
        m_connectFailure.clear();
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
            m_connectFailure = QStringLiteral("柜台接口库%1无法加载").arg(QString::fromLatin1(V::libraryBase));
            return false;
        }
        const auto create = reinterpret_cast<typename V::CreateFunction>(library.resolve(V::createSymbol));
        if (!create) {
            LOG(ERROR) << word() + QStringLiteral("CTP的调用地址获取失败");
            m_connectFailure = QStringLiteral("柜台接口库%1不完整").arg(QString::fromLatin1(V::libraryBase));
            return false;
        }
        const QString flowRoot = DynamicLibrary::applicationFolder() + QLatin1Char('/') + QLatin1String(V::flowFolder)
            + QLatin1Char('/');
        // The account name comes from the user centre: one safe folder name, never a path.
        QString flowPath = flowRoot + locctp::flowFolderName(m_userID);
        if (V::userFolder)
            flowPath += QLatin1Char('/');
        // An account's folder that is there holds its parent too: one check on every connect but
        // the first (a folder removed while the program runs is made again).
        if (!V::userFolder || !QFileInfo(flowPath).isDir()) {
            if (!makeFolder(flowRoot)) {
                LOG(ERROR) << word() + QStringLiteral("的临时文件夹创建失败");
                m_connectFailure = QStringLiteral("柜台接口的临时文件夹无法创建");
                return false;
            }
            if (V::userFolder && !makeFolder(flowPath)) {
                LOG(ERROR) << word() + QStringLiteral("的用户信息文件夹创建失败");
                m_connectFailure = QStringLiteral("柜台接口的用户信息文件夹无法创建");
                return false;
            }
        }
        const QByteArray encodedPath = QFile::encodeName(flowPath);
        typename V::Api *api = create(encodedPath.constData());
        if (!api) {
            LOG(ERROR) << word() + QStringLiteral("CTP的接口创建失败");
            m_connectFailure = QStringLiteral("柜台接口无法创建");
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

    void reqRelease() override { release(false); }

    bool reqAuthenticate() override { return logResult(sendAuthenticate(), authenticateTexts()); }

    // The authentication request without its log line (the connection callback sends it before
    // writing its own line, then this one, so the request leaves first and the lines keep their
    // order); the interface's code, -1 without an interface.
    int sendAuthenticate()
    {
        typename V::ReqAuthenticateField request;
        std::memset(&request, 0, sizeof request);
        copyToCharField(request.BrokerID, m_brokerID, int(sizeof request.BrokerID));
        copyToCharField(request.UserID, m_userID, int(sizeof request.UserID));
        copyToCharField(request.UserProductInfo, m_userProductInfo, int(sizeof request.UserProductInfo));
        copyToCharField(request.AuthCode, m_authCode, int(sizeof request.AuthCode));
        copyToCharField(request.AppID, m_appID, int(sizeof request.AppID));
        return callApi([&](typename V::Api *api, int id) { return api->ReqAuthenticate(&request, id); });
    }
    static std::pair<QString, QString> authenticateTexts()
    {
        return {QStringLiteral("发送用户登录认证请求成功"), QStringLiteral("发送用户登录认证请求失败, 返回代码%1")};
    }

    bool reqUserLogin() override
    {
        typename V::ReqUserLoginField request;
        std::memset(&request, 0, sizeof request);
        copyToCharField(request.BrokerID, m_brokerID, int(sizeof request.BrokerID));
        copyToCharField(request.UserID, m_userID, int(sizeof request.UserID));
        copyToCharField(request.Password, m_password, int(sizeof request.Password));
        if (V::productInfoInLogin)
            copyToCharField(request.UserProductInfo, m_userProductInfo, int(sizeof request.UserProductInfo));
        const bool sent = sendRequest(
            {1}, [&](typename V::Api *api, int id) { return api->ReqUserLogin(&request, id); },
            QStringLiteral("发送登录请求成功"), QStringLiteral("发送登录请求失败, 返回代码%1"));
        std::memset(request.Password, 0, sizeof request.Password);
        return sent;
    }

    bool reqSettlementInfoConfirm() override
    {
        typename V::SettlementInfoConfirmField request;
        std::memset(&request, 0, sizeof request);
        copyToCharField(request.BrokerID, m_brokerID, int(sizeof request.BrokerID));
        copyToCharField(request.InvestorID, m_userID, int(sizeof request.InvestorID));
        return sendRequest(
            {1, 2}, [&](typename V::Api *api, int id) { return api->ReqSettlementInfoConfirm(&request, id); },
            QStringLiteral("发送投资者结算结果确认请求成功"), QStringLiteral("发送投资者结算结果确认请求失败, 返回代码%1"));
    }

    bool reqQrySettlementInfo() override
    {
        return querySettlement(QString(), QStringLiteral("发送查询投资者结算结果请求成功"),
                               QStringLiteral("发送查询投资者结算结果请求失败, 返回代码%1"));
    }
    // A day ("yyyyMMdd") or a month ("yyyyMM"), sent as the trading day as given.
    bool reqQryDayOrMonthSettlementInfo(const QString &tradingDay) override
    {
        return V::fullCounter
            && querySettlement(tradingDay, QStringLiteral("发送查询投资者日结算信息请求成功"),
                               QStringLiteral("发送查询投资者日结算信息请求失败, 返回代码%1"));
    }

    bool reqQryInstrument(const QString &instrumentID) override
    {
        typename V::QryInstrumentField request;
        std::memset(&request, 0, sizeof request);
        copyToCharField(request.InstrumentID, instrumentID, int(sizeof request.InstrumentID));
        return sendRequest(
            {1, 2}, [&](typename V::Api *api, int id) { return api->ReqQryInstrument(&request, id); },
            QStringLiteral("发送合约查询请求成功"), QStringLiteral("发送合约查询请求失败, 返回代码%1"));
    }

    bool reqQryTradingAccount(const QString &investorID) override
    {
        typename V::QryTradingAccountField request;
        std::memset(&request, 0, sizeof request);
        copyToCharField(request.InvestorID, investorID, int(sizeof request.InvestorID));
        return sendRequest(
            {1, 2}, [&](typename V::Api *api, int id) { return api->ReqQryTradingAccount(&request, id); },
            QStringLiteral("发送账户查询请求成功"), QStringLiteral("发送账户查询请求失败, 返回代码%1"));
    }

    bool reqQryInvestorPosition(const QString &instrumentID) override
    {
        typename V::QryInvestorPositionField request;
        std::memset(&request, 0, sizeof request);
        copyToCharField(request.InstrumentID, instrumentID, int(sizeof request.InstrumentID));
        return sendRequest(
            {1, 2}, [&](typename V::Api *api, int id) { return api->ReqQryInvestorPosition(&request, id); },
            QStringLiteral("发送投资者持仓查询请求成功"), QStringLiteral("发送投资者持仓查询请求失败, 返回代码%1"));
    }

    bool reqQryInstrumentMarginRate(const QString &instrumentID, LOCTradeHedgeType hedge) override
    {
        typename V::QryInstrumentMarginRateField request;
        std::memset(&request, 0, sizeof request);
        copyToCharField(request.InstrumentID, instrumentID, int(sizeof request.InstrumentID));
        if (hedge == LOC_HF_Speculation || hedge == LOC_HF_Arbitrage || hedge == LOC_HF_Hedge
            || hedge == LOC_HF_MarketMaker)
            request.HedgeFlag = char(hedge);
        return sendRequest(
            {1, 2}, [&](typename V::Api *api, int id) { return api->ReqQryInstrumentMarginRate(&request, id); },
            QStringLiteral("发送保证金率查询请求成功"), QStringLiteral("发送保证金率查询请求失败, 返回代码%1"));
    }

    bool reqQryInstrumentCommissionRate(const QString &instrumentID) override
    {
        if (!V::fullCounter) {
            setLastRefusal(word() + QStringLiteral("柜台不支持手续费率查询"));
            return false;
        }
        typename V::QryInstrumentCommissionRateField request;
        std::memset(&request, 0, sizeof request);
        copyToCharField(request.InstrumentID, instrumentID, int(sizeof request.InstrumentID));
        return sendRequest(
            {1, 2}, [&](typename V::Api *api, int id) { return api->ReqQryInstrumentCommissionRate(&request, id); },
            QStringLiteral("发送手续费率查询请求成功"), QStringLiteral("发送手续费率查询请求失败, 返回代码%1"));
    }

    bool reqQryOrder(const QString &investorID) override
    {
        typename V::QryOrderField request;
        std::memset(&request, 0, sizeof request);
        copyToCharField(request.InvestorID, investorID, int(sizeof request.InvestorID));
        return sendRequest(
            {1, 2}, [&](typename V::Api *api, int id) { return api->ReqQryOrder(&request, id); },
            QStringLiteral("发送查询报单请求成功"), QStringLiteral("发送查询报单请求失败, 返回代码%1"));
    }

    bool reqQryTrade(const QString &investorID) override
    {
        typename V::QryTradeField request;
        std::memset(&request, 0, sizeof request);
        copyToCharField(request.InvestorID, investorID, int(sizeof request.InvestorID));
        return sendRequest(
            {1, 2}, [&](typename V::Api *api, int id) { return api->ReqQryTrade(&request, id); },
            QStringLiteral("发送查询成交请求成功"), QStringLiteral("发送查询成交请求失败, 返回代码%1"));
    }

    bool reqOrderAction(const QString &orderKey, const QString &instrumentID) override
    {
        typename V::InputOrderActionField request;
        if (!fillOrderAction(request, orderKey, instrumentID)) { // a malformed key would address another order
            LOG(ERROR) << QStringLiteral("发送撤单请求失败, 返回代码%1").arg(-1);
            setLastRefusal(QStringLiteral("委托编号%1无效").arg(orderKey));
            return false;
        }
        return sendRequest(
            {2}, [&](typename V::Api *api, int id) { return api->ReqOrderAction(&request, id); },
            QStringLiteral("发送撤单请求成功"), QStringLiteral("发送撤单请求失败, 返回代码%1"));
    }

    bool reqOrderInsert(const QString &instrumentID, const QString &orderRef, LOCTradeDirectionType direction,
                        LOCTradeOffsetType offset, double price, int volume, LOCTradeOrderPriceType priceType,
                        LOCTradeHedgeType hedge, const LOCOrderTerms &terms) override
    {
        typename V::InputOrderField request;
        fillInputOrder(request, instrumentID, orderRef, direction, offset, price, volume, priceType, hedge,
                       terms.immediate);
        rememberCustomNumber(orderRef, terms.customNo); // before the first return can come
        return sendRequest(
            {2}, [&](typename V::Api *api, int id) { return api->ReqOrderInsert(&request, id); },
            QStringLiteral("发送报单录入请求成功"), QStringLiteral("发送报单录入请求失败, 返回代码%1"));
    }

    // The cancel record of an order key ("session|front|reference"); false, with the record zeroed,
    // for a key of another shape. Public for the byte-level checks of each layout.
    bool fillOrderAction(typename V::InputOrderActionField &request, const QString &orderKey,
                         const QString &instrumentID) const
    {
        std::memset(&request, 0, sizeof request);
        const QStringList parts = orderKey.split(QLatin1Char('|'));
        if (parts.size() != 3)
            return false;
        request.SessionID = parts.at(0).toInt();
        request.FrontID = parts.at(1).toInt();
        copyToCharField(request.OrderRef, parts.at(2), int(sizeof request.OrderRef));
        copyToCharField(request.InstrumentID, instrumentID, int(sizeof request.InstrumentID));
        copyToCharField(request.BrokerID, m_brokerID, int(sizeof request.BrokerID));
        copyToCharField(request.InvestorID, m_userID, int(sizeof request.InvestorID));
        copyToCharField(request.UserID, m_userID, int(sizeof request.UserID));
        request.ActionFlag = '0';
        return true;
    }

    // The input-order record of a plain order; public for the byte-level checks of each layout.
    void fillInputOrder(typename V::InputOrderField &request, const QString &instrumentID, const QString &orderRef,
                        LOCTradeDirectionType direction, LOCTradeOffsetType offset, double price, int volume,
                        LOCTradeOrderPriceType priceType, LOCTradeHedgeType hedge, bool immediate) const
    {
        std::memset(&request, 0, sizeof request);
        copyToCharField(request.BrokerID, m_brokerID, int(sizeof request.BrokerID));
        copyToCharField(request.InvestorID, m_userID, int(sizeof request.InvestorID));
        copyToCharField(request.InstrumentID, instrumentID, int(sizeof request.InstrumentID));
        copyToCharField(request.OrderRef, orderRef, int(sizeof request.OrderRef));
        const char type = char(priceType);
        request.OrderPriceType = (type == '1' || type == '3' || type == '4') ? type : '2';
        request.Direction = char(direction) == '0' ? '0' : '1';
        if (char(offset) >= '0' && char(offset) <= '6')
            request.CombOffsetFlag[0] = char(offset);
        if (validHedge(char(hedge)))
            request.CombHedgeFlag[0] = char(hedge);
        // Fixed-point text with 3 decimals, read back.
        request.LimitPrice = V::roundsPriceTo3 ? QString::number(price, 'f', 3).toDouble() : price;
        request.VolumeTotalOriginal = volume;
        request.TimeCondition = immediate ? '1' : '3';
        request.VolumeCondition = '1';
        request.MinVolume = 1;
        request.ContingentCondition = '1';
        request.ForceCloseReason = '0';
    }

    bool reqCTPConditionOrderInsert(const QString &instrumentID, CTPConditionOrderDirection direction,
                                    CTPConditionOrderOffset offset, CTPConditionOrderPriceTriggerMode triggerMode,
                                    double triggerPrice, CTPConditionOrderPriceInputMode priceInputMode,
                                    double limitPrice, int volume, CTPConditionOrderValidTimeRange validTimeRange,
                                    const QString &orderRef, CTPConditionTradeHedgeType hedge,
                                    const LOCOrderTerms &terms) override
    {
        if (!V::fullCounter) {
            setLastRefusal(word() + QStringLiteral("柜台不支持CTP条件单"));
            LOG(ERROR) << lastRefusal();
            return false;
        }
        typename V::InputOrderField request;
        fillConditionOrder(request, instrumentID, direction, offset, triggerMode, triggerPrice, priceInputMode,
                           limitPrice, volume, validTimeRange, orderRef, hedge, terms.immediate);
        rememberCustomNumber(orderRef, terms.customNo);
        return sendRequest(
            {2}, [&](typename V::Api *api, int id) { return api->ReqOrderInsert(&request, id); },
            QStringLiteral("发送CTP条件单录入请求成功"), QStringLiteral("发送CTP条件单录入请求失败, 返回代码%1"));
    }

    // The input-order record of a counter-side conditional order; immediate as for a plain order.
    void fillConditionOrder(typename V::InputOrderField &request, const QString &instrumentID,
                            CTPConditionOrderDirection direction, CTPConditionOrderOffset offset,
                            CTPConditionOrderPriceTriggerMode triggerMode, double triggerPrice,
                            CTPConditionOrderPriceInputMode priceInputMode, double limitPrice, int volume,
                            CTPConditionOrderValidTimeRange validTimeRange, const QString &orderRef,
                            CTPConditionTradeHedgeType hedge, bool immediate = false) const
    {
        std::memset(&request, 0, sizeof request);
        copyToCharField(request.BrokerID, m_brokerID, int(sizeof request.BrokerID));
        copyToCharField(request.InvestorID, m_userID, int(sizeof request.InvestorID));
        copyToCharField(request.InstrumentID, instrumentID, int(sizeof request.InstrumentID));
        copyToCharField(request.OrderRef, orderRef, int(sizeof request.OrderRef));
        copyToCharField(request.UserID, m_userID, int(sizeof request.UserID)); // the whole field
        const bool buy = int(direction) == 0;
        switch (int(priceInputMode)) {
        case 0: request.OrderPriceType = buy ? '8' : 'C'; break;
        case 1: request.OrderPriceType = '1'; break;
        case 2: request.OrderPriceType = buy ? '9' : 'D'; break;
        case 3:
            request.OrderPriceType = '2';
            request.LimitPrice = limitPrice;
            break;
        default: request.OrderPriceType = '4'; break;
        }
        request.Direction = buy ? '0' : '1';
        switch (int(hedge)) {
        case 0: request.CombHedgeFlag[0] = '1'; break;
        case 1: request.CombHedgeFlag[0] = '2'; break;
        case 2: request.CombHedgeFlag[0] = '3'; break;
        case 5: request.CombHedgeFlag[0] = '5'; break;
        default: break;
        }
        request.CombOffsetFlag[0] = int(offset) == 0 ? '0' : int(offset) == 1 ? '3' : '1';
        request.VolumeTotalOriginal = volume;
        request.TimeCondition = immediate ? '1' : int(validTimeRange) == 0 ? '3' : '5';
        request.VolumeCondition = '1';
        request.MinVolume = 1;
        request.ForceCloseReason = '0';
        switch (int(triggerMode)) {
        case 0: request.ContingentCondition = '7'; break;
        case 1: request.ContingentCondition = '5'; break;
        case 2: request.ContingentCondition = '8'; break;
        case 3: request.ContingentCondition = '6'; break;
        default: break;
        }
        request.StopPrice = triggerPrice;
    }

    // The terminal's number of an order of the account, by the order's session, front and
    // reference (the account's book); an order sent by another program reads its reference.
    int customNumber(int sessionID, int frontID, const QString &orderRef) const
    {
        return customNumbers()->customNumber(sessionID, frontID, orderRef);
    }

    // The login thread's clock: its pacing between queries and the quiet time it waits for after
    // the replayed returns. Tests put in one they drive (pace advances it, no real wait), so the
    // pacing holds on a loaded machine; unset, the monotonic clock and a real wait.
    struct LoginClock
    {
        std::function<qint64()> nowMs;
        std::function<void(int msecs)> pace;
    };
    void setLoginClock(LoginClock clock) { m_loginClock = std::move(clock); } // before reqConnect
    const LoginClock &loginClock() const { return m_loginClock; }

    // Tests shorten the pacing unit of the login thread; the variant's value otherwise.
    void setQueryIntervalMs(int msecs) { m_queryIntervalMs = msecs; }
    int queryIntervalMs() const { return m_queryIntervalMs; }
    // Tests may give the login's answer waits a slice of their own (0: a third of the pacing unit),
    // so a short pacing still leaves a loaded machine time to answer.
    void setAnswerSliceMs(int msecs) { m_answerSliceMs = msecs; }
    int answerSliceMs() const
    {
        const int slice = m_answerSliceMs;
        return slice > 0 ? slice : m_queryIntervalMs / 3;
    }

protected:
    friend class LOCSpiObjectT<V>;

    static QString word() { return QString::fromUtf8(V::word); }

    void rememberCustomNumber(const QString &orderRef, int customNo)
    {
        if (customNo == 0 || !m_traderSpi)
            return;
        customNumbers()->remember(m_traderSpi->sessionID.load(), m_traderSpi->frontID.load(), orderRef, customNo);
    }

    // Stops every callback and ends the login thread, in every state. The variant's destructor
    // calls it first, since the callback object reaches the adapter as its most-derived type: no
    // callback may run once any part of the adapter is destroyed. Repeating it does nothing.
    void shutdown()
    {
        requestExit();
        releaseTraderApi();
        joinLoginThread(false);
        joinReleaseThread();
    }

    // reqRelease by state. From a callback (fromCallback) it never waits for the callback it runs
    // in: a login thread is only asked to stop, and the interface is released on a thread of its own.
    void release(bool fromCallback)
    {
        {
            std::lock_guard<std::mutex> lock(m_apiMutex);
            if (!m_traderApi)
                return;
        }
        LOG(DEBUG) << QStringLiteral("reqReleaseApi Start");
        switch (m_state.load()) {
        case 1:
            requestExit();
            if (!fromCallback)
                joinLoginThread(true);
            break;
        case 4:
            if (V::logsReleaseInDisconnectedState)
                LOG(INFO) << word() + QStringLiteral("TradeApi释放处理。当前m_traderApi为:%1").arg(1);
            Q_FALLTHROUGH();
        case 2:
            if (fromCallback)
                releaseTraderApiFromCallback();
            else
                releaseTraderApi();
            break;
        default:
            LOG(ERROR) << QStringLiteral("状态错误，无需reqRelease操作。当前状态为:%1").arg(m_state.load());
            break;
        }
        LOG(DEBUG) << QStringLiteral("reqReleaseApi End");
    }

    // Joins and frees the login thread. m_mutex is held only to take and drop the pointer, never
    // while joining: the thread, giving up, releases the interface, which waits for a running
    // callback, and that callback (a second last statement answer) may be waiting for m_mutex.
    // patient: up to a second for the thread to end, this thread's events flowing meanwhile.
    void joinLoginThread(bool patient)
    {
        std::thread *thread = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            thread = m_loginThread;
        }
        if (!thread)
            return;
        if (thread->joinable()) {
            if (patient) // waiting for events, never spinning; the join then finds it ended
                MonotonicWait::waitUntil(1000, [this] { return m_loginThreadEnded.load(); });
            thread->join();
        }
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            if (m_loginThread == thread)
                m_loginThread = nullptr;
        }
        delete thread;
    }

    static bool validHedge(char c) { return c == '1' || c == '2' || c == '3' || c == '5'; }

    bool querySettlement(const QString &tradingDay, const QString &successText, const QString &failureText)
    {
        typename V::QrySettlementInfoField request;
        std::memset(&request, 0, sizeof request);
        copyToCharField(request.BrokerID, m_brokerID, int(sizeof request.BrokerID));
        copyToCharField(request.InvestorID, m_userID, int(sizeof request.InvestorID));
        copyToCharField(request.TradingDay, tradingDay, int(sizeof request.TradingDay));
        return sendRequest(
            {1, 2}, [&](typename V::Api *api, int id) { return api->ReqQrySettlementInfo(&request, id); },
            successText, failureText);
    }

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
            setLastRefusal(QStringLiteral("账户与柜台的连接状态错误，当前状态为:%1").arg(m_state.load()));
            return false;
        }
        const int result = callApi(call);
        setLastRefusal(refusalText(result));
        return logResult(result, {successText, failureText});
    }

    // The interface's refusal codes as the user reads them; empty for an accepted request.
    static QString refusalText(int result)
    {
        switch (result) {
        case 0:
            return QString();
        case -1:
            return QStringLiteral("与柜台的网络连接失败");
        case -2:
            return QStringLiteral("未处理的请求超过了柜台许可的数量");
        case -3:
            return QStringLiteral("每秒发送的请求超过了柜台许可的数量");
        default:
            return QStringLiteral("柜台拒绝了请求，返回代码%1").arg(result);
        }
    }

    // The interface call under m_apiMutex with the next request id; -1 without an interface.
    template <class Call>
    int callApi(Call call)
    {
        std::lock_guard<std::mutex> lock(m_apiMutex);
        return m_traderApi ? call(m_traderApi, m_requestID++) : -1;
    }

    // The success line, or the failure line with the code; texts are {success, failure}.
    static bool logResult(int result, const std::pair<QString, QString> &texts)
    {
        if (result != 0) {
            LOG(ERROR) << texts.second.arg(result);
            return false;
        }
        LOG(DEBUG) << texts.first;
        return true;
    }

    // One level; an existing folder is used as it is (also one another process made meanwhile).
    // Checked through QFileInfo, one stat, since QDir's own check first cleans the path.
    static bool makeFolder(const QString &path)
    {
        return QFileInfo(path).isDir() || QDir().mkdir(path) || QFileInfo(path).isDir();
    }

    bool stateIn(std::initializer_list<int> states) const
    {
        const int state = m_state;
        for (int s : states)
            if (s == state)
                return true;
        return false;
    }

    // Asks a running login thread to stop and wakes it from its wait.
    void requestExit()
    {
        m_exitRequested = true;
        if (m_traderSpi)
            m_traderSpi->wakeLoginThread();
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

    // The same from a callback: a thread of its own unregisters and releases the interface, waiting
    // for the running callback to end, which never waits for it; shutdown joins it. Taken and
    // started under m_apiMutex, so whoever finds the interface gone also finds that thread.
    void releaseTraderApiFromCallback()
    {
        std::lock_guard<std::mutex> lock(m_apiMutex);
        typename V::Api *api = m_traderApi;
        m_traderApi = nullptr;
        if (!api || m_releaseThread.joinable())
            return;
        m_releaseThread = std::thread([api] {
            api->RegisterSpi(nullptr);
            api->Release();
        });
    }

    void joinReleaseThread()
    {
        std::thread thread;
        {
            std::lock_guard<std::mutex> lock(m_apiMutex);
            thread = std::move(m_releaseThread);
        }
        if (thread.joinable())
            thread.join();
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
    QString m_connectFailure; // set and read on the unit's thread, by reqConnect and after it
    std::thread *m_loginThread = nullptr;
    std::atomic<bool> m_loginThreadEnded{false}; // set as the login thread's last step
    QSemaphore m_loginSemaphore;
    std::atomic<bool> m_exitRequested{false};
    std::mutex m_apiMutex;
    std::thread m_releaseThread; // a release begun by a callback; under m_apiMutex
    std::atomic<int> m_queryIntervalMs{V::queryIntervalMs};
    std::atomic<int> m_answerSliceMs{0};
    LoginClock m_loginClock;
};

// The answer side: LOCZovarSpiObject and its three twins, called on the interface's thread.
template <class V>
class LOCSpiObjectT : public V::Spi
{
public:
    using CTPObject = typename V::CTPObject;
    // Exchange (9) and order or trade number (21) with their separator.
    using RecordKey = LOCRecordKey<32>;
    template <class Value>
    using RecordKeys = LOCRecordKeyTable<32, Value>;
    // An exchange order number's order: its key (sharing the held order's text) and, while the
    // indexing of generation holds, its place in orderList counted from orderIndexBase.
    struct OrderLink
    {
        QString key;
        int place = 0;
        int generation = -1;
    };

    explicit LOCSpiObjectT(CTPObject *object)
        : ctpObject(object)
    {
    }

    void OnFrontConnected() override
    {
        // The request leaves before the lines are written; they keep their order.
        const int sent = ctpObject->sendAuthenticate();
        LOG(DEBUG) << word() + QStringLiteral("服务器网络连接成功");
        ctpObject->logResult(sent, CTPObject::authenticateTexts());
    }

    void OnFrontDisconnected(int reason) override
    {
        LOG(DEBUG) << word() + QStringLiteral("服务器网络断开:%1").arg(reason);
        ctpObject->m_state = 4;
        if (LOCTraderCallbackBase *owner = ctpObject->m_traderCallback)
            owner->onFrontDisconnected(ctpObject, reason);
    }

    void OnRspAuthenticate(typename V::RspAuthenticateField *, typename V::RspInfoField *info, int, bool) override
    {
        if (isErrorRspInfo(info)) {
            LOG(ERROR) << word() + QStringLiteral("服务器认证失败");
            giveUpFromCallback(3, -1, info);
            return;
        }
        LOG(DEBUG) << word() + QStringLiteral("服务器认证成功");
        ctpObject->reqUserLogin();
    }

    void OnRspUserLogin(typename V::RspUserLoginField *answer, typename V::RspInfoField *info, int, bool) override
    {
        const bool error = isErrorRspInfo(info);
        if (error || !answer) {
            LOG(ERROR) << word() + QStringLiteral("服务器登录失败");
            giveUpFromCallback(4, error ? info->ErrorID : -1, error ? info : nullptr);
            return;
        }
        LOG(DEBUG) << word() + QStringLiteral("服务器登录成功");
        sessionID = answer->SessionID;
        frontID = answer->FrontID;
        char maxRef[sizeof answer->MaxOrderRef + 1];
        std::memcpy(maxRef, answer->MaxOrderRef, sizeof answer->MaxOrderRef);
        maxRef[sizeof answer->MaxOrderRef] = '\0';
        maxOrderRef = std::atoi(maxRef);
        ctpObject->reqSettlementInfoConfirm();
    }

    void OnRspSettlementInfoConfirm(typename V::SettlementInfoConfirmField *answer, typename V::RspInfoField *info, int,
                                    bool) override
    {
        const int state = ctpObject->m_state;
        const bool error = isErrorRspInfo(info);
        if (state == 1) {
            if (error)
                giveUpFromCallback(5, -1, info);
            else
                ctpObject->reqQrySettlementInfo();
            return;
        }
        LOCTraderCallbackBase *owner = ctpObject->m_traderCallback;
        if (!owner)
            return;
        if (error) {
            owner->onRspSettlementInfoConfirm(ctpObject, LOCSettlementInfoConfirm(), info->ErrorID, errorText(info));
            return;
        }
        if (state != 2)
            return;
        LOCSettlementInfoConfirm confirm;
        if (answer) {
            confirm.m_brokerID = text(answer->BrokerID);
            confirm.m_investorID = text(answer->InvestorID);
            confirm.m_confirmDate = text(answer->ConfirmDate);
            confirm.m_confirmTime = text(answer->ConfirmTime);
        }
        owner->onRspSettlementInfoConfirm(ctpObject, confirm, 0, QString());
    }

    void OnRspQrySettlementInfo(typename V::SettlementInfoField *answer, typename V::RspInfoField *info, int,
                                bool isLast) override
    {
        if (ctpObject->m_state == 1) {
            if (isErrorRspInfo(info)) {
                giveUpFromCallback(5, -1, info);
                return;
            }
            if (isLast)
                startLoginThread();
            return;
        }
        // The counters without statement delivery answer the owner's query with a failure once, so
        // it does not wait for ever.
        if (!V::fullCounter) {
            const bool error = isErrorRspInfo(info);
            if ((error || isLast) && ctpObject->m_state == 2)
                if (LOCTraderCallbackBase *owner = ctpObject->m_traderCallback)
                    owner->OnRspQrySettlementInfo(ctpObject, LOCSettlementInfo(), -1, QString());
            return;
        }
        if (ctpObject->m_state != 2)
            return;
        // A statement after the login: each piece decoded by itself and appended.
        if (isErrorRspInfo(info)) {
            querySettlementContent.clear(); // never prepended to the next statement
            if (LOCTraderCallbackBase *owner = ctpObject->m_traderCallback)
                owner->OnRspQrySettlementInfo(ctpObject, LOCSettlementInfo(), info->ErrorID, errorText(info));
            return;
        }
        if (answer)
            querySettlementContent += locctp::counterText(answer->Content, int(sizeof answer->Content));
        if (!isLast)
            return;
        // A last answer without a record hands over an empty statement; what was gathered before it
        // is dropped all the same, never prepended to the next statement.
        LOCSettlementInfo statement;
        if (answer) {
            statement.m_tradingDay = text(answer->TradingDay);
            statement.m_settlementID = answer->SettlementID;
            statement.m_brokerID = text(answer->BrokerID);
            statement.m_investorID = text(answer->InvestorID);
            statement.m_sequenceNo = answer->SequenceNo;
            statement.m_content = querySettlementContent;
        }
        querySettlementContent.clear();
        if (LOCTraderCallbackBase *owner = ctpObject->m_traderCallback)
            owner->OnRspQrySettlementInfo(ctpObject, statement, 0, QString());
    }

    void OnRspQryTradingAccount(typename V::TradingAccountField *answer, typename V::RspInfoField *info, int,
                                bool) override
    {
        LOCTraderCallbackBase *owner = ctpObject->m_traderCallback;
        if (isErrorRspInfo(info) || !answer) {
            LOG(ERROR) << QStringLiteral("查询资金账户失败");
            if (ctpObject->m_state == 1)
                answered();
            else if (owner)
                owner->onRspQryTradingAccount(ctpObject, LOCTradingAccountModel(), info ? info->ErrorID : -1,
                                              info ? errorText(info) : QStringLiteral("服务器端错误"));
            return;
        }
        const LOCTradingAccountModel account = fundsFrom(*answer);
        {
            QMutexLocker lock(&dataMutex);
            tradingAccount = account;
        }
        // The login's funds come before its order snapshot, whose numbers are then of this day.
        if (ctpObject->m_state == 1)
            ctpObject->customNumbers()->beginTradingDay(account.m_tradingDay);
        LOG(DEBUG) << QStringLiteral("接收到了查询资金账户应答");
        if (ctpObject->m_state == 1)
            answered();
        else if (owner)
            owner->onRspQryTradingAccount(ctpObject, account, 0, QString());
    }

    // The funds record as the account sees it; the fund includes the cash-in on the counters that
    // report it.
    static LOCTradingAccountModel fundsFrom(const typename V::TradingAccountField &r)
    {
        LOCTradingAccountModel a;
        a.m_accountID = text(r.AccountID);
        a.m_tradingDay = text(r.TradingDay);
        a.m_currencyID = text(r.CurrencyID);
        a.m_deposit = r.Deposit;
        a.m_withdraw = r.Withdraw;
        a.m_preBalance = r.PreBalance + r.Deposit - r.Withdraw;
        a.m_positionProfit = r.PositionProfit;
        a.m_closeProfit = r.CloseProfit;
        a.m_commission = r.Commission;
        a.m_fund = a.m_preBalance + r.CloseProfit + r.PositionProfit - r.Commission + (V::fundsWithCashIn ? r.CashIn : 0.0);
        a.m_currentMargin = r.CurrMargin;
        a.m_frozenMargin = r.FrozenMargin;
        a.m_frozenCash = r.FrozenCash;
        a.m_frozenCommission = r.FrozenCommission;
        a.m_available = r.Available;
        a.m_risk = a.m_fund > 0.0 ? r.CurrMargin / a.m_fund : 0.0;
        if (V::fundsWithCashIn)
            a.m_cashIn = r.CashIn;
        return a;
    }

    void OnRspQryInstrumentMarginRate(typename V::InstrumentMarginRateField *answer, typename V::RspInfoField *info,
                                      int, bool) override
    {
        LOCTraderCallbackBase *owner = ctpObject->m_traderCallback;
        if (isErrorRspInfo(info) || !answer) {
            LOG(ERROR) << QStringLiteral("查询保证金率失败");
            if (ctpObject->m_state == 1)
                LOG(ERROR) << QStringLiteral("在尚在登录时收到了查询保证金率失败的消息");
            else if (owner)
                owner->onRspQryInstrumentMarginRate(ctpObject, LOCInstrumentMarginRateModel(),
                                                    info ? info->ErrorID : -1,
                                                    info ? errorText(info) : QStringLiteral("服务器端错误"));
            return;
        }
        LOCInstrumentMarginRateModel rate;
        rate.m_instrumentID = text(answer->InstrumentID);
        if (answer->InvestorRange >= '1' && answer->InvestorRange <= '3')
            rate.m_investorRange = decltype(rate.m_investorRange)(answer->InvestorRange);
        rate.m_brokerID = text(answer->BrokerID);
        rate.m_investorID = text(answer->InvestorID);
        if (validHedge(answer->HedgeFlag))
            rate.m_hedgeType = LOCTradeHedgeType(answer->HedgeFlag);
        rate.m_longMarginRatioByMoney = answer->LongMarginRatioByMoney;
        rate.m_longMarginRatioByVolume = answer->LongMarginRatioByVolume;
        rate.m_shortMarginRatioByMoney = answer->ShortMarginRatioByMoney;
        rate.m_shortMarginRatioByVolume = answer->ShortMarginRatioByVolume;
        rate.m_isRelative = answer->IsRelative != 0;
        LOG(DEBUG) << QStringLiteral("接收到了查询保证金率的应答");
        if (ctpObject->m_state == 1)
            LOG(ERROR) << QStringLiteral("在尚在登录时收到了查询保证金率的消息");
        else if (owner)
            owner->onRspQryInstrumentMarginRate(ctpObject, rate, 0, QString());
    }

    void OnRspQryInstrumentCommissionRate(typename V::InstrumentCommissionRateField *answer,
                                          typename V::RspInfoField *info, int, bool) override
    {
        if (!V::fullCounter)
            return;
        LOCTraderCallbackBase *owner = ctpObject->m_traderCallback;
        if (isErrorRspInfo(info) || !answer) {
            LOG(ERROR) << QStringLiteral("查询手续费率失败");
            if (ctpObject->m_state == 1)
                LOG(ERROR) << QStringLiteral("在尚在登录时收到了查询手续费率失败的消息");
            else if (owner)
                owner->OnRspQryInstrumentCommissionRate(ctpObject, LOCInstrumentCommissionRateModel(),
                                                        info ? info->ErrorID : -1,
                                                        info ? errorText(info) : QStringLiteral("服务器端错误"));
            return;
        }
        LOCInstrumentCommissionRateModel rate;
        rate.m_instrumentID = text(answer->InstrumentID);
        if (answer->InvestorRange >= '1' && answer->InvestorRange <= '3')
            rate.m_investorRange = decltype(rate.m_investorRange)(answer->InvestorRange);
        rate.m_brokerID = text(answer->BrokerID);
        rate.m_investorID = text(answer->InvestorID);
        rate.m_exchangeID = text(answer->ExchangeID);
        rate.m_investUnitID = text(answer->InvestUnitID);
        rate.m_openRatioByMoney = answer->OpenRatioByMoney;
        rate.m_openRatioByVolume = answer->OpenRatioByVolume;
        rate.m_closeRatioByMoney = answer->CloseRatioByMoney;
        rate.m_closeRatioByVolume = answer->CloseRatioByVolume;
        rate.m_closeTodayRatioByMoney = answer->CloseTodayRatioByMoney;
        rate.m_closeTodayRatioByVolume = answer->CloseTodayRatioByVolume;
        LOG(DEBUG) << QStringLiteral("接收到了查询手续费率的应答");
        if (ctpObject->m_state == 1)
            LOG(ERROR) << QStringLiteral("在尚在登录时收到了查询手续费率的消息");
        else if (owner)
            owner->OnRspQryInstrumentCommissionRate(ctpObject, rate, 0, QString());
    }

    void OnRspQryInstrument(typename V::InstrumentField *answer, typename V::RspInfoField *info, int, bool) override
    {
        if (isErrorRspInfo(info)) {
            LOG(ERROR) << QStringLiteral("查询合约结果失败");
            return;
        }
        if (!answer)
            return;
        LOG(DEBUG) << QStringLiteral("查询合约结果成功.%1 %2 %3 %4 %5 ")
                          .arg(text(answer->ExchangeID), text(answer->InstrumentID))
                          .arg(answer->VolumeMultiple)
                          .arg(text(answer->EndDelivDate), QString());
    }

    void OnRspQryInvestorPosition(typename V::InvestorPositionField *answer, typename V::RspInfoField *info, int,
                                  bool isLast) override
    {
        LOCTraderCallbackBase *owner = ctpObject->m_traderCallback;
        if (isErrorRspInfo(info)) {
            positionQuerySucceeded = false;
            if (ctpObject->m_state == 1)
                answered();
            else if (owner)
                owner->onRspQryInvestorPosition(ctpObject, {}, info->ErrorID, errorText(info));
            return;
        }
        if (answer && answer->InstrumentID[0] != '\0') {
            positionFieldList.append(*answer);
            positionQuerySucceeded = false;
        }
        if (!isLast)
            return;
        positionQuerySucceeded = true;
        const QList<LOCInvestorPositionModel> result = mergePositions(positionFieldList);
        positionFieldList.clear();
        if (ctpObject->m_state == 1) {
            {
                QMutexLocker lock(&dataMutex);
                positionList = result;
                loginAnswers = 1;
            }
            answered();
            return;
        }
        QList<LOCInvestorPositionModel> held;
        {
            QMutexLocker lock(&dataMutex);
            for (const LOCInvestorPositionModel &p : result) {
                const int index = getPositionIndex(p.m_directionType, p.m_instrumentID);
                if (index < 0)
                    LOG(ERROR) << QStringLiteral("查询到了原来没有的持仓：%1").arg(p.m_instrumentID);
                else
                    positionList[index].m_margin = p.m_margin;
            }
            held = positionList;
        }
        if (owner)
            owner->onRspQryInvestorPosition(ctpObject, V::ownerGetsPositionAnswer ? result : held, 0, QString());
    }

    // The counter's raw rows merged per instrument and direction and valued with the instrument's
    // multiple (all in double: a 32-bit volume times multiple overflows).
    static QList<LOCInvestorPositionModel> mergePositions(const QList<typename V::InvestorPositionField> &rows)
    {
        QList<LOCPositionGroupT<V>> groups;
        for (const auto &row : rows) {
            const QString id = text(row.InstrumentID);
            bool placed = false;
            for (auto &g : groups) {
                if (g.m_instrumentID == id && g.m_posiDirection == row.PosiDirection) {
                    g.m_records.append(row);
                    placed = true;
                    break;
                }
            }
            if (!placed) {
                LOCPositionGroupT<V> g;
                g.m_instrumentID = id;
                g.m_posiDirection = row.PosiDirection;
                g.m_hedgeFlag = row.HedgeFlag;
                g.m_records.append(row);
                groups.append(g);
            }
        }
        QList<LOCInvestorPositionModel> result;
        MRVQuoteInstrumentManager *instruments = MRVQuoteInstrumentManager::getInstance();
        for (const auto &g : groups) {
            bool found = false;
            const MRVInstrumentModel model = instruments->getInstrumentModel(g.m_instrumentID, &found);
            // A holding of an instrument the quote list lacks is still held: its volumes are kept and
            // its prices, which need the multiple, are marked unknown.
            const double multiple = found ? double(model.m_volumeMultiple) : 0.0;
            if (multiple <= 0.0)
                LOG(ERROR) << QStringLiteral("无法获取合约%1的乘数，持仓价格未知").arg(g.m_instrumentID);
            int total = 0;
            int today = 0;
            double openCost = 0, cost = 0, margin = 0, commission = 0, closeProfit = 0, positionProfit = 0;
            for (const auto &r : g.m_records) {
                total += r.Position;
                today += r.TodayPosition;
                openCost += r.OpenCost;
                cost += r.PositionCost;
                margin += r.UseMargin;
                commission += r.Commission;
                closeProfit += r.CloseProfit;
                positionProfit += r.PositionProfit;
            }
            if (total <= 0)
                continue;
            LOCInvestorPositionModel p;
            p.m_instrumentID = g.m_instrumentID;
            p.m_directionType = g.m_posiDirection == '3' ? LOC_D_Sell : LOC_D_Buy;
            if (validHedge(g.m_hedgeFlag))
                p.m_hedgeType = LOCTradeHedgeType(g.m_hedgeFlag);
            const int yesterday = total - today;
            p.m_position = total;
            p.m_tdPosition = today;
            p.m_ydPosition = yesterday;
            p.m_openCost = openCost;
            p.m_positionCost = cost;
            p.m_margin = margin;
            p.m_commission = commission;
            p.m_closeProfit = closeProfit;
            p.m_positionProfit = positionProfit;
            if (multiple <= 0.0) {
                p.m_price = p.m_tdPrice = p.m_ydPrice = unknownPrice();
                result.append(p);
                continue;
            }
            p.m_price = openCost / (double(total) * multiple);
            if (today >= 1 && yesterday == 0) {
                p.m_tdPrice = cost / today / multiple;
            } else if (today == 0 && yesterday >= 1) {
                p.m_ydPrice = cost / yesterday / multiple;
            } else if (today >= 1 && yesterday >= 1) {
                double settlement = 0.0;
                for (const auto &r : rows) {
                    if (text(r.InstrumentID) == g.m_instrumentID && r.Position - r.TodayPosition > 0) {
                        settlement = r.PreSettlementPrice;
                        break;
                    }
                }
                p.m_ydPrice = settlement;
                p.m_tdPrice = (cost - settlement * yesterday * multiple) / today / multiple;
            }
            result.append(p);
        }
        return result;
    }

    int getPositionIndex(LOCTradeDirectionType direction, const QString &instrumentID)
    {
        QMutexLocker lock(&dataMutex);
        return positionIndex(direction, instrumentID);
    }
    int positionIndex(LOCTradeDirectionType direction, const QString &instrumentID) const // under dataMutex
    {
        for (int i = 0; i < positionList.size(); ++i)
            if (positionList.at(i).m_directionType == direction && positionList.at(i).m_instrumentID == instrumentID)
                return i;
        return -1;
    }

    // "session|front|reference", built in one step (a return makes one per record).
    static QString orderKey(int session, int front, const char *orderRef, int width)
    {
        char key[64];
        int n = std::snprintf(key, sizeof key, "%d|%d|", session, front);
        const int refLength = int(::strnlen(orderRef, std::size_t(std::min(width, int(sizeof key) - n))));
        std::memcpy(key + n, orderRef, std::size_t(refLength));
        n += refLength;
        return QString::fromUtf8(key, n);
    }

    // Repeating fields through their caches (callback thread only).
    QString statusText(const char *field, int width) const
    {
        return statusTexts.get(field, width, &locctp::counterText);
    }
    QString instrumentText(const char *field, int width) const
    {
        return instrumentTexts.get(field, width, &locctp::fieldText);
    }
    QString dayText(const char *field, int width) const { return dayTexts.get(field, width, &locctp::fieldText); }

    static QString clockTime() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }

    static LOCTradeOffsetType offsetOf(char c)
    {
        return c >= '0' && c <= '6' ? LOCTradeOffsetType(c) : LOC_OF_LocalForceClose;
    }
    static LOCTradeHedgeType hedgeOf(char c) { return validHedge(c) ? LOCTradeHedgeType(c) : LOC_HF_MarketMaker; }

    LOCOrderModel orderFrom(const typename V::OrderField &r) const
    {
        LOCOrderModel o;
        o.m_orderID = orderKey(r.SessionID, r.FrontID, r.OrderRef, int(sizeof r.OrderRef));
        o.m_instrumentID = instrumentText(r.InstrumentID, int(sizeof r.InstrumentID));
        o.m_directionType = r.Direction == '0' ? LOC_D_Buy : LOC_D_Sell;
        o.m_offsetType = offsetOf(r.CombOffsetFlag[0]);
        o.m_price = r.LimitPrice;
        o.m_insertTime = text(r.InsertTime);
        if (o.m_insertTime.isEmpty())
            o.m_insertTime = clockTime();
        o.m_volume = r.VolumeTotalOriginal;
        o.m_volumeLeft = r.VolumeTotal;
        o.m_unfilledVolume = r.VolumeTotal;
        o.m_hedgeType = hedgeOf(r.CombHedgeFlag[0]);
        o.m_statusMessage = statusText(r.StatusMsg, int(sizeof r.StatusMsg));
        o.m_isLocal = r.SessionID == sessionID;
        o.m_custom = ctpObject->customNumber(r.SessionID, r.FrontID, text(r.OrderRef));
        o.m_sysID = text(r.OrderSysID);
        return o;
    }

    static LOCOrderStatusType snapshotStatus(const typename V::OrderField &r)
    {
        if (r.OrderSubmitStatus == '4')
            return LOC_OST_Rejected;
        if (r.OrderStatus == '5')
            return LOC_OST_Canceled;
        if (V::touchedStatus && r.OrderStatus == 'c')
            return LOC_OST_Triggered;
        if (r.VolumeTotal == 0)
            return LOC_OST_AllTraded;
        if (r.VolumeTotal == r.VolumeTotalOriginal)
            return LOC_OST_NoTrade;
        return LOC_OST_PartTraded;
    }

    // The exchange field, compared without case.
    template <std::size_t N>
    static int exchangeType(const char (&exchange)[N])
    {
        const auto is = [&exchange](const char *name) {
            const std::size_t length = std::strlen(name);
            return ::strnlen(exchange, N) == length && ::strncasecmp(exchange, name, length) == 0;
        };
        if (is("SHFE"))
            return 0;
        if (is("CZCE"))
            return 2;
        if (is("CFFEX"))
            return 3;
        if (is("INE"))
            return 4;
        return 1;
    }

    // withSysID false leaves the order number to the caller, which may share the order's.
    LOCTradeModel tradeFrom(const typename V::TradeField &r, bool withSysID = true) const
    {
        LOCTradeModel t;
        t.m_tradeID = text(r.TradeID);
        t.m_instrumentID = instrumentText(r.InstrumentID, int(sizeof r.InstrumentID));
        t.m_exchangeType = exchangeType(r.ExchangeID);
        t.m_directionType = r.Direction == '0' ? LOC_D_Buy : LOC_D_Sell;
        t.m_offsetType = offsetOf(r.OffsetFlag);
        t.m_hedgeType = hedgeOf(r.HedgeFlag);
        t.m_price = r.Price;
        t.m_volume = r.Volume;
        t.m_tradeTime = dayText(r.TradeTime, int(sizeof r.TradeTime));
        t.m_tradeDay = dayText(r.TradingDay, int(sizeof r.TradingDay));
        if (withSysID)
            t.m_sysID = text(r.OrderSysID);
        return t;
    }

    // Whether a plain ASCII field reads as a decoded text, without decoding it.
    template <std::size_t N>
    static bool sameText(const QString &decoded, const char (&field)[N])
    {
        const int length = int(::strnlen(field, N));
        if (decoded.size() != length)
            return false;
        for (int i = 0; i < length; ++i)
            if (static_cast<unsigned char>(field[i]) >= 0x80)
                return false;
        return decoded == QLatin1String(field, length);
    }

    // Trades and orders are identified by exchange and number: numbers are unique per exchange only.
    // The same key from the record's two fields, built in one step.
    template <std::size_t E, std::size_t I>
    static QString sysKey(const char (&exchange)[E], const char (&id)[I])
    {
        char key[E + I + 1];
        const std::size_t e = ::strnlen(exchange, E);
        const std::size_t i = ::strnlen(id, I);
        std::memcpy(key, exchange, e);
        key[e] = '|';
        std::memcpy(key + e + 1, id, i);
        return QString::fromUtf8(key, int(e + 1 + i));
    }

    // Latest first within a trading day whose night session starts in the evening.
    static bool laterTime(const QString &a, const QString &b)
    {
        const QString x = a.trimmed();
        const QString y = b.trimmed();
        if (x == y)
            return false;
        const QStringList p = x.split(QLatin1Char(':'));
        const QStringList q = y.split(QLatin1Char(':'));
        if (p.size() != q.size())
            return p.size() > q.size();
        for (int i = 0; i < 3 && i < p.size(); ++i) {
            int u = p.at(i).toInt();
            int v = q.at(i).toInt();
            if (i == 0) {
                u += u < 20 ? 24 : 0;
                v += v < 20 ? 24 : 0;
            }
            if (u != v)
                return u > v;
        }
        return false;
    }

    void OnRspQryOrder(typename V::OrderField *answer, typename V::RspInfoField *info, int, bool isLast) override
    {
        LOCTraderCallbackBase *owner = ctpObject->m_traderCallback;
        if (isErrorRspInfo(info)) {
            orderQuerySucceeded = false;
            if (ctpObject->m_state == 1)
                answered();
            else if (owner)
                owner->onRspQryOrder(ctpObject, {}, info->ErrorID, errorText(info));
            return;
        }
        orderQuerySucceeded = false;
        if (answer)
            orderFieldList.append(*answer);
        if (!isLast)
            return;
        orderQuerySucceeded = true;
        QList<LOCOrderModel> orders;
        // Exchange and number to order key: the trade snapshot finds its orders by both, as the
        // returns do, since a number is unique on its exchange only.
        QHash<QString, QString> numbers;
        for (const auto &r : orderFieldList) {
            if (r.InstrumentID[0] == '\0')
                continue;
            LOCOrderModel o = orderFrom(r);
            o.m_orderStatus = snapshotStatus(r);
            o.m_sequence = orders.size() + 1;
            if (r.OrderSysID[0] != '\0')
                numbers.insert(sysKey(r.ExchangeID, r.OrderSysID), o.m_orderID);
            orders.append(o);
        }
        std::stable_sort(orders.begin(), orders.end(),
                         [](const LOCOrderModel &a, const LOCOrderModel &b) { return laterTime(a.m_insertTime, b.m_insertTime); });
        orderFieldList.clear();
        QList<LOCOrderModel> copy;
        {
            QMutexLocker lock(&dataMutex);
            orderList = orders;
            snapshotOrderKeys = numbers;
            orderIndexes.clear();
            ++orderIndexGeneration;
            copy = orderList;
            if (ctpObject->m_state == 1)
                loginAnswers = 2;
        }
        if (ctpObject->m_state == 1)
            answered();
        else if (owner)
            owner->onRspQryOrder(ctpObject, copy, 0, QString());
    }

    void OnRspQryTrade(typename V::TradeField *answer, typename V::RspInfoField *info, int, bool isLast) override
    {
        LOCTraderCallbackBase *owner = ctpObject->m_traderCallback;
        if (isErrorRspInfo(info)) {
            tradeQuerySucceeded = false;
            if (ctpObject->m_state == 1)
                answered();
            else if (owner)
                owner->onRspQryTrade(ctpObject, {}, info->ErrorID, errorText(info));
            return;
        }
        tradeQuerySucceeded = false;
        if (answer && answer->InstrumentID[0] != '\0')
            tradeFieldList.append(*answer);
        if (!isLast)
            return;
        tradeQuerySucceeded = true;
        std::stable_sort(tradeFieldList.begin(), tradeFieldList.end(),
                         [](const typename V::TradeField &a, const typename V::TradeField &b) {
                             return laterTime(text(a.TradeTime), text(b.TradeTime));
                         });
        QList<LOCTradeModel> copy;
        {
            QMutexLocker lock(&dataMutex);
            tradeMap.clear();
            tradeIDs.clear();
            snapshotOrphans.clear();
            // The day's fills give their orders' average prices, so later fills average on; a
            // spread's fills are its legs', kept per leg as a live fill keeps them.
            QHash<QString, QPair<double, int>> filled;
            for (LOCOrderModel &o : orderList) {
                o.m_legAmount[0] = o.m_legAmount[1] = 0.0;
                o.m_legVolume[0] = o.m_legVolume[1] = 0;
            }
            for (const auto &r : tradeFieldList) {
                LOCTradeModel t = tradeFrom(r);
                t.m_sequence = tradeMap.size();
                t.m_orderID = snapshotOrderKeys.value(sysKey(r.ExchangeID, r.OrderSysID));
                if (t.m_orderID.isEmpty()) {
                    LOG(ERROR) << QStringLiteral("未能找到%1对应的order").arg(t.m_sysID);
                    // An order placed by another session during the login may come in a kept return.
                    if (ctpObject->m_state == 1)
                        snapshotOrphans[sysKey(r.ExchangeID, r.OrderSysID)].append(t.m_tradeID);
                }
                if (!t.m_orderID.isEmpty()) {
                    const int at = orderIndex(t.m_orderID);
                    const int leg = at >= 0 ? legOf(orderList.at(at).m_instrumentID, t.m_instrumentID) : -1;
                    if (leg >= 0) {
                        addLegTrade(orderList[at], leg, t.m_price, t.m_volume);
                    } else {
                        QPair<double, int> &f = filled[t.m_orderID];
                        f.first += t.m_price * t.m_volume;
                        f.second += t.m_volume;
                    }
                }
                tradeIDs.insert(RecordKey::of(r.ExchangeID, r.TradeID));
                tradeMap.append(t);
            }
            for (LOCOrderModel &o : orderList) {
                const auto f = filled.constFind(o.m_orderID);
                if (f != filled.constEnd() && f->second > 0)
                    o.m_averagePrice = f->first / f->second;
            }
            copy = tradeMap;
            if (ctpObject->m_state == 1)
                loginAnswers = 3;
        }
        tradeFieldList.clear();
        if (ctpObject->m_state == 1)
            answered();
        else if (owner)
            owner->onRspQryTrade(ctpObject, copy, 0, QString());
    }

    void OnRtnOrder(typename V::OrderField *record) override
    {
        if (!record || record->InstrumentID[0] == '\0') {
            LOG(ERROR) << QStringLiteral("收到的OrderField为nullptr或者对应的合约ID为空");
            return;
        }
        const typename V::OrderField r = *record;
        if (ctpObject->m_state == 1 && keepLoginReturn(&r, nullptr))
            return;
        const int state = ctpObject->m_state;
        LOCTraderCallbackBase *owner = ctpObject->m_traderCallback;
        LOCOrderModel order;
        QList<typename V::TradeField> released;
        const OrderReturn kind = applyOrderReturn(r, order, released);
        if (owner) {
            if (kind == New && state != 2)
                LOG(ERROR) << QStringLiteral("在未登录状态时进入了onRtnOrder处理，当前状态为:%1").arg(state);
            else if (kind == New)
                owner->onRtnOrder(ctpObject, std::move(order), 1);
            else if (kind == Changed)
                owner->onRtnOrder(ctpObject, std::move(order), 0);
            else if (state != 2)
                LOG(ERROR) << QStringLiteral("在未登录状态时进入了onRtnOrder处理，当前状态为:%1").arg(state);
            else if (kind == Rejected)
                owner->onRtnErrOrder(ctpObject, order, LOC_REO_InsertRejectedByExchange, -1, order.m_statusMessage);
            else
                owner->onRtnOrderCancel(ctpObject, order);
        }
        for (auto &trade : released)
            OnRtnTrade(&trade);
    }

    enum OrderReturn { New, Cancelled, Rejected, Changed };

    // An order return's change of orderList; the order as it now is, and the fills held for its
    // exchange number, which it releases.
    OrderReturn applyOrderReturn(const typename V::OrderField &r, LOCOrderModel &order,
                                 QList<typename V::TradeField> &released)
    {
        const QString key = orderKey(r.SessionID, r.FrontID, r.OrderRef, int(sizeof r.OrderRef));
        OrderReturn kind = Changed;
        QMutexLocker lock(&dataMutex);
        int index = orderIndex(key);
        if (index < 0) {
            order = orderFrom(r);
            // A first return that already shows the order finished is recorded as it is.
            order.m_orderStatus = snapshotStatus(r);
            order.m_unfilledVolume = r.VolumeTotalOriginal; // the fills lower it as they come
            order.m_sequence = orderList.size() + 1;
            addOrder(order, true);
            index = 0;
            kind = New;
        }
        // Updated where it lies (a copy for the owner at the end).
        LOCOrderModel &held = orderList[index];
        if (kind != New) {
            if (r.OrderStatus == 'c') // every variant's returns; the snapshot's reading differs
                held.m_orderStatus = LOC_OST_Triggered;
            if (r.InsertTime[0] == '\0' || !sameText(held.m_insertTime, r.InsertTime)) { // decoded when changed
                held.m_insertTime = text(r.InsertTime);
                if (held.m_insertTime.isEmpty())
                    held.m_insertTime = clockTime();
            }
            if (r.OrderStatus == '5') {
                held.m_orderStatus = LOC_OST_Canceled; // an exchange rejection too: only the owner call differs
                held.m_statusMessage = statusText(r.StatusMsg, int(sizeof r.StatusMsg));
                held.m_updateTime = text(r.CancelTime);
                if (held.m_updateTime.isEmpty())
                    held.m_updateTime = clockTime();
                kind = r.OrderSubmitStatus == '4' ? Rejected : Cancelled;
            } else {
                held.m_tradeVolume = r.VolumeTraded;
                held.m_volumeLeft = r.VolumeTotal;
                held.m_statusMessage = statusText(r.StatusMsg, int(sizeof r.StatusMsg));
            }
        }
        // The exchange's number is stored before the owner hears of the order.
        if (r.OrderSysID[0] != '\0') {
            if (!sameText(held.m_sysID, r.OrderSysID))
                held.m_sysID = text(r.OrderSysID);
            const auto link = sysOrders.insert(RecordKey::of(r.ExchangeID, r.OrderSysID));
            if (link.second) {
                link.first->key = held.m_orderID; // shared, so a trade return finds it by identity
                if (!dicSysidPendingTrades.isEmpty())
                    released = dicSysidPendingTrades.take(sysKey(r.ExchangeID, r.OrderSysID));
            } else if (logLevelOn(el::Level::Debug)) {
                LOG(DEBUG) << QStringLiteral("在dicSysidSfrId中已经出现了orderSysID:%1").arg(held.m_sysID);
            }
        }
        order = held;
        return kind;
    }

    void OnRtnTrade(typename V::TradeField *record) override
    {
        if (!record)
            return;
        const typename V::TradeField r = *record;
        if (ctpObject->m_state == 1 && keepLoginReturn(nullptr, &r))
            return;
        if (r.InstrumentID[0] == '\0') {
            LOG(ERROR) << QStringLiteral("收到了instrumentID为空的成交数据，退出本次处理");
            return;
        }
        LOCTraderCallbackBase *owner = ctpObject->m_traderCallback;
        LOCTradeModel trade;
        LOCOrderModel order;
        LOCInvestorPositionModel position;
        int positionUpdate = 0; // 0: no position change reaches the owner
        if (!applyTrade(r, FillAll, trade, order, position, positionUpdate) || !owner)
            return;
        if (positionUpdate > 0)
            owner->onRtnPosition(ctpObject, std::move(position), positionUpdate);
        owner->onRtnOrder(ctpObject, std::move(order), 0); // an empty record when the order is not held
        owner->onRtnTrade(ctpObject, std::move(trade));
    }

    // What a fill changes: the trade list, its order and the position. A live fill changes all
    // three; one kept during the login only what the snapshots answered before it lack.
    enum FillPart { FillPosition = 1, FillOrder = 2, FillTrade = 4, FillAll = 7 };

    // The fill's changes under dataMutex; false when it goes no further (held until its order's
    // number is known, or counted already).
    bool applyTrade(const typename V::TradeField &r, int parts, LOCTradeModel &trade, LOCOrderModel &order,
                    LOCInvestorPositionModel &position, int &positionUpdate)
    {
        QMutexLocker lock(&dataMutex);
        trade = tradeFrom(r, false);
        int orderAt = -1;
        if (parts & FillTrade) {
            OrderLink *link = sysOrders.find(RecordKey::of(r.ExchangeID, r.OrderSysID));
            if (logLevelOn(el::Level::Debug))
                LOG(DEBUG) << QStringLiteral("onRtonTrade中获取的orderID为%1").arg(link ? link->key : QString());
            if (!link) {
                dicSysidPendingTrades[sysKey(r.ExchangeID, r.OrderSysID)].append(r);
                return false;
            }
            if (!tradeIDs.insert(RecordKey::of(r.ExchangeID, r.TradeID)).second) {
                LOG(ERROR) << QStringLiteral("在tradeMap中已经存在tradeID为%1的成交记录").arg(trade.m_tradeID);
                return false;
            }
            orderAt = linkedOrder(*link);
            if (orderAt < 0)
                LOG(ERROR) << QStringLiteral("未能取得orderID为%1对应的LOCOrderModel").arg(link->key);
        } else if (parts & FillOrder) {
            OrderLink *link = sysOrders.find(RecordKey::of(r.ExchangeID, r.OrderSysID));
            orderAt = link ? linkedOrder(*link) : orderIndex(snapshotOrderKeys.value(sysKey(r.ExchangeID, r.OrderSysID)));
        }
        const double price = trade.m_price;
        const double volume = trade.m_volume;
        if (orderAt >= 0) {
            // Updated where it lies, then copied for the owner.
            LOCOrderModel &held = orderList[orderAt];
            trade.m_orderID = held.m_orderID;
            trade.m_sysID = sameText(held.m_sysID, r.OrderSysID) ? held.m_sysID : text(r.OrderSysID);
            held.m_updateTime = trade.m_tradeTime;
            // A spread trades as its legs: its price is leg 1's less leg 2's, its lots are leg 1's.
            const int leg = legOf(held.m_instrumentID, trade.m_instrumentID);
            const int lots = leg == 1 ? 0 : trade.m_volume;
            if (parts & FillTrade) { // the trade snapshot's fills are in the order's average already
                if (leg >= 0) {
                    addLegTrade(held, leg, price, trade.m_volume);
                } else {
                    const double filled = double(held.m_volume) - double(held.m_unfilledVolume);
                    held.m_averagePrice = (held.m_averagePrice * filled + price * volume) / (filled + volume);
                }
            }
            // A fill in the trade snapshot may be in the order snapshot too: never below what the
            // order's last return leaves.
            held.m_unfilledVolume = (parts & FillTrade) ? held.m_unfilledVolume - lots
                                                        : qMax(held.m_volumeLeft, held.m_unfilledVolume - lots);
            setFilledStatus(held);
            order = held;
        } else {
            trade.m_sysID = text(r.OrderSysID);
        }
        if (parts & FillTrade) {
            trade.m_sequence = tradeMap.size() + 1;
            tradeMap.prepend(trade);
        }
        positionUpdate = applyFill(trade, position);
        return true;
    }

    // A filled order's status from the counter's volumes, as a fill sets it.
    static void setFilledStatus(LOCOrderModel &order)
    {
        static const QString allTraded = QStringLiteral("全部成交");
        static const QString partTraded = QStringLiteral("部分成交");
        if (order.m_volumeLeft == 0) {
            order.m_orderStatus = LOC_OST_AllTraded;
            order.m_statusMessage = allTraded;
        } else {
            order.m_orderStatus = LOC_OST_PartTraded;
            order.m_statusMessage = partTraded;
        }
    }

    // Which leg of the order's spread a trade is in (0 or 1); -1 when the order is no spread or the
    // trade is in the order's own instrument.
    static int legOf(const QString &orderInstrument, const QString &tradeInstrument)
    {
        QString leg1, leg2;
        if (tradeInstrument == orderInstrument
            || !MRVQuoteInstrumentManager::combinationLegs(orderInstrument, &leg1, &leg2))
            return -1;
        return tradeInstrument == leg1 ? 0 : tradeInstrument == leg2 ? 1 : -1;
    }

    // One trade of a spread order's leg: the spread's average is leg 1's average less leg 2's once
    // both legs have traded.
    static void addLegTrade(LOCOrderModel &order, int leg, double price, int volume)
    {
        order.m_legAmount[leg] += price * volume;
        order.m_legVolume[leg] += volume;
        if (order.m_legVolume[0] > 0 && order.m_legVolume[1] > 0)
            order.m_averagePrice = order.m_legAmount[0] / order.m_legVolume[0] - order.m_legAmount[1] / order.m_legVolume[1];
    }

    // A price nobody can know: the multiple behind it is missing. Shown as none, never valued.
    static double unknownPrice() { return std::numeric_limits<double>::quiet_NaN(); }

    // The held position after a fill, under dataMutex; returns the update type for the owner (1 new,
    // 2 changed, 3 closed) or 0 when the position could not be updated (a close of nothing held;
    // logged, the fill still reaches the owner as order and trade).
    int applyFill(const LOCTradeModel &trade, LOCInvestorPositionModel &position)
    {
        const int volumeMultiple = MRVQuoteInstrumentManager::getInstance()->volumeMultiple(trade.m_instrumentID);
        // Without a multiple the holding is still held: its volumes move as the counter's do, its
        // money stays as last reported (a multiple of 0 adds nothing) and its prices are unknown.
        const bool priced = volumeMultiple > 0;
        if (!priced)
            LOG(ERROR) << QStringLiteral("无法获取合约%1的基本信息，持仓价格未知").arg(trade.m_instrumentID);
        const auto markPrices = [priced](LOCInvestorPositionModel &held) {
            if (!priced)
                held.m_price = held.m_tdPrice = held.m_ydPrice = unknownPrice();
        };
        const double multiple = priced ? volumeMultiple : 0;
        const double price = trade.m_price;
        const int volume = trade.m_volume;
        if (trade.m_offsetType == LOC_OF_Open) {
            int index = positionIndex(trade.m_directionType, trade.m_instrumentID);
            const int update = index >= 0 ? 2 : 1;
            if (index < 0) {
                positionList.append(LOCInvestorPositionModel());
                index = positionList.size() - 1;
            }
            LOCInvestorPositionModel &held = positionList[index]; // updated where it lies
            held.m_instrumentID = trade.m_instrumentID;
            held.m_directionType = trade.m_directionType;
            held.m_hedgeType = trade.m_hedgeType;
            held.m_price = (held.m_price * held.m_position + price * volume) / (held.m_position + volume);
            held.m_tdPrice = (held.m_tdPrice * held.m_tdPosition + price * volume) / (held.m_tdPosition + volume);
            held.m_tdPosition += volume;
            held.m_position += volume;
            held.m_openCost += volume * price * multiple;
            held.m_positionCost += volume * price * multiple;
            markPrices(held);
            position = held;
            return update;
        }
        const LOCTradeDirectionType closed = trade.m_directionType == LOC_D_Sell ? LOC_D_Buy : LOC_D_Sell;
        const int index = positionIndex(closed, trade.m_instrumentID);
        if (index < 0) {
            LOG(ERROR) << QStringLiteral("无法获取合约:%1-%2").arg(trade.m_instrumentID).arg(int(closed));
            return 0;
        }
        LOCInvestorPositionModel &held = positionList[index];
        // An unpriced holding's money is not moved: its prices are not numbers.
        const auto cost = [multiple](int lots, double lotPrice) {
            return multiple > 0.0 ? lots * lotPrice * multiple : 0.0;
        };
        // Today's lots cost their own average (their position price); the older lots the rest of
        // the open cost.
        const double todayOpen = held.m_tdPrice * multiple;
        const double olderOpen = held.m_ydPosition > 0
            ? (held.m_openCost - held.m_tdPosition * todayOpen) / held.m_ydPosition
            : held.m_price * multiple;
        if (trade.m_offsetType == LOC_OF_CloseToday) {
            held.m_openCost -= keepsLotsByDate(trade) ? cost(volume, held.m_tdPrice) : cost(volume, held.m_price);
            held.m_positionCost -= cost(volume, held.m_tdPrice);
            held.m_tdPosition -= volume;
            if (held.m_tdPosition < 0) {
                LOG(ERROR) << QStringLiteral("平今数量超过了今仓:%1").arg(trade.m_instrumentID);
                held.m_tdPosition = 0;
            }
        } else if (keepsLotsByDate(trade)) {
            // A plain close or a close-yesterday: the exchange takes older lots only.
            held.m_ydPosition -= volume;
            held.m_positionCost -= cost(volume, held.m_ydPrice);
            held.m_openCost -= priced ? volume * olderOpen : 0.0;
            if (held.m_ydPosition < 0) {
                LOG(ERROR) << QStringLiteral("平仓数量超过了昨仓:%1").arg(trade.m_instrumentID);
                held.m_ydPosition = 0;
            }
        } else {
            // No date split at the exchange: today's lots go first, every lot at the whole average,
            // as the counter books one row.
            const int todayPart = qMin(held.m_tdPosition, volume);
            if (held.m_tdPosition > 0) {
                held.m_tdPosition -= todayPart;
                held.m_positionCost -= cost(todayPart, held.m_tdPrice);
                held.m_openCost -= cost(todayPart, held.m_price);
            }
            const int yesterdayPart = volume - qMax(todayPart, 0);
            if (yesterdayPart > 0) {
                held.m_ydPosition -= yesterdayPart;
                held.m_positionCost -= cost(yesterdayPart, held.m_ydPrice);
                held.m_openCost -= cost(yesterdayPart, held.m_price);
            }
        }
        held.m_position -= volume;
        if (held.m_position <= 0) {
            position = positionList.takeAt(index);
            return 3;
        }
        if (priced)
            held.m_price = held.m_openCost / (held.m_position * multiple); // the lots left
        markPrices(held);
        position = held;
        return 2;
    }

    // SHFE and INE keep today's lots apart from older ones and close them by the offset alone.
    static bool keepsLotsByDate(const LOCTradeModel &trade)
    {
        return trade.m_exchangeType == 0 || trade.m_exchangeType == 4;
    }

    void OnRspOrderInsert(typename V::InputOrderField *record, typename V::RspInfoField *info, int, bool) override
    {
        insertRefused(record, info, LOC_REO_InsertRejectedByCounter, QStringLiteral("OnRspOrderInsert"));
    }

    void OnErrRtnOrderInsert(typename V::InputOrderField *record, typename V::RspInfoField *info) override
    {
        insertRefused(record, info, LOC_REO_InsertErrorReturn, QStringLiteral("OnErrRtnOrderInsert"));
    }

    void insertRefused(typename V::InputOrderField *record, typename V::RspInfoField *info, LOCRtnErrOrderType kind,
                       const QString &name)
    {
        const int state = ctpObject->m_state;
        if (state != 2) {
            LOG(ERROR) << QStringLiteral("在未成功登录时收到了%1，当前状态为:%2").arg(name).arg(state);
            return;
        }
        if (!isErrorRspInfo(info)) {
            LOG(ERROR) << QStringLiteral("%1的pRspInfo应答数据中没有包含错误").arg(name);
            return;
        }
        if (!record) {
            LOG(ERROR) << QStringLiteral("%1中的报单记录为空，错误:%2 %3").arg(name).arg(info->ErrorID).arg(errorText(info));
            return;
        }
        const QString key = orderKey(sessionID, frontID, record->OrderRef, int(sizeof record->OrderRef));
        LOCOrderModel order;
        {
            QMutexLocker lock(&dataMutex);
            if (orderIndex(key) >= 0)
                return;
            order.m_orderID = key;
            order.m_instrumentID = text(record->InstrumentID);
            order.m_directionType = record->Direction == '0' ? LOC_D_Buy : LOC_D_Sell;
            order.m_offsetType = offsetOf(record->CombOffsetFlag[0]);
            order.m_price = record->LimitPrice;
            order.m_insertTime = clockTime();
            order.m_volume = record->VolumeTotalOriginal;
            order.m_volumeLeft = record->VolumeTotalOriginal;
            order.m_unfilledVolume = record->VolumeTotalOriginal;
            order.m_hedgeType = hedgeOf(record->CombHedgeFlag[0]);
            order.m_orderStatus = LOC_OST_Rejected;
            order.m_statusMessage = QStringLiteral("Error:%1|%2").arg(info->ErrorID).arg(errorText(info));
            order.m_isLocal = true;
            order.m_custom = ctpObject->customNumber(sessionID, frontID, text(record->OrderRef));
            order.m_sequence = orderList.size() + 1;
            addOrder(order, false);
        }
        if (LOCTraderCallbackBase *owner = ctpObject->m_traderCallback)
            owner->onRtnErrOrder(ctpObject, order, kind, info->ErrorID, errorText(info));
    }

    void OnRspOrderAction(typename V::InputOrderActionField *record, typename V::RspInfoField *info, int, bool) override
    {
        cancelRefused(record, info, LOC_REO_ActionRejectedByCounter, QStringLiteral("OnRspOrderAction"));
    }

    void OnErrRtnOrderAction(typename V::OrderActionField *record, typename V::RspInfoField *info) override
    {
        cancelRefused(record, info, LOC_REO_ActionErrorReturn, QStringLiteral("OnErrRtnOrderAction"));
    }

    template <class Record>
    void cancelRefused(Record *record, typename V::RspInfoField *info, LOCRtnErrOrderType kind, const QString &name)
    {
        const int state = ctpObject->m_state;
        if (state != 2) {
            LOG(ERROR) << QStringLiteral("在未成功登录时收到了%1，当前状态为:%2").arg(name).arg(state);
            return;
        }
        if (!isErrorRspInfo(info)) {
            LOG(ERROR) << QStringLiteral("%1的pRspInfo应答数据中没有包含错误").arg(name);
            return;
        }
        Record r;
        std::memset(&r, 0, sizeof r);
        if (record)
            r = *record;
        const QString key = orderKey(r.SessionID, r.FrontID, r.OrderRef, int(sizeof r.OrderRef));
        LOCOrderModel order;
        {
            QMutexLocker lock(&dataMutex);
            const int index = orderIndex(key);
            if (index < 0) {
                LOG(ERROR) << QStringLiteral("%1中未能找到对应的orderID:%2").arg(name, key);
                return;
            }
            order = orderList.at(index);
        }
        if (LOCTraderCallbackBase *owner = ctpObject->m_traderCallback)
            owner->onRtnErrCancel(ctpObject, order, kind, info->ErrorID, errorText(info));
    }

    // The position in orderList of an order key, under dataMutex. The table keeps each key's place
    // counted from a base that moves with every order put in front, so adding an order costs one
    // insertion instead of a rebuild; a new list (snapshot, clear) is indexed anew on the next
    // look-up, and a place that no longer holds its key (a list replaced at the same size) too.
    int orderIndex(const QString &key)
    {
        if (orderIndexes.size() != orderList.size())
            rebuildOrderIndexes();
        auto found = orderIndexes.constFind(key);
        if (found == orderIndexes.constEnd())
            return -1;
        int index = found.value() + orderIndexBase;
        if (index < 0 || index >= orderList.size() || orderList.at(index).m_orderID != key) {
            rebuildOrderIndexes();
            index = orderIndexes.value(key, -1);
        }
        return index;
    }

    // The position in orderList of an exchange number's order, under dataMutex: the place the link
    // remembers while the list and its indexing are the ones it was taken from, else a look-up.
    int linkedOrder(OrderLink &link)
    {
        const bool indexed = orderIndexes.size() == orderList.size();
        if (indexed && link.generation == orderIndexGeneration) {
            const int index = link.place + orderIndexBase;
            if (index >= 0 && index < orderList.size() && orderList.at(index).m_orderID.isSharedWith(link.key))
                return index;
        }
        const int index = orderIndex(link.key);
        if (index >= 0 && orderIndexes.size() == orderList.size()) {
            link.key = orderList.at(index).m_orderID;
            link.place = index - orderIndexBase;
            link.generation = orderIndexGeneration;
        }
        return index;
    }

    void rebuildOrderIndexes()
    {
        ++orderIndexGeneration;
        orderIndexes.clear();
        orderIndexBase = 0;
        for (int i = orderList.size() - 1; i >= 0; --i) // the first of equal keys wins
            orderIndexes.insert(orderList.at(i).m_orderID, i);
    }

    // Adds an order in front of (newest) or after the list, under dataMutex.
    void addOrder(const LOCOrderModel &order, bool inFront)
    {
        const bool indexed = orderIndexes.size() == orderList.size();
        if (inFront)
            orderList.prepend(order);
        else
            orderList.append(order);
        if (!indexed)
            return;
        if (inFront)
            orderIndexes.insert(order.m_orderID, -(++orderIndexBase));
        else
            orderIndexes.insert(order.m_orderID, orderList.size() - 1 - orderIndexBase);
    }

    // ---- the login ---------------------------------------------------------------------------

    // A failed answer of the chain; the counter's error record, when it sent one, goes to the owner
    // with the outcome. The release never waits for this callback: a login thread is asked to stop,
    // not joined (its own release of the interface may be waiting for this callback), and a released
    // interface ends after it.
    void giveUpFromCallback(int result, int errorID, const typename V::RspInfoField *refusal)
    {
        // Taken before the release: the interface owns the answer's record.
        const typename V::RspInfoField kept = refusal ? *refusal : typename V::RspInfoField{};
        ctpObject->release(true);
        clear();
        ctpObject->m_state = 3;
        reportLoginResult(result, errorID, refusal ? &kept : nullptr);
    }

    void giveUpFromLoginThread(int result)
    {
        ctpObject->releaseTraderApi();
        clear();
        ctpObject->m_state = result == 10 ? 4 : 3;
        reportLoginResult(result, -1);
    }

    void startLoginThread()
    {
        std::lock_guard<std::recursive_mutex> lock(ctpObject->m_mutex);
        // A second statement answer while logging in, or one after a stop, starts nothing.
        if (ctpObject->m_loginThread || ctpObject->m_exitRequested)
            return;
        ctpObject->m_loginThreadEnded = false;
        ctpObject->m_loginThread = new std::thread([this] {
            afterProcessSettlementInfo();
            ctpObject->m_loginThreadEnded = true;
        });
    }

    // The login thread's wait: sleeps on a monotonic clock until msecs have passed, a stop is
    // requested or done() holds (both wake it at once; short slices cover a missed wake).
    template <class Done>
    void waitFor(int msecs, Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(msecs);
        std::unique_lock<std::mutex> lock(wakeMutex);
        while (!ctpObject->m_exitRequested && !done()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                return;
            wake.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(10)));
        }
    }
    void waitMs(int msecs)
    {
        waitFor(msecs, [] { return false; });
    }

    qint64 loginNow() const
    {
        const auto &clock = ctpObject->loginClock();
        return clock.nowMs ? clock.nowMs() : QDateTime::currentMSecsSinceEpoch();
    }
    // The pause between two queries of the login.
    void pace(int msecs)
    {
        const auto &clock = ctpObject->loginClock();
        if (clock.pace)
            clock.pace(msecs);
        else
            waitMs(msecs);
    }

    void wakeLoginThread()
    {
        { std::lock_guard<std::mutex> lock(wakeMutex); }
        wake.notify_all();
    }

    // An answer the login thread may be waiting for has arrived.
    void answered()
    {
        waitingResponse = false;
        wakeLoginThread();
    }

    // Sends one query of the login and waits up to six slices for its answer, no longer than the
    // answer takes.
    void awaitAnswer(bool (CTPObject::*query)(const QString &))
    {
        const int slice = ctpObject->answerSliceMs();
        waitingResponse = true;
        (ctpObject->*query)(QString());
        for (int i = 0; i < 6 && waitingResponse && !ctpObject->m_exitRequested; ++i)
            waitFor(slice, [this] { return !waitingResponse; });
    }

    // A return while logging in. From the position snapshot on, the snapshots answered before it
    // lack it: it is kept for the end of the login. False when the login has ended meanwhile.
    bool keepLoginReturn(const typename V::OrderField *order, const typename V::TradeField *trade)
    {
        QMutexLocker lock(&dataMutex);
        if (ctpObject->m_state != 1)
            return false;
        lastActivityTime = loginNow();
        if (loginAnswers > 0) {
            LoginReturn kept;
            std::memset(&kept.order, 0, sizeof kept.order);
            std::memset(&kept.trade, 0, sizeof kept.trade);
            if (order)
                kept.order = *order;
            if (trade)
                kept.trade = *trade;
            kept.isTrade = trade != nullptr;
            kept.answered = loginAnswers;
            loginReturns.append(kept);
        }
        return true;
    }

    // The kept returns in arrival order, each changing what the snapshots answered before it lack,
    // so the login's positions, orders and trades agree. Under dataMutex.
    void applyLoginReturns()
    {
        const QList<LoginReturn> kept = loginReturns;
        loginReturns.clear();
        QSet<QString> counted; // a fill delivered twice moves the position once
        const auto fill = [this, &counted](const typename V::TradeField &r, int parts) {
            if (r.InstrumentID[0] == '\0')
                return;
            if (parts != FillAll) {
                const QString id = sysKey(r.ExchangeID, r.TradeID);
                if (counted.contains(id))
                    return;
                counted.insert(id);
            }
            LOCTradeModel trade;
            LOCOrderModel order;
            LOCInvestorPositionModel position;
            int positionUpdate = 0;
            applyTrade(r, parts, trade, order, position, positionUpdate);
        };
        QSet<QString> touched; // orders a kept order return changed or added
        for (const LoginReturn &k : kept) {
            if (k.isTrade) {
                fill(k.trade, k.answered == 1 ? FillPosition : k.answered == 2 ? FillPosition | FillOrder : FillAll);
            } else if (k.answered >= 2 && k.order.InstrumentID[0] != '\0') { // the order snapshot lacks it
                LOCOrderModel order;
                QList<typename V::TradeField> released;
                applyOrderReturn(k.order, order, released);
                touched.insert(order.m_orderID);
                linkSnapshotOrphans(k.order, order.m_orderID);
                for (const auto &r : released)
                    fill(r, FillAll);
            }
        }
        // The counter may send a fill's trade before or after its order return, on either side of
        // a snapshot: what the order ends as follows from its last return and its trades, not from
        // the order in which they came.
        for (const QString &key : qAsConst(touched)) {
            const int at = orderIndex(key);
            if (at >= 0)
                refigureFromTrades(orderList[at]);
        }
        snapshotOrphans.clear();
    }

    // The trade snapshot's trades of an exchange number its order snapshot lacked belong to the
    // order a kept return brought. Under dataMutex.
    void linkSnapshotOrphans(const typename V::OrderField &r, const QString &orderKey)
    {
        if (r.OrderSysID[0] == '\0' || snapshotOrphans.isEmpty())
            return;
        const QStringList ids = snapshotOrphans.take(sysKey(r.ExchangeID, r.OrderSysID));
        if (ids.isEmpty())
            return;
        const QString sysID = text(r.OrderSysID);
        for (LOCTradeModel &t : tradeMap)
            if (t.m_orderID.isEmpty() && t.m_sysID == sysID && ids.contains(t.m_tradeID))
                t.m_orderID = orderKey;
    }

    // An order's average, unfilled lots and status from the trades listed for it and its last
    // return's volumes. Under dataMutex.
    void refigureFromTrades(LOCOrderModel &order)
    {
        order.m_legAmount[0] = order.m_legAmount[1] = 0.0;
        order.m_legVolume[0] = order.m_legVolume[1] = 0;
        double amount = 0.0;
        int lots = 0;
        bool spread = false; // a spread's average is its legs' difference, set per leg
        for (const LOCTradeModel &t : qAsConst(tradeMap)) {
            if (t.m_orderID != order.m_orderID)
                continue;
            const int leg = legOf(order.m_instrumentID, t.m_instrumentID);
            spread = spread || leg >= 0;
            if (leg >= 0)
                addLegTrade(order, leg, t.m_price, t.m_volume);
            else
                amount += t.m_price * t.m_volume;
            lots += leg == 1 ? 0 : t.m_volume;
        }
        if (lots > 0 && !spread)
            order.m_averagePrice = amount / lots;
        order.m_unfilledVolume = order.m_volume - lots;
        if (order.m_orderStatus != LOC_OST_Canceled && order.m_orderStatus != LOC_OST_Rejected
            && order.m_volumeLeft < order.m_volume)
            setFilledStatus(order);
    }

    void afterProcessSettlementInfo()
    {
        {
            QMutexLocker lock(&dataMutex);
            loginAnswers = 0;
            loginReturns.clear();
        }
        const int interval = ctpObject->queryIntervalMs();
        // Pacing: the day's returns replayed after the login must have gone quiet first.
        do {
            lastActivityTime = loginNow();
            pace(interval);
        } while (!ctpObject->m_exitRequested && loginNow() - lastActivityTime < interval);
        if (ctpObject->m_exitRequested)
            return giveUpFromLoginThread(10);
        {
            QMutexLocker lock(&dataMutex);
            tradingAccount = LOCTradingAccountModel();
        }
        awaitAnswer(&CTPObject::reqQryTradingAccount);
        bool fundsMissing = false;
        {
            QMutexLocker lock(&dataMutex);
            fundsMissing = tradingAccount.m_accountID.isEmpty();
        }
        // 10 only for a wait the stop cut short; an answer that came back failed is that step's failure.
        if (ctpObject->m_exitRequested && fundsMissing && waitingResponse)
            return giveUpFromLoginThread(10);
        if (fundsMissing || waitingResponse) {
            LOG(ERROR) << QStringLiteral("由于初始化时查询账户出现了错误，退出登录处理");
            return giveUpFromLoginThread(6);
        }
        struct Step
        {
            bool (CTPObject::*query)(const QString &);
            std::atomic<bool> *succeeded;
            int result;
            const char *text;
        };
        const Step steps[] = {
            {&CTPObject::reqQryInvestorPosition, &positionQuerySucceeded, 7, "由于初始化时查询持仓出现了错误，退出登录处理"},
            {&CTPObject::reqQryOrder, &orderQuerySucceeded, 8, "由于初始化时查询挂单出现了错误，退出登录处理"},
            {&CTPObject::reqQryTrade, &tradeQuerySucceeded, 9, "由于初始化时查询成交出现了错误，退出登录处理"},
        };
        for (const Step &step : steps) {
            pace(interval);
            if (ctpObject->m_exitRequested)
                return giveUpFromLoginThread(10);
            awaitAnswer(step.query);
            if (!*step.succeeded) {
                if (ctpObject->m_exitRequested && waitingResponse)
                    return giveUpFromLoginThread(10);
                LOG(ERROR) << QString::fromUtf8(step.text);
                return giveUpFromLoginThread(step.result);
            }
        }
        if (ctpObject->m_exitRequested)
            return giveUpFromLoginThread(10);
        reportLoginResult(1, -1);
    }

    // The one report of a login outcome; a success moves to state 2 and copies the lists in one
    // step under dataMutex, so no return changes them half-way.
    void reportLoginResult(int result, int errorID, const typename V::RspInfoField *refusal = nullptr)
    {
        LOCLoginAccountInfo info;
        info.m_loginResult = result;
        if (refusal) {
            info.m_errorID = refusal->ErrorID;
            info.m_errorMessage = errorText(refusal);
        }
        if (result == 1) {
            QMutexLocker lock(&dataMutex);
            applyLoginReturns();
            ctpObject->m_state = 2;
            info.m_account = tradingAccount;
            info.m_positionList = positionList;
            info.m_orderList = orderList;
            info.m_tradeList = tradeMap;
        }
        if (LOCTraderCallbackBase *owner = ctpObject->m_traderCallback) {
            const int ownerError = V::fullCounter ? (result == 1 ? 0 : errorID) : -1;
            owner->onRspUserLogin(ctpObject, sessionID, frontID, maxOrderRef, info, ownerError);
        }
        ctpObject->m_loginSemaphore.release(1);
    }

    static QString text(const char *field, int width) { return locctp::fieldText(field, width); }
    template <std::size_t N>
    static QString text(const char (&field)[N])
    {
        return locctp::fieldText(field, int(N));
    }
    static QString errorText(const typename V::RspInfoField *info)
    {
        return locctp::counterText(info->ErrorMsg, int(sizeof info->ErrorMsg));
    }
    static bool validHedge(char c) { return c == '1' || c == '2' || c == '3' || c == '5'; }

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
        snapshotOrderKeys.clear();
        snapshotOrphans.clear();
        orderIndexes.clear();
        ++orderIndexGeneration;
        tradeFieldList.clear();
        tradeMap.clear();
        tradeIDs.clear(); // names exactly the trades in tradeMap
        positionQuerySucceeded = false;
        orderQuerySucceeded = false;
        tradeQuerySucceeded = false;
        loginAnswers = 0;
        loginReturns.clear();
    }

    LOCOrderModel getOrderModelByOrderID(const QString &orderKey)
    {
        QMutexLocker lock(&dataMutex);
        for (const LOCOrderModel &order : orderList)
            if (order.m_orderID == orderKey)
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
    std::mutex wakeMutex; // wakes the login thread's waits
    std::condition_variable wake;
    // The lists below are written on the callback thread; whoever hands them to another thread
    // copies them under dataMutex (recursive: the look-ups run inside locked updates).
    QMutex dataMutex{QMutex::Recursive};
    LOCTradingAccountModel tradingAccount;
    QList<typename V::InvestorPositionField> positionFieldList;
    QList<LOCInvestorPositionModel> positionList;
    std::atomic<bool> positionQuerySucceeded{false};
    QList<typename V::OrderField> orderFieldList;
    QList<LOCOrderModel> orderList;
    QHash<QString, QString> snapshotOrderKeys; // of the order snapshot: exchange and number to order key
    // The login's trade snapshot's trades whose number the order snapshot lacked: exchange and
    // number to their trade ids.
    QHash<QString, QStringList> snapshotOrphans;
    std::atomic<bool> orderQuerySucceeded{false};
    QList<typename V::TradeField> tradeFieldList;
    QList<LOCTradeModel> tradeMap;
    std::atomic<bool> tradeQuerySucceeded{false};
    // Returns kept while logging in, with the number of the login's snapshots answered before each
    // (1 positions, 2 orders, 3 trades).
    struct LoginReturn
    {
        typename V::OrderField order;
        typename V::TradeField trade;
        bool isTrade = false;
        int answered = 0;
    };
    QList<LoginReturn> loginReturns;
    int loginAnswers = 0; // under dataMutex
    // Keyed by exchange and exchange order number.
    RecordKeys<OrderLink> sysOrders;
    QHash<QString, QList<typename V::TradeField>> dicSysidPendingTrades;
    RecordKeys<char> tradeIDs;           // exchange and trade id of every trade in tradeMap
    QHash<QString, int> orderIndexes;    // order key to its place in orderList (see orderIndex)
    int orderIndexGeneration = 0;        // changes whenever orderIndexes is rebuilt or dropped
    mutable LOCFieldTextCache<8, 81> statusTexts;
    mutable LOCFieldTextCache<8, 81> instrumentTexts;
    mutable LOCFieldTextCache<4, 9> dayTexts; // trading days and times of day
    int orderIndexBase = 0;

protected:
    static QString word() { return QString::fromUtf8(V::word); }
};
