/*
 * Downloads web addresses one after another on a worker thread and writes each body to its own
 * target path. run opens the file first and then calls fetch, which waits in a local event loop,
 * so that a time-out, a size limit and an interruption request can all end the wait. The paths
 * gather in fileNames and leave with downloadFinished after the last address; an interrupted run
 * returns without emitting it.
 */
#include "custom/mrvworkthread.h"
#include "platform/threadsignalstack.h"

#include "service/mrvtemporaryfilemanager.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// An interruption request sends no signal, so a running download looks for one at this interval.
constexpr int interruptionPollMs = 50;

QString plainName(const QString &name)
{
    QString kept;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        // Other characters are dropped, not replaced: "my pic(1).png" becomes "mypic1.png".
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_'
            || u == '-')
            kept.append(c);
    }
    return kept;
}

} // namespace

MRVWorkThread::MRVWorkThread(const QStringList &urls)
    : urls(urls)
{
}

QString MRVWorkThread::targetPath(const QUrl &url)
{
    return MRVTemporaryFileManager::instance()->filePath(plainName(url.fileName(QUrl::FullyDecoded)));
}

bool MRVWorkThread::fetch(const QUrl &url, const QString &target, QByteArray *body)
{
    // The manager and the reply live in this thread; deleting the manager takes the reply along.
    std::unique_ptr<QNetworkAccessManager> manager(new QNetworkAccessManager);
    QNetworkRequest request(url);
    QNetworkReply *reply = manager->get(request);
    QEventLoop loop;
    bool timedOut = false;
    bool oversized = false;
    QTimer timeout;
    timeout.setSingleShot(true);
    // The loop is the context object of these connections. It is declared after the manager and so
    // destroyed before it, which disconnects the lambdas and their references to locals before the
    // reply is deleted.
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        // Aborting makes the reply emit finished, and that ends the loop below.
        reply->abort();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (isInterruptionRequested())
            reply->abort();
    });
    // Too large by its announced length, or by what has arrived without one.
    auto refuse = [&](qint64 bytes) {
        // The limit itself still passes: 4194304 bytes are accepted, one more is not. The flag
        // keeps this to one abort.
        if (bytes > maxBodyBytes && !oversized) {
            oversized = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop,
                     [&] { refuse(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()); });
    // While the length is unknown total is -1, so qMax yields the bytes received so far.
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop,
                     [&](qint64 received, qint64 total) { refuse(qMax(received, total)); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timeout.start(m_timeoutMs);
    poll.start(interruptionPollMs);
    // A reply that has already finished may have no further signal to end the loop with.
    if (!reply->isFinished())
        loop.exec();
    timeout.stop();
    poll.stop();

    // An aborted reply carries an error of its own, so a time-out and an interruption end up here
    // as well.
    if (reply->error() != QNetworkReply::NoError || oversized) {
        qWarning().noquote() << QStringLiteral("request %1 handle errors here").arg(target);
        qWarning().noquote() << QStringLiteral("request %1 found error ....code: %2 %3")
                                    .arg(target)
                                    .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
                                    .arg(int(reply->error()));
        QString reason = reply->errorString();
        if (timedOut)
            reason = QStringLiteral("timed out after %1 ms").arg(m_timeoutMs);
        else if (oversized)
            reason = QStringLiteral("body over %1 bytes").arg(maxBodyBytes);
        qWarning().noquote() << reason;
        return false;
    }
    qInfo().noquote() << QStringLiteral("request %1 NoError").arg(target);
    *body = reply->readAll();
    return true;
}

void MRVWorkThread::run()
{
    ThreadSignalStack::armCurrentThread();
    for (const QString &address : qAsConst(urls)) {
        if (isInterruptionRequested())
            return;
        const QUrl url(address, QUrl::TolerantMode);
        const QString target = targetPath(url);
        qDebug().noquote() << address + QStringLiteral("    ") + target;
        // Only web addresses are fetched; anything else is skipped like a file that cannot be made.
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            continue;
        // Truncate empties an older file of the same name before the download starts, so its
        // content does not outlive a failed fetch.
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            continue;
        QByteArray body;
        // A failed download still leaves its (empty) file and its indicator.
        fetch(url, target, &body);
        // Asked to stop during the fetch, the thread leaves the file empty and unlisted; the QFile
        // destructor closes it.
        if (isInterruptionRequested())
            return;
        file.write(body);
        file.close();
        // Skipped addresses add no entry, so a position in this list need not match the one in
        // urls.
        fileNames.append(target);
    }
    emit downloadFinished(fileNames);
}
