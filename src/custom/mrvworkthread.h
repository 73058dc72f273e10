#pragma once

#include <QStringList>
#include <QThread>

// The banner's download thread: fetches each address in turn into the temporary folder and hands
// the list of files written to the GUI thread with one signal. Stops between and during downloads
// when asked (requestInterruption).
class MRVWorkThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int timeoutMs = 5000;
    static constexpr qint64 maxBodyBytes = 4 * 1024 * 1024;

    explicit MRVWorkThread(const QStringList &urls);

    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // The file a downloaded address goes to: its last path segment, reduced to letters, digits,
    // ".", "_" and "-", inside the temporary folder.
    static QString targetPath(const QUrl &url);

signals:
    void downloadFinished(QStringList filenames);

protected:
    void run() override;

private:
    // The body of one address; false on an error, a time-out or a body over maxBodyBytes.
    bool fetch(const QUrl &url, const QString &target, QByteArray *body);

    QStringList urls;
    QStringList fileNames;
    int m_timeoutMs = timeoutMs;
};
