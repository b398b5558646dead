// The services the window and vendelo-cli build from the environment, once.
#include "platform/services.h"
#include "../installer/test_env.h"

#include <gtest/gtest.h>

namespace vendelo::platform {
namespace {

namespace fs = std::filesystem;
using test_support::TestEnv;

TEST(DefaultServices, FoldersAndRegistryStoreFromTheEnvironment)
{
    TestEnv env;
    auto services = default_services();
    EXPECT_EQ(services.folders.local_app_data, env.home / ".local/share");
    EXPECT_EQ(services.folders.roaming_app_data, env.home / ".config");
    EXPECT_EQ(services.folders.home, env.home);
    ASSERT_TRUE(services.registry);
    EXPECT_EQ(services.registry->directory(), env.root / "default-registry");
    // Only their presence is checked.
    EXPECT_TRUE(services.links && services.self_delete && services.processes && services.opener && services.credentials);
}

TEST(DefaultServices, EnvironmentSelectsTheShortcutBackendWhenBuilt)
{
    TestEnv env;
    // The variable is read while default_services() runs, so the choice is fixed in the returned
    // object: windows keeps its PowerShell backend after the variable is unset.
    setenv("VENDELO_SHORTCUTS", "powershell", 1);
    auto windows = default_services();
    unsetenv("VENDELO_SHORTCUTS");
    auto desktop = default_services();

    ASSERT_TRUE(windows.links->create_shortcuts("A", "/a", true, false).ok());
    EXPECT_EQ(env.powershell_calls().size(), 1u);
    // Only a desktop shortcut was requested above, so this path is worked out from the folders and
    // not looked up on disk.
    EXPECT_EQ(windows.links->start_menu_shortcut_path("A"),
        env.home / ".config/Microsoft/Windows/Start Menu/Programs/Quorvane/A.lnk");
    ASSERT_TRUE(desktop.links->create_shortcuts("A", "/a", true, false).ok());
    // Still one: the second backend wrote the .desktop file itself and did not start PowerShell.
    EXPECT_EQ(env.powershell_calls().size(), 1u);
    EXPECT_TRUE(fs::exists(env.home / "Desktop/A.desktop"));
}

} // namespace
} // namespace vendelo::platform
