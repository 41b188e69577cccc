#!/usr/bin/env bash
# The window program's command line: --help and --version answer on standard output and
# exit without opening a window; an unknown option is refused on standard error.
# Usage: command_line_test.sh TAPIREX
set -uo pipefail
tapirex=$1
export QT_QPA_PLATFORM=offscreen
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

out=$(timeout 30 "$tapirex" --help 2>/dev/null)
[ $? -eq 0 ] || fail "--help did not exit 0"
grep -q "RECORDING" <<<"$out" || fail "--help does not show the recording argument"
grep -q -- "--version" <<<"$out" || fail "--help does not list --version"

out=$(timeout 30 "$tapirex" --version 2>/dev/null)
[ $? -eq 0 ] || fail "--version did not exit 0"
grep -qx "Tapirex [0-9.]*" <<<"$out" || fail "--version printed '$out'"

# Without any display, as on a build machine making manual pages.
for option in --help --version; do
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 30 "$tapirex" $option >/dev/null 2>&1 ||
    fail "$option without a display did not exit 0"
done

# Without a display the window cannot open: one line says so, instead of Qt's abort.
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 30 "$tapirex" 2>&1 >/dev/null)
status=$?
[ $status -eq 1 ] || fail "without a display: status $status, expected 1"
[ "$(wc -l <<<"$err")" -eq 1 ] && grep -q "set DISPLAY, or use tapirex-cli" <<<"$err" ||
  fail "without a display: not one line naming DISPLAY and tapirex-cli: '$err'"

err=$(timeout 30 "$tapirex" --no-such-option 2>&1 >/dev/null)
status=$?
[ $status -ne 0 ] && [ $status -ne 124 ] || fail "an unknown option gave status $status"
grep -q "no-such-option" <<<"$err" || fail "an unknown option is not named: '$err'"

exit $((failures > 0))
