#pragma once

#include <QObject>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace Corvash {
namespace Http {

class HttpRequest;
class HttpResponse;

// An HTTP client for one call: send() runs a local event loop on the calling thread until the reply
// finishes or the time-out runs out; start() returns at once and reports through the reply's signals.
// Redirects are not followed; TLS errors are never ignored. Not meant to be shared between threads.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultTimeoutMs = 5000;

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // Never null; the caller deletes it. Status 500 after the time-out, 0 when no HTTP status came
    // (refused, host not found, TLS failure) and for a method other than GET, POST, PUT and DELETE.
    HttpResponse *send(HttpRequest *request);
    // The same call without waiting: done runs on this thread with the response (statuses as above)
    // once the reply has finished or the time-out has run out. Deleting the client drops the call:
    // done is then never run.
    void start(HttpRequest *request, std::function<void(const HttpResponse &)> done);

    // Whether a send() waits on this thread (its event loop runs whatever else is due, a timer's
    // own calls included).
    static bool isWaiting();
    // Runs work now when no send() waits on this thread, else queued to context once the last wait
    // has ended: a call a timer makes on its own (a token refresh, a poll) never waits inside the
    // wait of a call the user waits for, which would hold that one until both are over.
    static void whenNotWaiting(QObject *context, std::function<void()> work);

    // The wait of every new client, process-wide (tests shorten it).
    static void setDefaultTimeoutMs(int ms);
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }

private:
    // Sends the request; null for a method other than GET, POST, PUT and DELETE.
    QNetworkReply *issue(HttpRequest *request);

    QNetworkAccessManager *m_manager;
    int m_timeoutMs;
};

} // namespace Http
} // namespace Corvash
