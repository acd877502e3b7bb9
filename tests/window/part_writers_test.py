#!/usr/bin/env python3
"""Each window property has one writing class inside its feature (tools/check_part_writers.py):
over every module folder of this tree, and over small made-up features that show what the check
finds and lets pass."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
CHECKER = os.path.join(SOURCE, "tools", "check_part_writers.py")


def check(src, *features):
    return subprocess.run([sys.executable, CHECKER, src, *features], capture_output=True, text=True, check=False)


class ThisTree(unittest.TestCase):
    def test_every_property_has_one_writing_class_in_each_module(self):
        src = os.path.join(SOURCE, "src")
        modules = sorted(name for name in os.listdir(src) if os.path.isdir(os.path.join(src, name)))
        # The features whose parts write the window are among them, whatever else is added.
        for feature in ("account", "chats", "messages", "call", "updater", "shell"):
            self.assertIn(feature, modules)
        done = check(src, *modules)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stdout, "")


class MadeUpFeatures(unittest.TestCase):
    def run_on(self, files):
        with tempfile.TemporaryDirectory() as src:
            os.makedirs(os.path.join(src, "feat"))
            for name, text in files.items():
                with open(os.path.join(src, "feat", name), "w", encoding="utf-8") as f:
                    f.write(text)
            return check(src, "feat")

    def test_a_property_written_by_two_parts_is_named_with_both(self):
        done = self.run_on({
            "composer.cpp": "void C::a() { view_.set_reply_author(x); ctx_.view.set_text(y); }\n",
            "feature.cpp": "void F::b() { view.set_reply_author(\"\"); }\n",
            "timeline.cpp": "void T::c() { view_ . set_text (z); }\n",
        })
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout.splitlines(), [
            "feat: reply_author written by composer.cpp, feature.cpp",
            "feat: text written by composer.cpp, timeline.cpp",
        ])

    def test_one_writer_each_reads_and_headers_pass(self):
        done = self.run_on({
            "composer.cpp": "void C::a() { view_.set_text(x); view_.set_text(y); }\n",
            "timeline.cpp": "void T::c() { if (view_.text() == x) view_.scroll_to_end(); reset_text(); }\n",
            "feature.h": "inline void f(V& view) { view.set_text(1); }\n",
        })
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stdout, "")


if __name__ == "__main__":
    unittest.main()
