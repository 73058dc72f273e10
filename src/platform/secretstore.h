#pragma once

#include <QHash>
#include <QString>

#include <functional>

class QObject;

// Where remembered passwords live, instead of the clear-text settings file. The program uses the
// desktop's keychain (KeychainSecretStore); tests install a MemorySecretStore.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // Each returns false when the store could not do it; errorText() then says why.
    virtual bool write(const QString &key, const QString &secret) = 0;
    // A missing key is not an error: true with an empty secret.
    virtual bool read(const QString &key, QString *secret) = 0;
    // The same without waiting: done runs on context's thread with what read() would give, never
    // after context is gone. By default the read runs at once and done in the next event-loop turn.
    using ReadDone = std::function<void(bool ok, const QString &secret)>;
    virtual void readLater(const QString &key, QObject *context, ReadDone done);
    // write(), or remove() for an empty secret, without waiting: done runs on context's thread
    // with the outcome and the store's error text, never after context is gone. By default the
    // call runs at once and done in the next event-loop turn.
    using WriteDone = std::function<void(bool ok, const QString &error)>;
    virtual void writeLater(const QString &key, const QString &secret, QObject *context, WriteDone done);
    virtual bool remove(const QString &key) = 0;
    virtual QString errorText() const = 0;
};

// Keeps the secrets in memory only; optionally refuses every call, like a machine without a keychain.
class MemorySecretStore : public SecretStore
{
public:
    bool write(const QString &key, const QString &secret) override;
    bool read(const QString &key, QString *secret) override;
    bool remove(const QString &key) override;
    QString errorText() const override;

    void setAvailable(bool available) { m_available = available; }
    QHash<QString, QString> contents() const { return m_secrets; }

private:
    QHash<QString, QString> m_secrets;
    bool m_available = true;
};
