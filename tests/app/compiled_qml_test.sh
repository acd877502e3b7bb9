#!/usr/bin/env bash
# The QML compiled to C++ holds no loose test against null (`??`, `?.`, `== null`, `!= null`).
# Qt 6.4's compiler writes such a test on an object as the object pointer turned into a boolean
# and compared with null, which never matches: a null object counts as set (every chat's
# message rows once stayed empty). Byte code runs the same QML right, so only the generated C++
# shows it; QML tests object-typed values with `=== null` / `!== null` instead.
#   compiled_qml_test.sh <build dir>
set -euo pipefail
build=$1
mapfile -t files < <(find "$build/ui" -path '*/.rcc/qmlcache/*_qml.cpp' | sort)
# Every QML file of every module is compiled; far fewer means the files moved and the test
# would look at nothing.
if ((${#files[@]} < 100)); then
  echo "only ${#files[@]} generated QML files under $build/ui" >&2
  exit 1
fi
if hits="$(grep -n -E '// generate_(Cml|Cmp)(Eq|Ne)Null' "${files[@]}")"; then
  echo "loose null tests compiled to C++ (the QML file is named on each file's first line):" >&2
  while IFS=: read -r file line _; do
    echo "  $(head -1 "$file" | sed 's|^// ||') (generated $file:$line)" >&2
  done <<<"$hits"
  exit 1
fi
echo "${#files[@]} generated QML files, no loose null test among them"
