#include "installer/install.h"

#include <cstdio>
#include <iostream>
#include <system_error>
#include <vector>

#include "installer/extraction.h"
#include "installer/install_checks.h"
#include "installer/install_progress.h"
#include "installer/install_records.h"
#include "installer/install_recovery.h"
#include "installer/manifest.h"
#include "installer/other_installs.h"
#include "installer/password.h"
#include "installer/staging.h"
#include "platform/file_lock.h"
#include "platform/free_space.h"
#include "platform/powershell.h"
#include "shortcuts/shortcuts.h"
#include "uninstall/protected_folders.h"
#include "util/text.h"
#include "zip/reader.h"

namespace vendelo::installer {

namespace fs = std::filesystem;

namespace {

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
        for (size_t i = 1; i < m_missing.size() && fs::remove(m_missing[i], ec); ++i) {}
    }
    void keep() { m_missing.clear(); }
    // The folders it made, deepest first.
    const std::vector<fs::path>& folders() const { return m_missing; }
    // Whether the install folder itself was missing (and so is this installation's).
    bool made_install_folder() const { return !m_missing.empty(); }

private:
    std::vector<fs::path> m_missing; // deepest first
};

// Only a regular file reached through no link below the folder: a link may lead anywhere.
void mark_runnable(const fs::path& folder, const fs::path& relative)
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

// One install into a folder at a time (another window's, the CLI's, an automatic
// update): each holds "installs/folder-<hash of the folder>.lock" from before it makes the
// folder until it has recorded itself, and a second one waits. None without a data folder.
Result<std::optional<platform::TransientFileLock>> lock_install_folder(
    const std::optional<fs::path>& journals, const std::string& folder)
{
    if (!journals)
        return std::optional<platform::TransientFileLock>();
    fs::path normal = normal_folder(folder);
    uint64_t hash = 14695981039346656037ull; // FNV-1a: the same name in every process
    for (unsigned char c : normal.string())
        hash = (hash ^ c) * 1099511628211ull;
    char name[40];
    std::snprintf(name, sizeof name, "folder-%016llx.lock", static_cast<unsigned long long>(hash));
    std::error_code ec;
    fs::create_directories(*journals, ec);
    if (ec)
        return Error(ec.message());
    return std::optional<platform::TransientFileLock>(TRY(platform::TransientFileLock::acquire(*journals / name)));
}

std::string absolute_folder(const std::string& folder)
{
    if (folder.empty())
        return folder;
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(folder), ec);
    return ec ? folder : absolute.string();
}

// What the steps of one installation share once the package is read.
struct Installation {
    App& app;
    const InstallOptions& options;
    const InstallEnvironment& environment;
    Manifest manifest;
    std::string folder;               // absolute
    uint64_t total = 0;               // every entry of the zip
    std::vector<std::string> entries; // package_entry_names
};

Result<Manifest> read_manifest(App& app, const InstallOptions& options)
{
    auto read = read_package_manifest(options.vdpkg_path);
    if (!read.ok()) {
        emit_install_progress(app, std::nullopt, "preparing", 0.0f, "Reading package manifest...");
        return read.release_error();
    }
    emit_install_progress(app, read->id, "preparing", 0.0f, "Reading package manifest...");
    return read.release_value();
}

Error refused_target(const std::string& folder, const std::string& reason)
{
    return Error("refusing to install into " + text::to_valid_utf8(folder) + ": " + reason);
}

// Neither package's uninstall may take the other's files along: none goes into a folder
// that holds, or lies in, another library item's install.
Status check_other_installs(const App& app, const std::string& id, const std::string& folder)
{
    if (auto refusal = other_install_refusal(app, id, fs::path(folder)))
        return refused_target(folder, *refusal);
    return {};
}

