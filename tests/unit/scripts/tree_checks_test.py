"""scripts/check-format, check-layering and check-links on small trees of their own: each
names the file that breaks its rule and exits 1, and passes a tree that keeps it. A check
that passed everything would let the real tree drift unseen."""

import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

scripts = Path(sys.argv[1])
failures = []


def write(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def run(check, files, extra=()):
    with tempfile.TemporaryDirectory() as temp:
        root = Path(temp)
        write(root, files)
        if check == "check-format" and ".clang-format" not in files:
            shutil.copy(scripts.parent / ".clang-format", root / ".clang-format")
        command = [str(scripts / check), *extra, "--root", str(root)]
        return subprocess.run(command, capture_output=True, text=True, timeout=120)


FORMATTED = "int f()\n{\n    return 1;\n}\n"
DOC = "# Guide\n\n## Parts\n\n## Loading (`bench_library`)\n\nSee [the notes](notes.md#first) and [loading](#loading-bench_library).\n"

# (check, what, files, extra arguments, exit status, text the output must hold)
CASES = [
    ("check-format", "formatted C++", {"src/a/a.cpp": FORMATTED, "tests/t.h": "#pragma once\n"}, ["--cpp"], 0, "2 C++ files formatted"),
    ("check-format", "drifted C++", {"src/a/a.cpp": FORMATTED, "bench/b.cpp": "int g( ) {return 2;}\n"}, ["--cpp"], 1,
     "not formatted: bench/b.cpp"),
    # No verdict is no pass.
    ("check-format", "a style it cannot read", {"src/a/a.cpp": FORMATTED, ".clang-format": "BasedOnStyle: NoSuchStyle\n"}, ["--cpp"], 1,
     "failed"),
    ("check-layering", "includes that run down", {
        "src/util/a.h": '#include "util/b.h"\n#include "c.h"\n#include <vector>\n',
        "src/platform/p.cpp": '#include "platform/p.h"\n#include "util/a.h"\n',
        "src/store/s.cpp": '#include "platform/p.h"\n#include "library/l.h"\n',
        "src/commands/c.cpp": '#include "commands/command_table.h"\n#include "store/s.h"\n',
        "src/cli/m.cpp": '#include "app/build.h"\n#include "commands/c.h"\n',
        "src/app/x.cpp": '#include "commands/c.h"\n#include "cli/m.h"\n',
    }, [], 0, "runs down"),
    ("check-layering", "util above itself", {"src/util/a.cpp": '#include "util/a.h"\n#include "platform/p.h"\n'}, [], 1,
     'src/util/a.cpp: #include "platform/p.h"'),
    ("check-layering", "platform above itself", {"src/platform/p.h": '#  include "core/app.h"\n'}, [], 1, 'src/platform/p.h: #include "core/app.h"'),
    ("check-layering", "a module on app/", {"src/auth/a.cpp": '#include "app/version.h"\n'}, [], 1, 'src/auth/a.cpp: #include "app/version.h"'),
    ("check-layering", "a module on commands/", {"src/store/s.cpp": '#include "commands/args.h"\n'}, [], 1, 'src/store/s.cpp: #include "commands/args.h"'),
    ("check-layering", "commands on app/", {"src/commands/u.cpp": '#include "app/setup.h"\n'}, [], 1, 'src/commands/u.cpp: #include "app/setup.h"'),
    ("check-links", "links and paths that exist", {
        "README.md": "[Guide](docs/guide.md#parts), `scripts/run` and `build/vendelo`; [web](https://example.com/x)\n",
        "docs/guide.md": DOC, "docs/notes.md": "# First\n", "scripts/run": "", "src/store/engine.h": "",
        "docs/more.md": "`store/engine` and `src/store/`\n\n```\nscripts/run --fast\n```\n",
    }, [], 0, "exists"),
    ("check-links", "a missing link", {"README.md": "[Guide](docs/gone.md)\n"}, [], 1, "README.md: link (docs/gone.md): no such file"),
    ("check-links", "a missing heading", {"README.md": "[Guide](docs/notes.md#second)\n", "docs/notes.md": "# First\n"}, [], 1,
     "no heading #second"),
    ("check-links", "a missing backticked path", {"docs/a.md": "Run `scripts/gone --all`.\n"}, [], 1, "docs/a.md: `scripts/gone`"),
    ("check-links", "a missing path in a code block", {"README.md": "```\nscripts/gone unit\n```\n"}, [], 1, "scripts/gone (in a code block)"),
]

for check, what, files, extra, status, text in CASES:
    result = run(check, files, extra)
    output = result.stdout + result.stderr
    if result.returncode != status or text not in output:
        failures.append(f"{check}, {what}: exit {result.returncode} (want {status}), want {text!r} in:\n{output}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
