#include "sim/counterlib/counterclient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace counterlib {

namespace {

// Milliseconds between connection attempts; a test environment shortens it.
int reconnectInterval()
{
    if (const char *value = std::getenv("KORVEL_COUNTER_RECONNECT_MS")) {
        const int ms = std::atoi(value);
        if (ms > 0)
            return ms;
    }
    return 1000;
}

bool parseFront(const std::string &address, std::string &host, int &port)
{
    const std::string scheme = "tcp://";
    if (address.compare(0, scheme.size(), scheme) != 0)
        return false;
    const std::string rest = address.substr(scheme.size());
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    host = rest.substr(0, colon);
    port = std::atoi(rest.c_str() + colon + 1);
    return port > 0 && port < 65536;
}

// Threads that ran a client, parked for the next one: starting a thread costs far more than
// waking one (the clone, its stack, the scheduler's first placement), and a terminal connects and
// reconnects its accounts one after another. A few are kept; the others end. The park itself is
// never destroyed (a thread still running a client meets it when it ends); the parked threads are
// ended and joined as the library goes away at the process's end.
class ThreadPark
{
public:
    static ThreadPark &instance()
    {
        static ThreadPark *park = new ThreadPark;
        return *park;
    }

    void run(std::function<void()> job)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_idle.empty()) {
            Worker *worker = m_idle.back();
            m_idle.pop_back();
            worker->job = std::move(job);
            lock.unlock();
            // Outside the lock, so the worker does not wake only to wait for it; a worker's record
            // outlives this call, as no record is freed before the process's end.
            worker->wake.notify_one();
            return;
        }
        auto *worker = new Worker;
        worker->job = std::move(job);
        worker->thread = std::thread([this, worker] { work(worker); }); // work() waits for the lock
    }

    // Ends the parked threads and waits for their end; threads still running a client end by
    // themselves when their client stops.
    void endParked()
    {
        std::vector<Worker *> parked;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closing = true;
            parked.swap(m_idle);
            for (Worker *worker : parked)
                worker->wake.notify_one();
        }
        for (Worker *worker : parked) {
            worker->thread.join();
            delete worker;
        }
    }

private:
    struct Worker
    {
        std::thread thread;
        std::condition_variable wake;
        std::function<void()> job;
    };

    void work(Worker *self)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            std::function<void()> job = std::move(self->job);
            self->job = nullptr;
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
            if (m_closing || m_idle.size() >= maxIdle) {
                self->thread.detach();
                m_ended.push_back(self);
                return;
            }
            m_idle.push_back(self);
            self->wake.wait(lock, [this, self] { return bool(self->job) || m_closing; });
            if (!self->job)
                return; // ended by endParked(), which joins and deletes
        }
    }

    static constexpr std::size_t maxIdle = 8;
    std::mutex m_mutex;
    std::vector<Worker *> m_idle;
    // Records of threads that ended by themselves (enough parked already, or the end): kept, as a
    // last wake may still be on its way to one.
    std::vector<Worker *> m_ended;
    bool m_closing = false;
};

// Parked threads must not outlive the library's end: a thread ending after the process's own
// end checks would look like a leak of whatever it still holds.
struct ParkedThreadsEnd
{
    ~ParkedThreadsEnd() { ThreadPark::instance().endParked(); }
} g_parkedThreadsEnd;

} // namespace

CounterClient::CounterClient(Listener *listener, std::string variant)
    : m_listener(listener)
    , m_variant(std::move(variant))
    , m_reconnectMs(reconnectInterval())
{
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
}

CounterClient::~CounterClient()
{
    if (m_runEnd)
        stop();
    closeSocket();
    if (m_firstConnect >= 0)
        ::close(m_firstConnect);
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

void CounterClient::registerFront(const std::string &address)
{
    if (!m_runEnd)
        m_fronts.push_back(address);
}

void CounterClient::start()
{
    if (m_runEnd || m_stop)
        return;
    // The first connection is begun here, so the handshake runs while the thread wakes.
    if (!m_fronts.empty())
        m_firstConnect = beginConnect(m_fronts.front());
    m_runEnd = std::make_shared<RunEnd>();
    ThreadPark::instance().run([this, end = m_runEnd] {
        run(); // may delete this client
        {
            std::lock_guard<std::mutex> lock(end->mutex);
            end->done = true;
        }
        end->ended.notify_all();
    });
}

bool CounterClient::onOwnThread() const
{
    return std::this_thread::get_id() == m_threadId.load();
}

void CounterClient::stop()
{
    m_stop = true;
    if (m_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t written = ::write(m_wake[1], &byte, 1);
    }
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        if (m_socket >= 0)
            ::shutdown(m_socket, SHUT_RDWR);
    }
    if (onOwnThread()) {
        m_stoppedOnOwnThread = true;
        return;
    }
    if (m_runEnd) {
        std::unique_lock<std::mutex> lock(m_runEnd->mutex);
        m_runEnd->ended.wait(lock, [this] { return m_runEnd->done; });
    }
}