// The folder the install goes to, absolute, once nothing in it refuses the package.
Result<std::string> check_target(App& app, const Manifest& manifest, const InstallOptions& options)
{
    // A package chooses the program that shortcuts, the uninstall entry and a later Store
    // uninstall derive their paths from; it must lie inside the install folder.
    if (!executable_stays_inside(manifest.executable))
        return Error("invalid executable path in manifest");
    // Absolute from here on: the journal and the records must name the folder whatever
    // the working folder of a later start.
    std::string folder = absolute_folder(options.install_path);
    // An install writes into its folder and a later uninstall may delete it: never a
    // folder that holds the user's home or Vendelo's data, nor the system's own.
    if (!folder.empty()) {
        auto refusal = uninstall::install_target_refusal(fs::path(folder), uninstall::protected_folders(app));
        if (refusal)
            return refused_target(folder, *refusal);
        TRY_STATUS(check_other_installs(app, manifest.id, folder));
    }
    TRY_STATUS(check_item_storable(installed_item(manifest, folder, options.auto_update)));
    return folder;
}

Status check_password(App& app, const Manifest& manifest, const InstallOptions& options)
{
    if (manifest.password_hash && !TRY(password_matches(options.password.value_or(""), *manifest.password_hash))) {
        emit_install_error(app, manifest.id, "Incorrect password");
        return Error("incorrect password");
    }
    return {};
}

// Every entry, counted and checked before anything is written.
Status check_entries(Installation& install)
{
    auto reader = zip::Reader::open_file(install.options.vdpkg_path);
    if (!reader.ok())
        return reader.release_error();
    install.total = reader->entry_count();
    install.entries = package_entry_names(reader.value());
    auto free_space = install.environment.free_space ? install.environment.free_space : platform::free_space;
    return check_package_entries(reader.value(), install.folder, free_space);
}

Status run_script(App& app, const std::string& id, const std::string& script, std::string_view step, float pct,
    std::string_view message)
{
    if (script.empty())
        return {};
    emit_install_progress(app, id, step, pct, message);
    return platform::run_powershell(script);
}

// The folder's lock, held until the install has recorded itself.
Result<std::optional<platform::TransientFileLock>> lock_folder(const Installation& install)
{
    emit_install_progress(install.app, install.manifest.id, "extracting", 0.1f, "Extracting files...");
    if (install.folder.empty())
        return Error("failed to create install directory").caused_by("empty path");
    auto lock = lock_install_folder(journal_folder(install.app), install.folder);
    if (!lock.ok())
        return Error("failed to create install directory").caused_by(lock.error().message());
    // Another package's install into this folder may have finished while this one waited.
    TRY_STATUS(check_other_installs(install.app, install.manifest.id, install.folder));
    return lock.release_value();
}

Status make_folder(const std::string& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder))
        return Error("failed to create install directory").caused_by(ec ? ec.message() : "not a folder");
    return {};
}

// Extraction into a staging folder beside the install folder, then every entry moved
// into place by rename: an install over an earlier one never leaves a torn file, and a
// crash is undone or finished at the next start (install_recovery.h).
Result<Staging> place_files(const Installation& install, const CreatedFolders& created)
{
    const Manifest& manifest = install.manifest;
    auto step = [&environment = install.environment](std::string_view name) {
        return [&environment, name](uint64_t n) {
            if (environment.after_entry)
                environment.after_entry(name, n);
        };
    };
    auto staged = Staging::begin(journal_folder(install.app), install.folder,
        recovery_record(manifest, install.options.auto_update, created.made_install_folder(), install.entries,
            created.folders()));
    if (!staged.ok())
        return Error("failed to create install directory").caused_by(staged.error().message());
    Staging staging = staged.release_value();
    auto placed = [&]() -> Status {
        if (install.total > 0) {
            Extraction job { install.app, manifest.id, install.options.vdpkg_path, staging.path(), install.total,
                install.environment.clock, install.environment.hardware_threads, step("staged") };
            TRY_STATUS(extract_all(job));
        }
        // Package entries carry no file modes; the program the manifest names must be
        // runnable for its shortcuts and the launcher to start it. Marked while staged, so
        // a move a crash cut short is finished with it runnable.
        if (!manifest.executable.empty())
            mark_runnable(staging.path(), *entry_target(slashes(manifest.executable)));
        TRY_STATUS(staging.commit());
        return staging.move_into_place(step("moved"));
    }();
    if (!placed.ok()) {
        emit_install_error(install.app, manifest.id, placed.error().message());
        return placed.release_error();
    }
    return staging;
}

