// Local accounts: the Halvard counter adapter against the simulated counter front, beside a bare
// loopback connect with one request-reply of the same size; and the CPU an adapter's release costs.
#include "localctp/halvard/locdravoctpobject.h"
#include "localctp/halvard/locdravospiobject.h"
#include "sim/counterfront.h"

#include <benchmark/benchmark.h>
#include <easylogging++.h>

#include <QCoreApplication>
#include <QSemaphore>
#include <QTcpServer>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

QCoreApplication *counterApp()
{
    static int argc = 1;
    static char name[] = "korvel-bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *instance =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return instance;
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
    static constexpr int messageSize = 128; // about one authentication request

protected:
    void run() override
    {
        sim::CounterFront front;
        front.listen(0);
        counterPort = front.port();
        m_ready.release();
        exec();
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

// Tells the benchmark when the adapter logged its authentication answer.
std::mutex g_mutex;
std::condition_variable g_answered;
bool g_authenticated = false;

class AnswerWatch : public el::LogDispatchCallback
{
protected:
    void handle(const el::LogDispatchData *data) override
    {
        if (data->logMessage()->message().find("认证成功") == std::string::npos)
            return;
        std::lock_guard<std::mutex> lock(g_mutex);
        g_authenticated = true;
        g_answered.notify_all();
    }
};

// The adapter logs as the program does, into the watch only.
void logIntoWatchOnly()
{
    el::Configurations conf;
    conf.setToDefault();
    conf.setGlobally(el::ConfigurationType::Enabled, "true");
    conf.setGlobally(el::ConfigurationType::ToFile, "false");
    conf.setGlobally(el::ConfigurationType::ToStandardOutput, "false");
    el::Loggers::reconfigureLogger("default", conf);
    el::Helpers::installLogDispatchCallback<AnswerWatch>("korvel-bench-answer");
}

void loggingOff()
{
    el::Helpers::uninstallLogDispatchCallback<AnswerWatch>("korvel-bench-answer");
    el::Configurations quiet;
    quiet.setToDefault();
    quiet.setGlobally(el::ConfigurationType::Enabled, "false");
    el::Loggers::reconfigureLogger("default", quiet);
}

QString frontOf(quint16 port)
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(port);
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
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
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

// From reqConnect (library loaded before, as after the first connect) to the authentication
// answer in the adapter: thread start, connect, the wire's hello, OnFrontConnected, the request
// and its answer.
static void BM_CounterAdapter_ConnectAuthenticate(benchmark::State &state)
{
    const QStringList fronts{frontOf(peers().counterPort)};
    logIntoWatchOnly();
    double connectCall = 0;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_authenticated = false;
        }
        const auto start = std::chrono::steady_clock::now();
        auto *adapter = new LOCZovarCTPObject(nullptr);
        adapter->reqConnect(QStringLiteral("9999"), QStringLiteral("880001"), QStringLiteral("123456"), QString(),
                            QString(), QString(), fronts);
        connectCall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        {
            std::unique_lock<std::mutex> lock(g_mutex);
            g_answered.wait_for(lock, std::chrono::seconds(5), [] { return g_authenticated; });
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        delete adapter;
    }
    // The share of reqConnect itself (library, flow folders, interface and its thread).
    state.counters["reqConnect_us"] = benchmark::Counter(connectCall * 1e6 / double(state.iterations()));
    loggingOff();
}
BENCHMARK(BM_CounterAdapter_ConnectAuthenticate)->Unit(benchmark::kMicrosecond)->UseManualTime();

// Destroying an adapter in state 1 (library loaded, its interface trying a front that is down):
// the process's CPU time across the destruction against its wall time.
static void BM_CounterAdapter_ReleaseWhileConnecting(benchmark::State &state)
{
    counterApp();
    quint16 dead = 0;
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        dead = server.serverPort();
    }
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *adapter = new LOCZovarCTPObject(nullptr);
        adapter->reqConnect(QStringLiteral("9999"), QStringLiteral("880001"), QString(), QString(), QString(),
                            QString(), {frontOf(dead)});
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the interface waits to retry
        const double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double wall0 = seconds(CLOCK_MONOTONIC);
        state.ResumeTiming();
        delete adapter;
        state.PauseTiming();
        cpu += seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        wall += seconds(CLOCK_MONOTONIC) - wall0;
        state.ResumeTiming();
    }
    state.counters["cpu_per_wall"] = wall > 0 ? cpu / wall : 0;
}
BENCHMARK(BM_CounterAdapter_ReleaseWhileConnecting)->Unit(benchmark::kMicrosecond)->Iterations(200);
