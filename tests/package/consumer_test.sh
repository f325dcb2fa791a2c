#!/usr/bin/env bash
# Installs the built toolkit into a temporary prefix, builds the consumer program out of
# tree against the installed package, and logs it on to a local server.
# consumer_test.sh BUILD_DIR SOURCE_DIR NETSERVER ADDRESS [CXX_FLAGS]
set -euo pipefail
build=$1 source=$2 netserver=$3 address=$4 flags=${5:-}
work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
[ -f "$work/prefix/lib/cmake/MessagingToolkit/MessagingToolkitConfig.cmake" ] || { cat "$work/install.log"; exit 1; }
cmake -S "$source/tests/package/consumer" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" > "$work/configure.log" \
  || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" > "$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

# The session checks for a network connection before it logs on: a machine (or a
# network namespace) with loopback only has none.
if ! ip -o -4 addr show scope global 2>/dev/null | grep -q .; then
  echo "skipped: no network interface besides loopback, so the session would not log on"
  exit 77
fi
mkdir -p "$work/data" "$work/keys"
"$netserver" --address "$address" --data "$work/data" --key-folder "$work/keys" --user consumer:secret \
  > "$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 300); do
  grep -q '^ready ' "$work/server.log" && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q '^ready ' "$work/server.log" || { echo "server did not start"; cat "$work/server.log"; exit 1; }

"$work/build/consumer" "$address" "$work/keys" consumer secret
