"""extract_exe_icon through vendelo-cli: an .ico file gives a cached RGBA PNG in the
custom folder's icon cache, a second request answers the same file, and a path with
nothing behind it answers null. A program with a desktop entry in the session's data
folder gets the entry's icon from the icon theme when the CLI has the desktop route
(second argument "desktop"), and null when it has none."""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

cli = sys.argv[1]
has_desktop_route = sys.argv[2:] == ["desktop"]
failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def run(args, env):
    return subprocess.run([cli, "invoke", "extract_exe_icon", args], env=env, capture_output=True, text=True, timeout=300)


def ico_2x2():
    # One 32-bit DIB image: BGRA rows bottom-up, then an all-zero AND mask (4-byte rows).
    pixels = bytes([0, 0, 255, 255]) * 4
    mask = bytes(8)
    header = struct.pack("<IiiHHIIiiII", 40, 2, 4, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 2, 2, 0, 0, 1, 32, len(image), 22) + image


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_rgba(side, pixel):
    rows = b"".join(b"\0" + bytes(pixel) * side for _ in range(side))
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(rows)) + png_chunk(b"IEND", b""))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)


def png_header(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    return width, height, depth, colour


with tempfile.TemporaryDirectory() as root:
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": f"{root}/home", "LOCALAPPDATA": f"{root}/local",
           "APPDATA": f"{root}/roaming", "VENDELO_REGISTRY_DIR": f"{root}/registry", "VENDELO_CURRENT_EXE": f"{root}/bin/vendelo"}
    cache = f"{root}/local/Quorvane/Vendelo/custom/icon-cache"
    icon = f"{root}/app.ico"
    with open(icon, "wb") as f:
        f.write(ico_2x2())

    r = run(f'{{"id":"my/app","exePath":"{icon}"}}', env)
    expect("exit", (r.returncode, r.stderr), (0, ""))
    path = r.stdout.strip().strip('"')
    expect("in the cache folder, one component", os.path.dirname(path), cache)
    expect("named by the id part", os.path.basename(path).startswith("my_app-"), True)
    if os.path.exists(path):
        expect("RGBA PNG of the icon's size", png_header(path), (2, 2, 8, 6))
    else:
        failures.append(f"no file at {path!r}")

    os.remove(icon)
    again = run(f'{{"id":"my/app","exePath":"{icon}"}}', env)
    expect("a cached icon answers though the file went away", again.stdout, r.stdout)

    r = run(f'{{"id":"x","exePath":"{root}/missing.exe"}}', env)
    expect("nothing there", (r.returncode, r.stdout), (0, "null\n"))

    r = run('{"id":"x"}', env)
    expect("missing key", (r.returncode, r.stderr.splitlines()[-1:]),
           (1, ["invalid args `exePath` for command `extract_exe_icon`: command extract_exe_icon missing required key exePath"]))

    # A name no installed theme has, so only the session's own data folder can answer it.
    data = f"{root}/home/.local/share"
    theme = f"{data}/icons/hicolor"
    write(f"{theme}/index.theme", "[Icon Theme]\nName=Hicolor\nDirectories=64x64/apps\n\n[64x64/apps]\nSize=64\nType=Fixed\n")
    write(f"{theme}/64x64/apps/vendelo-fixture-app.png", png_rgba(64, (200, 10, 10, 255)))
    program = f"{root}/bin/fixture-prog"
    write(program, "#!/bin/sh\nexit 0\n")
    os.chmod(program, 0o755)
    write(f"{data}/applications/vendelo-fixture.desktop",
          f"[Desktop Entry]\nType=Application\nName=Fixture\nExec={program} %U\nIcon=vendelo-fixture-app\n")
    env["XDG_DATA_HOME"] = data
    r = run(f'{{"id":"fixture","exePath":"{program}"}}', env)
    expect("desktop route exit", (r.returncode, r.stderr), (0, ""))
    if has_desktop_route:
        path = r.stdout.strip().strip('"')
        expect("the entry's icon", png_header(path) if os.path.isfile(path) else r.stdout, (64, 64, 8, 6))
    else:
        expect("no desktop route", r.stdout, "null\n")

for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
