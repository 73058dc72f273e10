/*
 * One mutex guards the deque, the wake flag and m_ahead, the length of the block of priority
 * commands at the front. Pushes place a command relative to that block and wake one waiter; pops
 * take from the front and shrink the block.
 */
#include "localctp/localmanager/loctradecommandqueue.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

#include <algorithm>

void LOCTradeCommandQueue::push(LOCTradeCommandBase *command)
{
    QMutexLocker lock(&m_mutex);
    m_commands.push_back(command);
    m_ready.wakeOne();
}

void LOCTradeCommandQueue::pushFront(LOCTradeCommandBase *command)
{
    QMutexLocker lock(&m_mutex);
    // With m_ahead 2 and A, B, C queued, D goes in at index 2, giving A, B, D, C, and m_ahead
    // becomes 3.
    m_commands.insert(m_commands.begin() + std::ptrdiff_t(m_ahead), command);
    ++m_ahead;
    m_ready.wakeOne();
}

void LOCTradeCommandQueue::pushAheadOf(LOCTradeCommandBase *command, const Match &behind)
{
    QMutexLocker lock(&m_mutex);
    // The search starts past the priority block; m_ahead stays as it is, so a later pushFront
    // still goes ahead of this command.
    auto at = std::find_if(m_commands.begin() + std::ptrdiff_t(m_ahead), m_commands.end(), behind);
    m_commands.insert(at, command);
    m_ready.wakeOne();
}

bool LOCTradeCommandQueue::pushUnlessQueued(LOCTradeCommandBase *command, const Match &same)
{
    QMutexLocker lock(&m_mutex);
    // Test and push share one lock, so two threads cannot both queue a match. The predicate runs
    // under this non-recursive mutex and must not call the queue.
    if (std::any_of(m_commands.begin(), m_commands.end(), same))
        return false;
    m_commands.push_back(command);
    m_ready.wakeOne();
    return true;
}

bool LOCTradeCommandQueue::containsAny(const Match &match) const
{
    QMutexLocker lock(&m_mutex);
    return std::any_of(m_commands.begin(), m_commands.end(), match);
}

LOCTradeCommandBase *LOCTradeCommandQueue::waitPop(int msecs)
{
    QMutexLocker lock(&m_mutex);
    // A fixed deadline keeps repeated wake-ups from extending the wait.
    QDeadlineTimer deadline(msecs);
    while (m_commands.empty() && !m_woken) {
        if (!m_ready.wait(&m_mutex, deadline))
            break;
    }
    m_woken = false;
    if (m_commands.empty())
        return nullptr;
    LOCTradeCommandBase *command = m_commands.front();
    m_commands.pop_front();
    if (m_ahead > 0)
        --m_ahead;
    return command;
}

LOCTradeCommandBase *LOCTradeCommandQueue::tryPop()
{
    QMutexLocker lock(&m_mutex);
    if (m_commands.empty())
        return nullptr;
    LOCTradeCommandBase *command = m_commands.front();
    m_commands.pop_front();
    if (m_ahead > 0)
        --m_ahead;
    return command;
}

void LOCTradeCommandQueue::wake()
{
    QMutexLocker lock(&m_mutex);
    // The flag outlasts the signal: a wake sent before waitPop starts still ends that wait at
    // once.
    m_woken = true;
    m_ready.wakeAll();
}

int LOCTradeCommandQueue::size() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_commands.size());
}
