#!/usr/bin/env bash
# Inputs a script or another user may hand the program: recording names that climb out of
# the output folder or talk to the terminal, a reader that goes away.
# Usage: hostile_input_test.sh TAPIREX_CLI FIXTURES_DIR
set -uo pipefail
cli=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# shellcheck source=test_helpers.sh
source "$(dirname "$0")/test_helpers.sh"
cd "$work" || exit 1

recording="$fixtures/hello_u8_22k.wav"

# Recording names: each recording of a batch gets a folder of its own inside -o, whatever
# its name, and the report shows control characters escaped.
mkdir names images
newline=$'two\nlines'
escape=$'\e[31mred'
for name in ..wav ...wav "$newline.wav" "$escape.wav" -rf.wav con.txt.wav; do
  cp "$recording" "names/$name"
done
expect_status 0 "hostile recording names" "$cli" scan names -o images/batch
[ -z "$(find . -name HELLO.mzt -not -path './images/batch/*/HELLO.mzt')" ] ||
  fail "hostile recording names: an image outside a folder of its own: $(find . -name HELLO.mzt)"
folders=$(cd images/batch && printf '%s\n' * | sort | tr '\n' ' ')
[ "$folders" = "%1B[31mred _-rf con_.txt recording recording-2 two%0Alines " ] ||
  fail "hostile recording names: folders are '$folders'"
[ "$(find images/batch -name HELLO.mzt | wc -l)" -eq 6 ] || fail "hostile recording names: not six images"
grep -q $'\e' out && fail "hostile recording names: an escape character reached the report"
grep -qF 'names/two\nlines.wav: 1 program found' out ||
  fail "hostile recording names: the newline is not shown escaped ($(head -c 300 out))"

# A reader that is gone before the report is written: exit 2 and a message, not SIGPIPE.
# perl closes the pipe's reading end, then runs the program with SIGPIPE as a shell leaves it.
closed_pipe() { perl -e 'pipe(my $r, my $w) or die; close $r; open(STDOUT, ">&", $w) or die; $SIG{PIPE} = "DEFAULT"; exec @ARGV or die' "$@"; }
for arguments in "--help" "scan --list $recording" "info $fixtures/hello.mzf"; do
  # shellcheck disable=SC2086
  closed_pipe "$cli" $arguments 2>err
  status=$?
  [ "$status" -eq 2 ] || fail "$arguments into a closed pipe: exit $status, expected 2"
  grep -q "cannot write the standard output: Broken pipe" err || fail "$arguments into a closed pipe: no message ($(head -c 200 err))"
done

[ "$failures" -eq 0 ] && echo "all hostile input checks passed"
exit $((failures > 0))
