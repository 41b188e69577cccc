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
# Named one by one: in a folder, names starting with a dot would be passed over as hidden.
expect_status 0 "hostile recording names" "$cli" scan names/..wav names/...wav names/* -o images/batch
[ -z "$(find . -name HELLO.mzt -not -path './images/batch/*/HELLO.mzt')" ] ||
  fail "hostile recording names: an image outside a folder of its own: $(find . -name HELLO.mzt)"
folders=$(cd images/batch && printf '%s\n' * | sort | tr '\n' ' ')
[ "$folders" = "%1B[31mred _-rf con_.txt recording recording-2 two%0Alines " ] ||
  fail "hostile recording names: folders are '$folders'"
[ "$(find images/batch -name HELLO.mzt | wc -l)" -eq 6 ] || fail "hostile recording names: not six images"
grep -q $'\e' out && fail "hostile recording names: an escape character reached the report"
grep -qF 'names/two\nlines.wav: 1 program found' out ||
  fail "hostile recording names: the newline is not shown escaped ($(head -c 300 out))"

# A folder: hidden files (the "._" sidecars a Mac leaves beside each file among them) and
# hidden folders are passed over, with a note in verbose mode; numbers sort as numbers.
mkdir -p box/.hidden
for name in tape10 tape2 tape02 tape1 .hidden/tape3; do cp "$recording" "box/$name.wav"; done
printf 'Mac OS X sidecar, not audio' >box/._tape1.wav
expect_status 0 "a folder with sidecars" "$cli" scan --list -v box
order=$(sed -n 's/^\(box\/[^:]*\): .* found$/\1/p' out | tr '\n' ' ')
[ "$order" = "box/tape1.wav box/tape2.wav box/tape02.wav box/tape10.wav " ] || fail "a folder: the order is '$order'"
grep -q "box/._tape1.wav: hidden, skipped" err && grep -q "box/.hidden: hidden, skipped" err ||
  fail "a folder with sidecars: no note of what was skipped ($(head -c 300 err))"

# One rendering of a header name: info, scan and the image's file name read the same table
# (graphics codes in the name, a small letter in the machine's own code).
perl -e 'print pack("C a9 C x7 v v v x104 a4", 1, "A/B\x5E\x60\x7E\xA1*?", 0x0D, 4, 0x1200, 0x1200, "BODY")' >graphics.mzf
"$cli" encode graphics.mzf -o graphics.wav >/dev/null 2>&1 || fail "a name with graphics codes: no recording"
info_name=$("$cli" info --json graphics.mzf | grep -o '"name": "[^"]*"')
scan_name=$("$cli" scan --json graphics.wav -o graphics | grep -o '"name": "[^"]*"')
[ "$info_name" = '"name": "A/B...a*?"' ] && [ "$scan_name" = "$info_name" ] ||
  fail "a name with graphics codes: info gives $info_name, scan $scan_name"
[ -f graphics/A_B.a__.mzt ] || fail "a name with graphics codes: the image is $(ls graphics)"

# Standard input is read whole before it is decoded, so every container reads from a pipe,
# also those whose readers must seek (AIFF, CAF, W64, MP3).
for copy in hello.flac hello.aiff hello.caf hello.au hello.w64 hello.ogg hello.mp3 hello_s16_stereo.wav; do
  options=$([ "$copy" = hello_s16_stereo.wav ] && echo "-b 16 -c 2")
  # shellcheck disable=SC2086
  sox "$recording" $options "$copy" 2>/dev/null || { echo "skipped: sox cannot write $copy"; continue; }
  expect_status 0 "$copy through a pipe" sh -c 'cat "$1" | "$2" scan --list -' sh "$copy" "$cli"
  grep -q '1 program found' out && grep -q 'verified' out || fail "$copy through a pipe: $(head -c 300 out)"
done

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

# Inputs without an end are read up to a limit and refused beyond it; running out of memory
# is a refusal as well (exit 2 and a message), never an abort.
expect_refusal() {  # description, expected message, command...
  local description=$1 message=$2
  shift 2
  "$@" >out 2>err
  local status=$?
  [ "$status" -eq 2 ] || fail "$description: exit $status, expected 2 ($(head -c 200 err))"
  grep -qF "$message" err || fail "$description: the message is not '$message' ($(head -c 300 err))"
}
too_long="goes on past the most read from a pipe or device (1 MB) (--max-size reads more)"
ln -s /dev/zero zero.wav
expect_refusal "/dev/zero" "$too_long" "$cli" scan --max-size 1M /dev/zero
expect_refusal "a link to /dev/zero" "$too_long" "$cli" scan --max-size 1m zero.wav
expect_refusal "an endless pipe" "$too_long" sh -c 'cat /dev/zero | "$1" scan --max-size 1MB -' sh "$cli"
expect_status 0 "a pipe just under the limit" sh -c 'cat "$1" | "$2" scan --list --max-size "$(stat -c %s "$1")" -' \
  sh "$recording" "$cli"
for size in 0 -1 1X 4T abc; do
  expect_status 2 "--max-size $size" "$cli" scan --max-size "$size" "$recording"
  grep -q -- "--max-size needs a number of bytes" err || fail "--max-size $size: not explained ($(head -c 200 err))"
done

# ulimit -v cannot be used by a sanitizer's build, which reserves terabytes of address space.
if (ulimit -v 1500000 && "$cli" --version) >/dev/null 2>&1; then
  expect_refusal "/dev/zero under a memory limit" "there is not enough memory" \
    sh -c 'ulimit -v 1500000 && exec "$1" scan /dev/zero' sh "$cli"
  # 5 GB of 16-bit stereo, sparse: a float copy of one channel needs 5.4 GB.
  total=$((5 << 30))
  perl -e 'my ($t) = @ARGV; print pack("A4VA4A4VvvVVvvA4V", "RIFF", ($t - 8) % 2**32, "WAVE", "fmt ", 16, 1, 2,
    44100, 176400, 4, 16, "data", ($t - 44) % 2**32)' "$total" >big.wav
  if truncate -s "$total" big.wav 2>/dev/null; then
    expect_refusal "a 5 GB recording under a memory limit" "big.wav: there is not enough memory" \
      sh -c 'ulimit -v 3000000 && exec "$1" scan big.wav' sh "$cli"
    [ ! -e HELLO.mzt ] && [ -z "$(find . -name '.tapirex-*')" ] || fail "a refused recording left files"
  else
    echo "skipped: no room for a sparse 5 GB file here"
  fi
  rm -f big.wav
else
  echo "skipped: ulimit -v does not work with this build"
fi

[ "$failures" -eq 0 ] && echo "all hostile input checks passed"
exit $((failures > 0))
