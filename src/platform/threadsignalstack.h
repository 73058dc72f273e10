#pragma once

class QThread;

// The crash handler runs on an alternate signal stack: a thread that overflowed its own stack has
// no room left for it. Every thread the program starts gets one here, so that a crash on any of
// them (trader, local units, log, timers) leaves its report; the start-up thread has the crash
// handler's own.
class ThreadSignalStack
{
public:
    // Gives the calling thread an alternate signal stack unless it has one; it is released when
    // the thread ends. Call first thing on a thread the program starts.
    static void armCurrentThread();
    // Arms thread on its own start, before its event loop or run() body: for QThread objects,
    // subclassed or not. Call before thread->start().
    static void armOnStart(QThread *thread);
    // Whether the calling thread has an alternate signal stack.
    static bool currentThreadArmed();
};
