#!/usr/bin/env bash
# Installs the dependencies, builds an optimised tree and runs the main job: the local
# private-network server on 127.0.0.1 (data kept under the build tree, with a demo
# account) while the benchmark suite runs; the server is stopped at the end.
# DEMO_USER and DEMO_PASSWORD name the demo account (default demo / demo); the password
# reaches the server through its environment, not its command line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BUILD_DIR:-build/release}
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOOLKIT_TESTS=OFF "${launcher[@]}"
cmake --build "$build"

# ---- the local server ----
server_data="$build/netserver-data"
server_log="$build/netserver.log"
ready_wait_s=30
mkdir -p "$server_data"
# The server reads its standard input: "quit" ends it cleanly.
control=$(mktemp -u)
mkfifo "$control"
exec 3<>"$control"
rm -f "$control"
NETSERVER_DEMO_PASSWORD="${DEMO_PASSWORD:-demo}" "$build/server/netserver" --address 127.0.0.1 --data "$server_data" \
  --user-env "${DEMO_USER:-demo}:NETSERVER_DEMO_PASSWORD" --setting '*:FUNC=0x1C1' \
  --relay-port 9212 --web-relay-port 9220 \
  --exit-on-stdin-close <&3 >"$server_log" 2>&1 &
server_pid=$!

stop_server() {
  if kill -0 "$server_pid" 2>/dev/null; then
    echo quit >&3 || true
    wait "$server_pid" || true
  fi
  exec 3>&-
}
trap stop_server EXIT

for _ in $(seq $((ready_wait_s * 10))); do
  grep -q '^ready ' "$server_log" && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^ready ' "$server_log"; then
  echo "netserver did not start:" >&2
  cat "$server_log" >&2
  exit 1
fi
echo "== netserver: $(grep '^ready ' "$server_log") (log: $server_log)"

# ---- the benchmark suite ----
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
