// The Store auto-update with its real steps (token store, Store document, download,
// installer, process table) against the local test cloud's real packages: an older
// installed Starfall Drift is left alone while it runs and updated once it has ended.
#include "update/store_auto_update.h"

#include "auth/account.h"
#include "cloud_settings.h"
#include "library/library_store.h"
#include "platform/running_programs.h"
#include "support/fake_cloud/fake_cloud.h"
#include "support/fake_cloud/store_fixture.h"
#include "unit/installer/install_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vendelo::update {
namespace {

namespace fs = std::filesystem;
using testing::settings_for;

std::optional<library::Item> item_of(App& app, const std::string& id)
{
    auto library = library::load(app);
    if (library.ok())
        for (const auto& item : library->items)
            if (item.id == id)
                return item;
    return std::nullopt;
}

TEST(StoreAutoUpdateCloud, UpdatesAnInstalledOlderPackageOnceItsProgramHasEnded)
{
    test_support::AppFixture world;
    App& app = world.app;
    test::FakeCloud cloud;
    auto packages = test::publish_fixture_store(cloud.store(), test::default_store_fixture());
    store::StoreClient client(settings_for(cloud.store_url()));
    auto credentials = std::make_shared<platform::MemoryCredentialStore>();
    auto account = std::make_shared<auth::Account>(auth::AccountSettings { cloud.url() }, credentials, auth::BrowserOpener {});
    app.shared<auth::Account>([account] { return account; });
    cloud.accept_access_token("at-auto-update");
    ASSERT_TRUE(account->tokens().save("access_token", "at-auto-update").ok());

    // Starfall Drift 1.0.0, installed from the Store with automatic updates on.
    auto old = std::find_if(packages.begin(), packages.end(), [](const auto& p) { return p.id == "starfall-drift" && p.version == "1.0.0"; });
    ASSERT_NE(old, packages.end());
    auto package = store::store_download_package(app, client, { "starfall-drift", old->key, old->sha256 }, [] { return std::string("at-auto-update"); });
    ASSERT_TRUE(package.ok()) << package.error().message();
    fs::path folder = world.env.root / "Games" / "Starfall Drift";
    ASSERT_TRUE(installer::install_package(app, { package.value().string(), folder.string(), false, false, std::nullopt, true }).ok());
    auto installed = item_of(app, "starfall-drift");
    ASSERT_TRUE(installed);
    ASSERT_EQ(installed->version, "1.0.0");

    auto steps = real_auto_update_steps(app, client);
    steps.wait = [](std::chrono::milliseconds) {};
    std::vector<std::string> lines;
    steps.log = [&](const std::string& line) { lines.push_back(line); };

    // Running under its interpreter: the process's exe is /bin/sh, its command line names the program.
    pid_t game = ::fork();
    if (game == 0) {
        ::setpgid(0, 0); // its sleep goes with it
        ::execl("/bin/sh", "sh", installed->install_path.c_str(), "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 2000 && !platform::is_program_running(installed->install_path); ++i)
        ::usleep(10000);
    auto_update_store_items(steps);
    EXPECT_EQ(item_of(app, "starfall-drift")->version, "1.0.0");
    ::kill(-game, SIGKILL);
    ::waitpid(game, nullptr, 0);

    auto_update_store_items(steps);
    auto updated = item_of(app, "starfall-drift");
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->version, "1.1.0");
    EXPECT_EQ(updated->install_path, installed->install_path);
    EXPECT_TRUE(updated->auto_update);
    EXPECT_TRUE(lines.empty());
    // The update's progress names its item, so an installer window can tell it from its own.
    auto progress = world.sink->texts("install-progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), R"({"step":"done","pct":1.0,"message":"","done":true,"error":null,"id":"starfall-drift"})");
}

} // namespace
} // namespace vendelo::update
