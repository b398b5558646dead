/*
 * Decides which files the asset protocol may serve, and works out the byte range and content type
 * for serving them. A request narrows from a URL to an encoded path to a plain path, and each of
 * these routes ends in `resolve`. Roots are made canonical at construction and requests at
 * look-up, so that the two can be compared.
 */
#include "app/file_scope.h"

#include "util/text.h"

#include <algorithm>
#include <system_error>

namespace vendelo {

namespace fs = std::filesystem;

FileScope::FileScope(std::vector<fs::path> roots)
{
    for (auto& root : roots) {
        std::error_code error;
        // A root need not exist yet: the part that exists is resolved and the rest only
        // normalised. This happens once, so if a symbolic link later takes the root's place, files
        // behind it no longer match. A root that fails or stays relative is dropped, which narrows
        // the scope.
        auto canonical = fs::weakly_canonical(root, error);
        if (!error && canonical.is_absolute())
            m_roots.push_back(canonical);
    }
}

FileScope FileScope::for_app(const AppFolders& folders)
{
    std::vector<fs::path> roots;
    if (folders.local_app_data) {
        roots.push_back(*folders.local_app_data / "Quorvane" / "Vendelo" / "custom");
    }
    if (folders.roaming_app_data)
        roots.push_back(*folders.roaming_app_data / "com.quorvane.vendelo" / "custom");
    if (folders.local_app_data)
        roots.push_back(*folders.local_app_data / "com.quorvane.vendelo" / "custom");
    return FileScope(std::move(roots));
}

namespace {

// Going by components keeps `/a/custom2/x` out of `/a/custom`, although the text begins alike. The
// root itself does not count as inside: at least one component must be left over.
bool inside(const fs::path& path, const fs::path& root)
{
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty())
            continue; // a trailing separator of the root
        if (p == path.end() || *p != *r)
            return false;
    }
    return p != path.end();
}

} // namespace

std::optional<fs::path> FileScope::resolve(const fs::path& requested) const
{
    if (!requested.is_absolute())
        return std::nullopt;
    std::error_code error;
    // Must come before the comparison, since it resolves links and `..`: `/a/custom/../b` is
    // judged as `/a/b`. It also fails for a path that does not exist.
    auto canonical = fs::canonical(requested, error);
    if (error || !fs::is_regular_file(canonical, error) || error)
        return std::nullopt;
    for (const auto& root : m_roots) {
        if (inside(canonical, root))
            return canonical;
    }
    return std::nullopt;
}

std::optional<fs::path> FileScope::resolve_url_path(std::string_view encoded) const
{
    // Slashes in front are dropped before decoding, so the path's own first slash has to arrive
    // encoded: `/%2Fhome%2Fa.png` gives `/home/a.png`, while `/home/a.png` turns into the relative
    // `home/a.png`, which `resolve` refuses.
    while (!encoded.empty() && encoded.front() == '/')
        encoded.remove_prefix(1);
    auto decoded = text::percent_decode(encoded);
    if (!decoded || decoded->empty())
        return std::nullopt;
    return resolve(fs::path(*decoded));
}

std::optional<fs::path> FileScope::resolve_asset_url(std::string_view uri) const
{
    constexpr std::string_view prefix = "vendelo-asset://localhost/";
    if (!uri.starts_with(prefix))
        return std::nullopt;
    std::string_view encoded = uri.substr(prefix.size());
    // The query and fragment are cut off before decoding, so an encoded `%3F` stays part of the
    // file name.
    return resolve_url_path(encoded.substr(0, encoded.find_first_of("?#")));
}

std::optional<ByteRange> parse_range_header(std::string_view header, std::uint64_t size)
{
    auto trim = [](std::string_view s) {
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
        return s;
    };
    header = trim(header);
    if (header.substr(0, 6) != "bytes=")
        return std::nullopt;
    auto spec = trim(header.substr(6));
    if (spec.find(',') != std::string_view::npos)
        return std::nullopt;
    auto dash = spec.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
        // Nineteen nines still fit in 64 bits, so the sum below cannot overflow; twenty digits
        // could.
        if (digits.empty() || digits.size() > 19)
            return std::nullopt;
        std::uint64_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return value;
    };
    auto first_text = trim(spec.substr(0, dash));
    auto last_text = trim(spec.substr(dash + 1));
    ByteRange range;
    if (first_text.empty()) {
        auto suffix = number(last_text);
        if (!suffix)
            return std::nullopt;
        // Also keeps an empty file away from `size - 1` below, which would wrap around.
        if (*suffix == 0 || size == 0)
            return ByteRange { 0, 0, false };
        // For 1000 bytes, `bytes=-200` gives 800 to 999, and `bytes=-5000` gives the whole file.
        range.first = *suffix >= size ? 0 : size - *suffix;
        range.last = size - 1;
        return range;
    }
    auto first = number(first_text);
    if (!first)
        return std::nullopt;
    std::optional<std::uint64_t> last;
    if (!last_text.empty()) {
        last = number(last_text);
        if (!last || *last < *first)
            return std::nullopt;
    }
    // Covers the empty file too, so `size - 1` cannot wrap. For 1000 bytes, `bytes=900-5000`
    // passes and is cut to 900 to 999.
    if (*first >= size)
        return ByteRange { 0, 0, false };
    range.first = *first;
    range.last = last ? std::min(*last, size - 1) : size - 1;
    return range;
}

std::string content_type_for(const fs::path& path)
{
    // Only the last extension counts, and a name such as `.png` has none, so it gets the fallback
    // type.
    std::string extension = text::to_ascii_lower(path.extension().string());
    static const std::pair<const char*, const char*> types[] = {
        { ".html", "text/html" },
        { ".htm", "text/html" },
        { ".js", "text/javascript" },
        { ".mjs", "text/javascript" },
        { ".css", "text/css" },
        { ".json", "application/json" },
        { ".svg", "image/svg+xml" },
        { ".png", "image/png" },
        { ".gif", "image/gif" },
        { ".jpg", "image/jpeg" },
        { ".jpeg", "image/jpeg" },
        { ".webp", "image/webp" },
        { ".ico", "image/x-icon" },
        { ".bmp", "image/bmp" },
        { ".mp3", "audio/mpeg" },
        { ".wav", "audio/wav" },
        { ".ogg", "audio/ogg" },
        { ".woff2", "font/woff2" },
        { ".woff", "font/woff" },
        { ".otf", "font/otf" },
        { ".txt", "text/plain" },
        { ".wasm", "application/wasm" },
    };
    for (const auto& [ext, type] : types) {
        if (extension == ext)
            return type;
    }
    return "application/octet-stream";
}

} // namespace vendelo
