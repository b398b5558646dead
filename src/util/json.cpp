/*
 * Parses JSON through the library's event interface into a tree that keeps repeated keys, and
 * offers a lookup and a copy that settle repeats in favour of the last. Opening events push a
 * container on a stack and closing events pop it; put hands a finished value to the container on
 * top, or makes it the root when none is open. A handler that returns false stops the parse.
 */
#include "util/json.h"

#include <string>
#include <utility>
#include <vector>

namespace vendelo {

namespace {

using Members = std::vector<std::pair<const std::string, Json>>;

// Builds values bottom-up on a stack, so no pointer into a growing container is held.
class KeepDuplicatesSax {
public:
    Json root;
    std::string error;
    bool too_deep = false;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return put(Json(value)); }
    bool string(std::string& value) { return put(Json(std::move(value))); }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t)
    {
        // Checked before the push, so 512 open containers are accepted and the 513th is refused.
        if (!room_for_one_more())
            return false;
        m_stack.emplace_back(Json::object());
        return true;
    }
    bool key(std::string& key)
    {
        // The key waits until its value is complete. In {"a":{"b":1}} both "a" and "b" are waiting
        // when 1 arrives; 1 takes "b", and the closed inner object then takes "a".
        m_keys.push_back(std::move(key));
        return true;
    }
    bool end_object() { return finish_container(); }
    bool start_array(std::size_t)
    {
        if (!room_for_one_more())
            return false;
        m_stack.emplace_back(Json::array());
        return true;
    }
    bool end_array() { return finish_container(); }
    bool parse_error(std::size_t, const std::string& last_token, const nlohmann::detail::exception& exception)
    {
        // The reader quotes the text it last read, which may be a password or a token: keep
        // only where and why it stopped.
        error = exception.what();
        // This must match the library's wording exactly, or find misses it and the quoted text
        // stays in the message. Check it whenever the library is upgraded.
        const std::string quoted = "; last read: '" + last_token + "'";
        if (auto at = error.find(quoted); at != std::string::npos)
            error.erase(at, quoted.size());
        return false;
    }

private:
    // Copying, comparing and printing a value recurse by its depth, so the depth is bounded here,
    // where building it does not.
    bool room_for_one_more()
    {
        if (m_stack.size() < json_depth_limit)
            return true;
        too_deep = true;
        error = "JSON nested deeper than " + std::to_string(json_depth_limit) + " levels";
        return false;
    }

    bool finish_container()
    {
        // Moved out before the pop destroys the slot; after the pop, put sees the parent on top.
        Json done = std::move(m_stack.back());
        m_stack.pop_back();
        return put(std::move(done));
    }

    bool put(Json value)
    {
        if (m_stack.empty()) {
            root = std::move(value);
            return true;
        }
        Json& top = m_stack.back();
        if (top.is_array()) {
            top.get_ref<Json::array_t&>().push_back(std::move(value));
        } else {
            // ordered_map is a vector of pairs; appending through the vector keeps a repeated key.
            auto& members = static_cast<Members&>(top.get_ref<Json::object_t&>());
            members.emplace_back(std::move(m_keys.back()), std::move(value));
            m_keys.pop_back();
        }
        return true;
    }

    // The containers still open, outermost first.
    std::vector<Json> m_stack;
    // One key for each open object member whose value is not finished; the last belongs to the
    // innermost.
    std::vector<std::string> m_keys;
};

} // namespace

Result<Json> parse_json_keeping_duplicates(std::string_view text)
{
    KeepDuplicatesSax sax;
    // The final true makes the parse strict: anything but whitespace after the first value is an
    // error.
    bool ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true);
    if (!ok)
        return Error(sax.error.empty() ? std::string("invalid JSON") : sax.error, sax.too_deep ? ErrorKind::too_deep : ErrorKind::other);
    return std::move(sax.root);
}

const Json* json_member(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const Json* found = nullptr;
    for (const auto& [name, value] : object.items()) {
        // No break here, because a later member of the same name must win. The pointer leads into
        // `object` and lasts only while that stays alive and unchanged.
        if (name == key)
            found = &value;
    }
    return found;
}

Json json_without_duplicates(const Json& value)
{
    if (value.is_array()) {
        Json copy = Json::array();
        for (const auto& element : value)
            copy.push_back(json_without_duplicates(element));
        return copy;
    }
    if (!value.is_object())
        return value;
    Json copy = Json::object();
    // Assigning through the key overwrites the earlier value but keeps its position:
    // {"a":1,"b":2,"a":3} becomes {"a":3,"b":2}.
    for (auto it = value.begin(); it != value.end(); ++it)
        copy[it.key()] = json_without_duplicates(it.value());
    return copy;
}

} // namespace vendelo
