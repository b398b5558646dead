/*
 * Creates the asset folders under the custom folder and brings an older custom folder over to the
 * new place. Migration copies into a temporary sibling, rewrites the old path in the copied
 * data.velk and only then renames, so the new folder never appears half-filled. The old folder is
 * left as it was, so a failed attempt can be repeated. Migration has to run before
 * ensure_asset_dirs, whose folders would make the new place count as already migrated.
 */
#include "paths/custom_folder.h"

#include "platform/atomic_file.h"
#include "util/text.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>

namespace vendelo::paths {

namespace fs = std::filesystem;

namespace {

Error fs_error(const std::error_code& error) { return Error(error.message()); }

void remove_quietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Replaces the old folder's text by the new one's in the copy's data.velk; a file that
// is missing, not UTF-8 or cannot be written stays as it was.
void rewrite_library_paths(const fs::path& library_file, const std::string& old_text, const std::string& new_text)
{
    std::ifstream in(library_file, std::ios::binary);
    if (!in)
        return;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty old text would match without ever advancing, so the loop below would not end.
    if (in.bad() || !text::is_valid_utf8(text) || old_text.empty())
        return;
    std::string rewritten;
    bool changed = false;
    std::size_t from = 0;
    for (;;) {
        auto at = text.find(old_text, from);
        if (at == std::string::npos)
            break;
        rewritten.append(text, from, at - from);
        rewritten += new_text;
        // The search continues in the original text behind the match, so a new path containing the
        // old one ("/a" to "/a/b") is not replaced again.
        from = at + old_text.size();
        changed = true;
    }
    if (!changed)
        return;
    rewritten.append(text, from, std::string::npos);
    in.close();
    // Through a temporary sibling: a write that fails half-way leaves the copy whole.
    (void)platform::replace_file(library_file, rewritten);
}

} // namespace

Result<fs::path> custom_dir(const App& app) { return app.custom_dir(); }

std::optional<fs::path> old_custom_dir(const AppFolders& folders)
{
    if (!folders.roaming_app_data || folders.roaming_app_data->empty())
        return std::nullopt;
    return *folders.roaming_app_data / "com.quorvane.vendelo" / "custom";
}

Status ensure_asset_dirs(const App& app)
{
    auto dir = TRY(custom_dir(app));
    std::error_code error;
    fs::create_directories(dir / "apps", error);
    if (error)
        return fs_error(error);
    dir = TRY(custom_dir(app));
    fs::create_directories(dir / "games", error);
    if (error)
        return fs_error(error);
    return {};
}

// Stops at the first error and leaves what was copied so far for the caller to remove.
Status copy_dir_recursive(const fs::path& source, const fs::path& target)
{
    std::error_code error;
    fs::create_directories(target, error);
    if (error)
        return fs_error(error);
    fs::directory_iterator it(source, error);
    if (error)
        return fs_error(error);
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            return fs_error(error);
        const auto& entry = *it;
        auto entry_target = target / entry.path().filename();
        bool is_link = entry.is_symlink(error);
        if (error)
            return fs_error(error);
        // Links are not descended into, so a link to a parent folder cannot recurse endlessly.
        // copy_file copies the content behind a link to a file; a link to a folder makes it fail,
        // and the whole copy with it.
        bool is_dir = !is_link && entry.is_directory(error);
        if (error)
            return fs_error(error);
        if (is_dir) {
            TRY_STATUS(copy_dir_recursive(entry.path(), entry_target));
            continue;
        }
        fs::copy_file(entry.path(), entry_target, fs::copy_options::overwrite_existing, error);
        if (error)
            return fs_error(error);
    }
    // A failed increment yields the end iterator, which leaves the loop before its own check runs.
    if (error)
        return fs_error(error);
    return {};
}

void migrate_custom_dir(const std::optional<fs::path>& old_dir, const std::optional<fs::path>& new_dir)
{
    if (!old_dir || !new_dir)
        return;
    std::error_code error;
    // Anything at the new place (a folder or even a file) means migrated or fresh.
    // An error that hides what is there counts as something being there.
    if (fs::symlink_status(*new_dir, error).type() != fs::file_type::not_found)
        return;
    if (!fs::exists(*old_dir, error))
        return;

    // A sibling of the final folder, so the rename stays within one parent; leftovers of an
    // interrupted run are cleared first.
    auto migrating = new_dir->parent_path() / "migrating";
    remove_quietly(migrating);
    if (!copy_dir_recursive(*old_dir, migrating).ok()) {
        remove_quietly(migrating);
        return;
    }
    rewrite_library_paths(migrating / "data.velk", old_dir->string(), new_dir->string());
    fs::create_directories(new_dir->parent_path(), error);
    fs::rename(migrating, *new_dir, error);
    if (error)
        remove_quietly(migrating);
}

void migrate_custom_dir(const App& app)
{
    auto new_dir = custom_dir(app);
    migrate_custom_dir(old_custom_dir(app.folders()), new_dir.ok() ? std::optional<fs::path>(new_dir.value()) : std::nullopt);
}

} // namespace vendelo::paths
