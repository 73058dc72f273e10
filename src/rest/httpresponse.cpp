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

HttpResponse::HttpResponse(QNetworkReply *reply, QObject *parent)
    : QObject(parent)
    , m_status(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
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
