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
//
// The adapter keeps the wire: it decodes the counter's records and feeds them to the account's
// book (LOCOrderBook), which owns the orders, trades and positions and their rules, and it tells
// the owner what the book now holds.

#include "localctp/locctpfields.h"
#include "platform/threadsignalstack.h"
#include "localctp/locctpobjectbase.h"
#include "localctp/locorderbook.h"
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
    // How many times the counter has spoken (an answer, a return, the connection made) while the
    // login was under way: the owner's login wait and the login's answer waits bound its silence,
    // not the whole login, which a large account over a slow link makes long. A link that breaks
    // ends the login's state, so a front that keeps accepting and dropping counts for nothing.
    quint64 heardCount() const { return m_heardCount.load(); }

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
        m_traderSpi->book.beginLogin(); // the returns of the login chain are the snapshots'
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
        if (!V::fullCounter)
            return refuseAbsent(QStringLiteral("日结算单和月结算单查询"));
        return querySettlement(tradingDay, QStringLiteral("发送查询投资者日结算信息请求成功"),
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
            QStringLiteral("发送投资者持仓查询请求成功"), QStringLiteral("发送投资者持仓查询请求失败, 返回代码%1"),
            // Asked every few seconds of a silent counter: its success is the verbose log's.
            SuccessLine::Verbose);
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
        if (!V::fullCounter)
            return refuseAbsent(QStringLiteral("手续费率查询"));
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
        if (!V::fullCounter)
            return refuseAbsent(QStringLiteral("CTP条件单"));
        typename V::InputOrderField request;
        fillConditionOrder(request, instrumentID, direction, offset, triggerMode, triggerPrice, priceInputMode,
                           limitPrice, volume, validTimeRange, orderRef, hedge, terms.immediate);
        // A long-term order the counter keeps over the day keeps its number too.
        rememberCustomNumber(orderRef, terms.customNo, request.TimeCondition == '5');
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
    // Tests may give the login's answer waits a slice of their own (0: a third of the pacing unit,
    // never under minAnswerSliceMs: six slices of a short pacing are a fraction of a second, which a
    // loaded counter or machine overruns, and an unheard funds answer fails the whole login).
    void setAnswerSliceMs(int msecs) { m_answerSliceMs = msecs; }
    int answerSliceMs() const
    {
        const int slice = m_answerSliceMs;
        return slice > 0 ? slice : qMax(int(m_queryIntervalMs) / 3, minAnswerSliceMs);
    }
    static constexpr int minAnswerSliceMs = 400;

