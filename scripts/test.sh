#!/usr/bin/env bash
# Installs the dependencies, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Any sanitizer report fails the run.
# It also checks the README's run command (scripts/check-run.sh): its Release tree with
# every benchmark, then the server and Sabrel until Ctrl-C. A failure names its step.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh || { echo "CI step 'setup' failed" >&2; exit 1; }

# The run command's tree builds beside all that follows, at idle priority: it takes the
# CPU the sanitized build leaves and most of what the tests leave (they wait on timers
# and sockets much of the time), where one after the other would add its whole build.
mkdir -p build
run_build_log="$root/build/check-run-build.log"
# A session of its own is a scheduling group of its own where the kernel groups by
# session: that group would get an equal share beside the steps whatever the priority
# inside it, so it takes the group's lowest weight first (from within: the new session).
setsid bash -c 'echo 19 >/proc/self/autogroup 2>/dev/null; exec chrt --idle 0 bash scripts/check-run.sh build' \
  >"$run_build_log" 2>&1 &
run_build=$!
run_build_status=
step_group=
trap 'for g in $run_build $step_group; do kill -- "-$g" 2>/dev/null || true; done' EXIT

# Waits for the run command's build (now with "wait"); ends the run if it failed.
run_build_check() {
  if [ -z "$run_build_status" ] && { [ "${1:-}" = wait ] || ! kill -0 "$run_build" 2>/dev/null; }; then
    run_build_status=0
    wait "$run_build" || run_build_status=$?
  fi
  if [ "${run_build_status:-0}" -ne 0 ]; then
    if [ -n "$step_group" ]; then
      kill -- "-$step_group" 2>/dev/null || true
      wait "$step_group" 2>/dev/null || true
    fi
    tail -n 40 "$run_build_log" >&2
    exit 1
  fi
}

# Runs one step in a process group of its own, which ends at once if the run command's
# build fails meanwhile; a failure names the step.
step() {
  local name=$1 status=0
  shift
  setsid "$@" &
  step_group=$!
  while kill -0 "$step_group" 2>/dev/null; do
    run_build_check
    sleep 1
  done
  wait "$step_group" || status=$?
  step_group=
  if [ "$status" -ne 0 ]; then
    echo "CI step '$name' failed" >&2
    exit 1
  fi
}

build=${BUILD_DIR:-build/test}
# No test runs a benchmark: scripts/bench.sh builds them in their own Release tree.
step 'test configure' cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLKIT_SANITIZE=ON -DTOOLKIT_BENCH=OFF
step 'test build' cmake --build "$build"
# A short clang run of every parser's fuzz target, in its own build (build/fuzz):
# FUZZ_SECONDS each (default 5); scripts/fuzz.sh runs them for longer.
step fuzz bash scripts/fuzz.sh --seconds "${FUZZ_SECONDS:-5}"
cd "$root/$build"
step tests ctest --output-on-failure -j "$(nproc)" "$@"
# The programs that assert spans of the clock, once more with simulated pauses (see the
# README): a span measured from a moment later than the code's own start fails there.
step 'tests with pauses' env TOOLKIT_TEST_PAUSES=1 ctest --output-on-failure -j "$(nproc)" -L spans "$@"
cd "$root"
# The run itself, once its build is done and no test holds a port.
run_build_check wait
bash scripts/check-run.sh start
