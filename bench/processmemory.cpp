/*
 * Reads the process's memory figures from the kernel's status text and can restart its peak, so
 * that a later peak covers one stretch of work.
 */
#include "processmemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace {
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name(field);
    for (const QByteArray &line : status.readAll().split('\n')) {
        // For "VmRSS:", a line ending in "5120 kB" gives 5120.
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}
} // namespace

namespace ProcessMemory {

long residentKb()
{
    return statusKb("VmRSS:");
}

long peakResidentKb()
{
    return statusKb("VmHWM:");
}

bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace ProcessMemory
