#!/usr/bin/env bash
# Installs the dependencies, checks the README's run command (scripts/check-run.sh: its
# Release tree with every benchmark, then the server and Sabrel until Ctrl-C), builds
# everything with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
# Any sanitizer report fails the run. A failure names its step.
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
# First, as it is the cheaper build: a tree the tests do not build is what the README's
# first command runs.
bash scripts/check-run.sh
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
