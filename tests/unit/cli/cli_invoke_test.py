"""vendelo-cli invoke: the page's command table without a window. A result is one line
of compact JSON on stdout (exit 0); an error is its text on stderr (exit 1)."""

import os
import stat
import subprocess
import sys
import tempfile

cli = sys.argv[1]
failures = []


def run(args, env):
    try:
        return subprocess.run([cli, "invoke"] + args, env=env, capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return subprocess.CompletedProcess(args, "timed out", "", "")


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


with tempfile.TemporaryDirectory() as root:
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": f"{root}/home", "LOCALAPPDATA": f"{root}/local",
           "APPDATA": f"{root}/roaming", "VENDELO_REGISTRY_DIR": f"{root}/registry", "VENDELO_CURRENT_EXE": f"{root}/bin/vendelo"}
    custom = f"{root}/local/Quorvane/Vendelo/custom"

    r = run(["get_custom_dir"], env)
    expect("result line", (r.returncode, r.stdout, r.stderr), (0, f'"{custom}"\n', ""))
    expect("asset folders made as by the app's setup", os.path.isdir(f"{custom}/games"), True)

    r = run(["take_deep_links", "{}"], env)
    expect("empty list", (r.returncode, r.stdout), (0, "[]\n"))

    r = run(["no_such_command"], env)
    expect("unknown command", (r.returncode, r.stdout, r.stderr), (1, "", "Command no_such_command not found\n"))

    # Events go to stderr, one line each.
    r = run(["clear_library"], env)
    if r.stderr != "Command clear_library not found\n":
        expect("event line", (r.returncode, r.stdout, r.stderr), (0, "null\n", "event library-changed null\n"))

    # A failure: one log line with the whole cause chain, then the error text as the last line.
    r = run(["read_vdpkg_manifest", f'{{"path":"{root}/missing.vdpkg"}}'], env)
    expect("failure lines", (r.returncode, r.stderr.splitlines()),
           (1, [f"command read_vdpkg_manifest failed: cannot open {root}/missing.vdpkg: No such file or directory",
                f"cannot open {root}/missing.vdpkg"]))

    # The error is the last line even when its text holds line breaks (an id, a command name).
    r = run(["find_uninstaller", '{"id":"a\\nb\\r\\nc"}'], env)
    expect("error with a line break", (r.returncode, r.stdout, r.stderr), (1, "", "item not found: a\\nb\\r\\nc\n"))
    r = run(["no_such\ncommand"], env)
    expect("command name with a line break", (r.returncode, r.stderr), (1, "Command no_such\\ncommand not found\n"))

    r = run(["get_custom_dir", "{not json"], env)
    expect("bad JSON", (r.returncode, r.stdout), (1, ""))

    # Cut-off sign-in arguments: the error names the fault, never the text around it.
    for args in ['{"credentials":{"identifier":"ana@example.com","password":"hunter2',
                 '{"credentials":{"identifier":"ana@example.com","password":"hunter2"}} trailing']:
        r = run(["auth_login", args], env)
        expect("cut-off sign-in", (r.returncode, r.stdout, r.stderr.startswith("invalid JSON arguments: "),
                                   "hunter2" in r.stderr, "ana@" in r.stderr), (1, "", True, False, False))
    # Well-formed but mistyped: the error names the kinds, never the values.
    for args in ['{"credentials":"ana@example.com:hunter2"}', '{"credentials":{"identifier":"ana@example.com","password":12345678}}']:
        r = run(["auth_login", args], env)
        expect("mistyped sign-in", (r.returncode, r.stdout, r.stderr.startswith("invalid args `credentials`"),
                                    "hunter2" in r.stderr, "ana@" in r.stderr, "12345678" in r.stderr), (1, "", True, False, False, False))

    # Nesting is bounded before anything walks the value (60,000 levels once overflowed the stack).
    r = run(["get_custom_dir", '{"x":' + "[" * 511 + "]" * 511 + "}"], env)
    expect("nesting at the limit", (r.returncode, r.stdout), (0, f'"{custom}"\n'))
    r = run(["read_vdpkg_manifest", '{"path":' + "[" * 60000 + "]" * 60000 + "}"], env)
    expect("nesting too deep", (r.returncode, r.stdout, r.stderr),
           (1, "", "invalid JSON arguments: JSON nested deeper than 512 levels\n"))

    # A NUL in a path is refused before anything is opened: cut there, the path names another
    # file (an output's folder cut short once made the temporary's retries spin for ever).
    os.makedirs(f"{root}/out")
    cut = f"{root}/out\\u0000x"
    for what, command, args, key in [
        ("pack_vdbox output", "pack_vdbox", f'{{"opts":{{"sources":["{root}/out"],"outputPath":"{cut}/a.vdbox","password":"p"}}}}', "opts"),
        ("pack_vdbox source", "pack_vdbox", f'{{"opts":{{"sources":["{root}/out","{cut}"],"outputPath":"{root}/a.vdbox","password":"p"}}}}', "opts"),
        ("extract_vdbox destination", "extract_vdbox", f'{{"opts":{{"archivePath":"{root}/a.vdbox","destDir":"{cut}","password":"p"}}}}', "opts"),
        ("manifest path", "read_vdpkg_manifest", f'{{"path":"{cut}"}}', "path"),
    ]:
        r = run([command, args], env)
        expect(what, (r.returncode, r.stdout, r.stderr.splitlines()[-1:]),
               (1, "", [f'invalid args `{key}` for command `{command}`: invalid value: string, expected a path without NUL']))
    expect("nothing written beside the cut path", sorted(os.listdir(f"{root}/out")), [])

    # A FIFO where a file is read or written is refused at once: opening it would wait for
    # its other end (the synchronous ones held the window's main thread).
    os.makedirs(f"{root}/src")
    with open(f"{root}/src/a.txt", "w") as f:
        f.write("a")
    os.mkfifo(f"{root}/fifo")
    fifo = f"{root}/fifo"
    manifest = ('{"id":"t1","name":"T","version":"1","type":"GAME","gradient":["#000000","#ffffff"],'
                '"shortcuts":{"desktop":false,"startMenu":false},"size":0}')
    for command, args, error in [
        ("export_customizations", f'{{"outputPath":"{fifo}"}}', f"cannot create {fifo}"),
        ("preview_customizations", f'{{"filePath":"{fifo}"}}', f"cannot open {fifo}"),
        ("import_customizations", f'{{"filePath":"{fifo}","overwrite":false}}', f"cannot open {fifo}"),
        ("read_vdpkg_manifest", f'{{"path":"{fifo}"}}', f"cannot open {fifo}"),
        ("install_vdpkg", f'{{"opts":{{"vdpkgPath":"{fifo}","installPath":"{root}/inst","shortcutsDesktop":false,'
                          '"shortcutsStartMenu":false}}', f"cannot open {fifo}"),
        ("pack_vdpkg", f'{{"opts":{{"sourceDir":"{root}/src","outputPath":"{fifo}","manifest":{manifest}}}}}', f"cannot create {fifo}"),
        ("pack_vdbox", f'{{"opts":{{"sources":["{root}/src"],"outputPath":"{fifo}","password":"p"}}}}', f"cannot create {fifo}"),
    ]:
        r = run([command, args], env)
        expect(f"{command} with a FIFO", (r.returncode, r.stdout, r.stderr.splitlines()[-1:]), (1, "", [error]))
    expect("the FIFO stays", stat.S_ISFIFO(os.stat(fifo).st_mode), True)

    # A name holding "\\" would come back split into a folder and a file: not packed.
    os.makedirs(f"{root}/back/sub")
    with open(f"{root}/back/sub/a\\b.txt", "w") as f:
        f.write("b")
    for command, args in [
        ("pack_vdpkg", f'{{"opts":{{"sourceDir":"{root}/back","outputPath":"{root}/back.vdpkg","manifest":{manifest}}}}}'),
        ("pack_vdbox", f'{{"opts":{{"sources":["{root}/back"],"outputPath":"{root}/back.vdbox","password":"p"}}}}'),
    ]:
        r = run([command, args], env)
        expect(f"{command} of a name holding a backslash", (r.returncode, r.stderr.splitlines()[-1:]),
               (1, [f"cannot pack a name holding \\: {root}/back/sub/a\\b.txt"]))
    expect("no vdbox output", os.path.exists(f"{root}/back.vdbox"), False)
    expect("nothing installed", os.path.exists(f"{root}/inst"), False)

    # The old folder is migrated exactly as the app would.
    os.makedirs(f"{root}/roaming2/com.quorvane.vendelo/custom")
    with open(f"{root}/roaming2/com.quorvane.vendelo/custom/data.velk", "w") as f:
        f.write(f"path: {root}/roaming2/com.quorvane.vendelo/custom/games/a.png\n")
    moved = dict(env, LOCALAPPDATA=f"{root}/local2", APPDATA=f"{root}/roaming2")
    r = run(["get_custom_dir"], moved)
    with open(f"{root}/local2/Quorvane/Vendelo/custom/data.velk") as f:
        expect("migrated library", f.read(), f"path: {root}/local2/Quorvane/Vendelo/custom/games/a.png\n")

    no_home = {"PATH": env["PATH"]}
    r = run(["get_custom_dir"], no_home)
    expect("unknown path", (r.returncode, r.stderr), (1, "unknown path\n"))

for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
