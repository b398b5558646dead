/*
 * Turns a path into a started program: a file is used as it stands, while a folder is first
 * searched for the program most likely to be its main one. launch asks choose_program for the
 * path; that lets find_main_executable gather candidates into one list, ranks them and hands back
 * the first, which the runner then starts. The JSON reader at the end builds the LaunchArgs that
 * launch takes.
 */
#include "library/launcher.h"

#include "catalog/unicode.h"
#include "platform/drive_map.h"
#include "platform/process.h"
#include "util/text.h"

#include <algorithm>
#include <filesystem>
#include <span>

namespace vendelo::library {

namespace fs = std::filesystem;

namespace {

// Looked for anywhere in the lowercased file stem, so entries must be lower case; "unins" also
// rules out unins000.exe.
constexpr std::string_view skipped_programs[] = { "unins", "setup", "install", "redist", "vcredist", "dxsetup", "dotnet",
    "crashpad", "crashhandler", "crashreport", "report", "support", "config", "launcher_installer", "cleanup", "helper" };
constexpr std::string_view skipped_folders[] = { "redist", "directx", "support" };

bool contains_any(std::string_view text, std::span<const std::string_view> needles)
{
    for (auto needle : needles) {
        if (text.find(needle) != std::string_view::npos)
            return true;
    }
    return false;
}

bool is_exe_extension(const fs::path& name)
{
    std::string ext = name.extension().string(); // ".exe"; ".exe" alone has none
    if (ext.size() != 4)
        return false;
    return text::equals_ignoring_ascii_case(std::string_view(ext).substr(1), "exe");
}

std::string host_form(std::string_view path)
{
    return platform::to_host_path(path).value_or(std::string(path));
}

} // namespace

std::string normalize_exe_name(std::string_view text) { return text::letters_and_digits(text); }

void find_main_executable(const std::string& folder, int depth, const std::string& folder_key, std::vector<ExeCandidate>& out)
{
    // Tested only on entering a folder: the one being listed is still read to its end, so the list
    // can grow well past 400.
    if (depth > 4 || out.size() > 400)
        return;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    // A folder that cannot be opened adds nothing and is no error, so the search goes on with its
    // siblings.
    if (ec)
        return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return;
        const fs::directory_entry& entry = *it;
        // The repaired name serves matching only; the candidate keeps the entry's own path, so the
        // file can still be opened.
        std::string name = text::to_valid_utf8(entry.path().filename().string());
        std::error_code type_ec;
        if (entry.is_directory(type_ec)) { // links followed
            if (contains_any(text::to_lower(name), skipped_folders))
                continue;
            find_main_executable(entry.path().string(), depth + 1, folder_key, out);
            continue;
        }
        fs::path file_name(name);
        if (!is_exe_extension(file_name))
            continue;
        std::string stem = text::to_lower(file_name.stem().string());
        if (contains_any(stem, skipped_programs))
            continue;
        std::string stem_key = normalize_exe_name(stem);
        // Either key may contain the other: for the folder key "supergame2", both "game" and
        // "supergame2x64" match. An empty stem key would be found in every string, hence the first
        // test.
        bool match = !stem_key.empty() && (folder_key.find(stem_key) != std::string::npos || stem_key.find(folder_key) != std::string::npos);
        std::error_code size_ec;
        std::uintmax_t size = entry.file_size(size_ec);
        out.push_back({ entry.path().string(), size_ec ? 0 : static_cast<std::uint64_t>(size), match });
    }
}

Result<std::string> choose_program(std::string_view path)
{
    std::string host = host_form(path);
    std::error_code ec;
    // Also false for a path that does not exist; that one is returned too, and the failure shows
    // up when it is started.
    if (!fs::is_directory(fs::path(host), ec))
        return host;
    // Without this, "C:\Games\Foo\" would give an empty last part instead of "Foo".
    std::string_view trimmed = path;
    while (!trimmed.empty() && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.remove_suffix(1);
    size_t cut = trimmed.find_last_of("/\\");
    std::string last(cut == std::string_view::npos ? trimmed : trimmed.substr(cut + 1));
    std::string folder_key = normalize_exe_name(text::to_lower(text::to_valid_utf8(last)));
    std::vector<ExeCandidate> candidates;
    find_main_executable(host, 0, folder_key, candidates);
    // A name match outweighs size: a matching 2 MB program goes before a 90 MB one that does not
    // match. Equal candidates keep their listing order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const ExeCandidate& a, const ExeCandidate& b) {
        if (a.name_match != b.name_match)
            return a.name_match;
        return a.size > b.size;
    });
    if (candidates.empty())
        return Error("no executable found in folder " + std::string(path));
    return candidates.front().path;
}

Status launch(platform::ProcessRunner& runner, const LaunchArgs& args)
{
    std::string program = TRY(choose_program(args.path));
    platform::SpawnOptions options;
    options.program = program;
    options.args = args.args;
    if (args.working_dir) {
        options.working_dir = *args.working_dir;
    } else {
        // A bare file name has no parent; the working folder then stays unset.
        std::string parent = fs::path(program).parent_path().string();
        if (!parent.empty())
            options.working_dir = parent;
    }
    auto started = runner.spawn_detached(options);
    if (!started.ok())
        return Error("failed to launch " + program + ": " + started.error().message());
    return {};
}

} // namespace vendelo::library

namespace vendelo {

Result<library::LaunchArgs> JsonRead<library::LaunchArgs>::read(const Json& value)
{
    library::LaunchArgs out;
    // "args" has a default (the empty list); null is the wrong kind for it.
    const Json* list = nullptr;
    if (value.is_object()) {
        for (const auto& [k, v] : value.items()) {
            if (k == "args") {
                list = &v;
                break;
            }
        }
    } else if (value.is_array() && value.size() > 1) {
        list = &value[1];
    }
    if (list && list->is_null())
        return json_invalid_type(*list, "a sequence");
    // The order here must agree with value[1] above, where "args" is the second position of the
    // array form.
    RecordReader record("LaunchArgs");
    record.path("path", out.path).optional("args", out.args).optional_path("workingDir", out.working_dir);
    TRY_STATUS(record.read(value));
    return out;
}

} // namespace vendelo
