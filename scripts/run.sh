#!/usr/bin/env bash
# Installs the dependencies, builds an optimised tree and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOOLKIT_TESTS=OFF
cmake --build "$build"
# Until the session and the local server exist, the main job is the benchmark suite.
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
