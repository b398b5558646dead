#include "commands/package_builder.h"

#include "installer/package_builder.h"

namespace vendelo {

void register_package_builder_commands(CommandTable& table)
{
    // Compressing a whole folder takes as long as it takes: the blocking pool.
    table.add_async("pack_vdpkg", { "opts" }, [](const CommandRequest& request) -> Result<Json> {
        auto options = TRY(request.args.record<installer::PackOptions>("opts"));
        TRY_STATUS(request.app.blocking().run_and_wait([&options] { return installer::pack_package(options); }));
        return Json(nullptr);
    });
}

} // namespace vendelo
