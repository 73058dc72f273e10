#pragma once

#include "updater/packagemanifest.h"
#include "updater/updatelog.h"

#include <QList>
#include <QMainWindow>
#include <QSslError>

#include <functional>
#include <memory>

class PackageDownload;
class QLockFile;
class QNetworkReply;
class QTemporaryDir;
class QThread;
namespace Ui {
class UpdaterClass;
}

// The update program's window: downloads the package with a progress bar, unpacks and installs it
// over the application folder, then asks for a restart. The file work runs on a worker thread and
// the waits on timers, so the window stays live. Until the swap begins "取消" (or closing the
// window) stops the update with nothing installed. After a failure or a cancel the window gets a
// close button; closing it ends the program with 1, the finish button with 0.
class Updater : public QMainWindow
{
    Q_OBJECT
public:
    explicit Updater(QWidget *parent = nullptr);
    ~Updater() override;

    void setUrl(const QString &url) { m_url = url; }
    // The version the terminal announced: the only one the package may install. Without one,
    // nothing installs.
    void setAnnouncedVersion(const QString &version) { m_announced = version; }
    // The folder the package is installed into: the program's own folder unless set.
    void setApplicationDir(const QString &dir) { m_applicationDir = dir; }

    // Takes the installation's lock (a second run refuses while the first holds it, until its swap
    // is committed), finishes an interrupted earlier installation's rollback, removes what killed
    // runs left, then fetches the signed manifest and, when it holds, the package.
    void startDownload();

    Ui::UpdaterClass *form() const { return ui.get(); }
    // The download, living on its own thread once startDownload ran.
    PackageDownload *download() const { return m_download; }
    bool hasFailed() const { return m_failed; }

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void getWebFinished(QNetworkReply *reply);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void sslErrors(QNetworkReply *reply, const QList<QSslError> &errors);

private:
    void waitMs(int milliseconds, std::function<void()> next);
    void setStep(const QString &text);
    void fail(const QString &title, const QString &text, const QString &reason);
    // The download's failure, said with the bound that stopped it.
    void downloadFailed(const QString &what);
    void cancel();
    // True, after ending the update, when the user cancelled it.
    bool stoppedByCancel();
    // Runs work on a worker thread; then() gets its result on the GUI thread.
    void offThread(std::function<bool(QString *)> work, std::function<void(bool, const QString &)> then);

    void download();
    // Starts a GET on the download's thread into path.
    void fetch(const QUrl &address, const QString &path, qint64 cap);
    void manifestFetched();
    void packageFetched();
    void unpack();
    void install();
    void finish();

    std::unique_ptr<Ui::UpdaterClass> ui;
    PackageDownload *m_download = nullptr;
    QThread *m_downloadThread = nullptr;
    QString m_url;
    QString m_announced;
    QString m_applicationDir;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QTemporaryDir> m_temp;
    UpdateLog m_log;
    QThread *m_worker = nullptr;
    PackageManifest m_manifest;
    QString m_installedBefore;
    // The package is fetched only once its signed manifest was read and checked.
    bool m_manifestRead = false;
    bool m_cancelled = false;
    bool m_failed = false;
};
