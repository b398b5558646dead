/*
 * Judges an address by its text alone, without resolving any name. An https address needs only
 * something after the scheme. An http one is cut down to its authority, whose host must be one of
 * three loopback spellings and whose port must be digits or empty; every other scheme is refused.
 */
#include "net/secure_origin.h"

#include "util/text.h"

namespace vendelo::net {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text::equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

bool is_port(std::string_view text)
{
    if (text.empty())
        return true;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool is_loopback_authority(std::string_view authority)
{
    // "user@host" could make a reader see one host while the request goes to another.
    if (authority.find('@') != std::string_view::npos)
        return false;
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        // The brackets stay part of the host, so "[::1]:8080" splits into "[::1]" and "8080" and
        // the colons inside are not taken for the port separator.
        host = authority.substr(0, close + 1);
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':'))
            return false;
        port = rest.empty() ? rest : rest.substr(1);
    } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (!is_port(port))
        return false;
    return host == "127.0.0.1" || host == "[::1]" || text::equals_ignoring_ascii_case(host, "localhost");
}

} // namespace

bool is_secure_origin(std::string_view url)
{
    if (starts_with_ignoring_case(url, "https://"))
        return url.size() > 8;
    if (!starts_with_ignoring_case(url, "http://"))
        return false;
    std::string_view rest = url.substr(7);
    // "localhost:8080/x" is cut to "localhost:8080"; with no delimiter the whole rest is the
    // authority.
    return is_loopback_authority(rest.substr(0, rest.find_first_of("/?#")));
}

} // namespace vendelo::net
