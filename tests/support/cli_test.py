"""What the vendelo-cli tests share: a check that records failures and the
variables that give the program a private home under a folder.
Import by path: sys.path.insert(0, <tests/support>); from cli_test import ..."""

import os

failures = []


def check(what, got, want):
    if got != want:
        failures.append(what)
        print(f"FAIL {what}: got {got!r}, want {want!r}", flush=True)
    else:
        print(f"ok   {what}", flush=True)


def home_vars(h, localappdata=None, appdata=None):
    """The home, XDG and registry variables for a home built by `h(*parts)`; the Windows
    data folders default to their XDG counterparts."""
    return {
        "HOME": h("home"),
        "XDG_DATA_HOME": h("home", ".local", "share"),
        "XDG_CONFIG_HOME": h("home", ".config"),
        "XDG_CACHE_HOME": h("home", ".cache"),
        "XDG_STATE_HOME": h("home", ".local", "state"),
        "LOCALAPPDATA": localappdata or h("home", ".local", "share"),
        "APPDATA": appdata or h("home", ".config"),
        "VENDELO_REGISTRY_DIR": h("registry"),
        "VENDELO_CURRENT_EXE": h("opt", "vendelo"),
    }