// The shortcuts due (the user asked and the package offers); whether any was.
bool create_due_shortcuts(const Installation& install)
{
    const Manifest& manifest = install.manifest;
    bool desktop = install.options.shortcuts_desktop && manifest.shortcuts.desktop;
    bool start_menu = install.options.shortcuts_start_menu && manifest.shortcuts.start_menu;
    if (!(desktop || start_menu) || manifest.executable.empty())
        return false;
    emit_install_progress(install.app, manifest.id, "shortcuts", 0.87f, "Creating shortcuts...");
    shortcuts::create_shortcuts(*install.app.services().links, manifest.name,
        executable_path(install.folder, manifest.executable).string(), desktop, start_menu);
    return true;
}

// The library record, the uninstall entry and what the install did to the folder. A
// failure takes back what this installation made: a new item's shortcuts here, the
// records their own, and the dropped Staging puts the folder back as it was.
Status record_install(const Installation& install, const CreatedFolders& created, bool made_shortcuts)
{
    const Manifest& manifest = install.manifest;
    emit_install_progress(install.app, manifest.id, "registering", 0.97f, "Registering in library...");
    auto recorded = write_install_records(install.app,
        { manifest, install.folder, install.options.auto_update, created.made_install_folder(), install.entries });
    if (!recorded.status.ok() && recorded.new_item && made_shortcuts)
        shortcuts::remove_shortcuts(*install.app.services().links, manifest.name);
    return recorded.status;
}

// The uninstall shortcut; the install is whole, so its journal goes.
void finish_install(const Installation& install, Staging& staging)
{
    const Manifest& manifest = install.manifest;
    shortcuts::write_uninstall_shortcut(*install.app.services().links, install.app.executable_path(), manifest.name,
        manifest.id, install.folder);
    staging.finish();
    emit_install_done(install.app, manifest.id);
}

} // namespace

Status install_package(App& app, const InstallOptions& options, const InstallEnvironment& environment)
{
    Installation install { app, options, environment, TRY(read_manifest(app, options)), {}, 0, {} };
    const Manifest& manifest = install.manifest;
    install.folder = TRY(check_target(app, manifest, options));
    TRY_STATUS(check_password(app, manifest, options));
    TRY_STATUS(check_entries(install));
    TRY_STATUS(run_script(app, manifest.id, manifest.pre_install, "pre_install", 0.05f, "Running pre-install script..."));

    // A folder this installation creates goes again unless it records itself.
    auto folder_lock = TRY(lock_folder(install));
    CreatedFolders created(install.folder);
    TRY_STATUS(make_folder(install.folder));
    // Until finish(), a failure puts the folder back as it was (staging.h).
    Staging staging = TRY(place_files(install, created));
    bool made_shortcuts = create_due_shortcuts(install);
    TRY_STATUS(
        run_script(app, manifest.id, manifest.post_install, "post_install", 0.93f, "Running post-install script..."));
    TRY_STATUS(record_install(install, created, made_shortcuts));
    created.keep();
    finish_install(install, staging);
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
    record.path("vdpkgPath", options.vdpkg_path)
        .path("installPath", options.install_path)
        .required("shortcutsDesktop", options.shortcuts_desktop)
        .required("shortcutsStartMenu", options.shortcuts_start_menu)
        .optional("password", options.password)
        .optional("autoUpdate", options.auto_update);
    TRY_STATUS(record.read(value));
    return options;
}

} // namespace vendelo
