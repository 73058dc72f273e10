#include "allocationcounter.h"

#include <cstddef>

// glibc's own entry points; the definitions below interpose malloc for the whole process (Qt's
// containers allocate with malloc, not operator new), and count while a benchmark asks.
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *p, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *p);
}

namespace {
thread_local bool t_counting = false;
thread_local std::uint64_t t_count = 0;

inline void count()
{
    if (t_counting)
        ++t_count;
}
} // namespace

void AllocationCounter::start()
{
    t_count = 0;
    t_counting = true;
}

std::uint64_t AllocationCounter::stop()
{
    t_counting = false;
    return t_count;
}

extern "C" {
void *malloc(std::size_t size)
{
    count();
    return __libc_malloc(size);
}

void *calloc(std::size_t n, std::size_t size)
{
    count();
    return __libc_calloc(n, size);
}

void *realloc(void *p, std::size_t size)
{
    count();
    return __libc_realloc(p, size);
}

void *memalign(std::size_t alignment, std::size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void **out, std::size_t alignment, std::size_t size)
{
    count();
    void *p = __libc_memalign(alignment, size);
    if (!p)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

void free(void *p)
{
    __libc_free(p);
}
}
