// The file dialog's filters as GTK gets them: an "exe" filter on Linux also lets programs
// through (names without an extension, and files with the execute bit), so that adding a
// program by hand can pick one. Builds only with the desktop stack; needs no display.
#include "app/gtk/dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vendelo {
namespace {

namespace fs = std::filesystem;

class FileFilterGtk : public testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("vendelo-filter-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string file(const std::string& name, bool executable)
    {
        fs::path p = dir / name;
        std::ofstream(p) << "#!/bin/sh\n";
        fs::permissions(p, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
        return p.string();
    }

    static bool shows(GtkFileFilter* filter, const std::string& path)
    {
        std::string name = fs::path(path).filename().string();
        GtkFileFilterInfo info {};
        info.contains = gtk_file_filter_get_needed(filter);
        info.filename = path.c_str();
        info.display_name = name.c_str();
        return gtk_file_filter_filter(filter, &info);
    }

    fs::path dir;
};

TEST_F(FileFilterGtk, ExecutableFilterAlsoShowsLinuxPrograms)
{
    auto filters = file_filters(Json::parse(R"({"filters":[{"name":"Executable","extensions":["exe"]},{"name":"Images","extensions":["png"]}]})"));
    ASSERT_EQ(filters.size(), 2u);
    GtkFileFilter* exe = g_object_ref_sink(gtk::new_file_filter(filters[0]));
    GtkFileFilter* png = g_object_ref_sink(gtk::new_file_filter(filters[1]));
    EXPECT_STREQ(gtk_file_filter_get_name(exe), "Executable");

    struct Case {
        const char* name;
        bool executable;
        bool by_exe, by_png;
    } cases[] = {
        { "Tool.EXE", false, true, false },
        { "setup.exe", false, true, false },
        { "run", false, true, false }, // no extension: a Linux program or script
        { "launcher", true, true, false },
        { "Game.x86_64", true, true, false }, // has a dot, but is a program
        { "start.sh", true, true, false },
        { "notes.txt", false, false, false },
        { "cover.PNG", false, false, true },
    };
    for (const auto& c : cases) {
        std::string path = file(c.name, c.executable);
        EXPECT_EQ(shows(exe, path), c.by_exe) << c.name;
        EXPECT_EQ(shows(png, path), c.by_png) << c.name;
    }
    g_object_unref(exe);
    g_object_unref(png);
}

} // namespace
} // namespace vendelo
