"""The import dialog, the pack-project dialog and the archive dialogs in the real window,
with the shell's file dialogs answered from a scripted list (a real chooser cannot be driven
reliably from outside; its filter has its own unit test): a program without an extension is
added; a folder is packed into a .vdpkg, which goes from the import dialog to the installer
window and installs there; an archive is packed and opened, and a wrong password shows the
page's own text for it."""

import json
import os
import stat
import sys

from vendelo_gui import Checks, Home, Session, wait_until

binary = sys.argv[1]
home = Home()
check = Checks()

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

answers = os.path.join(home.root, "dialog-answers.json")
queued = []
home.env["VENDELO_TEST_DIALOG_ANSWERS"] = answers
session = Session(binary, home, ["--automation"])


def calls():
    """The dialogs shown so far, as the shell recorded them (None while it is writing)."""
    try:
        with open(answers + ".calls") as f:
            return json.load(f)
    except FileNotFoundError:
        return []
    except ValueError:
        return None


def browse(css, answer):
    """Presses what opens a file dialog, the dialog answering `answer` (a path, a list of
    paths, or None for cancel); the options the page opened it with."""
    queued.append(answer)
    with open(answers + ".new", "w") as f:
        json.dump(queued, f)
    os.replace(answers + ".new", answers)
    session.click(css)
    shown = wait_until(lambda: (lambda c: c is not None and len(c) >= len(queued) and c)(calls()))
    if not shown:
        raise AssertionError("no file dialog opened from " + css)
    return shown[len(queued) - 1]["options"]


def stage(dialog):
    return session.run(f"const e = document.querySelector('[data-testid={dialog}]'); return e && e.getAttribute('data-stage');")


def text(testid):
    return session.run(f"const e = document.querySelector('[data-testid={testid}]'); return e && e.textContent;")


def value(testid):
    return session.run(f"const e = document.querySelector('[data-testid={testid}]'); return e && e.value;")


def open_import():
    session.click("[data-testid=open-import]")
    session.wait_for("return !!document.querySelector('[data-testid=import-dialog]');")


