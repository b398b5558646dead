#include "platform/scheme_registration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace vendelo::platform {
namespace {

namespace fs = std::filesystem;

// Returns the file's bytes as they are, NULs included, and an empty string when the file cannot be
// opened.
std::string read(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SchemeRegistration, ExecQuoting)
{
    EXPECT_EQ(desktop_exec_quote("/opt/vendelo/vendelo").value(), "\"/opt/vendelo/vendelo\"");
    // Two layers of escaping apply. Quoting puts a backslash before ", $, ` and \, and the entry's
    // string format then doubles every backslash: a quote ends up behind two backslashes, and one
    // backslash becomes four. A percent sign is doubled because it would otherwise start a field
    // code such as %u.
    EXPECT_EQ(desktop_exec_quote("/a b/100%/\"q\"/$x/`c`/back\\slash").value(),
        "\"/a b/100%%/\\\\\"q\\\\\"/\\\\$x/\\\\`c\\\\`/back\\\\\\\\slash\"");
    EXPECT_FALSE(desktop_exec_quote("/a\nb").ok());
}

TEST(SchemeRegistration, WritesEntryAndMergesMimeapps)
{
    auto root = fs::temp_directory_path() / ("vendelo-scheme-" + std::to_string(std::random_device {}()));
    fs::create_directories(root / "config");
    std::ofstream(root / "config" / "mimeapps.list") << "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
                                                        "x-scheme-handler/vendelo=old.desktop\nimage/png=viewer.desktop\n";
    auto icons = root / "data" / "icons" / "hicolor" / "32x32" / "apps";
    // The icon's length is given because a plain C string would end at the NUL, after four of the
    // eight bytes.
    SchemeRegistration registration { root / "data" / "applications", icons, root / "config" / "mimeapps.list", "/opt/v/vendelo",
        std::string("\x89PNG\0png", 8) };
    ASSERT_TRUE(register_url_scheme(registration).ok());
    ASSERT_TRUE(register_url_scheme(registration).ok()); // every start: idempotent

    auto entry = read(root / "data" / "applications" / "com.quorvane.vendelo.desktop");
    EXPECT_NE(entry.find("Exec=\"/opt/v/vendelo\" %u\n"), std::string::npos);
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/vendelo;\n"), std::string::npos);
    // The icon lives in the data folder, not in a folder emptied at logout.
    EXPECT_NE(entry.find("\nIcon=" + (icons / "com.quorvane.vendelo.png").string() + "\n"), std::string::npos) << entry;
    EXPECT_EQ(read(icons / "com.quorvane.vendelo.png"), registration.icon_png);
    // Only the vendelo line changes, and in place: the other section, the blank line and the
    // image/png entry survive, and the second registration adds no duplicate.
    EXPECT_EQ(read(root / "config" / "mimeapps.list"),
        "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
        "x-scheme-handler/vendelo=com.quorvane.vendelo.desktop\nimage/png=viewer.desktop\n");

    fs::remove(root / "config" / "mimeapps.list");
    ASSERT_TRUE(register_url_scheme(registration).ok());
    EXPECT_EQ(read(root / "config" / "mimeapps.list"), "[Default Applications]\nx-scheme-handler/vendelo=com.quorvane.vendelo.desktop\n");
    fs::remove_all(root);
}

TEST(SchemeRegistration, IconFolderUnwritableNamesAThemeIcon)
{
    auto root = fs::temp_directory_path() / ("vendelo-scheme-" + std::to_string(std::random_device {}()));
    fs::create_directories(root / "data");
    // A regular file in the way makes creating the folders below it fail even for root, which
    // permission bits would not.
    std::ofstream(root / "data" / "icons") << "a file where the icon folder would go";
    SchemeRegistration registration { root / "data" / "applications", root / "data" / "icons" / "hicolor" / "32x32" / "apps",
        root / "config" / "mimeapps.list", "/opt/v/vendelo", "png" };
    ASSERT_TRUE(register_url_scheme(registration).ok());
    EXPECT_NE(read(root / "data" / "applications" / "com.quorvane.vendelo.desktop").find("\nIcon=applications-games\n"), std::string::npos);
    fs::remove_all(root);
}

} // namespace
} // namespace vendelo::platform
