#pragma once

#include <atomic>

// Process-wide quitting flag: 0 at start, set to 1 by the confirmed close of the main window
// before any shut-down step, never reset. Completion functions of finished requests are no longer
// run while it is set. Atomic because the callback wrappers read it on their owners' threads.
extern std::atomic<int> applicationQuitting;
