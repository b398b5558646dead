// The installed-program scan over fixture registry documents, Wine registry files
// and Steam folders in a temporary tree (drive C: mapped into it).
#include "registry/installed_scan.h"
#include "platform/wine_registry.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

namespace vendelo::registry {
namespace {

using platform::RegistryStore;
using test::TempEnv;
namespace fs = std::filesystem;

// The row expected from an Uninstall key: its source and suggested type are fixed, and the icon
// stays empty unless the test names a file that exists.
ScannedProgram app(std::string name, std::string path, std::optional<std::string> icon = std::nullopt)
{
    return { std::move(name), std::move(path), std::move(icon), "registry", "APP" };
}
// The source stands before the icon here, while the aggregate takes the icon first. Both games
// from Steam and from GOG use this, and only the latter is given an icon in these tests.
ScannedProgram game(std::string name, std::string path, std::string source, std::optional<std::string> icon = std::nullopt)
{
    return { std::move(name), std::move(path), std::move(icon), std::move(source), "GAME" };
}

// The arguments go in unescaped, so a quote or backslash in a name would change the manifest's
// structure. That also lets a test pass raw bytes such as \xff straight through.
std::string manifest(const std::string& appid, const std::string& name, const std::string& dir)
{
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appid + "\"\n\t\"name\"\t\t\"" + name + "\"\n\t\"installdir\"\t\t\"" + dir + "\"\n}\n";
}

// The store reads from a folder in the temporary tree and starts without an overlay, so a test
// sees just the documents and files it writes. Documents may be written or replaced after the
// store is made: a later scan() has to see the new content.
class Scan : public testing::Test {
protected:
    // Takes the path below drive C: with forward slashes; "Apps/Foo" is what the registry calls
    // C:\Apps\Foo.
    void folder(const std::string& under_c) { fs::create_directories(env.drive_c() / under_c); }
    void file(const std::string& under_c, const std::string& content = {}) { TempEnv::write(env.drive_c() / under_c, content); }
    // The hive is given as the document's file name, such as "HKLM.json". A second call for one
    // hive replaces the whole document, it does not add keys.
    void document(const char* hive, const std::string& json) { TempEnv::write(env.root() / "registry" / hive, json); }
    std::vector<ScannedProgram> scan() { return scan_installed_programs(store); }

