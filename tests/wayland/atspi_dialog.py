#!/usr/bin/python3
"""Reads and answers a desktop's dialog through its accessibility interface
(AT-SPI), as a screen reader's user does: no pointer, no keyboard focus
needed.

    atspi_dialog.py show TITLE        prints the window titled TITLE as JSON:
                                      {"app": ..., "buttons": [...],
                                      "texts": [...]}, or null when no
                                      application shows it
    atspi_dialog.py press TITLE NAME  does the action of the button NAME in
                                      that window; exit 0 when done, 1 when
                                      no such window or button
    atspi_dialog.py buttons TITLE     prints the push buttons of that window
                                      as JSON: [[name, description], ...]

The accessibility bus is the one the session bus in the environment
names (org.a11y.Bus)."""
import json
import sys

import pyatspi

# Deep enough for a header bar's buttons and a preferences page's rows.
MAX_DEPTH = 40


def walk(node, depth=0):
    if node is None or depth > MAX_DEPTH:
        return
    yield node
    try:
        children = list(node)
    except Exception:
        return
    for child in children:
        yield from walk(child, depth + 1)


def windows(title):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        try:
            tops = list(app)
        except Exception:
            continue
        for top in tops:
            try:
                if top is not None and top.name == title:
                    yield app, top
            except Exception:
                continue


def role(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def show(title):
    for app, top in windows(title):
        buttons, texts = [], []
        for node in walk(top):
            name = node.name or ""
            if role(node) in ("push button", "button") and name:
                buttons.append(name)
            elif role(node) in ("label", "static", "text") and name:
                texts.append(name)
        return {"app": app.name, "buttons": buttons, "texts": texts}
    return None


def press(title, name):
    for _, top in windows(title):
        for node in walk(top):
            if role(node) in ("push button", "button") and node.name == name:
                action = node.queryAction()
                for i in range(action.nActions):
                    if action.getName(i) in ("click", "press", "activate"):
                        return action.doAction(i)
                return action.nActions > 0 and action.doAction(0)
    return False


def buttons(title):
    for _, top in windows(title):
        return [[node.name or "", node.description or ""] for node in walk(top)
                if role(node) in ("push button", "button")]
    return []


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "show":
        print(json.dumps(show(sys.argv[2])))
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "buttons":
        print(json.dumps(buttons(sys.argv[2]), ensure_ascii=False))
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "press":
        return 0 if press(sys.argv[2], sys.argv[3]) else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
