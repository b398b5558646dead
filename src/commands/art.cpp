/*
 * Connects the custom art commands to the customizations functions. Each handler decodes its
 * arguments before doing anything else, so a missing or malformed one ends the command before a
 * file is touched. Results go back as a path in JSON text or as null.
 */
#include "commands/art.h"

#include "catalog/unicode.h"
#include "util/text.h"
#include "customizations/art.h"
#include "platform/drive_map.h"

namespace vendelo {

namespace {

// A file name may hold bytes that are not UTF-8, which a JSON string cannot carry, so the text is
// repaired first.
Json path_text(const std::filesystem::path& path) { return Json(text::to_valid_utf8(path.string())); }

} // namespace

void register_art_commands(CommandTable& table)
{
    table.add_sync("copy_asset", { "source", "itemId", "assetType", "itemType" }, [](const CommandRequest& request) -> Result<Json> {
        auto source = TRY(request.args.path("source"));
        auto item_id = TRY(request.args.text("itemId"));
        auto asset_type = TRY(request.args.text("assetType"));
        auto item_type = TRY(request.args.text("itemType"));
        auto custom_dir = TRY(request.app.custom_dir());
        auto copied = TRY(customizations::copy_asset(custom_dir, platform::host_form(source), item_id, asset_type, item_type,
            customizations::now_milliseconds()));
        return path_text(copied);
    });

    table.add_sync("delete_asset", { "path" }, [](const CommandRequest& request) -> Result<Json> {
        auto path = TRY(request.args.path("path"));
        // Unlike the other two handlers, this passes the custom_dir() result on unopened, so
        // delete_asset decides what a failed lookup means.
        TRY_STATUS(customizations::delete_asset(request.app.custom_dir(), platform::host_form(path)));
        return Json(nullptr);
    });

    table.add_sync("find_custom_asset", { "id", "kind" }, [](const CommandRequest& request) -> Result<Json> {
        auto id = TRY(request.args.text("id"));
        auto kind = TRY(request.args.text("kind"));
        auto custom_dir = TRY(request.app.custom_dir());
        auto found = customizations::find_custom_asset(custom_dir, id, kind);
        // No match is a successful null, not an error.
        return found ? path_text(*found) : Json(nullptr);
    });
}

} // namespace vendelo
