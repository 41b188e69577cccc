#!/usr/bin/env bash
# Builds the web page's module (the `web` preset) and runs its tests in Node and headless
# Chromium against the native tapirex-cli of the default build, which must be built first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh
scripts/build-web-deps.sh
echo "== web build"
cmake --preset web >/dev/null
cmake --build --preset web
ctest --preset web
