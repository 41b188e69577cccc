#!/usr/bin/env bash
# Installs the build into a scratch root, either straight (`install`: a DESTDIR install) or
# through the Debian package (`deb`: cpack, then dpkg-deb -x), and checks that exactly the
# expected files arrive, that the menu entry and metainfo validate, and that the installed
# command-line program runs.
#
#   package_test.sh install|deb BUILD_DIR SOURCE_DIR WITH_WINDOW VERSION
set -euo pipefail
mode=$1 build=$2 source=$3 with_window=$4 version=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
fail() { echo "FAIL: $*" >&2; exit 1; }

case $mode in
  install)
    DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
    ;;
  deb)
    (cd "$build" && cpack -G DEB -B "$scratch/out" >/dev/null) || fail "cpack could not make the package"
    deb=$(ls "$scratch"/out/tapirex_"$version"_*.deb 2>/dev/null | head -n 1)
    [ -n "$deb" ] || fail "no tapirex_${version}_*.deb in $(ls "$scratch/out")"
    info=$(dpkg-deb -f "$deb" Package Version Depends)
    grep -qx "Package: tapirex" <<<"$info" || fail "package name: $info"
    grep -qx "Version: $version" <<<"$info" || fail "package version: $info"
    grep -q "libsndfile1" <<<"$info" || fail "the package does not depend on libsndfile: $info"
    dpkg-deb -x "$deb" "$root"
    ;;
  *) fail "unknown mode $mode" ;;
esac

id=org.tapirex.Tapirex
expected=(
  usr/bin/tapirex-cli
  usr/share/doc/tapirex/CHANGELOG.md
  usr/share/doc/tapirex/README.md
  usr/share/doc/tapirex/copyright
  usr/share/man/man1/tapirex-cli.1.gz
)
if [ "$with_window" = ON ]; then
  expected+=(
    usr/bin/tapirex
    usr/share/applications/$id.desktop
    usr/share/metainfo/$id.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/$id.svg
    usr/share/man/man1/tapirex.1.gz
  )
  for size in 16 22 24 32 48 64 128 256; do expected+=(usr/share/icons/hicolor/${size}x${size}/apps/$id.png); done
fi
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$actual" = "$wanted" ] || fail "installed files differ from the expected ones:
$(diff <(echo "$wanted") <(echo "$actual") || true)"

for program in usr/bin/tapirex-cli usr/bin/tapirex; do
  [ -e "$root/$program" ] || continue
  [ -x "$root/$program" ] || fail "$program is not executable"
done
for page in "$root"/usr/share/man/man1/*.gz; do gzip -t "$page" || fail "$page is not gzip"; done
[ "$("$root/usr/bin/tapirex-cli" --version)" = "tapirex-cli $version" ] ||
  fail "installed tapirex-cli --version: $("$root/usr/bin/tapirex-cli" --version)"

# The version is written in several places; all must be the project's.
grep -q "^## $version" "$source/CHANGELOG.md" || fail "CHANGELOG.md has no section for $version"
for page in "$source"/packaging/man/*.1; do
  grep -q "\"Tapirex $version\"" "$page" || fail "$page does not name version $version"
done
if [ "$with_window" = ON ]; then
  metainfo=$root/usr/share/metainfo/$id.metainfo.xml
  newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d'"' -f2)
  [ "$newest" = "$version" ] || fail "the newest release in the metainfo is $newest, not $version"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "the desktop entry does not validate"
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >/dev/null || fail "the metainfo does not validate:
$(appstreamcli validate --no-net "$metainfo")"
  fi
fi
echo "$mode: ${#expected[@]} files in place"
