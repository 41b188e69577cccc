#!/usr/bin/env bash
# Every option a program's --help lists is described in its manual page: each command's
# options in that command's part of tapirex-cli(1), the window's in tapirex(1).
#
#   man_options_test.sh SOURCE_DIR TAPIREX_CLI [TAPIREX]
set -uo pipefail
source=$1 cli=$2 window=${3:-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The options at the start of --help's lines: "  -o DIR  ...", "  -h, --help  ...".
options_of() { "$@" --help | sed -n 's/^  \{1,\}\(-[^ ]*\( -[^ ]*\)*\).*/\1/p' | tr -d ',' | tr ' ' '\n' | grep '^-'; }

# The page's text from `.SS NAME` to the next heading (the whole page without NAME), with
# roff's \- read as -.
part_of() {
  local page=$1 name=${2:-}
  sed 's/\\-/-/g' "$page" | if [ -n "$name" ]; then
    awk -v name="$name" '/^\.S[SH] / { inside = ($0 == ".SS " name) } inside'
  else
    cat
  fi
}

check() {  # page, part, options...
  local page=$1 name=$2
  shift 2
  local text
  text=$(part_of "$page" "$name")
  [ -n "$text" ] || { fail "$(basename "$page") has no part '.SS $name'"; return; }
  for option in "$@"; do
    grep -qE -- "(^|[ ,(\"])$option([ ,.)\"]|$)" <<<"$text" ||
      fail "$option of ${name:-the window} is not in $(basename "$page")${name:+ under '.SS $name'}"
  done
}

for command in scan decode encode info; do
  mapfile -t options < <(options_of "$cli" "$command")
  [ ${#options[@]} -gt 0 ] || fail "tapirex-cli $command --help lists no options"
  check "$source/packaging/man/tapirex-cli.1" "$command" "${options[@]}"
done
check "$source/packaging/man/tapirex-cli.1" "" --help --version
if [ -n "$window" ]; then
  mapfile -t options < <(QT_QPA_PLATFORM=offscreen options_of "$window")
  [ ${#options[@]} -gt 0 ] || fail "tapirex --help lists no options"
  check "$source/packaging/man/tapirex.1" "" "${options[@]}"
fi
[ "$failures" -eq 0 ] && echo "every option of --help is in the manual pages"
exit $((failures > 0))
