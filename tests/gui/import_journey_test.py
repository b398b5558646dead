"""The import dialog, the pack-project dialog and the archive dialogs in the real window,
with the shell's native file dialogs answered by typing into them: a program without an
extension is added by hand; a folder is packed into a .vdpkg and the result installs; the
package goes from the import dialog to the installer window; an archive is packed and
opened, and a wrong password shows the page's own text for it."""

import os
import stat
import sys

from vendelo_gui import Checks, Home, Session, answer_file_dialog, wait_until

binary = sys.argv[1]
home = Home()
check = Checks()

# Lower-case paths: the driver and the dialog's typing both stay on unshifted keys mostly.
work = os.path.join(home.root, "work")
project = os.path.join(work, "spaceproj")
os.makedirs(os.path.join(project, "bin"))
with open(os.path.join(project, "bin", "space"), "w") as f:
    f.write("#!/bin/sh\necho started >> \"$(dirname \"$0\")/started\"\n")
os.chmod(os.path.join(project, "bin", "space"), 0o755)
for i in range(5):
    with open(os.path.join(project, f"level{i}.dat"), "w") as f:
        f.write(str(i) * 1000)
tool = os.path.join(work, "tools", "notetool")
os.makedirs(os.path.dirname(tool))
with open(tool, "w") as f:
    f.write("#!/bin/sh\n")
os.chmod(tool, os.stat(tool).st_mode | stat.S_IXUSR)

session = Session(binary, home, ["--automation"])


def stage(dialog):
    return session.run(f"const e = document.querySelector('[data-testid={dialog}]'); return e && e.getAttribute('data-stage');")


def text(testid):
    return session.run(f"const e = document.querySelector('[data-testid={testid}]'); return e && e.textContent;")


def value(testid):
    return session.run(f"const e = document.querySelector('[data-testid={testid}]'); return e && e.value;")


def browse(css, title, path):
    """Presses what opens a native file dialog and answers the dialog. The press is the
    page's own click, made after the script has answered: a driver's pointer click waits
    for its events to finish, and the modal dialog holds them, which the driver takes for
    a hung page."""
    session.run("const e = document.querySelector(arguments[0]); setTimeout(() => e.click(), 0); return null;", css)
    answer_file_dialog(home.env, title, path)


def open_import(row, title=None, path=None):
    session.click("[data-testid=open-import]")
    session.wait_for("return !!document.querySelector('[data-testid=import-dialog]');")
    if title is None:
        session.click(f"[data-testid=import-{row}]")
    else:
        browse(f"[data-testid=import-{row}]", title, path)


