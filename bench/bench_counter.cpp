// Local accounts: the Halvard counter adapter against the simulated counter front, beside a bare
// loopback connect with one request-reply of the same size; and the CPU an adapter's release costs.
#include "filelog.h"
#include "guiapplication.h"
#include "localctp/halvard/locdravoctpobject.h"
#include "localctp/halvard/locdravospiobject.h"
#include "localctp/jieyisi/locjieyisictpobject.h"
#include "localctp/jieyisi/locjieyisispiobject.h"
#include "localctp/quanshang/locquanshangctpobject.h"
#include "localctp/quanshang/locquanshangspiobject.h"
#include "localctp/ronghang/locronghangctpobject.h"
#include "localctp/ronghang/locronghangspiobject.h"
#include "message/quote/instrumentexdata.h"
#include "platform/dynamiclibrary.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "sim/counterfront.h"
#include "sim/counterwire.h"

#include <benchmark/benchmark.h>
#include <easylogging++.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTcpServer>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <semaphore.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

QCoreApplication *counterApp()
{
    return benchApplication();
}

// The counter front on a thread of its own, and a plain echo server of fixed-size messages.
class CounterPeers : public QThread
{
public:
    ~CounterPeers() override
    {
        quit();
        wait();
        if (m_echo >= 0)
            ::shutdown(m_echo, SHUT_RDWR), ::close(m_echo);
        if (m_echoThread.joinable())
            m_echoThread.join();
    }
    void startPeers()
    {
        start();
        m_ready.acquire();
        startEcho();
    }
    quint16 counterPort = 0;
    quint16 echoPort = 0;
    sim::CounterFront *front = nullptr; // lives on this thread: reach it through onFront()
    clockid_t frontClock{};             // the CPU clock of the front's thread
    template <class F>
    void onFront(F f)
    {
        QMetaObject::invokeMethod(front, [this, f] { f(*front); }, Qt::BlockingQueuedConnection);
    }
    static constexpr int messageSize = 128; // about one authentication request

protected:
    void run() override
    {
        pthread_getcpuclockid(pthread_self(), &frontClock);
        sim::CounterFront counter;
        counter.listen(0);
        counterPort = counter.port();
        front = &counter;
        m_ready.release();
        exec();
        front = nullptr;
    }

private:
    void startEcho()
    {
        m_echo = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_echo, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_echo, 64);
        socklen_t length = sizeof address;
        ::getsockname(m_echo, reinterpret_cast<sockaddr *>(&address), &length);
        echoPort = ntohs(address.sin_port);
        const int listener = m_echo;
        m_echoThread = std::thread([listener] {
            for (;;) {
                const int fd = ::accept(listener, nullptr, nullptr);
                if (fd < 0)
                    return;
                char buffer[messageSize];
                int got = 0;
                while (got < messageSize) {
                    const ssize_t n = ::recv(fd, buffer + got, size_t(messageSize - got), 0);
                    if (n <= 0)
                        break;
                    got += int(n);
                }
                ::send(fd, buffer, size_t(got), MSG_NOSIGNAL);
                ::close(fd);
            }
        });
    }

    QSemaphore m_ready;
    int m_echo = -1;
    std::thread m_echoThread;
};

CounterPeers &peers()
{
    counterApp();
    static CounterPeers *instance = [] {
        auto *p = new CounterPeers;
        p->startPeers();
        return p;
    }();
    return *instance;
}

// Tells the benchmark when the adapter logged its authentication answer, and the time it did so
// on the interface's thread. A semaphore, not a condition variable: glibc's condition variable
// can hang a timed waiter against a broadcast, which stalled runs of thousands of iterations.
std::mutex g_mutex;
std::chrono::steady_clock::time_point g_answeredAt;
sem_t g_answered;
const bool g_answeredReady = sem_init(&g_answered, 0, 0) == 0;

