#include "installer/install.h"

#include <atomic>
#include <charconv>
#include <exception>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "installer/manifest.h"
#include "installer/password.h"
#include "library/library_file.h"
#include "library/library_store.h"
#include "platform/cpu_count.h"
#include "platform/free_space.h"
#include "platform/powershell.h"
#include "platform/registry_store.h"
#include "shortcuts/shortcuts.h"
#include "uninstall/protected_folders.h"
#include "uninstall/win_uninstall.h"
#include "zip/entry_output.h"
#include "zip/entry_path.h"
#include "util/text.h"

namespace vendelo::installer {

namespace fs = std::filesystem;

namespace {

constexpr const char* progress_event = "install-progress";

// Every payload names the package's item, so a window follows only its own install
// (an automatic update may run meanwhile); none before the manifest is read.
void emit_install_progress(App& app, const std::optional<std::string>& id, std::string_view step, float pct, std::string_view message)
{
    app.emit(progress_event, serialize_install_progress(step, pct, message, false, std::nullopt, id));
}

void emit_install_error(App& app, const std::optional<std::string>& id, const std::string& text)
{
    app.emit(progress_event, serialize_install_progress("error", 0.0f, "", false, text, id));
}

void emit_install_done(App& app, const std::string& id)
{
    app.emit(progress_event, serialize_install_progress("done", 1.0f, "", true, std::nullopt, id));
}

std::string slashes(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c == '\\')
            c = '/';
    }
    return out;
}

// The install folder joined with the executable ("\" read as "/"), or the folder itself.
fs::path executable_path(const std::string& folder, const std::string& executable)
{
    if (executable.empty())
        return fs::path(folder);
    return fs::path(folder) / slashes(executable);
}

struct ExtractionState {
    std::mutex error_mutex;
    std::optional<std::string> error;
    std::atomic<uint64_t> next_index { 0 };
    std::atomic<uint64_t> done_count { 0 };
    std::mutex emission_mutex;
    std::chrono::steady_clock::time_point last_emission;
    std::atomic<bool> stop { false };
    // A worker that threw: an internal failure of the installation, not an extraction error.
    std::mutex internal_mutex;
    std::exception_ptr internal_failure;
};

struct WorkerInput {
    App& app;
    std::string id;
    fs::path package;
    fs::path folder;
    uint64_t total;
    const std::function<std::chrono::steady_clock::time_point()>& clock;
};

void fail_worker(ExtractionState& state, const std::string& text)
{
    state.stop = true;
    std::lock_guard lock(state.error_mutex);
    state.error = text;
}

void extract_worker(ExtractionState& state, const WorkerInput& input)
{
    try {
        auto reader = zip::Reader::open_file(input.package);
        if (!reader.ok())
            return fail_worker(state, reader.error().message());
        for (;;) {
            if (state.stop)
                return;
            uint64_t index = state.next_index++;
            if (index >= input.total)
                return;
            auto written = extract_zip_entry(reader.value(), index, input.folder);
            if (!written.ok())
                return fail_worker(state, written.error().message());
            uint64_t d = ++state.done_count;
            float pct = static_cast<float>(d) / static_cast<float>(input.total) * 0.75f + 0.1f;

            std::lock_guard lock(state.emission_mutex);
            auto now = input.clock();
            if (now - state.last_emission >= std::chrono::milliseconds(100) || d == input.total) {
                std::string message = written->has_value()
                    ? **written
                    : std::to_string(d) + "/" + std::to_string(input.total) + " files";
                emit_install_progress(input.app, input.id, "extracting", pct, message);
                state.last_emission = now;
            }
        }
    } catch (...) {
        state.stop = true;
        std::lock_guard lock(state.internal_mutex);
        state.internal_failure = std::current_exception();
    }
}

Status extract_all(App& app, const std::string& id, const fs::path& package, const fs::path& folder, uint64_t total,
    const InstallEnvironment& environment)
{
    auto clock = environment.clock ? environment.clock : [] { return std::chrono::steady_clock::now(); };
    auto hardware = environment.hardware_threads ? environment.hardware_threads : platform::available_parallelism();
    unsigned workers = extraction_worker_count(hardware, total);

    ExtractionState state;
    state.last_emission = clock();
    WorkerInput input { app, id, package, folder, total, clock };
    {
        std::vector<std::jthread> threads;
        try {
            for (unsigned i = 0; i < workers; ++i)
                threads.emplace_back([&state, &input] { extract_worker(state, input); });
        } catch (...) {
            // The threads already started stop at their next turn and are joined here.
            state.stop = true;
            throw;
        }
    }
    if (state.internal_failure)
        std::rethrow_exception(state.internal_failure);
    if (state.stop)
        return Error(state.error.value_or("extraction failed"));
    return {};
}

