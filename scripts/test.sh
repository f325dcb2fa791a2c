#!/usr/bin/env bash
# Installs the dependencies, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Any sanitizer report fails the run.
# It also checks the README's run command (scripts/check-run.sh): its Release tree with
# every benchmark, then the server and Sabrel until Ctrl-C. A failure names its step.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

step() {
  local name=$1
  shift
  if ! "$@"; then
    echo "CI step '$name' failed" >&2
    exit 1
  fi
}

step setup bash scripts/setup.sh

# The run command's tree builds beside all that follows, at idle priority: it takes the
# CPU the sanitized build leaves and most of what the tests leave (they wait on timers
# and sockets much of the time), where one after the other would add its whole build.
# Its failure ends the run at the next step's end.
mkdir -p build
run_build_log="$root/build/check-run-build.log"
setsid chrt --idle 0 bash scripts/check-run.sh build >"$run_build_log" 2>&1 &
run_build=$!
run_build_status=
trap 'kill -- "-$run_build" 2>/dev/null || true' EXIT
run_build_done() {
  if [ -z "$run_build_status" ]; then
    run_build_status=0
    wait "$run_build" || run_build_status=$?
  fi
  if [ "$run_build_status" -ne 0 ]; then
    tail -n 40 "$run_build_log" >&2
    exit 1
  fi
}
run_build_check() {
  if ! kill -0 "$run_build" 2>/dev/null; then run_build_done; fi
}

build=${BUILD_DIR:-build/test}
# No test runs a benchmark: scripts/bench.sh builds them in their own Release tree.
step 'test configure' cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLKIT_SANITIZE=ON -DTOOLKIT_BENCH=OFF
run_build_check
step 'test build' cmake --build "$build"
run_build_check
# A short clang run of every parser's fuzz target, in its own build (build/fuzz):
# FUZZ_SECONDS each (default 5); scripts/fuzz.sh runs them for longer.
step fuzz bash scripts/fuzz.sh --seconds "${FUZZ_SECONDS:-5}"
run_build_check
cd "$root/$build"
step tests ctest --output-on-failure -j "$(nproc)" "$@"
run_build_check
# The programs that assert spans of the clock, once more with simulated pauses (see the
# README): a span measured from a moment later than the code's own start fails there.
step 'tests with pauses' env TOOLKIT_TEST_PAUSES=1 ctest --output-on-failure -j "$(nproc)" -L spans "$@"
cd "$root"
# The run itself, once its build is done and no test holds a port.
run_build_done
bash scripts/check-run.sh start
