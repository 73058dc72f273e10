#include "updater/updater.h"

#include "ui_updater.h"
#include "updater/packagedownload.h"
#include "updater/packageinstaller.h"
#include "updater/packageunpacker.h"
#include "updater/updateaddress.h"
#include "updater/updatelimits.h"
#include "updater/updateversion.h"
#include "updater/updatermessagebox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace {

const QString packageFile = QStringLiteral("/update.zip");
const QString manifestFile = QStringLiteral("/update.sig");
const QString unpackFolder = QStringLiteral("temp");
const QString backupFolder = QStringLiteral("backup");

} // namespace

Updater::Updater(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::UpdaterClass)
{
    ui->setupUi(this);
    qRegisterMetaType<QNetworkReply *>();
    qRegisterMetaType<QList<QSslError>>();
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The demo configuration trusts a key anyone can sign with: the window says which it is.
    if (UpdateAddress::isDemoConfiguration())
        setWindowTitle(windowTitle() + tr("（演示配置）"));
    connect(ui->btnUpdateFinished, &QPushButton::clicked, this, [] { QCoreApplication::exit(0); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &Updater::cancel);
}

void Updater::cancel()
{
    if (m_failed || !ui->btnCancel->isEnabled())
        return;
    m_cancelled = true;
    ui->btnCancel->setEnabled(false);
    // A running transfer is aborted; otherwise the next step of the sequence stops.
    if (m_download) {
        PackageDownload *download = m_download;
        QMetaObject::invokeMethod(m_download, [download] { download->cancel(); }, Qt::QueuedConnection);
    }
}

bool Updater::stoppedByCancel()
{
    if (!m_cancelled)
        return false;
    setStep(tr("已取消更新，原来的版本未改变"));
    fail(QString(), QString(), QStringLiteral("cancelled by the user"));
    return true;
}

void Updater::downloadFailed(const QString &what)
{
    switch (m_download->stop()) {
    case PackageDownload::Stalled:
        fail(tr("下载错误"), tr("服务器长时间没有响应，已停止下载"), what + m_download->failure());
        break;
    case PackageDownload::TooSlow:
        fail(tr("下载错误"), tr("下载速度过慢，已停止下载"), what + m_download->failure());
        break;
    default:
        fail(tr("下载错误"), tr("下载过程中出现了错误"), what + m_download->failure());
    }
}

Updater::~Updater()
{
    if (m_downloadThread) {
        m_downloadThread->quit();
        m_downloadThread->wait();
    }
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

void Updater::setStep(const QString &text)
{
    ui->lblCurrentProcess->setText(text);
    qDebug() << "step:" << text;
}

void Updater::waitMs(int milliseconds, std::function<void()> next)
{
    const double scale = UpdateLimits::current().waitScale;
    // A precise timer: a coarse one may fire up to 5 % early, and the waits are minimums.
    QTimer::singleShot(int(std::lround(milliseconds * scale)), Qt::PreciseTimer, this, std::move(next));
}

void Updater::offThread(std::function<bool(QString *)> work, std::function<void(bool, const QString &)> then)
{
    auto ok = std::make_shared<bool>(false);
    auto error = std::make_shared<QString>();
    m_worker = QThread::create([work, ok, error] { *ok = work(error.get()); });
    connect(m_worker, &QThread::finished, this, [this, ok, error, then] {
        m_worker->deleteLater();
        m_worker = nullptr;
        then(*ok, *error);
    });
    m_worker->start();
}

void Updater::fail(const QString &title, const QString &text, const QString &reason)
{
    qDebug() << "update failed:" << reason;
    m_failed = true;
    // The run is over and the folder as whole as it will get: the terminal may start again.
    m_lock.reset();
    // The unpacked tree may be large: it is removed off the GUI thread.
    if (m_temp) {
        QTemporaryDir *temp = m_temp.release();
        offThread([temp](QString *) {
            delete temp;
            return true;
        }, [](bool, const QString &) {});
    }
    ui->btnCancel->setEnabled(false);
    // The window says why it stopped, not the step it stopped in, after the box is gone too.
    if (!text.isEmpty())
        ui->lblCurrentProcess->setText(text);
    if (!title.isEmpty())
        UpdaterMessageBox::warning(title, text);
    // The only way left is to close the window, which the title bar now offers.
    setWindowFlags(windowFlags() | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
    show();
}

void Updater::startDownload()
{
    if (m_applicationDir.isEmpty())
        m_applicationDir = QCoreApplication::applicationDirPath();
    setStep(tr("正在下载更新包"));

    // Held until the swap is committed. A lock whose run was killed is stale and taken over.
    m_lock.reset(new QLockFile(QDir(m_applicationDir).filePath(PackageInstaller::lockName())));
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        // Only a lock another run holds means one is running. A lock that cannot be created, or a
        // killed run's lock that cannot be taken over, means the folder cannot be written.
        const bool held = m_lock->error() == QLockFile::LockFailedError && QFileInfo(m_applicationDir).isWritable();
        m_lock.reset();
        if (held)
            fail(tr("文件更新"), tr("另一个更新程序正在运行"), QStringLiteral("the installation's lock is held"));
        else
            fail(tr("文件更新"), tr("无法写入安装文件夹"), QStringLiteral("cannot write the lock in ") + m_applicationDir);
        return;
    }
    m_log.open(QDir(m_applicationDir).filePath(UpdateLog::fileName()));
    QString error;
    PackageInstaller installer(m_applicationDir, &m_log);
    if (!installer.recover(&error)) {
        fail(tr("文件更新"), tr("复制文件出现了错误"), error);
        return;
    }
    if (installer.recoveredFromBackup())
        UpdaterMessageBox::warning(tr("文件更新"), tr("上次更新的记录无法读取，已从备份恢复原来的文件"));
    // Killed runs' folders may hold a whole unpacked tree: removed off the GUI thread.
    const QString app = m_applicationDir;
    offThread([app](QString *) {
        PackageInstaller(app, nullptr).removeLeftovers();
        return true;
    }, [this](bool, const QString &) { download(); });
}

void Updater::download()
{
    // An older package the firm once signed is still signed: only the version announced now goes.
    if (!UpdateVersion::parse(m_announced)) {
        fail(tr("更新校验"), tr("没有指定要安装的版本，未安装任何文件"),
             QStringLiteral("no announced version: '%1'").arg(m_announced));
        return;
    }
    // The temporary folder lies in the application folder, so that installing is renaming.
    m_temp.reset(new QTemporaryDir(QDir(m_applicationDir).filePath(PackageInstaller::temporaryPattern())));
    if (!m_temp->isValid()) {
        m_temp.reset();
        setStep(tr("无法创建临时文件夹"));
        fail(QString(), QString(), QStringLiteral("no temporary folder"));
        return;
    }
    m_log.line(QStringLiteral("tempDirString:") + m_temp->path());

    // The transfer and the writes of the package file run on a thread of their own: a slow disk
    // must not stall the window.
    m_downloadThread = new QThread(this);
    m_download = new PackageDownload;
    m_download->moveToThread(m_downloadThread);
    connect(m_downloadThread, &QThread::finished, m_download, &QObject::deleteLater);
    connect(m_download, &PackageDownload::progress, this, &Updater::downloadProgress);
    connect(m_download, &PackageDownload::tlsErrors, this, &Updater::sslErrors);
    connect(m_download, &PackageDownload::finished, this, &Updater::getWebFinished);
    m_downloadThread->start();
    // The signed manifest first: nothing of the package is fetched for an unsigned or old version.
    m_manifestRead = false;
    const QUrl address = UpdateAddress::accepted(m_url);
    fetch(address.isValid() ? PackageManifest::addressFor(address) : QUrl(), m_temp->path() + manifestFile,
          PackageManifest::maximumBytes);
}

void Updater::fetch(const QUrl &address, const QString &path, qint64 cap)
{
    // Not waited for: the first TLS set-up reads the system's authorities, which takes a while.
    const QString text = address.isValid() ? address.toString(QUrl::FullyEncoded) : m_url;
    PackageDownload *download = m_download;
    QMetaObject::invokeMethod(m_download, [download, text, path, cap] {
        if (!download->start(text, path, cap))
            emit download->finished(nullptr);
    }, Qt::QueuedConnection);
}

void Updater::manifestFetched()
{
    if (stoppedByCancel())
        return;
    if (!m_download->succeeded()) {
        // No manifest beside the package: the package is not signed.
        if (m_download->status() == 404)
            fail(tr("更新校验"), tr("更新包没有签名，未安装任何文件"), QStringLiteral("no manifest: ") + m_download->failure());
        else
            downloadFailed(QStringLiteral("manifest: "));
        return;
    }
    QFile file(m_temp->path() + manifestFile);
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.read(PackageManifest::maximumBytes + 1) : QByteArray();
    QString error;
    if (!m_manifest.read(text, PackageManifest::trustedKeys(m_applicationDir), &error)) {
        fail(tr("更新校验"), tr("更新包的签名无效，未安装任何文件"), error);
        return;
    }
    if (m_manifest.version() != m_announced) {
        fail(tr("更新校验"),
             tr("更新包的版本%1不是要安装的版本%2，未安装任何文件").arg(m_manifest.version(), m_announced),
             QStringLiteral("version %1 is not the announced %2").arg(m_manifest.version(), m_announced));
        return;
    }
    const QString installed = UpdateVersion::installed(m_applicationDir);
    m_installedBefore = installed;
    int order = 0;
    if (!UpdateVersion::compare(m_manifest.version(), installed, &order) || order <= 0) {
        fail(tr("更新校验"), tr("更新包的版本%1不高于已安装的版本%2，未安装任何文件").arg(m_manifest.version(), installed),
             QStringLiteral("version %1 is not above %2").arg(m_manifest.version(), installed));
        return;
    }
    m_manifestRead = true;
    fetch(UpdateAddress::accepted(m_url), m_temp->path() + packageFile, m_manifest.size());
}

void Updater::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    const int value = PackageDownload::percent(bytesReceived, bytesTotal);
    if (value >= 0)
        ui->pgsDownloadProgress->setValue(value);
}

void Updater::sslErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    Q_UNUSED(reply);
    for (const QSslError &e : errors)
        qDebug() << "TLS error:" << e.errorString();
}

