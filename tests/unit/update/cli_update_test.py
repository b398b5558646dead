"""The two update commands through vendelo-cli against vendelo-devcloud offering its
newer build, with the window program injected as a copy in a temporary home: the check
answers the offer; the install swaps the program (the old one kept as .old), starts the
new one and ends the command with exit code 0. Without an offer the check answers null.
Without VENDELO_CURRENT_EXE the install refuses and the window program beside the CLI (a
copy of the CLI run from the temporary folder) stays as it was.
Usage: cli_update_test.py VENDELO-CLI VENDELO-DEVCLOUD VENDELO-FAKE-UPDATE"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from cli_test import check, failures, home_vars  # noqa: E402

cli, devcloud, new_build = sys.argv[1], sys.argv[2], sys.argv[3]
root = tempfile.mkdtemp(prefix="vendelo-cli-update-")
h = lambda *p: os.path.join(root, *p)
clouds = []


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def start_cloud(*args):
    cloud = subprocess.Popen([devcloud, *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    clouds.append(cloud)
    cloud.stdout.readline()
    store_url = cloud.stdout.readline().strip()
    cloud.stdout.close()
    return store_url


def invoke(store_url, command, program=None, named_exe=True):
    env = {k: v for k, v in os.environ.items() if k in ("LANG", "TMPDIR", "PATH")}
    env.update(home_vars(h))
    if not named_exe:
        del env["VENDELO_CURRENT_EXE"]
    env.update({"VENDELO_STORE_API_URL": store_url, "VENDELO_BUCKET_URL": store_url, "NO_PROXY": "127.0.0.1,localhost",
                "VENDELO_UPDATE_RECORD": h("record")})
    run = subprocess.run([program or cli, "invoke", command], env=env, capture_output=True, text=True, timeout=300)
    invoke.stderr = run.stderr
    return run.returncode, run.stdout


try:
    exe = home_vars(h)["VENDELO_CURRENT_EXE"]
    os.makedirs(os.path.dirname(exe))
    with open(exe, "w") as f:
        f.write("#!/bin/sh\necho old\n")
    os.chmod(exe, 0o755)

    plain = start_cloud()
    check("nothing newer offered", invoke(plain, "check_for_update"), (0, "null\n"))

    offering = start_cloud("--update-exe", new_build, "--update-version", "0.2.0")
    code, out = invoke(offering, "check_for_update")
    check("the offer", (code, json.loads(out) if code == 0 else out),
          (0, {"version": "0.2.0", "body": "A newer Vendelo from vendelo-devcloud.", "date": "2026-12-16T00:00:00Z",
               "sha256": digest(new_build)}))

    # The CLI copied into the temporary folder, so the program beside it that a faulty
    # default would replace is a stand-in there too.
    os.makedirs(h("bin"))
    shutil.copy(cli, h("bin", "vendelo-cli"))
    with open(h("bin", "vendelo"), "w") as f:
        f.write("#!/bin/sh\necho window\n")
    os.chmod(h("bin", "vendelo"), 0o755)
    code, out = invoke(offering, "download_and_install_update", program=h("bin", "vendelo-cli"), named_exe=False)
    check("without VENDELO_CURRENT_EXE the install refuses", (code, out, invoke.stderr.splitlines()[-1:]),
          (1, "", ["vendelo-cli replaces an executable only when VENDELO_CURRENT_EXE names one (an absolute path); "
                   "nothing was replaced"]))
    with open(h("bin", "vendelo")) as f:
        check("the program beside the CLI is untouched", f.read(), "#!/bin/sh\necho window\n")
    check("nothing beside it either", sorted(os.listdir(h("bin"))), ["vendelo", "vendelo-cli"])

    code, out = invoke(offering, "download_and_install_update")
    check("the install ends the command with 0", code, 0)
    check("the program is the new build", digest(exe), digest(new_build))
    with open(exe + ".old") as f:
        check("the old one is kept", f.read(), "#!/bin/sh\necho old\n")
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline and not os.path.exists(h("record")):
        time.sleep(0.05)
    with open(h("record")) as f:
        check("the new program ran", f.readline().startswith("ran "), True)
finally:
    for cloud in clouds:
        cloud.terminate()
        cloud.wait(timeout=10)
    shutil.rmtree(root, ignore_errors=True)

sys.exit(1 if failures else 0)
