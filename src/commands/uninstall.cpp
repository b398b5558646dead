/*
 * Looks up how an item can be uninstalled and carries out an uninstall, as two separate commands
 * that keep no state between them here.
 */
#include "commands/uninstall.h"

#include "uninstall/uninstall_item.h"

namespace vendelo {

void register_uninstall_commands(CommandTable& table)
{
    table.add_sync("find_uninstaller", { "id" }, [](const CommandRequest& request) -> Result<Json> {
        auto id = TRY(request.args.text("id"));
        auto info = TRY(uninstall::find_uninstaller(request.app, id));
        return uninstall::serialize_uninstaller_info(info);
    });

    table.add_sync("uninstall_item", { "id", "method", "target" }, [](const CommandRequest& request) -> Result<Json> {
        auto id = TRY(request.args.text("id"));
        auto method = TRY(request.args.text("method"));
        auto target = TRY(request.args.text("target"));
        // The handler does not look the uninstaller up again: method and target go on as the
        // caller sent them.
        TRY_STATUS(uninstall::uninstall_item(request.app, id, method, target));
        return Json(nullptr);
    });
}

} // namespace vendelo