    // Must stay above the store, whose initializer asks env for its root; members are built in the
    // order they are declared.
    TempEnv env;
    RegistryStore store { env.root() / "registry" };
};

TEST_F(Scan, ListsUninstallSteamAndGogPrograms)
{
    // Folders exist also for entries that must not be listed, such as IntelliJ, Flight, Tool,
    // Shouty and Bad. Their absence from the result then comes from the rule under test and not
    // from a missing folder. Apps/Gone, GOG/Missing and common/Missing are left uncreated on
    // purpose of the opposite case.
    for (const char* dir : { "Apps/Quoted", "Apps/NoIcon", "Games/Foo", "Apps/IntelliJ", "Apps/Flight", "Apps/intel",
             "Apps/Same", "Apps/Wow", "Apps/Lower", "Apps/Upper", "Apps/Dword", "GOG/Solitaire",
             "steam/steamapps/common/Portal 2", "steam/steamapps/common/Upper Keys", "steam/steamapps/common/NoId",
             "steam/steamapps/common/Tool", "steam/steamapps/common/Shouty", "steam/steamapps/common/Bad" })
        folder(dir);
    // Only these two icon files exist. The icon of Missing Icon points to gone.exe, which does
    // not, so that program is listed without an icon instead of being dropped.
    file("Apps/Quoted/q.exe");
    file("GOG/Solitaire/sol.exe");
    // An entry needs a non-empty text name and a folder that exists. Typed fails because its name
    // is a number, while Expand passes since REG_EXPAND_SZ counts as text; both use the same
    // folder, so only the type differs. Quoted shows the clean-up: the location loses its final
    // backslash, and the icon "C:\Apps\Quoted\q.exe",0 loses its quotes and the index. IntelliJ
    // IDEA and Microsoft Flight Simulator are left out by name, yet "intel tool" and GOG's
    // Microsoft Solitaire stay.
    document("HKLM.json", R"({
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\EmptyLocation": { "DisplayName": "Empty Location", "InstallLocation": "" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NoName": { "InstallLocation": "C:\\Apps\\Quoted" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quoted": {
    "DisplayName": "Quoted Icon", "InstallLocation": "C:\\Apps\\Quoted\\", "DisplayIcon": "\"C:\\Apps\\Quoted\\q.exe\",0" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NoIcon": {
    "DisplayName": "Missing Icon", "InstallLocation": "C:\\Apps\\NoIcon", "DisplayIcon": "C:\\Apps\\NoIcon\\gone.exe" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Foo": { "DisplayName": "Foo", "InstallLocation": "C:\\Games\\Foo\\" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Idea": { "DisplayName": "IntelliJ IDEA", "InstallLocation": "C:\\Apps\\IntelliJ" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Flight": {
    "DisplayName": "Microsoft Flight Simulator", "InstallLocation": "C:\\Apps\\Flight" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool": { "DisplayName": "intel tool", "InstallLocation": "C:\\Apps\\intel" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Same": { "DisplayName": "Same App", "InstallLocation": "C:\\Apps\\Same" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gone": { "DisplayName": "Gone", "InstallLocation": "C:\\Apps\\Gone" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Unmapped": { "DisplayName": "Unmapped", "InstallLocation": "Q:\\Apps" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Typed": {
    "DisplayName": { "type": "REG_DWORD", "data": 1 }, "InstallLocation": "C:\\Apps\\Dword" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Expand": {
    "DisplayName": { "type": "REG_EXPAND_SZ", "data": "Expandable" }, "InstallLocation": "C:\\Apps\\Dword" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Locked": { "@deny": true, "DisplayName": "Locked", "InstallLocation": "C:\\Apps\\Same" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lower": { "DisplayName": "alpha", "InstallLocation": "C:\\Apps\\Lower" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Portal": {
    "DisplayName": "Portal 2", "InstallLocation": "C:\\steam\\steamapps\\common\\Portal 2" },
  "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Wow": { "DisplayName": "Thirty-Two", "InstallLocation": "C:\\Apps\\Wow" },
  "SOFTWARE\\WOW6432Node\\GOG.com\\Games\\1": {
    "GameName": "Microsoft Solitaire", "Path": "C:\\GOG\\Solitaire\\", "EXE": "C:\\GOG\\Solitaire\\sol.exe" },
  "SOFTWARE\\GOG.com\\Games\\2": { "GameName": "No Folder", "Path": "C:\\GOG\\Missing" },
  "SOFTWARE\\GOG.com\\Games\\3": { "GameName": "", "Path": "C:\\GOG\\Solitaire" }
})");
    // Same repeats an HKLM program with other letter case and a final backslash, and must not give
    // a second row. Upper differs from HKLM's "alpha" only in case but has its own folder, so both
    // are kept.
    document("HKCU.json", R"({
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Same": { "DisplayName": "Same App", "InstallLocation": "c:\\apps\\SAME\\" },
  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Upper": { "DisplayName": "Alpha", "InstallLocation": "C:\\Apps\\Upper" },
  "SOFTWARE\\Valve\\Steam": { "SteamPath": "c:/steam" }
})");
    file("steam/steamapps/appmanifest_620.acf", manifest("620", "Portal 2", "Portal 2"));
    // Left out although its name is ordinary and its folder exists, which leaves the app id as the
    // reason.
    file("steam/steamapps/appmanifest_228980.acf", manifest("228980", "Some Game", "Tool"));
    // The keys "Name" and "InstallDir" are matched without regard to letter case.
    file("steam/steamapps/appmanifest_5.acf", "\"AppState\"\n{\n\"appid\" \"5\"\n\"Name\" \"Upper Keys\"\n\"InstallDir\" \"Upper Keys\"\n}\n");
    // A manifest without an app id is still listed; the name and folder are enough.
    file("steam/steamapps/appmanifest_6.acf", "\"AppState\"\n{\n\"name\" \"No Id\"\n\"installdir\" \"NoId\"\n}\n");
    // The extension does count its letter case: .ACF is not taken as a manifest.
    file("steam/steamapps/appmanifest_1.ACF", manifest("1", "Shouty", "Shouty"));
    file("steam/steamapps/appmanifest_7.acf", manifest("7", "Not There", "Missing"));
    // Dropped by name, since its folder Bad exists and its id is otherwise unremarkable.
    file("steam/steamapps/appmanifest_8.acf", manifest("8", "Steam Linux Runtime", "Bad"));
    // The byte \xff never occurs in UTF-8, so this name is not readable text and the program is
    // left out.
    file("steam/steamapps/appmanifest_9.acf", manifest("9", "Bad \xff Bytes", "Bad"));
    // A directory whose name ends like a manifest must be passed over without ending the scan.
    folder("steam/steamapps/folder.acf");

    // SteamPath is kept as written and the rest is joined with backslashes, hence the mixed
    // separators in the expected paths.
    std::string steam = "c:/steam\\steamapps\\common\\";
    // Ordered by lower-cased name across all sources. For the two Portal 2 rows the registry one
    // comes first, because equal names keep the order in which they were collected.
    std::vector<ScannedProgram> expected = {
        app("alpha", "C:\\Apps\\Lower"), // equal names keep collection order: HKLM before HKCU
        app("Alpha", "C:\\Apps\\Upper"),
        app("Expandable", "C:\\Apps\\Dword"),
        app("Foo", "C:\\Games\\Foo"),
        app("intel tool", "C:\\Apps\\intel"),
        game("Microsoft Solitaire", "C:\\GOG\\Solitaire", "gog", "C:\\GOG\\Solitaire\\sol.exe"),
        app("Missing Icon", "C:\\Apps\\NoIcon"),
        game("No Id", steam + "NoId", "steam"),
        app("Portal 2", "C:\\steam\\steamapps\\common\\Portal 2"), // the separators differ: both listed
        game("Portal 2", steam + "Portal 2", "steam"),
        app("Quoted Icon", "C:\\Apps\\Quoted", "C:\\Apps\\Quoted\\q.exe"),
        app("Same App", "C:\\Apps\\Same"), // the HKCU one differs only in case
        app("Thirty-Two", "C:\\Apps\\Wow"),
        game("Upper Keys", steam + "Upper Keys", "steam"),
    };
    EXPECT_EQ(scan(), expected);
}

TEST_F(Scan, FindsProgramsInstalledUnderWine)
{
    fs::path prefix = env.root() / "wine";
    // The scan is given only the store, so drive C: is pointed at the prefix through the
    // environment. Without this the Windows paths below would be looked up in the fixture's own
    // drive folder.
    env.set("VENDELO_DRIVE_MAP", "C=" + (prefix / "drive_c").string());
    // One damaged value, Broken, must not cost its key the others. The key with the lone surrogate
    // \xd800 cannot be read and its program is not listed, though its folder exists. Old Tool's
    // location is UTF-16LE data: 43,00 is C, 3a,00 is a colon, 5c,00 a backslash, and the rest
    // spells Old with a closing zero, giving C:\Old.
    TempEnv::write(prefix / "system.reg", R"(WINE REGISTRY Version 2
;; All keys relative to REGISTRY\\Machine

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{1F2E-77}] 1700000000
#time=1d9a2b3c4d5e6f7
"DisplayName"="Caf\xe9 \"Racer\""
"InstallLocation"="C:\\Program Files\\Cafe\\"
"DisplayIcon"="\"C:\\Program Files\\Cafe\\cafe.exe\",0"
"EstimatedSize"=dword:00000400
"Broken"=dword:zz

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\\xd800] 1700000000
"DisplayName"="Unreadable"
"InstallLocation"="C:\\Program Files\\Cafe"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Foo] 1700000000
"DisplayName"="Foo"
"InstallLocation"="C:\\games\\foo"
"DisplayIcon"="C:\\games\\foo\\FOO.EXE"

[Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Old] 1700000000
"DisplayName"=str(2):"Old Tool"
"InstallLocation"=hex(2):43,00,3a,00,5c,00,4f,00,6c,00,64,00,00,00

[Software\\Wow6432Node\\GOG.com\\Games\\1207658924] 1700000000
"GameName"="The Witcher"
"Path"="C:\\GOG Games\\The Witcher"
"EXE"="C:\\GOG Games\\The Witcher\\witcher.exe"
)");
    TempEnv::write(prefix / "user.reg", "WINE REGISTRY Version 2\n\n[Software\\\\Valve\\\\Steam] 1700000000\n"
                                        "\"SteamPath\"=\"c:/program files (x86)/steam\"\n");
    fs::create_directories(prefix / "drive_c/Old");
    TempEnv::write(prefix / "drive_c/Program Files/Cafe/cafe.exe");
    // The folder is made without witcher.exe, so The Witcher is expected without an icon.
    fs::create_directories(prefix / "drive_c/GOG Games/The Witcher");
    // Wine's own folder names, written in another case in the registry.
    TempEnv::write(prefix / "drive_c/Games/Foo/Foo.exe");
    // On disk the folders are "Program Files (x86)/Steam", in user.reg all lower case. The lookup
    // has to bridge that, while the listed path keeps the registry's spelling.
    TempEnv::write(prefix / "drive_c/Program Files (x86)/Steam/steamapps/appmanifest_70.acf", manifest("70", "Half-Life", "Half-Life"));
    fs::create_directories(prefix / "drive_c/Program Files (x86)/Steam/steamapps/common/Half-Life");
    // No JSON documents are written in this test, so each expected row comes through this overlay.
    store.add_overlay(std::make_shared<platform::WineRegistry>(prefix));

