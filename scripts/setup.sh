#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages (Debian 12, as root).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config g++
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  libssl-dev openssl
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  curl iproute2 procps
  libstrophe-dev prosody
  clang libclang-rt-14-dev
  microsocks tinyproxy
  xvfb trayer xdotool xclip
  busybox zlib1g-dev
  libsqlite3-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
