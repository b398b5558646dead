#include "platform/reveal.h"

#include "platform/process.h"
#include "util/text.h"

#include <filesystem>

namespace vendelo::platform {

namespace fs = std::filesystem;

std::string file_uri(std::string_view path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(std::string(path)), ec);
    const std::string full = ec ? std::string(path) : absolute.lexically_normal().string();
    return "file://" + text::percent_encode(full, [](unsigned char c) { return c == '/' || text::is_unreserved(c); });
}

namespace {

Result<int> open_folder(const std::string& path)
{
    std::error_code ec;
    fs::path folder = fs::absolute(fs::path(path), ec).parent_path();
    SpawnOptions options;
    options.program = "xdg-open";
    options.search_path = true;
    options.args = { folder.empty() ? std::string("/") : folder.string() };
    return spawn_detached(options);
}

} // namespace

Status reveal_in_file_manager(std::string_view raw_path)
{
    std::string path(raw_path);
    SpawnOptions options;
    options.program = "gdbus";
    options.search_path = true;
    // The URI is percent-encoded, so it holds no quote that could end the GVariant text.
    options.args = { "call", "--session", "--timeout", "5", "--dest", "org.freedesktop.FileManager1",
        "--object-path", "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
        "['" + file_uri(path) + "']", "''" };
    // The waiter thread owns a copy of the path and falls back when the call fails.
    auto started = spawn_watched(options, [path](ExitStatus status) {
        if (!status.exited || status.code != 0)
            (void)open_folder(path);
    });
    if (started.ok())
        return {};
    auto fallback = open_folder(path);
    if (!fallback.ok())
        return fallback.release_error();
    return {};
}

} // namespace vendelo::platform
