// Value and Object: the tree the reader builds.
#include "arena.h"
#include "velk/velk.h"

#include <cstring>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace velk {

namespace {

// The accessors pass the kind with its article, giving messages such as "velk::Value is not an
// Int".
[[noreturn]] void wrong_kind(const char* wanted)
{
    throw std::logic_error(std::string("velk::Value is not ") + wanted);
}

// Keys can come from downloaded files, so the hash is keyed per process to keep
// crafted collisions from turning lookups quadratic.
std::uint64_t process_hash_key()
{
    // Set once, on first use, and fixed from then on. It has to be: indexes store hashes, and
    // copying or growing one reuses them, so a changed key would make existing members impossible
    // to find.
    static const std::uint64_t key = [] {
        std::uint64_t seed = static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        seed ^= reinterpret_cast<std::uintptr_t>(&seed);
        return seed | 1;
    }();
    return key;
}

// Folds the high half of the 128-bit product into the low half, so that high input bits also reach
// the low bits of the result.
inline std::uint64_t mix(std::uint64_t a, std::uint64_t b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

std::uint64_t hash_key(std::string_view key)
{
    constexpr std::uint64_t k1 = 0x9e3779b97f4a7c15ull;
    constexpr std::uint64_t k2 = 0xd6e8feb86659fd93ull;
    const std::uint64_t seed = process_hash_key();
    // The length goes into the start value because the tail is padded with zeros: "a" and "a"
    // followed by a zero byte load the same tail word and differ only here.
    std::uint64_t h = seed ^ (key.size() * k1);
    const char* p = key.data();
    std::size_t n = key.size();
    while (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = mix(h ^ word, k2);
        p += 8;
        n -= 8;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    return mix(h ^ tail, k1 ^ seed);
}

// Up to this many members, find compares the keys one after another without an index; member
// builds the index when the ninth is added.
constexpr std::size_t linear_limit = 8;

// A zeroed table of slots, with their number in element 0. It is container storage like the
// members, so a read takes it from its arena.
std::uint64_t* new_index(std::size_t slots)
{
    // One extra word holds the slot count. The count must be a power of two, as lookups use count
    // - 1 as a mask, and a zero slot means empty, hence the memset.
    const std::size_t bytes = (slots + 1) * sizeof(std::uint64_t);
    auto* index = static_cast<std::uint64_t*>(detail::allocate_storage(bytes));
    std::memset(index, 0, bytes);
    index[0] = slots;
    return index;
}

} // namespace

// ---- Value ----

void Value::set_text(std::string_view text)
{
    // m_text_size tells the two layouts apart: it holds either the length of an inline text or the
    // marker long_text. Old contents are not freed here, so the value must own nothing on entry.
    // The kind is set last, after the allocation that may fail.
    if (text.size() <= short_text_bytes) {
        if (!text.empty())
            std::memcpy(m_short, text.data(), text.size());
        m_text_size = static_cast<std::uint8_t>(text.size());
    } else {
        m_long.data = static_cast<char*>(detail::allocate_storage(text.size()));
        std::memcpy(m_long.data, text.data(), text.size());
        m_long.size = text.size();
        m_text_size = long_text;
    }
    m_kind = Kind::String;
}

// The kind stays Null until the payload is built, and containers are constructed in place because
// the storage holds no live object yet. The String case returns early, as set_text sets the kind
// itself.
Value::Value(const Value& other) : m_kind(Kind::Null)
{
    switch (other.m_kind) {
    case Kind::String: set_text(other.text()); return;
    case Kind::Int: m_int = other.m_int; break;
    case Kind::Float: m_float = other.m_float; break;
    case Kind::Bool: m_bool = other.m_bool; break;
    case Kind::Null: break;
    case Kind::Array: new (&m_array) Array(other.m_array); break;
    case Kind::Object: new (&m_object) Object(other.m_object); break;
    }
    m_kind = other.m_kind;
}

Value& Value::operator=(const Value& other)
{
    if (this != &other) {
        // Copying comes first, so a failed copy leaves this value unchanged, and a source inside
        // this value is read before it is freed.
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this != &other) {
        // The new value may live inside the old one: take it out before freeing.
        Value taken;
        // In v = std::move(v.as_array()[0]), releasing v first would free the very element being
        // assigned.
        taken.steal(other);
        release();
        steal(taken);
    }
    return *this;
}

// Frees a container without recursing: a walk with its own stack frees every container after
// the containers inside it, so the depth of a tree costs no call stack and nothing is moved.
// The walk only reads the tree: each element is destroyed as the walk passes it and each block
// is given back as it is, never marking what is about to be freed, as writing to a large tree
// while freeing it would cost it a second trip through memory.
void Value::release_container() noexcept
{
    // When the sealed tree is given back as a whole, no walk is needed and only the kind has to
    // change.
    if (m_kind == Kind::Object && m_object.release_sealed()) {
        m_kind = Kind::Null;
        return;
    }
    struct Frame {
        Value* value;
        std::size_t next; // the first child not yet looked at
    };
    // Trees a read builds are at most a few hundred levels deep; deeper ones spill to the heap.
    constexpr std::size_t inline_depth = 64;
    Frame inline_frames[inline_depth];
    std::vector<Frame> spilled;
    std::size_t depth = 0;
    // Levels 1 to 64 use the inline frames and level 65 onwards the vector, so spilled holds
    // exactly depth - 64 frames once depth passes 64. The pop below relies on this.
    auto push = [&](Value* v) {
        if (depth < inline_depth)
            inline_frames[depth] = { v, 0 };
        else
            spilled.push_back({ v, 0 });
        ++depth;
    };
    auto is_container = [](const Value& v) { return v.m_kind == Kind::Array || v.m_kind == Kind::Object; };
    // Destroys a child that holds no container; true for a container, which is left alone.
    auto destroy_scalar = [&](Value& v) {
        if (is_container(v))
            return true;
        // Of the non-containers, only a long text owns storage, and it is given back with the size
        // it was allocated with.
        if (v.m_kind == Kind::String && v.m_text_size == long_text)
            detail::free_storage(v.m_long.data, v.m_long.size);
        return false;
    };
    detail::ReleaseBatch batch;
    try {
        push(this);
        while (depth > 0) {
            // Fetched anew on each pass, since a push may reallocate spilled and leave an older
            // reference dangling.
            Frame& frame = depth <= inline_depth ? inline_frames[depth - 1] : spilled.back();
            Value& v = *frame.value;
            Value* found = nullptr;
            if (v.m_kind == Kind::Array) {
                Value* items = v.m_array.data();
                // The increment still runs after a container is found, so the frame resumes behind
                // it: with a container at position 2, next is already 3 when the walk comes back.
                for (const std::size_t n = v.m_array.size(); frame.next < n && !found; ++frame.next) {
                    if (destroy_scalar(items[frame.next]))
                        found = &items[frame.next];
                }
            } else {
                Object::Entry* entries = v.m_object.m_entries.data();
                for (const std::size_t n = v.m_object.m_entries.size(); frame.next < n && !found; ++frame.next) {
                    // The key goes now even if its value is a container. The frame never returns
                    // to this entry, and the value's own frame frees the rest.
                    entries[frame.next].first.~Key();
                    if (destroy_scalar(entries[frame.next].second))
                        found = &entries[frame.next].second;
                }
            }
            if (found) {
                push(found);
                continue;
            }
            // Every child is gone: give the blocks back without destroying the children again.
            if (v.m_kind == Kind::Array) {
                // The pointer is null for a container that never allocated. The size is the
                // capacity, not the element count, because the whole block goes back.
                if (Value* items = v.m_array.data())
                    detail::free_storage(items, v.m_array.capacity() * sizeof(Value));
            } else {
                Object& object = v.m_object;
                if (Object::Entry* entries = object.m_entries.data())
                    detail::free_storage(entries, object.m_entries.capacity() * sizeof(Object::Entry));
                if (std::uint64_t* index = object.m_index.get())
                    Object::FreeIndex()(index);
            }
            // Tested before depth drops: at depth 65 the finished frame is the only one in
            // spilled.
            if (depth > inline_depth)
                spilled.pop_back();
            --depth;
        }
    } catch (...) {
        // Only the spilled frames can throw (out of memory); nothing sensible is left to do.
        std::terminate();
    }
    // The container still holds pointers to freed blocks. Being Null keeps a later release or
    // assignment from using them.
    m_kind = Kind::Null;
}

// The view points into this Value, for short texts into its own bytes, so it must not outlive the
// Value or a change to it.
std::string_view Value::as_string() const
{
    if (!is_string()) wrong_kind("a String");
    return text();
}
std::int64_t Value::as_int() const
{
    if (!is_int()) wrong_kind("an Int");
    return m_int;
}
// Kinds are not converted: a Value holding the Int 3 throws here, while if_number returns 3.0 for
// it.
double Value::as_float() const
{
    if (!is_float()) wrong_kind("a Float");
    return m_float;
}
bool Value::as_bool() const
{
    if (!is_bool()) wrong_kind("a Bool");
    return m_bool;
}
const Array& Value::as_array() const
{
    if (!is_array()) wrong_kind("an Array");
    return m_array;
}
const Object& Value::as_object() const
{
    if (!is_object()) wrong_kind("an Object");
    return m_object;
}
Array& Value::as_array()
{
    if (!is_array()) wrong_kind("an Array");
    return m_array;
}
Object& Value::as_object()
{
    if (!is_object()) wrong_kind("an Object");
    return m_object;
}

std::optional<double> Value::if_number() const
{
    // Beyond 2^53 the conversion can round: 9007199254740993 becomes 9007199254740992.
    if (m_kind == Kind::Int)
        return static_cast<double>(m_int);
    if (m_kind == Kind::Float)
        return m_float;
    return std::nullopt;
}

// Unlike as_object, this does not throw on another kind, so a missing key and a non-object both
// give nullptr.
const Value* Value::find(std::string_view key) const
{
    return m_kind == Kind::Object ? m_object.find(key) : nullptr;
}

Value* Value::find(std::string_view key)
{
    return m_kind == Kind::Object ? m_object.find(key) : nullptr;
}

bool operator==(const Value& a, const Value& b)
{
    // Kinds must match before contents count, so the Int 1 and the Float 1.0 are unequal. Floats
    // compare as IEEE numbers, so a tree holding a NaN does not equal its own copy.
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case Kind::String: return a.text() == b.text();
    case Kind::Int: return a.m_int == b.m_int;
    case Kind::Float: return a.m_float == b.m_float;
    case Kind::Bool: return a.m_bool == b.m_bool;
    case Kind::Null: return true;
    case Kind::Array: return a.m_array == b.m_array;
    case Kind::Object: return a.m_object == b.m_object;
    }
    return false;
}

// ---- Object ----

Object::Object(const Object& other) : m_entries(other.m_entries)
{
    // Slots hold entry numbers and hashes, not pointers, so the table stays valid for the copied
    // entries, which keep their order. Copying it saves hashing the keys again.
    if (other.m_index) {
        const std::size_t slots = other.m_index[0];
        m_index.reset(new_index(slots));
        std::memcpy(m_index.get(), other.m_index.get(), (slots + 1) * sizeof(std::uint64_t));
    }
}

// If the tree was sealed, the members are empty afterwards and their destructors free nothing;
// otherwise they free the entries and the index as usual.
Object::~Object() { (void)release_sealed(); }

bool Object::release_sealed() noexcept
{
    if (!m_entries.data() || !detail::release_sealed_tree(m_entries.data()))
        return false;
    // The storage has already gone back with the tree, so both members drop their pointers without
    // freeing; otherwise it would be freed twice.
    m_entries.forget();
    (void)m_index.release();
    return true;
}

Object& Object::operator=(Object&& other) noexcept
{
    if (this != &other) {
        // The new members may live inside the old ones: take those out before freeing.
        Object old(std::move(*this));
        // The former contents now sit in old and are freed at the end of this block, after both
        // members have been taken over.
        m_entries = std::move(other.m_entries);
        m_index = std::move(other.m_index);
    }
    return *this;
}

Object& Object::operator=(const Object& other)
{
    if (this != &other) {
        Object copy(other);
        *this = std::move(copy);
    }
    return *this;
}

namespace {

inline std::uint32_t hash32(std::string_view key) { return static_cast<std::uint32_t>(hash_key(key) >> 32); }

} // namespace

// Returns the slot holding the key or, if it is absent, the empty slot where it belongs. Requires
// an index. The probing ends because the table is kept at most half full, so an empty slot exists.
std::size_t Object::slot_of(std::string_view key, std::uint32_t hash) const
{
    const std::uint64_t* slots = m_index.get() + 1;
    const std::size_t mask = m_index[0] - 1;
    std::size_t slot = hash & mask;
    while (true) {
        const std::uint64_t content = slots[slot];
        // A slot packs the hash in its upper 32 bits and the entry number plus one in its lower
        // 32. Comparing hashes first avoids touching the entry for most other keys.
        const auto at = static_cast<std::uint32_t>(content);
        if (at == 0)
            return slot;
        if (static_cast<std::uint32_t>(content >> 32) == hash) {
            const std::string_view candidate = m_entries[at - 1].first;
            if (candidate.size() == key.size() && std::memcmp(candidate.data(), key.data(), key.size()) == 0)
                return slot;
        }
        // The mask wraps the search round: with 16 slots it goes from 15 to 0.
        slot = (slot + 1) & mask;
    }
}

// Does not compare keys, so the caller must know that the key is not in the table and that a slot
// is free.
void Object::index_insert(std::uint32_t entry, std::uint32_t hash)
{
    std::uint64_t* slots = m_index.get() + 1;
    const std::size_t mask = m_index[0] - 1;
    std::size_t slot = hash & mask;
    while (slots[slot] != 0)
        slot = (slot + 1) & mask;
    // The plus one keeps entry 0 with hash 0 from looking like an empty slot.
    slots[slot] = (static_cast<std::uint64_t>(hash) << 32) | (entry + 1);
}

void Object::rebuild_index()
{
    if (m_entries.size() <= linear_limit) {
        m_index.reset();
        return;
    }
    std::size_t capacity = 16;
    // Keeps the load at half or less: 9 members need 18 slots, so the 16 become 32.
    while (capacity < m_entries.size() * 2)
        capacity *= 2;
    m_index.reset(new_index(capacity));
    for (std::uint32_t i = 0; i < m_entries.size(); ++i)
        index_insert(i, hash32(m_entries[i].first));
}

// Doubles the table (or more, to hold `members` at half load), moving the slots with the
// hashes they keep (no key is hashed again).
void Object::grow_index(std::size_t members)
{
    const auto old = std::move(m_index);
    const std::size_t old_capacity = old[0];
    std::size_t capacity = old_capacity * 2;
    while (capacity < members * 2)
        capacity *= 2;
    m_index.reset(new_index(capacity));
    // Slots start at element 1. Their positions depend on the table size, so each is placed afresh
    // from its stored hash.
    for (std::size_t i = 1; i <= old_capacity; ++i) {
        if (old[i] != 0)
            index_insert(static_cast<std::uint32_t>(old[i]) - 1, static_cast<std::uint32_t>(old[i] >> 32));
    }
}

const Value* Object::find(std::string_view key) const
{
    if (!m_index) {
        for (const auto& entry : m_entries) {
            if (entry.first.size() == key.size() && std::memcmp(entry.first.data(), key.data(), key.size()) == 0)
                return &entry.second;
        }
        return nullptr;
    }
    // The extra 1 skips the count in element 0. An empty slot reads as 0, meaning the key is
    // absent.
    const auto at = static_cast<std::uint32_t>(m_index[1 + slot_of(key, hash32(key))]);
    return at == 0 ? nullptr : &m_entries[at - 1].second;
}

Value* Object::find(std::string_view key)
{
    // The caller may change the tree through the result, so the seal is removed before the pointer
    // is looked up.
    unseal();
    return const_cast<Value*>(static_cast<const Object*>(this)->find(key));
}

const Value& Object::at(std::string_view key) const
{
    const Value* value = find(key);
    if (!value)
        throw std::out_of_range("velk::Object has no key " + std::string(key));
    return *value;
}

// Finds the member or appends one with a default Value; the flag tells whether it was added. It
// does not unseal, so callers do that first. The pointer holds only until entries are added or
// removed, as they may move.
std::pair<Value*, bool> Object::member(std::string_view key)
{
    if (m_index) {
        const std::uint32_t hash = hash32(key);
        const std::size_t slot = slot_of(key, hash);
        const auto at = static_cast<std::uint32_t>(m_index[1 + slot]);
        if (at != 0)
            return { &m_entries[at - 1].second, false };
        m_entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple());
        const auto count = static_cast<std::uint32_t>(m_entries.size());
        // With 32 slots, the 16th member still fits and the 17th doubles the table to 64. The slot
        // found above then no longer applies, so the new entry is placed by a fresh search.
        if (count * 2ull > m_index[0]) {
            grow_index();
            index_insert(count - 1, hash);
        } else {
            m_index[1 + slot] = (static_cast<std::uint64_t>(hash) << 32) | count;
        }
        return { &m_entries.back().second, true };
    }
    // as_const picks the find that does not unseal.
    if (const Value* existing = std::as_const(*this).find(key))
        return { const_cast<Value*>(existing), false };
    if (m_entries.empty())
        m_entries.reserve(4);
    m_entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple());
    // The new entry is already in place, so the rebuild indexes it together with the others.
    if (m_entries.size() > linear_limit)
        rebuild_index();
    return { &m_entries.back().second, true };
}

