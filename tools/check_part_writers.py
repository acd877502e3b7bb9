#!/usr/bin/env python3
"""Finds window properties that two parts of one feature write.

A feature's parts (a class each, in a .cpp of its own under src/<feature>/) write the window
only through the feature's view. Each property has one writing part, so what a property shows
has one place to look; another part that needs it changed asks its owner. A write is a call
`view.set_<property>(` on a view (`view_`, `ctx_.view`, a local `view`).

Usage:
  check_part_writers.py <src dir> <feature>...

Prints one line per property written in more than one file of a feature, naming the files,
and ends with status 1 when there is any; status 0 and nothing printed otherwise.
"""

import os
import re
import sys

_WRITE = re.compile(r"\bview_?\s*\.\s*set_(\w+)\s*\(")


def writers(folder):
    """{property: sorted file names that write it} over the folder's .cpp files."""
    found = {}
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".cpp"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            for prop in set(_WRITE.findall(f.read())):
                found.setdefault(prop, []).append(name)
    return found


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    src_dir, features = argv[1], argv[2:]
    lines = []
    for feature in features:
        folder = os.path.join(src_dir, feature)
        if not os.path.isdir(folder):
            sys.stderr.write(f"{folder}: no such feature folder\n")
            return 2
        for prop, files in sorted(writers(folder).items()):
            if len(files) > 1:
                lines.append(f"{feature}: {prop} written by " + ", ".join(files))
    for line in lines:
        print(line)
    return 1 if lines else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
