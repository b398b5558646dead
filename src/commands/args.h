// The arguments of one command request, read by key with the bridge's error texts:
// "invalid args `KEY` for command `CMD`: MESSAGE", where a missing key gives the message
// "command CMD missing required key KEY". Handlers read their parameters in table
// order with TRY, so the first failing parameter is the one reported.
#pragma once

#include "util/json.h"
#include "util/json_read.h"
#include "util/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendelo {

class Args {
public:
    // Arguments that are not a JSON object count as an empty object. `declared` are the
    // keys the command's table row lists; reading another one throws std::logic_error.
    Args(std::string command, Json object, std::vector<std::string> declared);

    const std::string& command() const { return m_command; }
    const Json& json() const { return m_object; }

    // A required parameter of any readable kind (records included).
    template<typename T>
    Result<T> required(std::string_view key) const
    {
        const Json* value = declared_member(key);
        if (!value)
            return invalid(key, "command " + m_command + " missing required key " + std::string(key));
        auto read = JsonRead<T>::read(*value);
        if (!read.ok())
            return invalid(key, read.error().message());
        return read.release_value();
    }

    // Absent or null is none.
    template<typename T>
    Result<std::optional<T>> optional(std::string_view key) const
    {
        const Json* value = declared_member(key);
        if (!value || value->is_null())
            return std::optional<T>();
        auto read = JsonRead<T>::read(*value);
        if (!read.ok())
            return invalid(key, read.error().message());
        return std::optional<T>(read.release_value());
    }

    Result<std::string> text(std::string_view key) const { return required<std::string>(key); }
    Result<std::optional<std::string>> optional_text(std::string_view key) const { return optional<std::string>(key); }
    // Texts that name a file or folder: a NUL in one is refused (check_path_json).
    Result<std::string> path(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const { return required<bool>(key); }
    template<typename T>
    Result<T> record(std::string_view key) const { return required<T>(key); }

    // The bridge's error for parameter `key` with the reader's `message`.
    Error invalid(std::string_view key, const std::string& message) const;

private:
    const Json* declared_member(std::string_view key) const;

    std::string m_command;
    Json m_object;
    std::vector<std::string> m_declared;
};

} // namespace vendelo
