// Container storage: bump blocks from a per-read arena, or heap blocks, told apart by a header.
//
// A read makes one small block per array and object, and the tree is freed as a whole soon
// after; a bump arena turns those allocations and frees into a few instructions. Every block
// counts as one reference to its arena, so a container moved out of its tree keeps the arena
// alive. The reading thread counts its own allocations without atomics until the read ends.
//
// The full-size chunks of a finished arena are kept for later reads (up to a bound): a heap
// that hands tens of megabytes back to the system after each large read makes the next read
// fault every page in again, which costs more than the read itself.
#include "arena.h"

#include "velk/velk.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define VELK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELK_ASAN 1
#endif
#endif

#ifdef VELK_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace velk::detail {

namespace {

// Freed and unused arena bytes are poisoned under ASan, so a stale pointer into a tree is
// still caught although the arena itself stays allocated.
void poison(const void* at, std::size_t bytes)
{
#ifdef VELK_ASAN
    ASAN_POISON_MEMORY_REGION(at, bytes);
#else
    (void)at, (void)bytes;
#endif
}

void unpoison(const void* at, std::size_t bytes)
{
#ifdef VELK_ASAN
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#else
    (void)at, (void)bytes;
#endif
}

// In front of every block: the arena it came from, null for the heap.
struct Header {
    Arena* arena;
};

struct alignas(16) Chunk {
    Chunk* next;
    std::size_t bytes;
};

// Larger blocks (big sections, long lists) go to the heap, so that their growth does not leave
// large dead copies in the arena.
constexpr std::size_t largest_arena_block = 4096;
constexpr std::size_t first_chunk_bytes = 64 * 1024;
constexpr std::size_t full_chunk_bytes = 1024 * 1024;
// About what the largest text a read accepts needs.
constexpr std::size_t max_spare_chunks = 64;

// Blocks hold values and members, which need no more than pointer alignment.
constexpr std::size_t step = alignof(Header);
constexpr std::size_t round_up(std::size_t bytes) { return (bytes + step - 1) & ~(step - 1); }

// Full-size chunks of finished arenas, for any thread's next read.
class SpareChunks {
public:
    Chunk* take()
    {
        if (m_count.load(std::memory_order_relaxed) == 0)
            return nullptr;
        std::lock_guard lock(m_mutex);
        Chunk* chunk = m_first;
        if (chunk) {
            m_first = chunk->next;
            m_count.fetch_sub(1, std::memory_order_relaxed);
        }
        return chunk;
    }

