/*
 * Turns calls on a counter library's trader interface into counterwire messages, and received
 * messages back into callbacks. A request goes through request() and a put helper to m_client; a
 * frame comes back through received(), which finds its type in handlers(), and the handler fills a
 * record of the variant with a get helper and delivers it through callSpi(). The state shared
 * between threads is m_spi, guarded by m_spiMutex. Callers register the callback object and the
 * front, call Init, send requests, and call Release last, since that gives up the object. The
 * macro at the end instantiates all this for one variant and exports it.
 */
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
#include "sim/counterlib/counterrecords.h"

#include <cstring>
#include <functional>
#include <map>
#include <mutex>

namespace counterlib {

// Created with new by the factory and freed only by itself, either in Release or in
// finishedOnOwnThread, so it must not live on the stack or in a smart pointer that deletes. The
// listener base is private, so holders of the interface pointer cannot raise its events.
template <class V>
class CounterApi final : public V::Api, private CounterClient::Listener
{
public:
    using Api = typename V::Api;
    using Spi = typename V::Spi;

    // A null flow path becomes an empty string, because building a std::string from null is
    // undefined. The client gets `this` as its listener while the members declared after it are
    // not yet constructed, so it must raise no event before Init starts it.
    explicit CounterApi(const char *flowPath)
        : m_flowPath(flowPath ? flowPath : "")
        , m_client(this, V::name)
    {
    }

    void Release() override
    {
        {
            // The lock is deferred because a call from inside a callback already holds this mutex
            // through callSpi. std::mutex is not recursive, so locking it again on the same thread
            // would hang; any other thread takes it and so waits for the running callback.
            std::unique_lock<std::mutex> lock(m_spiMutex, std::defer_lock);
            if (!m_client.onOwnThread())
                lock.lock();
            // Cleared before the client is stopped, so a frame handled in between finds no
            // callback object in callSpi and is dropped.
            m_spi = nullptr;
        }
        // The inner block has released the mutex by now. Holding it across stop() could block the
        // client's thread in callSpi, and holding it across the delete would destroy a locked
        // mutex.
        if (m_client.onOwnThread()) {
            // Deleting here would pull the object from under callSpi, which still has to unlock
            // m_spiMutex when the callback returns. The delete is left to finishedOnOwnThread.
            m_client.stop(); // the thread deletes this object once the callback returns
            return;
        }
        m_client.stop();
        delete this;
    }

    // Register the callback object before this. callSpi drops an event that finds none registered
    // and does not keep it for later, so a late registration can miss OnFrontConnected.
    void Init() override { m_client.start(); }
    // What the client's thread does with a received frame; the fuzz target of the answer side
    // feeds frames here without a connection.
    void receive(const counterwire::Message &message) { received(message); }
    void RegisterFront(char *frontAddress) override
    {
        if (frontAddress)
            m_client.registerFront(frontAddress);
    }
    void RegisterSpi(Spi *spi) override
    {
        // The same conditional lock as in Release: a callback may swap or clear the callback
        // object without deadlocking. The callback that is running keeps the pointer it was given,
        // and the new value counts from the next event.
        std::unique_lock<std::mutex> lock(m_spiMutex, std::defer_lock);
        if (!m_client.onOwnThread())
            lock.lock();
        m_spi = spi;
    }
    // Both topic subscriptions are accepted and have no effect, so the resume type a caller passes
    // does not change which returns it receives.
    void SubscribePrivateTopic(typename V::ResumeType) override {}
    void SubscribePublicTopic(typename V::ResumeType) override {}

