/*
 * Compares the wanted folder with the places other library items occupy and returns the first
 * conflict as text. Both sides go through resolved before comparison, so links and spelling do not
 * hide an overlap.
 */
#include "installer/other_installs.h"

#include "installer/staging.h"
#include "uninstall/other_installs.h"
#include "uninstall/protected_folders.h"
#include "uninstall/win_uninstall.h"
#include "util/text.h"

namespace vendelo::installer {

namespace fs = std::filesystem;

namespace {

// Links of the parts that exist resolved, so two spellings of one folder compare equal.
fs::path resolved(const fs::path& path)
{
    return normal_folder(uninstall::canonical_or_lexical(path));
}

} // namespace

std::optional<std::string> other_install_refusal(const App& app, std::string_view id, const fs::path& folder)
{
    const platform::RegistryStore& registry = *app.services().registry;
    fs::path target = resolved(folder);
    // Returns before other items are examined, so updating in place is not refused.
    if (auto own = win_uninstall::recorded_install_folder(registry, id); own && resolved(*own) == target)
        return std::nullopt;
    for (const auto& item : uninstall::stored_and_listed_items(app, std::nullopt)) {
        if (item.id == id)
            continue;
        std::string whose = text::to_valid_utf8(item.name) + " (" + text::to_valid_utf8(item.id) + ")";
        // Only a Store item has an entry of ours that records its folder.
        if (auto recorded = item.source == "store" ? win_uninstall::recorded_install_folder(registry, item.id)
                                                   : std::nullopt) {
            fs::path other = resolved(*recorded);
            // With target /apps/a, a recorded /apps/a/b is held by it, while a recorded /apps
            // means target lies inside. Equal folders report the first case.
            if (uninstall::is_within(other, target))
                return "it holds the install of " + whose;
            if (uninstall::is_within(target, other))
                return "it lies inside the install of " + whose;
        }
        fs::path program(item.install_path);
        // Empty or relative program paths name no definite place and are skipped.
        if (program.is_absolute() && uninstall::is_within(resolved(program), target))
            return "it holds the install of " + whose;
    }
    return std::nullopt;
}

} // namespace vendelo::installer
