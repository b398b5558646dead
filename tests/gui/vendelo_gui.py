"""Driving the real build/vendelo in GUI tests: a temporary home, the program started
directly or through WebKitWebDriver (a small W3C WebDriver client on urllib), and the
session bus for the application's actions. Run under dbus-run-session and scripts/with-xvfb."""

import ctypes
import ctypes.util
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

APP_ID = "com.quorvane.vendelo"

# How long a test waits for a condition before it gives up. Waits end as soon as their
# condition holds; this bound only ends a test that would otherwise hang, so it is
# generous for a loaded 2-core machine.
PATIENCE = 120
# How long a new WebDriver session may take before it is started again: a start takes a
# few seconds, and tens of seconds on a loaded 2-core machine.
SESSION_START = 60


def built_version(binary):
    """The version of this build, from vendelo-cli beside the program: the one place the
    tests read it, so no test holds a copy."""
    cli = os.path.join(os.path.dirname(os.path.abspath(binary)), "vendelo-cli")
    return subprocess.run([cli, "version"], capture_output=True, text=True, check=True, timeout=PATIENCE).stdout.strip()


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
            # No accessibility bus: its registry can take minutes to start on a loaded machine.
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
        })
        for d in ("home", "run", "registry", "bin"):
            os.makedirs(h(d), exist_ok=True)
        os.chmod(h("run"), 0o700)
        self.custom = h("home", ".local", "share", "Quorvane", "Vendelo", "custom")

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


def gdbus_activate(env, action, timeout=PATIENCE):
    """Triggers one of the application's actions over the session bus."""
    return subprocess.run(
        ["gdbus", "call", "--session", "--dest", APP_ID, "--object-path", "/com/quorvane/vendelo",
         "--method", "org.gtk.Actions.Activate", action, "[]", "{}"],
        env=env, capture_output=True, text=True, timeout=timeout)


def bus_name_owned(env, name=APP_ID):
    r = subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
         "--method", "org.freedesktop.DBus.NameHasOwner", name], env=env, capture_output=True, text=True)
    return "true" in r.stdout


def wait_for_bus_name(env, owned=True):
    """Until the application's name is taken (or, with owned=False, given up)."""
    return wait_until(lambda: bus_name_owned(env) == owned, step=0.1)


SECRETS = "org.freedesktop.secrets"


