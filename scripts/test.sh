#!/usr/bin/env bash
# Installs the dependencies, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Any sanitizer report fails the run.
# It also checks the README's run command (scripts/check-run.sh): its Release tree with
# every benchmark, then the server and Sabrel until Ctrl-C. A failure names its step.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh || { echo "CI step 'setup' failed" >&2; exit 1; }

# Starts a command in a process group of its own, so that it can be ended with all it
# started, but in this session: where the kernel groups tasks by session for scheduling,
# the whole command then shares one group, and a niceness inside it weighs only against
# the command's own steps, not against other programs.
in_group=(perl -e 'setpgrp(0, 0) or die "setpgrp: $!\n"; exec { $ARGV[0] } @ARGV or die "cannot run $ARGV[0]: $!\n"' --)

# The run command's tree builds beside the steps that follow, at nice 19: it takes the CPU
# the sanitized build leaves and most of what the tests leave (they wait on timers and
# sockets much of the time), where one after the other would add its whole build. Once the
# tests are done the command waits for it, and it goes on at normal priority (see
# run_build_finish): a niceness can be raised but not lowered again without privileges.
mkdir -p build
run_build_dir=${RUN_BUILD_DIR:-build/release}
run_build_log="$root/build/check-run-build.log"
nice -n 19 "${in_group[@]}" bash scripts/check-run.sh build >"$run_build_log" 2>&1 </dev/null &
run_build=$!
run_build_status=
step_group=
trap 'for g in $run_build $step_group; do kill -- "-$g" 2>/dev/null || true; done' EXIT

# Ends the run if the run command's build has failed (with "wait": once it has ended).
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
  "${in_group[@]}" "$@" </dev/null &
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

# The last "[done/all]" line ninja wrote to the run build's log after line $1.
run_build_progress() {
  tail -n "+$(($1 + 1))" "$run_build_log" | grep -o '^\[[0-9]*/[0-9]*\]' | tail -n 1 | tr -d '[]' || true
}

# The command now waits for the run command's build: if it still runs at nice 19, it is
# stopped (ninja ends its compilers and removes their unfinished outputs) and started
# again at the command's own priority, where it keeps all it has built. Its progress is
# shown every few seconds until it is done.
run_build_finish() {
  run_build_check
  if [ -n "$run_build_status" ]; then
    echo "== run command build: done beside the tests"
    return
  fi
  local progress
  progress=$(run_build_progress 0)
  echo "== waiting for the run command's build ($run_build_dir, log: $run_build_log): it ran at nice 19" \
    "beside the tests, ${progress:+at $progress steps now, }and goes on at normal priority"
  kill -TERM -- "-$run_build" 2>/dev/null || true
  wait "$run_build" 2>/dev/null || true
  local waited=0
  while pgrep -g "$run_build" >/dev/null && [ "$waited" -lt 600 ]; do sleep 0.1; waited=$((waited + 1)); done
  kill -KILL -- "-$run_build" 2>/dev/null || true
  # Its compilers are in groups of their own; they hold the tree's run lock until they end.
  if [ -e "$run_build_dir/run.lock" ]; then flock -w 60 "$run_build_dir/run.lock" true || true; fi

  local from started=$SECONDS shown=0
  from=$(wc -l <"$run_build_log")
  echo "---- started again at normal priority" >>"$run_build_log"
  "${in_group[@]}" bash scripts/check-run.sh build >>"$run_build_log" 2>&1 </dev/null &
  run_build=$!
  while kill -0 "$run_build" 2>/dev/null; do
    sleep 1
    if [ $((SECONDS - shown)) -ge 10 ]; then
      shown=$SECONDS
      progress=$(run_build_progress "$from")
      if [ -n "$progress" ]; then
        echo "== run command build: ${progress%/*} of its ${progress#*/} remaining steps done ($((SECONDS - started)) s)"
      else
        echo "== run command build: setting up and configuring ($((SECONDS - started)) s)"
      fi
    fi
  done
  run_build_check wait
  echo "== run command build: done in $((SECONDS - started)) s"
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
run_build_finish
bash scripts/check-run.sh start
