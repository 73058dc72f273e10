/*
 * Turns a Call into one HTTP exchange and the answer into a Reply. PreparedCall builds the
 * address, headers and body, the client sends them, replyOf gives status and body text to
 * readHead, and watchedReply reports a refused token before the caller gets the result. send waits
 * for the response, while sendLater runs the same steps and hands the Reply to a callback. The
 * base address is shared by all threads under a lock; the flag behind lastSendReplied is kept per
 * thread and written only by send.
 */
#include "rest/mrvhttprestframe.h"

#include "platform/settingsstore.h"
#include "rest/httpbody.h"
#include "rest/httpclient.h"
#include "rest/httprequest.h"
#include "rest/httpresponse.h"
#include "rest/mrvtokenrefusalwatch.h"
#include "util/mrvhttpvaluereader.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QReadWriteLock>
#include <QUrl>

#include <cmath>
#include <memory>

namespace {
QReadWriteLock g_baseLock;
QString g_baseUrl;

// The reply's code: a whole JSON number or the decimal text of one. Anything else (a fraction, a
// flag, a word, a list) carries no code and is never success.
int readCode(const QJsonValue &code)
{
    // Without the floor test a code such as 0.5 could be cut to 0 and pass for success; here it
    // gives -1, while 3.0 goes on to readInt.
    if (code.isDouble()) {
        const double d = code.toDouble();
        return d == std::floor(d) ? MRVHttpValueReader::readInt(code) : -1;
    }
    if (code.isString()) {
        // toInt returns 0 for text it cannot convert, and 0 is the success code, so ok has to
        // decide: "0" gives 0, "abc" gives -1.
        bool ok = false;
        const int n = code.toString().toInt(&ok);
        return ok ? n : -1;
    }
    return -1;
}

QString baseFromSettings()
{
    QString scheme = SettingsStore::value(QStringLiteral("userCenter/scheme")).toString();
    const QString host = SettingsStore::value(QStringLiteral("userCenter/host")).toString();
    // The announcement of an update is read before the login: the firm's address has a
    // certificate, so only a setting or a loopback host (the simulated user centre) gives http.
    if (scheme.isEmpty())
        scheme = QHostAddress(host).isLoopback() ? QStringLiteral("http") : QStringLiteral("https");
    const int port = SettingsStore::value(QStringLiteral("userCenter/port")).toInt();
    return QStringLiteral("%1://%2:%3/").arg(scheme, host).arg(port) + MRVHttpRestFrame::basePath();
}
} // namespace

QString MRVHttpRestFrame::baseUrl()
{
    {
        // The inner block must end before the write lock is taken: the read lock cannot be
        // upgraded, and holding both on one thread would block for good.
        QReadLocker lock(&g_baseLock);
        if (!g_baseUrl.isEmpty())
            return g_baseUrl;
    }
    QWriteLocker lock(&g_baseLock);
    // Tested again because another thread may have filled the address, or setBaseUrl replaced it,
    // between the two locks.
    if (g_baseUrl.isEmpty())
        g_baseUrl = baseFromSettings();
    return g_baseUrl;
}

void MRVHttpRestFrame::setBaseUrl(const QString &url)
{
    // PreparedCall appends the path directly, so a non-empty url has to end in "/". After an empty
    // one the next baseUrl call reads the settings afresh.
    QWriteLocker lock(&g_baseLock);
    g_baseUrl = url;
}

// Keeps the order and any duplicate keys: ("a b", "1+2") and ("c", "") give "a%20b=1%2B2&c=". Each
// pair adds at least "=", so an empty out really means the first pair.
QByteArray MRVHttpRestFrame::encodePairs(const Pairs &pairs)
{
    QByteArray out;
    for (const auto &p : pairs) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(p.first) + '=' + QUrl::toPercentEncoding(p.second);
    }
    return out;
}

MRVHttpResult MRVHttpRestFrame::readHead(int status, const QString &body, QJsonValue *data, QJsonValue *object)
{
    MRVHttpResult head;
    head.statusCode = status;
    // Cleared before any early return, so the caller finds no value from an earlier use. Either
    // pointer may be null.
    if (data)
        *data = QJsonValue(QJsonValue::Undefined);
    if (object)
        *object = QJsonValue(QJsonValue::Undefined);
    // Only the status is filled in here; code and message keep the defaults of MRVHttpResult.
    if (status != 200 || body.isEmpty())
        return head;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        head.code = -1;
        head.message = QStringLiteral("无法解析服务器返回的数据");
        return head;
    }
    if (!doc.isObject()) {
        head.code = -1;
        head.message = QStringLiteral("未能收到服务器端的响应");
        return head;
    }
    const QJsonObject reply = doc.object();
    if (object)
        *object = reply;
    // Success needs a code the reply really carried: a reply without one is no answer.
    const QJsonValue code = reply.value(QStringLiteral("code"));
    head.code = readCode(code);
    head.message = MRVHttpValueReader::readString(reply.value(QStringLiteral("message")));
    // Data is withheld for every other code, but the whole object has already been handed out, so
    // a caller that accepts more codes can still look there.
    if (head.code == 0 && data)
        *data = reply.value(QStringLiteral("data"));
    return head;
}