// Waits up to five seconds for the answer.
bool waitForAnswer(sem_t &answered = g_answered)
{
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 5;
    int result;
    while ((result = sem_timedwait(&answered, &deadline)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

class AnswerWatch : public el::LogDispatchCallback
{
protected:
    void handle(const el::LogDispatchData *data) override
    {
        if (data->logMessage()->message().find("认证成功") == std::string::npos)
            return;
        const auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_answeredAt = now;
        }
        sem_post(&g_answered);
    }
};

// While it lives, the adapter logs as the program does, into the watch only.
class LoggingIntoWatchOnly : public LogConfigurationRestored
{
public:
    LoggingIntoWatchOnly()
    {
        el::Configurations conf;
        conf.setToDefault();
        conf.setGlobally(el::ConfigurationType::Enabled, "true");
        conf.setGlobally(el::ConfigurationType::ToFile, "false");
        conf.setGlobally(el::ConfigurationType::ToStandardOutput, "false");
        benchfilelog::reconfigure(conf);
        el::Helpers::installLogDispatchCallback<AnswerWatch>("korvel-bench-answer");
    }
    ~LoggingIntoWatchOnly() { el::Helpers::uninstallLogDispatchCallback<AnswerWatch>("korvel-bench-answer"); }
};

QString frontOf(quint16 port)
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(port);
}

// A low-delay TCP connection to the loopback port, as the counter library opens one.
int connectedLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    return fd;
}

double seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

// Baseline: a loopback TCP connect and one request-reply of an authentication's size.
static void BM_Loopback_ConnectRequestReply(benchmark::State &state)
{
    const quint16 port = peers().echoPort;
    char message[CounterPeers::messageSize] = {};
    for (auto _ : state) {
        const int fd = connectedLoopback(port);
        ::send(fd, message, sizeof message, MSG_NOSIGNAL);
        int got = 0;
        while (got < int(sizeof message)) {
            const ssize_t n = ::recv(fd, message + got, sizeof message - size_t(got), 0);
            if (n <= 0)
                break;
            got += int(n);
        }
        ::close(fd);
    }
}
BENCHMARK(BM_Loopback_ConnectRequestReply)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer's own cost of the adapter's connection: a plain socket connects to the simulated counter
// front, sends the library's hello and authentication request in one write (as the library does),
// and reads until the authentication answer is decoded. Encoding is done before the timing.
static void BM_Baseline_CounterFrontAuthenticate(benchmark::State &state)
{
    const quint16 port = peers().counterPort;
    counterwire::Message hello;
    hello.type = counterwire::Hello;
    hello.set("Variant", "halvard");
    counterwire::Message authenticate;
    authenticate.type = counterwire::Authenticate;
    authenticate.requestId = 1;
    authenticate.set("BrokerID", "9999");
    authenticate.set("UserID", "880001");
    authenticate.set("UserProductInfo", "");
    authenticate.set("AuthCode", "");
    authenticate.set("AppID", "");
    const std::string request = counterwire::encode(hello) + counterwire::encode(authenticate);
    char buffer[4096];
    for (auto _ : state) {
        const int fd = connectedLoopback(port);
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        counterwire::Decoder decoder;
        counterwire::Message answer;
        bool answered = false;
        while (!answered) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            decoder.append(buffer, size_t(n));
            while (decoder.next(answer) == counterwire::Decoder::Decoded) {
                if (answer.type == counterwire::RspAuthenticate)
                    answered = true;
            }
        }
        ::close(fd);
        if (!answered) {
            state.SkipWithError("no authentication answer");
            break;
        }
    }
}
BENCHMARK(BM_Baseline_CounterFrontAuthenticate)->Unit(benchmark::kMicrosecond)->UseRealTime();

// From reqConnect (library loaded before, as after the first connect) to the authentication
// answer in the adapter, on the interface's thread where the adapter handles it: thread start,
// connect, the wire's hello, OnFrontConnected, the request and its answer. owner_woken_us adds the
// wake of the benchmark's thread, which waits for that answer, for comparison.
static void BM_CounterAdapter_ConnectAuthenticate(benchmark::State &state)
{
    const QStringList fronts{frontOf(peers().counterPort)};
    const LoggingIntoWatchOnly watch;
    double connectCall = 0;
    double ownerWoken = 0;
    for (auto _ : state) {
        while (sem_trywait(&g_answered) == 0) { // a late answer of an earlier iteration
        }
        const auto start = std::chrono::steady_clock::now();
        auto *adapter = new LOCZovarCTPObject(nullptr);
        adapter->reqConnect(QStringLiteral("9999"), QStringLiteral("880001"), QStringLiteral("123456"), QString(),
                            QString(), QString(), fronts);
        connectCall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::chrono::steady_clock::time_point answeredAt;
        {
            if (!g_answeredReady || !waitForAnswer())
                state.SkipWithError("no authentication answer");
            std::lock_guard<std::mutex> lock(g_mutex);
            answeredAt = g_answeredAt;
        }
        ownerWoken += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(std::chrono::duration<double>(answeredAt - start).count());
        delete adapter;
    }
    // The share of reqConnect itself (library, flow folders, interface and its thread).
    state.counters["reqConnect_us"] = benchmark::Counter(connectCall * 1e6 / double(state.iterations()));
    state.counters["owner_woken_us"] = benchmark::Counter(ownerWoken * 1e6 / double(state.iterations()));
}
BENCHMARK(BM_CounterAdapter_ConnectAuthenticate)->Unit(benchmark::kMicrosecond)->UseManualTime();

