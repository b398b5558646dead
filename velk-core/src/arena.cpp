// Container storage: bump blocks from a per-read arena, or heap blocks, told apart by a header.
//
// A read makes one small block per array and object, and the tree is freed as a whole soon
// after; a bump arena turns those allocations and frees into a few instructions. Every block
// counts as one reference to its arena, so a container moved out of its tree keeps the arena
// alive. The reading thread counts its own allocations without atomics until the read ends.
//
// The chunks of a finished arena are kept for later reads (up to a bound): a heap that hands
// tens of megabytes back to the system after each large read makes the next read fault every
// page in again, which costs more than the read itself. (Telling the system it may take kept
// pages back costs about as much again, as every page is then marked anew.) Large blocks get
// chunks of their own, so a read asks the heap for nothing large: large heap requests make the
// heap sort all its recently freed small blocks, those of the texts of the previous tree.
#include "arena.h"

#include "velk/velk.h"

#include <algorithm>
#include <atomic>
#include <bit>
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
    std::size_t bytes; // a power of two, or a quarter step between two (see chunk_size)
};

// The smallest chunk size of at least bytes: sizes step by a quarter of a power of two, so a
// chunk of its own wastes at most a fifth of itself, and a few sizes recur from read to read.
std::size_t chunk_size(std::size_t bytes)
{
    const std::size_t quarter = std::max<std::size_t>(std::bit_floor(bytes) / 4, 1);
    return (bytes + quarter - 1) / quarter * quarter;
}

// Where chunks of a size are kept: four places per power of two.
std::size_t size_slot(std::size_t bytes)
{
    const std::size_t power = std::bit_floor(bytes);
    return static_cast<std::size_t>(std::countr_zero(power)) * 4 + (bytes - power) / std::max<std::size_t>(power / 4, 1);
}

// Blocks up to this size share chunks; larger ones (big sections, long lists) get their own.
constexpr std::size_t largest_shared_block = 4096;
constexpr std::size_t first_chunk_bytes = 64 * 1024;
constexpr std::size_t full_chunk_bytes = 2 * 1024 * 1024;
// Full shared chunks are aligned to this and asked to be backed by huge pages: a tree of tens of
// megabytes in small pages misses the address cache on nearly every node it touches. (Large
// blocks' own chunks are not: they come and go with the lists they hold.)
constexpr std::size_t huge_page_bytes = 2 * 1024 * 1024;
// What a read of the largest text accepted may need (six times the text); more goes back to
// the heap. Keeping less than a read needs makes every such read fault the rest in again.
constexpr std::size_t max_spare_bytes = 6 * max_input_bytes;

// Blocks hold values and members, which need no more than pointer alignment.
constexpr std::size_t step = alignof(Header);
constexpr std::size_t round_up(std::size_t bytes) { return (bytes + step - 1) & ~(step - 1); }

void* chunk_memory(std::size_t bytes)
{
    if (bytes != full_chunk_bytes)
        return ::operator new(bytes);
    void* memory = ::operator new(bytes, std::align_val_t(huge_page_bytes));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    (void)madvise(memory, bytes & ~(huge_page_bytes - 1), MADV_HUGEPAGE); // a hint: failing is harmless
#endif
    return memory;
}

void free_chunk(Chunk* chunk) noexcept
{
    if (chunk->bytes != full_chunk_bytes)
        ::operator delete(chunk);
    else
        ::operator delete(chunk, std::align_val_t(huge_page_bytes));
}

// Chunks of finished arenas by size, for any thread's next read.
class SpareChunks {
public:
    Chunk* take(std::size_t bytes)
    {
        if (m_bytes.load(std::memory_order_relaxed) == 0)
            return nullptr;
        std::lock_guard lock(m_mutex);
        Chunk*& first = m_first[size_slot(bytes)];
        Chunk* chunk = first;
        if (chunk) {
            first = chunk->next;
            chunk->next = nullptr;
            m_bytes.fetch_sub(bytes, std::memory_order_relaxed);
        }
        return chunk;
    }

