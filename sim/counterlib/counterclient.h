#pragma once

// The network side of a simulated counter library: one thread of its own (a parked thread of an
// ended client when there is one) that connects to the registered fronts in turn, says hello (and
// reports the connection at once), cuts frames and hands them on, and reconnects after a lost
// connection. Plain C++ and POSIX sockets, nothing of Qt.

#include "sim/counterwire.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace counterlib {

class CounterClient
{
public:
    class Listener
    {
    public:
        virtual void connected() = 0;
        virtual void disconnected(int reason) = 0;
        virtual void received(const counterwire::Message &message) = 0;
        // The thread is about to end after stop() was called on it; the listener may delete
        // itself (and with it this client) here.
        virtual void finishedOnOwnThread() = 0;

    protected:
        ~Listener() = default;
    };

    // Reasons given to disconnected().
    static constexpr int reasonReadFailed = 0x1001;
    static constexpr int reasonWriteFailed = 0x1002;

    CounterClient(Listener *listener, std::string variant);
    ~CounterClient();

    // "tcp://host:port"; other schemes and malformed addresses are skipped when connecting.
    void registerFront(const std::string &address);
    void start();
    // Stops the thread. From another thread it waits for the thread's run to end; from the
    // client's own thread it only asks, and the run ends (calling finishedOnOwnThread) once the
    // current callback returns.
    void stop();
    bool onOwnThread() const;

    // 0 when written; -1 when no front is connected, -2 when the write failed.
    int send(const counterwire::Message &message);

private:
    void run();
    int beginConnect(const std::string &address);
    int finishConnect(int fd);
    int writeLocked(const std::string &bytes);
    bool waitForWake(int ms); // true when woken by stop()
    void closeSocket();

    Listener *m_listener;
    std::string m_variant;
    std::vector<std::string> m_fronts;
    // The end of the thread's run, signalled to a stopping owner; shared with the thread, which
    // signals it after the client may have deleted itself.
    struct RunEnd
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    std::shared_ptr<RunEnd> m_runEnd; // set by start(), on the owner's thread
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_stoppedOnOwnThread{false};
    std::atomic<std::thread::id> m_threadId{};
    int m_wake[2] = {-1, -1};
    std::mutex m_sendMutex;
    int m_socket = -1;       // written under m_sendMutex
    bool m_ready = false;    // connected; under m_sendMutex
    std::string m_hello;     // the hello not written yet; goes out with the first request, under m_sendMutex
    int m_firstConnect = -1; // the first front's connection, begun by start()
    int m_reconnectMs;
};

} // namespace counterlib
