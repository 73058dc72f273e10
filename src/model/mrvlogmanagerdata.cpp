#include "model/mrvlogmanagerdata.h"

#ifdef Q_OS_UNIX
#include <algorithm>
#include <ctime>
#endif

QTime MRVLogManagerData::localTimeNow()
{
#ifdef Q_OS_UNIX
    // localtime_r keeps the zone the process has loaded (every local QDateTime reloads it); unlike
    // QTime::currentTime it does not look at the zone file each time.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::time_t seconds = now.tv_sec;
    std::tm local{};
    if (::localtime_r(&seconds, &local)) {
        // A leap second reads as :59.
        return QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), int(now.tv_nsec / 1000000));
    }
#endif
    return QTime::currentTime();
}
