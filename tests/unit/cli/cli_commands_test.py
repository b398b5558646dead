"""vendelo-cli commands: the command table as JSON, the form the page's own table is
checked against. Every declared argument list must start with the key the handler
really reads first: a call without arguments is refused naming that key."""

import json
import os
import subprocess
import sys
import tempfile

cli = sys.argv[1]
failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


r = subprocess.run([cli, "commands"], capture_output=True, text=True, timeout=60)
expect("exit", (r.returncode, r.stderr), (0, ""))
table = json.loads(r.stdout)
expect("sorted by name", list(table), sorted(table))
for name, row in table.items():
    expect(f"{name} members", sorted(row), ["args", "runs"])
    expect(f"{name} runs", row["runs"] in ("sync", "async"), True)
    expect(f"{name} keys are distinct texts", len(set(row["args"])) == len(row["args"]) and all(isinstance(k, str) for k in row["args"]), True)
expect("a row", table.get("uninstall_item"), {"runs": "sync", "args": ["id", "method", "target"]})

r = subprocess.run([cli, "commands", "extra"], capture_output=True, text=True, timeout=60)
expect("extra argument", r.returncode, 2)

with tempfile.TemporaryDirectory() as root:
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": f"{root}/home", "LOCALAPPDATA": f"{root}/local",
           "APPDATA": f"{root}/roaming", "VENDELO_REGISTRY_DIR": f"{root}/registry", "VENDELO_CURRENT_EXE": f"{root}/bin/vendelo"}
    for name, row in table.items():
        if not row["args"]:
            continue
        first = row["args"][0]
        r = subprocess.run([cli, "invoke", name, "{}"], env=env, capture_output=True, text=True, timeout=60)
        want = f"invalid args `{first}` for command `{name}`: command {name} missing required key {first}\n"
        last = r.stderr.splitlines()[-1] + "\n" if r.stderr else ""
        expect(f"{name} without arguments", (r.returncode, r.stdout, last), (1, "", want))

for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
