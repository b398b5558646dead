#include "commands/system.h"

#include "catalog/unicode.h"
#include "util/text.h"
#include "platform/system_figures.h"

#include <charconv>
#include <cstdlib>

namespace vendelo {

namespace {

// The float's shortest decimal text read back as a double, so 12.3f is written as 12.3
// and not as 12.300000190734863.
Json float_number(float value)
{
    char text[32];
    auto end = std::to_chars(text, text + sizeof text - 1, value).ptr;
    *end = '\0';
    return Json(std::strtod(text, nullptr));
}

} // namespace

void register_system_commands(CommandTable& table)
{
    table.add_sync("get_disk_info", { "path" }, [](const CommandRequest& request) -> Result<Json> {
        auto path = TRY(request.args.path("path"));
        auto drive = text::to_upper(platform::leading_characters(path, 2));
        auto info = platform::disk_info(path, std::move(drive), platform::live_system_probe());
        Json out = Json::object();
        out["drive"] = text::to_valid_utf8(info.drive);
        out["available"] = info.available;
        out["total"] = info.total;
        out["used"] = info.used;
        return out;
    });

    // Blocks its thread for the 200 ms between the two processor samples.
    table.add_sync("get_system_stats", [](const CommandRequest&) -> Result<Json> {
        auto stats = platform::system_stats(platform::live_system_probe());
        Json out = Json::object();
        out["cpuUsage"] = float_number(stats.cpu_usage);
        out["memoryUsed"] = stats.memory_used;
        out["memoryTotal"] = stats.memory_total;
        out["diskUsed"] = stats.disk_used;
        out["diskTotal"] = stats.disk_total;
        return out;
    });
}

} // namespace vendelo
