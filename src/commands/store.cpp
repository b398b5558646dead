/*
 * Lists and refreshes the store, and downloads or cancels packages. The handlers share state
 * through the App: one StoreClient lookup, the TrustedPackages that a refresh is given, and the
 * DownloadCancelTable.
 */
#include "commands/store.h"

#include "auth/account.h"
#include "store/package_download.h"
#include "store/progress.h"
#include "store/store_list.h"

namespace vendelo {

namespace {

// Reads the token from the same Account that the auth commands use.
std::optional<std::string> stored_access_token(App& app)
{
    return auth::Account::of(app).tokens().load("access_token");
}

} // namespace

void register_store_commands(CommandTable& table)
{
    table.add_sync("store_entries", [](const CommandRequest& request) -> Result<Json> {
        auto& app = request.app;
        return store::serialize_store_entries(store::store_entries(app.custom_dir(), store::StoreClient::of(app).settings().bucket_origin));
    });
    table.add_async("refresh_store", [](const CommandRequest& request) -> Result<Json> {
        auto& app = request.app;
        TRY_STATUS(store::refresh_store(store::StoreClient::of(app), app.custom_dir(), &app.shared<store::TrustedPackages>()));
        return Json(nullptr);
    });
    table.add_async("store_download_package", { "args" }, [](const CommandRequest& request) -> Result<Json> {
        auto args = TRY(request.args.record<store::DownloadArgs>("args"));
        App& app = request.app;
        // The token is passed as a function, not a value, so it is read from the store when the
        // download calls for it.
        auto path = TRY(store::store_download_package(app, store::StoreClient::of(app), args, [&app] { return stored_access_token(app); }));
        return Json(path.string());
    });
    // Being sync, this runs on the dispatching thread and need not wait for the download, which is
    // a task of its own. The answer is null whatever the table holds for the id.
    table.add_sync("store_cancel_download", { "id" }, [](const CommandRequest& request) -> Result<Json> {
        auto id = TRY(request.args.text("id"));
        request.app.shared<store::DownloadCancelTable>().cancel(id);
        return Json(nullptr);
    });
}

} // namespace vendelo
