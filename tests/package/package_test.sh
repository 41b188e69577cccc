#!/usr/bin/env bash
# Installs the build into a scratch root, either straight (`install`: a DESTDIR install) or
# through the Debian packages (`deb`: cpack, then dpkg-deb -x), and checks that exactly the
# expected files arrive, that the menu entry, metainfo and manual pages validate, and that
# the installed command-line program runs. With STRICT=ON (an optimised build without
# sanitizers) the packages must also pass lintian and their programs hardening-check.
#
#   package_test.sh install|deb BUILD_DIR SOURCE_DIR WITH_WINDOW VERSION STRICT
set -euo pipefail
mode=$1 build=$2 source=$3 with_window=$4 version=$5 strict=${6:-OFF}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
fail() { echo "FAIL: $*" >&2; exit 1; }

packages=(tapirex-cli)
[ "$with_window" = ON ] && packages+=(tapirex)

case $mode in
  install)
    DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
    ;;
  deb)
    (cd "$build" && cpack -G DEB -B "$scratch/out" >/dev/null) || fail "cpack could not make the packages"
    for package in "${packages[@]}"; do
      deb=$(ls "$scratch"/out/"$package"_"$version"_*.deb 2>/dev/null | head -n 1)
      [ -n "$deb" ] || fail "no ${package}_${version}_*.deb in $(ls "$scratch/out")"
      info=$(dpkg-deb -f "$deb" Package Version Depends Maintainer)
      grep -qx "Package: $package" <<<"$info" || fail "package name: $info"
      grep -qx "Version: $version" <<<"$info" || fail "package version: $info"
      grep -q "^Maintainer: .*<.*@.*>" <<<"$info" || fail "$package: no maintainer: $info"
      ! grep -q "localhost" <<<"$info" || fail "$package: a maintainer on localhost: $info"
      case $package in
        tapirex-cli)
          grep -q "libsndfile1" <<<"$info" || fail "tapirex-cli does not depend on libsndfile: $info"
          ! grep -qi "qt" <<<"$info" || fail "tapirex-cli pulls in Qt: $info"
          ;;
        tapirex)
          grep -q "tapirex-cli (= $version)" <<<"$info" || fail "tapirex does not depend on tapirex-cli: $info"
          ;;
      esac
      dpkg-deb -x "$deb" "$root"
      if [ "$strict" = ON ] && command -v lintian >/dev/null; then
        findings=$(lintian --pedantic "$deb" 2>&1 | grep -v "^running with root privileges" || true)
        [ -z "$findings" ] || fail "lintian on $package:
$findings"
      fi
    done
    ;;
  *) fail "unknown mode $mode" ;;
esac

id=org.tapirex.tapirex
expected=(
  usr/bin/tapirex-cli
  usr/share/doc/tapirex-cli/README.md
  usr/share/doc/tapirex-cli/changelog.gz
  usr/share/doc/tapirex-cli/copyright
  usr/share/man/man1/tapirex-cli.1.gz
)
if [ "$with_window" = ON ]; then
  expected+=(
    usr/bin/tapirex
    usr/share/applications/$id.desktop
    usr/share/doc/tapirex/changelog.gz
    usr/share/doc/tapirex/copyright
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
  if [ "$strict" = ON ] && command -v hardening-check >/dev/null; then
    # Debian 12's C start files carry no control-flow marks, so no program linked there has them.
    hardening-check --nocfprotection "$root/$program" >"$scratch/hardening" ||
      fail "$program is not hardened: $(cat "$scratch/hardening")"
  fi
done
for file in "$root"/usr/share/man/man1/*.gz "$root"/usr/share/doc/*/changelog.gz; do
  gzip -t "$file" || fail "$file is not gzip"
done
[ "$("$root/usr/bin/tapirex-cli" --version)" = "tapirex-cli $version" ] ||
  fail "installed tapirex-cli --version: $("$root/usr/bin/tapirex-cli" --version)"

# The version and its date are written in several places; all must agree with the
# changelog's newest section.
newest_section=$(grep -m 1 '^## ' "$source/CHANGELOG.md")
[[ $newest_section =~ ^##\ ([0-9.]+)\ \(([0-9]{4}-[0-9]{2}-[0-9]{2})\)$ ]] ||
  fail "CHANGELOG.md's newest section is not '## VERSION (YYYY-MM-DD)': $newest_section"
[ "${BASH_REMATCH[1]}" = "$version" ] || fail "CHANGELOG.md's newest section is ${BASH_REMATCH[1]}, not $version"
date=${BASH_REMATCH[2]}
zcat "$root/usr/share/doc/tapirex-cli/changelog.gz" | head -n 1 | grep -qx "tapirex-cli ($version) unstable; urgency=medium" ||
  fail "the installed changelog does not begin with $version"
for page in "$source"/packaging/man/*.1; do
  grep -q "^\.TH [A-Z-]* 1 $date \"Tapirex $version\"" "$page" || fail "$page is not dated $date for version $version"
  if command -v mandoc >/dev/null; then
    lint=$(mandoc -Tlint "$page" 2>&1 || true)
    [ -z "$lint" ] || fail "mandoc -Tlint $page:
$lint"
  fi
done
if [ "$with_window" = ON ]; then
  metainfo=$root/usr/share/metainfo/$id.metainfo.xml
  newest=$(grep -o '<release version="[^"]*" date="[^"]*"' "$metainfo" | head -n 1)
  [ "$newest" = "<release version=\"$version\" date=\"$date\"" ] ||
    fail "the newest release in the metainfo is '$newest', not $version of $date"
  # The screenshot it names is the one shipped, at the size it gives.
  screenshot=$source/packaging/screenshots/scan.png
  size=$(od -An -tu1 -j16 -N8 "$screenshot" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 "x" $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
  grep -q "width=\"${size%x*}\" height=\"${size#*x}\">[^<]*screenshots/scan.png<" "$metainfo" ||
    fail "the metainfo's screenshot is not packaging/screenshots/scan.png at its size, $size"
  desktop=$root/usr/share/applications/$id.desktop
  # The menu entry and the metainfo name the same categories.
  categories=$(sed -n 's/^Categories=//p' "$desktop" | tr ';' '\n' | sed '/^$/d')
  [ "$categories" = "$(sed -n 's|.*<category>\(.*\)</category>.*|\1|p' "$metainfo")" ] ||
    fail "the desktop entry's categories ($categories) differ from the metainfo's"
  # Only what people record tapes to, so that the window does not claim every sound file.
  mime=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort | tr '\n' ' ')
  [ "$mime" = "audio/flac audio/vnd.wave audio/wav audio/x-flac audio/x-wav " ] ||
    fail "the desktop entry claims other types than WAV and FLAC: $mime"
  if command -v desktop-file-validate >/dev/null; then
    findings=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$findings" ] ||
      fail "the desktop entry does not validate: $findings"
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --pedantic --no-net "$metainfo" >"$scratch/appstream" ||
      fail "the metainfo does not validate: $(cat "$scratch/appstream")"
    ! grep -q "^[EWIP]:" "$scratch/appstream" || fail "the metainfo has findings: $(cat "$scratch/appstream")"
  fi
fi
echo "$mode: ${#expected[@]} files in place"