protected:
    friend class LOCSpiObjectT<V>;

    static QString word() { return QString::fromUtf8(V::word); }

    // An operation the variant's counter lacks: nothing is sent and nothing logged; the requester
    // learns why.
    bool refuseAbsent(const QString &operation)
    {
        setLastRefusal(locctp::absentOperationText(operation));
        return false;
    }

    void rememberCustomNumber(const QString &orderRef, int customNo, bool keptOverDays = false)
    {
        if (customNo == 0 || !m_traderSpi)
            return;
        customNumbers()->remember(m_traderSpi->sessionID.load(), m_traderSpi->frontID.load(), orderRef, customNo,
                                  keptOverDays);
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
    enum class SuccessLine { Debug, Verbose };
    template <class Call>
    bool sendRequest(std::initializer_list<int> states, Call call, const QString &successText,
                     const QString &failureText, SuccessLine successLine = SuccessLine::Debug)
    {
        if (states.size() != 0 && !stateIn(states)) {
            logWrongState();
            setLastRefusal(QStringLiteral("账户与柜台的连接状态错误，当前状态为:%1").arg(m_state.load()));
            return false;
        }
        const int result = callApi(call);
        setLastRefusal(refusalText(result));
        return logResult(result, {successText, failureText}, successLine);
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
    static bool logResult(int result, const std::pair<QString, QString> &texts,
                          SuccessLine successLine = SuccessLine::Debug)
    {
        if (result != 0) {
            LOG(ERROR) << texts.second.arg(result);
            return false;
        }
        if (successLine == SuccessLine::Verbose) {
            VLOG(1) << texts.first; // braced: the macro is an if of its own
        } else {
            LOG(DEBUG) << texts.first;
        }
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
            ThreadSignalStack::armCurrentThread();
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
    std::atomic<quint64> m_heardCount{0}; // counted by the callbacks in state 1
};

// The answer side: LOCZovarSpiObject and its three twins, called on the interface's thread.
template <class V>
class LOCSpiObjectT : public V::Spi
{
public:
    using CTPObject = typename V::CTPObject;
    // Exchange (9) and order or trade number (21) with their separator.
    using RecordKey = LOCOrderBook::RecordKey;

    explicit LOCSpiObjectT(CTPObject *object)
        : ctpObject(object)
    {
    }

    void OnFrontConnected() override
    {
        heard();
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
        heard();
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
        heard();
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
        heard();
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
        heard();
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
                    owner->OnRspQrySettlementInfo(ctpObject, LOCSettlementInfo(), -1,
                                                  locctp::absentOperationText(QStringLiteral("结算单查询")));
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
        heard();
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
        heard();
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
        heard();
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
        heard();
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
        heard();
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
        QList<LOCOrderBook::PositionRow> rows;
        rows.reserve(positionFieldList.size());
        for (const auto &r : qAsConst(positionFieldList))
            rows.append(positionRowFrom(r));
        positionFieldList.clear();
        if (ctpObject->m_state == 1) {
            book.setPositionAnswer(rows, true);
            answered();
            return;
        }
        QList<LOCInvestorPositionModel> answered;
        const QList<LOCInvestorPositionModel> held = book.setPositionAnswer(rows, false, &answered);
        if (owner)
            owner->onRspQryInvestorPosition(ctpObject, V::ownerGetsPositionAnswer ? answered : held, 0, QString());
    }

    // A position row of the counter, decoded for the book.
    static LOCOrderBook::PositionRow positionRowFrom(const typename V::InvestorPositionField &r)
    {
        LOCOrderBook::PositionRow p;
        p.instrumentID = text(r.InstrumentID);
        p.direction = r.PosiDirection;
        p.hedge = validHedge(r.HedgeFlag) ? r.HedgeFlag : 0;
        p.position = r.Position;
        p.today = r.TodayPosition;
        p.openCost = r.OpenCost;
        p.positionCost = r.PositionCost;
        p.margin = r.UseMargin;
        p.commission = r.Commission;
        p.closeProfit = r.CloseProfit;
        p.positionProfit = r.PositionProfit;
        p.preSettlementPrice = r.PreSettlementPrice;
        return p;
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
        o.m_tradeVolume = r.VolumeTraded;
        o.m_volumeLeft = r.VolumeTotal;
        o.m_unfilledVolume = r.VolumeTotal;
        o.m_hedgeType = hedgeOf(r.CombHedgeFlag[0]);
        o.m_statusMessage = statusText(r.StatusMsg, int(sizeof r.StatusMsg));
        o.m_isLocal = r.SessionID == sessionID;
        o.m_custom = ctpObject->customNumber(r.SessionID, r.FrontID, text(r.OrderRef));
        o.m_sysID = text(r.OrderSysID);
        o.m_priceType = r.OrderPriceType;
        o.m_timeCondition = r.TimeCondition;
        o.m_contingentCondition = r.ContingentCondition;
        o.m_stopPrice = r.StopPrice;
        return o;
    }

    static bool isConditional(const typename V::OrderField &r)
    {
        return r.ContingentCondition != '\0' && r.ContingentCondition != '1';
    }

    static LOCOrderBook::StatusCodes statusCodes(const typename V::OrderField &r)
    {
        return {r.OrderStatus, r.OrderSubmitStatus, r.VolumeTotalOriginal, r.VolumeTotal, isConditional(r)};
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
        heard();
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
            o.m_orderStatus = LOCOrderBook::statusOf(statusCodes(r), V::touchedStatus);
            o.m_sequence = orders.size() + 1;
            if (r.OrderSysID[0] != '\0')
                numbers.insert(sysKey(r.ExchangeID, r.OrderSysID), o.m_orderID);
            orders.append(o);
        }
        std::stable_sort(orders.begin(), orders.end(),
                         [](const LOCOrderModel &a, const LOCOrderModel &b) { return laterTime(a.m_insertTime, b.m_insertTime); });
        orderFieldList.clear();
        const QList<LOCOrderModel> copy = book.setOrderSnapshot(orders, numbers, ctpObject->m_state == 1);
        if (ctpObject->m_state == 1)
            answered();
        else if (owner)
            owner->onRspQryOrder(ctpObject, copy, 0, QString());
    }

    void OnRspQryTrade(typename V::TradeField *answer, typename V::RspInfoField *info, int, bool isLast) override
    {
        heard();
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
        QList<LOCOrderBook::TradeReturn> trades;
        trades.reserve(tradeFieldList.size());
        for (const auto &r : tradeFieldList)
            trades.append(tradeReturnFrom(r));
        const QList<LOCTradeModel> copy = book.setTradeSnapshot(trades, ctpObject->m_state == 1);
        tradeFieldList.clear();
        if (ctpObject->m_state == 1)
            answered();
        else if (owner)
            owner->onRspQryTrade(ctpObject, copy, 0, QString());
    }

    void OnRtnOrder(typename V::OrderField *record) override
    {
        heard();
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
        QList<LOCOrderBook::TradeReturn> released;
        const auto change = book.applyOrderReturn(orderReturnFrom(r), order, released);
        if (r.OrderStatus == '0' || r.OrderStatus == '5')
            ctpObject->customNumbers()->ended(r.SessionID, r.FrontID, text(r.OrderRef));
        using Change = LOCOrderBook::OrderChange;
        if (owner) {
            if (change == Change::New && state != 2)
                LOG(ERROR) << QStringLiteral("在未登录状态时进入了onRtnOrder处理，当前状态为:%1").arg(state);
            else if (change == Change::New)
                owner->onRtnOrder(ctpObject, std::move(order), 1);
            else if (change == Change::Changed)
                owner->onRtnOrder(ctpObject, std::move(order), 0);
            else if (state != 2)
                LOG(ERROR) << QStringLiteral("在未登录状态时进入了onRtnOrder处理，当前状态为:%1").arg(state);
            else if (change == Change::Rejected)
                owner->onRtnErrOrder(ctpObject, order, LOC_REO_InsertRejectedByExchange, -1, order.m_statusMessage);
            else
                owner->onRtnOrderCancel(ctpObject, order);
        }
        for (const auto &trade : released)
            deliverTrade(trade);
    }

    void OnRtnTrade(typename V::TradeField *record) override
    {
        heard();
        if (!record)
            return;
        const typename V::TradeField r = *record;
        if (ctpObject->m_state == 1 && keepLoginReturn(nullptr, &r))
            return;
        if (r.InstrumentID[0] == '\0') {
            LOG(ERROR) << QStringLiteral("收到了instrumentID为空的成交数据，退出本次处理");
            return;
        }
        deliverTrade(tradeReturnFrom(r));
    }

    // A live fill into the book, then to the owner: the position, the order, the trade.
    void deliverTrade(const LOCOrderBook::TradeReturn &r)
    {
        LOCTradeModel trade;
        LOCOrderModel order;
        LOCInvestorPositionModel position;
        int positionUpdate = 0; // 0: no position change reaches the owner
        if (book.applyTrade(r, trade, order, position, positionUpdate) != LOCOrderBook::TradeOutcome::Applied)
            return;
        LOCTraderCallbackBase *owner = ctpObject->m_traderCallback;
        if (!owner)
            return;
        if (positionUpdate > 0)
            owner->onRtnPosition(ctpObject, std::move(position), positionUpdate);
        owner->onRtnOrder(ctpObject, std::move(order), 0); // an empty record when the order is not held
        owner->onRtnTrade(ctpObject, std::move(trade));
    }

    // The counter's order return, decoded for the book; the whole order only when the book asks.
    // A kept return holds a copy of the record for the book's later decoding.
    LOCOrderBook::OrderReturn orderReturnFrom(const typename V::OrderField &r, bool kept = false) const
    {
        LOCOrderBook::OrderReturn o;
        o.key = orderKey(r.SessionID, r.FrontID, r.OrderRef, int(sizeof r.OrderRef));
        o.numbered = r.OrderSysID[0] != '\0';
        if (o.numbered)
            o.number = RecordKey::of(r.ExchangeID, r.OrderSysID);
        o.status = r.OrderStatus;
        o.submitStatus = r.OrderSubmitStatus;
        o.traded = r.VolumeTraded;
        o.left = r.VolumeTotal;
        o.statusMessage = statusText(r.StatusMsg, int(sizeof r.StatusMsg));
        o.insertTime = r.InsertTime[0] == '\0' ? clockTime() : dayText(r.InsertTime, int(sizeof r.InsertTime));
        if (r.OrderStatus == '5') {
            o.cancelTime = text(r.CancelTime);
            if (o.cancelTime.isEmpty())
                o.cancelTime = clockTime();
        }
        o.volume = r.VolumeTotalOriginal;
        o.conditional = isConditional(r);
        const auto whole = [this](const typename V::OrderField &record) { return orderFrom(record); };
        if (kept) {
            const auto copy = std::make_shared<typename V::OrderField>(r);
            o.whole = [whole, copy] { return whole(*copy); };
        } else {
            o.whole = [whole, &r] { return whole(r); };
        }
        return o;
    }

    // The counter's trade record, decoded for the book.
    LOCOrderBook::TradeReturn tradeReturnFrom(const typename V::TradeField &r) const
    {
        LOCOrderBook::TradeReturn t;
        t.trade = tradeFrom(r);
        t.number = RecordKey::of(r.ExchangeID, r.OrderSysID);
        t.id = RecordKey::of(r.ExchangeID, r.TradeID);
        return t;
    }

    void OnRspOrderInsert(typename V::InputOrderField *record, typename V::RspInfoField *info, int, bool) override
    {
        heard();
        insertRefused(record, info, LOC_REO_InsertRejectedByCounter, QStringLiteral("OnRspOrderInsert"));
    }

    void OnErrRtnOrderInsert(typename V::InputOrderField *record, typename V::RspInfoField *info) override
    {
        heard();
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
            if (!book.addRefusedOrder(order)) // its own return came first
                return;
        }
        if (LOCTraderCallbackBase *owner = ctpObject->m_traderCallback)
            owner->onRtnErrOrder(ctpObject, order, kind, info->ErrorID, errorText(info));
    }

    void OnRspOrderAction(typename V::InputOrderActionField *record, typename V::RspInfoField *info, int, bool) override
    {
        heard();
        cancelRefused(record, info, LOC_REO_ActionRejectedByCounter, QStringLiteral("OnRspOrderAction"));
    }

    void OnErrRtnOrderAction(typename V::OrderActionField *record, typename V::RspInfoField *info) override
    {
        heard();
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
        if (!book.findOrder(key, &order)) {
            // An order the counter no longer lists (a row kept from an earlier session): the
            // refusal still goes to the owner, with the key and number the cancel named.
            LOG(ERROR) << QStringLiteral("%1中未能找到对应的orderID:%2").arg(name, key);
            order.m_orderID = key;
            order.m_custom = QString::fromLatin1(r.OrderRef, int(strnlen(r.OrderRef, sizeof r.OrderRef))).toInt();
        }
        if (LOCTraderCallbackBase *owner = ctpObject->m_traderCallback)
            owner->onRtnErrCancel(ctpObject, order, kind, info->ErrorID, errorText(info));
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
            ThreadSignalStack::armCurrentThread();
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

    // The counter spoke: while logging in, its silence starts anew.
    void heard()
    {
        if (ctpObject->m_state == 1)
            ctpObject->m_heardCount.fetch_add(1);
    }

    // An answer the login thread may be waiting for has arrived.
    void answered()
    {
        waitingResponse = false;
        wakeLoginThread();
    }

    // Sends one query of the login and waits for its answer until the counter has been silent for
    // six slices, no longer than the answer takes: a long answer still coming in is waited for.
    void awaitAnswer(bool (CTPObject::*query)(const QString &))
    {
        const int slice = ctpObject->answerSliceMs();
        waitingResponse = true;
        (ctpObject->*query)(QString());
        quint64 heardBefore = ctpObject->heardCount();
        for (int quiet = 0; quiet < 6 && waitingResponse && !ctpObject->m_exitRequested;) {
            waitFor(slice, [this] { return !waitingResponse; });
            const quint64 heardNow = ctpObject->heardCount();
            quiet = heardNow == heardBefore ? quiet + 1 : 0;
            heardBefore = heardNow;
        }
    }

    // A return while logging in, kept by the book for the end of the login; false when the login
    // has ended meanwhile.
    bool keepLoginReturn(const typename V::OrderField *order, const typename V::TradeField *trade)
    {
        LOCOrderBook::KeptReturn kept;
        kept.isTrade = trade != nullptr;
        if (order)
            kept.order = orderReturnFrom(*order, true);
        if (trade)
            kept.trade = tradeReturnFrom(*trade);
        if (!book.keepLoginReturn(kept))
            return false;
        lastActivityTime = loginNow();
        return true;
    }

    void afterProcessSettlementInfo()
    {
        book.beginLogin();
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
    // step of the book, so no return changes them half-way.
    void reportLoginResult(int result, int errorID, const typename V::RspInfoField *refusal = nullptr)
    {
        LOCLoginAccountInfo info;
        info.m_loginResult = result;
        if (refusal) {
            info.m_errorID = refusal->ErrorID;
            info.m_errorMessage = errorText(refusal);
        }
        if (result == 1) {
            {
                QMutexLocker lock(&dataMutex);
                info.m_account = tradingAccount;
            }
            book.finishLogin([this] { ctpObject->m_state = 2; }, &info.m_positionList, &info.m_orderList,
                             &info.m_tradeList);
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
        {
            QMutexLocker lock(&dataMutex);
            tradingAccount = LOCTradingAccountModel();
            positionFieldList.clear();
            orderFieldList.clear();
            tradeFieldList.clear();
        }
        book.clear();
        positionQuerySucceeded = false;
        orderQuerySucceeded = false;
        tradeQuerySucceeded = false;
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
    // The funds and the query records gathered are written on the callback thread; whoever hands
    // them to another thread copies them under dataMutex.
    QMutex dataMutex;
    LOCTradingAccountModel tradingAccount;
    QList<typename V::InvestorPositionField> positionFieldList;
    std::atomic<bool> positionQuerySucceeded{false};
    QList<typename V::OrderField> orderFieldList;
    std::atomic<bool> orderQuerySucceeded{false};
    QList<typename V::TradeField> tradeFieldList;
    std::atomic<bool> tradeQuerySucceeded{false};
    // The account's orders, trades and positions.
    LOCOrderBook book{V::touchedStatus};
    mutable LOCFieldTextCache<8, 81> statusTexts;
    mutable LOCFieldTextCache<8, 81> instrumentTexts;
    mutable LOCFieldTextCache<4, 9> dayTexts; // trading days and times of day

protected:
    static QString word() { return QString::fromUtf8(V::word); }
};
