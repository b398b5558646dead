/*
 * Starts library items, shows paths in the file manager and opens web pages, through the process
 * and opener services of the App. Both commands that open a page go through open_url, so its
 * address check covers them alike.
 */
#include "commands/launch.h"

#include "library/launcher.h"
#include "net/endpoints.h"
#include "platform/drive_map.h"
#include "platform/opener.h"

namespace vendelo {

namespace {

Result<Json> open_url(App& app, const std::string& url)
{
    if (!platform::is_web_address(url))
        return Error("only http and https addresses can be opened: " + url);
    TRY_STATUS(app.services().opener->open_web_address(url));
    return Json(nullptr);
}

} // namespace

void register_launch_commands(CommandTable& table)
{
    table.add_sync("launch_app", { "args" }, [](const CommandRequest& request) -> Result<Json> {
        auto args = TRY(request.args.record<library::LaunchArgs>("args"));
        TRY_STATUS(library::launch(*request.app.services().processes, args));
        return Json(nullptr);
    });

    table.add_sync("show_in_folder", { "path" }, [](const CommandRequest& request) -> Result<Json> {
        auto path = TRY(request.args.path("path"));
        // Where the drive map has no host path for the argument, the path is used as it came.
        TRY_STATUS(request.app.services().opener->reveal_in_file_manager(platform::to_host_path(path).value_or(path)));
        return Json(nullptr);
    });

    table.add_sync("open_url", { "url" }, [](const CommandRequest& request) -> Result<Json> {
        auto url = TRY(request.args.text("url"));
        return open_url(request.app, url);
    });

    table.add_sync("open_eula", [](const CommandRequest& request) -> Result<Json> {
        // The path is appended with its own leading slash, so site_url() has to end without one.
        return open_url(request.app, net::site_url() + "/legal/eula");
    });
}

} // namespace vendelo
