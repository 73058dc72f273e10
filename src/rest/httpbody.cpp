/*
 * Turns either form of body into one stored QString, so bytes that are not valid UTF-8 do not
 * survive unchanged.
 */
#include "rest/httpbody.h"

namespace Corvash {
namespace Http {

HttpBody::HttpBody(QObject *parent)
    : QObject(parent)
{
}

HttpBody::HttpBody(const QString &text, QObject *parent)
    : QObject(parent)
    , m_text(text)
{
}

HttpBody::HttpBody(const QByteArray &bytes, QObject *parent)
    : QObject(parent)
    , m_text(QString::fromUtf8(bytes))
{
}

HttpBody::~HttpBody() = default;

} // namespace Http
} // namespace Corvash
