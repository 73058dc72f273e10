#pragma once

#include <cstdint>

// Counts the heap allocations made by the calling thread between start() and stop(), through
// replaced global operator new; benchmarks report them per message.
namespace AllocationCounter {
void start();
std::uint64_t stop();
} // namespace AllocationCounter
