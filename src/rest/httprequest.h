#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

namespace Corvash {
namespace Http {

class HttpBody;

// What to send: method ("GET", "POST", "PUT" or "DELETE", exact case), full address with its query,
// raw headers and a body (sent with POST and PUT only). A POST reaches the server at most once: when
// the connection drops before the answer the call fails instead of being sent again.
class HttpRequest : public QObject
{
    Q_OBJECT
public:
    explicit HttpRequest(QObject *parent = nullptr);
    ~HttpRequest() override;

    void setHeaders(const QMap<QString, QString> &headers) { m_headers = headers; }
    QMap<QString, QString> headers() const { return m_headers; }
    void setMethod(const QString &method) { m_method = method; }
    QString method() const { return m_method; }
    void setUrl(const QUrl &url) { m_url = url; }
    QUrl url() const { return m_url; }
    // The request deletes only the body it made itself; a body handed over here stays the caller's.
    void setBody(HttpBody *body);
    HttpBody *body() const { return m_body; }

private:
    QMap<QString, QString> m_headers;
    QString m_method;
    QUrl m_url;
    HttpBody *m_body;
    bool m_ownsBody = true;
};

} // namespace Http
} // namespace Corvash
