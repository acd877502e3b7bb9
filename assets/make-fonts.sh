#!/usr/bin/env bash
# Rebuilds the committed font files of fonts/ from the npm packages pinned in package.json.
# Not part of the build: run it by hand after changing a version, then commit the results.
# Needs node/npm and Debian's python3-fonttools.
#
# - Unbounded Bold ships only as per-script WOFF subsets; Qt registers whole TrueType files,
#   so the Latin, Latin-extended and Cyrillic subsets are merged into one TTF.
# - The icon fonts are copied as they are (light, regular and filled weights).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/package.json" "$here/package-lock.json" "$work/"
(cd "$work" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
mods="$work/node_modules"
py=/usr/bin/python3

sub="$mods/@fontsource/unbounded/files"
for s in latin latin-ext cyrillic cyrillic-ext; do
  "$py" - "$sub/unbounded-$s-700-normal.woff" "$work/u-$s.ttf" <<'PY'
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
font.flavor = None
font.save(sys.argv[2])
PY
done
"$py" -m fontTools.merge --output-file="$here/fonts/Unbounded-Bold.ttf" \
  "$work/u-latin.ttf" "$work/u-latin-ext.ttf" "$work/u-cyrillic.ttf" "$work/u-cyrillic-ext.ttf"
cp "$mods/@fontsource/unbounded/LICENSE" "$here/fonts/Unbounded-LICENSE.txt"

ph="$mods/@phosphor-icons/web/src"
cp "$ph/light/Phosphor-Light.ttf" "$ph/regular/Phosphor.ttf" "$ph/fill/Phosphor-Fill.ttf" "$here/fonts/"
cp "$mods/@phosphor-icons/web/LICENSE" "$here/fonts/Phosphor-LICENSE.txt"
echo "fonts rebuilt in $here/fonts"
