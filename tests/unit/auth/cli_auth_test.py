"""The four account commands through vendelo-cli against vendelo-devcloud, with the
real Secret Service (run under with_keyring.sh); then everything the program wrote
is searched for the password and the tokens.
Usage: cli_auth_test.py VENDELO-CLI VENDELO-DEVCLOUD"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from cli_test import check, failures, home_vars  # noqa: E402

cli, devcloud = sys.argv[1], sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
root = tempfile.mkdtemp(prefix="vendelo-cli-auth-")
password = "pw-Q7!zr8 secret"
prefix = "tk5f3a9"


h = lambda *p: os.path.join(root, *p)
os.makedirs(h("bin"))
os.makedirs(h("browser"))
shutil.copy(os.path.join(here, "fake_xdg_open.py"), h("bin", "xdg-open"))
os.chmod(h("bin", "xdg-open"), 0o755)

server = subprocess.Popen([devcloud, "--token-prefix", prefix, "--password", password], stdout=subprocess.PIPE, text=True)
url = server.stdout.readline().strip()

env = {key: value for key, value in os.environ.items() if key in ("DBUS_SESSION_BUS_ADDRESS", "LANG", "TMPDIR")}
env.update(home_vars(h))
env.update({
    "PATH": h("bin") + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
    "VENDELO_ACCOUNT_URL": url,
    "VENDELO_STORE_API_URL": url,
    "VENDELO_BUCKET_URL": url,
    "NO_PROXY": "127.0.0.1,localhost",
    "FAKE_BROWSER_LOG": h("browser", "answers.log"),
})
outputs = []


def invoke(command, args=None, environment=None):
    argv = [cli, "invoke", command] + ([json.dumps(args)] if args is not None else [])
    run = subprocess.run(argv, env=environment or env, capture_output=True, text=True, timeout=60)
    outputs.append(run.stdout + run.stderr)
    return run.returncode, run.stdout, run.stderr


def browser_answer():
    # The browser stand-in writes its log once the callback has closed, which may be just
    # after the command answered.
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if os.path.exists(h("browser", "answers.log")):
            with open(h("browser", "answers.log")) as f:
                if "</html>" in f.read():
                    break
        time.sleep(0.05)
    with open(h("browser", "answers.log")) as f:
        return "<h1>You're signed in</h1>" in f.read()


profile = '{"id":"u-1001","email":"tester@example.com","username":"tester","nickname":"Test User","avatarUrl":null,"customUrl":null,"role":"user"}'
signed_in = '{"authenticated":true,"user":' + profile + '}\n'
signed_out = '{"authenticated":false}\n'
credentials = {"credentials": {"identifier": "tester@example.com", "password": password}}

try:
    check("nobody signed in", invoke("auth_session"), (0, signed_out, ""))
    check("wrong password", invoke("auth_login", {"credentials": {"identifier": "tester@example.com", "password": "nope"}}),
          (1, "", "login failed (401 Unauthorized): bad credentials\n"))
    check("sign in", invoke("auth_login", credentials), (0, profile + "\n", ""))
    check("session", invoke("auth_session"), (0, signed_in, ""))

    urllib.request.build_opener(urllib.request.ProxyHandler({})).open(
        urllib.request.Request(url + "/devcloud/expire-access-tokens", method="POST"), timeout=10)
    check("session after the access token expired (refreshed)", invoke("auth_session"), (0, signed_in, ""))
    check("the refreshed pair was stored", invoke("auth_session"), (0, signed_in, ""))

    check("sign out", invoke("auth_logout"), (0, "null\n", ""))
    check("signed out", invoke("auth_session"), (0, signed_out, ""))

    check("browser sign-in", invoke("auth_pkce_login"), (0, profile + "\n", ""))
    check("the browser saw the success page", browser_answer(), True)
    check("session after the browser sign-in", invoke("auth_session"), (0, signed_in, ""))

    no_service = {k: v for k, v in env.items() if k not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY")}
    code, out, err = invoke("auth_login", credentials, no_service)
    check("without a Secret Service the store's own text", (code, out, "D-Bus" in err), (1, "", True))
    check("without a Secret Service nothing is found", invoke("auth_session", None, no_service), (0, signed_out, ""))
    check("the tokens in the keyring are untouched", invoke("auth_session"), (0, signed_in, ""))
    check("sign out at the end", invoke("auth_logout"), (0, "null\n", ""))

    # No secret in anything the program wrote: its output and every file in its folders.
    secrets = [password, prefix]
    needles = [s.encode() for s in secrets] + [s.encode("utf-16-le") for s in secrets]
    written = [o.encode() for o in outputs]
    for folder, _, files in os.walk(root):
        if folder.startswith(h("browser")) or folder.startswith(h("bin")):
            continue
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                written.append(f.read())
    check("files were searched", any(os.scandir(h("home"))), True)
    check("no password or token in any output or file", [n for n in needles if any(n in w for w in written)], [])
finally:
    server.terminate()
    server.wait(timeout=10)
    shutil.rmtree(root, ignore_errors=True)

sys.exit(1 if failures else 0)
