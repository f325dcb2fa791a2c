#!/usr/bin/env bash
# Installs the dependencies, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh
build=${BUILD_DIR:-build/test}
# No test runs a benchmark: scripts/bench.sh builds them in their own Release tree.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOOLKIT_SANITIZE=ON -DTOOLKIT_BENCH=OFF
cmake --build "$build"
# A short clang run of every parser's fuzz target, in its own build (build/fuzz):
# FUZZ_SECONDS each (default 5); scripts/fuzz.sh runs them for longer.
bash scripts/fuzz.sh --seconds "${FUZZ_SECONDS:-5}"
cd "$root/$build"
ctest --output-on-failure -j "$(nproc)" "$@"
# The programs that assert spans of the clock, once more with simulated pauses (see the
# README): a span measured from a moment later than the code's own start fails there.
TOOLKIT_TEST_PAUSES=1 ctest --output-on-failure -j "$(nproc)" -L spans "$@"
