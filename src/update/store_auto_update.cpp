/*
 * Runs one background pass that brings installed Store items up to the catalog's version, reaching
 * the outside world through the functions in AutoUpdateSteps. The pass goes from cheap to costly:
 * the wait, two gates, the catalog text and the library, then for an item the version check, the
 * process check, the download and the installation. A failure before the loop ends the pass;
 * inside the loop it costs only that item. The real steps hold the App and the Store client by
 * reference, so both must outlive the returned steps.
 */
#include "update/store_auto_update.h"

#include "auth/account.h"
#include "library/library_store.h"
#include "library/start_state.h"
#include "platform/running_programs.h"
#include "store/catalog.h"
#include "uninstall/win_uninstall.h"
#include "update/versions.h"
#include "util/text.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>

namespace vendelo::update {

namespace fs = std::filesystem;

std::string install_folder_of(const std::string& install_path)
{
    // With an error_code, is_directory answers false for a missing or unreadable path instead of
    // throwing, so such a path is treated like a program file and its parent is taken.
    std::error_code error;
    fs::path path = fs::path(install_path);
    if (fs::is_directory(path, error))
        return install_path;
    fs::path parent = path.parent_path();
    // A bare "game.exe" has an empty parent and comes back unchanged.
    return parent.empty() ? install_path : text::to_valid_utf8(parent.string());
}

AutoUpdateSteps real_auto_update_steps(App& app, const store::StoreClient& client)
{
    AutoUpdateSteps steps;
    steps.wait = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); };
    steps.settings_read = [&app] { return library::start_state(app).settings_read(); };
    // Asked when the step runs, after the wait, so a sign-in during those seconds counts.
    steps.signed_in = [&app] { return auth::Account::of(app).tokens().load("access_token").has_value(); };
    steps.store_text = [&client]() -> std::optional<std::string> {
        const auto& settings = client.settings();
        std::string url = settings.bucket_origin + "/vendelo/store.velk";
        std::string body;
        // The status is not looked at: whatever arrives is read as the document.
        auto exchange = client.get(
            url, {}, settings.document_limit_ms, {}, [&](const char* data, std::size_t size) {
                body.append(data, size);
                return true;
            },
            {}, store::Hops::secure_only);
        // A body that was cut short is dropped here and never reaches the catalog parser.
        if (exchange.ending != store::Ending::complete)
            return std::nullopt;
        return body;
    };
    steps.load_library = [&app] { return library::load(app); };
    steps.recorded_folder = [&app](const std::string& id) -> std::optional<fs::path> {
        const auto& registry = app.services().registry;
        // Without a registry store there is no recorded folder, and the caller falls back to
        // install_folder_of.
        return registry ? win_uninstall::recorded_install_folder(*registry, id) : std::nullopt;
    };
    steps.running = [](const fs::path& program) { return platform::is_program_running(program); };
    steps.download = [&app, &client](const store::DownloadArgs& args) {
        return store::store_download_package(app, client, args, [&app] { return auth::Account::of(app).tokens().load("access_token"); });
    };
    steps.install = [&app](const installer::InstallOptions& options) { return installer::install_package(app, options); };
    steps.log = [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    };
    steps.bucket_origin = client.settings().bucket_origin;
    return steps;
}

void auto_update_store_items(const AutoUpdateSteps& steps)
{
    steps.wait(std::chrono::seconds(8));
    // The settings are judged first; while they are guesses, the token is not even looked up.
    if (!steps.settings_read() || !steps.signed_in())
        return;
    auto text = steps.store_text();
    if (!text)
        return;
    store::StoreEntries entries = store::parse_store_catalog(*text, steps.bucket_origin);
    if (entries.items.empty())
        return;
    auto library = steps.load_library();
    if (!library.ok())
        return;
    for (const library::Item& item : library.value().items) {
        if (item.source != "store" || !item.installed || !item.auto_update)
            continue;
        auto entry = std::find_if(entries.items.begin(), entries.items.end(), [&](const store::StoreItem& e) { return e.id == item.id; });
        if (entry == entries.items.end() || entry->version.empty())
            continue;
        // An item without a recorded version takes whatever the catalog offers. Otherwise "1.10"
        // replaces "1.9", while "1.2.0" over "1.2" counts as equal and is skipped.
        if (!item.version.empty() && !is_newer_version(entry->version, item.version))
            continue;
        // Asked before the download, so a program in use costs no transfer.
        if (steps.running(fs::path(item.install_path)))
            continue; // looked at again at the next start
        auto package = steps.download(store::DownloadArgs { entry->id, entry->package, entry->sha256 });
        if (!package.ok())
            continue; // the download reported it on "download-progress"
        installer::InstallOptions options;
        options.vdpkg_path = package.value().string();
        auto recorded = steps.recorded_folder(item.id);
        options.install_path = recorded ? recorded->string() : install_folder_of(item.install_path);
        options.auto_update = true;
        if (auto installed = steps.install(options); !installed.ok())
            steps.log("auto-update failed for " + item.id + ": " + installed.error().message());
    }
}

} // namespace vendelo::update
