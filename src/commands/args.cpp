/*
 * The checks behind argument reading: which keys a command may read, and how a failure is worded.
 */
#include "commands/args.h"

#include <algorithm>
#include <stdexcept>

namespace vendelo {

// Replacing a non-object with an empty one makes its keys count as missing, so later lookups need
// no type check.
Args::Args(std::string command, Json object, std::vector<std::string> declared)
    : m_command(std::move(command)), m_object(object.is_object() ? std::move(object) : Json::object()), m_declared(std::move(declared))
{
}

const Json* Args::declared_member(std::string_view key) const
{
    // An undeclared key is a mistake in the handler, not in the caller's input, so it throws
    // instead of returning an Error.
    if (std::find(m_declared.begin(), m_declared.end(), key) == m_declared.end())
        throw std::logic_error("command " + m_command + " reads undeclared argument key " + std::string(key));
    return json_member(m_object, key);
}

Result<std::string> Args::path(std::string_view key) const
{
    auto read = TRY(text(key));
    // The text is read first, so a missing key or wrong type is reported before the path check.
    if (auto checked = check_path_json(Json(read)); !checked.ok())
        return invalid(key, checked.error().message());
    return read;
}

Error Args::invalid(std::string_view key, const std::string& message) const
{
    return Error("invalid args `" + std::string(key) + "` for command `" + m_command + "`: " + message);
}

} // namespace vendelo