library::Item installed_item(const Manifest& manifest, const std::string& folder, bool auto_update)
{
    library::Item item;
    item.id = manifest.id;
    item.name = manifest.name;
    std::string type = manifest.type;
    for (char& c : type)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    item.type = type == "GAME" ? library::ItemType::Game : library::ItemType::App;
    item.gradient = manifest.gradient;
    item.install_path = executable_path(folder, manifest.executable).string();
    item.source = "store";
    item.version = manifest.version;
    item.hidden = false;
    item.installed = true;
    item.auto_update = auto_update;
    item.added_at = library::now_ms();
    return item;
}

// The library writer decides what data.velk can hold; asking it about this one item
// before anything is written means its refusal never leaves files behind.
Status check_item_storable(const library::Item& item)
{
    TRY_STATUS(library::library_text(library::Settings {}, { item }));
    return {};
}

// Answers the item the record replaced, so a failure after it can put that back.
Result<std::optional<library::Item>> record_installed_item(App& app, const Manifest& manifest,
    const std::string& folder, bool auto_update)
{
    library::Item item = installed_item(manifest, folder, auto_update);
    std::optional<library::Item> previous;
    TRY_STATUS(library::modify(
        app,
        [&](library::LibraryData& library) {
            for (const auto& existing : library.items) {
                if (existing.id == item.id)
                    previous = existing;
            }
            library::replace_item_by_id(library, item);
            return Status {};
        },
        library::Notify::LibraryChanged));
    return previous;
}

// Undoes record_installed_item: the earlier item back, or none.
void restore_library_item(App& app, const std::string& id, const std::optional<library::Item>& previous)
{
    auto restored = library::modify(
        app,
        [&](library::LibraryData& library) {
            if (previous)
                library::replace_item_by_id(library, *previous);
            else
                library::remove_item_by_id(library, id);
            return Status {};
        },
        library::Notify::LibraryChanged);
    if (!restored.ok())
        std::cerr << "cannot take back the library record of " << id << ": " << restored.error().message() << "\n";
}

// Where a package entry is written, relative to the install folder (lexically
// normalised), or none when it is skipped.
std::optional<fs::path> entry_target(const std::string& relative)
{
    return zip::safe_entry_target(fs::path(), relative);
}

// The name below "files/" ("\" read as "/"), or none for an entry outside the tree.
std::optional<std::string> package_relative_name(const std::string& stored)
{
    std::string name = slashes(stored);
    if (name.size() <= 6 || name.compare(0, 6, "files/") != 0)
        return std::nullopt;
    return name.substr(6);
}

uint64_t saturating_add(uint64_t a, uint64_t b)
{
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// What can be known of the extraction before it starts: two entries that would write
// one file (two workers would tear it) refuse the package, and the bytes the entries
// declare, less what the files they replace already hold, must fit on the disk.
Status check_package_entries(const zip::Reader& reader, const fs::path& folder,
    const std::function<Result<uint64_t>(const fs::path&)>& free_space)
{
    std::unordered_map<std::string, bool> targets; // normalised target -> a folder entry
    uint64_t needed = 0;
    for (const zip::Entry& entry : reader.entries()) {
        auto relative = package_relative_name(entry.name);
        auto target = relative ? entry_target(*relative) : std::nullopt;
        if (!target)
            continue;
        bool directory = entry.is_directory();
        auto [place, fresh] = targets.try_emplace(target->string(), directory);
        if (!fresh && !(directory && place->second))
            return Error("duplicate entry in package: " + text::to_valid_utf8(target->string()));
        if (directory)
            continue;
        uint64_t replaced = 0;
        std::error_code ec;
        if (fs::symlink_status(folder / *target, ec).type() == fs::file_type::regular) {
            auto size = fs::file_size(folder / *target, ec);
            if (!ec)
                replaced = size;
        }
        if (entry.uncompressed_size > replaced)
            needed = saturating_add(needed, entry.uncompressed_size - replaced);
    }
    if (needed == 0)
        return {};
    auto available = free_space(folder);
    if (!available.ok()) {
        std::cerr << "free space not checked: " << available.error().full_text() << "\n";
        return {};
    }
    if (needed > available.value())
        return Error("not enough disk space: the package needs " + std::to_string(needed) + " bytes, "
            + std::to_string(available.value()) + " bytes are free");
    return {};
}

// The folders an installation creates (the install folder and any missing ancestors),
// removed again unless the installation got as far as its uninstall entry.
class CreatedFolders {
public:
    explicit CreatedFolders(const std::string& folder)
    {
        fs::path path(folder);
        while (!path.empty() && !path.has_filename() && path.has_relative_path())
            path = path.parent_path();
        // With a ".." in it, a path's parents are not the folders above it on disk.
        for (const auto& part : path) {
            if (part == "..")
                return;
        }
        while (!path.empty()) {
            std::error_code ec;
            if (fs::symlink_status(path, ec).type() != fs::file_type::not_found)
                break;
            m_missing.push_back(path);
            fs::path parent = path.parent_path();
            if (parent == path)
                break;
            path = parent;
        }
    }
    CreatedFolders(const CreatedFolders&) = delete;
    CreatedFolders& operator=(const CreatedFolders&) = delete;
    ~CreatedFolders()
    {
        if (m_missing.empty())
            return;
        std::error_code ec;
        fs::remove_all(m_missing.front(), ec);
        if (ec) {
            std::cerr << "cannot remove " << m_missing.front().string() << ": " << ec.message() << "\n";
            return;
        }
        // An ancestor goes only while empty: another installation may be using it by now.
        for (size_t i = 1; i < m_missing.size() && fs::remove(m_missing[i], ec); ++i) { }
    }
    void keep() { m_missing.clear(); }

private:
    std::vector<fs::path> m_missing; // deepest first
};

} // namespace

