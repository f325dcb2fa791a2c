#!/usr/bin/env bash
# Installs the dependencies, builds an optimised tree and runs the main job: the local
# private-network server on 127.0.0.1 (data kept under the build tree, with a demo
# account) and the tray program Sabrel logged on to it, printing its progress, until
# Ctrl-C ends both. With RUN_BENCHMARKS=1 (scripts/bench.sh) the benchmark suite runs
# against the server instead; the server is stopped at the end. With RUN_BUILD_ONLY=1
# (CI's check of this command, scripts/check-run.sh) it ends after the build.
# DEMO_USER and DEMO_PASSWORD name the demo account (default demo / demo); the password
# reaches the server through its environment, not its command line.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/release}

# One run per build tree: a second one would find the ports busy and cut the running
# server's log, so it stops here, before it builds or touches any file of the run. The
# lock goes with the last process that holds it (this script, the server, Sabrel).
mkdir -p "$build"
run_lock="$build/run.lock"
exec 9>>"$run_lock"
if ! flock -n 9; then
  echo "A run is active in $build (pid $(head -n1 "$run_lock" 2>/dev/null || echo unknown)): it keeps its" \
    "server, logs and data; end it with Ctrl-C (or stop that process) before starting another." >&2
  exit 1
fi
echo $$ >"$run_lock"

bash scripts/setup.sh
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOOLKIT_TESTS=OFF "${launcher[@]}"
cmake --build "$build"
if [ "${RUN_BUILD_ONLY:-0}" = 1 ]; then exit 0; fi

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
# A benchmark that reports an error (it exits 0 all the same) fails the suite, after the rest ran.
if [ "${RUN_BENCHMARKS:-0}" = 1 ]; then
  failed=()
  for b in "$build"/bench/*_bench; do
    [ -x "$b" ] || continue
    name=$(basename "$b")
    echo "== $name"
    status=0
    "$b" --benchmark_min_time=0.2 2>&1 | tee "$build/$name.log" || status=$?
    if [ "$status" -ne 0 ] || grep -q 'ERROR OCCURRED' "$build/$name.log"; then failed+=("$name"); fi
  done
  if [ "${#failed[@]}" -gt 0 ]; then
    echo "Benchmarks that failed: ${failed[*]} (their output: $build/<name>.log)" >&2
    exit 1
  fi
  exit 0
fi

# ---- the tray program ----
# Its settings, key file, autostart entry and lock live under the build tree, apart
# from the user's own; its account is registered at the first run and kept.
sabrel_home="$build/sabrel-home"
sabrel_log="$build/sabrel.log"
mkdir -p "$sabrel_home/data/messaging-toolkit" "$sabrel_home/config" "$sabrel_home/runtime"
chmod 700 "$sabrel_home/runtime"
cp "$server_data/net.dll" "$build/tray/net.dll"  # the server's key beside the program
sabrel_settings="$sabrel_home/data/messaging-toolkit/HKEY_LOCAL_MACHINE.reg"
if [ ! -f "$sabrel_settings" ]; then
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanto\\v1]\r\n"IP"="127.0.0.1"\r\n"Network"="0"\r\n"TimeAway"="10"\r\n' \
    >"$sabrel_settings"
fi
# Sabrel's first start registers its account; every later logon first checks that the
# machine is online, as the kernel reports an interface other than loopback up and running
# (up, with an operational state of up or unknown), and fails with "Network Error" without
# one. Asked over netlink (ip, from setup.sh), which answers for this network namespace.
interface_up() {
  ip -o link show up 2>/dev/null | awk '
    { flags = $3; state = "" }
    { for (i = 4; i < NF; i++) if ($i == "state") state = $(i + 1) }
    flags !~ /[<,]LOOPBACK[,>]/ && (state == "UP" || state == "UNKNOWN") { found = 1 }
    END { exit !found }'
}
if ! interface_up; then
  echo "== No network interface besides loopback is up here: Sabrel registers its account at the" \
    "first start, but every later logon first checks that the machine is online and fails every few" \
    "seconds, its log saying \"Sabrel: connection attempt failed: Network Error\". In a network namespace" \
    "with loopback only, bring up a pair of virtual interfaces first:" \
    "ip link add veth0 type veth peer name veth1 && ip link set veth0 up && ip link set veth1 up"
fi
platform=${QT_QPA_PLATFORM:-}
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then platform=offscreen; fi
echo "== Sabrel (log: $sabrel_log); Ctrl-C ends it and the server"
XDG_DATA_HOME="$sabrel_home/data" XDG_CONFIG_HOME="$sabrel_home/config" XDG_RUNTIME_DIR="$sabrel_home/runtime" \
  QT_QPA_PLATFORM="$platform" "$build/tray/Sabrel" 2>"$sabrel_log" &
sabrel_pid=$!
trap 'kill -INT "$sabrel_pid" 2>/dev/null || true' INT TERM
wait "$sabrel_pid" || true
wait "$sabrel_pid" 2>/dev/null || true
