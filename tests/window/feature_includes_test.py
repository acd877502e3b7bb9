#!/usr/bin/env python3
"""No header of one feature reaches another feature's window view (tools/check_feature_includes.py):
over this tree, and over small made-up trees that show what the check finds and what it lets pass.

Usage: feature_includes_test.py <generated window dir> [unittest options]"""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
CHECKER = os.path.join(SOURCE, "tools", "check_feature_includes.py")
GENERATED = None  # set from the command line


def check(src, generated):
    return subprocess.run([sys.executable, CHECKER, src, generated], capture_output=True, text=True, check=False)


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


# The generated side of a made-up tree: each view alone, root_view.h joining them all.
GENERATED_FILES = {
    "window/chats_view.h": "#pragma once\n#include <string>\n",
    "window/messages_view.h": "#pragma once\n",
    "window/account_view.h": "#pragma once\n",
    "window/messages_rows.h": "#pragma once\n",
    "window/chats_callbacks.h": "#pragma once\n",
    "window/root_view.h": '#pragma once\n#include "window/chats_view.h"\n#include "window/messages_view.h"\n'
                          '#include "window/account_view.h"\n',
}


class ThisTree(unittest.TestCase):
    def test_no_feature_header_reaches_another_features_view(self):
        done = check(os.path.join(SOURCE, "src"), GENERATED)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stdout, "")


class MadeUpTrees(unittest.TestCase):
    def run_on(self, src_files):
        with tempfile.TemporaryDirectory() as tmp:
            src, generated = os.path.join(tmp, "src"), os.path.join(tmp, "generated")
            write_tree(src, src_files)
            write_tree(generated, GENERATED_FILES)
            return check(src, generated)

    def test_own_view_rows_and_other_features_view_free_headers_pass(self):
        done = self.run_on({
            "chats/list_entries.h": "#pragma once\n#include <vector>\n",
            "chats/lists.h": '#pragma once\n#include "chats/list_entries.h"\n#include "window/chats_view.h"\n',
            "messages/host.h": '#pragma once\n#include "chats/list_entries.h"\n#include "window/messages_rows.h"\n'
                               '#include "window/chats_callbacks.h"\n#include "window/messages_view.h"\n',
            # A source file may include what it likes: it rebuilds only itself.
            "messages/host.cpp": '#include "chats/lists.h"\n',
        })
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stdout, "")

    def test_direct_and_transitive_foreign_views_are_named_with_the_chain(self):
        done = self.run_on({
            "chats/lists.h": '#pragma once\n#include "window/chats_view.h"\n',
            "messages/host.h": '#pragma once\n#include "chats/lists.h"\n',
            "messages/feature.h": '#pragma once\n#include "messages/host.h"\n#include "window/messages_view.h"\n',
            "call/call.h": '#pragma once\n#include "window/account_view.h"\n',
        })
        self.assertEqual(done.returncode, 1)
        # One line per header and view, the shortest chain, features in order, headers by name.
        self.assertEqual(done.stdout.splitlines(), [
            "messages/feature.h reaches window/chats_view.h: "
            "messages/feature.h -> messages/host.h -> chats/lists.h -> window/chats_view.h",
            "messages/host.h reaches window/chats_view.h: messages/host.h -> chats/lists.h -> window/chats_view.h",
            "call/call.h reaches window/account_view.h: call/call.h -> window/account_view.h",
        ])

    def test_views_reached_through_the_whole_window_interface_are_found(self):
        done = self.run_on({"updater/updater.h": '#pragma once\n#include "window/root_view.h"\n'})
        self.assertEqual(done.returncode, 1)
        self.assertEqual(sorted(line.split(":")[0] for line in done.stdout.splitlines()), [
            "updater/updater.h reaches window/account_view.h",
            "updater/updater.h reaches window/chats_view.h",
            "updater/updater.h reaches window/messages_view.h",
            "updater/updater.h reaches window/root_view.h",
        ])

    def test_a_missing_generated_dir_is_refused_not_passed(self):
        with tempfile.TemporaryDirectory() as tmp:
            done = check(os.path.join(SOURCE, "src"), os.path.join(tmp, "nothing"))
        self.assertEqual(done.returncode, 2)
        self.assertIn("root_view.h", done.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__)
        sys.exit(2)
    GENERATED = sys.argv.pop(1)
    unittest.main()