    int ReqAuthenticate(typename V::ReqAuthenticateField *request, int requestID) override
    {
        // The parameter hides the request() helper in this scope, so its steps are spelled out
        // here: -1 for a null record, otherwise whatever the client's send returns.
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

    int ReqUserLogin(typename V::ReqUserLoginField *r, int id) override
    {
        // For example, ReqUserLogin(r, 7) sends a UserLogin message with request id 7 and the
        // fields putLogin writes. A RspUserLogin frame carrying id 7 then reaches OnRspUserLogin
        // with 7 as its request id. The generic lambda lets one put helper serve the record types
        // of every variant.
        return request(counterwire::UserLogin, r, id, [](auto &m, auto &x) { putLogin(m, x); });
    }
    int ReqOrderInsert(typename V::InputOrderField *r, int id) override
    {
        return request(counterwire::OrderInsert, r, id, [](auto &m, auto &x) { putInputOrder(m, x); });
    }
    int ReqOrderAction(typename V::InputOrderActionField *r, int id) override
    {
        return request(counterwire::OrderAction, r, id, [](auto &m, auto &x) { putAction(m, x); });
    }
    int ReqSettlementInfoConfirm(typename V::SettlementInfoConfirmField *r, int id) override
    {
        return request(counterwire::SettlementInfoConfirm, r, id, [](auto &m, auto &x) { putConfirm(m, x); });
    }
    int ReqQryOrder(typename V::QryOrderField *r, int id) override
    {
        // The order, trade, position and commission rate queries share putQryInvestor, so a field
        // added to that helper must exist in all four record types of each variant.
        return request(counterwire::QryOrder, r, id, [](auto &m, auto &x) { putQryInvestor(m, x); });
    }
    int ReqQryTrade(typename V::QryTradeField *r, int id) override
    {
        return request(counterwire::QryTrade, r, id, [](auto &m, auto &x) { putQryInvestor(m, x); });
    }
    int ReqQryInvestorPosition(typename V::QryInvestorPositionField *r, int id) override
    {
        return request(counterwire::QryInvestorPosition, r, id, [](auto &m, auto &x) { putQryInvestor(m, x); });
    }
    int ReqQryTradingAccount(typename V::QryTradingAccountField *r, int id) override
    {
        return request(counterwire::QryTradingAccount, r, id, [](auto &m, auto &x) { putQryAccount(m, x); });
    }
    int ReqQryInstrumentMarginRate(typename V::QryInstrumentMarginRateField *r, int id) override
    {
        return request(counterwire::QryInstrumentMarginRate, r, id, [](auto &m, auto &x) { putQryMargin(m, x); });
    }
    int ReqQryInstrumentCommissionRate(typename V::QryInstrumentCommissionRateField *r, int id) override
    {
        return request(counterwire::QryInstrumentCommissionRate, r, id,
                       [](auto &m, auto &x) { putQryInvestor(m, x); });
    }
    int ReqQryInstrument(typename V::QryInstrumentField *r, int id) override
    {
        return request(counterwire::QryInstrument, r, id, [](auto &m, auto &x) { putQryInstrument(m, x); });
    }
    int ReqQrySettlementInfo(typename V::QrySettlementInfoField *r, int id) override
    {
        return request(counterwire::QrySettlementInfo, r, id, [](auto &m, auto &x) { putQrySettlement(m, x); });
    }

private:

    // Private, so outside code cannot delete the object while the client's thread may still be
    // using it; Release is the way out.
    ~CounterApi() = default;

    // Runs fn(spi) under the callback lock when a callback object is registered.
    template <class F>
    void callSpi(F fn)
    {
        // Held for the whole callback, which is what makes RegisterSpi and Release on other
        // threads wait; a slow callback delays them as long. m_spi is read under the lock, so it
        // cannot be cleared between the test and the call.
        std::lock_guard<std::mutex> lock(m_spiMutex);
        if (m_spi)
            fn(m_spi);
    }

    // One request: its record's fields as a message of the type.
    template <class R, class Put>
    int request(std::uint16_t type, R *record, int requestID, Put put)
    {
        // A null record gives -1 and nothing is sent. Otherwise the result is that of the client's
        // send, so a caller sees both failures through the same return value.
        if (!record)
            return -1;
        counterwire::Message message;
        message.type = type;
        message.requestId = requestID;
        put(message, *record);
        return m_client.send(message);
    }

    // What each received message type does, made once for the variant rather than per interface.
    using Handler = std::function<void(CounterApi &, const counterwire::Message &)>;
    using Handlers = std::map<std::uint16_t, Handler>;

    // Maps a wire type to its action. The static local is built once per variant, on first use and
    // thread-safely, and is const afterwards, so several interfaces can read it from their own
    // threads without a lock. Entries therefore hold no interface and get it as an argument.
    static const Handlers &handlers()
    {
        static const Handlers table = [] {
            Handlers h;
            // Registered by hand rather than through answer(), because its record is passed to the
            // callback even when the message has no record mark.
            h[counterwire::RspAuthenticate] = [](CounterApi &api, const counterwire::Message &m) {
                api.onRspAuthenticate(m);
            };
            using S = Spi;
            answer<typename V::RspUserLoginField>(h, counterwire::RspUserLogin, &S::OnRspUserLogin,
                                                  [](auto &m, auto &r) { getRspLogin(m, r); });
            answer<typename V::SettlementInfoConfirmField>(h, counterwire::RspSettlementInfoConfirm,
                                                           &S::OnRspSettlementInfoConfirm,
                                                           [](auto &m, auto &r) { getConfirm(m, r); });
            answer<typename V::SettlementInfoField>(h, counterwire::RspQrySettlementInfo, &S::OnRspQrySettlementInfo,
                                                    [](auto &m, auto &r) { getSettlement(m, r); });
            answer<typename V::TradingAccountField>(h, counterwire::RspQryTradingAccount, &S::OnRspQryTradingAccount,
                                                    [](auto &m, auto &r) { getAccount(m, r); });
            answer<typename V::InvestorPositionField>(h, counterwire::RspQryInvestorPosition,
                                                      &S::OnRspQryInvestorPosition,
                                                      [](auto &m, auto &r) { getPosition(m, r); });
            answer<typename V::OrderField>(h, counterwire::RspQryOrder, &S::OnRspQryOrder,
                                           [](auto &m, auto &r) { getOrder(m, r); });
            answer<typename V::TradeField>(h, counterwire::RspQryTrade, &S::OnRspQryTrade,
                                           [](auto &m, auto &r) { getTrade(m, r); });
            answer<typename V::InstrumentField>(h, counterwire::RspQryInstrument, &S::OnRspQryInstrument,
                                                [](auto &m, auto &r) { getInstrument(m, r); });
            answer<typename V::InstrumentMarginRateField>(h, counterwire::RspQryInstrumentMarginRate,
                                                          &S::OnRspQryInstrumentMarginRate,
                                                          [](auto &m, auto &r) { getMargin(m, r); });
            answer<typename V::InstrumentCommissionRateField>(h, counterwire::RspQryInstrumentCommissionRate,
                                                              &S::OnRspQryInstrumentCommissionRate,
                                                              [](auto &m, auto &r) { getCommission(m, r); });
            // getInputOrder also fills the record of ErrRtnOrderInsert below, and getAction serves
            // two different record types, InputOrderActionField here and OrderActionField for
            // ErrRtnOrderAction. A change to either helper reaches both paths.
            answer<typename V::InputOrderField>(h, counterwire::RspOrderInsert, &S::OnRspOrderInsert,
                                                [](auto &m, auto &r) { getInputOrder(m, r); });
            answer<typename V::InputOrderActionField>(h, counterwire::RspOrderAction, &S::OnRspOrderAction,
                                                      [](auto &m, auto &r) { getAction(m, r); });
            // Order and trade returns are pushed rather than answered, so their callbacks take
            // only the record: no error, request id or last flag.
            h[counterwire::RtnOrder] = [](CounterApi &api, const counterwire::Message &m) {
                typename V::OrderField record;
                getOrder(m, record);
                api.callSpi([&](Spi *spi) { spi->OnRtnOrder(&record); });
            };
            h[counterwire::RtnTrade] = [](CounterApi &api, const counterwire::Message &m) {
                typename V::TradeField record;
                getTrade(m, record);
                api.callSpi([&](Spi *spi) { spi->OnRtnTrade(&record); });
            };
            // Error returns carry a record and an error but no request id, so a callback has to
            // match them to its order by the record's fields.
            h[counterwire::ErrRtnOrderInsert] = [](CounterApi &api, const counterwire::Message &m) {
                typename V::InputOrderField record;
                getInputOrder(m, record);
                typename V::RspInfoField info;
                const bool hasInfo = readRspInfo(m, info);
                api.callSpi([&](Spi *spi) { spi->OnErrRtnOrderInsert(&record, hasInfo ? &info : nullptr); });
            };
            h[counterwire::ErrRtnOrderAction] = [](CounterApi &api, const counterwire::Message &m) {
                typename V::OrderActionField record;
                getAction(m, record);
                typename V::RspInfoField info;
                const bool hasInfo = readRspInfo(m, info);
                api.callSpi([&](Spi *spi) { spi->OnErrRtnOrderAction(&record, hasInfo ? &info : nullptr); });
            };
            return h;
        }();
        return table;
    }

    // One answer type: the record (absent when the front sent none), the error and the last flag.
    template <class R, class Get, class Callback>
    static void answer(Handlers &table, std::uint16_t type, Callback callback, Get get)
    {
        // The callback and the get helper are captured by value because the table entry outlives
        // this call. Each message makes one callback, so a list sent as three messages gives three
        // calls, with the last flag passed on as received.
        table[type] = [callback, get](CounterApi &api, const counterwire::Message &message) {
            R record;
            get(message, record);
            // Without the mark the callback gets a null record, however get() filled the local
            // one. An empty query result thus arrives as a null record with the last flag set, and
            // callbacks must test the pointer.
            const bool hasRecord = message.has(counterwire::Message::recordMark);
            typename V::RspInfoField info;
            const bool hasInfo = readRspInfo(message, info);
            // The record and the error live on this stack frame, so the pointers are valid only
            // during the callback; a callback that needs the data later must copy it.
            api.callSpi([&](Spi *spi) {
                (spi->*callback)(hasRecord ? &record : nullptr, hasInfo ? &info : nullptr, message.requestId,
                                 message.last);
            });
        };
    }

    // Returns whether the message has an ErrorID field, whatever its value, so an id of 0 still
    // gives the callback a non-null error record. Callbacks must check the id, not just the
    // pointer.
    static bool readRspInfo(const counterwire::Message &message, typename V::RspInfoField &info)
    {
        // Cleared first, so fields the message does not set read as zero or empty text.
        std::memset(&info, 0, sizeof info);
        if (!message.has("ErrorID"))
            return false;
        info.ErrorID = int(message.integer("ErrorID"));
        KORVEL_GET_TEXT(message, info, ErrorMsg);
        return true;
    }

    void onRspAuthenticate(const counterwire::Message &message)
    {
        // Cleared and always passed, even for a refused authentication, so success shows in the
        // error argument and not in whether the record is null.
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
        // A type without an entry is ignored, so a front can send newer message types without
        // disturbing this library; a new callback needs an entry in handlers().
        const auto handler = handlers().find(message.type);
        if (handler != handlers().end())
            handler->second(*this, message);
    }
    // The second half of a Release made inside a callback: the client calls this when its thread
    // is done, and nothing may touch the object afterwards.
    void finishedOnOwnThread() override { delete this; }

    std::string m_flowPath;
    // Members are destroyed in reverse order, so the mutex and m_spi go before the client. The
    // client must therefore have stopped raising events before the delete, which is why Release
    // calls stop() first.
    CounterClient m_client;
    std::mutex m_spiMutex;
    // Not owned: it is never deleted here, so the caller keeps it alive until it is replaced,
    // cleared or released. Read and written under m_spiMutex, except on the client's own thread,
    // where the running callback already holds it.
    Spi *m_spi = nullptr;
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
