#!/usr/bin/python3
"""What the shell's native windows say, read through the accessibility bus (AT-SPI).

  atspi_texts.py APP WANT SECONDS

Reads every showing top-level window of the application named APP (the program name GTK
reports, e.g. "harbex-desktop") again and again, in one process, until WANT holds or SECONDS have
passed, and prints the last reading as one JSON object: {"met": bool, "windows": [{"name",
"role", "labels": [...], "buttons": [...], "menu_items": [...]}]}. Labels, buttons and menu items
are listed in tree order; menu items only when their menu is showing. WANT is one of:

  frame      a window of the role "frame" is showing
  menu       a menu item is showing
  no-menu    no menu item is showing
  alert      a window of the role "alert" with buttons is showing

One process for the whole wait: every reader that connects registers with the bus's registry,
and many short-lived ones slow every later reading down.
"""

import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

WANTED = {
    Atspi.Role.LABEL: "labels",
    Atspi.Role.PUSH_BUTTON: "buttons",
    Atspi.Role.MENU_ITEM: "menu_items",
}


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:  # a node that went away while it was read
        return False


def walk(node, out, depth=0):
    if depth > 40:
        return
    try:
        role = node.get_role()
        name = node.get_name() or ""
        count = node.get_child_count()
    except Exception:
        return
    key = WANTED.get(role)
    if key and name and showing(node):
        out[key].append(name)
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        if child is not None:
            walk(child, out, depth + 1)


def windows_of(app):
    out = []
    for j in range(app.get_child_count()):
        window = app.get_child_at_index(j)
        if window is None or not showing(window):
            continue
        entry = {"name": window.get_name() or "", "role": window.get_role_name(),
                 "labels": [], "buttons": [], "menu_items": []}
        walk(window, entry)
        out.append(entry)
    return out


def reading(app_name):
    desktop = Atspi.get_desktop(0)
    windows = []
    for i in range(desktop.get_child_count()):
        # Applications come and go while the tree is read (a menu's window, a closing dialog).
        try:
            app = desktop.get_child_at_index(i)
            if app is not None and (app.get_name() or "") == app_name:
                windows.extend(windows_of(app))
        except Exception:
            continue
    return windows


WANTS = {
    "frame": lambda ws: any(w["role"] == "frame" for w in ws),
    "menu": lambda ws: any(w["menu_items"] for w in ws),
    "no-menu": lambda ws: not any(w["menu_items"] for w in ws),
    "alert": lambda ws: any(w["role"] == "alert" and w["buttons"] for w in ws),
}


def main():
    app_name, want, seconds = sys.argv[1], WANTS[sys.argv[2]], float(sys.argv[3])
    Atspi.set_timeout(2000, 5000)  # an application that has gone must not hold a reading up
    end = time.monotonic() + seconds
    while True:
        windows = reading(app_name)
        met = want(windows)
        if met or time.monotonic() > end:
            break
        time.sleep(0.1)
    print(json.dumps({"met": met, "windows": windows}, ensure_ascii=False))


if __name__ == "__main__":
    main()
