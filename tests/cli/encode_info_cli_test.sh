#!/usr/bin/env bash
# The encode and info commands' contract: exit statuses, refusals that leave no file, and a
# written tape that the scan and the window's decoder (default settings) both read back.
# Usage: encode_info_cli_test.sh TAPIREX_CLI FIXTURES_DIR
set -uo pipefail
cli=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_status() {  # expected, description, command...
  local expected=$1 description=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq "$expected" ] || fail "$description: exit $status, expected $expected ($(head -c 300 "$work/err"))"
}

image="$fixtures/hello.mzf"
head -c 100 "$image" >"$work/short.mzf"
head -c 300 "$image" >"$work/cut.mzf"

expect_status 0 "encode help" "$cli" encode --help
grep -q -- "--family" "$work/out" || fail "encode help does not document --family"
expect_status 0 "info help" "$cli" info --help
grep -q -- "--dump" "$work/out" || fail "info help does not document --dump"
for bad in "--family mz800" "--rate 100" "--bits 12" "--copies 3" "--gap -1" "--shape round" "--bogus"; do
  # shellcheck disable=SC2086
  expect_status 2 "encode $bad" "$cli" encode "$image" -o "$work/bad.wav" $bad
done
expect_status 2 "encode without -o" "$cli" encode "$image"
expect_status 2 "encode without image" "$cli" encode -o "$work/bad.wav"
expect_status 2 "image shorter than its header" "$cli" encode "$image" "$work/short.mzf" -o "$work/bad.wav"
grep -q "short.mzf: not a tape image: 100 bytes" "$work/err" || fail "a short image is not explained"
expect_status 2 "size beyond the file" "$cli" encode "$work/cut.mzf" -o "$work/bad.wav"
grep -q "cut.mzf: the header gives a body of 300 bytes, but only 172 follow it" "$work/err" ||
  fail "a cut image is not explained"
expect_status 2 "folder that is not there" "$cli" encode "$image" -o "$work/missing/tape.wav"
[ ! -e "$work/bad.wav" ] && [ ! -e "$work/missing" ] || fail "a refused encode left a file"
cp "$image" "$work/self.mzf"
expect_status 2 "output over an input" "$cli" encode "$work/self.mzf" -o "$work/self.mzf"
cmp -s "$image" "$work/self.mzf" || fail "an encode replaced its own image"

# A tape written in the machines' format: the scan finds the program, and the window's
# decoder with default settings reads each block where encode says it lies.
expect_status 0 "encode" "$cli" encode "$image" -o "$work/tape.wav" --rate 22050 --bits 8
header=$(sed -n 's/.*header block: samples \([0-9]*\) to \([0-9]*\).*/info:\1:\2/p' "$work/out")
body=$(sed -n 's/.*body block: samples \([0-9]*\) to \([0-9]*\).*/body:\1:\2/p' "$work/out")
[ -n "$header" ] && [ -n "$body" ] || fail "encode does not say where the blocks lie"
header=$(echo "$header" | awk -F: '{print $1 ":" $2 ":" $3 - $2}')
body=$(echo "$body" | awk -F: '{print $1 ":" $2 ":" $3 - $2}')
expect_status 0 "decode the written tape" "$cli" decode "$work/tape.wav" "$header" "$body"
head -c 128 "$image" | cmp -s - "$work/tape_HED.dat" || fail "the decoded header differs from the image's"
tail -c +129 "$image" | cmp -s - "$work/tape_DAT.dat" || fail "the decoded body differs from the image's"
expect_status 0 "scan the written tape" "$cli" scan "$work/tape.wav" -o "$work/scan"
cmp -s "$image" "$work/scan/HELLO.mzt" || fail "the scanned image differs from the source"

expect_status 0 "two programs, MZ-80B" "$cli" encode --family mz80b --copies 1 --invert --gap 0.5 \
  "$image" "$fixtures/thirdparty/sd_bas_mz2000.mzt" -o "$work/two.wav"
expect_status 0 "scan two programs" "$cli" scan "$work/two.wav" -o "$work/two"
cmp -s "$fixtures/thirdparty/sd_bas_mz2000.mzt" "$work/two/SD.BAS.mzt" || fail "the second program differs"

# Progress on a pipe only when asked for, and blanked at the end.
expect_status 0 "encode without progress" "$cli" encode "$image" -o "$work/quiet.wav"
[ ! -s "$work/err" ] || fail "encode wrote to standard error on a pipe unasked: $(cat "$work/err")"
expect_status 0 "encode with progress" "$cli" encode "$image" -o "$work/progress.wav" --progress
last="encoding: 100%"
[ "$(tail -c $((${#last} * 2 + 3)) "$work/err")" = "$(printf '\r%s\r%*s\r' "$last" ${#last} '')" ] ||
  fail "encode --progress does not end at 100% and blank its line: $(od -c "$work/err" | tail -3)"
expect_status 0 "info" "$cli" info "$image" --dump 20
grep -q 'name:      "HELLO"' "$work/out" || fail "info does not show the name"
grep -q "attribute: 01 (machine code)" "$work/out" || fail "info does not show the type"
[ "$(grep -c '^  00[01]0  ' "$work/out")" -eq 2 ] || fail "info --dump 20 does not dump two lines"
expect_status 1 "info of a cut image" "$cli" info --json "$image" "$work/cut.mzf"
for key in file attribute type name name_bytes size load exec body_bytes size_check dump; do
  [ "$(grep -o "\"$key\":" "$work/out" | wc -l)" -eq 2 ] || fail "info JSON: key $key is not in both objects"
done
grep -q '"size_check": "short"' "$work/out" || fail "info JSON: the cut image is not short"
expect_status 2 "info of a file shorter than a header" "$cli" info "$image" "$work/short.mzf"
grep -q "HELLO" "$work/out" || fail "info stops at the first bad file"
expect_status 2 "info --dump x" "$cli" info --dump x "$image"
# A usage error is one line in the program's words and a pointer to the help, on every verb.
for verb in encode info decode; do
  expect_status 2 "$verb --bogus" "$cli" "$verb" "$image" --bogus
  [ "$(cat "$work/err")" = "tapirex-cli $verb: there is no option '--bogus'
Try 'tapirex-cli $verb --help' for more information." ] || fail "$verb: the usage error is not one line and the pointer ($(cat "$work/err"))"
done
# Every file given keeps its place in the JSON, the unreadable ones with the reason.
expect_status 2 "info --json of unreadable files" "$cli" info --json "$work/short.mzf" "$image" "$work/gone.mzf"
[ "$(grep -o '"file":' "$work/out" | wc -l)" -eq 3 ] || fail "info JSON: not one object per file given"
grep -q '"file": "[^"]*short.mzf", "attribute": null.*"error": "[^"]*short.mzf: not a tape image: 100 bytes' "$work/out" ||
  fail "info JSON: the short file has no error"
grep -q '"file": "[^"]*gone.mzf".*"error": "[^"]*gone.mzf: cannot be read' "$work/out" ||
  fail "info JSON: the missing file has no error"
grep -q '"size_check": "ok", "dump": "[0-9A-F]*", "error": null' "$work/out" || fail "info JSON: a readable image has an error"

[ "$failures" -eq 0 ] && echo "all encode and info command checks passed"
exit $((failures > 0))
