#!/usr/bin/env bash
# What the commands write, and where: standard output failures, files that must not be
# replaced, outputs of inputs that are not files, names at the length limit.
# Usage: output_safety_test.sh TAPIREX_CLI FIXTURES_DIR
set -uo pipefail
cli=$1
fixtures=$2
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
failures=0
# shellcheck source=test_helpers.sh
source "$(dirname "$0")/test_helpers.sh"
cd "$work" || exit 1

mode_of() { stat -c %a "$1"; }

recording="$work/rec.wav"
cp "$fixtures/hello_u8_22k.wav" "$recording"
info=info:10000:285000
body=body:295000:229348

# Standard output that cannot take the report: exit 2 and a message on stderr.
while IFS='|' read -r description arguments; do
  # shellcheck disable=SC2086
  "$cli" $arguments >/dev/full 2>err
  status=$?
  [ "$status" -eq 2 ] || fail "$description to a full device: exit $status, expected 2"
  grep -q "cannot write the standard output" err || fail "$description to a full device: no message ($(head -c 200 err))"
  # shellcheck disable=SC2086
  "$cli" $arguments >&- 2>err
  status=$?
  [ "$status" -eq 2 ] || fail "$description to a closed stdout: exit $status, expected 2"
  grep -q "cannot write the standard output" err || fail "$description to a closed stdout: no message"
done <<LIST
help|--help
scan text|scan $recording -o $work/streams
scan json|scan --json $recording -o $work/streams
decode text|decode $recording $info
decode json|decode --json $recording $info
LIST
[ -z "$(find "$work" -name '.tapirex-*')" ] || fail "a temporary file was left behind"

# A body in MZT mode without a verified header writes nothing, and says so.
expect_status 1 "mzt body without header" "$cli" decode --mzt "$recording" "$body"
grep -q "no verified header: nothing written" out || fail "mzt body without header: not explained ($(cat out))"
expect_status 1 "mzt body without header, json" "$cli" decode --json --mzt "$recording" "$body"
grep -q "no verified header: nothing written" err || fail "mzt body without header: not explained on stderr in JSON mode"
[ ! -e rec.mzt ] || fail "mzt body without header: an image was written"
expect_status 0 "mzt header and body" "$cli" decode --mzt "$recording" "$info" "$body"
cmp -s "$fixtures/hello.mzf" rec.mzt || fail "mzt header and body: the image differs"

# An image never replaces other contents unless --force: it is numbered beside them. A
# read-only file goes only with --force; the decoder keeps it and names it.
mkdir ro && printf 'kept' >ro/HELLO.mzt && chmod 0444 ro/HELLO.mzt
expect_status 0 "read-only image" "$cli" scan "$recording" -o ro
[ "$(cat ro/HELLO.mzt)" = kept ] || fail "read-only image: it was replaced"
cmp -s "$fixtures/hello.mzf" ro/HELLO-2.mzt || fail "read-only image: the new image is not HELLO-2.mzt"
expect_status 0 "read-only image with --force" "$cli" scan --force "$recording" -o ro
cmp -s "$fixtures/hello.mzf" ro/HELLO.mzt || fail "read-only image with --force: not replaced"
cp "$recording" ro_HED.wav && printf 'kept' >ro_HED_HED.dat && chmod 0444 ro_HED_HED.dat
expect_status 1 "read-only decoder output" "$cli" decode ro_HED.wav "$info"
grep -q "ro_HED_HED.dat: the file is read-only" err || fail "read-only decoder output: not named ($(cat err))"
[ "$(cat ro_HED_HED.dat)" = kept ] || fail "read-only decoder output: it was replaced"

# A link at an image's name is kept, or with --force replaced itself; the file it points
# to keeps its bytes and bits either way.
mkdir link && printf 'victim' >link/victim && chmod 04755 link/victim && ln -s victim link/HELLO.mzt
expect_status 0 "link at the image name" "$cli" scan "$recording" -o link
[ -L link/HELLO.mzt ] && cmp -s "$fixtures/hello.mzf" link/HELLO-2.mzt || fail "link at the image name: not kept"
expect_status 0 "link at the image name with --force" "$cli" scan --force "$recording" -o link
[ -f link/HELLO.mzt ] && [ ! -L link/HELLO.mzt ] || fail "link at the image name with --force: not replaced by a file"
[ "$(cat link/victim)" = victim ] && [ "$(mode_of link/victim)" = 4755 ] || fail "link at the image name: its target changed"
[ $(( 0$(mode_of link/HELLO.mzt) & 07000 )) -eq 0 ] || fail "link at the image name: the image has special bits"

# A recording named like its own image is never replaced by it, not even with --force.
mkdir self && cp "$recording" self/HELLO.mzt
expect_status 0 "recording named HELLO.mzt" "$cli" scan --force self/HELLO.mzt
cmp -s "$recording" self/HELLO.mzt || fail "recording named HELLO.mzt: the recording was replaced"
cmp -s "$fixtures/hello.mzf" self/HELLO-2.mzt || fail "recording named HELLO.mzt: the image is not HELLO-2.mzt"

# Outputs of a pipe go to the current folder.
mkdir piped && cd piped || exit 1
"$cli" scan /dev/stdin <"$recording" >out 2>err || fail "scan /dev/stdin: exit $? ($(cat err))"
cmp -s "$fixtures/hello.mzf" HELLO.mzt || fail "scan /dev/stdin: HELLO.mzt is not in the current folder"
# Fed by a pipe rather than a file, /dev/stdin and a named pipe are streams, read to their end.
rm -f HELLO.mzt
cat "$recording" | "$cli" scan /dev/stdin >out 2>err || fail "piped scan /dev/stdin: exit $? ($(cat err))"
cmp -s "$fixtures/hello.mzf" HELLO.mzt || fail "piped scan /dev/stdin: HELLO.mzt is not in the current folder"
mkfifo tape.wav
# Both ends under a timeout: a reader that refuses the pipe must not leave the writer waiting.
timeout 60 sh -c 'cat "$1" >tape.wav' sh "$recording" &
timeout 60 "$cli" decode tape.wav "$info" >out 2>err || fail "decode of a named pipe: exit $? ($(cat err))"
wait
cmp -s <(head -c 128 "$fixtures/hello.mzf") tape_HED.dat || fail "decode of a named pipe: no tape_HED.dat"
cd "$work" || exit 1
[ ! -e /dev/HELLO.mzt ] || { rm -f /dev/HELLO.mzt; fail "scan /dev/stdin wrote into /dev"; }

# A recording whose name is at the length limit: the outputs are shortened to fit.
long=$(printf 'L%.0s' $(seq 251))
cp "$recording" "$long.wav"
expect_status 0 "a name at the limit" "$cli" decode "$long.wav" "$info" "$body"
[ -f "$(printf 'L%.0s' $(seq 247))_HED.dat" ] && [ -f "$(printf 'L%.0s' $(seq 247))_DAT.dat" ] ||
  fail "a name at the limit: outputs not shortened to fit ($(head -c 300 err))"

[ "$failures" -eq 0 ] && echo "all output safety checks passed"
exit $((failures > 0))
