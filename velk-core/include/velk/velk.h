// The velk reader: Vendelo's indentation-based text format, read into a tree of values.
//
// Reading never fails: lines that do not fit the grammar are skipped and the size limits cut the
// input silently (a ReadReport says whether one did). Callers normally use velk::parse and pick
// keys out of the returned map. Object iteration order is unspecified; never rely on it.
//
// Threads: a read shares nothing with other reads except the calling thread's random generator
// (used only by "random" type annotations) and a locked pool of spare memory, so reads may run
// on any number of threads at once, and a tree may be freed on any thread.
//
// Memory: the arrays, objects and long texts of a read share blocks that are freed with the last
// of them; the process then keeps them (up to 96 MiB) for later reads. A tree that has only been
// read since parse returned it (no write access to its root: hold it const) is freed at once.
#pragma once

#include <algorithm>
#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velk {

namespace detail {

// Storage of array items and object members. During a read it comes from an arena that lives
// until the last container using it is freed, wherever that container went; otherwise from the
// heap. A block may be freed on any thread.
void* allocate_storage(std::size_t bytes);
void free_storage(void* block, std::size_t bytes) noexcept;
// Arena memory is kept after the last tree using it is freed, for later reads to reuse; this
// hands it back to the heap (to measure a read's whole footprint, say).
void release_spare_storage();

// The root of a finished read, while nothing has been changed or taken from it, stands for
// every block of its arena (it is sealed), so freeing it hands the arena back at once instead
// of walking the tree. A root is told by its members' block; any write access to it ends this.
void unseal_tree(const void* root_block) noexcept;
// True when the root was still sealed and its whole arena has been given back.
bool release_sealed_tree(const void* root_block) noexcept;

template<typename T>
struct StorageAllocator {
    using value_type = T;
    StorageAllocator() noexcept = default;
    template<typename U>
    StorageAllocator(const StorageAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) { return static_cast<T*>(allocate_storage(count * sizeof(T))); }
    void deallocate(T* block, std::size_t count) noexcept { free_storage(block, count * sizeof(T)); }
    friend bool operator==(StorageAllocator, StorageAllocator) noexcept { return true; }
};

// The reader's access to the tree: it builds values in place instead of moving them in.
struct Build;

// A vector of container storage in 16 bytes (sizes to 2^32), so that a Value holding an Object
// stays small: a large tree is mostly values and members, and its size is its speed.
template<typename T>
class CompactVector {
public:
    CompactVector() noexcept = default;
    CompactVector(const CompactVector& other) : CompactVector()
    {
        reserve(other.m_size);
        for (const T& item : other)
            new (m_data + m_size++) T(item);
    }
    CompactVector(CompactVector&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
          m_capacity(std::exchange(other.m_capacity, 0))
    {
    }
    CompactVector& operator=(CompactVector other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        return *this;
    }
    ~CompactVector()
    {
        clear();
        free_storage(m_data, m_capacity * sizeof(T));
    }

    T* data() noexcept { return m_data; }
    const T* data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }
    std::size_t capacity() const noexcept { return m_capacity; }
    bool empty() const noexcept { return m_size == 0; }
    T* begin() noexcept { return m_data; }
    T* end() noexcept { return m_data + m_size; }
    const T* begin() const noexcept { return m_data; }
    const T* end() const noexcept { return m_data + m_size; }
    T& operator[](std::size_t i) noexcept { return m_data[i]; }
    const T& operator[](std::size_t i) const noexcept { return m_data[i]; }
    T& back() noexcept { return m_data[m_size - 1]; }

    void reserve(std::size_t count)
    {
        if (count > m_capacity)
            move_to(allocate(count), count);
    }
    template<typename... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_size < m_capacity)
            return *new (m_data + m_size++) T(std::forward<Args>(args)...);
        // The new item is made before the old ones move: its arguments may point into them.
        const std::size_t capacity = m_capacity < 4 ? 4 : std::size_t(m_capacity) * 2;
        T* grown = allocate(capacity);
        new (grown + m_size) T(std::forward<Args>(args)...);
        move_to(grown, capacity);
        return m_data[m_size++];
    }
    void pop_back() noexcept { m_data[--m_size].~T(); }
    // Drops the items without destroying them: their storage went with its arena.
    void forget() noexcept
    {
        m_data = nullptr;
        m_size = m_capacity = 0;
    }
    // Keeps the storage, as a std::vector does.
    void clear() noexcept
    {
        for (std::uint32_t i = 0; i < m_size; ++i)
            m_data[i].~T();
        m_size = 0;
    }

