#!/usr/bin/env bash
# Builds the parsers' fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz, apart from the g++ build, and runs each.
#
#   scripts/fuzz.sh [--seconds N] [--jobs N] [target...]
#
# Each target starts from its seeds in fuzz/corpus/<target> and keeps what it finds in
# build/fuzz/corpus/<target>; a crash is written to build/fuzz/artifacts/<target>/ and
# fails the run. Without targets, all of them run. The summary gives the runs each
# target reached. Defaults: 300 seconds each, two at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=300
jobs=2
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -h|--help) sed -n 2,10p "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
build=${FUZZ_BUILD_DIR:-build/fuzz}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
# Only the programs that run (not the seed writer).
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

run_one() {
  local t=$1 corpus="$build/corpus/$1" artifacts="$build/artifacts/$1" max_len=()
  mkdir -p "$corpus" "$artifacts"
  # Inputs large enough to reach what the parser bounds, where libFuzzer's default
  # (4 KB, or the largest seed) stops short: the settings store's key depth and value
  # counts; the server's records at their per-user counts (500 stored messages).
  case $t in
    reg_file) max_len=(-max_len=65536) ;;
    server_records) max_len=(-max_len=262144) ;;
  esac
  # Seeds first, then what earlier runs found; the seed folder is only read.
  "$build/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=60 -print_final_stats=1 "${max_len[@]}" \
    -artifact_prefix="$artifacts/" "$corpus" "fuzz/corpus/$t" >"$build/fuzz_$t.log" 2>&1
}

# A small quarantine keeps each fuzzer near 100 MB instead of 500.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16:malloc_context_size=10}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export -f run_one
export build seconds
status=0
rm -f "$build/failed"
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {} || echo {} >>"$build/failed"' || true
printf '%-22s %12s %8s\n' target runs seconds
for t in "${targets[@]}"; do
  log="$build/fuzz_$t.log"
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  took=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' || true)
  if grep -q -E 'ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$log"; then
    printf '%-22s %12s %8s  FAILED: see %s and %s\n' "$t" "${runs:--}" "${took:--}" "$log" "$build/artifacts/$t/"
    status=1
  else
    printf '%-22s %12s %8s\n' "$t" "${runs:--}" "${took:--}"
  fi
done
if [ -f "$build/failed" ]; then
  status=1
  rm -f "$build/failed"
fi
exit $status