unsigned extraction_worker_count(std::optional<unsigned> hardware_threads, uint64_t total)
{
    uint64_t p = hardware_threads.value_or(4);
    uint64_t n = std::min<uint64_t>(p, std::max<uint64_t>(total, 1));
    return static_cast<unsigned>(std::min<uint64_t>(n, 8));
}

// Only a regular file reached through no link below the folder: a link may lead anywhere.
static void mark_runnable(const fs::path& folder, const fs::path& relative)
{
    fs::path program = folder;
    std::error_code ec;
    for (const auto& part : relative) {
        program /= part;
        if (fs::symlink_status(program, ec).type() == fs::file_type::symlink)
            return;
    }
    if (!fs::is_regular_file(program, ec))
        return;
    fs::permissions(program, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
        fs::perm_options::add, ec);
    if (ec)
        std::cerr << "cannot make " << program.string() << " executable: " << ec.message() << "\n";
}

bool executable_stays_inside(std::string_view executable)
{
    if (executable.empty())
        return true;
    return zip::safe_entry_target("/install-folder", executable).has_value();
}

Result<std::optional<std::string>> extract_zip_entry(const zip::Reader& reader, size_t index,
    const fs::path& install_folder)
{
    TRY_STATUS(reader.open_entry(index));
    const zip::Entry& entry = reader.entry(index);
    auto relative = package_relative_name(entry.name);
    auto target = relative ? entry_target(*relative) : std::nullopt;
    if (!target)
        return std::optional<std::string>();
    // Never through a link already in the folder: that would write outside it.
    if (entry.is_directory())
        TRY_STATUS(zip::make_folder_inside(install_folder, *target));
    else
        TRY_STATUS(zip::extract_inside(reader, index, install_folder, *target));
    return relative;
}

Json serialize_install_progress(std::string_view step, float pct, std::string_view message, bool done,
    const std::optional<std::string>& error, const std::optional<std::string>& id)
{
    // The shortest text of the 32-bit value, carried as the double it reads back as, so
    // the JSON writer prints that same text.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, pct);
    double shortest = 0;
    std::from_chars(buffer, result.ptr, shortest);

    Json payload = Json::object();
    payload["step"] = step;
    payload["pct"] = shortest;
    payload["message"] = message;
    payload["done"] = done;
    payload["error"] = error ? Json(*error) : Json(nullptr);
    payload["id"] = id ? Json(*id) : Json(nullptr);
    return payload;
}

