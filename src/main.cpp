#include "db/mrvlocaldbmanager.h"
#include "manager/mrvuserinstrumentmanager.h"
#include "model/mrvmetatypes.h"
#include "platform/programversion.h"
#include "platform/settingsstore.h"
#include "util/mrvlogging.h"
#include "util/mrvstartupvalues.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(SettingsStore::organisation());
    QApplication::setApplicationName(QStringLiteral("Korvel"));
    QApplication::setApplicationVersion(ProgramVersion::text());

    // scripts/run points the terminal at the simulated peers through a settings folder of its own.
    const QByteArray settingsDir = qgetenv("KORVEL_SETTINGS_DIR");
    if (!settingsDir.isEmpty())
        SettingsStore::useFolder(QString::fromLocal8Bit(settingsDir));

    initLogging(argc, argv);
    loadStartupValues();

    // Before any service that emits records through queued signals exists.
    registerSharedMetaTypes();

    // The order groups' store; the terminal runs on without it (logged).
    MRVLocalDBManager::instance()->dbInit();
    // The favourites' upload worker; "userInstrument.ini" lies in the working folder.
    MRVUserInstrumentManager::instance()->startRefreshThread();

    QTextStream(stdout) << "Korvel " << ProgramVersion::text() << ": log file "
                        << QDir::current().absoluteFilePath(QStringLiteral("myeasylog.log")) << '\n';
    return 0;
}
