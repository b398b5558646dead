"""Driving the real build/vendelo in GUI tests: a temporary home, the program started
directly or through WebKitWebDriver (a small W3C WebDriver client on urllib), and the
session bus for the application's actions. Run under dbus-run-session and xvfb-run."""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

APP_ID = "com.quorvane.vendelo"


class Home:
    """HOME, the XDG folders, LOCALAPPDATA/APPDATA, the registry and the executable path
    all inside one temporary folder, so a test never touches the real home."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vendelo-gui-")
        h = lambda *p: os.path.join(self.root, *p)
        self.env = dict(os.environ)
        for key in ("LOCALAPPDATA", "APPDATA", "PROGRAMFILES", "PROGRAMFILES(X86)", "WINEPREFIX"):
            self.env.pop(key, None)
        self.env.update({
            "HOME": h("home"),
            "XDG_DATA_HOME": h("home", ".local", "share"),
            "XDG_CONFIG_HOME": h("home", ".config"),
            "XDG_CACHE_HOME": h("home", ".cache"),
            "XDG_STATE_HOME": h("home", ".local", "state"),
            "XDG_RUNTIME_DIR": h("run"),
            "LOCALAPPDATA": h("home", ".local", "share"),
            "APPDATA": h("home", ".config"),
            "VENDELO_REGISTRY_DIR": h("registry"),
            "VENDELO_CURRENT_EXE": h("bin", "vendelo"),
            "VENDELO_AUTOMATION": "1",
            "VENDELO_SITE_URL": "http://127.0.0.1:9",
            "GDK_BACKEND": "x11",
            "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
        })
        for d in ("home", "run", "registry", "bin"):
            os.makedirs(h(d), exist_ok=True)
        os.chmod(h("run"), 0o700)
        self.custom = h("home", ".local", "share", "Quorvane", "Vendelo", "custom")

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


def gdbus_activate(env, action, timeout=10):
    """Triggers one of the application's actions over the session bus."""
    return subprocess.run(
        ["gdbus", "call", "--session", "--dest", APP_ID, "--object-path", "/com/quorvane/vendelo",
         "--method", "org.gtk.Actions.Activate", action, "[]", "{}"],
        env=env, capture_output=True, text=True, timeout=timeout)


def wait_for_bus_name(env, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        r = subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
             "--method", "org.freedesktop.DBus.NameHasOwner", APP_ID], env=env, capture_output=True, text=True)
        if "true" in r.stdout:
            return True
        time.sleep(0.1)
    return False


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriverError(Exception):
    pass


class Session:
    """One WebKitWebDriver session on the real window `main`."""

    def __init__(self, binary, home, args=()):
        self.port = free_port()
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=home.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.base = f"http://127.0.0.1:{self.port}"
        self.env = home.env
        deadline = time.time() + 20
        while True:
            try:
                self._request("GET", "/status")
                break
            except Exception:
                if time.time() > deadline:
                    raise
                time.sleep(0.05)
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": binary, "args": list(args)}}}}
        value = self._request("POST", "/session", caps)
        self.id = value["sessionId"]
        self.wait_for("return !!(window.vendelo && document.readyState === 'complete')")

    def _request(self, method, path, body=None, timeout=60):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as reply:
                return json.loads(reply.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            raise WebDriverError(e.read().decode(errors="replace")) from None

    def run(self, script, *args):
        return self._request("POST", f"/session/{self.id}/execute/sync", {"script": script, "args": list(args)})

    def run_async(self, script, *args):
        """`script` ends by calling `done(value)` (the last argument)."""
        body = "const done = arguments[arguments.length - 1];\n" + script
        return self._request("POST", f"/session/{self.id}/execute/async", {"script": body, "args": list(args)})

    def wait_for(self, expression, timeout=20):
        deadline = time.time() + timeout
        while True:
            try:
                if self.run(expression):
                    return
            except WebDriverError:
                pass
            if time.time() > deadline:
                raise AssertionError("timed out waiting for: " + expression)
            time.sleep(0.05)

    def invoke(self, cmd, args=None):
        """{"ok": value} or {"error": text, "type": typeof the rejection}."""
        return self.run_async(
            "window.vendelo.invoke(arguments[0], arguments[1]).then(v => done({ok: v === undefined ? null : v}),"
            " e => done({error: e, type: typeof e}));", cmd, args if args is not None else {})

    def click(self, css):
        """A real pointer click on the first element matching `css`, as a user would."""
        found = self._request("POST", f"/session/{self.id}/element", {"using": "css selector", "value": css})
        element = next(iter(found.values()))
        self._request("POST", f"/session/{self.id}/element/{element}/click", {})

    def reload(self):
        """Reloads the page and waits until its bridge and document are back."""
        self.run("window.__before_reload = true; setTimeout(() => location.reload(), 0);")
        self.wait_for("return !window.__before_reload && !!window.vendelo && document.readyState === 'complete';")

    def close(self):
        """Quits the app from its tray action, then ends the session."""
        gdbus_activate(self.env, "quit")
        try:
            self._request("DELETE", f"/session/{self.id}", timeout=10)
        except Exception:
            pass
        self.driver.terminate()
        try:
            self.driver.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.driver.kill()


class Checks:
    """Collects failures so one run reports them all."""

    def __init__(self):
        self.failures = []

    def equal(self, what, got, want):
        if got != want:
            self.failures.append(f"{what}: got {got!r}, want {want!r}")
            print(f"FAIL {what}: got {got!r}, want {want!r}", flush=True)
        else:
            print(f"ok   {what}", flush=True)

    def true(self, what, value):
        self.equal(what, bool(value), True)

    def exit_code(self):
        print(f"{len(self.failures)} failure(s)")
        return 1 if self.failures else 0
