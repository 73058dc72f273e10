#include "platform/threadsignalstack.h"

#include <QThread>

#include <csignal>
#include <sys/mman.h>

namespace {

// Room for the report writer (a buffer, the unwinder) with a margin; the same as the start-up
// thread's.
constexpr std::size_t stackSize = 64 * 1024;

// The calling thread's stack, released at its end: the signal stack is switched off before its
// memory goes.
struct ThreadStack
{
    void *memory = nullptr;
    ~ThreadStack()
    {
        if (!memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory, stackSize);
    }
};

thread_local ThreadStack t_stack;

} // namespace

bool ThreadSignalStack::currentThreadArmed()
{
    stack_t current{};
    return ::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
}

void ThreadSignalStack::armCurrentThread()
{
    // One already in place (this thread's from an earlier call, or a sanitizer's) is kept.
    if (t_stack.memory || currentThreadArmed())
        return;
    void *memory = ::mmap(nullptr, stackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = stackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, stackSize);
        return;
    }
    t_stack.memory = memory;
}

void ThreadSignalStack::armOnStart(QThread *thread)
{
    // started is emitted on the new thread before its event loop or run() body: a direct call
    // runs there.
    QObject::connect(thread, &QThread::started, thread, [] { armCurrentThread(); }, Qt::DirectConnection);
}
