"""The Store in the real window against vendelo-devcloud: signed in, the Store lists the
cloud's packages with their covers from the bucket; a card opens the installer window,
whose page shows the download and the installation of that package, and the item then
stands in the library and is marked installed in the Store. The cloud also offers a
newer Vendelo, announced by the strip at the top of the main window.
Usage: store_journey_test.py VENDELO VENDELO-DEVCLOUD VENDELO-FAKE-UPDATE
With VENDELO_SCREENSHOTS set to a folder, PNGs of the Store and of the installer window
during the download are written there."""

import json
import os
import shutil
import subprocess
import sys

from vendelo_gui import Checks, Home, Keyring, Session, wait_until

binary, devcloud, fake_update = sys.argv[1], sys.argv[2], sys.argv[3]
cli = os.path.join(os.path.dirname(os.path.abspath(binary)), "vendelo-cli")
shots = os.environ.get("VENDELO_SCREENSHOTS")
check = Checks()
home = Home()
keyring = cloud = session = None

exists = "return !!document.querySelector(arguments[0]);"
text_of = "const e = document.querySelector(arguments[0]); return e ? e.textContent : null;"
store_card = lambda ident: f'[data-testid=store-card][data-item-id="{ident}"]'
# Stages the flow went through and the progress events of its own package, recorded from
# before the Install click on.
RECORD = """
    window.__stages = []; window.__downloads = []; window.__installs = [];
    const flow = document.querySelector('[data-testid=installer-flow]');
    const push = (s) => { if (window.__stages.at(-1) !== s) window.__stages.push(s); };
    push(flow.getAttribute('data-stage'));
    // Records carry the value each change replaced, so changes that came together all count.
    new MutationObserver((records) => {
      for (const r of records) push(r.oldValue);
      push(flow.getAttribute('data-stage'));
    }).observe(flow, {attributes: true, attributeFilter: ['data-stage'], attributeOldValue: true});
    window.vendelo.listen('download-progress', p => window.__downloads.push(p));
    window.vendelo.listen('install-progress', p => window.__installs.push(p));
    return null;"""