    // False when enough is kept already.
    bool keep(Chunk* chunk)
    {
        std::lock_guard lock(m_mutex);
        if (m_bytes.load(std::memory_order_relaxed) + chunk->bytes > max_spare_bytes)
            return false;
        Chunk*& first = m_first[size_slot(chunk->bytes)];
        chunk->next = first;
        first = chunk;
        m_bytes.fetch_add(chunk->bytes, std::memory_order_relaxed);
        return true;
    }

    void release_all()
    {
        Chunk* all = nullptr;
        {
            std::lock_guard lock(m_mutex);
            for (Chunk*& first : m_first) {
                while (Chunk* chunk = first) {
                    first = chunk->next;
                    chunk->next = all;
                    all = chunk;
                }
            }
            m_bytes.store(0, std::memory_order_relaxed);
        }
        while (Chunk* chunk = all) {
            all = chunk->next;
            free_chunk(chunk);
        }
    }

private:
    std::mutex m_mutex;
    Chunk* m_first[64 * 4] = {}; // by size_slot
    std::atomic<std::size_t> m_bytes { 0 };
};

SpareChunks& spare_chunks()
{
    static SpareChunks* spares = new SpareChunks; // never destroyed: blocks may outlive statics
    return *spares;
}

Chunk* new_chunk(std::size_t bytes)
{
    Chunk* chunk = spare_chunks().take(bytes);
    if (!chunk) {
        chunk = static_cast<Chunk*>(chunk_memory(bytes));
        chunk->next = nullptr;
        chunk->bytes = bytes;
        poison(chunk + 1, bytes - sizeof(Chunk));
    }
    return chunk;
}

} // namespace

// An arena lives at the start of its first chunk.
struct Arena {
    // Blocks not yet freed; set when the read ends.
    std::atomic<std::size_t> live { 0 };
    // Blocks handed out minus blocks freed while the read runs, counted by the reading thread.
    std::size_t reading_balance = 0;
    Chunk* chunks = nullptr;
    char* cursor = nullptr;
    char* limit = nullptr;
    std::size_t next_chunk_bytes = first_chunk_bytes;
    // Shared blocks freed while the read runs (the old storage of a growing list, mostly), by
    // size in steps, linked through their header's arena field; the next block of that size
    // reuses one.
    Header* free_blocks[largest_shared_block / step + 1] = {};
    // The members' block of the sealed root (see seal_tree), and how many blocks it stands for.
    // Atomic only so that write access from several threads at once stays defined.
    std::atomic<const void*> sealed { nullptr };
    std::size_t sealed_blocks = 0;

    void add(Chunk* chunk)
    {
        chunk->next = chunks;
        chunks = chunk;
    }

    // Shared blocks continue in a new chunk; an earlier read's full-size chunk if one is kept.
    void add_shared_chunk()
    {
        Chunk* chunk = spare_chunks().take(full_chunk_bytes);
        if (!chunk)
            chunk = new_chunk(next_chunk_bytes);
        if (next_chunk_bytes < full_chunk_bytes)
            next_chunk_bytes *= 2;
        add(chunk);
        cursor = reinterpret_cast<char*>(chunk + 1);
        limit = reinterpret_cast<char*>(chunk) + chunk->bytes;
    }

    Header* shared_block(std::size_t whole)
    {
        Header*& reusable = free_blocks[(whole - sizeof(Header)) / step];
        Header* header = reusable;
        if (header) {
            unpoison(header, whole);
            reusable = reinterpret_cast<Header*>(header->arena);
            return header;
        }
        if (static_cast<std::size_t>(limit - cursor) < whole)
            add_shared_chunk();
        header = reinterpret_cast<Header*>(cursor);
        cursor += whole;
        unpoison(header, whole);
        return header;
    }

