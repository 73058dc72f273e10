/*
 * Runs one HTTP GET at a time into a file and reduces its many ways of ending to a single verdict.
 * start() sets the bounds and wires the reply; from then on the event loop drives it, with
 * onReadyRead() moving bytes to the file and onFinished() judging the result. Timers, TLS errors,
 * bad pieces and a cancel go through fail(), where an empty m_failure means nothing has gone wrong
 * so far. The extra authorities are shared by the whole process and guarded by a mutex.
 */
#include "updater/packagedownload.h"

#include "updater/updateaddress.h"
#include "updater/updatelimits.h"

#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <limits>

namespace {

QMutex &authoritiesMutex()
{
    static QMutex mutex;
    return mutex;
}

QList<QSslCertificate> &extraAuthorities()
{
    static QList<QSslCertificate> list;
    return list;
}

} // namespace

PackageDownload::PackageDownload(QObject *parent)
    : QObject(parent)
    , m_stall(this) // children, so that they move to the download's thread with it
    , m_deadline(this)
{
    m_stall.setSingleShot(true);
    connect(&m_stall, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("no data for %1 ms").arg(m_stall.interval()), Stalled);
    });
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("%1 of %2 bytes in %3 ms").arg(m_written).arg(m_cap).arg(m_deadline.interval()), TooSlow);
    });
}

PackageDownload::~PackageDownload()
{
    // Disconnected first, because abort emits finished, which would otherwise run onFinished() on
    // an object being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

int PackageDownload::percent(qint64 received, qint64 total)
{
    if (total <= 0)
        return -1;
    const float ratio = float(double(received) / double(total));
    // Adding 0.5 before the cut rounds halves up: 1 of 8 gives 12.5, then 13. More bytes than
    // announced, such as 3 of 2, give 150 and so -1.
    const int value = int(double(ratio * 100.0f) + 0.5);
    return value >= 0 && value <= 100 ? value : -1;
}

void PackageDownload::setExtraAuthorities(const QList<QSslCertificate> &authorities)
{
    // Takes effect for later starts only, since start() copies the list into its request under
    // this same lock.
    QMutexLocker lock(&authoritiesMutex());
    extraAuthorities() = authorities;
}

bool PackageDownload::start(const QString &address, const QString &packagePath, qint64 cap)
{
    m_succeeded = false;
    m_written = 0;
    m_status = 0;
    m_failure.clear();
    m_stop = NotStopped;
    const UpdateLimits limits = UpdateLimits::current();
    // The caller can lower the limit but not raise it; 0 is a real cap that lets no byte through.
    m_cap = cap >= 0 ? qMin(cap, limits.packageBytes) : limits.packageBytes;
    m_stall.setInterval(limits.stallMs);
    // Reckoned from the signed size at a low floor: no window of the download has to be fast.
    const qint64 deadlineMs = limits.deadlineBaseMs + m_cap * 1000 / qMax<qint64>(1, limits.minimumBytesPerSecond);
    // With a base of 60000 ms, a cap of 5000000 bytes and a floor of 10000 bytes per second, this
    // is 560000 ms. QTimer takes an int, hence the clamp for huge caps.
    m_deadline.setInterval(int(qMin<qint64>(deadlineMs, std::numeric_limits<int>::max())));
    const QUrl url = UpdateAddress::accepted(address);
    // Checked before the file is opened, so a refused address does not truncate what already lies
    // at packagePath.
    if (!url.isValid()) {
        m_failure = QStringLiteral("the address is refused: %1").arg(address);
        return false;
    }
    m_file.setFileName(packagePath);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_failure = QStringLiteral("cannot create %1").arg(packagePath);
        return false;
    }
    // Made on first use and then kept: the manager has to live in the thread that uses it, and the
    // object may have been moved since its construction.
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);

    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::SecureProtocols);
    {
        QMutexLocker lock(&authoritiesMutex());
        if (!extraAuthorities().isEmpty())
            tls.setCaCertificates(tls.caCertificates() + extraAuthorities());
    }
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The length check compares the announced length with the bytes written: no transfer coding.
    request.setRawHeader("Accept-Encoding", "identity");

    m_reply = m_manager->get(request);
    // Bounded buffering: the socket waits while the file takes what came.
    m_reply->setReadBufferSize(1 << 20);
    connect(m_reply, &QNetworkReply::readyRead, this, &PackageDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &PackageDownload::progress);
    // Arriving headers count as a sign of life too, before any body byte; the overload without
    // arguments keeps the interval set above.
    connect(m_reply, &QNetworkReply::metaDataChanged, &m_stall, qOverload<>(&QTimer::start));
    QNetworkReply *reply = m_reply;
    connect(reply, &QNetworkReply::sslErrors, this, [this, reply](const QList<QSslError> &errors) {
        // Emitted before fail(), whose abort finishes the reply and clears m_reply.
        emit tlsErrors(reply, errors);
        // Not ignored: the abort ends the transfer before any byte of the body is taken.
        fail(QStringLiteral("TLS: %1").arg(errors.value(0).errorString()));
    });
    connect(m_reply, &QNetworkReply::finished, this, &PackageDownload::onFinished);
    m_stall.start();
    m_deadline.start();
    return true;
}

void PackageDownload::cancel()
{
    fail(QStringLiteral("cancelled"), Cancelled);
}

// The first reason wins, so the abort's own error or a later timer cannot replace it. The abort
// can run onFinished() before this returns, leaving m_reply null: callers must return at once.
void PackageDownload::fail(const QString &reason, Stop stop)
{
    if (m_failure.isEmpty()) {
        m_failure = reason;
        m_stop = stop;
    }
    // Abort finishes the reply; onFinished then reports the failure kept here.
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}

void PackageDownload::onReadyRead()
{
    if (!m_failure.isEmpty())
        return;
    m_stall.start();
    // Looked at before reading, so the body of an error page or a redirect stays out of the
    // package file.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        fail(QStringLiteral("HTTP status %1").arg(status));
        return;
    }
    const QByteArray piece = m_reply->readAll();
    // Tested before writing, so the file cannot outgrow the cap: at 90 of 100 bytes a piece of 10
    // passes and one of 11 fails.
    if (m_written + piece.size() > m_cap) {
        fail(QStringLiteral("the package passes the size cap"));
        return;
    }
    if (m_file.write(piece) != piece.size()) {
        fail(QStringLiteral("cannot write the package: %1").arg(m_file.errorString()));
        return;
    }
    m_written += piece.size();
}

void PackageDownload::onFinished()
{
    m_stall.stop();
    m_deadline.stop();
    m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_failure.isEmpty())
        onReadyRead();
    // QFile buffers its writes, so a full disk may show only here. A failed download leaves its
    // partial file behind.
    const bool flushed = m_file.flush();
    m_file.close();
    if (m_failure.isEmpty()) {
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A server may announce no length; the comparison is then skipped.
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (m_reply->error() != QNetworkReply::NoError)
            m_failure = m_reply->errorString();
        else if (status != 200)
            m_failure = QStringLiteral("HTTP status %1").arg(status);
        else if (length.isValid() && length.toLongLong() != m_written)
            m_failure = QStringLiteral("received %1 of %2 bytes").arg(m_written).arg(length.toLongLong());
        else if (!flushed)
            m_failure = QStringLiteral("cannot write the package");
    }
    m_succeeded = m_failure.isEmpty();
    QNetworkReply *reply = m_reply;
    // Cleared before the signal, so reply() is already null in its handlers; they use the
    // argument, which deleteLater() keeps alive meanwhile.
    m_reply = nullptr;
    reply->deleteLater();
    emit finished(reply);
}
