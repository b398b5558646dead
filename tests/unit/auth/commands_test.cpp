// The four account commands through the command table, with the App's account on the
// test cloud and the App's services: memory credentials and the fake browser as opener.
#include "core/app.h"
#include "commands/command_table.h"
#include "auth_fixture.h"
#include "commands/auth.h"
#include "support/fake_cloud/fake_browser.h"

#include <gtest/gtest.h>

#include <future>

namespace vendelo {
namespace {

// The fake browser behind the App's opener.
class BrowserOpener final : public platform::Opener {
public:
    // Takes the browser's opener function once, so the browser must outlive this object; Commands
    // declares it ahead of the App for that reason.
    explicit BrowserOpener(test::FakeBrowser& browser) : m_visit(browser.opener()) {}
    // Reports success whatever the visit leads to, so a sign-in that goes wrong in the browser
    // shows only through its callback.
    Status open_web_address(std::string_view url) override
    {
        m_visit(std::string(url));
        return {};
    }
    // Fails on purpose: a command that reached for the file manager here would show up as an
    // error.
    Status reveal_in_file_manager(std::string_view) override { return Error("not used"); }

private:
    std::function<void(const std::string&)> m_visit;
};

// One App with its command table, cloud and browser. The store is shared with the App's services,
// so a test can look at the raw credential items behind the commands' backs.
struct Commands {
    Commands()
    {
        // The account is set up here, before a test can dispatch anything, so the commands work
        // with the one that points at the test cloud.
        register_auth_commands(table);
        // Only the origin differs from the program's account: the test cloud's port is its own.
        app.shared<auth::Account>([&] { return auth::Account::for_app(app, auth::AccountSettings { cloud.url() }); });
    }

    // Turns the table's callback into a plain return value by blocking until the answer comes. The
    // promise lives on this stack frame, which is safe to refer to because get() returns only
    // after the callback has set it. A command that never answered would hang the test, and args
    // must be valid JSON because the parse result is unwrapped unchecked.
    Result<Json> call(const std::string& name, const std::string& args = "{}")
    {
        std::promise<Result<Json>> answer;
        table.dispatch(app, "main", name, parse_json_keeping_duplicates(args).value(), [&](Result<Json> r) { answer.set_value(std::move(r)); });
        return answer.get_future().get();
    }

    test::FakeCloud cloud;
    test::FakeBrowser browser;
    std::shared_ptr<platform::MemoryCredentialStore> store = std::make_shared<platform::MemoryCredentialStore>();
    App app { platform::Services { .folders = {}, .opener = std::make_shared<BrowserOpener>(browser), .credentials = store } };
    CommandTable table;
};

// The exact text of the profile, member order and nulls included, since the tests compare dumped
// JSON as strings.
const char* profile = R"({"id":"u-1001","email":"tester@example.com","username":"tester","nickname":"Test User","avatarUrl":null,"customUrl":null,"role":"user"})";

// One account goes through both kinds of sign-in with a sign-out between them, so each step also
// checks what the step before left in the store.
TEST(AuthCommands, SignInSessionSignOut)
{
    Commands commands;
    EXPECT_EQ(commands.call("auth_session").value().dump(), R"({"authenticated":false})");
    auto signed_in = commands.call("auth_login", R"({"credentials":{"identifier":"tester@example.com","password":"vendelo-test"}})");
    ASSERT_TRUE(signed_in.ok()) << signed_in.error().message();
    EXPECT_EQ(signed_in.value().dump(), profile);
    EXPECT_EQ(commands.call("auth_session").value().dump(), std::string(R"({"authenticated":true,"user":)") + profile + "}");
    EXPECT_TRUE(commands.store->item("access_token.vendelo") && commands.store->item("refresh_token.vendelo"));
    EXPECT_EQ(commands.call("auth_logout").value(), Json(nullptr));
    EXPECT_EQ(commands.call("auth_session").value().dump(), R"({"authenticated":false})");
    // The negated "or" demands that both items are gone, not just one of them.
    EXPECT_FALSE(commands.store->item("access_token.vendelo") || commands.store->item("refresh_token.vendelo"));
    auto browser = commands.call("auth_pkce_login");
    ASSERT_TRUE(browser.ok()) << browser.error().message();
    EXPECT_EQ(browser.value().dump(), profile);
    // The password sign-in before this opened no address, so the single one belongs to the browser
    // sign-in.
    EXPECT_EQ(commands.browser.opened().size(), 1u);
    EXPECT_TRUE(commands.store->item("access_token.vendelo"));
}

TEST(AuthCommands, ErrorTextsReachThePage)
{
    Commands commands;
    // The first three rows fail while the arguments are read; only the last is well formed and
    // gets its text from the cloud's refusal. A missing credentials object and a missing field
    // inside it are worded differently.
    const std::pair<const char*, std::string> cases[] = {
        { R"({})", "invalid args `credentials` for command `auth_login`: command auth_login missing required key credentials" },
        { R"({"credentials":{"identifier":"x"}})", "invalid args `credentials` for command `auth_login`: missing field `password`" },
        { R"({"credentials":{"identifier":"x","password":5}})",
            "invalid args `credentials` for command `auth_login`: invalid type: integer, expected a string" },
        { R"({"credentials":{"identifier":"x","password":"y"}})", "login failed (401 Unauthorized): bad credentials" },
    };
    for (const auto& [args, text] : cases) {
        auto answer = commands.call("auth_login", args);
        ASSERT_FALSE(answer.ok()) << args;
        EXPECT_EQ(answer.error().message(), text);
    }
}

} // namespace
} // namespace vendelo
