/*
 * Answers catalog lookups for an installed program and refreshes the catalog on request.
 */
#include "commands/catalog.h"

#include "catalog/catalog.h"
#include "catalog/match.h"
#include "catalog/refresh.h"
#include "net/endpoints.h"

namespace vendelo {

void register_catalog_commands(CommandTable& table)
{
    table.add_sync("catalog_match", { "name", "installPath" }, [](const CommandRequest& request) -> Result<Json> {
        auto name = TRY(request.args.text("name"));
        auto install_path = TRY(request.args.path("installPath"));
        auto custom_dir = request.app.custom_dir();
        // A custom folder that cannot be found does not fail the match: the error becomes nullopt
        // and the catalog is loaded without it.
        catalog::Catalog catalog = catalog::load_catalog(custom_dir.ok() ? std::optional(custom_dir.value()) : std::nullopt);
        const catalog::CatalogEntry* entry = catalog::catalog_match_entry(catalog, request.app.services().registry.get(), name, install_path);
        if (!entry)
            return Json(nullptr);
        // The serializer yields JSON text; parsing it again gives the caller an object rather than
        // one quoted string.
        return Json::parse(catalog::serialize_catalog_match(entry));
    });

    table.add_async("refresh_catalog", [](const CommandRequest& request) -> Result<Json> {
        TRY_STATUS(catalog::refresh_catalog(request.app.custom_dir(), catalog::RefreshOptions { net::bucket_url(), 8000 }));
        return Json(nullptr);
    });
}

} // namespace vendelo
