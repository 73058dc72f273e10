#pragma once

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// A tiny loopback HTTP server on its own thread for the client tests: handlers are registered on
// server() before start(); "held" requests wait until release() (or the destructor) instead of
// sleeping, so time-out tests cost only the client's shortened wait.
class LocalHttpServer
{
public:
    // What the last recorded request carried.
    struct Seen
    {
        std::string method, path, body, contentType, authorization;
        std::string target; // the request line's address as sent, query included
        std::multimap<std::string, std::string> params; // query and form values, decoded
        bool hasAuthorization = false;
        int count = 0; // requests recorded so far
    };

    LocalHttpServer()
    {
        m_server.Get("/hold", [this](const httplib::Request &, httplib::Response &res) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait(lock, [this] { return m_released; });
            res.set_content("{\"code\":0,\"message\":\"late\"}", "application/json");
        });
    }
    ~LocalHttpServer()
    {
        release();
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    LocalHttpServer(const LocalHttpServer &) = delete;
    LocalHttpServer &operator=(const LocalHttpServer &) = delete;

    httplib::Server &server() { return m_server; }

    // Records every request under the path pattern and answers it with the reply set below.
    void recordUnder(const std::string &pattern)
    {
        auto record = [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard<std::mutex> lock(m_mutex);
            const int count = m_seen.count + 1;
            m_seen = Seen{req.method, req.path, req.body, req.get_header_value("Content-type"),
                          req.get_header_value("Authorization"), req.target, req.params,
                          req.has_header("Authorization"), count};
            for (const auto &h : m_replyHeaders)
                res.set_header(h.first.c_str(), h.second);
            res.status = m_replyStatus;
            res.set_content(m_replyBody, "application/json");
        };
        m_server.Get(pattern, record).Post(pattern, record).Put(pattern, record).Delete(pattern, record);
    }
    void setReply(const std::string &body, int status = 200, const std::map<std::string, std::string> &headers = {})
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replyBody = body;
        m_replyStatus = status;
        m_replyHeaders = headers;
    }
    Seen last()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }

    bool start()
    {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
        // The socket listens from bind on: connections wait in its backlog until the loop runs.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        return true;
    }
    int port() const { return m_port; }
    std::string url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_released = false;
    Seen m_seen;
    std::string m_replyBody = "{\"code\":0}";
    int m_replyStatus = 200;
    std::map<std::string, std::string> m_replyHeaders;
};