private:
    static T* allocate(std::size_t count)
    {
        if (count > 0xFFFFFFFFu)
            throw std::length_error("velk container too large");
        return static_cast<T*>(allocate_storage(count * sizeof(T)));
    }
    void move_to(T* grown, std::size_t capacity) noexcept
    {
        for (std::uint32_t i = 0; i < m_size; ++i) {
            new (grown + i) T(std::move(m_data[i]));
            m_data[i].~T();
        }
        free_storage(m_data, m_capacity * sizeof(T));
        m_data = grown;
        m_capacity = static_cast<std::uint32_t>(capacity);
    }

    T* m_data = nullptr;
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 0;
};

} // namespace detail

class Value;
using Array = std::vector<Value, detail::StorageAllocator<Value>>;

// The key of an object member: a text of up to 15 bytes held in place, a longer one in storage
// (the read's arena during a read). It reads as a std::string_view.
class alignas(8) Key {
public:
    explicit Key(std::string_view text)
    {
        if (text.size() <= last) {
            if (!text.empty())
                std::memcpy(m_bytes, text.data(), text.size());
            m_bytes[last] = static_cast<char>(text.size());
            return;
        }
        if (text.size() > 0xFFFFFFFFu)
            throw std::length_error("velk key too long");
        char* data = static_cast<char*>(detail::allocate_storage(text.size()));
        std::memcpy(data, text.data(), text.size());
        const auto size = static_cast<std::uint32_t>(text.size());
        std::memcpy(m_bytes, &data, sizeof data);
        std::memcpy(m_bytes + sizeof data, &size, sizeof size);
        m_bytes[last] = long_key;
    }
    Key(const Key& other) : Key(other.view()) {}
    Key(Key&& other) noexcept
    {
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.m_bytes[last] = 0;
    }
    Key& operator=(Key other) noexcept
    {
        std::swap(m_bytes, other.m_bytes);
        return *this;
    }
    ~Key()
    {
        if (m_bytes[last] == long_key)
            detail::free_storage(long_data(), long_size());
    }

    std::string_view view() const noexcept
    {
        return m_bytes[last] == long_key ? std::string_view(long_data(), long_size())
                                         : std::string_view(m_bytes, static_cast<std::size_t>(m_bytes[last]));
    }
    operator std::string_view() const noexcept { return view(); }
    std::size_t size() const noexcept { return view().size(); }
    const char* data() const noexcept { return view().data(); }

    friend bool operator==(const Key& a, std::string_view b) noexcept { return a.view() == b; }
    friend auto operator<=>(const Key& a, std::string_view b) noexcept { return a.view() <=> b; }
    friend bool operator==(const Key& a, const Key& b) noexcept { return a.view() == b.view(); }
    friend auto operator<=>(const Key& a, const Key& b) noexcept { return a.view() <=> b.view(); }

private:
    static constexpr std::size_t last = 15;
    static constexpr char long_key = static_cast<char>(0x80);
    char* long_data() const noexcept
    {
        char* data;
        std::memcpy(&data, m_bytes, sizeof data);
        return data;
    }
    std::uint32_t long_size() const noexcept
    {
        std::uint32_t size;
        std::memcpy(&size, m_bytes + sizeof(char*), sizeof size);
        return size;
    }

    // A short text, then its size in the last byte; or where a long one is and its size, with
    // long_key in the last byte.
    char m_bytes[16];
};

enum class Kind : std::uint8_t { String,
    Int,
    Float,
    Bool,
    Null,
    Array,
    Object };

// Map from key text to Value with unique keys; lookups are hashed once the map is not small.
class Object {
public:
    using Entry = std::pair<Key, Value>;
    using Entries = detail::CompactVector<Entry>;
    using const_iterator = const Entry*;
    using iterator = Entry*;