namespace {

// A call made ready to send: the request with its address, headers and body.
struct PreparedCall
{
    explicit PreparedCall(const MRVHttpRestFrame::Call &call)
    {
        QString address = (call.baseUrl.isEmpty() ? MRVHttpRestFrame::baseUrl() : call.baseUrl) + call.path;
        // A "/" inside a segment becomes %2F and cannot split the path, while the comma stays as
        // it is, so an id list "3,4,5" arrives as one readable segment.
        for (const QString &segment : call.segments)
            address += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment, ","));
        QUrl url(address, QUrl::TolerantMode);
        if (!call.query.isEmpty())
            url.setQuery(QString::fromLatin1(MRVHttpRestFrame::encodePairs(call.query)), QUrl::StrictMode);

        QString contentType = QStringLiteral("application/x-www-form-urlencoded;charset=UTF-8");
        // JSON wins when both json and form are set. With neither there is no body, yet the form
        // content type is still the one announced.
        if (call.json.isObject() || call.json.isArray()) {
            const QJsonDocument doc = call.json.isObject() ? QJsonDocument(call.json.toObject())
                                                            : QJsonDocument(call.json.toArray());
            body.reset(new Corvash::Http::HttpBody(doc.toJson(QJsonDocument::Compact)));
            contentType = QStringLiteral("application/json;charset=UTF-8");
        } else if (!call.form.isEmpty()) {
            body.reset(new Corvash::Http::HttpBody(MRVHttpRestFrame::encodePairs(call.form)));
        }

        QMap<QString, QString> headers;
        // Switching the headers off also drops the token, even when sendToken is true.
        if (call.sendHeaders) {
            if (call.sendToken)
                headers.insert(QStringLiteral("Authorization"), call.token);
            headers.insert(QStringLiteral("Content-type"), contentType);
        }

        request.setMethod(call.method);
        request.setUrl(url);
        request.setHeaders(headers);
        if (body)
            request.setBody(body.get());
    }

    // Declared before request and so destroyed after it, because request was given a bare pointer
    // to this body.
    std::unique_ptr<Corvash::Http::HttpBody> body;
    Corvash::Http::HttpRequest request;
};

MRVHttpRestFrame::Reply replyOf(const Corvash::Http::HttpResponse &response)
{
    MRVHttpRestFrame::Reply reply;
    reply.headers = response.headers();
    reply.head = MRVHttpRestFrame::readHead(response.statusCode(), response.body()->toString(), &reply.data,
                                            &reply.object);
    // Set after readHead, whose result replaces the whole head and would wipe the flag.
    reply.head.unanswered = !response.answered();
    return reply;
}

// A reply refusing the token the call sent ends the session for every call: the watch tells it.
MRVHttpRestFrame::Reply watchedReply(const MRVHttpRestFrame::Call &call, MRVHttpRestFrame::Reply reply)
{
    if (call.sendToken && reply.head.statusCode == 200 && reply.head.code == MRVTokenRefusalWatch::tokenRefusedCode)
        MRVTokenRefusalWatch::instance()->refused(call.token);
    return reply;
}

} // namespace

namespace {
// One flag per thread, so a send on another thread cannot change the answer between a caller's
// send and its question. sendLater leaves it alone.
thread_local bool t_lastSendReplied = false;
}

MRVHttpRestFrame::Reply MRVHttpRestFrame::send(const Call &call)
{
    PreparedCall prepared(call);
    Corvash::Http::HttpClient client;
    std::unique_ptr<Corvash::Http::HttpResponse> response(client.send(&prepared.request));
    t_lastSendReplied = response->answered();
    return watchedReply(call, replyOf(*response));
}

bool MRVHttpRestFrame::lastSendReplied()
{
    return t_lastSendReplied;
}

void MRVHttpRestFrame::sendLater(const Call &call, QObject *context, std::function<void(const Reply &)> done)
{
    PreparedCall prepared(call);
    // Owned by the context: gone with it, the call is dropped.
    auto *client = new Corvash::Http::HttpClient(context);
    // Copied because the caller's Call may be gone when the reply arrives; the callback rebuilds a
    // Call with just the two fields watchedReply reads.
    const bool sendToken = call.sendToken;
    const QString token = call.token;
    client->start(&prepared.request, [client, done, sendToken, token](const Corvash::Http::HttpResponse &response) {
        // Deferred, since this callback is running on behalf of the client itself.
        client->deleteLater();
        Call sent{QString(), QString()};
        sent.sendToken = sendToken;
        sent.token = token;
        done(watchedReply(sent, replyOf(response)));
    });
}
