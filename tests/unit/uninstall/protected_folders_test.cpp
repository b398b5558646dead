/*
 * Checks which install folders install_target_refusal turns down and the exact reason it gives;
 * nullopt means the target is accepted. The table feeds it paths that are judged by their place in
 * the tree, while the second test builds real links in a temporary folder to show that a target is
 * followed to where it leads. Both pass the home and custom folders in through ProtectedFolders,
 * so the user's real ones play no part.
 */
#include "uninstall/protected_folders.h"
#include "../installer/test_env.h"

#include <gtest/gtest.h>

using namespace vendelo::uninstall;
namespace fs = std::filesystem;

// Paths that do not exist on this machine, apart from the system's own, so the table
// judges the rule and never the machine's folders.
TEST(InstallTargetRefusal, Table)
{
    // The custom folder lies below the home folder, so a target that holds the home folder holds
    // both. The rows expect the home reason there, and the root reason for "/", which holds
    // everything.
    const ProtectedFolders folders { fs::path("/nonexistent-vendelo/home/user"),
        fs::path("/nonexistent-vendelo/home/user/.local/share/Quorvane/Vendelo/custom") };
    // A home inside a system folder: /var/lib/gamer/Games/x is accepted although /var is a system
    // folder, while its neighbour /var/lib/other stays refused. No custom folder is given.
    const ProtectedFolders var_home { fs::path("/var/lib/gamer"), std::nullopt };
    struct Case {
        fs::path target;
        // A reference, so the two ProtectedFolders above have to outlive the table.
        const ProtectedFolders& folders;
        std::optional<std::string> reason;
    };
    const std::string home = "it holds the home folder";
    const std::string custom = "it holds the custom folder";
    const std::string root = "it is the root folder";
    const std::string system = "it is a system folder";
    // The rules run in opposite directions. Home and custom refuse themselves and the folders
    // above them, so custom/games is fine. A system folder refuses itself and what lies below it,
    // by whole path parts: /usr/local/games/foo is refused but /usrx/y is not.
    const Case cases[] = {
        { "/", folders, root },
        { "//", folders, root },
        { "/usr/..", folders, root },
        { "/nonexistent-vendelo/home/user", folders, home },
        { "/nonexistent-vendelo/home/user/", folders, home },
        { "/nonexistent-vendelo/home", folders, home },
        { "/nonexistent-vendelo/home/user/Games/..", folders, home },
        { "/nonexistent-vendelo/home/user/.local/share/Quorvane/Vendelo/custom", folders, custom },
        { "/nonexistent-vendelo/home/user/.local/share/Quorvane/Vendelo/custom/games", folders, std::nullopt },
        { "/nonexistent-vendelo/home/user/Games/Minecraft", folders, std::nullopt },
        { "/nonexistent-vendelo/home/other", folders, std::nullopt },
        { "/usr", folders, system },
        { "/usr/local/games/foo", folders, system },
        { "/etc/x", folders, system },
        { "/bin", folders, system },
        { "/sbin", folders, system },
        { "/lib", folders, system },
        { "/lib64/x", folders, system },
        { "/libx32", folders, system },
        { "/boot", folders, system },
        { "/dev/shm/x", folders, system },
        { "/proc", folders, system },
        { "/sys/x", folders, system },
        { "/var", folders, system },
        { "/var/games/x", folders, system },
        { "/var/lib/gamer/Games/x", var_home, std::nullopt },
        { "/var/lib/gamer", var_home, home },
        { "/var/lib/other", var_home, system },
        { "/opt/games/x", folders, std::nullopt },
        { "/library-of-mine", folders, system }, // "/lib*" is a prefix rule
        { "/tmp/x", folders, std::nullopt },
        { "/usrx/y", folders, std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(install_target_refusal(c.target, c.folders), c.reason) << c.target;
    }
}

TEST(InstallTargetRefusal, LinksAreJudgedAsResolved)
{
    vendelo::test_support::TestEnv env;
    fs::path root = env.root;
    fs::create_directories(root / "home/user");
    fs::create_directory_symlink(root / "home/user", root / "to-home");
    // A link to a real system folder, so the refusal of to-usr/games can come only from following
    // it: the link's own path lies in the temporary folder.
    fs::create_directory_symlink("/usr", root / "to-usr");
    const ProtectedFolders folders { root / "home/user", std::nullopt };
    EXPECT_EQ(install_target_refusal(root / "to-home", folders), "it holds the home folder");
    EXPECT_EQ(install_target_refusal(root / "to-usr/games", folders), "it is a system folder");
    // Resolves to home/user/Games/x, which lies below the home folder and does not hold it.
    // Games/x does not exist, so a missing tail must not stop the resolving.
    EXPECT_EQ(install_target_refusal(root / "to-home/Games/x", folders), std::nullopt);
    // A home reached through a link is judged as written as well.
    const ProtectedFolders linked { root / "to-home", std::nullopt };
    // As text, root/home is not above root/to-home. It is refused because the link leads to
    // root/home/user, which does lie below it.
    EXPECT_EQ(install_target_refusal(root / "home", linked), "it holds the home folder");
}