    Object() noexcept = default;
    Object(const Object& other);
    Object(Object&& other) noexcept = default;
    Object& operator=(const Object& other);
    Object& operator=(Object&& other) noexcept;
    ~Object();

    std::size_t size() const;
    bool empty() const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    // The value under key; throws std::out_of_range when absent.
    const Value& at(std::string_view key) const;

    // Sets key to value, replacing (and freeing) any earlier value under it.
    Value& set(std::string_view key, Value value);
    // Like set; the flag tells whether the key was new (true) or an earlier value was replaced.
    std::pair<Value*, bool> insert_or_assign(std::string_view key, Value value);
    // The value under key, inserting Null when absent.
    Value& operator[](std::string_view key);
    bool erase(std::string_view key);
    void clear();
    // Makes room for count members in all, so that adding up to that many allocates nothing.
    void reserve(std::size_t count);

    // Iteration order is unspecified.
    const_iterator begin() const;
    const_iterator end() const;
    iterator begin();
    iterator end();

    friend bool operator==(const Object& a, const Object& b);

private:
    // Write access: the tree may change, so it no longer stands for its whole arena.
    void unseal() noexcept
    {
        if (m_entries.data())
            detail::unseal_tree(m_entries.data());
    }
    // Frees a sealed tree at once; false when it is not sealed (and nothing was done).
    bool release_sealed() noexcept;
    // The member under key, appended as Null when absent; the flag tells whether it is new.
    std::pair<Value*, bool> member(std::string_view key);
    std::size_t slot_of(std::string_view key, std::uint32_t hash) const;
    void rebuild_index();
    void grow_index(std::size_t members = 0);
    void index_insert(std::uint32_t entry, std::uint32_t hash);

    Entries m_entries;
    // Open-addressing table once the map grows past a few keys: each slot holds the entry's
    // position + 1 (0 = free) in its low half and the key's hash in its high half, so probes
    // rarely touch the keys; element 0 holds the number of slots.
    struct FreeIndex {
        void operator()(std::uint64_t* index) const noexcept
        {
            detail::free_storage(index, (index[0] + 1) * sizeof(std::uint64_t));
        }
    };
    std::unique_ptr<std::uint64_t[], FreeIndex> m_index;

    friend class Value;
    friend struct detail::Build;
};

// One node of the tree. A Value owns its children; destroying a deep tree does not recurse.
// Copying and comparing do recurse, one level per level of the tree; a read never builds a tree
// deeper than twice the open-container limit.
class Value {
public:
    Value() noexcept : m_kind(Kind::Null) {}
    Value(std::nullptr_t) noexcept : m_kind(Kind::Null) {}
    Value(const std::string& text) : Value(std::string_view(text)) {}
    Value(std::string_view text) : m_kind(Kind::Null) { set_text(text); }
    Value(const char* text) : Value(std::string_view(text)) {}
    Value(std::int64_t number) noexcept : m_kind(Kind::Int) { m_int = number; }
    Value(int number) noexcept : Value(static_cast<std::int64_t>(number)) {}
    Value(double number) noexcept : m_kind(Kind::Float) { m_float = number; }
    Value(bool flag) noexcept : m_kind(Kind::Bool) { m_bool = flag; }
    Value(Array items) noexcept : m_kind(Kind::Array) { new (&m_array) Array(std::move(items)); }
    Value(Object members) noexcept : m_kind(Kind::Object) { new (&m_object) Object(std::move(members)); }

    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value() { release(); }

    static Value make_array() { return Value(Array {}); }
    static Value make_object() { return Value(Object {}); }

    Kind kind() const { return m_kind; }
    bool is_string() const { return m_kind == Kind::String; }
    bool is_int() const { return m_kind == Kind::Int; }
    bool is_float() const { return m_kind == Kind::Float; }
    bool is_number() const { return m_kind == Kind::Int || m_kind == Kind::Float; }
    bool is_bool() const { return m_kind == Kind::Bool; }
    bool is_null() const { return m_kind == Kind::Null; }
    bool is_array() const { return m_kind == Kind::Array; }
    bool is_object() const { return m_kind == Kind::Object; }

