/*
 * Manages the body's lifetime through one ownership flag.
 */
#include "rest/httprequest.h"

#include "rest/httpbody.h"

namespace Corvash {
namespace Http {

HttpRequest::HttpRequest(QObject *parent)
    : QObject(parent)
    , m_body(new HttpBody())
{
}

HttpRequest::~HttpRequest()
{
    if (m_ownsBody)
        delete m_body;
}

void HttpRequest::setBody(HttpBody *body)
{
    // Passing the current body again must not delete it; ownership stays as it was.
    if (body == m_body)
        return;
    if (m_ownsBody)
        delete m_body;
    m_body = body;
    m_ownsBody = false;
}

} // namespace Http
} // namespace Corvash
