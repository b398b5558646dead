/*
 * Offers the program's own update check and installation as async commands, and starts the
 * automatic update of store items.
 */
#include "commands/update.h"

#include "util/version.h"
#include "update/manifest.h"
#include "update/self_update.h"
#include "update/store_auto_update.h"

namespace vendelo {

void register_update_commands(CommandTable& table)
{
    table.add_async("check_for_update", [](const CommandRequest& request) -> Result<Json> {
        return update::check_for_update(store::StoreClient::of(request.app), app_version);
    });
    table.add_async("download_and_install_update", [](const CommandRequest& request) -> Result<Json> {
        TRY_STATUS(update::download_and_install_update(request.app, store::StoreClient::of(request.app)));
        return Json(nullptr);
    });
}

// Not in the command table: code that holds the App calls it directly. It returns nothing, so
// callers learn of no failure through it.
void auto_update_store_items(App& app)
{
    update::auto_update_store_items(update::real_auto_update_steps(app, store::StoreClient::of(app)));
}

} // namespace vendelo
