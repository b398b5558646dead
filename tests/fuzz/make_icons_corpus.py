#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_icons: small PE files (PE32 and PE32+) with an icon group,
.ico files, and single icon images (DIB of each depth with its mask, PNG). Run from anywhere."""
import struct
import zlib
from pathlib import Path

OUT = Path(__file__).resolve().parent / "corpus" / "icons"


def png(width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    head = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def dib(width, height, bits, mask=lambda x, y: x == 0):
    """A bottom-up DIB of twice the height, a palette below 24 bits, then the AND mask."""
    colours = 1 << bits if bits <= 8 else 0
    palette = b"".join(struct.pack("<BBBB", i * 37 % 256, 255 - i, i * 11 % 256, 0) for i in range(colours))
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bits, 0, 0, 0, 0, colours, 0)
    colour_rows = b""
    for y in reversed(range(height)):
        if bits <= 8:
            value = 0
            for x in range(width):
                value = (value << bits) | ((x + y) % colours)
            used = width * bits
            row = (value << ((-used) % 8)).to_bytes((used + 7) // 8, "big")
        else:
            row = b"".join(bytes([x * 9 % 256, y * 13 % 256, 200, (x * y) % 256][: bits // 8]) for x in range(width))
        colour_rows += row + b"\0" * ((-len(row)) % 4)
    mask_rows = b""
    for y in reversed(range(height)):
        value = 0
        for x in range(width):
            value = (value << 1) | (1 if mask(x, y) else 0)
        row = (value << ((-width) % 8)).to_bytes((width + 7) // 8, "big")
        mask_rows += row + b"\0" * ((-len(row)) % 4)
    return header + palette + colour_rows + mask_rows


def directory(images, locators, record):
    """ICONDIR / GRPICONDIR: 16-byte entries with file offsets or 14-byte ones with ids."""
    out = struct.pack("<HHH", 0, 1, len(images))
    for (side, bits, data), locator in zip(images, locators):
        size_byte = 0 if side >= 256 else side
        out += struct.pack("<BBBBHHI", size_byte, size_byte, 0, 0, 1, bits, len(data))
        out += struct.pack("<I" if record == 16 else "<H", locator)
    return out


def ico(images):
    offset = 6 + 16 * len(images)
    offsets = []
    for _, _, data in images:
        offsets.append(offset)
        offset += len(data)
    return directory(images, offsets, 16) + b"".join(data for _, _, data in images)


def resource_section(resources, rva):
    """A three-level resource tree; resources are (type, id, data), one language each."""
    types = {}
    for kind, ident, data in resources:
        types.setdefault(kind, []).append((ident, data))

    def dir_size(count):
        return 16 + 8 * count

    layout = dir_size(len(types))
    name_dirs = {}
    for kind, names in types.items():
        name_dirs[kind] = layout
        layout += dir_size(len(names))
    lang_dirs = {}
    for kind, names in types.items():
        for ident, _ in names:
            lang_dirs[kind, ident] = layout
            layout += dir_size(1)
    data_entries = {}
    for kind, names in types.items():
        for ident, _ in names:
            data_entries[kind, ident] = layout
            layout += 16
    data_at = {}
    for kind, names in types.items():
        for ident, data in names:
            layout += (-layout) % 8
            data_at[kind, ident] = layout
            layout += len(data)

    section = bytearray(layout)

    def put_dir(at, entries):
        struct.pack_into("<IIHHHH", section, at, 0, 0, 0, 0, 0, len(entries))
        for i, (name, target) in enumerate(entries):
            struct.pack_into("<II", section, at + 16 + 8 * i, name, target)

    put_dir(0, [(kind, 0x80000000 | name_dirs[kind]) for kind in types])
    for kind, names in types.items():
        put_dir(name_dirs[kind], [(ident, 0x80000000 | lang_dirs[kind, ident]) for ident, _ in names])
        for ident, data in names:
            put_dir(lang_dirs[kind, ident], [(0x409, data_entries[kind, ident])])
            struct.pack_into("<IIII", section, data_entries[kind, ident], rva + data_at[kind, ident], len(data), 0, 0)
            section[data_at[kind, ident]:data_at[kind, ident] + len(data)] = data
    return bytes(section)


def pe(images, plus=True):
    rva, raw_at = 0x1000, 0x200
    resources = [(3, i + 1, data) for i, (_, _, data) in enumerate(images)]
    resources.append((14, 1, directory(images, range(1, len(images) + 1), 14)))
    rsrc = resource_section(resources, rva)
    raw = rsrc + b"\0" * ((-len(rsrc)) % 0x200)
    optional_size = 240 if plus else 224
    optional = bytearray(optional_size)
    struct.pack_into("<H", optional, 0, 0x20B if plus else 0x10B)
    count_at = 108 if plus else 92
    struct.pack_into("<III", optional, count_at, 16, 0, 0)
    struct.pack_into("<II", optional, count_at + 4 + 16, rva, len(rsrc))
    coff = struct.pack("<4sHHIIIHH", b"PE\0\0", 0x8664 if plus else 0x14C, 1, 0, 0, 0, optional_size, 0x22)
    section = struct.pack("<8sIIIIIIHHI", b".rsrc", len(rsrc), rva, len(raw), raw_at, 0, 0, 0, 0, 0x40000040)
    dos = bytearray(64)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, 64)
    headers = bytes(dos) + coff + bytes(optional) + section
    return headers + b"\0" * (raw_at - len(headers)) + raw


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    small_png = png(8, 8, lambda x, y: (x * 30, y * 30, 99, 255 if x + y > 3 else 0))
    mixed = [(16, 8, dib(16, 16, 8)), (32, 32, dib(32, 32, 32)), (256, 32, small_png)]
    seeds = {
        "pe64-mixed.exe": pe(mixed),
        "pe32-mixed.exe": pe(mixed, plus=False),
        "pe64-low-depths.dll": pe([(8, 1, dib(8, 8, 1)), (9, 4, dib(9, 9, 4)), (7, 24, dib(7, 7, 24))]),
        "mixed.ico": ico(mixed),
        "one-4bit.ico": ico([(5, 4, dib(5, 5, 4))]),
        "image-8bit.dib": dib(12, 12, 8),
        "image-32bit.dib": dib(6, 6, 32),
        "image.png": small_png,
    }
    for name, data in seeds.items():
        (OUT / name).write_bytes(data)


if __name__ == "__main__":
    main()
