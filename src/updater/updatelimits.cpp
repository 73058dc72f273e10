#include "updater/updatelimits.h"

#include <QMutex>

namespace {

QMutex &limitsMutex()
{
    static QMutex mutex;
    return mutex;
}

UpdateLimits &stored()
{
    static UpdateLimits limits;
    return limits;
}

} // namespace

// Read by the file work off the GUI thread, hence the lock.
UpdateLimits UpdateLimits::current()
{
    QMutexLocker lock(&limitsMutex());
    return stored();
}

void UpdateLimits::setCurrent(const UpdateLimits &limits)
{
    QMutexLocker lock(&limitsMutex());
    stored() = limits;
}
