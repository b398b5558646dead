/*
 * Drives the package commands by name with JSON arguments, through a command table and an App in a
 * private world. One package goes through its whole life: its manifest is read, it is installed,
 * the uninstaller is looked up and the folder is removed. The steps share that App and build on
 * each other, so their order matters. Malformed arguments and a missing window are checked last.
 */
#include "commands/installer.h"
#include "commands/uninstall.h"
#include "install_fixture.h"
#include "package_builder.h"

#include <future>
#include <gtest/gtest.h>

using namespace vendelo;
using test_support::AppFixture;
namespace fs = std::filesystem;

namespace {

struct Table : AppFixture {
    Table()
    {
        register_installer_commands(table);
        register_uninstall_commands(table);
    }
    // Turns the callback into a return value: get() blocks until the callback has set the promise,
    // so sync and async commands are called alike. The wait also keeps the locals captured by
    // reference alive until the answer is in.
    Result<Json> call(const std::string& name, const std::string& args)
    {
        std::promise<Result<Json>> answer;
        table.dispatch(app, "main", name, Json::parse(args), [&](Result<Json> r) { answer.set_value(std::move(r)); });
        return answer.get_future().get();
    }
    CommandTable table;
};

} // namespace

TEST(PackageCommands, ThroughTheTable)
{
    Table t;
    EXPECT_EQ(t.table.runs("install_vdpkg"), CommandRuns::async);
    EXPECT_EQ(t.table.runs("read_vdpkg_manifest"), CommandRuns::sync);
    EXPECT_EQ(t.table.runs("installer_window_ready"), CommandRuns::sync);
    EXPECT_EQ(t.table.runs("open_installer_window"), CommandRuns::async);
    EXPECT_EQ(t.table.runs("open_store_installer_window"), CommandRuns::async);
    EXPECT_EQ(t.table.runs("find_uninstaller"), CommandRuns::sync);
    EXPECT_EQ(t.table.runs("uninstall_item"), CommandRuns::sync);

    fs::path pkg = t.env.root / "p.vdpkg";
    test_support::write_package(pkg, { { "manifest.velk", test_support::velk_manifest() }, { "files/bin/game", "x" } });
    auto manifest = t.call("read_vdpkg_manifest", Json({ { "path", pkg.string() } }).dump());
    ASSERT_TRUE(manifest.ok()) << manifest.error().message();
    EXPECT_EQ(manifest.value()["id"], "com.test.game");
    // Pins the number of fields, so one added or dropped shows up here.
    EXPECT_EQ(manifest.value().size(), 12u);

    fs::path folder = t.env.root / "Games" / "Test Game";
    auto installed = t.call("install_vdpkg",
        Json({ { "opts", Json::array({ pkg.string(), folder.string(), false, false, nullptr }) } }).dump());
    ASSERT_TRUE(installed.ok()) << installed.error().message();
    EXPECT_TRUE(installed.value().is_null());

    auto plan = t.call("find_uninstaller", R"({"id":"com.test.game"})");
    ASSERT_TRUE(plan.ok());
    // The target is the folder chosen at install, although the lookup was given only the id.
    EXPECT_EQ(plan.value().dump(), Json({ { "method", "store" }, { "target", folder.string() }, { "display", folder.string() } }).dump());
    auto removed = t.call("uninstall_item",
        Json({ { "id", "com.test.game" }, { "method", "store" }, { "target", folder.string() } }).dump());
    ASSERT_TRUE(removed.ok()) << removed.error().message();
    EXPECT_FALSE(fs::exists(folder));

    // Here opts is an object with a single field, where the install above passed an array of five
    // values. Only the start of the message is compared, leaving the detail after it free.
    auto bad = t.call("install_vdpkg", R"({"opts":{"vdpkgPath":"p"}})");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message().rfind("invalid args `opts` for command `install_vdpkg`", 0), 0u) << bad.error().message();
    // The fixture gives the App an event sink and an executable path but no window, so this
    // command has to answer with that error.
    EXPECT_EQ(t.call("open_installer_window", R"({"vdpkgPath":"p","cover":""})").error().message(),
        App::no_window_error().message());
    EXPECT_TRUE(t.call("installer_window_ready", "{}").ok());
}