    // Kept to show below that a scan leaves Wine's file as it was, byte for byte.
    std::string system_before = TempEnv::read(prefix / "system.reg");
    EXPECT_EQ(scan(), (std::vector<ScannedProgram> {
                          app("Caf\xc3\xa9 \"Racer\"", "C:\\Program Files\\Cafe", "C:\\Program Files\\Cafe\\cafe.exe"),
                          app("Foo", "C:\\games\\foo", "C:\\games\\foo\\FOO.EXE"),
                          game("Half-Life", "c:/program files (x86)/steam\\steamapps\\common\\Half-Life", "steam"),
                          app("Old Tool", "C:\\Old"),
                          game("The Witcher", "C:\\GOG Games\\The Witcher", "gog"),
                      }));
    EXPECT_EQ(TempEnv::read(prefix / "system.reg"), system_before);
}

TEST_F(Scan, TheLinuxSteamFolderStandsInForAMissingSteamPath)
{
    // Stands below the temporary home folder. Paths found this way are native Linux paths, not
    // ones on drive C:.
    fs::path steam = env.root() / "home/.steam/steam";
    TempEnv::write(steam / "steamapps/appmanifest_440.acf", manifest("440", "Team Fortress 2", "Team Fortress 2"));
    TempEnv::write(steam / "steamapps/appmanifest_70.acf", manifest("70", "Half-Life", "Half-Life"));
    fs::create_directories(steam / "steamapps/common/Half-Life");
    std::vector<ScannedProgram> linux_steam = { game("Half-Life", (steam / "steamapps/common/Half-Life").string(), "steam") };
    EXPECT_EQ(scan(), linux_steam) << "no Steam key; Team Fortress 2 has no folder";

    document("HKCU.json", R"({ "SOFTWARE\\Valve\\Steam": { "SteamPath": "" } })");
    EXPECT_EQ(scan(), linux_steam) << "an empty SteamPath counts as none";

    // The Linux folder still holds Half-Life here. The empty result shows that a SteamPath with a
    // value rules the fallback out, even when it leads nowhere.
    document("HKCU.json", R"({ "SOFTWARE\\Valve\\Steam": { "SteamPath": "C:\\Steam\\" } })");
    EXPECT_EQ(scan(), std::vector<ScannedProgram> {}) << "a SteamPath whose library is missing: no Steam results";
    folder("Steam/steamapps/common/Half-Life");
    file("Steam/steamapps/appmanifest_70.acf", manifest("70", "Half-Life", "Half-Life"));
    EXPECT_EQ(scan(), (std::vector<ScannedProgram> { game("Half-Life", "C:\\Steam\\steamapps\\common\\Half-Life", "steam") }))
        << "no separator added after one that ends the value";
}

TEST_F(Scan, NothingReadableGivesAnEmptyList)
{
    // Denied keys and a document that is not valid JSON count as holding nothing; the scan neither
    // fails nor reports them.
    document("HKLM.json", R"({ "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall": { "@deny": true },
                               "SOFTWARE\\GOG.com": { "@deny": true } })");
    document("HKCU.json", "{ damaged");
    EXPECT_EQ(scan(), std::vector<ScannedProgram> {});
    EXPECT_EQ(serialize_scan_result({}).dump(), "[]");
}

