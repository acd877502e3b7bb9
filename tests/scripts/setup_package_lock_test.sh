#!/usr/bin/env bash
# `scripts/setup` waits while another package manager holds apt's lock (a fresh machine running
# its own updates) and says so, instead of failing at once; any other apt failure still ends it.
# apt-get, dpkg-query, sudo and sleep are stand-ins on PATH: nothing is installed.
#   setup_package_lock_test.sh <source dir>
set -uo pipefail  # no -e: each check below reports and the test goes on
source_dir=$1
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# Every package reads as missing, so setup calls apt-get update and install.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
printf '#!/bin/sh\necho "$1" >>"%s/sleeps"\n' "$work" >"$work/bin/sleep"
# apt-get fails with the lock message while $work/locked_calls counts down, then fails with
# $work/other_error when that file exists, else succeeds; each call is logged.
cat >"$work/bin/apt-get" <<STUB
#!/bin/sh
echo "\$*" >>"$work/calls"
left=\$(cat "$work/locked_calls")
if [ "\$left" -ne 0 ]; then
  echo \$((left - 1)) >"$work/locked_calls"
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
if [ -f "$work/other_error" ]; then
  echo "E: Unable to locate package not-a-package" >&2
  exit 100
fi
exit 0
STUB
chmod +x "$work/bin/"*

failed=0
check() {  # check <what> <condition result>
  if [[ "$2" != 0 ]]; then
    echo "FAILED: $1"
    failed=1
  fi
}
run_setup() {  # run_setup <locked calls> <other error: yes|no>; sets status and out
  : >"$work/calls"
  : >"$work/sleeps"
  echo "$1" >"$work/locked_calls"
  rm -f "$work/other_error"
  [[ "$2" == yes ]] && touch "$work/other_error"
  status=0
  out="$(PATH="$work/bin:$PATH" "$source_dir/scripts/setup" build 2>&1)" || status=$?
}

# The lock held for three tries: one line says it waits, then the install goes through.
run_setup 3 no
echo "--- lock held for three tries: exit $status"
echo "$out"
check "setup succeeds once the lock is free" "$status"
[[ "$(grep -c '^waiting for another package manager' <<<"$out")" == 1 ]]
check "one line says it waits" $?
grep -q 'lock-frontend' <<<"$out"
check "the line names the lock" $?
[[ "$(wc -l <"$work/sleeps")" == 3 ]]
check "it slept between tries, once per locked try" $?
grep -q '^install ' "$work/calls"
check "the packages were installed" $?

# Another failure is not waited for.
run_setup 0 yes
echo "--- an unknown package: exit $status"
echo "$out"
[[ "$status" != 0 ]]
check "setup fails" $?
grep -q 'Unable to locate package' <<<"$out"
check "apt's words are shown" $?
[[ ! -s "$work/sleeps" ]]
check "no wait" $?

# A lock never let go: it gives up after the time it was given to wait (here a minute, in tries
# 5 s apart), failing with apt's words.
ZZ_PACKAGE_LOCK_WAIT=60
export ZZ_PACKAGE_LOCK_WAIT
run_setup 100000 no
echo "--- a lock never let go: exit $status, $(wc -l <"$work/sleeps") waits"
[[ "$status" != 0 ]]
check "setup fails in the end" $?
[[ "$(wc -l <"$work/sleeps")" == 12 ]]
check "after 12 waits of 5 s" $?
grep -q 'Could not get lock' <<<"$out"
check "apt's words are shown" $?

exit "$failed"
