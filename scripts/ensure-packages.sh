#!/usr/bin/env bash
# Installs the Debian packages Tapirex builds and tests with, when any is missing.
# Uses apt-get directly as root, through sudo otherwise.
set -euo pipefail

# What ./run and ./test need (sox makes the tests' copies of fixtures in other formats;
# dpkg-dev, appstream, desktop-file-utils, lintian, mandoc and devscripts, for its
# hardening-check, build and check the Debian packages).
# Making new fixture recordings also takes mame-tools,
# and fuzzing takes clang with libclang-rt-14-dev (see HACKING.md and fuzz/README.md).
# emscripten, nodejs and chromium build and test the web page (its npm packages, pinned in
# tests/web/package-lock.json, come after the Debian ones).
# One package a line, sorted, so that additions merge cleanly.
packages=(
  appstream
  chromium
  clang-format
  cmake
  desktop-file-utils
  devscripts
  dpkg-dev
  emscripten
  fonts-dejavu-core
  g++
  libbenchmark-dev
  libcli11-dev
  libgmock-dev
  libgtest-dev
  libsndfile1-dev
  libsox-fmt-all
  libz80ex-dev
  lintian
  mandoc
  ninja-build
  nodejs
  nlohmann-json3-dev
  pkg-config
  qt6-base-dev
  qt6-multimedia-dev
  sox
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

# The web tests' npm packages, from the lockfile, when it changed since they were installed.
install_npm_packages() {
  local folder=tests/web
  cd "$(dirname "$0")/.."
  if [ ! -f $folder/node_modules/.package-lock.json ] ||
     [ $folder/package-lock.json -nt $folder/node_modules/.package-lock.json ]; then
    (cd $folder && npm ci --no-audit --no-fund --loglevel=error)
  fi
}
if [ ${#missing[@]} -eq 0 ]; then
  install_npm_packages
  exit 0
fi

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
install_npm_packages
