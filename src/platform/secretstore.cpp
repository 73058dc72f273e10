/*
 * Builds the deferred calls on a store's blocking ones, and implements a store that holds its
 * secrets in a hash. The deferred calls work at once on the calling thread and post only the
 * answer to context's event loop.
 */
#include "platform/secretstore.h"

#include <QTimer>

void SecretStore::readLater(const QString &key, QObject *context, ReadDone done)
{
    QString secret;
    const bool ok = read(key, &secret);
    // Captured by value, because the locals are gone when the timer fires.
    QTimer::singleShot(0, context, [done, ok, secret] { done(ok, secret); });
}

void SecretStore::writeLater(const QString &key, const QString &secret, QObject *context, WriteDone done)
{
    const bool ok = secret.isEmpty() ? remove(key) : write(key, secret);
    // Taken now, since another call may change the error before done runs.
    const QString error = ok ? QString() : errorText();
    QTimer::singleShot(0, context, [done, ok, error] { done(ok, error); });
}

bool MemorySecretStore::write(const QString &key, const QString &secret)
{
    if (!m_available)
        return false;
    m_secrets.insert(key, secret);
    return true;
}

bool MemorySecretStore::read(const QString &key, QString *secret)
{
    if (!m_available)
        return false;
    *secret = m_secrets.value(key);
    return true;
}

bool MemorySecretStore::remove(const QString &key)
{
    if (!m_available)
        return false;
    m_secrets.remove(key);
    return true;
}

QString MemorySecretStore::errorText() const
{
    return m_available ? QString() : QStringLiteral("no secret store");
}
