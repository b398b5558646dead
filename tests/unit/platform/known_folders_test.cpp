#include "platform/known_folders.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vendelo::platform {
namespace {

TEST(KnownFolders, VariablesThenXdgThenHome)
{
    struct Case {
        std::map<std::string, std::string> env;
        std::optional<std::string> local;
        std::optional<std::string> roaming;
        std::optional<std::string> home;
    } cases[] = {
        { { { "LOCALAPPDATA", "/l" }, { "APPDATA", "/r" }, { "XDG_DATA_HOME", "/x" }, { "HOME", "/h" } }, "/l", "/r", "/h" },
        { { { "XDG_DATA_HOME", "/xd" }, { "XDG_CONFIG_HOME", "/xc" }, { "HOME", "/h" } }, "/xd", "/xc", "/h" },
        { { { "HOME", "/h" } }, "/h/.local/share", "/h/.config", "/h" },
        // Relative values do not count.
        { { { "LOCALAPPDATA", "rel" }, { "XDG_DATA_HOME", "" }, { "HOME", "/h" } }, "/h/.local/share", "/h/.config", "/h" },
        { { { "APPDATA", "/r" }, { "HOME", "rel" } }, std::nullopt, "/r", std::nullopt },
        { {}, std::nullopt, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        auto folders = known_folders([&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        auto text = [](const std::optional<std::filesystem::path>& p) { return p ? std::optional<std::string>(p->string()) : std::nullopt; };
        EXPECT_EQ(text(folders.local_app_data), c.local);
        EXPECT_EQ(text(folders.roaming_app_data), c.roaming);
        EXPECT_EQ(text(folders.home), c.home);
    }
}

// The rule of KnownFolders::home, for code that is not handed a KnownFolders.
TEST(KnownFolders, HomeFolderFromTheProcessEnvironment)
{
    test::TempEnv env;
    EXPECT_EQ(home_folder(), env.root() / "home");
    for (const char* relative : { "", "home", "~/x" }) {
        env.set("HOME", relative);
        EXPECT_EQ(home_folder(), std::nullopt) << relative;
    }
    env.unset("HOME");
    EXPECT_EQ(home_folder(), std::nullopt);
}

} // namespace
} // namespace vendelo::platform
