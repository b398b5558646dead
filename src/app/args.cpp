/*
 * Pairs a command's name with its arguments so that errors can name both; arguments that are no
 * object become an empty one.
 */
#include "app/args.h"

namespace vendelo {

Args::Args(std::string command, Json object)
    : m_command(std::move(command))
    , m_object(object.is_object() ? std::move(object) : Json::object())
{
}

Error Args::invalid(std::string_view key, const std::string& message) const
{
    return Error("invalid args `" + std::string(key) + "` for command `" + m_command + "`: " + message);
}

} // namespace vendelo
