#include "commands/icons.h"

#include "icons/icon_cache.h"

namespace vendelo {

void register_icon_commands(CommandTable& table)
{
    // Reading a large executable is blocking work, so it runs on the blocking pool.
    table.add_async("extract_exe_icon", { "id", "exePath" }, [](const CommandRequest& request) -> Result<Json> {
        auto id = TRY(request.args.text("id"));
        auto exe_path = TRY(request.args.path("exePath"));
        auto custom_dir = TRY(request.app.custom_dir());
        auto extract = icons::item_icon_extractor(request.app.services().desktop_icons);
        auto icon = TRY(request.app.blocking().run_and_wait([&] { return icons::cached_exe_icon(custom_dir, id, exe_path, extract); }));
        if (!icon)
            return Json(nullptr);
        return Json(icon->string());
    });
}

} // namespace vendelo