    // Checked accessors: a wrong kind throws std::logic_error. A text stays valid while the
    // value holds it.
    std::string_view as_string() const;
    std::int64_t as_int() const;
    double as_float() const;
    bool as_bool() const;
    const Array& as_array() const;
    const Object& as_object() const;
    Array& as_array();
    Object& as_object();

    // Unchecked-kind helpers: nullptr / nullopt when the kind differs.
    std::optional<std::string_view> if_string() const { return m_kind == Kind::String ? std::optional(text()) : std::nullopt; }
    const Array* if_array() const { return m_kind == Kind::Array ? &m_array : nullptr; }
    const Object* if_object() const { return m_kind == Kind::Object ? &m_object : nullptr; }
    std::optional<std::int64_t> if_int() const { return m_kind == Kind::Int ? std::optional(m_int) : std::nullopt; }
    std::optional<bool> if_bool() const { return m_kind == Kind::Bool ? std::optional(m_bool) : std::nullopt; }
    // An Int or a Float as a double.
    std::optional<double> if_number() const;

    // The member under key when this is an Object holding it; nullptr otherwise.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);

    // Deep comparison; Int and Float are different kinds (1 != 1.0).
    friend bool operator==(const Value& a, const Value& b);

private:
    // Texts up to this long are kept in the value itself; longer ones in a storage block, which
    // during a read comes from its arena like the containers' storage.
    static constexpr std::size_t short_text_bytes = 24;
    static constexpr std::uint8_t long_text = 0xFF;
    struct LongText {
        char* data;
        std::size_t size;
    };

    std::string_view text() const
    {
        return m_text_size == long_text ? std::string_view(m_long.data, m_long.size) : std::string_view(m_short, m_text_size);
    }
    // Makes a Null value a String.
    void set_text(std::string_view text);
    void release() noexcept
    {
        if (m_kind == Kind::String) {
            if (m_text_size == long_text)
                detail::free_storage(m_long.data, m_long.size);
        } else if (m_kind == Kind::Array || m_kind == Kind::Object) {
            release_container();
        }
        m_kind = Kind::Null;
    }
    void release_container() noexcept;
    void steal(Value& other) noexcept;

    union {
        char m_short[short_text_bytes];
        LongText m_long;
        std::int64_t m_int;
        double m_float;
        bool m_bool;
        Array m_array;
        Object m_object;
    };
    Kind m_kind;
    // Of a String: the length of a short text, or long_text.
    std::uint8_t m_text_size = 0;

    friend class Object;
    friend struct detail::Build;
};

static_assert(sizeof(Value) == 32, "two values to a cache line");

// Moves are inline: a growing array or object moves every value it holds.
inline void Value::steal(Value& other) noexcept
{
    switch (other.m_kind) {
    case Kind::String:
        if (other.m_text_size == long_text)
            m_long = other.m_long;
        else
            std::memcpy(m_short, other.m_short, other.m_text_size);
        m_text_size = other.m_text_size;
        break;
    case Kind::Int: m_int = other.m_int; break;
    case Kind::Float: m_float = other.m_float; break;
    case Kind::Bool: m_bool = other.m_bool; break;
    case Kind::Null: break;
    case Kind::Array:
        new (&m_array) Array(std::move(other.m_array));
        other.m_array.~Array();
        break;
    case Kind::Object:
        new (&m_object) Object(std::move(other.m_object));
        other.m_object.~Object();
        break;
    }
    m_kind = other.m_kind;
    other.m_kind = Kind::Null;
}

inline Value::Value(Value&& other) noexcept : m_kind(Kind::Null) { steal(other); }

inline std::size_t Object::size() const { return m_entries.size(); }
inline bool Object::empty() const { return m_entries.empty(); }
inline Object::const_iterator Object::begin() const { return m_entries.begin(); }
inline Object::const_iterator Object::end() const { return m_entries.end(); }
inline Object::iterator Object::begin()
{
    unseal();
    return m_entries.begin();
}
inline Object::iterator Object::end()
{
    unseal();
    return m_entries.end();
}

struct Include {
    std::string path;
    std::string alias;
    friend bool operator==(const Include&, const Include&) = default;
};

struct Use {
    std::string name;
    std::string alias;
    friend bool operator==(const Use&, const Use&) = default;
};

