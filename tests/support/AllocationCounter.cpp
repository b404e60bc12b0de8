/*
 * Replaces global new and delete with malloc and free, counting each allocation on a thread while
 * any counter on that thread is alive; each counter reports the running total minus its starting
 * value.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// A depth rather than a flag, so nested counters keep counting until the outermost one ends.
thread_local int armedDepth = 0;
thread_local long allocations = 0;

void* allocate (std::size_t size)
{
    if (armedDepth > 0)
        ++allocations;
    // A zero-byte request asks malloc for one byte, so each new still gets its own pointer.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace pelmora::testing
{
ScopedAllocationCounter::ScopedAllocationCounter() : start (allocations) { ++armedDepth; }
ScopedAllocationCounter::~ScopedAllocationCounter() { --armedDepth; }
long ScopedAllocationCounter::count() const { return allocations - start; }
} // namespace pelmora::testing

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
