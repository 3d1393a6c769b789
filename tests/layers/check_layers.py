#!/usr/bin/env python3
"""The house as it is drawn: every include of the product's code points to a
file of its own layer or of one below it, never back up.

Layers, from the top down (a module is a file's path without its extension):

  entry         app/dkess, shellext/*, tools/dkcrypt and its check of the
                safe tools/safecheck
  main window   app/LDUnit: the main window, start and exit, the hand-over
  dialogs       app/startup, app/pass, app/settings, and the batches' owner
                app/batches
  progress      app/burn
  worker, store app/decoder, app/config, the bytes of files.dat
                app/safelisttext, and its keeping while batches run
                app/listsaver; the folders named for a batch app/folders
  shared        help, background, user errors, the session's password,
                names, the image button, the hand-over's bytes, the
                progress line's text app/progresstext, the taskbar button
                app/taskbar, the password record app/passwordrecord
  crypto        crypto/*
  class library classlib/*
  base          base/* (wiping, byte order)

Every file in the product's folders must have a layer: a new one is placed
here when it is made. Exits with 1 and names each include that runs back up
(and each file without a place).
"""
import pathlib
import re
import sys

LAYERS = [
    ("entry", ["app/dkess", "shellext/*", "tools/dkcrypt", "tools/safecheck"]),
    ("main window", ["app/LDUnit"]),
    ("dialogs", ["app/startup", "app/pass", "app/settings", "app/batches"]),
    ("progress", ["app/burn"]),
    ("worker, store", ["app/decoder", "app/config", "app/safelisttext", "app/listsaver", "app/folders"]),
    ("shared", ["app/help", "app/background", "app/usererror", "app/password", "app/names", "app/about",
                "app/imagebutton", "app/handover", "app/progresstext", "app/taskbar",
                "app/passwordrecord"]),
    ("crypto", ["crypto/*"]),
    ("class library", ["classlib/*"]),
    ("base", ["base/*"]),
]
FOLDERS = ["app", "shellext", "crypto", "classlib", "base", "tools/dkcrypt.cpp", "tools/safecheck.h",
           "tools/safecheck.cpp"]
SOURCES = {".h", ".cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(module):
    for index, (_, patterns) in enumerate(LAYERS):
        for pattern in patterns:
            if pattern.endswith("/*") and module.startswith(pattern[:-1]) or module == pattern:
                return index
    return None


def main(root):
    root = pathlib.Path(root)
    files = []
    for folder in FOLDERS:
        path = root / folder
        files += [path] if path.is_file() else sorted(p for p in path.rglob("*") if p.suffix in SOURCES)
    faults = []
    for path in files:
        name = path.relative_to(root).as_posix()
        module = name.rsplit(".", 1)[0]
        mine = layer_of(module)
        if mine is None:
            faults.append(f"{name}: has no layer (place it in tests/layers/check_layers.py)")
            continue
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            theirs = layer_of(included.rsplit(".", 1)[0])
            if theirs is None:
                faults.append(f"{name}: includes {included}, which has no layer")
            elif theirs < mine:
                faults.append(f"{name} ({LAYERS[mine][0]}) includes {included} ({LAYERS[theirs][0]}): back up")
    for fault in faults:
        print(fault)
    print(f"{len(files)} files checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2]))
