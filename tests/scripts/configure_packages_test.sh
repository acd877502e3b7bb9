#!/usr/bin/env bash
# Every file the configure step looked for on the system (the project's own finds, as the build
# folder's cache records them) belongs to a package of `scripts/setup build`. scripts/test
# installs the tests' packages while the build runs, so a file that only they bring is missing
# when a fresh machine configures.
#   configure_packages_test.sh <source dir> <build dir>
set -euo pipefail
source_dir=$1
build_dir=$2
build_set="$("$source_dir/scripts/setup" build --list)"
checked=0
failed=0
while IFS= read -r line; do
  name="${line%%:*}"
  file="${line#*=}"
  [[ "$name" == ZZ_* || "$name" == pkgcfg_lib_ZZ_* ]] || continue
  [[ "$file" == /usr/* && -e "$file" ]] || continue
  owner="$(dpkg -S "$file" 2>/dev/null | grep -v '^diversion' | head -1 | cut -d: -f1)" || true
  [[ -n "$owner" ]] || continue
  checked=$((checked + 1))
  if ! grep -qxF "$owner" <<<"$build_set"; then
    echo "$name = $file comes from $owner, which scripts/setup build does not install"
    failed=$((failed + 1))
  fi
done < <(grep -E '^[A-Za-z0-9_]+:FILEPATH=' "$build_dir/CMakeCache.txt")
echo "$checked files the configure step found, $failed from packages outside the build set"
((checked > 0 && failed == 0))
