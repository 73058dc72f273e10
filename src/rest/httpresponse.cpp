#include "rest/httpresponse.h"

#include "rest/httpbody.h"

#include <QNetworkReply>

namespace Corvash {
namespace Http {

HttpResponse::HttpResponse(int status, QObject *parent)
    : QObject(parent)
    , m_status(status)
    , m_body(new HttpBody())
{
}

HttpResponse::HttpResponse(int status, const QMap<QString, QString> &headers, HttpBody *body, QObject *parent)
    : QObject(parent)
    , m_status(status)
    , m_answered(true)
    , m_headers(headers)
    , m_body(body)
    , m_ownsBody(false)
{
}

namespace {

// The link broke before the reply's end (its status line may have come, its body not whole): no
// answer, as a reply that never began, since the server may have carried the request out.
bool cutShort(const QNetworkReply *reply)
{
    const QNetworkReply::NetworkError e = reply->error();
    return (e > QNetworkReply::NoError && e <= QNetworkReply::UnknownNetworkError)
        || e == QNetworkReply::ProtocolFailure;
}

} // namespace

HttpResponse::HttpResponse(QNetworkReply *reply, QObject *parent)
    : QObject(parent)
    , m_status(cutShort(reply) ? 0 : reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
    , m_answered(m_status > 0)
    // An aborted reply is closed: it has nothing to read.
    , m_body(new HttpBody(reply->isOpen() ? reply->readAll() : QByteArray()))
{
    for (const QNetworkReply::RawHeaderPair &pair : reply->rawHeaderPairs())
        m_headers.insert(QString::fromUtf8(pair.first), QString::fromUtf8(pair.second));
}

HttpResponse::~HttpResponse()
{
    if (m_ownsBody)
        delete m_body;
}

} // namespace Http
} // namespace Corvash
