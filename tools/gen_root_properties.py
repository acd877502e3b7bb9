#!/usr/bin/env python3
"""Generates the window's C++ types from root_properties.tsv.

The table is the one list of the window's public properties and callbacks; writing ~140
properties and ~80 callbacks by hand four times over (QML side, Qt type, logic interface, test
fake) would let them drift apart, and a misspelt name would only show at run time.

Usage:
  gen_root_properties.py view <table.tsv> <output-dir>
      window/<owner>_view.h         <Owner>View: what one feature writes and reads
      window/<owner>_rows.h         the rows that one feature's lists hold (a row several features
                                    show, in the first one's)
      window/root_view.h            RootView: the Qt-free interface the logic writes the window through
      window/<owner>_callbacks.h    <Owner>Callbacks: the callbacks one feature serves
      window/callback_gate.h        CallbackGate: how a raised callback enters the program
      window/recording_root_view.*  RecordingRootView: the tests' fake of RootView
      window/recording_<owner>_view.*  Recording<Owner>View: the tests' fake of one feature's view
      window/recorded_calls.*       what the recording fakes keep of the calls they saw
      window/recording_callbacks.h  the tests' recording owners of the callbacks
  gen_root_properties.py qt <table.tsv> <output-dir>
      main_window/app_window_base.*           AppWindowBase: the QQuickWindow behind AppWindow.qml
      main_window/qt_root_view.*              QtRootView: RootView over an AppWindowBase
      main_window/root_callback_connections.* connect_root_callbacks: every callback to its owner

A table it cannot read ends it with status 1 and one line naming the table, the line and what
is wrong there; nothing is written then.
"""

import os
import sys

# The build runs this from the source tree: no byte-code files beside the sources.
sys.dont_write_bytecode = True

from window_gen import logic_side, qt_side  # noqa: E402
from window_gen.table import TableError, read_table  # noqa: E402

SIDES = {"view": logic_side.generate, "qt": qt_side.generate}


def write_if_changed(path, text):
    """Writes only a changed file, so that its dependants are not rebuilt for nothing."""
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 4 or argv[1] not in SIDES:
        sys.stderr.write(__doc__)
        return 2
    try:
        files = SIDES[argv[1]](*read_table(argv[2]))
    except (TableError, ValueError) as e:
        sys.stderr.write(f"{argv[2]}: {e}\n")
        return 1
    for rel, text in files.items():
        write_if_changed(os.path.join(argv[3], rel), text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
