// The arena that the containers of one read take their storage from.
#pragma once

namespace velk::detail {

struct Arena;

// While a scope lives, array and object storage made on its thread comes from one new arena
// (scopes inside it share that arena).
// Leaving the scope hands the arena over to the containers: the last one freed frees it.
class ArenaScope {
public:
    ArenaScope();
    ~ArenaScope();
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;

    // Seals the root of the read (see unseal_tree), when every live block of the arena is in
    // its tree; an inner scope, which shares its arena, leaves it alone.
    void seal(const void* root_block) noexcept;

private:
    Arena* m_arena;
};

// While a batch lives, blocks freed on its thread give their arena references back together
// when it ends (batches inside it join it).
class ReleaseBatch {
public:
    ReleaseBatch();
    ~ReleaseBatch();
    ReleaseBatch(const ReleaseBatch&) = delete;
    ReleaseBatch& operator=(const ReleaseBatch&) = delete;

private:
    bool m_outer;
};

} // namespace velk::detail