struct Constraints {
    std::optional<double> min;
    std::optional<double> max;
    std::optional<std::string> type;
    std::optional<std::string> pattern;
    std::optional<std::vector<std::string>> enum_values;
    bool required = false;
    bool readonly = false;
    friend bool operator==(const Constraints&, const Constraints&) = default;
};

// What active mode records about one key line.
struct KeyMeta {
    std::optional<Constraints> constraints;
    std::vector<std::string> markers;
    // The weights of a "random" marker, or the source of an "inherit" marker.
    std::vector<std::string> args;
    std::optional<std::string> type_hint;
    friend bool operator==(const KeyMeta&, const KeyMeta&) = default;
};

// Parent path ("a.b", "" at the top) -> key -> what was recorded.
using Metadata = std::unordered_map<std::string, std::unordered_map<std::string, KeyMeta>>;

struct ParsedDocument {
    std::vector<Include> includes;
    std::vector<Use> uses;
    Value root = Value::make_object(); // always an Object
    Metadata metadata;                 // filled only while active
    bool active = false;
    bool lock = false;
    bool tool = false;
    bool schema = false;
    bool llm = false;
};

// Limits every read respects; a read may be given larger input limits (ReadOptions).
inline constexpr std::size_t max_input_bytes = 16u * 1024 * 1024;
inline constexpr std::size_t max_lines = 2'000'000;
inline constexpr std::size_t max_stack_entries = 128;
inline constexpr std::size_t max_array_items = 1'048'576;
inline constexpr std::size_t max_block_bytes = 1'048'576;
inline constexpr std::size_t max_includes = 4'096;
inline constexpr std::size_t max_markers = 512;
inline constexpr std::size_t max_enum_values = 4'096;

// The size limits of one read. The defaults are the limits above, right for texts from
// elsewhere; a program reading a file of its own that its writer lets grow larger raises them
// for that read.
struct ReadOptions {
    std::size_t max_input_bytes = velk::max_input_bytes;
    std::size_t max_lines = velk::max_lines;
};

// The first limit that left part of a text out of its tree, if any did.
enum class Cut : std::uint8_t {
    None,
    InputBytes, // the text went on past max_input_bytes
    Lines,      // past max_lines
    Depth,      // containers nested past max_stack_entries
    ArrayItems, // a list held more than max_array_items
    BlockBytes, // a block value held more than max_block_bytes
};

// What a read reports beside its tree: a text that a limit cut reads into less than it holds,
// silently, so a caller that writes the tree back needs to know.
struct ReadReport {
    Cut cut = Cut::None;
};

// The root's map of a text; never fails (an empty text gives an empty map).
Object parse(std::string_view text);
Object parse(std::string_view text, const ReadOptions& options, ReadReport* report = nullptr);

// The whole result of one read: root, directives and, in active mode, key metadata.
ParsedDocument parse_document(std::string_view text);
ParsedDocument parse_document(std::string_view text, const ReadOptions& options, ReadReport* report = nullptr);

// Automatic typing of a plain value text (quotes, true/false/null, Int, Float, else String).
Value parse_scalar(std::string_view text);

// Conversion of a value text by a "(type)" annotation; unknown annotations fall back to parse_scalar.
Value cast_typed_value(std::string_view text, std::string_view type_hint);

// Reading of the text between a key line's "[" and "]".
Constraints parse_constraints(std::string_view text);

// A value text without its inline comment (" //" or " #") and trailing white space.
std::string_view strip_inline_comment(std::string_view text);

// The calling thread's random generator (xorshift64), used by the "random" annotations.
// It seeds itself from the wall clock on the thread's first draw.
std::uint64_t next_thread_random();
// Seeds the calling thread's generator from the wall clock now.
void init_random_state();
// Test hook: seeds the calling thread's generator with a fixed state (0 means the fallback seed).
void seed_thread_random(std::uint64_t seed);
// The seed the wall clock at `now` gives: nanoseconds since 1970, or the fallback seed before 1970 or at 0.
std::uint64_t random_seed_for(std::chrono::system_clock::time_point now);
inline constexpr std::uint64_t fallback_random_seed = 0xCAFEDEADBEEF1234ull;

} // namespace velk
