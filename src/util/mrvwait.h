#pragma once

// Returns after ms milliseconds, processing the calling thread's events meanwhile. Measured with a
// monotonic clock (a wait across midnight lasts its full time); sleeps between event slices.
// waitMs(0) and negative times return at once without processing events.
void waitMs(int ms);