class Keyring:
    """A real Secret Service for the window: gnome-keyring's secrets component on the test's
    session bus, its keyring inside `home`, unlocked with a test password. Started before
    the window, so the bus never activates a locked one in its place."""

    def __init__(self, home):
        self.env = home.env
        if bus_name_owned(self.env, SECRETS):
            raise AssertionError("the session bus already has a Secret Service")
        self.daemon = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                       env=self.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        self.daemon.stdin.write(b"vendelo-keyring-test")
        self.daemon.stdin.close()
        if not wait_until(lambda: bus_name_owned(self.env, SECRETS) or self.daemon.poll() is not None, step=0.1) \
                or self.daemon.poll() is not None:
            raise AssertionError("gnome-keyring-daemon did not start")

    def items(self, attributes):
        """Object paths of the items whose attributes include `attributes`, locked or not."""
        query = "{" + ", ".join(f"'{k}': '{v}'" for k, v in attributes.items()) + "}"
        r = subprocess.run(["gdbus", "call", "--session", "--dest", SECRETS, "--object-path", "/org/freedesktop/secrets",
                            "--method", "org.freedesktop.Secret.Service.SearchItems", query],
                           env=self.env, capture_output=True, text=True, timeout=PATIENCE)
        if r.returncode != 0:
            raise AssertionError("SearchItems failed: " + r.stderr.strip())
        return re.findall(r"'(/org/freedesktop/secrets/[^']*)'", r.stdout)

    def stop(self):
        self.daemon.terminate()
        try:
            self.daemon.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.daemon.kill()
            self.daemon.wait()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def x_windows(env, title):
    """Ids of the X windows named `title` (top-level windows and their children)."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True).stdout
    return [int(m.group(1), 16) for m in re.finditer(r"^\s*(0x[0-9a-f]+) \"(.*?)\"", tree, re.M) if m.group(2) == title]


def x_close_window(window):
    """Asks an X window to close, as a window manager's close button does (WM_DELETE_WINDOW).
    False when libX11 cannot be loaded."""
    name = ctypes.util.find_library("X11")
    if not name:
        return False
    x = ctypes.CDLL(name)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    display = x.XOpenDisplay(None)
    if not display:
        return False
    event = ClientMessage(type=33, display=display, window=window, message_type=x.XInternAtom(display, b"WM_PROTOCOLS", 0), format=32)
    event.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x.XFlush(display)
    x.XCloseDisplay(display)
    return True


def wait_until(condition, timeout=PATIENCE, step=0.05):
    """Polls `condition` until it holds; its last value. The timeout only ends a test that would
    otherwise hang, so it is generous for a loaded machine."""
    deadline = time.time() + timeout
    value = condition()
    while not value and time.time() < deadline:
        time.sleep(step)
        value = condition()
    return value


class WebDriverError(Exception):
    pass


class Session:
    """One WebKitWebDriver session on the real window `main`."""

    def __init__(self, binary, home, args=()):
        self.env = home.env
        self.log_path = os.path.join(home.root, "webdriver.log")
        # Scripts may wait as long as the test does (the driver's own default is 30 s).
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": binary, "args": list(args)},
                                                 "timeouts": {"script": PATIENCE * 1000, "pageLoad": PATIENCE * 1000}}}}
        # Now and then the driver never answers a new session although the program is up
        # and its page running: the driver and the program it started are ended, and one
        # more start is made. A start that fails twice fails the test.
        try:
            value = self._start(caps, SESSION_START)
        except (TimeoutError, urllib.error.URLError) as first:
            print(f"note: no WebDriver session after {SESSION_START} s ({first}); starting again. The driver said:\n"
                  + self._log_tail(), file=sys.stderr, flush=True)
            self._end_driver()
            wait_for_bus_name(self.env, owned=False)
            value = self._start(caps, PATIENCE + 30)
        self.id = value["sessionId"]
        self.wait_for("return !!(window.vendelo && document.readyState === 'complete')")

    def _start(self, caps, timeout):
        deadline = time.time() + PATIENCE
        # A port found free can be taken again before the driver binds it (tests run in
        # parallel): a driver that ends at once is started again on another.
        while True:
            self.port = free_port()
            with open(self.log_path, "ab") as log:
                # A process group of its own, so ending it ends the program it started too.
                self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=self.env,
                                               stdout=log, stderr=log, start_new_session=True)
            self.base = f"http://127.0.0.1:{self.port}"
            if self._wait_for_driver(deadline):
                break
        return self._request("POST", "/session", caps, timeout=timeout)

    def _log_tail(self, lines=40):
        try:
            with open(self.log_path, errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return ""

    def _end_driver(self):
        try:
            os.killpg(self.driver.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.driver.wait()

    def _wait_for_driver(self, deadline):
        """True once the driver answers; False when it ended without answering."""
        while True:
            try:
                self._request("GET", "/status", timeout=10)
                return True
            except Exception:
                if self.driver.poll() is not None:
                    if time.time() > deadline:
                        raise AssertionError("WebKitWebDriver did not start")
                    return False
                if time.time() > deadline:
                    raise
                time.sleep(0.05)

    def _request(self, method, path, body=None, timeout=PATIENCE + 30):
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

    def wait_for(self, expression, timeout=PATIENCE):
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

    def barrier(self):
        """Returns once every event sent to the page so far has reached it: events arrive in
        the order they were sent, and this one is sent last."""
        self.run_async("const stop = window.vendelo.listen('test-marker', () => { stop(); done(null); });"
                       "window.vendelo.emit('test-marker');")

    def element(self, css):
        """The WebDriver reference of the first element matching `css`."""
        found = self._request("POST", f"/session/{self.id}/element", {"using": "css selector", "value": css})
        return next(iter(found.values()))

    def click(self, css):
        """A real pointer click on the first element matching `css`, as a user would."""
        self._request("POST", f"/session/{self.id}/element/{self.element(css)}/click", {})

    def type_into(self, css, text):
        """Keystrokes into the first element matching `css`, as a user types them."""
        self._request("POST", f"/session/{self.id}/element/{self.element(css)}/value", {"text": text})

    def handles(self):
        """The driver's window handles, the main window's first."""
        return self._request("GET", f"/session/{self.id}/window/handles")

    def switch(self, handle):
        """Scripts and clicks go to that window from now on."""
        self._request("POST", f"/session/{self.id}/window", {"handle": handle})

    def screenshot(self, path):
        """Saves a PNG of the current window as the screen shows it. Cut out of the screen:
        a transparent window cannot be read on its own without a compositor."""
        x, y, w, h = self.run("return [window.screenX, window.screenY, window.outerWidth, window.outerHeight];")
        subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path], env=self.env,
                       check=True, timeout=PATIENCE)

    def reload(self):
        """Reloads the page and waits until its bridge and document are back."""
        self.run("window.__before_reload = true; setTimeout(() => location.reload(), 0);")
        self.wait_for("return !window.__before_reload && !!window.vendelo && document.readyState === 'complete';")

    def close(self):
        """Quits the app from its tray action, then ends the session. Returns once the app has
        left the bus, so a next start in the same session is a first instance again."""
        gdbus_activate(self.env, "quit")
        wait_for_bus_name(self.env, owned=False)
        try:
            self._request("DELETE", f"/session/{self.id}", timeout=30)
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
