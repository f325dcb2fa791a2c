#!/usr/bin/env bash
# Builds as scripts/run.sh does and runs the benchmark suite against the local server.
exec env RUN_BENCHMARKS=1 bash "$(dirname "$0")/run.sh" "$@"
