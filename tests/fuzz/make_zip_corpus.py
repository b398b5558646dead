#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_zip: small archives covering each method,
ZIP64 records, data descriptors, a hand-built Zstandard (method 93) entry and
central records that all point at one stream.
Run from anywhere; needs the zstd program for the method-93 seed."""
import io
import struct
import subprocess
import sys
import zipfile
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from overlapping_zip import overlapping_zip  # noqa: E402

OUT = Path(__file__).resolve().parent / "corpus" / "zip"


def archive(method, entries, force_zip64=False):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", method) as z:
        for name, data in entries:
            if name.endswith("/"):
                z.writestr(zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0)), b"")
                continue
            info = zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0))
            info.compress_type = method
            with z.open(info, "w", force_zip64=force_zip64) as w:
                w.write(data)
    return buffer.getvalue()


class Unseekable(io.RawIOBase):
    """A sink that cannot seek, so zipfile writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def streamed():
    sink = Unseekable()
    with zipfile.ZipFile(sink, "w", zipfile.ZIP_DEFLATED) as z:
        info = zipfile.ZipInfo("streamed.txt", (1980, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, b"written without seeking\n" * 4)
    return bytes(sink.data)


def zstd_entry(name, data):
    frame = subprocess.run(["zstd", "-q", "-c", "-3"], input=data, capture_output=True, check=True).stdout
    crc = zlib.crc32(data)
    encoded = name.encode()
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, 0, 93, 0, 0x21, crc, len(frame), len(data), len(encoded), 0)
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x033F, 63, 0, 93, 0, 0x21, crc, len(frame), len(data),
                          len(encoded), 0, 0, 0, 0, 0o100644 << 16, 0)
    body = local + encoded + frame
    directory = central + encoded
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(directory), len(body), 0)
    return body + directory + end


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    text = b"vendelo zip corpus line\n" * 20
    seeds = {
        "stored.zip": archive(zipfile.ZIP_STORED, [("files/", b""), ("files/a.txt", b"hello\n")]),
        "deflate.zip": archive(zipfile.ZIP_DEFLATED, [("manifest.json", b'{"version":"1.0.0"}'), ("custom/x.bin", text)]),
        "zip64.zip": archive(zipfile.ZIP_DEFLATED, [("big.txt", text), ("b\\win.txt", b"x")], force_zip64=True),
        "descriptor.zip": streamed(),
        "zstd.zip": zstd_entry("files/z.txt", text),
        "hostile-names.zip": archive(zipfile.ZIP_STORED, [("../evil.txt", b"e"), ("C:/x.txt", b"c"), ("a/../b.txt", b"b")]),
        "empty.zip": archive(zipfile.ZIP_STORED, []),
        "overlapping.zip": overlapping_zip(20, 4096),
    }
    for name, data in seeds.items():
        (OUT / name).write_bytes(data)


if __name__ == "__main__":
    main()