void Updater::getWebFinished(QNetworkReply *reply)
{
    Q_UNUSED(reply);
    if (!m_manifestRead) {
        manifestFetched();
        return;
    }
    qDebug() << "download finished:" << m_download->succeeded();
    if (stoppedByCancel())
        return;
    if (!m_download->succeeded()) {
        downloadFailed(QString());
        return;
    }
    // The digest of a large package is taken off the GUI thread, before anything is unpacked.
    const QString package = m_temp->path() + packageFile;
    const PackageManifest manifest = m_manifest;
    offThread([package, manifest](QString *error) { return manifest.matches(package, error); },
              [this](bool ok, const QString &error) {
        if (stoppedByCancel())
            return;
        if (!ok) {
            fail(tr("更新校验"), tr("更新包与签名不符，未安装任何文件"), error);
            return;
        }
        packageFetched();
    });
}

void Updater::packageFetched()
{
    waitMs(5000, [this] {
        if (stoppedByCancel())
            return;
        setStep(tr("正在写入临时文件"));
        QDir temp(m_temp->path());
        if (!temp.mkdir(unpackFolder) && !temp.mkdir(unpackFolder)) {
            fail(tr("临时文件夹"), tr("临时文件夹创建失败"), temp.filePath(unpackFolder));
            return;
        }
        waitMs(1000, [this] { unpack(); });
    });
}