namespace {

// A bare callback object of the halvard interface: sends the authentication when the front is
// connected and marks its answer, on the library's thread.
class BareAuthenticateSpi : public LOCZovarVariant::Spi
{
public:
    BareAuthenticateSpi() { sem_init(&m_answered, 0, 0); }
    ~BareAuthenticateSpi() { sem_destroy(&m_answered); }
    LOCZovarVariant::Api *api = nullptr;
    std::chrono::steady_clock::time_point answeredAt;
    bool accepted = false;
    sem_t &answered() { return m_answered; }
    void OnFrontConnected() override
    {
        LOCZovarVariant::ReqAuthenticateField request{};
        std::strcpy(request.BrokerID, "9999");
        std::strcpy(request.UserID, "880001");
        api->ReqAuthenticate(&request, 1);
    }
    void OnRspAuthenticate(LOCZovarVariant::RspAuthenticateField *, LOCZovarVariant::RspInfoField *info, int,
                           bool) override
    {
        answeredAt = std::chrono::steady_clock::now();
        accepted = !info || info->ErrorID == 0;
        sem_post(&m_answered);
    }

private:
    sem_t m_answered;
};

} // namespace

// The counter library's own share of the adapter's connect: the same simulated halvard library and
// front, driven as reqConnect drives them (factory with the account's flow folder, callback object,
// front, topics, Init) by a bare callback object that sends the authentication once connected and
// marks its answer. No adapter: no library look-up, folder check, adapter state or log line. The
// interface is released after each iteration, untimed, as the adapter benchmark deletes its adapter.
static void BM_Baseline_CounterLibraryAuthenticate(benchmark::State &state)
{
    char front[256] = {};
    std::strncpy(front, frontOf(peers().counterPort).toLatin1().constData(), sizeof front - 1);
    DynamicLibrary library;
    const auto create = library.load(QString::fromLatin1(LOCZovarVariant::libraryBase))
        ? reinterpret_cast<LOCZovarVariant::CreateFunction>(library.resolve(LOCZovarVariant::createSymbol))
        : nullptr;
    if (!create) {
        state.SkipWithError("the counter library did not load");
        return;
    }
    const QString flowPath = DynamicLibrary::applicationFolder() + QLatin1Char('/')
        + QLatin1String(LOCZovarVariant::flowFolder) + QStringLiteral("/880001/");
    QDir().mkpath(flowPath);
    const QByteArray encodedPath = QFile::encodeName(flowPath);
    for (auto _ : state) {
        BareAuthenticateSpi spi;
        const auto start = std::chrono::steady_clock::now();
        spi.api = create(encodedPath.constData());
        spi.api->RegisterSpi(&spi);
        spi.api->RegisterFront(front);
        spi.api->SubscribePrivateTopic(LOCZovarVariant::resumeType);
        spi.api->SubscribePublicTopic(LOCZovarVariant::resumeType);
        spi.api->Init();
        const bool answered = waitForAnswer(spi.answered());
        if (answered)
            state.SetIterationTime(std::chrono::duration<double>(spi.answeredAt - start).count());
        spi.api->RegisterSpi(nullptr);
        spi.api->Release();
        if (!answered || !spi.accepted) {
            state.SkipWithError("no authentication answer");
            break;
        }
    }
}
BENCHMARK(BM_Baseline_CounterLibraryAuthenticate)->Unit(benchmark::kMicrosecond)->UseManualTime();

// An adapter whose state the benchmarks set (a login without the network).
template <class Adapter>
class AdapterProbe : public Adapter
{
public:
    using Adapter::Adapter;
    void forceState(int state) { this->m_state = state; }
};

// The process's CPU time without the in-process counter front's thread, which stands for the
// broker's counter on another machine.
double processCpuSeconds()
{
    return seconds(CLOCK_PROCESS_CPUTIME_ID) - seconds(peers().frontClock);
}

