/*
 * Checks how a user's folders are derived from environment variables: an absolute value is taken,
 * a missing, empty or relative one gives way to the next source, and without an absolute HOME the
 * last fallback yields nothing. Two tests pass in a lookup function and so leave the process
 * environment alone; the other two set real variables through a TempEnv, because the calls they
 * make are given no lookup. The last test sets the variables first and then asks several modules
 * in turn, so a reader with a rule of its own shows up as a differing path.
 */
#include "platform/known_folders.h"
#include "platform/registry_store.h"
#include "platform/scheme_registration.h"
#include "platform/shell_links.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vendelo::platform {
namespace {

TEST(KnownFolders, VariablesThenXdgThenHome)
{
    // The local and roaming folders are worked out separately. With APPDATA=/r and HOME=rel, the
    // roaming folder is /r while the local one has no source left and is nullopt.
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
        // Answers as getenv does, with nullptr for a name that is not set. The pointer refers to
        // text held by the case, which outlives the call.
        auto folders = known_folders([&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        // Turns the path into text and keeps "none" apart from an empty path, so that it compares
        // directly with the table.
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
    // Empty, relative and tilde values are all refused: "~/x" does not begin with a slash, and
    // nothing expands it.
    for (const char* relative : { "", "home", "~/x" }) {
        env.set("HOME", relative);
        EXPECT_EQ(home_folder(), std::nullopt) << relative;
    }
    env.unset("HOME");
    EXPECT_EQ(home_folder(), std::nullopt);
}

// The XDG rule: an absolute value counts, a relative or empty one is ignored as if unset
// (never a folder below the working folder), and without an absolute $HOME there is none.
TEST(XdgHome, OnlyAbsoluteValuesCount)
{
    // The fallbacks are below /h, the one absolute HOME the loops use; with "rel-home" no fallback
    // is expected.
    struct Variable {
        XdgHome which;
        const char* name;
        const char* fallback;
    } variables[] = {
        { XdgHome::data, "XDG_DATA_HOME", "/h/.local/share" },
        { XdgHome::config, "XDG_CONFIG_HOME", "/h/.config" },
        { XdgHome::state, "XDG_STATE_HOME", "/h/.local/state" },
        { XdgHome::cache, "XDG_CACHE_HOME", "/h/.cache" },
    };
    for (const auto& variable : variables) {
        // The element type is spelled out because it could not be deduced from string literals and
        // nullptr together. The nullptr stands for a variable that is not set.
        for (const char* value : std::initializer_list<const char*> { "/abs/x", "rel-data", "", "./x", "~/x", nullptr }) {
            for (const char* home : { "/h", "rel-home" }) {
                // Names are compared as string_view, since comparing the pointers would compare
                // addresses. Any name other than the variable under test and HOME reads as unset.
                auto lookup = [&](const char* name) -> const char* {
                    return std::string_view(name) == variable.name ? value : std::string_view(name) == "HOME" ? home
                                                                                                              : nullptr;
                };
                // The rule restated for each combination. An empty value with HOME=/h expects the
                // fallback, "./x" with HOME=rel-home expects nothing, and "/abs/x" is expected
                // whatever HOME holds.
                std::optional<std::string> expected;
                if (value && value[0] == '/')
                    expected = value;
                else if (home[0] == '/')
                    expected = variable.fallback;
                auto folder = xdg_home(variable.which, lookup);
                EXPECT_EQ(folder ? std::optional<std::string>(folder->string()) : std::nullopt, expected)
                    << variable.name << "=" << (value ? value : "(unset)") << " HOME=" << home;
            }
        }
    }
}

// Each place that reads an XDG variable takes it through the one rule: shortcuts, the
// scheme registration, the known folders, the desktop (user-dirs.dirs below the config
// folder) and the registry store.
TEST(XdgHome, EveryReaderKeepsTheRule)
{
    test::TempEnv env;
    // LOCALAPPDATA and APPDATA win over the XDG variables, so a value inherited from the caller's
    // environment would hide the rule under test.
    env.unset("LOCALAPPDATA");
    env.unset("APPDATA");
    env.unset("VENDELO_REGISTRY_DIR");
    const auto home = env.root() / "home";
    for (const std::string kind : { "absolute", "relative", "empty" }) {
        SCOPED_TRACE(kind);
        // For "data" this gives the folder data below the root, "rel-data" or an empty text,
        // according to the kind.
        auto value = [&](const char* absolute) {
            return kind == "absolute" ? (env.root() / absolute).string() : kind == "relative" ? std::string("rel-") + absolute
                                                                                              : std::string();
        };
        env.set("XDG_DATA_HOME", value("data"));
        env.set("XDG_CONFIG_HOME", value("config"));
        env.set("XDG_STATE_HOME", value("state"));
        // The relative and the empty kind expect the same folders below home, as both count as
        // unset.
        const auto data = kind == "absolute" ? env.root() / "data" : home / ".local/share";
        const auto config = kind == "absolute" ? env.root() / "config" : home / ".config";
        const auto state = kind == "absolute" ? env.root() / "state" : home / ".local/state";
        // The desktop's name carries the kind because the relative and empty rounds write the same
        // file below home/.config. A reader that kept the text of an earlier round would answer
        // with the wrong name. $HOME stays literal in the file, and the reader has to expand it.
        test::TempEnv::write(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau-" + kind + "\"\n");

        auto links = make_xdg_links();
        EXPECT_EQ(links->start_menu_shortcut_path("Game"), data / "applications/Quorvane/Game.desktop");
        EXPECT_EQ(links->shortcut_folders(),
            (std::vector<std::filesystem::path> { home / ("Bureau-" + kind), data / "applications", data / "applications/Quorvane" }));
        auto registration = default_scheme_registration("/bin/vendelo", "");
        ASSERT_TRUE(registration.ok());
        EXPECT_EQ(registration->applications_dir, data / "applications");
        EXPECT_EQ(registration->mimeapps_file, config / "mimeapps.list");
        auto folders = known_folders();
        EXPECT_EQ(folders.local_app_data, data);
        EXPECT_EQ(folders.roaming_app_data, config);
        EXPECT_EQ(desktop_folder(), home / ("Bureau-" + kind));
        EXPECT_EQ(RegistryStore::default_directory(), state / "vendelo/registry");
    }
}

} // namespace
} // namespace vendelo::platform
