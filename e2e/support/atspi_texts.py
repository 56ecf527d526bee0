#!/usr/bin/python3
"""What the shell's native windows say, read through the accessibility bus (AT-SPI).

Prints one JSON object: {"windows": [{"name", "role", "labels": [...], "buttons": [...],
"menu_items": [...]}]} for every showing top-level window of the application whose name is the
first argument (the program name GTK reports, e.g. "harbex-desktop"). Labels, buttons and menu
items are listed in tree order; menu items only when their menu is showing.
"""

import json
import sys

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


def main():
    app_name = sys.argv[1]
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
    print(json.dumps({"windows": windows}, ensure_ascii=False))


if __name__ == "__main__":
    main()
