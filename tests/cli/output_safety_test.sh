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
grep -q "ro_HED_HED.dat: a file with other contents is there (--force replaces it)" err ||
  fail "read-only decoder output: not named ($(cat err))"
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

# Where encode -o sends the recording. Every target ends up holding exactly the bytes of a
# plain file; links are written through, keeping the link and replacing the real file
# beside itself with no special bits; a planted link is refused and its target kept.
image="$fixtures/hello.mzf"
"$cli" encode "$image" -o plain.wav >/dev/null 2>&1 || fail "encode to a plain file"
mkdir targets && cd targets || exit 1
expect_target() {  # description, target as given, file that must hold the recording
  [ "$status" -eq 0 ] || fail "$1: exit $status ($(head -c 200 err))"
  cmp -s ../plain.wav "$3" || fail "$1: $3 does not hold the recording"
}
"$cli" encode "$image" -o regular.wav >out 2>err; status=$?
expect_target "a regular file" regular.wav regular.wav
grep -q "wrote regular.wav" out || fail "a regular file: no report on stdout"
printf 'old' >real.wav && chmod 04750 real.wav && ln -s real.wav link.wav
"$cli" encode --force "$image" -o link.wav >out 2>err; status=$?
expect_target "a link to a file" link.wav real.wav
[ -L link.wav ] || fail "a link to a file: the link was replaced"
[ "$(mode_of real.wav)" = 750 ] || fail "a link to a file: mode $(mode_of real.wav), expected 750"
ln -s made.wav dangling.wav
"$cli" encode "$image" -o dangling.wav >out 2>err; status=$?
expect_target "a link to nothing yet" dangling.wav made.wav
mkfifo fifo.wav
timeout 60 cat fifo.wav >from_fifo.wav &
timeout 60 "$cli" encode "$image" -o fifo.wav >out 2>err; status=$?
wait
expect_target "a named pipe" fifo.wav from_fifo.wav
[ -p fifo.wav ] || fail "a named pipe: replaced by a file"
"$cli" encode "$image" -o /dev/stdout 2>err | cat >from_stdout.wav; status=${PIPESTATUS[0]}
expect_target "/dev/stdout through a pipe" /dev/stdout from_stdout.wav
grep -q "wrote standard output" err || fail "/dev/stdout: the report is not on stderr"
"$cli" encode "$image" -o - >from_dash.wav 2>err; status=$?
expect_target "-" - from_dash.wav
cat from_dash.wav | "$cli" scan - >out 2>err || fail "encode -o - into scan -: exit $? ($(head -c 200 err))"
cmp -s "$image" HELLO.mzt || fail "encode -o - into scan -: the image differs"
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
  mkdir -m 1777 shared && printf 'victim' >victim && ln -s ../victim shared/out.wav && chown -h nobody shared/out.wav
  expect_status 2 "a link planted in a sticky folder" "$cli" encode --force "$image" -o shared/out.wav
  grep -q "shared/out.wav: it is a symbolic link of another user" "$work/err" ||
    fail "a planted link: not explained ($(cat "$work/err"))"
  [ "$(cat victim)" = victim ] && [ -L shared/out.wav ] || fail "a planted link: it was written through"
else
  echo "skipped: a planted link needs root to make a link of another user"
fi
cd "$work" || exit 1

# scan -o -: the images one after another on standard output, the report on standard error.
"$cli" scan "$fixtures/two_programs.wav" -o - >streamed.mzt 2>err || fail "scan -o -: exit $? ($(head -c 200 err))"
[ "$(stat -c %s streamed.mzt)" -eq $((128 + 2000 + 128 + 64)) ] || fail "scan -o -: $(stat -c %s streamed.mzt) bytes"
grep -q "2 programs found" err || fail "scan -o -: the report is not on stderr"
[ ! -e ./- ] || fail "scan -o -: a folder named - was made"
# A folder that is a link to nothing is named as such.
ln -s nowhere dangling_folder
expect_status 2 "-o a link to nothing" "$cli" scan "$recording" -o dangling_folder
grep -q "dangling_folder: it is a symbolic link to nothing" err || fail "-o a link to nothing: $(cat err)"

# No command replaces a file with other contents unless --force, and each says which file.
printf 'a capture' >capture.wav
expect_status 2 "encode over a recording" "$cli" encode "$image" -o capture.wav
grep -q "capture.wav: a file with other contents is there (--force replaces it)" err ||
  fail "encode over a recording: not explained ($(cat err))"
[ "$(cat capture.wav)" = "a capture" ] || fail "encode over a recording: it was replaced"
expect_status 0 "encode the same again" "$cli" encode "$image" -o plain.wav
expect_status 0 "encode over a recording with --force" "$cli" encode --force "$image" -o capture.wav
cmp -s plain.wav capture.wav || fail "encode --force: not replaced"
mkdir clobber && cp "$recording" clobber/rec.wav && printf 'mine' >clobber/rec_HED.dat
expect_status 1 "decode over other contents" "$cli" decode clobber/rec.wav "$info"
grep -q "clobber/rec_HED.dat: a file with other contents is there (--force replaces it)" err ||
  fail "decode over other contents: not explained ($(cat err))"
[ "$(cat clobber/rec_HED.dat)" = mine ] || fail "decode over other contents: it was replaced"
expect_status 0 "decode --force" "$cli" decode --force clobber/rec.wav "$info"
cmp -s <(head -c 128 "$image") clobber/rec_HED.dat || fail "decode --force: not replaced"

# Images come from standard input as well.
expect_status 0 "info -" sh -c '"$1" info - <"$2"' sh "$cli" "$image"
grep -q '"HELLO"' out || fail "info -: no name ($(head -c 200 out))"
expect_status 0 "encode -" sh -c '"$1" encode - -o from_stdin.wav <"$2"' sh "$cli" "$image"
cmp -s plain.wav from_stdin.wav || fail "encode -: the recording differs"
expect_status 2 "standard input twice" "$cli" info - -

# A recording whose name is at the length limit: the outputs are shortened to fit.
long=$(printf 'L%.0s' $(seq 251))
cp "$recording" "$long.wav"
expect_status 0 "a name at the limit" "$cli" decode "$long.wav" "$info" "$body"
[ -f "$(printf 'L%.0s' $(seq 247))_HED.dat" ] && [ -f "$(printf 'L%.0s' $(seq 247))_DAT.dat" ] ||
  fail "a name at the limit: outputs not shortened to fit ($(head -c 300 err))"

[ "$failures" -eq 0 ] && echo "all output safety checks passed"
exit $((failures > 0))
