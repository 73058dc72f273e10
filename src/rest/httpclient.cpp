#include "rest/httpclient.h"

#include "rest/httpbody.h"
#include "rest/httprequest.h"
#include "rest/httpresponse.h"

#include <easylogging++.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <utility>

namespace Corvash {
namespace Http {

namespace {
std::atomic<int> g_defaultTimeoutMs{HttpClient::defaultTimeoutMs};
// The waits of send() running on this thread, and the work put off until the last of them ends.
thread_local int t_waits = 0;
thread_local QList<QPair<QPointer<QObject>, std::function<void()>>> t_afterWaits;
}

bool HttpClient::isWaiting()
{
    return t_waits > 0;
}

void HttpClient::whenNotWaiting(QObject *context, std::function<void()> work)
{
    if (t_waits == 0) {
        work();
        return;
    }
    t_afterWaits.append({QPointer<QObject>(context), std::move(work)});
}

void HttpClient::setDefaultTimeoutMs(int ms)
{
    g_defaultTimeoutMs = ms;
}

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager())
    , m_timeoutMs(g_defaultTimeoutMs)
{
}

HttpClient::~HttpClient()
{
    // Calls still running go with the manager's replies, without reporting.
    const QList<QNetworkReply *> replies = m_manager->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->disconnect(this);
    delete m_manager;
}

namespace {

// Set on a reply whose repeat could not go (see ReadOnceBody): it ends without an answer.
const char *const unansweredProperty = "korvelUnanswered";

// Ends a reply still running. One the network layer has already ended, or given its error and is
// about to end, is left alone: a second end is refused with a warning ("must only be called once").
// So is one given up as unanswered: the network layer still reports the failed repeat on it, and its
// deletion ends it quietly.
void stopReply(QNetworkReply *reply)
{
    if (!reply->isFinished() && reply->error() == QNetworkReply::NoError && !reply->property(unansweredProperty).toBool())
        reply->abort();
}

// A body that can be read once only. The network layer sends a request again when the connection
// drops before any answer (a kept-alive connection the server closes, a reply lost on the way),
// rewinding its body; this one cannot be rewound, so the repeat fails and the call reports no
// answer. A POST writes (an add stored twice is two records), so every POST goes with one.
// (Not a QBuffer: the network layer reads a buffer's bytes directly and could rewind them.)
class ReadOnceBody : public QIODevice
{
public:
    ReadOnceBody(const QByteArray &data, QObject *parent) : QIODevice(parent), m_data(data) {}
    bool isSequential() const override { return true; }
    // The rewind of a repeat: the call ends now, without an answer, instead of waiting out its time
    // for a repeat that never goes. Asked on the network layer's thread; the reply is ours.
    bool seek(qint64) override
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Not aborted: the network layer's own report of the failed repeat may still be on its
                // way, and a second end is refused with a warning. The waiting call is told instead.
                auto *reply = qobject_cast<QNetworkReply *>(parent());
                if (reply && !reply->isFinished() && reply->error() == QNetworkReply::NoError) {
                    reply->setProperty(unansweredProperty, true);
                    emit reply->finished();
                }
            },
            Qt::QueuedConnection);
        return false;
    }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = qMin<qint64>(max, m_data.size() - m_read);
        memcpy(out, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

} // namespace

QNetworkReply *HttpClient::issue(HttpRequest *request)
{
    QNetworkRequest networkRequest(request->url());
    const QMap<QString, QString> headers = request->headers();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        networkRequest.setRawHeader(it.key().toUtf8(), it.value().toUtf8());

    const QString method = request->method();
    const QByteArray body = request->body() ? request->body()->toUtf8() : QByteArray();
    QNetworkReply *reply = nullptr;
    if (method == QLatin1String("GET")) {
        reply = m_manager->get(networkRequest);
    } else if (method == QLatin1String("POST")) {
        auto *once = new ReadOnceBody(body, nullptr);
        once->open(QIODevice::ReadOnly);
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        reply = m_manager->post(networkRequest, once);
        once->setParent(reply);
    } else if (method == QLatin1String("PUT")) {
        reply = m_manager->put(networkRequest, body);
    } else if (method == QLatin1String("DELETE")) {
        reply = m_manager->deleteResource(networkRequest);
    } else {
        // A caller's programming error: reported as a failed call, never thrown through the event loop.
        LOG(ERROR) << "Unknown or unimplemented HTTP method '" << method << "'";
    }
    return reply;
}

HttpResponse *HttpClient::send(HttpRequest *request)
{
    QNetworkReply *reply = issue(request);
    if (!reply)
        return new HttpResponse(0);

    QTimer timer;
    timer.setSingleShot(true);
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A long reply over a slow link is bounded by silence, not by its whole transfer.
    QObject::connect(reply, &QNetworkReply::downloadProgress, &timer, [&timer, this] { timer.start(m_timeoutMs); });
    timer.start(m_timeoutMs);
    if (!reply->isFinished()) {
        ++t_waits;
        loop.exec();
        if (--t_waits == 0 && !t_afterWaits.isEmpty()) {
            // Queued, so that this call's caller carries on first; a caller that has started
            // another wait by then (a read after a time-out) keeps it put off until that one ends.
            const auto later = std::exchange(t_afterWaits, {});
            for (const auto &w : later) {
                if (w.first) {
                    QObject *context = w.first.data();
                    auto work = w.second;
                    QMetaObject::invokeMethod(
                        context, [context, work] { whenNotWaiting(context, work); }, Qt::QueuedConnection);
                }
            }
        }
    }

    HttpResponse *response = nullptr;
    QObject::disconnect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (reply->isFinished()) {
        timer.stop();
        response = new HttpResponse(reply);
    } else if (reply->property(unansweredProperty).toBool()) {
        response = new HttpResponse(0);
    } else {
        stopReply(reply);
        response = new HttpResponse(500);
    }
    reply->deleteLater();
    return response;
}

void HttpClient::start(HttpRequest *request, std::function<void(const HttpResponse &)> done)
{
    QNetworkReply *reply = issue(request);
    if (!reply) {
        QTimer::singleShot(0, this, [done] { done(HttpResponse(0)); });
        return;
    }
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(reply, &QNetworkReply::finished, this, [this, reply, timer, done] {
        // Once: a reply given up as unanswered is still ended by the network layer.
        disconnect(reply, &QNetworkReply::finished, this, nullptr);
        timer->stop();
        reply->deleteLater();
        if (reply->isFinished())
            done(HttpResponse(reply));
        else
            done(HttpResponse(0));
    });
    connect(reply, &QNetworkReply::downloadProgress, timer, [timer, this] { timer->start(m_timeoutMs); });
    connect(timer, &QTimer::timeout, this, [this, reply, done] {
        disconnect(reply, &QNetworkReply::finished, this, nullptr);
        stopReply(reply);
        reply->deleteLater();
        done(HttpResponse(500));
    });
    timer->start(m_timeoutMs);
}

} // namespace Http
} // namespace Corvash
