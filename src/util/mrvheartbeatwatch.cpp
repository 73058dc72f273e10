/*
 * Counts ticks since the last frame, leaving out late ones; with a limit of 3, the fourth counted
 * tick reports silence.
 */
#include "util/mrvheartbeatwatch.h"

void MRVHeartbeatWatch::restart(int intervalMs)
{
    m_intervalMs = intervalMs;
    m_unanswered = 0;
    m_sinceTick.start();
}

bool MRVHeartbeatWatch::tick(int limit)
{
    const bool late = m_sinceTick.isValid() && m_sinceTick.elapsed() > 2 * qint64(m_intervalMs);
    m_sinceTick.start();
    if (limit <= 0 || late)
        return false;
    return ++m_unanswered > limit;
}