    Header* own_block(std::size_t whole)
    {
        Chunk* chunk = new_chunk(chunk_size(sizeof(Chunk) + whole));
        add(chunk);
        unpoison(chunk + 1, whole);
        return reinterpret_cast<Header*>(chunk + 1);
    }
};

namespace {

// A shared block fits in a fresh chunk, even in the first, which holds the arena too.
static_assert(sizeof(Chunk) + sizeof(Arena) + sizeof(Header) + largest_shared_block <= first_chunk_bytes);

thread_local Arena* current_arena = nullptr;

// While a tree is freed, its blocks' references are given back in one step per run of blocks
// from the same arena instead of one atomic step each.
struct PendingRelease {
    Arena* arena = nullptr;
    std::size_t blocks = 0;
    bool active = false;
};
thread_local PendingRelease pending_release;

Arena* new_arena()
{
    Chunk* chunk = spare_chunks().take(full_chunk_bytes);
    if (!chunk)
        chunk = new_chunk(first_chunk_bytes);
    unpoison(chunk + 1, sizeof(Arena));
    Arena* arena = new (chunk + 1) Arena;
    arena->chunks = chunk;
    arena->cursor = reinterpret_cast<char*>(chunk + 1) + round_up(sizeof(Arena));
    arena->limit = reinterpret_cast<char*>(chunk) + chunk->bytes;
    return arena;
}

void destroy(Arena* arena) noexcept
{
    Chunk* chunk = arena->chunks;
    arena->~Arena();
    while (chunk) {
        Chunk* next = chunk->next;
        poison(chunk + 1, chunk->bytes - sizeof(Chunk));
        if (!spare_chunks().keep(chunk))
            free_chunk(chunk);
        chunk = next;
    }
}

void release(Arena* arena, std::size_t blocks) noexcept
{
    if (arena && arena->live.fetch_sub(blocks, std::memory_order_acq_rel) == blocks)
        destroy(arena);
}

} // namespace

void* allocate_storage(std::size_t bytes)
{
    if (bytes > (std::size_t(1) << 48))
        throw std::bad_alloc();
    const std::size_t whole = sizeof(Header) + round_up(bytes);
    Arena* arena = current_arena;
    Header* header;
    if (!arena)
        header = static_cast<Header*>(::operator new(whole));
    else if (bytes <= largest_shared_block)
        header = arena->shared_block(whole);
    else
        header = arena->own_block(whole);
    if (arena)
        ++arena->reading_balance;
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
        if (bytes <= largest_shared_block) {
            Header*& reusable = arena->free_blocks[round_up(bytes) / step];
            header->arena = reinterpret_cast<Arena*>(reusable);
            reusable = header;
        }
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

void release_spare_storage() { spare_chunks().release_all(); }

namespace {

Arena* arena_of(const void* block) noexcept { return (static_cast<const Header*>(block) - 1)->arena; }

} // namespace

void ArenaScope::seal(const void* root_block) noexcept
{
    if (!m_arena || !root_block || arena_of(root_block) != m_arena)
        return;
    m_arena->sealed.store(root_block, std::memory_order_relaxed);
    m_arena->sealed_blocks = m_arena->reading_balance;
}

void unseal_tree(const void* root_block) noexcept
{
    Arena* arena = arena_of(root_block);
    if (arena && arena->sealed.load(std::memory_order_relaxed) == root_block)
        arena->sealed.store(nullptr, std::memory_order_relaxed);
}

bool release_sealed_tree(const void* root_block) noexcept
{
    Arena* arena = arena_of(root_block);
    if (!arena || arena->sealed.load(std::memory_order_relaxed) != root_block)
        return false;
    arena->sealed.store(nullptr, std::memory_order_relaxed);
    release(arena, arena->sealed_blocks);
    return true;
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

// An inner scope keeps using the outer scope's arena.
ArenaScope::ArenaScope() : m_arena(current_arena ? nullptr : new_arena())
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
