#pragma once

// Returns after ms milliseconds, processing the calling thread's events meanwhile. Measured with a
// monotonic clock (a wait across midnight lasts its full time); waits for the events, never sleeps
// away from them.
// waitMs(0) and negative times return at once without processing events.
void waitMs(int ms);