// The owner's stops of adapters (reqRelease, then the destruction), each timed with the process's
// CPU time across it; reported per stop as cpu_us, wall_us and cpu_per_wall.
struct OwnerStops
{
    double cpu = 0;
    double wall = 0;

    // Called with the timing paused; leaves it running.
    template <class Adapter>
    void time(benchmark::State &state, Adapter *adapter)
    {
        const double cpu0 = processCpuSeconds();
        const double wall0 = seconds(CLOCK_MONOTONIC);
        state.ResumeTiming();
        adapter->reqRelease();
        delete adapter;
        state.PauseTiming();
        cpu += processCpuSeconds() - cpu0;
        wall += seconds(CLOCK_MONOTONIC) - wall0;
        state.ResumeTiming();
    }

    void report(benchmark::State &state) const
    {
        state.counters["cpu_us"] = cpu * 1e6 / double(state.iterations());
        state.counters["wall_us"] = wall * 1e6 / double(state.iterations());
        state.counters["cpu_per_wall"] = wall > 0 ? cpu / wall : 0;
    }
};

// Destroying an adapter in state 1 whose interface waits to retry a front that is down (library
// loaded, not connected): there is no login thread, so the release is the interface's thread
// woken, joined and freed; cpu_us (the process's, without the front's thread) and wall_us are that
// work, per release.
static void BM_CounterAdapter_ReleaseWhileConnecting(benchmark::State &state)
{
    peers();
    const LoggingIntoWatchOnly watch; // the release's lines are formatted as the program's, not written
    quint16 dead = 0;
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        dead = server.serverPort();
    }
    OwnerStops stop;
    for (auto _ : state) {
        state.PauseTiming();
        auto *adapter = new LOCZovarCTPObject(nullptr);
        adapter->reqConnect(QStringLiteral("9999"), QStringLiteral("880001"), QString(), QString(), QString(),
                            QString(), {frontOf(dead)});
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the interface waits to retry
        stop.time(state, adapter);
    }
    stop.report(state);
}
BENCHMARK(BM_CounterAdapter_ReleaseWhileConnecting)->Unit(benchmark::kMicrosecond)->Iterations(200);

namespace {

const QString loginBroker = QStringLiteral("9999");
const QString loginUser = QStringLiteral("880001");

// The account's day at the counter: `orders` orders of the day, each with one fill, replayed as
// 2 x orders returns after every login.
void seedBook(int orders)
{
    peers().onFront([orders](sim::CounterFront &front) {
        sim::CounterBook &book = front.book(loginBroker, loginUser);
        book.orders.clear();
        book.trades.clear();
        for (int i = 1; i <= orders; ++i) {
            const std::string sysId = std::to_string(900000 + i);
            counterwire::Message order;
            order.set("InstrumentID", "rb2505");
            order.set("ExchangeID", "SHFE");
            order.set("OrderRef", std::to_string(i));
            order.set("Direction", "0");
            order.set("CombOffsetFlag", "0");
            order.set("CombHedgeFlag", "1");
            order.setDouble("LimitPrice", 100.0);
            order.setInt("VolumeTotalOriginal", 2);
            order.setInt("VolumeTotal", 1);
            order.setInt("VolumeTraded", 1);
            order.set("OrderSubmitStatus", "3");
            order.set("OrderStatus", "1");
            order.set("OrderSysID", sysId);
            order.set("InsertTime", "21:05:00");
            order.setInt("FrontID", 1);
            order.setInt("SessionID", 77);
            book.orders << order;
            counterwire::Message trade;
            trade.set("InstrumentID", "rb2505");
            trade.set("ExchangeID", "SHFE");
            trade.set("TradeID", std::to_string(500000 + i));
            trade.set("OrderSysID", sysId);
            trade.set("Direction", "0");
            trade.set("OffsetFlag", "0");
            trade.set("HedgeFlag", "1");
            trade.setDouble("Price", 100.0);
            trade.setInt("Volume", 1);
            trade.set("TradeTime", "21:05:01");
            book.trades << trade;
        }
    });
}

bool settlementQueried()
{
    bool queried = false;
    peers().onFront([&queried](sim::CounterFront &front) {
        for (const sim::CounterRequest &r : front.requests())
            queried = queried || r.type == counterwire::QrySettlementInfo;
        front.clearRequests();
    });
    return queried;
}

template <class Adapter>
Adapter *startLogin(LOCTraderCallbackBase *owner)
{
    auto *adapter = new Adapter(owner);
    adapter->reqConnect(loginBroker, loginUser, QStringLiteral("123456"), QStringLiteral("korvel_terminal_1.0"),
                        QStringLiteral("0000000000000000"), QStringLiteral("korvel"),
                        {frontOf(peers().counterPort)});
    return adapter;
}

} // namespace

