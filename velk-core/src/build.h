// In-place construction for the reader: values are written straight into the member or item
// they belong to, instead of being made apart and moved there.
#pragma once

#include "velk/velk.h"

#include <new>
#include <utility>

namespace velk::detail {

struct Build {
    // The member under key, appended as Null when absent; the flag tells whether it is new.
    static std::pair<Value*, bool> member(Object& object, std::string_view key) { return object.member(key); }
    static std::size_t capacity(const Object& object) noexcept { return object.m_entries.capacity(); }
    // Object::find without its write access (which would look for a sealed root, of which a
    // read has none).
    static Value* find(Object& object, std::string_view key)
    {
        return const_cast<Value*>(std::as_const(object).find(key));
    }

    // These fill a Null value.
    static void string(Value& target, std::string_view text)
    {
        target.set_text(text);
    }
    static void integer(Value& target, std::int64_t number) noexcept
    {
        target.m_int = number;
        target.m_kind = Kind::Int;
    }
    static void real(Value& target, double number) noexcept
    {
        target.m_float = number;
        target.m_kind = Kind::Float;
    }
    static void boolean(Value& target, bool flag) noexcept
    {
        target.m_bool = flag;
        target.m_kind = Kind::Bool;
    }
    static Array& array(Value& target) noexcept
    {
        new (&target.m_array) Array();
        target.m_kind = Kind::Array;
        return target.m_array;
    }
    static Object& object(Value& target) noexcept
    {
        new (&target.m_object) Object();
        target.m_kind = Kind::Object;
        return target.m_object;
    }
    // What tells a root apart (see detail::unseal_tree).
    static const void* root_block(const Object& root) noexcept { return root.m_entries.data(); }
    // Makes a value Null, freeing what it held.
    static void clear(Value& target) noexcept { target.release(); }
};

// parse_scalar, written into a Null value.
void read_scalar(Value& target, std::string_view text);

} // namespace velk::detail
