#include "platform/programversion.h"

// The marker in the program file, in the object that every build of the program links for the
// version; kept although no code reads it, since only the file's readers look at it.
extern "C" __attribute__((used)) const char korvelVersionMarker[] = "\x7f" "KORVEL-VERSION:" KORVEL_VERSION "\x7f";

QString ProgramVersion::text()
{
    return QStringLiteral(KORVEL_VERSION);
}