// The owner stops an account while it logs in (state 1, the login thread in its pacing wait after
// the settlement step, the interval at the Halvard counter's 100 ms): the owner's reqRelease, which
// waits for the login thread's end, and the destruction. cpu_per_wall is the process's CPU time
// (without the front's thread) across both over their wall time.
static void BM_CounterAdapter_StopWhileLoggingIn(benchmark::State &state)
{
    const LoggingIntoWatchOnly watch;
    seedBook(0);
    settlementQueried();
    OwnerStops stop;
    for (auto _ : state) {
        state.PauseTiming();
        auto *adapter = startLogin<LOCZovarCTPObject>(nullptr);
        while (!settlementQueried())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // inside the 100 ms pacing wait
        if (adapter->state() != 1)
            state.SkipWithError("the adapter left state 1 before the stop");
        stop.time(state, adapter);
    }
    stop.report(state);
}
BENCHMARK(BM_CounterAdapter_StopWhileLoggingIn)->Unit(benchmark::kMillisecond)->Iterations(20);

// A whole login per counter variant, at the variant's own query interval, with 500 orders and 500
// trades of the day replayed after the login answer: from reqConnect to waitLogin's success.
// floor_ms is the pacing the login thread must wait out after the replay (one quiet interval, then
// one interval before each of the position, order and trade queries); cpu_per_wall is the process's
// CPU time (without the front's thread) over the login's wall time.
// Keeps how many orders and trades the login handed over.
class LoginOwner : public LOCTraderCallbackBase
{
public:
    void onRspUserLogin(LOCCTPObjectBase *, int, int, int, LOCLoginAccountInfo info, int) override
    {
        orders = info.m_orderList.size();
        trades = info.m_tradeList.size();
    }
    std::atomic<int> orders{0};
    std::atomic<int> trades{0};
};

template <class Adapter>
static void BM_CounterLogin_Replay1000(benchmark::State &state)
{
    const FileLogPaused quiet;
    seedBook(500);
    double cpu = 0;
    double wall = 0;
    int interval = 0;
    for (auto _ : state) {
        const double cpu0 = processCpuSeconds();
        const double wall0 = seconds(CLOCK_MONOTONIC);
        LoginOwner owner;
        std::unique_ptr<Adapter> adapter(startLogin<Adapter>(&owner));
        interval = adapter->queryIntervalMs();
        const bool loggedIn =
            adapter->waitLogin(30000) && adapter->state() == 2 && owner.orders == 500 && owner.trades == 500;
        const double took = seconds(CLOCK_MONOTONIC) - wall0;
        cpu += processCpuSeconds() - cpu0;
        wall += took;
        state.SetIterationTime(took);
        if (!loggedIn)
            state.SkipWithError("login failed");
        state.PauseTiming();
        adapter.reset();
        state.ResumeTiming();
    }
    const double floorMs = 4.0 * interval;
    const double loginMs = wall * 1e3 / double(state.iterations());
    state.counters["floor_ms"] = floorMs;
    state.counters["login_per_floor"] = loginMs / floorMs;
    state.counters["cpu_per_wall"] = wall > 0 ? cpu / wall : 0;
}
BENCHMARK_TEMPLATE(BM_CounterLogin_Replay1000, LOCZovarCTPObject)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_TEMPLATE(BM_CounterLogin_Replay1000, LOCJieYiSiCTPObject)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_TEMPLATE(BM_CounterLogin_Replay1000, LOCQuanShangCTPObject)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_TEMPLATE(BM_CounterLogin_Replay1000, LOCRongHangCTPObject)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

