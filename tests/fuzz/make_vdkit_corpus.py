#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_vdkit. The first byte of a seed picks the path
(see fuzz_vdkit.cpp): 0x00 + a pack whose manifest is read, 0x01 + the text of
"manifest.json", 0x02 + a pack that is imported."""
import io
import json
import zipfile
from pathlib import Path

OUT = Path(__file__).resolve().parent / "corpus" / "vdkit"

MANIFEST = json.dumps({"version": "1.0.0", "createdAt": "2025-03-14T09:26:53.589+00:00", "author": " me ",
                       "counts": {"items": 1, "assets": 2, "sounds": 1}}, indent=2)
LIBRARY = ("settings\n  language de\nitems\n  hk\n    name Hollow\n    type GAME\n    gradient\n"
           "      - \"#111111\"\n      - \"#222222\"\n    install_path /games/hk\n    added_at 5\n")


def pack(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    return buffer.getvalue()


seeds = {
    "manifest-pack": b"\x00" + pack([("manifest.json", MANIFEST), ("custom/games/", b""), ("custom/games/a.png", b"a")]),
    "manifest-missing": b"\x00" + pack([("custom/a.png", b"a")]),
    "manifest-text": b"\x01" + MANIFEST.encode(),
    "manifest-nulls": b"\x01" + b'{"version":"1","createdAt":"t","author":null,"description":null,"x":[],'
                                b'"counts":{"items":0,"assets":0,"sounds":0}}',
    "manifest-duplicate": b"\x01" + b'{"version":"1","version":"2","createdAt":"t","counts":{"items":0,"assets":0,"sounds":0}}',
    "import-tree": b"\x02" + pack([("manifest.json", MANIFEST), ("custom/data.velk", LIBRARY),
                                   ("custom/games/hk.mp3", b"s"), ("custom/apps/x/y.png", b"y")]),
    "import-hostile": b"\x02" + pack([("custom/../evil.txt", b"x"), ("custom/C:/x.txt", b"x"), ("custom//x.txt", b"x"),
                                      ("custom/a\\..\\..\\x.txt", b"x"), ("custom/./data.velk", b"x"),
                                      ("custom/a/../ok.png", b"ok"), ("custom/games/", b"")]),
}

OUT.mkdir(parents=True, exist_ok=True)
for name, data in seeds.items():
    (OUT / name).write_bytes(data)