// The value is a parameter of its own, so it stays intact when adding the member moves the
// entries, even if it was taken from this object.
std::pair<Value*, bool> Object::insert_or_assign(std::string_view key, Value value)
{
    unseal();
    auto [slot, inserted] = member(key);
    if (inserted)
        slot->steal(value);
    else
        *slot = std::move(value);
    return { slot, inserted };
}

Value& Object::set(std::string_view key, Value value)
{
    unseal();
    return *insert_or_assign(key, std::move(value)).first;
}

Value& Object::operator[](std::string_view key)
{
    unseal();
    if (Value* existing = find(key))
        return *existing;
    // A missing key is added with a default Value, so even reading through this operator can
    // change the object; find and at do not add.
    return set(key, Value());
}

bool Object::erase(std::string_view key)
{
    unseal();
    const Value* value = find(key);
    if (!value)
        return false;
    std::size_t position = 0;
    while (&m_entries[position].second != value)
        ++position;
    // The last entry fills the gap, so order is not kept: erasing b from a, b, c, d leaves a, d,
    // c. The check avoids moving the last entry onto itself.
    if (position + 1 != m_entries.size())
        m_entries[position] = std::move(m_entries.back());
    m_entries.pop_back();
    // Entry numbers have changed, so the index is rebuilt, which hashes every key again on each
    // erase. Back at 8 members it is dropped.
    rebuild_index();
    return true;
}

void Object::reserve(std::size_t count)
{
    unseal();
    m_entries.reserve(count);
    // Only an existing index grows: reserving 100 with 32 slots gives 256. A small object gets its
    // index later, from member.
    if (m_index && count * 2 > m_index[0])
        grow_index(count);
}

void Object::clear()
{
    unseal();
    m_entries.clear();
    // The old slots would otherwise point at entries that no longer exist.
    m_index.reset();
}

bool operator==(const Object& a, const Object& b)
{
    // Equal sizes and unique keys make one direction enough: if each key of a is in b with an
    // equal value, b has no others. Order does not matter.
    if (a.size() != b.size())
        return false;
    for (const auto& entry : a.m_entries) {
        const Value* other = b.find(entry.first);
        if (!other || !(*other == entry.second))
            return false;
    }
    return true;
}

} // namespace velk
