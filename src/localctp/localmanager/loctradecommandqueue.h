#pragma once

#include <QMutex>
#include <QWaitCondition>
#include <deque>

class LOCTradeCommandBase;

// The hand-over of commands to a process unit's thread; any thread may push, the unit pops.
class LOCTradeCommandQueue
{
public:
    void push(LOCTradeCommandBase *command);
    // Ahead of every command pushed at the back, behind those pushed ahead before it: the counter's
    // answers and returns keep the order they came in.
    void pushFront(LOCTradeCommandBase *command);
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
