/*
 * Connects the account commands to the auth functions. Both logins, the session query and the
 * logout work on the one Account that account_of yields for the App, so they share its state. All
 * are async, so they run as tasks and not on the dispatching thread.
 */
#include "commands/auth.h"

#include "auth/account.h"
#include "auth/login.h"
#include "auth/pkce.h"
#include "auth/session.h"

namespace vendelo {

namespace {

// One account per App, built on first use from its services; tests may put their own in first.
const auth::Account& account_of(App& app)
{
    return auth::Account::of(app);
}

} // namespace

void register_auth_commands(CommandTable& table)
{
    // The auth_ prefix matters: logging_failures in the command table goes by it to keep failures
    // of these commands out of the log.
    table.add_async("auth_login", { "credentials" }, [](const CommandRequest& request) -> Result<Json> {
        auto credentials = TRY(request.args.record<auth::LoginCredentials>("credentials"));
        auto profile = TRY(auth::login(account_of(request.app), credentials));
        return auth::serialize_user_profile(profile);
    });
    table.add_async("auth_pkce_login", [](const CommandRequest& request) -> Result<Json> {
        auto profile = TRY(auth::pkce_login(account_of(request.app), request.app.blocking()));
        return auth::serialize_user_profile(profile);
    });
    table.add_async("auth_session", [](const CommandRequest& request) -> Result<Json> {
        return auth::serialize_auth_session(auth::session(account_of(request.app)));
    });
    table.add_async("auth_logout", [](const CommandRequest& request) -> Result<Json> {
        auth::logout(account_of(request.app));
        return Json(nullptr);
    });
}

} // namespace vendelo