namespace {

using HalvardOrder = LOCZovarVariant::OrderField;
using HalvardTrade = LOCZovarVariant::TradeField;

HalvardOrder orderRecord(int n, int traded)
{
    HalvardOrder r;
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.InstrumentID, "rb2505");
    std::strcpy(r.ExchangeID, "SHFE");
    std::snprintf(r.OrderRef, sizeof r.OrderRef, "%012d", n);
    std::snprintf(r.OrderSysID, sizeof r.OrderSysID, "%12d", 900000 + n);
    r.SessionID = 77;
    r.FrontID = 1;
    r.Direction = '0';
    r.CombOffsetFlag[0] = '0';
    r.CombHedgeFlag[0] = '1';
    r.LimitPrice = 100.0;
    r.VolumeTotalOriginal = 1000000;
    r.VolumeTraded = traded;
    r.VolumeTotal = 1000000 - traded;
    r.OrderSubmitStatus = '3';
    r.OrderStatus = traded ? '1' : '3';
    std::strcpy(r.InsertTime, "21:05:00");
    std::strcpy(r.StatusMsg, traded ? "\xb2\xbf\xb7\xd6\xb3\xc9\xbd\xbb" : "\xce\xb4\xb3\xc9\xbd\xbb"); // 部分成交, 未成交
    return r;
}

HalvardTrade tradeRecord(int order, int n)
{
    HalvardTrade r;
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.InstrumentID, "rb2505");
    std::strcpy(r.ExchangeID, "SHFE");
    std::snprintf(r.TradeID, sizeof r.TradeID, "%12d", n);
    std::snprintf(r.OrderSysID, sizeof r.OrderSysID, "%12d", 900000 + order);
    r.Direction = '0';
    r.OffsetFlag = '0';
    r.HedgeFlag = '1';
    r.Price = 100.0;
    r.Volume = 1;
    std::strcpy(r.TradeTime, "21:05:01");
    std::strcpy(r.TradingDay, "20260105");
    return r;
}

// A logged-in Halvard callback object holding `held` orders, each with one trade, fed as the
// counter's returns; the owner does nothing, as the trader's push has no receiver.
struct HeldReturns
{
    explicit HeldReturns(int held)
        : adapter(&owner)
        , spi(&adapter)
    {
        // The multiplier is all the returns read; loaded each time, as a benchmark in between may
        // have emptied the store. The store keeps what it is given, so the record goes under an
        // exchange of its own: no exchange's list in a later benchmark shows it.
        InstrumentExData i;
        i.exchangeID = QStringLiteral("BENCH");
        i.instrumentID = QStringLiteral("rb2505");
        i.volumeMultiple = 10;
        MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({i});
        adapter.forceState(2);
        for (int n = 1; n <= held; ++n) {
            HalvardOrder order = orderRecord(n, 0);
            spi.OnRtnOrder(&order);
            HalvardTrade trade = tradeRecord(n, n);
            spi.OnRtnTrade(&trade);
        }
        nextTrade = held + 1;
    }
    LOCTraderCallbackBase owner;
    AdapterProbe<LOCZovarCTPObject> adapter;
    LOCZovarSpiObject spi;
    int nextTrade = 0;
};

} // namespace

// One order return (a fill's status change) of a held order, on the callback thread.
static void BM_CounterAdapter_OrderReturn(benchmark::State &state)
{
    const FileLogPaused quiet;
    const int held = int(state.range(0));
    HeldReturns fixture(held);
    std::vector<HalvardOrder> returns;
    for (int k = 0; k < 64; ++k)
        returns.push_back(orderRecord(1 + (k * 7919) % held, 1 + k));
    std::size_t k = 0;
    for (auto _ : state) {
        fixture.spi.OnRtnOrder(&returns[k]);
        k = (k + 1) % returns.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CounterAdapter_OrderReturn)->Arg(10)->Arg(10000)->Iterations(200000);

// One trade return of a held order (a new fill: the order, the position and the trade list), on the
// callback thread. Every trade stays held, so the holding is made anew every 1000 returns.
static void BM_CounterAdapter_TradeReturn(benchmark::State &state)
{
    const FileLogPaused quiet;
    const int held = int(state.range(0));
    std::unique_ptr<HeldReturns> fixture;
    std::vector<HalvardTrade> returns;
    std::size_t next = 0;
    for (auto _ : state) {
        if (next == returns.size()) {
            state.PauseTiming();
            fixture.reset();
            fixture.reset(new HeldReturns(held));
            returns.clear();
            for (int n = fixture->nextTrade; n < fixture->nextTrade + 1000; ++n)
                returns.push_back(tradeRecord(1 + (n * 7919) % held, n));
            next = 0;
            state.ResumeTiming();
        }
        fixture->spi.OnRtnTrade(&returns[next++]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CounterAdapter_TradeReturn)->Arg(10)->Arg(10000)->Iterations(20000);