try:
    # Add Program offers the "Executable" filter (the shell shows extensionless programs under
    # it); a cancelled pick leaves the dialog where it was, a program without an extension is added.
    open_import()
    asked = browse("[data-testid=import-add-program]", None)
    check.equal("Add Program's dialog", asked,
                {"title": "Select .exe file", "filters": [{"name": "Executable", "extensions": ["exe"]}], "multiple": False})
    check.equal("a cancelled pick stays on the choice", stage("import-dialog"), "choose")
    browse("[data-testid=import-add-program]", tool)
    check.true("the configure stage", wait_until(lambda: stage("import-dialog") == "configure"))
    check.equal("named after the program", value("import-name"), "notetool")
    session.click("[data-testid=import-add]")
    check.true("the dialog closes after adding", wait_until(lambda: stage("import-dialog") is None))
    items = session.invoke("get_library").get("ok", {}).get("items", [])
    check.equal("the program is in the library", [(i["name"], i["installPath"]) for i in items], [("notetool", tool)])

    # A folder packed into a package with the pack-project dialog.
    output = os.path.join(work, "out", "space.vdpkg")
    os.makedirs(os.path.dirname(output))
    open_import()
    session.click("[data-testid=import-pack-project]")
    session.wait_for("return !!document.querySelector('[data-testid=pack-project]');")
    check.equal("the source dialog picks a folder", browse("[data-testid=pack-source-browse]", project),
                {"title": "Source Folder", "directory": True})
    check.true("the source folder is taken", wait_until(lambda: value("pack-source") == project))
    check.equal("the name comes from the folder", value("pack-name"), "spaceproj")
    asked = browse("[data-testid=pack-output-browse]", output)
    check.equal("the output dialog saves a package named after the folder",
                (asked.get("filters"), os.path.basename(asked.get("defaultPath") or "")),
                ([{"name": "Vendelo Package", "extensions": ["vdpkg"]}], "spaceproj.vdpkg"))
    check.equal("the output dialog is a save dialog", calls()[-1]["save"], True)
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

    # The package goes from the import dialog to the installer window and installs there.
    main = session.handles()
    open_import()
    check.equal("the package dialog", browse("[data-testid=import-open-package]", output),
                {"title": "Open .vdpkg package", "filters": [{"name": "Vendelo Package", "extensions": ["vdpkg"]}], "multiple": False})
    check.true("the import dialog closed", wait_until(lambda: stage("import-dialog") is None))
    check.true("an installer window opened", wait_until(lambda: len(session.handles()) > len(main)))
    installer = [h for h in session.handles() if h not in main]
    if installer:
        session.switch(installer[0])
        session.wait_for("return !!document.querySelector('[data-testid=install-button]');")
        check.equal("the installer window has the package",
                    session.run("return new URLSearchParams(location.search).get('vdpkg');"), output)
        check.equal("the installer window shows its name", text("installer-name"), "spaceproj")
        games = os.path.join(work, "games")
        os.makedirs(games)
        folder = os.path.join(games, "spaceproj")
        check.equal("the folder dialog", browse("[data-testid=choose-folder]", games),
                    {"title": "Choose install folder", "directory": True})
        check.true("the chosen folder gets the package's name", wait_until(lambda: value("install-folder") == folder))
        for tick in ("opt-desktop", "opt-startmenu"):
            if session.run(f"return document.querySelector('[data-testid={tick}]').getAttribute('aria-pressed');") == "true":
                session.click(f"[data-testid={tick}]")
        session.click("[data-testid=opt-agree]")
        session.click("[data-testid=install-button]")
        wait_until(lambda: session.run("return document.querySelector('[data-testid=installer-flow]').getAttribute('data-stage');")
                   in ("done", "error"))
        check.equal("the install ends on the done screen", text("error-text"), None)
        check.equal("the done screen names the folder", text("done-folder"), folder)
        check.true("its files are in place", os.path.isfile(os.path.join(folder, "level4.dat")))
        check.true("its program keeps its execute bit", os.access(os.path.join(folder, "bin", "space"), os.X_OK))
        session.run("setTimeout(() => window.vendelo.window.close(), 50); return null;")
        session.switch(main[0])
        wait_until(lambda: len(session.handles()) == len(main))
    items = session.invoke("get_library").get("ok", {}).get("items", [])
    check.equal("the installed package is in the library", [i["name"] for i in items if i["id"] == "spaceproj"], ["spaceproj"])

    # An archive packed from a file and a folder, then opened in German with a wrong password first.
    notes = os.path.join(work, "notes.txt")
    with open(notes, "w") as f:
        f.write("remember the milk\n")
    box = os.path.join(work, "out", "stuff.vdbox")
    open_import()
    session.click("[data-testid=import-create-archive]")
    session.wait_for("return !!document.querySelector('[data-testid=create-archive]');")
    check.equal("the files dialog takes several", browse("[data-testid=archive-add-files]", [notes]),
                {"title": "Add Files...", "multiple": True})
    check.equal("the folders dialog takes several", browse("[data-testid=archive-add-folder]", [project]),
                {"title": "Add Folder...", "directory": True, "multiple": True})
    sources = "return Array.from(document.querySelectorAll('[data-testid=archive-source]')).map(e => e.getAttribute('data-path'));"
    wait_until(lambda: len(session.run(sources)) == 2)
    check.equal("both sources are listed", session.run(sources), [notes, project])
    browse("[data-testid=archive-output-browse]", box)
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
    open_import()
    session.click("[data-testid=import-open-archive]")
    session.wait_for("return !!document.querySelector('[data-testid=open-archive]');")
    check.equal("the archive dialog's title is German", browse("[data-testid=archive-file-browse]", box).get("title"), "Archivdatei")
    check.equal("the destination dialog's title is German", browse("[data-testid=archive-dest-browse]", dest).get("title"), "Zielordner")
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
