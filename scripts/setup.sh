#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need,
# only those that are missing, so a second run costs a second or two.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang-16 lld-16 libclang-rt-16-dev pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6serialport6
  libqt6xml6 libzip-dev zip unzip
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev  # the reference of the engine tests and the engine-vs-SQLite benchmark
  xvfb xauth fonts-dejavu-core xfonts-base
  fonts-liberation2  # the stand-ins of the Windows faces the windows were laid out in
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
