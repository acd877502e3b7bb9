#!/usr/bin/env python3
"""The window generator against golden files: a small table in, the expected C++ out; tables
with a mistake refused with one line that says where and what.

ZZ_UPDATE_GOLDEN=1 rewrites golden/expected from the generator (then read the diff)."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
GENERATOR = os.path.join(SOURCE, "tools", "gen_root_properties.py")
TABLE = os.path.join(HERE, "golden", "table.tsv")
EXPECTED = os.path.join(HERE, "golden", "expected")


def run(side, table, out):
    return subprocess.run([sys.executable, GENERATOR, side, table, out],
                          capture_output=True, text=True, check=False)


def files_under(root):
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


class GoldenFiles(unittest.TestCase):
    def test_small_table_gives_the_expected_files(self):
        with tempfile.TemporaryDirectory() as out:
            for side in ("view", "qt"):
                done = run(side, TABLE, out)
                self.assertEqual(done.returncode, 0, done.stderr)
            made = files_under(out)
        if os.environ.get("ZZ_UPDATE_GOLDEN") == "1":
            for rel, text in made.items():
                os.makedirs(os.path.dirname(os.path.join(EXPECTED, rel)), exist_ok=True)
                with open(os.path.join(EXPECTED, rel), "w", encoding="utf-8") as f:
                    f.write(text)
        expected = files_under(EXPECTED)
        self.assertEqual(sorted(made), sorted(expected))
        for rel in expected:
            with self.subTest(file=rel):
                self.assertEqual(made[rel], expected[rel])

    def test_unchanged_files_are_not_written_again(self):
        # A file written again would rebuild everything that includes it.
        with tempfile.TemporaryDirectory() as out:
            self.assertEqual(run("view", TABLE, out).returncode, 0)
            path = os.path.join(out, "window", "root_view.h")
            os.utime(path, (1_000_000, 1_000_000))
            self.assertEqual(run("view", TABLE, out).returncode, 0)
            self.assertEqual(os.stat(path).st_mtime, 1_000_000)


# (what is edited, the edit of the small table, the files of the logic side that change): a
# feature's properties and callbacks reach only that feature's view or callbacks and recording
# fake (and the whole window's fakes), so that its code and tests alone are rebuilt; its rows
# reach only its rows header (which the parts keeping rows include, not its view); a row two
# features show is shared.
EDITS = [
    ("a property of chats", ("prop\tunread\tint\tchats\t3", "prop\tunread\tint\tchats\t3\nprop\tdraft\tstring\tchats"),
     {"chats_view.h", "recording_chats_view.h", "recording_chats_view.cpp", "recording_root_view.h",
      "recording_root_view.cpp"}),
    ("a property of messages", ("prop\tunread\tint\tchats\t3", "prop\tunread\tint\tchats\t3\nprop\tdraft\tstring\tmessages"),
     {"messages_view.h", "recording_messages_view.h", "recording_messages_view.cpp", "recording_root_view.h",
      "recording_root_view.cpp"}),
    ("a field of a row only chats lists", ("row\tItemRow\tid:string", "row\tItemRow\tid:string\tpinned:bool"),
     {"chats_rows.h"}),
    ("a field of a row that a chats row lists", ("count:int\tshare:float", "count:int\tshare:float\tcolor:string"),
     {"chats_rows.h"}),
    ("a field of a row messages writes and chats reads", ("row\tTabRow\tkind:string", "row\tTabRow\tkind:string\ticon:string"),
     {"chats_rows.h"}),
    # A feature's callbacks reach its own interface and the tests' recording owners of the
    # whole window, never another feature's callbacks or views.
    ("a callback of chats", ("cb\ton_menu\tvoid(bool wide)\tchats\tdeferred",
                             "cb\ton_menu\tvoid(bool wide)\tchats\tdeferred\ncb\ton_pin\tvoid(string id)\tchats"),
     {"chats_callbacks.h", "recording_callbacks.h"}),
    ("a callback of account", ("cb\ton_later\tvoid()\taccount", "cb\ton_later\tvoid()\taccount\ncb\ton_quit\tvoid()\taccount"),
     {"account_callbacks.h", "recording_callbacks.h"}),
]


def check_edits(case, mode, edits):
    """Generates the table as it is and once per edit; each edit changes exactly its files."""
    with open(TABLE, encoding="utf-8") as f:
        table = f.read()
    with tempfile.TemporaryDirectory() as work:
        before = os.path.join(work, "before")
        case.assertEqual(run(mode, TABLE, before).returncode, 0)
        old = files_under(before)
        for what, (find, put), changed in edits:
            with case.subTest(what):
                case.assertEqual(table.count(find), 1, find)
                path = os.path.join(work, "table.tsv")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(table.replace(find, put))
                out = os.path.join(work, what.replace(" ", "_"))
                done = run(mode, path, out)
                case.assertEqual(done.returncode, 0, done.stderr)
                new = files_under(out)
                case.assertEqual(sorted(new), sorted(old))
                case.assertEqual({os.path.basename(rel) for rel in new if new[rel] != old[rel]}, changed)


class EditsReachTheirFeature(unittest.TestCase):
    def test_each_edit_changes_only_its_features_files(self):
        check_edits(self, "view", EDITS)


# The same on the Qt side: a feature's property reaches its own part's header and source and
# the code joining every part (the registry, QtRootView), never the window's header, another
# feature's part or the header of all parts, so that a file using the window or another part
# is not rebuilt.
QT_EDITS = [
    ("a property of chats", ("prop\tunread\tint\tchats\t3", "prop\tunread\tint\tchats\t3\nprop\tdraft\tstring\tchats"),
     {"chats_part.h", "chats_part.cpp", "app_window_base.cpp", "qt_root_view.h", "qt_root_view.cpp"}),
    ("a property of messages", ("prop\tunread\tint\tchats\t3", "prop\tunread\tint\tchats\t3\nprop\tdraft\tstring\tmessages"),
     {"messages_part.h", "messages_part.cpp", "app_window_base.cpp", "qt_root_view.h", "qt_root_view.cpp"}),
    ("a callback of chats", ("cb\ton_menu\tvoid(bool wide)\tchats\tdeferred",
                             "cb\ton_menu\tvoid(bool wide)\tchats\tdeferred\ncb\ton_pin\tvoid(string id)\tchats"),
     {"chats_part.h", "app_window_base.cpp", "root_callback_connections.cpp"}),
]


class QtEditsReachTheirPart(unittest.TestCase):
    def test_each_edit_changes_only_its_parts_files(self):
        check_edits(self, "qt", QT_EDITS)

    def test_the_window_and_each_part_include_no_part(self):
        # A part header that included another part, or the window's header that included the
        # parts, would bring back the rebuild of every file using the window.
        with tempfile.TemporaryDirectory() as out:
            self.assertEqual(run("qt", TABLE, out).returncode, 0)
            made = files_under(out)
        headers = [rel for rel in made if rel.endswith("_part.h") or rel.endswith("app_window_base.h")]
        self.assertEqual(len(headers), 7)
        for rel in headers:
            with self.subTest(header=rel):
                included = [line for line in made[rel].splitlines()
                            if line.startswith("#include") and ("_part.h" in line or "window_parts.h" in line)]
                self.assertEqual(included, ['#include "main_window/chat_view_part.h"'] if "app_window" in rel else [])


# (what is wrong, the line that goes into the small table, what the refusal says)
REFUSED = [
    ("a misspelt property type", "prop\tnickname\tstrng",
     "unknown type 'strng' of 'nickname' (types: string, bool, int, float, length, strings, image, model, model:<Row>)"),
    ("a second writer of a property", "prop\tunread\tint",
     "'unread' already has a row on line 7; each property and callback has one row and one writer"),
    ("a second owner of a callback", "cb\ton_send\tvoid(string text,int index)\tmessages",
     "'on_send' already has a row on line 16; each property and callback has one row and one writer"),
    ("a list of an undeclared row", "prop\tpeople\tmodel:PersonRow",
     "unknown row type 'PersonRow' of 'people' (declared rows: TagRow, ItemRow, TabRow)"),
    ("a misspelt owner", "cb\ton_call\tvoid()\tcalls",
     "unknown owner 'calls' of 'on_call' (owners: account, shell, updater, chats, messages, call; each callback has the feature that serves it)"),
    ("a callback no feature serves", "cb\ton_call\tvoid()\t-",
     "unknown owner '-' of 'on_call' (owners: account, shell, updater, chats, messages, call; each callback has the feature that serves it)"),
    ("a misspelt argument type", "cb\ton_pick\tvoid(strin name)\tchats",
     "bad argument 'strin name' (types: string, bool, int)"),
    ("a secret that is not a string", "cb\ton_pin\tvoid(secret int pin)\taccount",
     "only a string argument can be secret: 'secret int pin'"),
    ("a deferred callback with a result", "cb\ton_ask\tbool()\tchats\tdeferred",
     "a callback with a result cannot be deferred"),
    ("a misspelt row field type", "row\tNoteRow\ttext:strng",
     "bad row field 'text:strng' (types: string, bool, int, float, list:<a row declared above>)"),
    ("a bool default that is no bool", "prop\tmuted\tbool\tchats\tyes", "bad bool default 'yes' of 'muted'"),
    ("a property without its writer", "prop\tzoom\tint",
     "unknown owner '' of 'zoom' (owners: account, shell, updater, chats, messages, call; each property has one writer)"),
    ("a second writer named beside the owner", "prop\tzoom\tint\tchats,messages",
     "unknown owner 'chats,messages' of 'zoom' (owners: account, shell, updater, chats, messages, call; each property has one writer)"),
    ("a misspelt reader", "prop\tzoom\tint\tchats\tread:acount",
     "unknown reader 'acount' of 'zoom' (owners: account, shell, updater, chats, messages, call)"),
    ("a property the program writes without a writer", "prop\tzoom\tint\t-",
     "unknown owner '-' of 'zoom' (owners: account, shell, updater, chats, messages, call; each property has one writer)"),
    ("a layout value of a type the window does not keep", "layout\tzoom\tint",
     "layout values are length or bool"),
    ("an unknown kind of line", "propery\tzoom\tint", "unknown kind 'propery' (kinds: row, prop, layout, cb, internal, part)"),
]


class RefusedTables(unittest.TestCase):
    def test_each_mistake_is_refused_where_it_stands(self):
        with open(TABLE, encoding="utf-8") as f:
            table = f.read()
        line = table.count("\n") + 1
        for what, added, says in REFUSED:
            with self.subTest(what), tempfile.TemporaryDirectory() as work:
                path = os.path.join(work, "table.tsv")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(table + added + "\n")
                out = os.path.join(work, "out")
                for side in ("view", "qt"):
                    done = run(side, path, out)
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(done.stderr, f"{path}: line {line}: {says}\n")
                self.assertFalse(os.path.exists(out), "nothing is written from a refused table")


if __name__ == "__main__":
    unittest.main()
