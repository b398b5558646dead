"""scan_registry against a real Wine prefix: wineboot makes it, Wine's own reg tool adds
the entries and wineserver writes them out; vendelo-cli then finds them through the
prefix's files and its drive C:. Skipped (exit 77) where Wine cannot make a prefix."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

cli = sys.argv[1]
SKIP = 77


def find(name):
    return shutil.which(name) or next((p for p in (f"/usr/lib/wine/{name}",) if os.access(p, os.X_OK)), None)


wine, wineserver = find("wine64"), find("wineserver")
if not wine or not wineserver:
    print("skipped: wine64 and wineserver are not installed (Debian package wine64)")
    sys.exit(SKIP)

failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}:\n  got  {got!r}\n  want {want!r}")


with tempfile.TemporaryDirectory() as root:
    prefix = f"{root}/prefix"
    os.makedirs(f"{root}/home")
    # No display, no add-on installers: wineboot must not wait for a window.
    wine_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": f"{root}/home", "WINEPREFIX": prefix,
                "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=", "LANG": "C.UTF-8"}

    def wine_run(args, timeout=300):
        return subprocess.run(args, env=wine_env, capture_output=True, text=True, timeout=timeout)

    try:
        try:
            boot = wine_run([wine, "wineboot", "-i"])
            wine_run([wineserver, "-w"])
        except subprocess.TimeoutExpired:
            print("skipped: wineboot did not finish in time")
            sys.exit(SKIP)
        if not os.path.exists(f"{prefix}/system.reg"):
            print(f"skipped: wineboot made no prefix here (exit {boot.returncode}): {boot.stderr[-500:]}")
            sys.exit(SKIP)

        # Wine's own reg tool imports the entries, and wineserver writes them to its files.
        entries = r"""Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Föö]
"DisplayName"="Föö \"Editor\" 𝄞"
"InstallLocation"=hex(2):43,00,3a,00,5c,00,47,00,61,00,6d,00,65,00,73,00,5c,00,46,00,f6,00,f6,00,5c,00,00,00
"DisplayIcon"="\"C:\\Games\\Föö\\föö.exe\",0"
"EstimatedSize"=dword:00000400
"Blob"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\
  00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Runtime]
"DisplayName"="Some Runtime"

[HKEY_LOCAL_MACHINE\Software\Wow6432Node\GOG.com\Games\1207658924]
"GameName"="The Witcher"
"PATH"="C:\\GOG Games\\The Witcher"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Foo]
"DisplayName"="Foo"
"InstallLocation"="C:\\games\\foo"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\Mine]
"DisplayName"="mine"
"InstallLocation"="C:\\Games"

[HKEY_CURRENT_USER\Software\Valve\Steam]
"SteamPath"="c:/program files (x86)/steam"
"""
        with open(f"{root}/entries.reg", "w", encoding="utf-16", newline="\r\n") as f:
            f.write(entries)
        r = wine_run([wine, "reg", "import", f"{root}/entries.reg"], timeout=120)
        if r.returncode != 0:
            failures.append(f"reg import: {r.returncode} {r.stdout} {r.stderr}")
        wine_run([wineserver, "-w"], timeout=120)

        # Folders named as Wine and the programs name them, in another case than the registry's texts.
        c = f"{prefix}/drive_c"
        for folder in ["Games/Föö", "Games/Foo", "GOG Games/The Witcher", "Program Files (x86)/Steam/steamapps/common/Portal 2"]:
            os.makedirs(f"{c}/{folder}", exist_ok=True)
        open(f"{c}/Games/Föö/föö.exe", "w").close()
        with open(f"{c}/Program Files (x86)/Steam/steamapps/appmanifest_620.acf", "w") as f:
            f.write('"AppState"\n{\n\t"appid"\t\t"620"\n\t"name"\t\t"Portal 2"\n\t"installdir"\t\t"Portal 2"\n}\n')

        with open(f"{prefix}/system.reg", "rb") as f:
            system_before = f.read()
        # The default drive map: C: is the prefix's drive_c.
        env = {"PATH": wine_env["PATH"], "HOME": f"{root}/home", "LOCALAPPDATA": f"{root}/local", "APPDATA": f"{root}/roaming",
               "VENDELO_REGISTRY_DIR": f"{root}/registry", "VENDELO_CURRENT_EXE": f"{root}/bin/vendelo", "WINEPREFIX": prefix}
        r = subprocess.run([cli, "invoke", "scan_registry"], env=env, capture_output=True, text=True, timeout=60)
        expect("exit", (r.returncode, r.stderr), (0, ""))
        expect("programs", json.loads(r.stdout or "null"), [
            {"name": "Foo", "installPath": "C:\\games\\foo", "iconPath": None, "source": "registry", "suggestedType": "APP"},
            {"name": 'Föö "Editor" 𝄞', "installPath": "C:\\Games\\Föö", "iconPath": "C:\\Games\\Föö\\föö.exe",
             "source": "registry", "suggestedType": "APP"},
            {"name": "mine", "installPath": "C:\\Games", "iconPath": None, "source": "registry", "suggestedType": "APP"},
            {"name": "Portal 2", "installPath": "c:/program files (x86)/steam\\steamapps\\common\\Portal 2", "iconPath": None,
             "source": "steam", "suggestedType": "GAME"},
            {"name": "The Witcher", "installPath": "C:\\GOG Games\\The Witcher", "iconPath": None, "source": "gog",
             "suggestedType": "GAME"},
        ])
        with open(f"{prefix}/system.reg", "rb") as f:
            expect("Wine's file untouched", f.read() == system_before, True)
    finally:
        subprocess.run([wineserver, "-k"], env=wine_env, capture_output=True, timeout=60)

for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
