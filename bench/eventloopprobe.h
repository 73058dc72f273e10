#pragma once

#include <QtGlobal>

#include <functional>

// Runs f and returns the longest time between two turns of the calling thread's event loop
// meanwhile (nested loops included), in ns: how long that thread stayed away from its events.
// tickMs 0 ticks on every turn, which keeps the thread busy while f's loops wait (a core's worth of
// CPU, taken from whatever f waits for); tickMs above 0 ticks on a precise timer of that period and
// lets the thread sleep between ticks, a gap then reading up to tickMs long.
qint64 longestBlockDuring(const std::function<void()> &f, int tickMs = 0);

// The calling thread's run-queue wait so far in ns (the second field of its schedstat: time runnable
// but waiting for a CPU), -1 unknown. Open it on the thread it measures.
class RunQueueWait
{
public:
    explicit RunQueueWait(bool read = true);
    ~RunQueueWait();
    RunQueueWait(const RunQueueWait &) = delete;
    RunQueueWait &operator=(const RunQueueWait &) = delete;
    qint64 ns() const;

private:
    int m_fd;
};

// The CPU time in ns that the process's threads named name (their kernel name, Qt's thread object
// name cut to 15 bytes) have used so far, all of them together; from their schedstat.
qint64 threadsCpuNs(const char *name);

struct LoopGaps
{
    qint64 longestNs = 0; // as longestBlockDuring
    // The longest gap less the time the thread spent in it waiting for a CPU (the kernel's run-queue
    // wait of the thread): what the thread itself was doing, running or blocked, away from its
    // events. Equals longestNs where the kernel does not report the wait.
    qint64 longestOwnNs = 0;
};

// longestBlockDuring with the gaps also taken without the machine's scheduling delays.
LoopGaps loopGapsDuring(const std::function<void()> &f, int tickMs = 0);
