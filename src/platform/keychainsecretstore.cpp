#include "platform/keychainsecretstore.h"

#include <qt5keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

namespace {
// The job deletes itself once finished, also after a caller stopped waiting, and never falls back to
// a clear-text file.
void prepare(QKeychain::Job *job)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
}

// Whether a finished job did its work (a missing entry counts when missingIsDone); a read's secret
// goes into *readBack.
bool succeeded(QKeychain::Job *done, bool missingIsDone, QString *readBack)
{
    const QKeychain::Error code = done->error();
    if (readBack && code == QKeychain::NoError)
        *readBack = static_cast<QKeychain::ReadPasswordJob *>(done)->textData();
    return code == QKeychain::NoError || (missingIsDone && code == QKeychain::EntryNotFound);
}

// Runs a job to its end or to the bound, so nothing outlives it here but the job's own reply
// handling.
bool runJob(QKeychain::Job *job, int waitMs, QString *error, bool missingIsDone, QString *readBack = nullptr)
{
    prepare(job);
    bool finished = false;
    bool ok = false;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
        finished = true;
        ok = succeeded(done, missingIsDone, readBack);
        if (!ok)
            *error = done->errorString();
        loop.quit();
    });
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec();
    if (!finished)
        *error = QStringLiteral("the secret store did not answer within %1 ms").arg(waitMs);
    return finished && ok;
}
} // namespace

KeychainSecretStore::KeychainSecretStore(const QString &service, int waitMs)
    : m_service(service), m_waitMs(waitMs)
{
}

bool KeychainSecretStore::write(const QString &key, const QString &secret)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(secret);
    return runJob(job, m_waitMs, &m_error, false);
}

bool KeychainSecretStore::read(const QString &key, QString *secret)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    secret->clear();
    return runJob(job, m_waitMs, &m_error, true, secret);
}

void KeychainSecretStore::readLater(const QString &key, QObject *context, ReadDone done)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    prepare(job);
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job *finished) {
        QString secret;
        const bool ok = succeeded(finished, true, &secret);
        done(ok, secret);
    });
    job->start();
}

void KeychainSecretStore::writeLater(const QString &key, const QString &secret, QObject *context, WriteDone done)
{
    QKeychain::Job *job = nullptr;
    if (secret.isEmpty()) {
        auto *removal = new QKeychain::DeletePasswordJob(m_service);
        removal->setKey(key);
        job = removal;
    } else {
        auto *writing = new QKeychain::WritePasswordJob(m_service);
        writing->setKey(key);
        writing->setTextData(secret);
        job = writing;
    }
    prepare(job);
    const bool missingIsDone = secret.isEmpty(); // deleting what is not there counts as done
    QObject::connect(job, &QKeychain::Job::finished, context, [done, missingIsDone](QKeychain::Job *finished) {
        const bool ok = succeeded(finished, missingIsDone, nullptr);
        done(ok, ok ? QString() : finished->errorString());
    });
    job->start();
}

bool KeychainSecretStore::remove(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    // Deleting what is not there counts as done.
    return runJob(job, m_waitMs, &m_error, true);
}
