"""vendelo-cli invoke scan_registry end to end: a fixture Wine prefix (its registry files
and drive C:), a registry store document, and Steam folders; the scan writes nothing."""

import hashlib
import json
import os
import subprocess
import sys
import tempfile

cli = sys.argv[1]
failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}:\n  got  {got!r}\n  want {want!r}")


def write(path, text, encoding="utf-8"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding=encoding, newline="") as f:
        f.write(text)


def snapshot(folder):
    """Every file under the folder with a hash of its content."""
    out = {}
    for base, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return out


def scan(env):
    r = subprocess.run([cli, "invoke", "scan_registry"], env=env, capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        failures.append(f"scan_registry failed ({r.returncode}): {r.stderr}")
        return None
    expect("one result line", r.stdout.count("\n"), 1)
    return r.stdout


SYSTEM_REG = r'''WINE REGISTRY Version 2
;; All keys relative to REGISTRY\\Machine

#arch=win64

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall] 1700000000
#time=1d9a2b3c4d5e6f7

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Notepad++] 1700000000
"DisplayName"="Notepad++ (64-bit x64)"
"DisplayIcon"="C:\\Program Files\\Notepad++\\notepad++.exe"
"InstallLocation"="C:\\Program Files\\Notepad++"
"EstimatedSize"=dword:000011d0

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Wine Gecko] 1700000000
"DisplayName"="Wine Gecko (32-bit)"
"InstallLocation"="C:\\windows\\system32\\gecko"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Runtime] 1700000000
"DisplayName"="Microsoft Visual C++ 2019 Redistributable"
"InstallLocation"="C:\\windows"

[Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Caf\xe9] 1700000000
"DisplayName"="Caf\xe9 \xd83c\xdfae"
"InstallLocation"=str(2):"C:\\Games\\Caf\xe9\\"
"Blob"=hex:00,01,02,\
  03,04

[Software\\Wow6432Node\\GOG.com\\Games\\1207658924] 1700000000
"gameName"="The Witcher"
"path"="C:\\GOG Games\\The Witcher"
"exe"="C:\\GOG Games\\The Witcher\\witcher.exe"
'''

USER_REG = r'''WINE REGISTRY Version 2
;; All keys relative to REGISTRY\\User\\S-1-5-21-0-0-0-1000

[Software\\Valve\\Steam] 1700000000
"SteamPath"="c:/program files (x86)/steam"
'''

with tempfile.TemporaryDirectory() as root:
    prefix = f"{root}/prefix"
    c = f"{prefix}/drive_c"
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": f"{root}/home", "LOCALAPPDATA": f"{root}/local",
           "APPDATA": f"{root}/roaming", "VENDELO_REGISTRY_DIR": f"{root}/registry", "VENDELO_CURRENT_EXE": f"{root}/bin/vendelo",
           "WINEPREFIX": prefix, "VENDELO_DRIVE_MAP": f"C={c}"}
    os.makedirs(f"{root}/home")

    expect("nothing installed", scan(env), "[]\n")

    write(f"{prefix}/system.reg", SYSTEM_REG)
    write(f"{prefix}/user.reg", USER_REG)
    for folder in ["Program Files/Notepad++", "windows/system32/gecko", "windows", "Games/Café", "GOG Games/The Witcher",
                   "program files (x86)/steam/steamapps/common/Portal 2"]:
        os.makedirs(f"{c}/{folder}", exist_ok=True)
    write(f"{c}/Program Files/Notepad++/notepad++.exe", "MZ")
    write(f"{c}/program files (x86)/steam/steamapps/appmanifest_620.acf",
          '"AppState"\n{\n\t"appid"\t\t"620"\n\t"name"\t\t"Portal 2"\n\t"installdir"\t\t"Portal 2"\n}\n')
    write(f"{c}/program files (x86)/steam/steamapps/appmanifest_1070560.acf",
          '"AppState"\n{\n\t"appid"\t\t"1070560"\n\t"name"\t\t"Sniper"\n\t"installdir"\t\t"Portal 2"\n}\n')
    # A store document beside Wine's files: its own entry and a denied key.
    write(f"{root}/registry/HKCU.json", json.dumps({
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mine": {"DisplayName": "mine", "InstallLocation": "C:\\Games"},
    }))
    write(f"{root}/registry/HKLM.json", json.dumps({
        "SOFTWARE\\WOW6432Node\\GOG.com\\Games\\1207658924": {"@deny": True},
    }))
    before = snapshot(root)

    steam = "c:/program files (x86)/steam\\\\steamapps\\\\common"
    want = ('[{"name":"Café 🎮","installPath":"C:\\\\Games\\\\Café","iconPath":null,"source":"registry","suggestedType":"APP"},'
            '{"name":"mine","installPath":"C:\\\\Games","iconPath":null,"source":"registry","suggestedType":"APP"},'
            '{"name":"Notepad++ (64-bit x64)","installPath":"C:\\\\Program Files\\\\Notepad++",'
            '"iconPath":"C:\\\\Program Files\\\\Notepad++\\\\notepad++.exe","source":"registry","suggestedType":"APP"},'
            f'{{"name":"Portal 2","installPath":"{steam}\\\\Portal 2","iconPath":null,"source":"steam","suggestedType":"GAME"}},'
            '{"name":"Wine Gecko (32-bit)","installPath":"C:\\\\windows\\\\system32\\\\gecko","iconPath":null,'
            '"source":"registry","suggestedType":"APP"}]\n')
    expect("Wine prefix, store and Steam", scan(env), want)
    expect("nothing written anywhere", snapshot(root), before)

    # The GOG key readable again: The Witcher is found in Wine's file.
    write(f"{root}/registry/HKLM.json", "{}")
    got = json.loads(scan(env) or "[]")
    expect("GOG entry from Wine", [p for p in got if p["source"] == "gog"],
           [{"name": "The Witcher", "installPath": "C:\\GOG Games\\The Witcher", "iconPath": None, "source": "gog",
             "suggestedType": "GAME"}])

    # Without a SteamPath the Linux Steam folder stands in.
    write(f"{prefix}/user.reg", "WINE REGISTRY Version 2\n")
    linux_steam = f"{root}/home/.steam/steam"
    write(f"{linux_steam}/steamapps/appmanifest_70.acf", '"AppState"\n{\n"appid" "70"\n"name" "Half-Life"\n"installdir" "Half-Life"\n}\n')
    os.makedirs(f"{linux_steam}/steamapps/common/Half-Life")
    got = json.loads(scan(env) or "[]")
    expect("Linux Steam folder", [p for p in got if p["source"] == "steam"],
           [{"name": "Half-Life", "installPath": f"{linux_steam}/steamapps/common/Half-Life", "iconPath": None,
             "source": "steam", "suggestedType": "GAME"}])

    # Damaged Wine files never make the scan fail.
    write(f"{prefix}/system.reg", "not a registry\n")
    r = subprocess.run([cli, "invoke", "scan_registry"], env=env, capture_output=True, text=True, timeout=60)
    expect("damaged files", (r.returncode, [p["name"] for p in json.loads(r.stdout or "null") or []]), (0, ["Half-Life", "mine"]))
    expect("one log line for the damaged file", [l for l in r.stderr.splitlines() if "system.reg" in l],
           [f"wine registry: {prefix}/system.reg: not a Wine registry file"])

    # Vendelo's own entry names the folder of the running executable: that row says so.
    os.makedirs(f"{root}/bin", exist_ok=True)
    write(f"{root}/registry/HKCU.json", json.dumps({
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vendelo": {"DisplayName": "Vendelo", "InstallLocation": f"{root}/bin"},
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mine": {"DisplayName": "mine", "InstallLocation": "C:\\Games"},
    }))
    got = json.loads(scan(env) or "[]")
    expect("the running program is marked, nothing else", {p["name"]: p.get("isVendelo") for p in got},
           {"Half-Life": None, "mine": None, "Vendelo": True})

for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
