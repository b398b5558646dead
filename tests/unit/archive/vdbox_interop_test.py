"""The .vdbox format checked against an independent implementation: Python's
zipfile with argon2-cffi (Argon2id) and cryptography (AES-256-GCM). Python opens
archives that Vendelo packed, and Vendelo opens archives that Python made,
hostile entry names included. Usage: vdbox_interop_test.py VDBOX_TOOL"""

import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

from argon2.low_level import Type, hash_secret_raw
from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

TOOL = None
PASSWORD = "interop p\u00e4ss w\u00f6rd"


def key_for(secret, salt):
    return hash_secret_raw(secret.encode("utf-8"), salt, time_cost=2, memory_cost=19456, parallelism=1,
                           hash_len=32, type=Type.ID, version=0x13)


def unseal(data, secret):
    """The zip inside an archive; raises InvalidTag when it does not authenticate."""
    if data[:6] != b"VDBOX1" or data[6] != 1:
        raise ValueError(f"bad header {data[:7]!r}")
    salt, nonce = data[7:23], data[23:35]
    return AESGCM(key_for(secret, salt)).decrypt(nonce, data[35:], None)


def seal(plaintext, secret):
    salt, nonce = os.urandom(16), os.urandom(12)
    return b"VDBOX1\x01" + salt + nonce + AESGCM(key_for(secret, salt)).encrypt(nonce, plaintext, None)


def run_tool(*args, secret=PASSWORD):
    """(exit code, the error text printed)."""
    env = dict(os.environ, VDBOX_PASSWORD=secret)
    done = subprocess.run([TOOL, *args], env=env, capture_output=True, timeout=60)
    return done.returncode, done.stdout.decode("utf-8", "replace").strip()


def tree(top):
    """Relative path -> bytes (files) or "/" (folders), links not followed."""
    out = {}
    for dirpath, dirnames, filenames in os.walk(top):
        for name in dirnames:
            out[os.path.relpath(os.path.join(dirpath, name), top)] = "/"
        for name in filenames:
            with open(os.path.join(dirpath, name), "rb") as f:
                out[os.path.relpath(os.path.join(dirpath, name), top)] = f.read()
    return out


def parents(name):
    parts = name.rstrip("/").split("/")[:-1]
    return ["/".join(parts[:i]) + "/" for i in range(1, len(parts) + 1)]


class Interop(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vendelo-vdbox-interop-")
        self.addCleanup(shutil.rmtree, self.root, True)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def write(self, path, content):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)

    def test_python_opens_what_vendelo_packed(self):
        src = self.path("src", "project")
        os.makedirs(os.path.join(src, "empty"))
        files = {
            "readme.md": b"# project\n" * 50,
            "deep/er/noise.bin": os.urandom(1536 * 1024),  # more than one sealing block
            "caf\u00e9.txt": "\u00e9t\u00e9".encode(),
            "zero.bin": b"",
        }
        for name, content in files.items():
            self.write(os.path.join(src, name), content)
        self.write(os.fsencode(os.path.join(src, "bad")) + b"\xff.txt", b"odd name")
        self.write(self.path("src", "loose.txt"), b"loose")

        archive = self.path("vendelo.vdbox")
        self.assertEqual(run_tool("pack", archive, src, self.path("src", "loose.txt")), (0, ""))
        with open(archive, "rb") as f:
            data = f.read()
        plain = unseal(data, PASSWORD)
        self.assertEqual(len(data), 35 + len(plain) + 16, "header + zip + tag, nothing else")
        with self.assertRaises(InvalidTag):
            unseal(data, PASSWORD + "x")

        z = zipfile.ZipFile(io.BytesIO(plain))
        self.assertIsNone(z.testzip())
        self.assertEqual(z.comment, b"")
        names = z.namelist()
        self.assertCountEqual(names, [
            "project/", "project/deep/", "project/deep/er/", "project/deep/er/noise.bin", "project/empty/",
            "project/readme.md", "project/caf\u00e9.txt", "project/zero.bin", "project/bad\ufffd.txt",
            "loose.txt"])
        late = [n for n in names if any(names.index(p) > names.index(n) for p in parents(n))]
        self.assertEqual(late, [], "folders come before their contents")
        self.assertEqual(names[-1], "loose.txt")
        infos = z.infolist()
        self.assertEqual({i.date_time for i in infos}, {(1980, 1, 1, 0, 0, 0)})
        self.assertEqual({(i.is_dir(), i.compress_type) for i in infos},
                         {(True, zipfile.ZIP_STORED), (False, zipfile.ZIP_DEFLATED)})
        self.assertEqual({(i.flag_bits & 1, i.extra) for i in infos}, {(0, b"")},
                         "no zip-level encryption, no extra (zip64) fields")
        for name, content in files.items():
            self.assertEqual(z.read("project/" + name), content, name)
        self.assertEqual(z.read("project/bad\ufffd.txt"), b"odd name")

    def test_vendelo_opens_what_python_packed(self):
        noise = os.urandom(300 * 1024)
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w") as z:
            def add(name, content=b"", method=zipfile.ZIP_DEFLATED):
                info = zipfile.ZipInfo(name, (2024, 5, 6, 7, 8, 10))
                info.compress_type = method
                z.writestr(info, content)
            add("docs/")
            add("docs/a.txt", b"alpha\n" * 100)
            add("docs/deep/b.bin", noise)
            add("stored.txt", b"stored as is", zipfile.ZIP_STORED)
            add("../evil.txt", b"escape")
            add("C:/x.txt", b"drive")
            add("/vendelo-interop-abs.txt", b"absolute")
            add("a\\..\\..\\x.txt", b"climb")
            add("a/../b.txt", b"inner dot-dot")
            add("win\\style.txt", b"backslash")
        archive = self.path("python.vdbox")
        self.write(archive, seal(buffer.getvalue(), PASSWORD))

        os.makedirs(self.path("out"))
        self.assertEqual(run_tool("open", archive, self.path("out", "dest")), (0, ""))
        self.assertEqual(tree(self.path("out", "dest")), {
            "docs": "/", "docs/a.txt": b"alpha\n" * 100, "docs/deep": "/", "docs/deep/b.bin": noise,
            "stored.txt": b"stored as is", "b.txt": b"inner dot-dot", "win": "/", "win/style.txt": b"backslash"})
        self.assertEqual(os.listdir(self.path("out")), ["dest"], "nothing beside the destination")
        self.assertFalse(os.path.exists(self.path("evil.txt")))
        self.assertFalse(os.path.exists("/vendelo-interop-abs.txt"))

    def test_refusals_write_nothing(self):
        archive = self.path("python.vdbox")
        self.write(archive, seal(b"not even a zip, but sealed", PASSWORD))
        with open(archive, "rb") as f:
            damaged = bytearray(f.read())
        damaged[-1] ^= 0x80
        self.write(self.path("damaged.vdbox"), bytes(damaged))

        self.assertEqual(run_tool("open", archive, self.path("a", "dest"), secret="not it"),
                         (1, "Incorrect password"))
        self.assertEqual(run_tool("open", self.path("damaged.vdbox"), self.path("b", "dest")),
                         (1, "Incorrect password"))
        self.assertEqual(run_tool("open", archive, self.path("c", "dest")), (1, "corrupted archive contents"))
        self.assertCountEqual(os.listdir(self.root), ["python.vdbox", "damaged.vdbox"])


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main(verbosity=2)
