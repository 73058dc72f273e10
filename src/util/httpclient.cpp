/*
 * Sends one HTTP request and blocks the caller until the reply finishes or the client's timeout
 * passes. The wait runs a local event loop, so other events of this thread, including further
 * calls to send(), can be handled meanwhile. The result is a new HttpResponse handed over as a raw
 * pointer: built from the reply, from 500 after a timeout, or from 0 for an unknown method.
 */
#include "util/httpclient.h"

#include "util/httpbody.h"
#include "util/httprequest.h"
#include "util/httpresponse.h"

#include <easylogging++.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <atomic>

namespace Corvash {
namespace Http {

namespace {
std::atomic<int> g_defaultTimeoutMs{HttpClient::defaultTimeoutMs};
}

// Clients copy the value when constructed, so a change reaches only those created afterwards.
void HttpClient::setDefaultTimeoutMs(int ms)
{
    g_defaultTimeoutMs = ms;
}

int HttpClient::defaultTimeout()
{
    return g_defaultTimeoutMs;
}

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager())
    , m_timeoutMs(g_defaultTimeoutMs)
{
}

HttpClient::~HttpClient()
{
    delete m_manager;
}

HttpResponse *HttpClient::send(HttpRequest *request)
{
    QNetworkRequest networkRequest(request->url());
    const QMap<QString, QString> headers = request->headers();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        networkRequest.setRawHeader(it.key().toUtf8(), it.value().toUtf8());

    const QString method = request->method();
    // A missing body is sent as an empty one; GET and DELETE ignore it.
    const QByteArray body = request->body() ? request->body()->toUtf8() : QByteArray();
    QNetworkReply *reply = nullptr;
    if (method == QLatin1String("GET")) {
        reply = m_manager->get(networkRequest);
    } else if (method == QLatin1String("POST")) {
        reply = m_manager->post(networkRequest, body);
    } else if (method == QLatin1String("PUT")) {
        reply = m_manager->put(networkRequest, body);
    } else if (method == QLatin1String("DELETE")) {
        reply = m_manager->deleteResource(networkRequest);
    } else {
        // A caller's programming error: reported as a failed call, never thrown through the event loop.
        LOG(ERROR) << "Unknown or unimplemented HTTP method '" << method << "'";
        return new HttpResponse(0);
    }

    QTimer timer;
    timer.setSingleShot(true);
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(m_timeoutMs);
    // A reply that has already finished will not signal again, and the loop would then sit until
    // the timeout.
    if (!reply->isFinished())
        loop.exec();

    HttpResponse *response = nullptr;
    QObject::disconnect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The reply's state decides, not what ended the loop: a reply finishing together with the
    // timer still counts.
    if (reply->isFinished()) {
        timer.stop();
        response = new HttpResponse(reply);
    } else {
        reply->abort();
        response = new HttpResponse(500);
    }
    reply->deleteLater();
    return response;
}

} // namespace Http
} // namespace Corvash
