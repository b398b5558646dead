/*
 * Replaces the global operator new and delete with versions over malloc and free that, while a
 * flag is on, track the live bytes and their highest level. One call zeroes the totals and sets
 * the flag, the other clears it and returns the peak. The totals are plain variables without a
 * lock, so a measured call should allocate from one thread.
 */
#include "counting_alloc.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

bool counting = false;
// Signed, because a block made before counting began may be freed during it and take the total
// below zero.
long long live = 0;
long long peak = 0;

void* allocate(std::size_t size, std::size_t alignment = 0)
{
    // aligned_alloc gets a multiple of the alignment: 100 bytes at 64 become 128. malloc(0) may
    // return null, which would look like a failure, hence at least 1.
    void* p = alignment > alignof(std::max_align_t) ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                                                    : std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    if (counting) {
        live += static_cast<long long>(malloc_usable_size(p));
        if (live > peak)
            peak = live;
    }
    return p;
}

void release(void* p) noexcept
{
    if (!p)
        return;
    // The size has to be read before the block is freed.
    if (counting)
        live -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
// The reader takes some of its chunks aligned; they count like any other block.
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate(size, static_cast<std::size_t>(alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate(size, static_cast<std::size_t>(alignment)); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace bench {

void start_counting()
{
    live = 0;
    peak = 0;
    counting = true;
}

std::size_t stop_counting()
{
    counting = false;
    return static_cast<std::size_t>(peak);
}

} // namespace bench
