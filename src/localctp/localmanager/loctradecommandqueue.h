#pragma once

#include <QMutex>
#include <QWaitCondition>
#include <deque>
#include <functional>

class LOCTradeCommandBase;

// The hand-over of commands to a process unit's thread; any thread may push, the unit pops.
class LOCTradeCommandQueue
{
public:
    void push(LOCTradeCommandBase *command);
    // Ahead of every command pushed at the back, behind those pushed ahead before it: the counter's
    // answers and returns keep the order they came in.
    void pushFront(LOCTradeCommandBase *command);
    using Match = std::function<bool(const LOCTradeCommandBase *)>;
    // Ahead of the first queued command that behind names (never ahead of those pushed ahead),
    // else at the back.
    void pushAheadOf(LOCTradeCommandBase *command, const Match &behind);
    // At the back unless a queued command matches same: false then, and the caller keeps it.
    bool pushUnlessQueued(LOCTradeCommandBase *command, const Match &same);
    bool containsAny(const Match &match) const;
    // The next command, waiting at most msecs; null when none came.
    LOCTradeCommandBase *waitPop(int msecs);
    LOCTradeCommandBase *tryPop();
    // Wakes a waiting waitPop without a command.
    void wake();
    int size() const;

private:
    mutable QMutex m_mutex;
    QWaitCondition m_ready;
    std::deque<LOCTradeCommandBase *> m_commands;
    bool m_woken = false;
    std::size_t m_ahead = 0; // commands at the front that came through pushFront
};
