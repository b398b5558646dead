/*
 * Exposes package installation to the page: reading a manifest, installing, and opening the
 * installer window for a package file or a store item. The handlers only decode arguments and pass
 * on errors; the work is done by the installer functions. Reading the manifest and the ready
 * signal are sync, while installing and opening windows run as tasks.
 */
#include "commands/installer.h"

#include "installer/install.h"
#include "installer/installer_window.h"
#include "installer/manifest.h"
#include "installer/store_item.h"

namespace vendelo {

void register_installer_commands(CommandTable& table)
{
    table.add_sync("read_vdpkg_manifest", { "path" }, [](const CommandRequest& request) -> Result<Json> {
        auto path = TRY(request.args.path("path"));
        auto manifest = TRY(installer::read_package_manifest(path));
        return installer::serialize_manifest(manifest);
    });

    // The installation blocks for as long as it takes, so it runs on the blocking pool.
    table.add_async("install_vdpkg", { "opts" }, [](const CommandRequest& request) -> Result<Json> {
        auto options = TRY(request.args.record<installer::InstallOptions>("opts"));
        App& app = request.app;
        // The references to app and options stay valid because this handler waits for the pool's
        // work to end before it returns. Without the wait, options would be destroyed while still
        // in use.
        TRY_STATUS(app.blocking().run_and_wait([&app, &options] { return installer::install_package(app, options); }));
        return Json(nullptr);
    });

    table.add_async("open_installer_window", { "vdpkgPath", "cover" }, [](const CommandRequest& request) -> Result<Json> {
        auto vdpkg_path = TRY(request.args.path("vdpkgPath"));
        auto cover = TRY(request.args.text("cover"));
        TRY_STATUS(installer::open_installer_window(request.app, vdpkg_path, cover));
        return Json(nullptr);
    });

    table.add_async("open_store_installer_window", { "item" }, [](const CommandRequest& request) -> Result<Json> {
        auto item = TRY(request.args.record<installer::StoreItem>("item"));
        TRY_STATUS(installer::open_store_installer_window(request.app, item));
        return Json(nullptr);
    });

    // Takes no arguments: the ready signal is handled for the App as a whole, and the sending
    // window's label is not passed on.
    table.add_sync("installer_window_ready", [](const CommandRequest& request) -> Result<Json> {
        TRY_STATUS(installer::installer_window_ready(request.app));
        return Json(nullptr);
    });
}

} // namespace vendelo
