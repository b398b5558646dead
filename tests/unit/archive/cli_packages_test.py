"""Packages, customization packs and encrypted archives through vendelo-cli, in a
private home: build a package from an awkward tree, read it and install it back
to the same tree; export the custom folder, preview the pack and import it into
another home; pack a .vdbox and open it, with a wrong password first. Python's
zipfile checks the archives' structure independently.
Usage: cli_packages_test.py VENDELO-CLI"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from cli_test import check, failures, home_vars  # noqa: E402
from overlapping_zip import overlapping_zip  # noqa: E402

cli = sys.argv[1]
root = tempfile.mkdtemp(prefix="vendelo-cli-packages-")


def home_env(name):
    h = lambda *p: os.path.join(root, name, *p)
    env = {key: value for key, value in os.environ.items() if key not in ("VENDELO_SHORTCUTS", "VENDELO_POWERSHELL")}
    env.update(home_vars(h, localappdata=h("local"), appdata=h("roaming")))
    os.makedirs(h("home"))
    return env, h("local", "Quorvane", "Vendelo", "custom")


def invoke(env, command, args):
    """(result, None) or (None, the error text: the last line on stderr)."""
    run = subprocess.run([cli, "invoke", command, json.dumps(args)], env=env, capture_output=True, text=True, timeout=300)
    if run.returncode == 0:
        return json.loads(run.stdout), None
    lines = run.stderr.splitlines()
    return None, lines[-1] if lines else ""


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def tree(folder, leave_out=()):
    """Relative path -> bytes, or None for a folder."""
    out = {}
    for base, dirs, files in os.walk(folder):
        for d in dirs:
            out[os.path.relpath(os.path.join(base, d), folder)] = None
        for f in files:
            relative = os.path.relpath(os.path.join(base, f), folder)
            if relative not in leave_out:
                with open(os.path.join(base, f), "rb") as handle:
                    out[relative] = handle.read()
    return out


env, custom = home_env("one")
src = os.path.join(root, "src")
write(os.path.join(src, "bin", "game"), "#!/bin/sh\necho game\n")
write(os.path.join(src, "Ünïcödé 名前", "日本語.txt"), "こんにちは")
write(os.path.join(src, ".hidden"), "h")
write(os.path.join(src, "data", "noise.bin"), os.urandom(200_000))
os.makedirs(os.path.join(src, "empty"))
os.makedirs(os.path.join(src, "data", "empty too"))
payload_size = sum(len(v) for v in tree(src).values() if v is not None)

# --- package: build, read, install -------------------------------------------
package = os.path.join(root, "game.vdpkg")
manifest = {"id": "com.test.game", "name": "true", "version": "1.0", "type": "GAME", "gradient": ["#112233", "#445566"],
            "executable": "bin/game", "size": 0, "deps": ["1.2"], "shortcuts": {"desktop": False, "startMenu": False},
            "preInstall": "", "postInstall": "", "passwordHash": None}
result, error = invoke(env, "pack_vdpkg", {"opts": {"sourceDir": src, "outputPath": package, "manifest": manifest,
                                                    "password": "pw"}})
check("pack_vdpkg answers null", (result, error), (None, None))

with zipfile.ZipFile(package) as z:
    infos = z.infolist()
    check("manifest.velk is the last entry", infos[-1].filename, "manifest.velk")
    check("every entry dated 1980-01-01", {i.date_time for i in infos}, {(1980, 1, 1, 0, 0, 0)})
    check("folders stored with 040755, files Zstandard with 0100644",
          {(i.is_dir(), i.compress_type, i.external_attr >> 16) for i in infos}, {(True, 0, 0o40755), (False, 93, 0o100644)})
    check("payload names", sorted(i.filename for i in infos[:-1]),
          sorted("files/" + k + ("/" if v is None else "") for k, v in tree(src).items()))
if shutil.which("bsdtar"):
    velk = subprocess.run(["bsdtar", "-xOf", package, "manifest.velk"], capture_output=True).stdout.decode()
    check("manifest.velk quotes what would read back as another kind", velk.splitlines()[1:3], ['name "true"', 'version "1.0"'])

result, error = invoke(env, "read_vdpkg_manifest", {"path": package})
check("read back", (error, result and [result[k] for k in ("name", "version", "size", "deps", "passwordHash")]),
      (None, ["true", "1.0", payload_size, ["1.2"], hashlib.sha256(b"pw").hexdigest()]))

installed = os.path.join(root, "installed")
install = {"vdpkgPath": package, "installPath": installed, "shortcutsDesktop": False, "shortcutsStartMenu": False,
           "password": "pw"}
result, error = invoke(env, "install_vdpkg", {"opts": install})
check("install_vdpkg answers null", (result, error), (None, None))
check("installed tree is the source tree", tree(installed, leave_out={"Uninstall true.desktop"}), tree(src))

result, error = invoke(env, "pack_vdpkg", {"opts": {"sourceDir": os.path.join(root, "missing"), "outputPath": package,
                                                    "manifest": manifest}})
check("missing source", error, "failed to read directory")
bad = dict(manifest, postInstall="a\n\nb")
result, error = invoke(env, "pack_vdpkg", {"opts": {"sourceDir": src, "outputPath": package, "manifest": bad}})
check("a script with a blank line", error, "manifest field post_install cannot be written to manifest.velk unchanged")

# --- customization pack: export, preview, import ------------------------------
hk = {"id": "hk", "name": "Hollow", "type": "GAME", "gradient": ["#111111", "#222222"], "installPath": "/games/hk",
      "source": "", "hidden": False, "addedAt": 5}
result, error = invoke(env, "upsert_item", {"item": hk})
check("an item of our own, beside the installed package", error, None)
write(os.path.join(custom, "games", "hk.mp3"), "sound")
write(os.path.join(custom, "games", "hk_logo_1.png"), "logo")
write(os.path.join(custom, "games", "sub", "x.png"), "nested")
write(os.path.join(custom, "downloads", "big.part"), "partial download")
kit = os.path.join(root, "mine.vdkit")
result, error = invoke(env, "export_customizations", {"outputPath": kit, "author": "Ana", "description": "   "})
check("export answers null", (result, error), (None, None))
with zipfile.ZipFile(kit) as z:
    names = z.namelist()
    check("manifest.json first", names[0], "manifest.json")
    check("downloads and the lock left out", [n for n in names if "downloads" in n or n.endswith(".lock")], [])
    check("every file entry deflated", {i.compress_type for i in z.infolist() if not i.is_dir()}, {zipfile.ZIP_DEFLATED})
    packed = {n[len("custom/"):]: z.read(n) for n in names if n.startswith("custom/") and not n.endswith("/")}

result, error = invoke(env, "preview_customizations", {"filePath": kit})
check("preview", (error, result and list(result), result and result["counts"]),
      (None, ["version", "createdAt", "author", "counts"], {"items": 2, "assets": 1, "sounds": 1}))

env2, custom2 = home_env("two")
result, error = invoke(env2, "import_customizations", {"filePath": kit, "overwrite": False})
check("import counts as the preview", (result, error), ({"success": True, "itemsImported": 2, "assetsImported": 1, "soundsImported": 1}, None))
restored = {k: v for k, v in tree(custom2).items() if v is not None and not k.startswith("data.velk")}
check("the files come back", restored, {k: v for k, v in packed.items() if k != "data.velk"})
lib1, _ = invoke(env, "get_library", {})
lib2, _ = invoke(env2, "get_library", {})
check("the library comes back", [i["id"] for i in lib2["items"]], [i["id"] for i in lib1["items"]])
result, error = invoke(env2, "import_customizations", {"filePath": kit, "overwrite": False})
check("importing again without overwrite changes nothing", result,
      {"success": True, "itemsImported": 0, "assetsImported": 0, "soundsImported": 0})

# --- encrypted archive: pack, wrong password, open -----------------------------
box = os.path.join(root, "stuff.vdbox")
result, error = invoke(env, "pack_vdbox", {"opts": {"sources": [src], "outputPath": box, "password": "correct horse"}})
check("pack_vdbox answers null", (result, error), (None, None))
out = os.path.join(root, "opened")
result, error = invoke(env, "extract_vdbox", {"opts": {"archivePath": box, "destDir": out, "password": "wrong"}})
check("wrong password", (result, error), (None, "Incorrect password"))
check("nothing written for a wrong password", os.path.exists(out), False)
result, error = invoke(env, "extract_vdbox", {"opts": {"archivePath": box, "destDir": out, "password": "correct horse"}})
check("extract_vdbox answers null", (result, error), (None, None))
check("opened tree is the source tree", tree(os.path.join(out, "src")), tree(src))
result, error = invoke(env, "pack_vdbox", {"opts": {"sources": [], "outputPath": box, "password": ""}})
check("empty password first", error, "password is required")

# --- archives that lie: 200 central entries on one stream -----------------------
bomb = os.path.join(root, "bomb.zip")
write(bomb, overlapping_zip(200, 1 << 20))
env3, custom3 = home_env("three")
lying = os.path.join(root, "lying")
for command, args in [
    ("read_vdpkg_manifest", {"path": bomb}),
    ("install_vdpkg", {"opts": dict(install, vdpkgPath=bomb, installPath=lying, password=None)}),
    ("preview_customizations", {"filePath": bomb}),
    ("import_customizations", {"filePath": bomb, "overwrite": True}),
]:
    run = subprocess.run([cli, "invoke", command, json.dumps(args)], env=env3, capture_output=True, text=True, timeout=300)
    check(command + " refuses entries that overlap",
          (run.returncode, "invalid zip archive: overlapping entries: b000.bin and b001.bin" in run.stderr), (1, True))
check("nothing installed from the lying package", os.path.exists(lying), False)
check("nothing imported from the lying pack", [k for k in tree(custom3) if k.endswith(".bin")] if os.path.isdir(custom3) else [], [])

shutil.rmtree(root, ignore_errors=True)
sys.exit(1 if failures else 0)
