#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace Corvash {
namespace Http {

// The text of a request or response body.
class HttpBody : public QObject
{
    Q_OBJECT
public:
    explicit HttpBody(QObject *parent = nullptr);
    HttpBody(const QString &text, QObject *parent = nullptr);
    // The bytes are decoded as UTF-8.
    HttpBody(const QByteArray &bytes, QObject *parent = nullptr);
    ~HttpBody() override;

    QString toString() const { return m_text; }
    QByteArray toUtf8() const { return m_text.toUtf8(); }
    bool isEmpty() const { return m_text.isEmpty(); }

private:
    QString m_text;
};

} // namespace Http
} // namespace Corvash
