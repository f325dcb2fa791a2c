#!/usr/bin/env bash
# Installs the built toolkit into a temporary prefix and checks it as another project
# and a user see it: the installed layout, sonames and run paths; two programs built out
# of tree against the installed package (one logs on to the installed server program,
# one loads the tray program's plug-in library as a host does); the installed tray
# program registering its account.
# consumer_test.sh BUILD_DIR SOURCE_DIR ADDRESS [CXX_FLAGS]
set -euo pipefail

# The session logs on only while a network interface other than loopback is up and
# running, which a namespace with loopback alone (the README's set-up for two copies of
# the suite) lacks. So the test runs in a network namespace of its own with a veth pair
# as that interface, and changes nothing in the caller's.
if [ -z "${CONSUMER_TEST_NAMESPACE:-}" ]; then
  export CONSUMER_TEST_NAMESPACE=1
  if unshare -rn true 2>/dev/null; then exec unshare -rn bash "$0" "$@"; fi
  if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then exec unshare -n bash "$0" "$@"; fi
  echo "skipped: cannot make a network namespace of its own: $(unshare -rn true 2>&1 || true)"
  exit 77
fi
ip link set lo up
if ! veth_error=$(ip link add toolkit0 type veth peer name toolkit1 2>&1); then
  echo "skipped: no veth pair in the test's network namespace, so no interface besides loopback: $veth_error"
  exit 77
fi
ip link set toolkit0 up
ip link set toolkit1 up

build=$1 source=$2 address=$3 flags=${4:-}
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log"; exit 1; }

# ---- the installed layout ----
libdir=$(cd "$prefix" && find lib* -maxdepth 2 -type d -name messaging-toolkit | head -1)
[ -n "$libdir" ] || fail "no messaging-toolkit library folder under $prefix"
[ -f "$prefix/${libdir%/messaging-toolkit}/cmake/MessagingToolkit/MessagingToolkitConfig.cmake" ] || fail "no package config"
version=$(sed -n 's/^set(PACKAGE_VERSION "\([0-9.]*\)").*/\1/p' \
  "$prefix/${libdir%/messaging-toolkit}/cmake/MessagingToolkit/MessagingToolkitConfigVersion.cmake")
soversion=$(echo "$version" | cut -d. -f1-2)
[ "${version%%.*}" = 0 ] || soversion=${version%%.*}
for name in Platform Pelorin KelmoraCodecs Kelmora Brumel Xferhub Plugwell Gateways; do
  file=$prefix/$libdir/lib$name.so.$version
  [ -f "$file" ] || fail "lib$name.so.$version not installed in $libdir"
  readelf -d "$file" | grep -q "SONAME.*\[lib$name\.so\.$soversion\]" || fail "lib$name: soname is not lib$name.so.$soversion"
  [ -L "$prefix/$libdir/lib$name.so.$soversion" ] && [ -L "$prefix/$libdir/lib$name.so" ] || fail "lib$name: links missing"
  [ ! -e "$prefix/${libdir%/messaging-toolkit}/lib$name.so" ] || fail "lib$name.so lies among other packages' libraries"
done
program_dir=$prefix/$libdir/Sabrel
for file in Sabrel Sabrel.lng 101.ico 102.ico 103.ico libSabrelPlugin.so; do
  [ -f "$program_dir/$file" ] || fail "$file missing in $program_dir"
done
[ "$(readlink -f "$prefix/bin/Sabrel")" = "$(readlink -f "$program_dir/Sabrel")" ] || fail "bin/Sabrel is not the program"
[ -x "$prefix/bin/netserver" ] || fail "bin/netserver missing"
# Every installed program and library finds the toolkit's libraries relative to itself.
build_real=$(cd "$build" && pwd -P)
while IFS= read -r file; do
  runpath=$(readelf -d "$file" 2>/dev/null | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
  case "$runpath" in
    *"$build"* | *"$build_real"*) fail "$file: run path into the build tree: $runpath" ;;
  esac
  case "$file" in
    */Sabrel | */libSabrelPlugin.so | */bin/netserver | */lib*.so.*)
      [[ "$runpath" == '$ORIGIN'* ]] || fail "$file: run path $runpath is not relative to the file" ;;
  esac
done < <(find "$prefix" -type f \( -name '*.so*' -o -perm -u+x \))

# ---- programs of another project, and the README's first program ----
sed -n '/^```cpp$/,/^```$/p' "$source/README.md" | sed '1d;$d' > "$work/readme_program.cpp"
[ -s "$work/readme_program.cpp" ] || fail "no program in README.md"
cmake -S "$source/tests/package/consumer" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_PREFIX_PATH="$prefix" -DREADME_PROGRAM="$work/readme_program.cpp" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" > "$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" > "$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

# The plug-in, loaded from its installed file; the host lays down no language file.
"$work/build/plugin_host" || fail "plugin_host"

# ---- the installed server, a program logged on to it, the installed tray program ----
mkdir -p "$work/data" "$work/keys"
"$prefix/bin/netserver" --address "$address" --data "$work/data" --key-folder "$work/keys" \
  --user consumer:secret --user friend:other --contact consumer:friend \
  --server-message 'consumer:Welcome|Hello from the server' > "$work/server.log" 2>&1 &
pids+=($!)
wait_for() {  # wait_for FILE PATTERN PID
  for _ in $(seq 600); do
    grep -q "$2" "$1" && return 0
    kill -0 "$3" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "$2" "$1"
}
wait_for "$work/server.log" '^ready ' "${pids[0]}" || { cat "$work/server.log"; fail "server did not start"; }

"$work/build/consumer" "$address" "$work/keys" consumer secret > "$work/consumer.log" 2>&1 \
  || { cat "$work/consumer.log"; fail "consumer"; }
cat "$work/consumer.log"
for line in "Connected as consumer" "Server message: Welcome: Hello from the server" "Contact: friend" \
            "Contact list complete: 1 contact(s)" "Logged off"; do
  grep -qxF "$line" "$work/consumer.log" || fail "consumer did not print \"$line\""
done

# The tray program as installed: its key file in its program folder, its settings and
# lock under a home of its own; it registers its account and becomes available.
cp "$work/keys/net.dll" "$program_dir/net.dll"
home=$work/sabrel-home
mkdir -p "$home/data/messaging-toolkit" "$home/config" "$home/runtime"
chmod 700 "$home/runtime"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanto\\v1]\r\n"IP"="%s"\r\n"Network"="0"\r\n' \
  "$address" > "$home/data/messaging-toolkit/HKEY_LOCAL_MACHINE.reg"
XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime "$prefix/bin/Sabrel" > "$work/sabrel.log" 2>&1 &
pids+=($!)
wait_for "$work/sabrel.log" '^Sabrel: account registered: ' "${pids[1]}" \
  || { cat "$work/sabrel.log"; fail "the installed Sabrel did not register its account"; }
echo "installed Sabrel: $(grep '^Sabrel: account registered: ' "$work/sabrel.log")"