int CounterClient::send(const counterwire::Message &message)
{
    std::string frame = counterwire::encode(message);
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (m_socket < 0 || !m_ready)
        return -1;
    if (!m_hello.empty()) { // the hello first, in the same write
        frame.insert(0, m_hello);
        m_hello.clear();
    }
    return writeLocked(frame);
}

int CounterClient::writeLocked(const std::string &frame)
{
    std::size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::send(m_socket, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) { // the front reads slower
            pollfd room{m_socket, POLLOUT, 0};
            ::poll(&room, 1, -1);
            continue;
        }
        if (n <= 0) {
            ::shutdown(m_socket, SHUT_RDWR); // the reading side reports the loss
            return -2;
        }
        sent += std::size_t(n);
    }
    return 0;
}

bool CounterClient::waitForWake(int ms)
{
    if (m_stop)
        return true;
    pollfd fd{m_wake[0], POLLIN, 0};
    ::poll(&fd, 1, ms);
    return m_stop;
}

void CounterClient::closeSocket()
{
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    m_ready = false;
}

// Opens a non-blocking connection to a front; -1 when the address is unusable or refused at once.
int CounterClient::beginConnect(const std::string &address)
{
    std::string host;
    int port = 0;
    if (!parseFront(address, host, port))
        return -1;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(std::uint16_t(port));
    if (host == "localhost")
        host = "127.0.0.1";
    if (::inet_pton(AF_INET, host.c_str(), &peer.sin_addr) != 1)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const int one = 1; // unbuffered from the first frame on
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits for a begun connection (or a stop); it stays non-blocking (the reads follow a poll, the
// writes wait for room). A refused or failed connection reports an error or a hang-up with its
// room to write.
int CounterClient::finishConnect(int fd)
{
    if (fd < 0)
        return -1;
    pollfd fds[2] = {{fd, POLLOUT, 0}, {m_wake[0], POLLIN, 0}};
    if (::poll(fds, 2, 3000) <= 0 || m_stop || !(fds[0].revents & POLLOUT)
        || (fds[0].revents & (POLLERR | POLLHUP))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void CounterClient::run()
{
    m_threadId = std::this_thread::get_id(); // before any callback can ask onOwnThread()
    std::size_t next = 0;
    while (!m_stop) {
        if (m_fronts.empty()) {
            waitForWake(-1);
            break;
        }
        const std::string front = m_fronts[next];
        next = (next + 1) % m_fronts.size();
        int begun = m_firstConnect;
        m_firstConnect = -1;
        if (begun < 0)
            begun = beginConnect(front);
        const int fd = finishConnect(begun);
        if (fd < 0) {
            // Try the next front at once; wait only after a full round without a connection.
            if (next == 0 && waitForWake(m_reconnectMs))
                break;
            continue;
        }
        // The hello goes first: in the same write as the first request the connection callback
        // sends (one segment, one wake of the front), or alone after the callback. Requests may
        // follow at once, since the front reads in order (and closes a session whose hello names
        // another wire version).
        counterwire::Message hello;
        hello.type = counterwire::Hello;
        hello.set("Variant", m_variant);
        {
            std::lock_guard<std::mutex> lock(m_sendMutex);
            m_socket = fd;
            m_ready = true;
            m_hello = counterwire::encode(hello);
        }
        m_listener->connected();
        bool helloSent = true;
        {
            std::lock_guard<std::mutex> lock(m_sendMutex);
            if (!m_hello.empty() && m_socket >= 0) {
                helloSent = writeLocked(m_hello) == 0;
                m_hello.clear();
            }
        }
        int reason = reasonReadFailed;
        counterwire::Decoder decoder;
        char buffer[16384];
        while (helloSent && !m_stop) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                break;
            if (m_stop)
                break;
            if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (n <= 0)
                break;
            decoder.append(buffer, std::size_t(n));
            counterwire::Message message;
            counterwire::Decoder::Result result = counterwire::Decoder::NeedMore;
            while (!m_stop && (result = decoder.next(message)) == counterwire::Decoder::Decoded) {
                if (message.type != counterwire::HelloAck)
                    m_listener->received(message);
            }
            if (!m_stop && result == counterwire::Decoder::Bad)
                break;
        }
        closeSocket();
        if (m_stop)
            break;
        m_listener->disconnected(reason);
        if (m_stop || waitForWake(m_reconnectMs))
            break;
    }
    if (m_stoppedOnOwnThread) {
        m_listener->finishedOnOwnThread(); // may delete this client
        return;
    }
    m_threadId = std::thread::id(); // the parked thread may serve another client next
}

} // namespace counterlib
