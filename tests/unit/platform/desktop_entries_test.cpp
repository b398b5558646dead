// Which desktop entry runs a program, and the Icon it gives.
#include "platform/desktop_entries.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vendelo::platform {
namespace {

namespace fs = std::filesystem;
using test::TempEnv;

// One desktop entry to be written for a case. A case lists several to test how entries of the same
// id shadow each other across folders, or how entries of different ids compete.
struct Entry {
    int dir;          // 0: the folder that takes precedence, 1: the one after it
    std::string file; // under applications/
    std::string text; // "@" stands for the fixture's root
};

// A row of the table: the entries on disk, the program asked about, and the icon expected. An icon
// of nullopt means no answer, whether no entry runs the program, its Icon is empty, or the
// matching entries disagree.
struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::string program; // under the root
    std::optional<std::string> icon;
};

// Builds an entry complete but for what a case varies, so that a refusal comes from the Exec or
// Icon given and not from a missing key. An empty icon still writes the line "Icon=".
std::string app(const std::string& exec, const std::string& icon)
{
    return "[Desktop Entry]\nType=Application\nName=A\nExec=" + exec + "\nIcon=" + icon + "\n";
}

// Names no program and no icon, so it can act through its id alone: it takes out an entry of the
// same id in a later folder and leaves other ids untouched.
const std::string hidden = "[Desktop Entry]\nType=Application\nName=A\nHidden=true\n";

// Lets the table be written before a root exists, as each case gets its own. With a root of
// /tmp/t, "Exec=@/bin/prog" becomes "Exec=/tmp/t/bin/prog".
std::string with_root(std::string text, const fs::path& root)
{
    for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1))
        text.replace(at, 1, root.string());
    return text;
}

TEST(DesktopEntryIcon, FindsTheEntryThatRunsTheProgram)
{
    // Field codes such as %U or %F do not count as arguments. So "prog %U" in the second folder
    // beats "prog --run game" in the first: a plain launch outranks folder order. Among entries of
    // the same rank the icons must agree, so "x" against "y" gives nothing, while "same" twice
    // gives "same".
    const std::vector<Case> cases = {
        { "Exec by absolute path", { { 0, "a.desktop", app("@/bin/prog %U", "app-a") } }, "bin/prog", "app-a" },
        { "Exec by a name on PATH", { { 0, "a.desktop", app("prog", "app-a") } }, "bin/prog", "app-a" },
        { "Exec through a link", { { 0, "a.desktop", app("@/bin/link", "app-a") } }, "bin/prog", "app-a" },
        { "asked through a link", { { 0, "a.desktop", app("@/bin/prog", "app-a") } }, "bin/link", "app-a" },
        { "quoted path with a space", { { 0, "a.desktop", app("\"@/space dir/prog2\" %f", "app-b") } }, "space dir/prog2", "app-b" },
        { "another program", { { 0, "a.desktop", app("@/bin/other", "app-a") } }, "bin/prog", std::nullopt },
        { "relative Exec", { { 0, "a.desktop", app("bin/prog", "app-a") } }, "bin/prog", std::nullopt },
        { "unparsable Exec", { { 0, "a.desktop", app("\"@/bin/prog", "app-a") } }, "bin/prog", std::nullopt },
        { "not an application", { { 0, "a.desktop", "[Desktop Entry]\nType=Link\nName=A\nURL=x\nExec=@/bin/prog\nIcon=app-a\n" } }, "bin/prog", std::nullopt },
        { "no icon", { { 0, "a.desktop", app("@/bin/prog", "") } }, "bin/prog", std::nullopt },
        { "nothing at the path", { { 0, "a.desktop", app("@/bin/none", "app-a") } }, "bin/none", std::nullopt },
        { "a damaged file is passed over", { { 0, "bad.desktop", "no [key file\n" }, { 0, "a.desktop", app("prog", "ok") } }, "bin/prog", "ok" },
        { "subfolders hold entries", { { 0, "vendor/a.desktop", app("prog", "ok") } }, "bin/prog", "ok" },
        { "the earlier folder shadows", { { 0, "a.desktop", app("prog", "first") }, { 1, "a.desktop", app("prog", "second") } }, "bin/prog", "first" },
        { "a hidden entry removes the one it shadows", { { 0, "a.desktop", hidden }, { 1, "a.desktop", app("prog", "second") } }, "bin/prog", std::nullopt },
        { "ids join subfolders with a dash", { { 0, "vendor-a.desktop", hidden }, { 1, "vendor/a.desktop", app("prog", "second") } }, "bin/prog", std::nullopt },
        { "other ids are not shadowed", { { 0, "b.desktop", hidden }, { 1, "a.desktop", app("prog", "second") } }, "bin/prog", "second" },
        { "the program alone speaks before a launch with arguments",
            { { 0, "a.desktop", app("prog --run game", "game") }, { 1, "b.desktop", app("prog %U", "plain") } }, "bin/prog", "plain" },
        { "launches with arguments that agree", { { 0, "a.desktop", app("prog -a", "same") }, { 0, "b.desktop", app("prog -b", "same") } }, "bin/prog", "same" },
        { "launches with arguments that disagree", { { 0, "a.desktop", app("prog -a", "x") }, { 0, "b.desktop", app("prog -b", "y") } }, "bin/prog", std::nullopt },
        { "plain entries that disagree", { { 0, "a.desktop", app("prog", "x") }, { 0, "b.desktop", app("prog %F", "y") } }, "bin/prog", std::nullopt },
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh root for each case keeps one case's entries from answering for the next.
        TempEnv env;
        const fs::path& root = env.root();
        TempEnv::write(root / "bin/prog", "#!/bin/sh\n");
        TempEnv::write(root / "bin/other", "#!/bin/sh\n");
        TempEnv::write(root / "space dir/prog2", "#!/bin/sh\n");
        // A program has to be executable to be found by name on PATH. Nothing creates bin/none,
        // which the case "nothing at the path" relies on.
        for (auto name : { "bin/prog", "bin/other", "space dir/prog2" })
            fs::permissions(root / name, fs::perms::owner_all);
        // A second name for prog, used from both sides: as the Exec of an entry and as the program
        // asked about.
        fs::create_symlink(root / "bin/prog", root / "bin/link");
        const char* path = std::getenv("PATH");
        // The fixture's bin comes first, so a bare "prog" means this one even if the machine has
        // its own. The old value is read before the variable is replaced, and the new text is
        // complete before set runs.
        env.set("PATH", (root / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
        // The order is the precedence, and Entry::dir is the index into it. A case without entries
        // for the second folder leaves that folder uncreated here, so the lookup also has to cope
        // with a path that is not there.
        std::vector<fs::path> dirs { root / "first", root / "second" };
        for (const auto& entry : c.entries)
            TempEnv::write(dirs[entry.dir] / "applications" / entry.file, with_root(entry.text, root));

        // From the root, a relative Exec would name a program: it must still not count.
        fs::path before = fs::current_path();
        fs::current_path(root);
        EXPECT_EQ(desktop_entry_icon(root / c.program, dirs), c.icon);
        // The working folder belongs to the whole process, so it is put back before the next case.
        // A failed EXPECT_EQ does not leave the function, so this line is reached on a mismatch
        // too.
        fs::current_path(before);
    }
}

} // namespace
} // namespace vendelo::platform
