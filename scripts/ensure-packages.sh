#!/usr/bin/env bash
# Installs the Debian packages Tapirex builds and tests with, when any is missing.
# Uses apt-get directly as root, through sudo otherwise.
set -euo pipefail

# What ./run and ./test need (sox makes the tests' copies of fixtures in other formats;
# dpkg-dev, appstream and desktop-file-utils build and check the Debian package).
# Making new fixture recordings also takes mame-tools,
# and fuzzing takes clang with libclang-rt-14-dev (see HACKING.md and fuzz/README.md).
# One package a line, sorted, so that additions merge cleanly.
packages=(
  appstream
  clang-format
  cmake
  desktop-file-utils
  dpkg-dev
  fonts-dejavu-core
  g++
  libbenchmark-dev
  libcli11-dev
  libgmock-dev
  libgtest-dev
  libsndfile1-dev
  libsox-fmt-all
  libz80ex-dev
  ninja-build
  nlohmann-json3-dev
  pkg-config
  qt6-base-dev
  sox
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
