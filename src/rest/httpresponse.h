#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class QNetworkReply;

namespace Corvash {
namespace Http {

class HttpBody;

// What came back: the HTTP status (500 after a time-out, 0 when no HTTP status arrived or the link
// broke before the reply's end), the reply headers as the server spelled their names, and the body
// text.
class HttpResponse : public QObject
{
    Q_OBJECT
public:
    // A status-only response with an empty body of its own.
    explicit HttpResponse(int status, QObject *parent = nullptr);
    // The body stays the caller's.
    HttpResponse(int status, const QMap<QString, QString> &headers, HttpBody *body, QObject *parent = nullptr);
    // Reads the status attribute, every raw header and the remaining bytes of a finished reply.
    explicit HttpResponse(QNetworkReply *reply, QObject *parent = nullptr);
    ~HttpResponse() override;

    int statusCode() const { return m_status; }
    // Whether an HTTP reply came at all: a time-out or a dropped link has none, and the request
    // may still have been carried out by the server.
    bool answered() const { return m_answered; }
    QMap<QString, QString> headers() const { return m_headers; }
    HttpBody *body() const { return m_body; }

    bool isValidStatus() const { return m_status >= 100 && m_status <= 599; }
    bool isInformational() const { return m_status >= 100 && m_status <= 199; }
    bool isSuccessful() const { return m_status >= 200 && m_status <= 299; }
    bool isRedirection() const { return m_status >= 300 && m_status <= 399; }
    bool isClientError() const { return m_status >= 400 && m_status <= 499; }
    bool isServerError() const { return m_status >= 500 && m_status <= 599; }
    bool isOk() const { return m_status == 200; }
    bool isForbidden() const { return m_status == 403; }
    bool isNotFound() const { return m_status == 404; }
    bool isNoContent() const { return m_status == 204 || m_status == 304; }

private:
    int m_status = 0;
    bool m_answered = false;
    QMap<QString, QString> m_headers;
    HttpBody *m_body = nullptr;
    bool m_ownsBody = true;
};

} // namespace Http
} // namespace Corvash
