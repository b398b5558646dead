/*
 * Parses a URL whose scheme is not one of the six special ones and writes it back in a normal
 * form. The text is cut from the outside in: the scheme at the front, then fragment and query off
 * the end, and what remains is an authority with a path, a path alone or opaque text. Each part is
 * percent-encoded with the set that fits it, and the pieces are joined again in URL order. A
 * failure gives no value and no reason.
 */
#include "util/url.h"

#include "util/text.h"

#include <cstdint>
#include <vector>

namespace vendelo {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What each percent-encode set of the URL Standard leaves as it is.
bool keeps_c0(unsigned char c) { return c >= 0x20 && c <= 0x7E; }
// The sets build on one another, each leaving fewer bytes alone than the one it calls. '%' passes
// all of them, so an escape already in the input is not encoded twice.
bool keeps_fragment(unsigned char c) { return keeps_c0(c) && c != ' ' && c != '"' && c != '<' && c != '>' && c != '`'; }
bool keeps_query(unsigned char c) { return keeps_c0(c) && c != ' ' && c != '"' && c != '#' && c != '<' && c != '>'; }
bool keeps_path(unsigned char c) { return keeps_query(c) && c != '?' && c != '^' && c != '`' && c != '{' && c != '}'; }
bool keeps_userinfo(unsigned char c)
{
    return keeps_path(c) && c != '/' && c != ':' && c != ';' && c != '=' && c != '@' && !(c >= '[' && c <= ']') && c != '|';
}

bool equals_lower(std::string_view text, std::string_view lower) { return text::equals_ignoring_ascii_case(text, lower); }

// An escaped dot counts as a dot, with either case of the 'e', so "/a/%2E" resolves just as "/a/."
// does.
bool is_single_dot(std::string_view s) { return s == "." || equals_lower(s, "%2e"); }
bool is_double_dot(std::string_view s)
{
    return s == ".." || equals_lower(s, ".%2e") || equals_lower(s, "%2e.") || equals_lower(s, "%2e%2e");
}

// Splits `path` (which starts with '/' or is empty) into segments, resolving dot segments.
std::vector<std::string> path_segments(std::string_view path)
{
    std::vector<std::string> segments;
    if (path.empty())
        return segments;
    std::size_t start = 1; // skip the leading '/'
    for (;;) {
        auto slash = path.find('/', start);
        bool last = slash == std::string_view::npos;
        auto raw = path.substr(start, last ? std::string_view::npos : slash - start);
        if (is_double_dot(raw)) {
            // At the root there is nothing to drop, and ".." has no effect.
            if (!segments.empty())
                segments.pop_back();
            // A dot segment at the end leaves an empty segment to keep the final slash: "/a/b/.."
            // becomes "/a/".
            if (last)
                segments.emplace_back();
        } else if (is_single_dot(raw)) {
            if (last)
                segments.emplace_back();
        } else {
            segments.push_back(text::percent_encode(raw, keeps_path));
        }
        if (last)
            break;
        start = slash + 1;
    }
    return segments;
}

bool is_forbidden_host_char(char c)
{
    // Control bytes not listed here do not fail the host; parse_url percent-encodes them.
    switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<ParsedUrl> parse_url(std::string_view raw)
{
    // Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
    while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20)
        raw.remove_prefix(1);
    while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20)
        raw.remove_suffix(1);
    // A copy that must live to the end of the function, as `rest` and the views cut from it point
    // into it.
    std::string input;
    for (char c : raw) {
        if (c != '\t' && c != '\n' && c != '\r')
            input += c;
    }

