/*
 * Asks the given fetch for one record, decides from it whether a newer version calls for a notice,
 * and turns the user's answer into a go-on or end result for the start-up. run() drives it:
 * decide() filters the reply, the dialog asks, and an accepted update is handed to the program at
 * updaterPath(). The launcher, the dialog runner and the pause are process-wide values behind
 * function-local statics, so a replacement has to be set before run() and stays for later calls.
 */
#include "form/shell/mrvupdatecheck.h"

#include "custom/mrvmessagebox.h"
#include "form/shell/updateinfodialog.h"
#include "updater/updateaddress.h"
#include "updater/updateversion.h"
#include "util/mrvfileversion.h"
#include "util/mrvlogging.h"
#include "util/mrvwait.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace {

// Empty until setLauncher() fills it; run() reads empty as "use startDetached()".
MRVUpdateCheck::Launcher &launcher()
{
    static MRVUpdateCheck::Launcher l;
    return l;
}

MRVUpdateCheck::DialogRunner &dialogRunner()
{
    static MRVUpdateCheck::DialogRunner r;
    return r;
}

int &pauseMs()
{
    static int ms = MRVUpdateCheck::handOverPauseMs;
    return ms;
}

} // namespace

// newer is written on failure too, as false, so a caller never reads a stale value; the return
// value tells a refused version from one that is simply not newer.
bool MRVUpdateCheck::compareVersions(const QString &newest, const QString &running, bool *newer)
{
    int order = 0;
    const bool ok = UpdateVersion::compare(newest, running, &order);
    *newer = ok && order > 0;
    return ok;
}

MRVUpdateCheck::Decision MRVUpdateCheck::decide(const MRVHttpMasterResult &reply, const QString &runningVersion)
{
    // The empty check has to precede first(), which needs an element. run() relies on it as well:
    // a decision other than NoNotice guarantees that its own first() has a record.
    if (reply.statusCode != 200 || reply.code != 0 || reply.data.isEmpty())
        return NoNotice;
    const MRVHttpMaster &record = reply.data.first();
    bool newer = false;
    if (!compareVersions(record.value1, runningVersion, &newer) || !newer)
        return NoNotice;
    // The update program installs what it downloads: an address it would refuse makes the record
    // unusable rather than something to hand over.
    if (!UpdateAddress::isAccepted(record.value2)) {
        LOG(ERROR) << QStringLiteral("更新包地址不被接受: %1").arg(record.value2);
        return NoNotice;
    }
    // Text that is no number converts to 0 and so counts as optional: "1" is mandatory, while "0",
    // "-1" and "abc" are optional.
    return record.value4.toInt(nullptr, 10) > 0 ? MandatoryUpdate : OptionalUpdate;
}

QString MRVUpdateCheck::updaterPath()
{
    // Only a program in the root folder has a path that already ends in a separator: "/" gives
    // "/Updater", "/opt/app" gives "/opt/app/Updater".
    QString path = QCoreApplication::applicationDirPath();
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QDir::separator()))
        path += QLatin1Char('/');
    return path + QStringLiteral("Updater");
}

bool MRVUpdateCheck::startDetached(const QString &program, const QStringList &arguments, qint64 *pid)
{
    // The empty working directory lets the new process inherit the terminal's; pid may be null.
    return QProcess::startDetached(program, arguments, QString(), pid);
}

void MRVUpdateCheck::setLauncher(Launcher l)
{
    launcher() = std::move(l);
}

void MRVUpdateCheck::setDialogRunner(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

void MRVUpdateCheck::setHandOverPauseMs(int ms)
{
    pauseMs() = ms;
}

bool MRVUpdateCheck::run(const MasterFetch &fetch)
{
    const MRVHttpMasterResult reply = fetch(999, 2);
    const QString running = getFileVersion(QCoreApplication::applicationFilePath());
    const Decision decision = decide(reply, running);
    if (decision == NoNotice)
        return true;
    const MRVHttpMaster &record = reply.data.first();

    // The inner block destroys the dialog before any launch or message box follows. record refers
    // into reply, which therefore has to live until the end of run().
    int result = QDialog::Rejected;
    {
        UpdateInfoDialog dialog(nullptr);
        dialog.setUpdateInfo(running, record.value1, record.value3);
        // A title bar without close, minimise or maximise buttons.
        dialog.setWindowFlags(Qt::WindowTitleHint | Qt::CustomizeWindowHint);
        const DialogRunner &runner = dialogRunner();
        result = runner ? runner(&dialog) : dialog.exec();
    }

    if (result == QDialog::Accepted) {
        const QString program = updaterPath();
        // The announced version goes with the address: the update program installs that version only.
        const QStringList arguments{record.value2, record.value1};
        const bool started = launcher() ? launcher()(program, arguments) : startDetached(program, arguments);
        if (started) {
            // Waited only after a successful start, before false tells the start-up to end.
            waitMs(pauseMs());
            return false;
        }
        // Ending silently here would leave the user without the update and without a word; with a
        // mandatory update every later start would end the same way.
        LOG(ERROR) << QStringLiteral("无法启动更新程序: %1").arg(program);
        if (decision == MandatoryUpdate) {
            MRVMessageBox::critical(QObject::tr("更新失败"),
                                    QObject::tr("无法启动更新程序，此版本必须更新后才能继续使用"));
            return false;
        }
        MRVMessageBox::warning(QObject::tr("更新失败"), QObject::tr("无法启动更新程序，将继续使用当前版本"));
        return true;
    }
    if (decision == MandatoryUpdate) {
        MRVMessageBox::warning(QObject::tr("强制升级"), QObject::tr("您必须安装此更新才能继续使用"));
        return false;
    }
    return true;
}