Status install_package(App& app, const InstallOptions& options, const InstallEnvironment& environment)
{
    platform::ShellLinks& links = *app.services().links;
    platform::RegistryStore& registry = *app.services().registry;

    // 1-2: the manifest.
    auto read = read_package_manifest(options.vdpkg_path);
    if (!read.ok()) {
        emit_install_progress(app, std::nullopt, "preparing", 0.0f, "Reading package manifest...");
        return read.release_error();
    }
    Manifest manifest = read.release_value();
    const std::string& id = manifest.id;
    emit_install_progress(app, id, "preparing", 0.0f, "Reading package manifest...");
    // A package chooses the program that shortcuts, the uninstall entry and a later Store
    // uninstall derive their paths from; it must lie inside the install folder.
    if (!executable_stays_inside(manifest.executable))
        return Error("invalid executable path in manifest");
    const std::string& folder = options.install_path;
    // An install writes into its folder and a later uninstall may delete it: never a
    // folder that holds the user's home or Vendelo's data, nor the system's own.
    auto refusal = folder.empty() ? std::nullopt
                                  : uninstall::install_target_refusal(fs::path(folder), uninstall::protected_folders(app));
    if (refusal)
        return Error("refusing to install into " + text::to_valid_utf8(folder) + ": " + *refusal);
    TRY_STATUS(check_item_storable(installed_item(manifest, folder, options.auto_update)));

    // 3: the password gate.
    if (manifest.password_hash && !TRY(password_matches(options.password.value_or(""), *manifest.password_hash))) {
        emit_install_error(app, id, "Incorrect password");
        return Error("incorrect password");
    }

    // 6 (counted early): every entry, checked before anything is written.
    uint64_t total = 0;
    {
        auto reader = zip::Reader::open_file(options.vdpkg_path);
        if (!reader.ok())
            return reader.release_error();
        total = reader->entry_count();
        auto free_space = environment.free_space ? environment.free_space : platform::free_space;
        TRY_STATUS(check_package_entries(reader.value(), folder, free_space));
    }

    // 4: pre-install script.
    if (!manifest.pre_install.empty()) {
        emit_install_progress(app, id, "pre_install", 0.05f, "Running pre-install script...");
        TRY_STATUS(platform::run_powershell(manifest.pre_install));
    }

    // 5: the install folder; one this installation creates goes again if it fails.
    emit_install_progress(app, id, "extracting", 0.1f, "Extracting files...");
    if (folder.empty())
        return Error("failed to create install directory").caused_by("empty path");
    CreatedFolders created(folder);
    {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder))
            return Error("failed to create install directory").caused_by(ec ? ec.message() : "not a folder");
    }

    // 7: parallel extraction.
    if (total > 0) {
        auto extracted = extract_all(app, id, options.vdpkg_path, folder, total, environment);
        if (!extracted.ok()) {
            emit_install_error(app, id, extracted.error().message());
            return extracted.release_error();
        }
    }

    // Package entries carry no file modes; the program the manifest names must be runnable
    // for its shortcuts and the launcher to start it.
    fs::path program = executable_path(folder, manifest.executable);
    if (!manifest.executable.empty())
        mark_runnable(folder, *entry_target(slashes(manifest.executable)));

    // 8: shortcuts.
    bool desktop = options.shortcuts_desktop && manifest.shortcuts.desktop;
    bool start_menu = options.shortcuts_start_menu && manifest.shortcuts.start_menu;
    if ((desktop || start_menu) && !manifest.executable.empty()) {
        emit_install_progress(app, id, "shortcuts", 0.87f, "Creating shortcuts...");
        shortcuts::create_shortcuts(links, manifest.name, program.string(), desktop, start_menu);
    }

    // 9: post-install script.
    if (!manifest.post_install.empty()) {
        emit_install_progress(app, id, "post_install", 0.93f, "Running post-install script...");
        TRY_STATUS(platform::run_powershell(manifest.post_install));
    }

    // 10: the library record ("library-changed" after the lock is released).
    emit_install_progress(app, id, "registering", 0.97f, "Registering in library...");
    bool had_entry = win_uninstall::find_package_entry(registry, manifest.id).has_value();
    auto previous = TRY(record_installed_item(app, manifest, folder, options.auto_update));

    // 11-12: the uninstall entry and shortcut. Without the entry a later uninstall could
    // not find the folder, so a failed write fails the installation and takes back what
    // it made: the record, a new entry's first values, a new item's shortcuts, a folder
    // it created.
    auto registered = win_uninstall::register_package(registry, app.executable_path(), manifest.id, manifest.name,
        manifest.version, folder, program, manifest.size);
    if (!registered.ok()) {
        restore_library_item(app, manifest.id, previous);
        if (!had_entry)
            (void)win_uninstall::unregister(registry, manifest.id);
        if (!previous && (desktop || start_menu))
            shortcuts::remove_shortcuts(links, manifest.name);
        return Error("failed to write the uninstall entry: " + registered.error().message());
    }
    created.keep();
    shortcuts::write_uninstall_shortcut(links, app.executable_path(), manifest.name, manifest.id, folder);

    emit_install_done(app, id);
    return {};
}

} // namespace vendelo::installer

namespace vendelo {

Result<installer::InstallOptions> JsonRead<installer::InstallOptions>::read(const Json& value)
{
    // In the positional form the password's place is required (five or six elements).
    if (value.is_array() && value.size() < 5)
        return json_invalid_length(value.size(), "struct InstallOptions with 6 elements");
    installer::InstallOptions options;
    RecordReader record("InstallOptions");
    record.required("vdpkgPath", options.vdpkg_path)
        .required("installPath", options.install_path)
        .required("shortcutsDesktop", options.shortcuts_desktop)
        .required("shortcutsStartMenu", options.shortcuts_start_menu)
        .optional("password", options.password)
        .optional("autoUpdate", options.auto_update);
    TRY_STATUS(record.read(value));
    return options;
}

} // namespace vendelo
