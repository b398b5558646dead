"""The file protocol in the real window: files of the scope served with their type, byte
ranges, files that cannot be opened, files far larger than the process may hold (they
are streamed from disk), and everything outside the scope refused."""

import hashlib
import os
import resource
import shutil
import stat
import sys
import tempfile

from vendelo_gui import Checks, Home, Session

binary = sys.argv[1]
home = Home()
check = Checks()

# Root reads every file whatever its mode; the program runs without that privilege, so
# an unreadable file is unreadable to it as it would be to a user.
wrapper_dir = None
if os.geteuid() == 0:
    wrapper_dir = tempfile.mkdtemp(prefix="vendelo-gui-bin-")
    launcher = os.path.join(wrapper_dir, "vendelo")
    caps = "-dac_override,-dac_read_search"
    with open(launcher, "w") as f:
        f.write(f'#!/bin/sh\nexec setpriv --inh-caps={caps} --bounding-set={caps} -- "{binary}" "$@"\n')
    os.chmod(launcher, 0o755)
    binary = launcher

games = os.path.join(home.custom, "games")
os.makedirs(games, exist_ok=True)


def program_pid(session):
    """The program the driver started (the launcher execs it, keeping its pid)."""
    for task in os.listdir(f"/proc/{session.driver.pid}/task"):
        with open(f"/proc/{session.driver.pid}/task/{task}/children") as f:
            for pid in f.read().split():
                return int(pid)
    raise AssertionError("the driver started no program")


def data_size(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmData:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmData")


FETCH = """
    fetch(window.vendelo.assetUrl(arguments[0]), {headers: arguments[1]})
      .then(async r => {
          const body = new Uint8Array(await r.arrayBuffer());
          const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', body));
          done({status: r.status, type: r.headers.get('content-type'), range: r.headers.get('content-range'),
                length: body.length, head: Array.from(body.slice(0, 4)),
                sha256: Array.from(digest).map(b => b.toString(16).padStart(2, '0')).join('')});
      }, e => done({failed: String(e)}));"""

# Reads only the first piece of the body, then stops reading.
FIRST_PIECE = """
    fetch(window.vendelo.assetUrl(arguments[0]), {headers: arguments[1]})
      .then(async r => {
          const reader = r.body.getReader();
          const piece = await reader.read();
          await reader.cancel();
          done({status: r.status, range: r.headers.get('content-range'),
                head: piece.value ? Array.from(piece.value.slice(0, 4)) : []});
      }, e => done({failed: String(e)}));"""

session = Session(binary, home, ["--automation"])
try:
    # A small file: whole, and a range of it.
    small = os.path.join(games, "sound é 1.mp3")
    with open(small, "wb") as f:
        f.write(bytes(range(256)) * 4)
    got = session.run_async(FETCH, small, {"Range": "bytes=2-5"})
    check.equal("small file, Range", {k: got.get(k) for k in ("status", "type", "range", "length", "head")},
                {"status": 206, "type": "audio/mpeg", "range": "bytes 2-5/1024", "length": 4, "head": [2, 3, 4, 5]})
    got = session.run_async(FETCH, small, {})
    check.equal("small file, whole", (got.get("status"), got.get("length"), got.get("head")), (200, 1024, [0, 1, 2, 3]))

    # A file of several megabytes comes whole and byte for byte; ranges in it are exact.
    big = os.path.join(games, "big.bin")
    content = os.urandom(12 * 1024 * 1024 + 123)
    with open(big, "wb") as f:
        f.write(content)
    got = session.run_async(FETCH, big, {})
    check.equal("large file, whole", (got.get("status"), got.get("length"), got.get("sha256")),
                (200, len(content), hashlib.sha256(content).hexdigest()))
    for header, first, last in (("bytes=5000000-5999999", 5000000, 5999999), ("bytes=-100", len(content) - 100, len(content) - 1),
                                (f"bytes={len(content) - 7}-", len(content) - 7, len(content) - 1)):
        got = session.run_async(FETCH, big, {"Range": header})
        part = content[first:last + 1]
        check.equal(f"large file, {header}", (got.get("status"), got.get("range"), got.get("length"), got.get("sha256")),
                    (206, f"bytes {first}-{last}/{len(content)}", len(part), hashlib.sha256(part).hexdigest()))
    got = session.run_async(FETCH, big, {"Range": f"bytes={len(content)}-"})
    check.equal("large file, range past the end", (got.get("status"), got.get("range")), (416, f"bytes */{len(content)}"))

    # A file in the scope that cannot be opened is an error, not an empty success.
    locked = os.path.join(games, "locked.png")
    with open(locked, "wb") as f:
        f.write(b"png")
    os.chmod(locked, 0)
    got = session.run_async(FETCH, locked, {})
    check.equal("unreadable file", (got.get("status"), got.get("length")), (403, 0))

    # A file far larger than the program may allocate is still served: it is streamed. The
    # program's data is limited to what it holds now plus 1 GiB; the (sparse) file has 8 GiB.
    pid = program_pid(session)
    limit = data_size(pid) + (1 << 30)
    resource.prlimit(pid, resource.RLIMIT_DATA, (limit, resource.prlimit(pid, resource.RLIMIT_DATA)[1]))
    huge = os.path.join(games, "huge.bin")
    size = 8 << 30
    with open(huge, "wb") as f:
        f.truncate(size)
        f.seek(size - 4)
        f.write(b"\x01\x02\x03\x04")
    got = session.run_async(FIRST_PIECE, huge, {})
    check.equal("huge file, whole: first bytes", (got.get("status"), got.get("head")), (200, [0, 0, 0, 0]))
    got = session.run_async(FETCH, huge, {"Range": "bytes=-4"})
    check.equal("huge file, its last bytes", (got.get("status"), got.get("range"), got.get("head")),
                (206, f"bytes {size - 4}-{size - 1}/{size}", [1, 2, 3, 4]))

    # Outside the scope: refused, whichever way the path leaves it.
    outside = os.path.join(home.root, "home", "secret.txt")
    with open(outside, "w") as f:
        f.write("secret")
    os.symlink(os.path.dirname(outside), os.path.join(games, "out"))
    for name, path in (("outside", outside), ("dot-dot", os.path.join(home.custom, "..", "..", "..", "..", "secret.txt")),
                       ("symlink out", os.path.join(games, "out", "secret.txt"))):
        got = session.run_async(FETCH, path, {})
        check.equal(f"refused: {name}", (got.get("status"), got.get("length")), (403, 0))
    dots = session.run_async(
        "fetch('vendelo-asset://localhost/' + encodeURIComponent(arguments[0]) + '%2F%2E%2E%2F%2E%2E%2F%2E%2E%2F%2E%2E%2Fsecret.txt')"
        ".then(r => done(r.status), e => done(String(e)));", home.custom)
    check.equal("refused: percent-encoded dots", dots, 403)
finally:
    session.close()
    home.cleanup()
    if wrapper_dir:
        shutil.rmtree(wrapper_dir, ignore_errors=True)
sys.exit(check.exit_code())