TEST(ScanOrder, SortsStablyAndDropsNeighboursInOneFolder)
{
    // Sorting comes first and dropping second, so which rows are neighbours depends on their
    // names. Folders compare without letter case, outer spaces and final separators: " c:\FOO\/ "
    // and "C:\Foo" are the same. In the last case B is dropped, and C is then measured against A,
    // not B, and goes too.
    struct Case {
        const char* what;
        std::vector<ScannedProgram> found;
        std::vector<ScannedProgram> listed;
    } cases[] = {
        { "equal lower-cased names keep their order",
            { app("beta", "C:\\B"), app("Alpha", "C:\\A1"), app("alpha", "C:\\A2") },
            { app("Alpha", "C:\\A1"), app("alpha", "C:\\A2"), app("beta", "C:\\B") } },
        { "letter case does not order",
            { app("alpha", "C:\\A2"), app("Beta", "C:\\B"), app("Alpha", "C:\\A1") },
            { app("alpha", "C:\\A2"), app("Alpha", "C:\\A1"), app("Beta", "C:\\B") } },
        { "a neighbour in the same folder is dropped, the first kept",
            { app("Foo", "C:\\Foo"), game("foo", " c:\\FOO\\/ ", "gog") },
            { app("Foo", "C:\\Foo") } },
        { "only neighbours are compared",
            { app("A", "C:\\X"), app("B", "C:\\Y"), app("C", "c:\\x") },
            { app("A", "C:\\X"), app("B", "C:\\Y"), app("C", "c:\\x") } },
        { "compared with the last one kept",
            { app("A", "C:\\X"), app("B", "c:\\x"), app("C", "C:\\X\\") },
            { app("A", "C:\\X") } },
    };
    for (auto& c : cases)
        EXPECT_EQ(sort_and_deduplicate(c.found), c.listed) << c.what;
}

