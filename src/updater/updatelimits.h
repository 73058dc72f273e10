#pragma once

#include <QtGlobal>

// The bounds the updater puts on what a server or package may make it do, and the scale of its
// waits. Library settings: the program keeps the defaults, tests lower them.
struct UpdateLimits
{
    qint64 packageBytes = qint64(1) << 30;
    qint64 entries = 20000;
    qint64 entryBytes = qint64(1) << 30;
    qint64 totalBytes = qint64(4) << 30;
    // Multiplies every wait of the install sequence; 0 makes them zero-length timers.
    double waitScale = 1.0;
    // The longest a download may go without receiving a byte, the answer's head included.
    int stallMs = 30000;
    // The longest a download may take: deadlineBaseMs plus the time its expected size (the signed
    // size, else the cap) takes at minimumBytesPerSecond. A steady slow link finishes; a trickle
    // that keeps the stall timer running still ends.
    int deadlineBaseMs = 60000;
    qint64 minimumBytesPerSecond = 4 * 1024;

    static UpdateLimits current();
    static void setCurrent(const UpdateLimits &limits);
};
