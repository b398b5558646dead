/*
 * Connects the archive functions to the command table. For each command, the opts argument is read
 * into an options struct by the JsonRead specialisations here, then the archive work runs through
 * the app's blocking runner. A failure at either step is returned as the command's error.
 */
#include "commands/archive.h"

#include "archive/vdbox.h"

namespace vendelo {

template<>
struct JsonRead<archive::ArchivePackOptions> {
    static Result<archive::ArchivePackOptions> read(const Json& value)
    {
        archive::ArchivePackOptions options;
        // The reader is bound to the fields of options, which read then fills from the JSON.
        RecordReader record("ArchivePackOptions");
        record.path("sources", options.sources)
            .path("outputPath", options.output_path)
            .required("password", options.password);
        // Returns the error at once, so a partly filled struct does not reach the caller.
        TRY_STATUS(record.read(value));
        return options;
    }
};

template<>
struct JsonRead<archive::ExtractOptions> {
    static Result<archive::ExtractOptions> read(const Json& value)
    {
        archive::ExtractOptions options;
        RecordReader record("ExtractOptions");
        record.path("archivePath", options.archive_path)
            .path("destDir", options.dest_dir)
            .required("password", options.password);
        TRY_STATUS(record.read(value));
        return options;
    }
};

void register_archive_commands(CommandTable& table)
{
    // Key derivation and the whole archive's bytes are blocking work.
    table.add_async("pack_vdbox", { "opts" }, [](const CommandRequest& request) -> Result<Json> {
        auto options = TRY(request.args.record<archive::ArchivePackOptions>("opts"));
        // The job holds options by reference, so this relies on run_and_wait not returning before
        // the job has ended.
        TRY_STATUS(request.app.blocking().run_and_wait([&options] { return archive::create_vdbox(options); }));
        // Success has no data to report, so the result is JSON null.
        return Json(nullptr);
    });

    table.add_async("extract_vdbox", { "opts" }, [](const CommandRequest& request) -> Result<Json> {
        auto options = TRY(request.args.record<archive::ExtractOptions>("opts"));
        TRY_STATUS(request.app.blocking().run_and_wait([&options] { return archive::open_vdbox(options); }));
        return Json(nullptr);
    });
}

} // namespace vendelo
