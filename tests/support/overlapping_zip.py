"""A zip that lies about its entries: `copies` central-directory records, named
b000.bin, b001.bin, ..., all pointing at one deflate stream of `size` bytes
(the C++ tests' support/overlapping_zip.h builds the same shape)."""
import io
import struct
import zipfile


def overlapping_zip(copies, size):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("b000.bin", (1980, 1, 1, 0, 0, 0)), b"a" * size, zipfile.ZIP_DEFLATED)
    one = buffer.getvalue()
    end = one.rindex(b"PK\x05\x06")
    central = struct.unpack_from("<I", one, end + 16)[0]
    record = one[central:end]
    out = bytearray(one[:central])
    for i in range(copies):
        out += record[:46] + b"b%03d.bin" % i + record[46 + 8:]
    tail = bytearray(one[end:])
    struct.pack_into("<HHI", tail, 8, copies, copies, len(record) * copies)
    return bytes(out + tail)
