/*
 * Exports, previews and imports customization packs. Export works from the custom folder, preview
 * needs only the pack file, and import is given the whole App. Preview and import answer with
 * serialized results, export with null.
 */
#include "commands/packs.h"

#include "customizations/packs.h"

namespace vendelo {

void register_pack_commands(CommandTable& table)
{
    table.add_sync("export_customizations", { "outputPath", "author", "description" },
        [](const CommandRequest& request) -> Result<Json> {
            customizations::ExportOptions options;
            options.output_path = TRY(request.args.path("outputPath"));
            // Author and description may be left out, while outputPath is required.
            options.author = TRY(request.args.optional_text("author"));
            options.description = TRY(request.args.optional_text("description"));
            // The custom_dir() result is passed on unopened, so export_pack handles a failed
            // lookup itself.
            TRY_STATUS(customizations::export_pack(request.app.custom_dir(), options));
            return Json(nullptr);
        });

    table.add_sync("preview_customizations", { "filePath" }, [](const CommandRequest& request) -> Result<Json> {
        auto file_path = TRY(request.args.path("filePath"));
        auto manifest = TRY(customizations::preview_pack(file_path));
        return customizations::serialize_export_manifest(manifest);
    });

    table.add_sync("import_customizations", { "filePath", "overwrite" }, [](const CommandRequest& request) -> Result<Json> {
        auto file_path = TRY(request.args.path("filePath"));
        // Required, with no default: the caller has to say whether to overwrite.
        auto overwrite = TRY(request.args.boolean("overwrite"));
        auto counts = TRY(customizations::import_pack(request.app, file_path, overwrite));
        return customizations::serialize_import_result(counts);
    });
}

} // namespace vendelo
