#pragma once

#include <QElapsedTimer>

// Judges a long connection's silence from its heartbeat ticks: the link counts as half-open once
// more than a limit of heartbeats in a row went out with no frame arriving. A tick that comes late
// (more than twice the interval after the previous one) shows that the connection's own thread was
// busy, a burst of commands or pushes in hand, with any reply of the peer waiting unread behind it:
// such a tick is not counted against the peer. Used on the connection's thread only.
class MRVHeartbeatWatch
{
public:
    // A new connection (or new interval): nothing counted yet.
    void restart(int intervalMs);
    // A frame arrived: the peer is alive.
    void frameArrived() { m_unanswered = 0; }
    // The heartbeat timer fired: true when the link counts as silent (limit <= 0: never).
    bool tick(int limit);
    int unanswered() const { return m_unanswered; }

private:
    QElapsedTimer m_sinceTick;
    int m_intervalMs = 0;
    int m_unanswered = 0;
};
