// The update program as built, with the loopback host of the tests' simulated update server
// accepted besides the build's hosts.
#include "updater/updateaddress.h"
#include "updater/updaterprogram.h"

int main(int argc, char *argv[])
{
    UpdateAddress::setExtraHosts({QStringLiteral("127.0.0.1")});
    return UpdaterProgram::run(argc, argv);
}
