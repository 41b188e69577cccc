#!/usr/bin/env bash
# Builds the C libraries the web module links, for WebAssembly, from Debian's source
# packages of the versions this machine runs natively, into PREFIX (default
# build-web-deps): libsndfile without its FLAC, Ogg, Opus and MP3 codecs, and z80ex's
# disassembler. A library whose prefix holds its version already is left as it is, so CI and
# repeated builds pay for each once.
#
# When the configured APT sources carry no deb-src lines, each source package is fetched by
# `apt-get source` through a private sources list naming the same Debian mirror
# (TAPIREX_DEBIAN_MIRROR, default http://deb.debian.org/debian), checked by apt against
# Debian's archive keyring as usual; the system's APT configuration is not touched.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
prefix=${1:-$root/build-web-deps}
mirror=${TAPIREX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The version of the source package behind binary package $1, as installed or as APT offers.
source_version() {
  local version
  version=$(dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true)
  [ -n "$version" ] || version=$(apt-cache show "$1" 2>/dev/null | awk '/^Version:/ {print $2; exit}' | sed 's/+b[0-9]*$//')
  if [ -z "$version" ]; then
    echo "build-web-deps: no version of $1 known to APT" >&2
    exit 1
  fi
  echo "$version"
}

# Unpacks source package $1 at version $2 into $work/$1.
unpack_source() {
  local private=()
  if ! (cd "$work" && apt-get source --download-only "$1=$2" >/dev/null 2>&1); then
    mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
    if [ ! -f "$work/apt/sources.list" ]; then
      local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
      {
        echo "deb-src [signed-by=$keyring] $mirror bookworm main"
        echo "deb-src [signed-by=$keyring] $mirror bookworm-updates main"
        echo "deb-src [signed-by=$keyring] ${mirror%/debian}/debian-security bookworm-security main"
      } >"$work/apt/sources.list"
    fi
    private=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
             -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o APT::Sandbox::User=root)
    [ -f "$work/apt/updated" ] || { apt-get "${private[@]}" update -qq && touch "$work/apt/updated"; }
    (cd "$work" && apt-get "${private[@]}" source --download-only "$1=$2" >/dev/null)
  fi
  # apt checked the files against the signed index; the .dsc's own signature adds nothing.
  (cd "$work" && dpkg-source --no-check -x "$1"_*.dsc "$1" >/dev/null)
}

# True when prefix $1 holds library $2 built from version $3.
current() {
  [ -f "$1/lib/$2" ] && [ "$(cat "$1/debian-version" 2>/dev/null)" = "$3" ]
}

version=$(source_version libsndfile1-dev)
if ! current "$prefix/sndfile" libsndfile.a "$version"; then
  echo "== libsndfile $version for WebAssembly, from Debian's source package"
  unpack_source libsndfile "$version"
  emcmake cmake -S "$work/libsndfile" -B "$work/sndfile-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix/sndfile" -DBUILD_SHARED_LIBS=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF \
    -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_PKGCONFIG_MODULE=OFF \
    -DINSTALL_MANPAGES=OFF >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
  cmake --build "$work/sndfile-build"
  rm -rf "$prefix/sndfile"
  cmake --install "$work/sndfile-build" >/dev/null
  echo "$version" >"$prefix/sndfile/debian-version"
fi

# Only the disassembler, one C file: the emulator is not needed.
version=$(source_version libz80ex-dev)
if ! current "$prefix/z80ex" libz80ex_dasm.a "$version"; then
  echo "== z80ex $version's disassembler for WebAssembly, from Debian's source package"
  unpack_source z80ex "$version"
  rm -rf "$prefix/z80ex"
  mkdir -p "$prefix/z80ex/lib" "$prefix/z80ex/include/z80ex"
  (cd "$work/z80ex" && emcc -O2 -Iinclude -c z80ex_dasm.c -o "$work/z80ex_dasm.o")
  emar rcs "$prefix/z80ex/lib/libz80ex_dasm.a" "$work/z80ex_dasm.o"
  cp "$work/z80ex/include/"*.h "$prefix/z80ex/include/z80ex/"
  echo "$version" >"$prefix/z80ex/debian-version"
fi
