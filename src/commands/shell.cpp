/*
 * Hands the page the App's pending deep links and its custom folder.
 */
#include "commands/shell.h"

namespace vendelo {

void register_shell_commands(CommandTable& table)
{
    table.add_sync("take_deep_links", [](const CommandRequest& request) -> Result<Json> {
        Json links = Json::array();
        // With no links pending the answer is an empty array, not null.
        for (auto& link : request.app.pending_links().take())
            links.push_back(std::move(link));
        return links;
    });

    table.add_sync("get_custom_dir", [](const CommandRequest& request) -> Result<Json> {
        auto dir = TRY(request.app.custom_dir());
        return Json(dir.string());
    });
}

} // namespace vendelo
