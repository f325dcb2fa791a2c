#!/usr/bin/env bash
# CI's check of the README's run command, scripts/run.sh, in its own tree (build/release,
# or RUN_BUILD_DIR): builds it as that script does, runs it until Sabrel is available to
# chat, then ends it as Ctrl-C would, with SIGINT to the script's process group. The
# script must exit 0 and leave neither the server nor Sabrel running. A failure names its
# step. RUN_CHECK_WAIT_S bounds the wait for Sabrel (default 120 seconds).
#
#   scripts/check-run.sh [build|start]    (both when not told)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${RUN_BUILD_DIR:-build/release}
wait_s=${RUN_CHECK_WAIT_S:-120}
end_wait_s=30
log="$build/check-run.log"

if [ "${1:-build}" = build ]; then
  if ! BUILD_DIR="$build" RUN_BUILD_ONLY=1 bash scripts/run.sh; then
    echo "CI step 'run command build' failed" >&2
    exit 1
  fi
  if [ "${1:-}" = build ]; then exit 0; fi
fi

pgid=
cleanup() {
  if [ -n "$pgid" ] && pgrep -g "$pgid" >/dev/null; then kill -KILL -- "-$pgid" 2>/dev/null || true; fi
}
trap cleanup EXIT
fail() {
  echo "CI step '$1' failed: $2" >&2
  for f in "$log" "$build/netserver.log" "$build/sabrel.log"; do
    if [ -f "$f" ]; then echo "---- $f" >&2; tail -n 40 "$f" >&2; fi
  done
  exit 1
}

# As in a terminal: SIGINT at its default action (a job started in the background by
# this shell would ignore it) and a process group of its own, whose id is the script's.
# The logs of an earlier run go first, so that a failure shows this run's.
rm -f "$build/netserver.log" "$build/sabrel.log"
setsid env --default-signal=INT BUILD_DIR="$build" bash scripts/run.sh >"$log" 2>&1 </dev/null &
pgid=$!
deadline=$((SECONDS + wait_s))
until grep -qx 'Sabrel: Available to Chat' "$log" 2>/dev/null; do
  if ! kill -0 "$pgid" 2>/dev/null; then
    fail 'run command start' "scripts/run.sh ended before Sabrel was available to chat"
  fi
  if [ "$SECONDS" -ge "$deadline" ]; then
    fail 'run command start' "Sabrel was not available to chat within $wait_s seconds"
  fi
  sleep 0.2
done
server_pid=$(pgrep -g "$pgid" -x netserver || true)
sabrel_pid=$(pgrep -g "$pgid" -x Sabrel || true)
if [ -z "$server_pid" ] || [ -z "$sabrel_pid" ]; then
  fail 'run command start' "netserver (${server_pid:-none}) and Sabrel (${sabrel_pid:-none}) are not both running"
fi

kill -INT -- "-$pgid"
deadline=$((SECONDS + end_wait_s))
while kill -0 "$pgid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
if kill -0 "$pgid" 2>/dev/null; then
  fail 'run command Ctrl-C' "scripts/run.sh still runs $end_wait_s seconds after SIGINT"
fi
status=0
wait "$pgid" || status=$?
left=$(pgrep -g "$pgid" -l || true)
if [ "$status" -ne 0 ]; then fail 'run command Ctrl-C' "scripts/run.sh exited $status"; fi
if [ -n "$left" ]; then fail 'run command Ctrl-C' "still running after scripts/run.sh ended: $left"; fi
echo "== run command: Sabrel was available to chat; Ctrl-C ended netserver ($server_pid), Sabrel ($sabrel_pid) and the script (exit 0)"
