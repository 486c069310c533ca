// Test support: memory that runs out on demand. This header replaces the
// program's global operator new and delete, so exactly one source file of
// a test program includes it. While an AllocationLimit lives, an allocation
// fails when it is larger than the limit's block size, or when it would take
// the memory in use since the limit began beyond the limit, as when a 32-bit
// address space or the machine's memory runs out; nothing is really
// allocated beyond it.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace allocation_limit {

inline std::atomic<bool> armed{false};
inline std::atomic<std::int64_t> limit{0};
inline std::atomic<std::int64_t> largest{0};
inline std::atomic<std::int64_t> in_use{0};  // since the limit began; blocks freed from before count below 0

inline void* take(std::size_t size)
{
    if (armed && (std::int64_t(size) > largest || std::int64_t(size) > limit - in_use))
        return nullptr;
    void* p = std::malloc(size != 0 ? size : 1);
    if (p != nullptr)
        in_use += std::int64_t(malloc_usable_size(p));
    return p;
}

// Not inlined: freed where it is called, a block from operator new would
// look like a mismatched free to the compiler.
__attribute__((noinline)) inline void give(void* p)
{
    if (p == nullptr)
        return;
    in_use -= std::int64_t(malloc_usable_size(p));
    std::free(p);
}

}  // namespace allocation_limit

class AllocationLimit {
public:
    // At most `bytes` more in use than when it began.
    static AllocationLimit in_use(std::size_t bytes) { return AllocationLimit(bytes, INT64_MAX); }
    // No single block larger than `bytes`.
    static AllocationLimit each(std::size_t bytes) { return AllocationLimit(INT64_MAX, bytes); }

    ~AllocationLimit() { allocation_limit::armed = false; }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    AllocationLimit(std::int64_t in_use, std::int64_t largest)
    {
        allocation_limit::in_use = 0;
        allocation_limit::limit = in_use;
        allocation_limit::largest = largest;
        allocation_limit::armed = true;
    }
};

void* operator new(std::size_t size)
{
    if (void* p = allocation_limit::take(size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    if (void* p = allocation_limit::take(size))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocation_limit::take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocation_limit::take(size); }
void operator delete(void* p) noexcept { allocation_limit::give(p); }
void operator delete[](void* p) noexcept { allocation_limit::give(p); }
void operator delete(void* p, std::size_t) noexcept { allocation_limit::give(p); }
void operator delete[](void* p, std::size_t) noexcept { allocation_limit::give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { allocation_limit::give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { allocation_limit::give(p); }