    // False when enough chunks are kept already.
    bool keep(Chunk* chunk)
    {
        if (m_count.load(std::memory_order_relaxed) >= max_spare_chunks)
            return false;
        forget_contents(chunk);
        std::lock_guard lock(m_mutex);
        chunk->next = m_first;
        m_first = chunk;
        m_count.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    void release_all()
    {
        Chunk* chunk;
        {
            std::lock_guard lock(m_mutex);
            chunk = m_first;
            m_first = nullptr;
            m_count.store(0, std::memory_order_relaxed);
        }
        while (chunk) {
            Chunk* next = chunk->next;
            ::operator delete(chunk);
            chunk = next;
        }
    }

private:
    // The pages stay mapped, but the system may take them back under memory pressure
    // instead of writing them out.
    static void forget_contents(Chunk* chunk)
    {
#if defined(__linux__) && defined(MADV_FREE)
        constexpr std::uintptr_t page = 4096;
        const auto begin = (reinterpret_cast<std::uintptr_t>(chunk + 1) + page - 1) & ~(page - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(chunk) + chunk->bytes) & ~(page - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_FREE);
#else
        (void)chunk;
#endif
    }

    std::mutex m_mutex;
    Chunk* m_first = nullptr;
    std::atomic<std::size_t> m_count { 0 };
};

SpareChunks& spare_chunks()
{
    static SpareChunks* spares = new SpareChunks; // never destroyed: blocks may outlive statics
    return *spares;
}

} // namespace

struct Arena {
    // Blocks not yet freed; set when the read ends.
    std::atomic<std::size_t> live { 0 };
    // Blocks handed out minus blocks freed while the read runs, counted by the reading thread.
    std::size_t reading_balance = 0;
    Chunk* chunks = nullptr;
    char* cursor = nullptr;
    char* limit = nullptr;
    std::size_t next_chunk_bytes = first_chunk_bytes;
    // Blocks freed while the read runs (the old storage of a growing list, mostly), by size in
    // steps, linked through their header's arena field; the next block of that size reuses one.
    Header* free_blocks[largest_arena_block / step + 1] = {};
};

namespace {

thread_local Arena* current_arena = nullptr;

// While a tree is freed, its blocks' references are given back in one step per run of blocks
// from the same arena instead of one atomic step each.
struct PendingRelease {
    Arena* arena = nullptr;
    std::size_t blocks = 0;
    bool active = false;
};
thread_local PendingRelease pending_release;

void destroy(Arena* arena) noexcept
{
    for (Chunk* chunk = arena->chunks; chunk;) {
        Chunk* next = chunk->next;
        poison(chunk + 1, chunk->bytes - sizeof(Chunk));
        if (chunk->bytes != full_chunk_bytes || !spare_chunks().keep(chunk))
            ::operator delete(chunk);
        chunk = next;
    }
    delete arena;
}

void release(Arena* arena, std::size_t blocks) noexcept
{
    if (arena && arena->live.fetch_sub(blocks, std::memory_order_acq_rel) == blocks)
        destroy(arena);
}

void add_chunk(Arena& arena, std::size_t needed)
{
    Chunk* chunk = sizeof(Chunk) + needed <= full_chunk_bytes ? spare_chunks().take() : nullptr;
    if (!chunk) {
        std::size_t bytes = arena.next_chunk_bytes;
        while (bytes < sizeof(Chunk) + needed)
            bytes *= 2;
        chunk = static_cast<Chunk*>(::operator new(bytes));
        chunk->bytes = bytes;
        poison(chunk + 1, bytes - sizeof(Chunk));
    }
    if (arena.next_chunk_bytes < full_chunk_bytes)
        arena.next_chunk_bytes *= 2;
    chunk->next = arena.chunks;
    arena.chunks = chunk;
    arena.cursor = reinterpret_cast<char*>(chunk + 1);
    arena.limit = reinterpret_cast<char*>(chunk) + chunk->bytes;
}

} // namespace

void* allocate_storage(std::size_t bytes)
{
    if (bytes > (std::size_t(1) << 48))
        throw std::bad_alloc();
    Arena* arena = current_arena;
    Header* header;
    if (arena && bytes <= largest_arena_block) {
        const std::size_t needed = sizeof(Header) + round_up(bytes);
        Header*& reusable = arena->free_blocks[round_up(bytes) / step];
        if (reusable) {
            header = reusable;
            unpoison(header, needed);
            reusable = reinterpret_cast<Header*>(header->arena);
        } else {
            if (static_cast<std::size_t>(arena->limit - arena->cursor) < needed)
                add_chunk(*arena, needed);
            header = reinterpret_cast<Header*>(arena->cursor);
            arena->cursor += needed;
            unpoison(header, needed);
        }
        ++arena->reading_balance;
    } else {
        header = static_cast<Header*>(::operator new(sizeof(Header) + bytes));
        arena = nullptr;
    }
    header->arena = arena;
    return header + 1;
}

void free_storage(void* block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    Header* header = static_cast<Header*>(block) - 1;
    Arena* arena = header->arena;
    if (!arena) {
        ::operator delete(header);
        return;
    }
    const std::size_t whole = sizeof(Header) + round_up(bytes);
    if (arena == current_arena) {
        --arena->reading_balance;
        Header*& reusable = arena->free_blocks[round_up(bytes) / step];
        header->arena = reinterpret_cast<Arena*>(reusable);
        reusable = header;
        poison(header, whole);
        return;
    }
    poison(header, whole);
    PendingRelease& pending = pending_release;
    if (pending.active) {
        if (pending.arena != arena) {
            release(pending.arena, pending.blocks);
            pending.arena = arena;
            pending.blocks = 0;
        }
        ++pending.blocks;
        return;
    }
    release(arena, 1);
}

ReleaseBatch::ReleaseBatch() : m_outer(pending_release.active) { pending_release.active = true; }

ReleaseBatch::~ReleaseBatch()
{
    if (m_outer)
        return;
    PendingRelease& pending = pending_release;
    pending.active = false;
    release(pending.arena, pending.blocks);
    pending.arena = nullptr;
    pending.blocks = 0;
}

void release_spare_storage() { spare_chunks().release_all(); }

// An inner scope keeps using the outer scope's arena.
ArenaScope::ArenaScope() : m_arena(current_arena ? nullptr : new Arena)
{
    if (m_arena)
        current_arena = m_arena;
}

ArenaScope::~ArenaScope()
{
    if (!m_arena)
        return;
    current_arena = nullptr;
    // No other thread can hold a block yet: the tree has not left the read.
    if (m_arena->reading_balance == 0)
        destroy(m_arena);
    else
        m_arena->live.store(m_arena->reading_balance, std::memory_order_release);
}

} // namespace velk::detail
