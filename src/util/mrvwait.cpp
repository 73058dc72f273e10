/*
 * Passes the wait on to MonotonicWait, which does the waiting.
 */
#include "util/mrvwait.h"

#include "platform/monotonicwait.h"

void waitMs(int ms)
{
    MonotonicWait::waitMs(ms);
}
