"""The command bridge in the real window: results, rejections with their exact texts,
the token and origin checks, window grants, events, the embedded page. The file protocol
has its own test."""

import os
import sys
import zipfile

from vendelo_gui import Checks, Home, Session, built_version, gdbus_activate, wait_until, x_close_window, x_windows

binary = sys.argv[1]
version = built_version(binary)
home = Home()
home.env["VENDELO_UI_PRESET"] = '{"vendelo_theme":"ocean","n":5}'

# A recorder stands in for the mail and telephone handlers the opener hands addresses to.
opened_log = os.path.join(home.root, "opened.txt")
recorder = os.path.join(home.root, "bin", "record-address")
with open(recorder, "w") as f:
    f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened_log}"\n')
os.chmod(recorder, 0o755)
applications = os.path.join(home.env["XDG_DATA_HOME"], "applications")
os.makedirs(applications, exist_ok=True)
with open(os.path.join(applications, "recorder.desktop"), "w") as f:
    f.write(f"[Desktop Entry]\nType=Application\nName=Recorder\nExec={recorder} %u\n"
            "MimeType=x-scheme-handler/mailto;x-scheme-handler/tel;\nNoDisplay=true\n")
os.makedirs(home.env["XDG_CONFIG_HOME"], exist_ok=True)
with open(os.path.join(home.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
    f.write("[Default Applications]\nx-scheme-handler/mailto=recorder.desktop\nx-scheme-handler/tel=recorder.desktop\n")


def recorded():
    try:
        with open(opened_log) as f:
            return f.read().split()
    except FileNotFoundError:
        return []

check = Checks()
session = Session(binary, home, ["--automation"])
try:
    # Round trip, and a rejection whose reason is the plain text.
    check.equal("get_custom_dir", session.invoke("get_custom_dir"), {"ok": home.custom})
    check.equal("take_deep_links", session.invoke("take_deep_links"), {"ok": []})
    check.equal("unknown command", session.invoke("no_such_command"),
                {"error": "Command no_such_command not found", "type": "string"})
    check.equal("7-byte name", session.invoke("open_ur"), {"error": "Command open_ur not found", "type": "string"})

    # The page's own script sees no message handler: only the relay in the bridge's world holds it.
    check.equal("no handler in the page's world",
                session.run("return typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vendelo);"),
                "undefined")

    # A message with a wrong token runs nothing. It goes the way the page's calls go: an event
    # on the top document, answered by one back.
    wrong = session.run_async("""
        document.addEventListener('vendelo-bridge-reply', (e) => {
          const reply = JSON.parse(e.detail);
          if (reply.id === 'probe') done(reply.text === undefined ? {failed: reply.failed} : JSON.parse(reply.text));
        });
        document.dispatchEvent(new CustomEvent('vendelo-bridge-request', {detail: JSON.stringify(
          {id: 'probe', text: JSON.stringify({token: 'guess', cmd: 'take_deep_links', args: {}})})}));
    """)
    check.equal("wrong token", wrong, {"ok": False, "error": "request refused: invalid token"})

    # A sandboxed frame handed this run's token (read here off a call of the page's own) is
    # still not answered: it can post to no handler, and the top document is out of its reach.
    token = session.run_async("""
        document.addEventListener('vendelo-bridge-request', (e) => done(JSON.parse(JSON.parse(e.detail).text).token), {once: true});
        window.vendelo.invoke('take_deep_links');
    """)
    check.true("the page's calls carry the token", isinstance(token, str) and len(token) == 32)
    handed = session.run_async("""
        const token = arguments[0];
        window.addEventListener('message', (event) => { if (event.data && event.data.fromFrame) done(event.data); });
        const frame = document.createElement('iframe');
        frame.setAttribute('sandbox', 'allow-scripts');
        frame.srcdoc = `<script>
          window.addEventListener('message', (event) => {
            const token = event.data;
            const message = JSON.stringify({token, cmd: 'take_deep_links', args: {}});
            const report = (r) => parent.postMessage(Object.assign({fromFrame: true}, r), '*');
            let viaParent = 'sent';
            try {
              parent.document.dispatchEvent(new CustomEvent('vendelo-bridge-request', {detail: JSON.stringify({id: 'frame', text: message})}));
            } catch (e) { viaParent = 'blocked'; }
            const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vendelo;
            if (!h) report({viaParent, reply: 'no handler'});
            else h.postMessage(message).then(t => report({viaParent, reply: JSON.parse(t)}), e => report({viaParent, reply: String(e)}));
          });
        <\/script>`;
        frame.addEventListener('load', () => frame.contentWindow.postMessage(token, '*'));
        document.body.appendChild(frame);
    """, token)
    check.equal("a frame handed the token is not answered", handed, {"fromFrame": True, "viaParent": "blocked", "reply": "no handler"})

    # A frame of another origin (a sandboxed document has an opaque one) gets no API and
    # cannot get a command run either.
    foreign = session.run_async("""
        window.addEventListener('message', (event) => { if (event.data && event.data.fromFrame) done(event.data); });
        const frame = document.createElement('iframe');
        frame.setAttribute('sandbox', 'allow-scripts');
        frame.srcdoc = `<script>
          const report = (r) => parent.postMessage(Object.assign({fromFrame: true, origin: String(location.origin),
                                                    api: typeof window.vendelo}, r), '*');
          let parentApi = 'blocked';
          try { parentApi = typeof parent.vendelo; } catch (e) {}
          const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vendelo;
          if (!h) report({parentApi, reply: 'no handler'});
          else h.postMessage(JSON.stringify({token: '', cmd: 'take_deep_links', args: {}}))
                .then(t => report({parentApi, reply: JSON.parse(t)}), e => report({parentApi, reply: String(e)}));
        <\\/script>`;
        document.body.appendChild(frame);
    """)
    check.equal("foreign frame has no API", foreign.get("api"), "undefined")
    check.equal("foreign frame cannot reach the parent's API", foreign.get("parentApi"), "blocked")
    check.true("foreign frame's message refused", foreign.get("reply") in ("no handler", {"ok": False, "error": "request refused: invalid token"}))

    # Grants of window `main`: what the configuration grants runs, the rest is refused.
    def op(name, args=None):
        return session.invoke(name, args)

    check.equal("version", session.run_async("window.vendelo.getVersion().then(done, e => done('err ' + e));"), version)
    check.equal("isMaximized", session.run_async("window.vendelo.window.isMaximized().then(done, e => done('err ' + e));"), False)
    for name, want in (("plugin:app|name", "Vendelo"), ("plugin:app|identifier", "com.quorvane.vendelo"),
                       ("plugin:window|title", "Vendelo"), ("plugin:window|is_decorated", False),
                       ("plugin:window|is_visible", True), ("plugin:window|is_minimized", False),
                       ("plugin:window|is_fullscreen", False), ("plugin:window|is_resizable", True),
                       ("plugin:window|scale_factor", 1), ("plugin:window|inner_size", {"width": 1280, "height": 800}),
                       ("plugin:window|get_all_windows", ["main"]), ("plugin:webview|get_all_webviews", ["main"]),
                       ("plugin:webview|webview_size", {"width": 1280, "height": 800})):
        check.equal(f"granted: {name}", op(name), {"ok": want})
    screen = {"width": 1600, "height": 1000}
    check.equal("granted: current monitor", (op("plugin:window|current_monitor").get("ok") or {}).get("size"), screen)
    check.equal("granted: monitors", [m.get("size") for m in op("plugin:window|available_monitors").get("ok") or []], [screen])
    check.true("granted: theme", op("plugin:window|theme").get("ok") in ("light", "dark"))
    check.equal("granted: cursor position", sorted((op("plugin:window|cursor_position").get("ok") or {}).keys()), ["x", "y"])
    check.equal("granted: shell version", (op("plugin:app|shell_version").get("ok") or "").count("."), 2)
    for name in ("plugin:window|maximize", "plugin:window|unmaximize"):
        check.equal(f"granted: {name}", op(name), {"ok": None})
    # Granted, with nothing the operation may touch: the file system allows no path, the
    # opener no other scheme.
    check.equal("file system allows no path", op("plugin:fs|read_text_file", {"path": "/etc/hostname"}),
                {"error": "path not allowed: /etc/hostname", "type": "string"})
    check.equal("opener refuses file addresses", op("plugin:opener|open_url", {"url": "file:///etc/passwd"}),
                {"error": "address not allowed: file:///etc/passwd", "type": "string"})
    for name in ("plugin:window|show", "plugin:window|set_focus", "plugin:window|set_size", "plugin:fs|write_file",
                 "plugin:deep-link|get_current"):
        check.equal(f"refused: {name}", op(name), {"error": f"{name} not allowed for window main", "type": "string"})

    # The opener hands mailto and tel addresses to their handlers (here a recorder).
    for address in ("mailto:someone@example.com", "tel:+15550100"):
        check.equal(f"opener: {address}", op("plugin:opener|open_url", {"url": address}), {"ok": None})
    check.equal("opener's handlers ran", wait_until(lambda: sorted(recorded()) if len(recorded()) == 2 else None),
                ["mailto:someone@example.com", "tel:+15550100"])

    # Events the page emits: to every window, or to one; delivered in order, so the last
    # one shows that nothing meant for another window arrives.
    session.run("window.__notes = []; window.vendelo.listen('page-note', p => window.__notes.push(p));")
    session.run_async("""
        Promise.all([window.vendelo.emit('page-note', 'all'), window.vendelo.emitTo('main', 'page-note', {to: 'main'}),
                     window.vendelo.emitTo('installer', 'page-note', 'not here'),
                     window.vendelo.emitTo({label: 'main'}, 'page-note', 'last')]).then(() => done(null), e => done(e));""")
    session.wait_for("return window.__notes.length >= 3;", timeout=60)
    check.equal("page events", session.run("return window.__notes;"), ["all", {"to": "main"}, "last"])
    check.equal("event names are checked", op("plugin:event|emit", {"event": "a b"}),
                {"error": "an event needs a name of letters, digits and - / : _", "type": "string"})

    # The message dialog: shown, and closing it answers false.
    session.run("window.__message = 'pending'; window.vendelo.dialog.message('Hello from the page', {title: 'Vendelo note'})"
                ".then(v => { window.__message = v; }, e => { window.__message = 'error ' + e; });")
    dialog = wait_until(lambda: x_windows(home.env, "Vendelo note"))
    check.true("message dialog shown", dialog)
    check.equal("message dialog waits for the user", session.run("return window.__message;"), "pending")
    if dialog and x_close_window(dialog[0]):
        session.wait_for("return window.__message !== 'pending';", timeout=60)
        check.equal("closed message dialog answers false", session.run("return window.__message;"), False)

    # The settings the shell hands over at start.
    check.equal("siteUrl and preset", session.run("return [window.vendelo.siteUrl, window.vendelo.preset];"),
                ["http://127.0.0.1:9", {"vendelo_theme": "ocean"}])
    check.equal("bridge constants", session.run("return [window.vendelo.window.label, window.vendelo.version, window.vendelo.pathSeparator];"),
                ["main", version, "/"])

    # Events reach every listener in order; an unlisten stops delivery.
    session.run("window.__seen = []; window.__stop = window.vendelo.listen('deep-link', p => window.__seen.push(p));")
    session.run("window.vendelo.__emit('deep-link', 'a'); window.vendelo.__emit('deep-link', 'b'); window.__stop();"
                "window.vendelo.__emit('deep-link', 'c');")
    check.equal("listen order and unlisten", session.run("return window.__seen;"), ["a", "b"])

    # An event a command emits natively reaches the page's listener.
    session.run("window.__changes = []; window.vendelo.listen('library-changed', p => window.__changes.push(p === undefined ? 'undefined' : p));")
    cleared = session.invoke("clear_library")
    if cleared.get("error") != "Command clear_library not found":
        check.equal("clear_library", cleared, {"ok": None})
        session.wait_for("return window.__changes.length > 0;")
        session.barrier()
        check.equal("library-changed delivered once, without payload", session.run("return window.__changes;"), [None])

    # Events a task emits off the main thread arrive in order, before the task's answer.
    package = os.path.join(home.root, "tiny.vdpkg")
    with zipfile.ZipFile(package, "w") as z:
        z.writestr("manifest.velk", "id com.gui.tiny\nname Tiny\nversion v1\ntype app\nexecutable \"\"\nsize 1\n"
                   "gradient\n  - \"#000000\"\n  - \"#ffffff\"\n")
        z.writestr("files/a.txt", "a")
    progress = session.run_async("""
        const seen = [];
        const stop = window.vendelo.listen('install-progress', p => seen.push(p.step));
        window.vendelo.invoke('install_vdpkg', {opts: {vdpkgPath: arguments[0], installPath: arguments[1],
                                                       shortcutsDesktop: false, shortcutsStartMenu: false}})
          .then(() => { stop(); done({answer: 'resolved', seen: [...seen]}); }, e => { stop(); done({answer: e, seen: [...seen]}); });""",
        package, os.path.join(home.root, "install"))
    if progress.get("answer") != "Command install_vdpkg not found":
        seen = progress.get("seen", [])
        check.true("task's events before its answer", progress.get("answer") == "resolved" and seen[:1] == ["preparing"]
                   and seen[-1:] == ["done"])

    # The page's own files come from the embedded table with their types.
    own = session.run_async("""
        const script = document.querySelector('script[type=module]');
        const paths = [script ? new URL(script.src).pathname : '/missing-script', '/index.html', '/games/dota2.png',
                       '/sounds/zevo.mp3', '/no/such/file'];
        Promise.all(paths.map(p => fetch(p).then(r => [r.status, (r.headers.get('content-type') || '').split(';')[0]])))
          .then(done, e => done(String(e)));""")
    check.equal("embedded files", own, [[200, "text/javascript"], [200, "text/html"], [200, "image/png"], [200, "audio/mpeg"], [404, "text/plain"]])

    # Navigation stays on the app's origin.
    session.run("location.href = 'file:///etc/passwd';")
    check.equal("file navigation refused", session.run("return location.origin;"), "vendelo-app://localhost")

    # Close hides `main`; the process stays and the tray's "show" brings it back.
    session.run_async("window.vendelo.window.close().then(() => done(null));")
    session.wait_for("return document.visibilityState === 'hidden';")
    check.equal("hidden after close", session.run("return document.visibilityState;"), "hidden")
    gdbus_activate(home.env, "show")
    session.wait_for("return document.visibilityState === 'visible';")
    check.equal("shown by the tray action", session.run("return document.visibilityState;"), "visible")

    # Windows made from the page show only the app's own pages.
    create = "plugin:webview|create_webview_window"
    check.equal("new window of another origin", op(create, {"label": "extra", "url": "https://example.com/"}),
                {"error": "a window shows only the app's own pages", "type": "string"})
    check.equal("new window", op(create, {"label": "extra", "title": "Extra", "width": 640, "height": 480}), {"ok": None})
    check.equal("windows with the new one", op("plugin:window|get_all_windows"), {"ok": ["extra", "main"]})
    check.equal("label taken", op(create, {"label": "extra"}), {"error": "a window labelled `extra` already exists", "type": "string"})
    check.equal("developer tools off in this run", op("plugin:webview|toggle_devtools"),
                {"error": "the developer tools are off; start with --automation and VENDELO_DEVTOOLS set", "type": "string"})
finally:
    session.close()
    home.cleanup()
sys.exit(check.exit_code())
