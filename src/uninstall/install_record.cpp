/*
 * Writes, reads and removes the record of what an install did to its folder, split between a
 * registry value and a JSON file. The value decides: 1 means the whole folder is the install's and
 * the file is not consulted, 0 means the file lists the entries. Both places are found through the
 * id's uninstall entry, so that entry must exist before writing and still exist when the file is
 * removed.
 */
#include "uninstall/install_record.h"

#include <system_error>

#include "catalog/unicode.h"
#include "platform/atomic_file.h"
#include "platform/file_query.h"
#include "uninstall/win_uninstall.h"
#include "util/json.h"
#include "util/text.h"

namespace vendelo::uninstall {

namespace fs = std::filesystem;
using platform::Hive;

std::optional<fs::path> install_record_file(const platform::RegistryStore& registry,
    const std::optional<fs::path>& data_folder, std::string_view id)
{
    auto key = win_uninstall::find_package_entry(registry, id);
    if (!key || !data_folder)
        return std::nullopt;
    // Keeps what follows the last backslash: a key ending in \Uninstall\Game1 gives
    // installs/game1.json. With no backslash, npos + 1 wraps to 0 and the whole key is used.
    std::string name = text::to_lower(key->substr(key->rfind('\\') + 1));
    return *data_folder / "installs" / (name + ".json");
}

Status write_install_record(platform::RegistryStore& registry, const std::optional<fs::path>& data_folder,
    std::string_view id, const fs::path& folder, const InstallRecord& record)
{
    auto key = win_uninstall::find_package_entry(registry, id);
    if (!key)
        return Error("registry key not found");
    auto file = install_record_file(registry, data_folder, id);
    if (record.created_folder) {
        // The whole folder is the install's: a list from an earlier record says nothing more.
        std::error_code ec;
        // A failed removal can be ignored: with the value at 1, reading returns before it opens
        // the file.
        if (file)
            fs::remove(*file, ec);
    } else {
        if (!file)
            return Error("unknown path");
        Json document = Json::object();
        document["id"] = text::to_valid_utf8(id);
        document["folder"] = text::to_valid_utf8(folder.string());
        document["entries"] = Json::array();
        for (const auto& entry : record.entries)
            document["entries"].push_back(text::to_valid_utf8(entry));
        TRY_STATUS(platform::replace_file_in(file->parent_path(), file->filename(), document.dump()));
    }
    // The value goes last, so a list that could not be written leaves it untouched.
    return registry.set_value(Hive::CurrentUser, *key, created_folder_value,
        platform::RegistryValue::dword(record.created_folder ? 1 : 0));
}

std::optional<InstallRecord> read_install_record(const platform::RegistryStore& registry,
    const std::optional<fs::path>& data_folder, std::string_view id, const fs::path& folder)
{
    auto key = win_uninstall::find_package_entry(registry, id);
    if (!key)
        return std::nullopt;
    auto value = registry.get_value(Hive::CurrentUser, *key, created_folder_value);
    if (!value.ok() || !value->has_value() || (*value)->type != platform::RegistryType::DWord)
        return std::nullopt;
    InstallRecord record;
    record.created_folder = (*value)->number != 0;
    if (record.created_folder)
        return record;
    auto file = install_record_file(registry, data_folder, id);
    auto text = file ? platform::read_whole_file(file->string()) : std::nullopt;
    // From here on, a file that cannot be used gives a record with created_folder false and no
    // entries, not nullopt, so the folder does not pass for the install's own.
    if (!text)
        return record;
    Json document = Json::parse(*text, nullptr, false);
    // The file is named after the key alone, so a list left by an install into another folder is
    // caught here.
    if (!document.is_object() || document.value("id", Json()) != Json(std::string(id))
        || document.value("folder", Json()) != Json(text::to_valid_utf8(folder.string())))
        return record;
    const Json& entries = document.value("entries", Json::array());
    for (const auto& entry : entries) {
        if (entry.is_string())
            record.entries.push_back(entry.get<std::string>());
    }
    return record;
}

void remove_install_record(const platform::RegistryStore& registry, const std::optional<fs::path>& data_folder,
    std::string_view id)
{
    if (auto file = install_record_file(registry, data_folder, id)) {
        std::error_code ec;
        fs::remove(*file, ec);
    }
}

} // namespace vendelo::uninstall