TEST(ScanOrder, AnswersTheRowsInTheirShape)
{
    std::vector<ScannedProgram> programs = { app("Foo \"1\"", "C:\\Foo", "C:\\Foo\\foo.exe"), game("Bar", "c:/s\\common\\Bar", "steam") };
    // Comparing the dumped text also fixes the order of the fields, and that a missing icon is
    // written as null instead of being left out.
    EXPECT_EQ(serialize_scan_result(programs).dump(),
        R"([{"name":"Foo \"1\"","installPath":"C:\\Foo","iconPath":"C:\\Foo\\foo.exe","source":"registry","suggestedType":"APP"},)"
        R"({"name":"Bar","installPath":"c:/s\\common\\Bar","iconPath":null,"source":"steam","suggestedType":"GAME"}])");
}

TEST(RunningProgram, IsKnownByItsExecutableOrTheFolderHoldingIt)
{
    TempEnv env;
    // The program lives below drive C:, reached through a link as well.
    fs::path folder = env.drive_c() / "Apps" / "Vendelo";
    fs::create_directories(folder);
    TempEnv::write(folder / "vendelo");
    fs::create_symlink(folder, env.root() / "linked");
    fs::path exe = folder / "vendelo";
    // Handed over directly, so the outcome does not depend on the environment's drive map. D: is
    // not in it, which makes the D: path below match nothing.
    platform::DriveMap drives { { 'C', env.drive_c().string() } };
    // A match needs the executable itself or the folder directly holding it. The parent Apps, a
    // path below the folder and the sibling "Vendelo-old", which merely begins with the same text,
    // all fail. "sub" is never created, yet "sub/.." must still lead back to the folder.
    struct Case {
        std::string path;
        bool names;
    } cases[] = {
        { folder.string(), true },
        { folder.string() + "/", true },
        { exe.string(), true },
        { "C:\\Apps\\Vendelo", true },
        { " c:\\apps\\VENDELO\\ ", true },
        { (env.root() / "linked").string(), true },
        { (folder / "sub" / "..").string(), true },
        { folder.string() + "-old", false },
        { (env.drive_c() / "Apps").string(), false },
        { (folder / "data").string(), false },
        { "D:\\Apps\\Vendelo", false },
        { "Vendelo", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(names_executable(c.path, exe, drives), c.names) << c.path;

    Json rows = serialize_scan_result({ app("Vendelo", "C:\\Apps\\Vendelo"), app("Other", "C:\\Apps\\Other") });
    // Changes the rows in place, after serialization, so the flag is no part of ScannedProgram.
    mark_running_program(rows, exe, drives);
    // The default of false makes a missing flag fail this check.
    EXPECT_EQ(rows[0].value("isVendelo", false), true);
    EXPECT_FALSE(rows[1].contains("isVendelo")) << "other rows keep their shape";
}

} // namespace
} // namespace vendelo::registry
