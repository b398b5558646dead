"""The four Store commands through vendelo-cli against vendelo-devcloud, with the real
Secret Service (run under with_keyring.sh). A 48 MiB download is killed with SIGKILL
while two of its chunks are held back by the cloud; started again, it fetches only
those two ranges (the cloud's request log shows them) and ends with the right SHA-256.
The cloud's own packages are real: an older version downloads and installs, and its
program runs; the Store lists the newer version with a cover the bucket serves.
Usage: cli_store_test.py VENDELO-CLI VENDELO-DEVCLOUD"""

import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from cli_test import check, failures, home_vars  # noqa: E402

cli, devcloud = sys.argv[1], sys.argv[2]
root = tempfile.mkdtemp(prefix="vendelo-cli-store-")
MiB = 1024 * 1024
key = "vendelo/packages/big.vdpkg"


def wait_until(done, within=120):
    deadline = time.monotonic() + within
    while time.monotonic() < deadline:
        if done():
            return True
        time.sleep(0.05)
    return done()


h = lambda *p: os.path.join(root, *p)
server = subprocess.Popen([devcloud, "--object", f"{key}:{48 * MiB}:7"], stdout=subprocess.PIPE, text=True)
url = server.stdout.readline().strip()
store_url = server.stdout.readline().strip()
sha = None
packages = {}  # (id, version) -> (key, sha256)
while sha is None:
    line = server.stdout.readline()
    if not line:
        break
    if line.startswith("package "):
        head, digest = line.split(", sha256 ")
        words = head.split()
        packages[(words[1], words[2].rstrip(":"))] = (words[3], digest.strip())
    if line.startswith(f"object {key}:"):
        sha = line.split("sha256 ")[1].strip()

env = {k: v for k, v in os.environ.items() if k in ("DBUS_SESSION_BUS_ADDRESS", "LANG", "TMPDIR", "PATH")}
env.update(home_vars(h))
env.update({
    "VENDELO_ACCOUNT_URL": url,
    "VENDELO_STORE_API_URL": store_url,
    "VENDELO_BUCKET_URL": store_url,
    "NO_PROXY": "127.0.0.1,localhost",
})
downloads = h("home", ".local", "share", "Quorvane", "Vendelo", "custom", "downloads")
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def control(path, body=None):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(store_url + path, data=data, method="GET" if path == "/devcloud/requests" else "POST")
    with opener.open(request, timeout=30) as reply:
        return json.loads(reply.read() or b"null")


def invoke(command, args=None):
    argv = [cli, "invoke", command] + ([json.dumps(args)] if args is not None else [])
    run = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=300)
    return run.returncode, run.stdout, run.stderr


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None


download_args = {"args": {"id": "big", "package": key, "sha256": sha}}

try:
    code, out, err = invoke("store_download_package", download_args)
    check("signed out", (code, err.splitlines()[-1] if err else ""), (1, "not authenticated"))
    code, out, _ = invoke("auth_login", {"credentials": {"identifier": "tester@example.com", "password": "vendelo-test"}})
    check("sign in", code, 0)

    check("refresh the Store list", invoke("refresh_store")[:2], (0, "null\n"))
    code, out, _ = invoke("store_entries")
    entries = json.loads(out) if code == 0 else {}
    check("the devcloud's two products", sorted(i["id"] for i in entries.get("items", [])), ["pixel-forge", "starfall-drift"])
    starfall = next((i for i in entries.get("items", []) if i["id"] == "starfall-drift"), {})
    check("the Store offers the newer version", (starfall.get("version"), starfall.get("sha256")),
          ("1.1.0", packages.get(("starfall-drift", "1.1.0"), (None, None))[1]))
    with opener.open(starfall.get("cover", store_url + "/none"), timeout=30) as reply:
        check("the cover is an image", (reply.headers.get("Content-Type"), reply.read()[:4]), ("image/png", b"\x89PNG"))

    old_key, old_sha = packages[("starfall-drift", "1.0.0")]
    code, out, _ = invoke("store_download_package", {"args": {"id": "starfall-drift", "package": old_key, "sha256": old_sha}})
    check("the older package downloads", code, 0)
    folder = h("games", "starfall-drift")
    code, out, err = invoke("install_vdpkg", {"opts": {"vdpkgPath": json.loads(out) if code == 0 else "", "installPath": folder,
                                                       "shortcutsDesktop": False, "shortcutsStartMenu": False, "autoUpdate": True}})
    check("it installs", (code, out), (0, "null\n"))
    code, out, _ = invoke("get_library")
    item = next((i for i in (json.loads(out).get("items", []) if code == 0 else []) if i["id"] == "starfall-drift"), {})
    check("the library holds the older version", (item.get("version"), item.get("source"), item.get("autoUpdate")), ("1.0.0", "store", True))
    program = item.get("installPath", "")
    ran = subprocess.run([program], capture_output=True, text=True, timeout=60) if os.path.isfile(program) else None
    check("the installed program runs", ran.stdout if ran else None, "Starfall Drift 1.0.0\n")

    check("cancel of an id nobody downloads", invoke("store_cancel_download", {"id": "nobody"})[:2], (0, "null\n"))

    # Chunks 3 and 5 are held back; the other four arrive and are recorded.
    for chunk in (3, 5):
        control("/devcloud/fault", {"key": key, "range_start": chunk * 8 * MiB, "kind": "stall", "after_head": chunk == 5})
    argv = [cli, "invoke", "store_download_package", json.dumps(download_args)]
    first = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    state = os.path.join(downloads, "big.vdpkg.part.state")
    check("four chunks recorded while two are held", wait_until(lambda: read(state) == "[0,1,2,4]"), True)
    first.send_signal(signal.SIGKILL)
    first.wait(timeout=30)
    check("killed", first.returncode, -signal.SIGKILL)
    check("the partial file stays, at full length", os.path.getsize(os.path.join(downloads, "big.vdpkg.part")), 48 * MiB)
    check("the killed download's lock file stays", os.path.exists(os.path.join(downloads, "big.vdpkg.lock")), True)
    control("/devcloud/release-stalls")
    before = len(control("/devcloud/requests"))

    code, out, err = invoke("store_download_package", download_args)
    package = os.path.join(downloads, "big.vdpkg")
    check("resumed download answers the package path", (code, out), (0, json.dumps(package) + "\n"))
    ranges = sorted(r["range"] for r in control("/devcloud/requests")[before:])
    check("only the missing ranges were fetched",
          ranges, [f"bytes={3 * 8 * MiB}-{4 * 8 * MiB - 1}", f"bytes={5 * 8 * MiB}-{6 * 8 * MiB - 1}"])
    digest = hashlib.sha256()
    with open(package, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    check("the package has the right SHA-256", digest.hexdigest(), sha)
    events = [json.loads(line.split(" ", 2)[2]) for line in err.splitlines() if line.startswith("event download-progress ")]
    check("the last event is the final one", events[-1] if events else None,
          {"id": "big", "downloaded": 48 * MiB, "total": 48 * MiB, "pct": 1.0, "done": True, "error": None})
    check("no partial or lock files are left", sorted(f for f in os.listdir(downloads) if f.startswith("big.")), ["big.vdpkg"])
    before = len(control("/devcloud/requests"))
    code, out, err = invoke("store_download_package", download_args)
    check("a new process answers the finished package without fetching it",
          (code, out, len(control("/devcloud/requests")) - before), (0, json.dumps(package) + "\n", 0))
finally:
    server.terminate()
    server.wait(timeout=10)
    shutil.rmtree(root, ignore_errors=True)

sys.exit(1 if failures else 0)