try:
    # A program without an extension is picked through the "Executable" filter and added.
    open_import("add-program", "Select .exe file", tool)
    check.true("the configure stage", wait_until(lambda: stage("import-dialog") == "configure"))
    check.equal("named after the program", value("import-name"), "notetool")
    session.click("[data-testid=import-add]")
    check.true("the dialog closes after adding", wait_until(lambda: stage("import-dialog") is None))
    items = session.invoke("get_library").get("ok", {}).get("items", [])
    check.equal("the program is in the library", [(i["name"], i["installPath"]) for i in items], [("notetool", tool)])

    # A folder packed into a package with the pack-project dialog.
    output = os.path.join(work, "out", "space.vdpkg")
    os.makedirs(os.path.dirname(output))
    open_import("pack-project")
    session.wait_for("return !!document.querySelector('[data-testid=pack-project]');")
    browse("[data-testid=pack-source-browse]", "Source Folder", project)
    check.true("the source folder is taken", wait_until(lambda: value("pack-source") == project))
    check.equal("the name comes from the folder", value("pack-name"), "spaceproj")
    browse("[data-testid=pack-output-browse]", "Output Folder", output)
    check.true("the output file is taken", wait_until(lambda: value("pack-output") == output))
    session.type_into("[data-testid=pack-executable]", "bin/space")
    session.click("[data-testid=pack-create]")
    check.true("the package is created", wait_until(lambda: stage("pack-project") in ("done", "error")) and stage("pack-project") == "done")
    check.equal("the dialog shows the error, if any", text("stage-error-text"), None)
    check.equal("the done stage names the file", text("stage-done-path"), output)
    manifest = session.invoke("read_vdpkg_manifest", {"path": output}).get("ok") or {}
    check.equal("the package's manifest", {k: manifest.get(k) for k in ("id", "name", "version", "type", "executable")},
                {"id": "spaceproj", "name": "spaceproj", "version": "1.0.0", "type": "GAME", "executable": "bin/space"})
    check.true("the size is counted", (manifest.get("size") or 0) >= 5000)
    session.click("[data-testid=stage-close]")
    session.wait_for("return !document.querySelector('[data-testid=pack-project]');")

    # The package goes from the import dialog to the installer window, which reads it.
    main = session._request("GET", f"/session/{session.id}/window/handles")
    open_import("open-package", "Open .vdpkg package", output)
    check.true("the import dialog closed", wait_until(lambda: stage("import-dialog") is None))
    check.true("an installer window opened", wait_until(lambda: len(session._request("GET", f"/session/{session.id}/window/handles")) > len(main)))
    installer = [h for h in session._request("GET", f"/session/{session.id}/window/handles") if h not in main]
    if installer:
        session._request("POST", f"/session/{session.id}/window", {"handle": installer[0]})
        session.wait_for("return !!(window.vendelo && document.readyState === 'complete')")
        check.equal("the installer window has the package",
                    session.run("return new URLSearchParams(location.search).get('vdpkg');"), output)
        check.true("the installer window shows its name",
                   wait_until(lambda: "spaceproj" in (session.run("return document.body.innerText;") or "")))
        # What the installer window's Install does, so the packed result is seen to install.
        folder = os.path.join(work, "games", "spaceproj")
        got = session.run_async("window.vendelo.invoke('install_vdpkg', {opts: arguments[0]}).then(v => done({ok: v ?? null}), e => done({error: e}));",
                                {"vdpkgPath": output, "installPath": folder, "shortcutsDesktop": False, "shortcutsStartMenu": False,
                                 "autoUpdate": False})
        check.equal("the packed package installs", got, {"ok": None})
        check.true("its files are in place", os.path.isfile(os.path.join(folder, "level4.dat")))
        check.true("its program keeps its execute bit", os.access(os.path.join(folder, "bin", "space"), os.X_OK))
        session.run("setTimeout(() => window.vendelo.window.close(), 50); return null;")
        session._request("POST", f"/session/{session.id}/window", {"handle": main[0]})
        wait_until(lambda: len(session._request("GET", f"/session/{session.id}/window/handles")) == len(main))
    items = session.invoke("get_library").get("ok", {}).get("items", [])
    check.equal("the installed package is in the library", [i["name"] for i in items if i["id"] == "spaceproj"], ["spaceproj"])

    # An archive packed from a file and a folder, then opened in German with a wrong password first.
    notes = os.path.join(work, "notes.txt")
    with open(notes, "w") as f:
        f.write("remember the milk\n")
    box = os.path.join(work, "out", "stuff.vdbox")
    open_import("create-archive")
    session.wait_for("return !!document.querySelector('[data-testid=create-archive]');")
    browse("[data-testid=archive-add-files]", "Add Files...", notes)
    browse("[data-testid=archive-add-folder]", "Add Folder...", project)
    sources = "return Array.from(document.querySelectorAll('[data-testid=archive-source]')).map(e => e.getAttribute('data-path'));"
    wait_until(lambda: len(session.run(sources)) == 2)
    check.equal("both sources are listed", session.run(sources), [notes, project])
    browse("[data-testid=archive-output-browse]", "Output File", box)
    check.true("the archive file is taken", wait_until(lambda: value("archive-output") == box))
    session.type_into("[data-testid=archive-password]", "open sesame")
    session.type_into("[data-testid=archive-confirm]", "open sesame")
    session.click("[data-testid=archive-create]")
    wait_until(lambda: stage("create-archive") in ("done", "error"))
    check.equal("the archive is created", stage("create-archive"), "done")
    check.equal("no archive error", text("stage-error-text"), None)
    check.true("the archive file exists", os.path.getsize(box) > 0)
    session.click("[data-testid=stage-close]")

    session.run("localStorage.setItem('vendelo_language', 'de'); return null;")
    session.reload()
    dest = os.path.join(work, "unpacked")
    os.makedirs(dest)
    open_import("open-archive")
    session.wait_for("return !!document.querySelector('[data-testid=open-archive]');")
    browse("[data-testid=archive-file-browse]", "Archivdatei", box)
    browse("[data-testid=archive-dest-browse]", "Zielordner", dest)
    check.true("archive and destination are taken", wait_until(lambda: text("archive-file") == box and text("archive-dest") == dest))
    session.type_into("[data-testid=archive-open-password]", "wrong")
    session.click("[data-testid=archive-extract]")
    check.true("the wrong password fails", wait_until(lambda: stage("open-archive") == "error"))
    check.equal("the wrong password reads in German", text("stage-error-text"), "Falsches Passwort")
    check.equal("nothing was extracted", os.listdir(dest), [])
    session.click("[data-testid=stage-back]")
    session.run("document.querySelector('[data-testid=archive-open-password]').select(); return null;")
    session.type_into("[data-testid=archive-open-password]", "open sesame")
    session.click("[data-testid=archive-extract]")
    check.true("the archive opens", wait_until(lambda: stage("open-archive") in ("done", "error")) and stage("open-archive") == "done")
    with open(os.path.join(dest, "notes.txt")) as f:
        check.equal("the file comes back", f.read(), "remember the milk\n")
    check.true("the folder comes back", os.path.isfile(os.path.join(dest, "spaceproj", "level3.dat")))
finally:
    session.close()
    home.cleanup()
sys.exit(check.exit_code())
