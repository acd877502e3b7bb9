#!/usr/bin/env python3
"""No QML file but the window's own (AppWindow.qml) and the program's root (Main.qml) takes the
window: each takes the parts of the features it shows (`required property ChatsPart chats`)."""

import os
import re
import sys
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ROOTS = {os.path.join("ui", "main_window", "AppWindow.qml"), os.path.join("ui", "app", "Main.qml")}
# A property, parameter or cast of the window's type.
TAKES_WINDOW = re.compile(r"\b(property|as)\s+(AppWindowBase|AppWindow)\b")


def qml_files():
    for folder, _, names in os.walk(os.path.join(SOURCE, "ui")):
        for name in sorted(names):
            if name.endswith(".qml"):
                yield os.path.relpath(os.path.join(folder, name), SOURCE)


class QmlFilesTakeParts(unittest.TestCase):
    def test_only_the_roots_take_the_window(self):
        takers = []
        for rel in qml_files():
            if rel in ROOTS:
                continue
            with open(os.path.join(SOURCE, rel), encoding="utf-8") as f:
                for n, line in enumerate(f, 1):
                    if TAKES_WINDOW.search(line):
                        takers.append(f"{rel}:{n}: {line.strip()}")
        self.assertEqual(takers, [])

    def test_the_check_sees_a_file_that_takes_the_window(self):
        self.assertTrue(TAKES_WINDOW.search("    required property AppWindowBase app"))
        self.assertTrue(TAKES_WINDOW.search("    property AppWindow window: null"))
        self.assertFalse(TAKES_WINDOW.search("    required property ChatsPart chats"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + ["-v"])