void Updater::unpack()
{
    if (stoppedByCancel())
        return;
    setStep(tr("正在解压缩"));
    const QString package = m_temp->path() + packageFile;
    const QString destination = m_temp->path() + QLatin1Char('/') + unpackFolder;
    const QString app = m_applicationDir;
    auto stagedVersion = std::make_shared<QString>();
    offThread([package, destination, app, stagedVersion](QString *error) {
        if (!PackageUnpacker::unzipPackage(package, destination, error))
            return false;
        // The version the folder will carry once swapped: the package's program, else the one
        // installed. Read here, since the program file may be large.
        *stagedVersion = QFileInfo::exists(QDir(destination).filePath(QStringLiteral("Korvel")))
            ? UpdateVersion::installed(destination)
            : UpdateVersion::installed(app);
        return true;
    }, [this, stagedVersion](bool ok, const QString &error) {
        if (!ok) {
            fail(tr("文件更新"), tr("更新文件解压失败"), error);
            return;
        }
        // Refused before the first rename: a package whose program is not the signed version
        // installs nothing, and the next start is not offered a half-done update.
        if (*stagedVersion == m_installedBefore) {
            fail(tr("文件更新"), tr("更新包不会改变程序版本（仍为%1），未安装任何文件").arg(*stagedVersion),
                 QStringLiteral("the package leaves the version at %1").arg(*stagedVersion));
            return;
        }
        if (*stagedVersion != m_manifest.version()) {
            fail(tr("文件更新"),
                 tr("更新包中的程序版本为%1，不是更新包的版本%2，未安装任何文件").arg(*stagedVersion, m_manifest.version()),
                 QStringLiteral("the package's program is %1, not %2").arg(*stagedVersion, m_manifest.version()));
            return;
        }
        waitMs(1000, [this] { install(); });
    });
}

