/*
 * Times how long a thread stays away from its event loop, and how much of that was its own doing
 * rather than a wait for a CPU. The gap measurements share one routine: a timer on the calling
 * thread closes a gap at each tick while f turns the loop, and the thread's schedstat is read at
 * both ends. The CPU sum by thread name stands apart and walks the process's tasks.
 */
#include "eventloopprobe.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <dirent.h>

#include <fcntl.h>
#include <unistd.h>

// The path is resolved to a thread at this open, so later reads keep reporting the opening thread,
// whichever thread asks.
RunQueueWait::RunQueueWait(bool read)
    : m_fd(read ? ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC) : -1)
{
}

RunQueueWait::~RunQueueWait()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 RunQueueWait::ns() const
{
    char text[128];
    // Reading at offset 0 each time gives fresh figures from the one descriptor; a plain read
    // would carry on from where the last ended.
    const ssize_t n = m_fd < 0 ? -1 : ::pread(m_fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    long long onCpu = 0;
    long long wait = 0;
    return std::sscanf(text, "%lld %lld", &onCpu, &wait) == 2 ? wait : -1;
}

qint64 threadsCpuNs(const char *name)
{
    qint64 total = 0;
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return 0;
    while (const dirent *e = ::readdir(tasks)) {
        if (e->d_name[0] == '.')
            continue;
        char path[300];
        char text[128] = {};
        std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", e->d_name);
        FILE *comm = std::fopen(path, "r");
        if (!comm)
            continue;
        // The kernel keeps 15 bytes of a thread's name.
        const size_t length = std::min<size_t>(std::strlen(name), 15);
        // The character after the match must end the name, so "benchPeers" does not also count a
        // thread called "benchPeers2".
        const bool named = std::fgets(text, sizeof text, comm) && std::strncmp(text, name, length) == 0
                           && (text[length] == '\n' || text[length] == '\0');
        std::fclose(comm);
        if (!named)
            continue;
        std::snprintf(path, sizeof path, "/proc/self/task/%s/schedstat", e->d_name);
        FILE *stat = std::fopen(path, "r");
        if (!stat)
            continue;
        long long onCpu = 0;
        if (std::fscanf(stat, "%lld", &onCpu) == 1)
            total += onCpu;
        std::fclose(stat);
    }
    ::closedir(tasks);
    return total;
}

namespace {

LoopGaps gapsDuring(const std::function<void()> &f, int tickMs, bool ownTime)
{
    // A read per tick: only when asked for, so that a tick on every turn stays as light as it was.
    const RunQueueWait runQueue(ownTime);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 lastWait = 0;
    LoopGaps gaps;
    const auto endGap = [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 wait = runQueue.ns();
        const qint64 gap = now - last;
        gaps.longestNs = std::max(gaps.longestNs, gap);
        // With a gap of 9 ms in which the wait rose from 2 to 5 ms, the own part is 6 ms. The two
        // maxima may come from different gaps.
        gaps.longestOwnNs = std::max(gaps.longestOwnNs, wait < 0 || lastWait < 0 ? gap : gap - (wait - lastWait));
        last = now;
        lastWait = wait;
    };
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(tickMs);
    QObject::connect(&tick, &QTimer::timeout, endGap);
    tick.start();
    lastWait = runQueue.ns();
    clock.start();
    f();
    // Closes the stretch since the last tick; when f never turns the loop, this is the only gap
    // and covers f's whole run.
    endGap();
    return gaps;
}

} // namespace

LoopGaps loopGapsDuring(const std::function<void()> &f, int tickMs)
{
    return gapsDuring(f, tickMs, true);
}

qint64 longestBlockDuring(const std::function<void()> &f, int tickMs)
{
    return gapsDuring(f, tickMs, false).longestNs;
}
