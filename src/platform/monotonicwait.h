#pragma once

#include <functional>

// A wait that keeps the calling thread's events flowing: measured with a monotonic clock (so a
// change of the wall clock or midnight does not shorten or lengthen it), blocked in the thread's
// event dispatcher, which handles each event as it arrives, instead of spinning a core. A thread
// without an event dispatcher sleeps in short slices.
class MonotonicWait
{
public:
    static void waitMs(int ms);
    // The same wait, ended early once done() holds (checked after every event and at least every
    // 5 ms). True when done() held.
    static bool waitUntil(int ms, const std::function<bool()> &done);
};
