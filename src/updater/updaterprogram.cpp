/*
 * Starts the window on the program's own folder with the package address and announced version
 * from the command line, then runs the event loop until exit.
 */
#include "updater/updaterprogram.h"

#include "updater/updateaddress.h"
#include "updater/updater.h"
#include "updater/updateversion.h"

#include <QApplication>
#include <QDir>

namespace UpdaterProgram {

int run(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList arguments;
    // Index 0 is the program name; skipping it puts the announced version at index 1, where
    // UpdateVersion::announced reads it.
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    // The working folder becomes the application folder, where the update log lies.
    const QString applicationDir = QCoreApplication::applicationDirPath();
    QDir::setCurrent(applicationDir);

    Updater window;
    window.setUrl(UpdateAddress::fromArguments(arguments));
    window.setAnnouncedVersion(UpdateVersion::announced(arguments));
    window.setApplicationDir(applicationDir);
    window.show();
    window.startDownload();
    return QApplication::exec();
}

} // namespace UpdaterProgram
