#pragma once

#include <functional>

// A wait that keeps the calling thread's events flowing: measured with a monotonic clock (so a
// change of the wall clock or midnight does not shorten or lengthen it), sleeping between short event
// slices instead of spinning a core.
class MonotonicWait
{
public:
    static void waitMs(int ms);
    // The same wait, ended early once done() holds (checked after every event slice). True when
    // done() held.
    static bool waitUntil(int ms, const std::function<bool()> &done);
};
