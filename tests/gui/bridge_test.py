"""The command bridge in the real window: results, rejections with their exact texts,
the token and origin checks, window grants, events, the embedded page. The file protocol
has its own test."""

import os
import sys

from vendelo_gui import Checks, Home, Session, gdbus_activate

binary = sys.argv[1]
home = Home()
home.env["VENDELO_UI_PRESET"] = '{"vendelo_theme":"ocean","n":5}'
check = Checks()
session = Session(binary, home, ["--automation"])
try:
    # Round trip, and a rejection whose reason is the plain text.
    check.equal("get_custom_dir", session.invoke("get_custom_dir"), {"ok": home.custom})
    check.equal("take_deep_links", session.invoke("take_deep_links"), {"ok": []})
    check.equal("unknown command", session.invoke("no_such_command"),
                {"error": "Command no_such_command not found", "type": "string"})
    check.equal("7-byte name", session.invoke("open_ur"), {"error": "Command open_ur not found", "type": "string"})

    # A message with a wrong token runs nothing.
    wrong = session.run_async(
        "window.webkit.messageHandlers.vendelo.postMessage(JSON.stringify({token: 'guess', cmd: 'take_deep_links', args: {}}))"
        ".then(t => done(JSON.parse(t)), e => done({thrown: String(e)}));")
    check.equal("wrong token", wrong, {"ok": False, "error": "request refused: invalid token"})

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

    # Grants of window `main`.
    check.equal("version", session.run_async("window.vendelo.getVersion().then(done, e => done('err ' + e));"), "0.1.11")
    check.equal("isMaximized", session.run_async("window.vendelo.window.isMaximized().then(done, e => done('err ' + e));"), False)
    check.equal("show is not granted", session.run_async("window.vendelo.window.show().then(() => done('ran'), done);"),
                "plugin:window|show not allowed for window main")

    # The settings the shell hands over at start.
    check.equal("siteUrl and preset", session.run("return [window.vendelo.siteUrl, window.vendelo.preset];"),
                ["http://127.0.0.1:9", {"vendelo_theme": "ocean"}])
    check.equal("bridge constants", session.run("return [window.vendelo.window.label, window.vendelo.version, window.vendelo.pathSeparator];"),
                ["main", "0.1.11", "/"])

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
        check.equal("library-changed delivered once, without payload", session.run("return window.__changes;"), [None])

    # Events a task emits off the main thread arrive in order, before the task's answer.
    progress = session.run_async("""
        const seen = [];
        const stop = window.vendelo.listen('install-progress', p => seen.push(p.step));
        window.vendelo.invoke('install_vdpkg', {opts: {vdpkgPath: '/nonexistent.vdpkg', installPath: arguments[0],
                                                       shortcutsDesktop: false, shortcutsStartMenu: false}})
          .then(() => done({answer: 'resolved', seen}), e => { stop(); done({answer: e, seen: [...seen]}); });""",
        os.path.join(home.root, "install"))
    if progress.get("answer") != "Command install_vdpkg not found":
        check.true("task's events before its answer", len(progress.get("seen", [])) >= 1 and progress["seen"][0] == "preparing")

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
finally:
    session.close()
    home.cleanup()
sys.exit(check.exit_code())
