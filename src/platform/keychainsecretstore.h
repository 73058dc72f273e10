#pragma once

#include "platform/secretstore.h"

// The desktop's secret store through QtKeychain (Secret Service on Linux, the credential store on
// Windows). Each call waits for its job in a local event loop, at most waitMs; readLater and
// writeLater do not wait: they answer when the job finishes.
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(const QString &service, int waitMs = 5000);

    bool write(const QString &key, const QString &secret) override;
    bool read(const QString &key, QString *secret) override;
    void readLater(const QString &key, QObject *context, ReadDone done) override;
    void writeLater(const QString &key, const QString &secret, QObject *context, WriteDone done) override;
    bool remove(const QString &key) override;
    QString errorText() const override { return m_error; }

private:
    QString m_service;
    int m_waitMs;
    QString m_error;
};
