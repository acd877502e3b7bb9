#!/usr/bin/env python3
"""Finds feature headers that reach another feature's window view.

Each feature is handed only its own view (window/<feature>_view.h), and a view changes with
every property its feature owns in root_properties.tsv. A header of one feature that includes
another feature's view, itself or through the headers it includes, recompiles every file of
the first feature whenever the second one's window changes. What one feature needs of another
(records, readers, small interfaces) lives in headers that name no view.

Usage:
  check_feature_includes.py <src dir> <generated window dir>
      <generated window dir> holds the generator's window/*.h (build/src/window/generated).

Prints one line per header and foreign view it reaches, with the shortest include chain, and
ends with status 1 when there is any; status 0 and nothing printed otherwise.
"""

import os
import re
import sys
from collections import deque

FEATURES = ("account", "chats", "messages", "call", "updater")

_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
_VIEW = re.compile(r"^window/(\w+)_view\.h$")


def quoted_includes(path):
    with open(path, encoding="utf-8") as f:
        return _INCLUDE.findall(f.read())


def resolve(name, including_file, roots):
    """The file a quoted include names: beside the including file first, as the compiler looks."""
    for root in (os.path.dirname(including_file), *roots):
        candidate = os.path.join(root, name)
        if os.path.isfile(candidate):
            return candidate
    return None


def foreign_views(header, feature, roots):
    """(view, chain) for every other feature's view the header reaches; chain is the includes
    from the header to the view, the shortest one."""
    found = {}
    seen = {header}
    queue = deque([(header, [])])
    while queue:
        path, chain = queue.popleft()
        for name in quoted_includes(path):
            view = _VIEW.match(name)
            if view and view.group(1) != feature and name not in found:
                found[name] = chain + [name]
            target = resolve(name, path, roots)
            if target is not None and target not in seen:
                seen.add(target)
                queue.append((target, chain + [name]))
    return sorted(found.items())


def violations(src_dir, generated_dir):
    roots = (src_dir, generated_dir)
    lines = []
    for feature in FEATURES:
        folder = os.path.join(src_dir, feature)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".h"):
                continue
            header = os.path.join(folder, name)
            for view, chain in foreign_views(header, feature, roots):
                lines.append(f"{feature}/{name} reaches {view}: " + " -> ".join([f"{feature}/{name}", *chain]))
    return lines


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    src_dir, generated_dir = argv[1], argv[2]
    # Without the generated headers, a view reached through root_view.h would go unseen.
    if not os.path.isfile(os.path.join(generated_dir, "window", "root_view.h")):
        sys.stderr.write(f"{generated_dir}: no window/root_view.h (build the window headers first)\n")
        return 2
    lines = violations(src_dir, generated_dir)
    for line in lines:
        print(line)
    return 1 if lines else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
