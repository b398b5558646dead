#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_vdbox. The first byte of a seed picks the path
(see fuzz_vdbox.cpp): 0x01 + a zip that the fuzzer seals itself, or 0x00 + an
archive file as it stands. The sealed-as-is seeds use the fuzzer's stand-in key,
so they open. Needs the cryptography package (python3-cryptography)."""
import io
import sys
import zipfile
from pathlib import Path

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from overlapping_zip import overlapping_zip  # noqa: E402

OUT = Path(__file__).resolve().parent / "corpus" / "vdbox"
SALT = bytes(i * 7 % 256 for i in range(16))
NONCE = bytes(12)
STAND_IN_KEY = bytes((SALT[i % 16] + i) % 256 for i in range(32))


def archive(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name, data, method in entries:
            info = zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0))
            info.compress_type = method
            z.writestr(info, data)
    return buffer.getvalue()


def sealed(plaintext):
    return b"VDBOX1\x01" + SALT + NONCE + AESGCM(STAND_IN_KEY).encrypt(NONCE, plaintext, None)


D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
zips = {
    "tree": archive([("docs/", b"", S), ("docs/a.txt", b"alpha\n" * 40, D), ("docs/deep/b.bin", bytes(range(256)), D),
                     ("top.txt", b"top", S)]),
    "hostile": archive([("../evil.txt", b"x", D), ("C:/x.txt", b"x", D), ("/abs.txt", b"x", S),
                        ("a\\..\\..\\x.txt", b"x", D), ("a/../b.txt", b"inner", D), ("./dot/./c.txt", b"c", S),
                        ("win\\path.txt", b"w", D), ("..\\", b"", S), ("ok.txt", b"ok", D)]),
    "clash": archive([("same", b"file first", S), ("same/inside.txt", b"then a folder", S)]),
    "empty": archive([]),
    "overlapping": overlapping_zip(20, 4096),
}

OUT.mkdir(parents=True, exist_ok=True)
for old in OUT.iterdir():
    old.unlink()
for name, data in zips.items():
    (OUT / f"sealed-{name}").write_bytes(b"\x01" + data)
    (OUT / f"file-{name}").write_bytes(b"\x00" + sealed(data))
head = b"VDBOX1\x01" + SALT + NONCE
(OUT / "file-header-only").write_bytes(b"\x00" + head)
(OUT / "file-version-2").write_bytes(b"\x00" + head[:6] + b"\x02" + head[7:] + bytes(16))
(OUT / "file-short").write_bytes(b"\x00" + head[:34])
(OUT / "sealed-not-a-zip").write_bytes(b"\x01" + b"plain text, not a zip")
