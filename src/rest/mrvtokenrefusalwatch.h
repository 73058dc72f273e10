#pragma once

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

// Hears from the REST frame of every reply that refuses the token its call sent (the user centre's
// code 401: the session ended, say because the same user logged in on another terminal), and tells
// each refused token once, on the GUI thread. Calls of any thread report here.
class MRVTokenRefusalWatch : public QObject
{
    Q_OBJECT
public:
    // The user centre's code for a token it no longer takes.
    static constexpr int tokenRefusedCode = 401;

    static MRVTokenRefusalWatch *instance();

    // Any thread.
    void refused(const QString &token);

signals:
    void tokenRefused(QString token);

private:
    MRVTokenRefusalWatch() = default;

    QMutex m_mutex;
    QSet<QString> m_told;
};