try:
    keyring = Keyring(home)
    # The cloud's own packages, the game made large enough (and the store slow enough) for
    # its download to be seen part way; a newer build on offer.
    fixture = os.path.join(home.root, "fixture")
    shutil.copytree(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "fake_cloud", "store_fixture"), fixture)
    with open(os.path.join(fixture, "starfall-drift", "1.1.0", "tracks.bin"), "wb") as f:
        f.write(os.urandom(384 * 1024))
    cloud = subprocess.Popen([devcloud, "--fixture", fixture, "--rate", str(96 * 1024),
                              "--update-exe", fake_update, "--update-version", "0.9.0"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    account_url = cloud.stdout.readline().strip()
    store_url = cloud.stdout.readline().strip()
    cloud.stdout.close()
    home.env.update({"VENDELO_ACCOUNT_URL": account_url, "VENDELO_STORE_API_URL": store_url,
                     "VENDELO_BUCKET_URL": store_url, "NO_PROXY": "127.0.0.1,localhost"})
    # The newer build is announced, not installed behind the test's back.
    settings = {"language": "en", "autoDetect": True, "defaultCollection": "all", "installerTheme": "standard",
                "theme": "default", "autoInstallUpdates": False, "settingsVersion": 1}
    subprocess.run([cli, "invoke", "save_settings", json.dumps({"settings": settings})], env=home.env,
                   capture_output=True, check=True)

    session = Session(binary, home, ["--automation"])
    main = session.handles()[0]
    check.equal("the shell hands the page the bucket origin", session.run("return window.vendelo.bucketUrl;"), store_url)

    session.wait_for("const e = document.querySelector('[data-testid=account-name]'); return !!e && e.textContent === 'Guest';")
    session.click("[data-testid=account-block]")
    session.wait_for("return !!document.querySelector('#signin-password');")
    session.type_into("#signin-identifier", "tester@example.com")
    session.type_into("#signin-password", "vendelo-test")
    session.click("[data-testid=signin-submit]")
    session.wait_for("return document.querySelector('[data-testid=account-name]').textContent === 'Test User';")

    session.wait_for("return !!document.querySelector('[data-testid=update-banner]');")
    check.equal("the strip announces the cloud's build", session.run(text_of, "[data-testid=update-banner]"),
                "Update available: v0.9.0Details")

    session.click("[data-testid=menu-store]")
    session.click("[data-testid=store-tab-games]")
    session.wait_for(f"return !!document.querySelector('{store_card('starfall-drift')}');")
    # The cover comes from the bucket over http once the shared-art addresses have answered 404.
    check.true("the card's cover loaded", wait_until(lambda: session.run(
        "const i = document.querySelector(arguments[0] + ' img[alt=\"Starfall Drift\"]');"
        "return !!i && i.complete && i.naturalWidth > 0 && i.src;", store_card("starfall-drift"))))
    check.equal("not installed yet", session.run(
        "return document.querySelector(arguments[0]).getAttribute('data-installed');", store_card("starfall-drift")), "false")
    if shots:
        session.screenshot(os.path.join(shots, "store-view.png"))

    session.click(store_card("starfall-drift"))
    wait_until(lambda: len(session.handles()) >= 2)
    installer = [h for h in session.handles() if h != main]
    check.equal("the installer window opened", len(installer), 1)
    session.switch(installer[0])
    session.wait_for("return !!document.querySelector('[data-testid=install-button]');")
    folder = os.path.join(home.env["XDG_DATA_HOME"], "Quorvane", "Starfall Drift")
    check.true("the default install folder", wait_until(lambda: session.run(
        "return document.querySelector('[data-testid=install-folder]').value;") == folder))
    check.true("the disk panel", wait_until(lambda: session.run(exists, "[data-testid=disk-panel]")))
    session.run(RECORD)
    session.click("[data-testid=opt-agree]")

    # First into a folder that cannot be made (its parent is a file): the error screen, and
    # nothing of the item in the library.
    blocker = os.path.join(home.root, "blocker")
    open(blocker, "w").close()
    clear = lambda: session._request(
        "POST", f"/session/{session.id}/element/{session.element('[data-testid=install-folder]')}/clear", {})
    clear()
    session.type_into("[data-testid=install-folder]", os.path.join(blocker, "Starfall Drift"))
    session.click("[data-testid=install-button]")
    # Part of the package is in: the screen shows it.
    session.wait_for("const p = document.querySelector('[data-testid=progress-percent]');"
                     "return !!p && !!document.querySelector('[data-testid=downloading-screen]') && /^[1-9][0-9]?%$/.test(p.textContent);")
    if shots:
        session.screenshot(os.path.join(shots, "installer-downloading.png"))
    session.wait_for("return !!document.querySelector('[data-testid=error-screen]');", timeout=120)
    check.true("the install's failure is shown", (session.run(text_of, "[data-testid=error-text]") or "").startswith(
        "failed to create install directory"))
    # A failure that comes at once may leave no frame on the installing screen.
    first = session.run("return window.__stages;")
    check.true("the first attempt downloaded, then failed", first[:2] == ["options", "downloading"] and first[-1] == "error"
               and set(first) <= {"options", "downloading", "installing", "error"})
    library = json.loads(subprocess.run([cli, "invoke", "get_library"], env=home.env, capture_output=True, text=True).stdout)
    check.equal("no item after the failure", [i["id"] for i in library.get("items", []) if i["id"] == "starfall-drift"], [])
    session.click("[data-testid=back-button]")
    clear()
    session.type_into("[data-testid=install-folder]", folder)
    session.run("window.__stages = ['options'];")
    session.click("[data-testid=install-button]")
    session.wait_for("return !!document.querySelector('[data-testid=done-screen], [data-testid=error-screen]');", timeout=120)
    check.equal("no error", session.run(text_of, "[data-testid=error-text]"), None)
    # No art of the user's own nor shared art: the picture is the item's cover from the bucket.
    check.true("the picture panel shows the cover", wait_until(lambda: session.run(
        "const i = document.querySelector('[data-testid=picture-panel] img');"
        "return !!i && i.complete && i.naturalWidth > 0 && i.src.endsWith('/vendelo/covers/starfall-drift.png');")))
    if shots:
        session.screenshot(os.path.join(shots, "installer-done.png"))
    stages = session.run("return window.__stages;")
    # The retry installs the package already downloaded.
    check.true("the retry does not download", "downloading" not in stages and stages[-1] == "done")
    check.true("download events of part of the package", session.run(
        "return window.__downloads.some(p => p.id === 'starfall-drift' && p.downloaded > 0 && p.downloaded < p.total);"))
    installs = session.run("return window.__installs;")
    own = [p["step"] for p in installs if p["id"] == "starfall-drift"]
    check.true("install steps of this package", "extracting" in own and own[-1] == "done")
    check.equal("the done screen names the folder", session.run(text_of, "[data-testid=done-folder]"), folder)
    check.true("the program is in place", os.path.isfile(os.path.join(folder, "bin", "starfall-drift")))

    session.switch(main)
    check.true("the Store marks it installed", wait_until(lambda: session.run(
        "return document.querySelector(arguments[0]).getAttribute('data-installed');", store_card("starfall-drift")) == "true"))
    session.click("[data-testid=menu-library]")
    check.true("the item stands in the library", wait_until(lambda: session.run(
        "return !!document.querySelector('[data-testid=sortable-card][data-item-id=\"starfall-drift\"]');")))
finally:
    if session:
        session.close()
    if cloud:
        cloud.terminate()
        cloud.wait(timeout=30)
    if keyring:
        keyring.stop()
    home.cleanup()
sys.exit(check.exit_code())