void Updater::install()
{
    if (stoppedByCancel())
        return;
    // From the first rename on, the swap runs to its end or is rolled back: no cancel.
    ui->btnCancel->setEnabled(false);
    setStep(tr("正在复制文件"));
    const QString root = m_temp->path();
    const QString app = m_applicationDir;
    const QString expected = m_manifest.version();
    UpdateLog *log = &m_log;
    auto installedVersion = std::make_shared<QString>();
    offThread([root, app, log, expected, installedVersion](QString *error) {
        PackageInstaller installer(app, log);
        // The installed version is read before the commit, while the backup can still put the old
        // files back.
        const auto verify = [app, expected, installedVersion](QString *why) {
            *installedVersion = UpdateVersion::installed(app);
            if (*installedVersion == expected)
                return true;
            *why = QStringLiteral("the installed version is %1, not %2").arg(*installedVersion, expected);
            return false;
        };
        const bool ok = installer.install(root + QLatin1Char('/') + unpackFolder,
                                          root + QLatin1Char('/') + backupFolder, root, error, verify);
        log->close();
        return ok;
    }, [this, expected, installedVersion](bool ok, const QString &error) {
        if (!ok) {
            if (!installedVersion->isEmpty() && *installedVersion != expected && !error.contains(QLatin1String("rollback")))
                fail(tr("文件更新"),
                     tr("安装后的程序版本为%1，不是更新包的版本%2，已恢复原来的文件").arg(*installedVersion, expected),
                     error);
            else
                fail(tr("文件更新"), tr("复制文件出现了错误"), error);
            return;
        }
        // Committed: the folder is whole again, so the lock goes now and not at the finish
        // button, which the user may leave for a long time.
        m_lock.reset();
        waitMs(1000, [this] {
            setStep(tr("正在清理临时文件"));
            QTemporaryDir *temp = m_temp.release();
            offThread([temp](QString *) {
                delete temp;
                return true;
            }, [this](bool, const QString &) {
                waitMs(1000, [this] {
                    setStep(tr("清理完毕"));
                    waitMs(1000, [this] { finish(); });
                });
            });
        });
    });
}

void Updater::finish()
{
    setStep(tr("请重新启动"));
    ui->btnUpdateFinished->setEnabled(true);
}

void Updater::closeEvent(QCloseEvent *event)
{
    // Before the end the title bar offers no close button; a close from elsewhere cancels while
    // "取消" still can, and is refused once the swap began.
    if (!m_failed) {
        event->ignore();
        cancel();
        return;
    }
    event->accept();
    QCoreApplication::exit(1);
}
