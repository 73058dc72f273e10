#pragma once

// The trader interface of a simulated counter library, once for all variants: V names the
// variant's interface types (see halvardlib.cpp). Requests become wire messages field by field;
// answers are written into the variant's own records before the callback sees them.
//
// Callback guarantees: callbacks run on the client's thread under m_spiMutex, so RegisterSpi(null)
// or Release from another thread returns only after the running callback ended, and none follows.
// From the callback thread itself both act at once without waiting (Release ends the thread after
// the callback and the object deletes itself).

#include "sim/counterlib/counterclient.h"

#include <cstring>
#include <functional>
#include <map>
#include <mutex>

namespace counterlib {

// Request and answer record fields to and from wire fields.
inline void putText(counterwire::Message &message, const char *name, const char *field, std::size_t width)
{
    message.set(name, std::string(field, ::strnlen(field, width)));
}

inline void getText(const counterwire::Message &message, const char *name, char *field, std::size_t width)
{
    const std::string value = message.text(name);
    const std::size_t n = value.size() < width ? value.size() : width - 1;
    std::memcpy(field, value.data(), n);
    field[n] = '\0';
}

#define KORVEL_PUT_TEXT(message, record, field) ::counterlib::putText(message, #field, (record).field, sizeof((record).field))
#define KORVEL_GET_TEXT(message, record, field) ::counterlib::getText(message, #field, (record).field, sizeof((record).field))

template <class V>
class CounterApi final : public V::Api, private CounterClient::Listener
{
public:
    using Api = typename V::Api;
    using Spi = typename V::Spi;

    explicit CounterApi(const char *flowPath)
        : m_flowPath(flowPath ? flowPath : "")
        , m_client(this, V::name)
    {
        m_handlers[counterwire::RspAuthenticate] = [this](const counterwire::Message &m) { onRspAuthenticate(m); };
    }

    void Release() override
    {
        {
            std::unique_lock<std::mutex> lock(m_spiMutex, std::defer_lock);
            if (!m_client.onOwnThread())
                lock.lock();
            m_spi = nullptr;
        }
        if (m_client.onOwnThread()) {
            m_client.stop(); // the thread deletes this object once the callback returns
            return;
        }
        m_client.stop();
        delete this;
    }

    void Init() override { m_client.start(); }
    void RegisterFront(char *frontAddress) override
    {
        if (frontAddress)
            m_client.registerFront(frontAddress);
    }
    void RegisterSpi(Spi *spi) override
    {
        std::unique_lock<std::mutex> lock(m_spiMutex, std::defer_lock);
        if (!m_client.onOwnThread())
            lock.lock();
        m_spi = spi;
    }
    void SubscribePrivateTopic(typename V::ResumeType) override {}
    void SubscribePublicTopic(typename V::ResumeType) override {}

    int ReqAuthenticate(typename V::ReqAuthenticateField *request, int requestID) override
    {
        if (!request)
            return -1;
        counterwire::Message message;
        message.type = counterwire::Authenticate;
        message.requestId = requestID;
        KORVEL_PUT_TEXT(message, *request, BrokerID);
        KORVEL_PUT_TEXT(message, *request, UserID);
        KORVEL_PUT_TEXT(message, *request, UserProductInfo);
        KORVEL_PUT_TEXT(message, *request, AuthCode);
        KORVEL_PUT_TEXT(message, *request, AppID);
        return m_client.send(message);
    }

    // Served by the front together with the rest of the login chain and trading.
    int ReqUserLogin(typename V::ReqUserLoginField *, int) override { return notServed; }
    int ReqOrderInsert(typename V::InputOrderField *, int) override { return notServed; }
    int ReqOrderAction(typename V::InputOrderActionField *, int) override { return notServed; }
    int ReqSettlementInfoConfirm(typename V::SettlementInfoConfirmField *, int) override { return notServed; }
    int ReqQryOrder(typename V::QryOrderField *, int) override { return notServed; }
    int ReqQryTrade(typename V::QryTradeField *, int) override { return notServed; }
    int ReqQryInvestorPosition(typename V::QryInvestorPositionField *, int) override { return notServed; }
    int ReqQryTradingAccount(typename V::QryTradingAccountField *, int) override { return notServed; }
    int ReqQryInstrumentMarginRate(typename V::QryInstrumentMarginRateField *, int) override { return notServed; }
    int ReqQryInstrumentCommissionRate(typename V::QryInstrumentCommissionRateField *, int) override
    {
        return notServed;
    }
    int ReqQryInstrument(typename V::QryInstrumentField *, int) override { return notServed; }
    int ReqQrySettlementInfo(typename V::QrySettlementInfoField *, int) override { return notServed; }

private:
    static constexpr int notServed = -3;

    ~CounterApi() = default;

    // Runs fn(spi) under the callback lock when a callback object is registered.
    template <class F>
    void callSpi(F fn)
    {
        std::lock_guard<std::mutex> lock(m_spiMutex);
        if (m_spi)
            fn(m_spi);
    }

    static bool readRspInfo(const counterwire::Message &message, typename V::RspInfoField &info)
    {
        std::memset(&info, 0, sizeof info);
        if (!message.has("ErrorID"))
            return false;
        info.ErrorID = int(message.integer("ErrorID"));
        KORVEL_GET_TEXT(message, info, ErrorMsg);
        return true;
    }

    void onRspAuthenticate(const counterwire::Message &message)
    {
        typename V::RspAuthenticateField answer;
        std::memset(&answer, 0, sizeof answer);
        KORVEL_GET_TEXT(message, answer, BrokerID);
        KORVEL_GET_TEXT(message, answer, UserID);
        KORVEL_GET_TEXT(message, answer, AppID);
        typename V::RspInfoField info;
        const bool hasInfo = readRspInfo(message, info);
        callSpi([&](Spi *spi) {
            spi->OnRspAuthenticate(&answer, hasInfo ? &info : nullptr, message.requestId, message.last);
        });
    }

    // CounterClient::Listener, on the client's thread.
    void connected() override
    {
        callSpi([](Spi *spi) { spi->OnFrontConnected(); });
    }
    void disconnected(int reason) override
    {
        callSpi([reason](Spi *spi) { spi->OnFrontDisconnected(reason); });
    }
    void received(const counterwire::Message &message) override
    {
        const auto handler = m_handlers.find(message.type);
        if (handler != m_handlers.end())
            handler->second(message);
    }
    void finishedOnOwnThread() override { delete this; }

    std::string m_flowPath;
    CounterClient m_client;
    std::mutex m_spiMutex;
    Spi *m_spi = nullptr;
    std::map<std::uint16_t, std::function<void(const counterwire::Message &)>> m_handlers;
};

} // namespace counterlib

// The library's two exports and the header's static factory, for one variant.
#define KORVEL_COUNTER_LIBRARY(Variant)                                                              \
    Variant::Api *Variant::Api::CreateFtdcTraderApi(const char *flowPath)                            \
    {                                                                                                \
        return new ::counterlib::CounterApi<Variant>(flowPath);                                      \
    }                                                                                                \
    extern "C" __attribute__((visibility("default"))) Variant::Api *CreateFtdcTraderApi(const char *flowPath) \
    {                                                                                                \
        return Variant::Api::CreateFtdcTraderApi(flowPath);                                          \
    }                                                                                                \
    extern "C" __attribute__((visibility("default"))) const char *CounterVariantName()               \
    {                                                                                                \
        return Variant::name;                                                                        \
    }
