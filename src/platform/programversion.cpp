#include "platform/programversion.h"

QString ProgramVersion::text()
{
    return QStringLiteral(KORVEL_VERSION);
}
