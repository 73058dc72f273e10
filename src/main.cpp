#include "form/shell/mrvstartup.h"
#include "platform/descriptorlimit.h"
#include "platform/privatefiles.h"
#include "platform/programversion.h"
#include "platform/settingsstore.h"
#include "util/mrvstartupvalues.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The log, the local store, the settings and crash reports are the user's alone.
    PrivateFiles::restrictNewFiles();
    // Every account's connection, every request's and the local store's need a descriptor.
    DescriptorLimit::raiseSoftToHard();
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(SettingsStore::organisation());
    QApplication::setApplicationName(QStringLiteral("Korvel"));
    QApplication::setApplicationVersion(ProgramVersion::text());

    // scripts/run points the terminal at the simulated peers through a settings folder of its own.
    const QByteArray settingsDir = qgetenv("KORVEL_SETTINGS_DIR");
    if (!settingsDir.isEmpty())
        SettingsStore::useFolder(QString::fromLocal8Bit(settingsDir));
    loadStartupValues();

    MRVStartup startup;
    if (!startup.run(argc, argv))
        return startup.exitCode();
    const int code = QApplication::exec();
    startup.finish();
    return code;
}
