#pragma once

#include <QFile>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches the update package straight into its file. The peer's certificate is verified; the
// download counts only without a network or TLS error, with status 200 (a redirect is not
// followed), with the announced length received, within the package size cap and without a stall
// (no byte for the limits' stall time) and within the deadline the limits give its expected size.
// Anything else aborts it and fails it; stop() says which of the bounds or the user ended it.
class PackageDownload : public QObject
{
    Q_OBJECT
public:
    explicit PackageDownload(QObject *parent = nullptr);
    ~PackageDownload() override;

    // The nearest whole percentage (halves up) of received against total, or -1 to leave the bar
    // as it is when the total is unknown (-1) or 0.
    static int percent(qint64 received, qint64 total);

    // Starts the GET into packagePath (created or truncated), taking at most cap bytes (the
    // limits' package cap when -1), the bytes its deadline is reckoned from. False, without any
    // request, when the address rule refuses the address or the file cannot be created.
    bool start(const QString &address, const QString &packagePath, qint64 cap = -1);

    QNetworkReply *reply() const { return m_reply; }
    bool succeeded() const { return m_succeeded; }
    QString failure() const { return m_failure; }
    // The answer's HTTP status, 0 before an answer.
    int status() const { return m_status; }

    enum Stop { NotStopped, Stalled, TooSlow, Cancelled };
    Stop stop() const { return m_stop; }
    // Aborts a running download as the user's cancel; finished follows.
    void cancel();
    qint64 bytesWritten() const { return m_written; }

    // In-process seam for tests: certificate authorities trusted beside the system's. Never read
    // from a switch or the environment.
    static void setExtraAuthorities(const QList<QSslCertificate> &authorities);

signals:
    void progress(qint64 received, qint64 total);
    void tlsErrors(QNetworkReply *reply, const QList<QSslError> &errors);
    // Once per download, after the reply finished or was aborted (the caller of a refused start
    // emits it with no reply).
    void finished(QNetworkReply *reply);

private:
    void onReadyRead();
    void onFinished();
    void fail(const QString &reason, Stop stop = NotStopped);

    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    QFile m_file;
    // Restarted by every byte received; a server that accepts and then sends nothing ends here.
    QTimer m_stall;
    // The whole download's deadline: a byte now and then restarts the stall timer for ever.
    QTimer m_deadline;
    Stop m_stop = NotStopped;
    qint64 m_written = 0;
    qint64 m_cap = 0;
    int m_status = 0;
    bool m_succeeded = false;
    QString m_failure;
};
