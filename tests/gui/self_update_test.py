"""Self-update from the real window against vendelo-devcloud, with the current executable
injected (a copy in the test's home, never the build's own program): the check offers the
devcloud's newer build; installing it swaps the executable (the old one kept as .old),
starts the new program and ends the window. The new program finds the single-instance
name free and becomes the instance: afterwards exactly one Vendelo runs, the new one.
Usage: self_update_test.py VENDELO VENDELO-DEVCLOUD VENDELO-FAKE-UPDATE"""

import hashlib
import os
import shutil
import signal
import subprocess
import sys

from vendelo_gui import Checks, Home, Session, WebDriverError, wait_until

binary, devcloud, new_build = sys.argv[1], sys.argv[2], sys.argv[3]
check = Checks()
home = Home()
cloud = session = None
exe = home.env["VENDELO_CURRENT_EXE"]
record = os.path.join(home.root, "update-record")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def ours(pid):
    """Whether the process runs with this test's home (other tests may run Vendelo too)."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return f"HOME={home.env['HOME']}".encode() in f.read().split(b"\0")
    except OSError:
        return False


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def program_of(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return None


def request_helper(pid):
    """Whether the process is a window's request helper (a fork of it, named so), not a window."""
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip() == "vendelo-net"
    except OSError:
        return False


def parent_of(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except OSError:
        return None


def request_helpers():
    """This home's live request helpers and the children they forked for requests in flight."""
    return [int(e) for e in os.listdir("/proc") if e.isdigit() and alive(int(e)) and ours(int(e)) and request_helper(int(e))]


def vendelos():
    """The live windows of this test's home running the build's program or the injected one."""
    names = {os.path.realpath(binary), os.path.realpath(exe)}
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and alive(int(entry)) and ours(int(entry)) and not request_helper(int(entry)):
            program = program_of(int(entry))
            if program and program.removesuffix(" (deleted)") in names:
                found.append((int(entry), program))
    return found


def bus_owner_pid():
    r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                        "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", "com.quorvane.vendelo"],
                       env=home.env, capture_output=True, text=True)
    return int(r.stdout.strip().strip("(),").split()[-1]) if r.returncode == 0 else None


def recorded():
    try:
        with open(record) as f:
            return f.read().splitlines()
    except OSError:
        return []


new_pid = None
try:
    shutil.copy2(binary, exe)
    old_digest = digest(exe)
    cloud = subprocess.Popen([devcloud, "--update-exe", new_build], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    url = cloud.stdout.readline().strip()
    store_url = cloud.stdout.readline().strip()
    cloud.stdout.close()
    home.env.update({"VENDELO_ACCOUNT_URL": url, "VENDELO_STORE_API_URL": store_url, "VENDELO_BUCKET_URL": store_url,
                     "VENDELO_UPDATE_RECORD": record, "NO_PROXY": "127.0.0.1,localhost"})

    session = Session(binary, home, ["--automation"])
    before = vendelos()
    check.equal("one window runs, the build's program", [p for _, p in before], [os.path.realpath(binary)])
    old_pid = before[0][0] if before else None
    check.equal("the window has its one request helper", len([p for p in request_helpers() if parent_of(p) == old_pid]), 1)

    offer = session.invoke("check_for_update")
    check.equal("the newer build is offered", offer, {"ok": {"version": "0.1.12", "body": "A newer Vendelo from vendelo-devcloud.",
                                                              "date": "2026-12-16T00:00:00Z", "sha256": digest(new_build)}})

    # The answer may never come: the window ends once the new program has started, possibly
    # before the driver hears back from this script.
    try:
        session.run("window.vendelo.invoke('download_and_install_update').then(v => window.__update = {ok: v},"
                    " e => window.__update = {error: e}); return null;")
    except WebDriverError:
        pass
    check.true("the new program started and took the instance name", wait_until(lambda: "primary" in recorded(), step=0.1))
    ran = [line for line in recorded() if line.startswith("ran ")]
    new_pid = int(ran[0].split()[1]) if ran else None
    check.equal("it ran once, and did not hand over", recorded(), [f"ran {new_pid}", "primary"])
    check.true("the old window ended", wait_until(lambda: old_pid is not None and not alive(old_pid), step=0.1))
    check.equal("exactly one Vendelo runs, the new one", vendelos(), [(new_pid, os.path.realpath(exe))])
    # The new build here is a stand-in program, which starts no helper.
    check.true("the old window's request helper ended with it", wait_until(lambda: request_helpers() == [], step=0.1))
    check.equal("it holds the instance name", bus_owner_pid(), new_pid)
    check.equal("the executable is the new build", digest(exe), digest(new_build))
    check.equal("the old build is kept beside it", digest(exe + ".old"), old_digest)
    check.equal("no new build or partial file is left",
                sorted(n for n in os.listdir(os.path.dirname(exe)) if n.endswith((".new", ".part", ".part.state"))), [])
finally:
    if new_pid and alive(new_pid):
        os.kill(new_pid, signal.SIGTERM)
    if session:
        for pid, _ in vendelos():
            os.kill(pid, signal.SIGTERM)
        session.driver.terminate()
        try:
            session.driver.wait(timeout=10)
        except subprocess.TimeoutExpired:
            session.driver.kill()
    if cloud:
        cloud.terminate()
        cloud.wait(timeout=10)
    home.cleanup()

sys.exit(check.exit_code())