    // Scheme.
    if (input.empty() || !is_alpha(input[0]))
        return std::nullopt;
    std::size_t colon = 1;
    while (colon < input.size() && (is_alpha(input[colon]) || is_digit(input[colon]) || input[colon] == '+' || input[colon] == '-' || input[colon] == '.'))
        ++colon;
    if (colon >= input.size() || input[colon] != ':')
        return std::nullopt;
    ParsedUrl url;
    for (std::size_t i = 0; i < colon; ++i)
        url.scheme += text::to_ascii_lower(input[i]);
    // Special schemes follow other rules (and are not deep links).
    static const char* special[] = { "http", "https", "ws", "wss", "ftp", "file" };
    // Compared after lower-casing, so "HTTP" is refused as well.
    for (const char* name : special) {
        if (url.scheme == name)
            return std::nullopt;
    }
    std::string_view rest = std::string_view(input).substr(colon + 1);

    // Fragment and query come off the end first.
    std::optional<std::string> fragment, query;
    // The fragment goes first, as a '?' after the '#' belongs to it: "a:b#c?d" has the fragment
    // "c?d" and no query.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = text::percent_encode(rest.substr(hash + 1), keeps_fragment);
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        query = text::percent_encode(rest.substr(question + 1), keeps_query);
        rest = rest.substr(0, question);
    }

    std::string serialised = url.scheme + ":";
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        auto end = rest.find('/');
        std::string_view authority = rest.substr(0, end);
        std::string_view path = end == std::string_view::npos ? std::string_view() : rest.substr(end);

        std::string username, password;
        // In "a@b:c:d@host" the last '@' ends the user information, and its first ':' splits it
        // into "a%40b" and "c%3Ad".
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            std::string_view userinfo = authority.substr(0, at);
            authority = authority.substr(at + 1);
            // Earlier '@' signs belong to the user information, percent-encoded.
            auto split = userinfo.find(':');
            username = text::percent_encode(userinfo.substr(0, split), keeps_userinfo);
            if (split != std::string_view::npos)
                password = text::percent_encode(userinfo.substr(split + 1), keeps_userinfo);
        }
        std::string_view host = authority;
        std::optional<std::uint32_t> port;
        // A bracketed host, the form of an IPv6 address, is refused before its colons could be
        // taken for a port.
        if (!host.empty() && host.front() == '[')
            return std::nullopt;
        if (auto port_colon = host.find(':'); port_colon != std::string_view::npos) {
            auto digits = host.substr(port_colon + 1);
            host = host.substr(0, port_colon);
            // "host:" with nothing after the colon is accepted and means no port.
            if (!digits.empty()) {
                std::uint32_t value = 0;
                for (char c : digits) {
                    if (!is_digit(c))
                        return std::nullopt;
                    value = value * 10 + static_cast<std::uint32_t>(c - '0');
                    // Checked at each digit, so `value` never exceeds 655359 and cannot wrap
                    // however many digits follow. Leading zeros vanish: "0080" is written as 80.
                    if (value > 65535)
                        return std::nullopt;
                }
                port = value;
            }
        }
        if (host.empty() && (!username.empty() || !password.empty() || port))
            return std::nullopt;
        for (char c : host) {
            if (is_forbidden_host_char(c))
                return std::nullopt;
        }
        serialised += "//";
        if (!username.empty() || !password.empty()) {
            serialised += username;
            if (!password.empty())
                serialised += ":" + password;
            serialised += "@";
        }
        serialised += text::percent_encode(host, keeps_c0);
        if (port)
            serialised += ":" + std::to_string(*port);
        for (const auto& segment : path_segments(path))
            serialised += "/" + segment;
    } else if (!rest.empty() && rest.front() == '/') {
        auto segments = path_segments(rest);
        // Without a host, a path that would start with "//" is kept apart from one.
        if (segments.size() > 1 && segments[0].empty())
            serialised += "/.";
        for (const auto& segment : segments)
            serialised += "/" + segment;
    } else {
        // Opaque text, as in a mailto URL: no dot segments are resolved and inner spaces stay.
        serialised += text::percent_encode(rest, keeps_c0);
    }
    // Tests presence, not length, so an empty query keeps its '?', and an empty fragment its '#'.
    if (query)
        serialised += "?" + *query;
    if (fragment)
        serialised += "#" + *fragment;
    url.href = std::move(serialised);
    return url;
}

} // namespace vendelo
