#!/usr/bin/env bash
# Builds libsndfile for WebAssembly from Debian's source package (the version this machine
# runs natively), without its FLAC, Ogg, Opus and MP3 codecs, into PREFIX (default
# build-web-deps/sndfile). A prefix that holds this version already is left as it is, so
# CI and repeated builds pay for it once.
#
# When the configured APT sources carry no deb-src lines, the source package is fetched by
# `apt-get source` through a private sources list naming the same Debian mirror
# (TAPIREX_DEBIAN_MIRROR, default http://deb.debian.org/debian), checked by apt against
# Debian's archive keyring as usual; the system's APT configuration is not touched.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
prefix=${1:-$root/build-web-deps/sndfile}
mirror=${TAPIREX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
version=$(dpkg-query -W -f='${Version}' libsndfile1-dev 2>/dev/null || true)
[ -n "$version" ] || version=$(apt-cache policy libsndfile1-dev | awk '/Candidate:/ {print $2}')
if [ -z "$version" ] || [ "$version" = "(none)" ]; then
  echo "build-web-sndfile: no libsndfile1-dev version known to APT" >&2
  exit 1
fi
if [ -f "$prefix/lib/libsndfile.a" ] && [ "$(cat "$prefix/debian-version" 2>/dev/null)" = "$version" ]; then
  exit 0
fi
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "== libsndfile $version for WebAssembly, from Debian's source package"
if ! apt-get source --download-only "libsndfile=$version" >/dev/null 2>&1; then
  mkdir -p apt/lists/partial apt/cache/archives/partial
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  {
    echo "deb-src [signed-by=$keyring] $mirror bookworm main"
    echo "deb-src [signed-by=$keyring] $mirror bookworm-updates main"
    echo "deb-src [signed-by=$keyring] ${mirror%/debian}/debian-security bookworm-security main"
  } >apt/sources.list
  private=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
           -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
           -o APT::Sandbox::User=root)
  apt-get "${private[@]}" update -qq
  apt-get "${private[@]}" source --download-only "libsndfile=$version" >/dev/null
fi
dpkg-source --no-check -x libsndfile_*.dsc source >/dev/null

emcmake cmake -S source -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_PROGRAMS=OFF \
  -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF \
  -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_PKGCONFIG_MODULE=OFF \
  -DINSTALL_MANPAGES=OFF >/dev/null
cmake --build build
rm -rf "$prefix"
cmake --install build >/dev/null
echo "$version" >"$prefix/debian-version"
echo "libsndfile $version installed in $prefix"
