#!/usr/bin/env bash
# scripts/run.sh started while a run holds its build tree: it says so and ends with a
# failure before it sets anything up, builds, or touches the running server's files.
# The script runs from a copy of the tree whose setup step only leaves a mark.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/build"
cp "$source_dir/scripts/run.sh" "$work/tree/scripts/run.sh"
printf 'touch "%s/setup-ran"; exit 1\n' "$work" >"$work/tree/scripts/setup.sh"
printf 'ready line of the running server\n' >"$work/build/netserver.log"

# The running run is this script: it holds the lock and names a process in the lock file.
exec 8>>"$work/build/run.lock"
flock -n 8
echo 4242 >"$work/build/run.lock"

status=0
BUILD_DIR="$work/build" bash "$work/tree/scripts/run.sh" >"$work/out" 2>&1 8>&- || status=$?

fail() { echo "FAIL: $*"; cat "$work/out"; exit 1; }
[ "$status" -ne 0 ] || fail "the second run ended with success"
grep -q "A run is active in $work/build (pid 4242)" "$work/out" || fail "no message about the active run"
[ ! -e "$work/setup-ran" ] || fail "the second run went on to set up"
[ "$(cat "$work/build/netserver.log")" = "ready line of the running server" ] || fail "the server's log changed"
[ "$(ls "$work/build" | sort | tr '\n' ' ')" = "netserver.log run.lock " ] || fail "files appeared: $(ls "$work/build")"
echo "PASS"
