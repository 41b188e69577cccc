#!/usr/bin/env bash
# The decode command's contract: exit statuses, messages, files and JSON keys.
# Usage: decode_cli_test.sh TAPIREX_CLI FIXTURES_DIR
set -uo pipefail
cli=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# shellcheck source=test_helpers.sh
source "$(dirname "$0")/test_helpers.sh"

cp "$fixtures/hello_u8_22k.wav" "$fixtures/hello_very_noisy.wav" "$work/"
cp "$fixtures/hello_u8_22k.wav" "$work/upper.WAV"
printf 'not audio' >"$work/notes.txt"

expect_status 0 "help" "$cli" --help
grep -q "decode" "$work/out" || fail "help does not mention decode"
expect_status 0 "version" "$cli" --version
grep -qx "tapirex-cli [0-9][0-9.]*" "$work/out" || fail "version: not 'tapirex-cli VERSION' ($(cat "$work/out"))"
expect_status 0 "decode help" "$cli" decode --help
grep -q -- "--threshold" "$work/out" || fail "decode help does not document --threshold"

expect_status 2 "no arguments" "$cli"
expect_status 2 "unknown command" "$cli" frobnicate
expect_status 2 "no run" "$cli" decode "$work/hello_u8_22k.wav"
expect_status 2 "bad run" "$cli" decode "$work/hello_u8_22k.wav" tail:1:2
expect_status 2 "bad threshold" "$cli" decode --threshold 300 "$work/hello_u8_22k.wav" info:0:100
expect_status 2 "missing recording" "$cli" decode "$work/missing.wav" info:0:100
grep -q "$work/missing.wav" "$work/err" || fail "missing recording: the message does not name the file"
expect_status 2 "not a wav name" "$cli" decode "$work/notes.txt" info:0:100
grep -q "notes.txt" "$work/err" || fail "not a wav name: the message does not name the file"
[ ! -e "$work/notes_HED.dat" ] && [ ! -e "$work/notes.txt_HED.dat" ] || fail "a refused recording left an output file"

expect_status 0 "clean decode" "$cli" decode "$work/hello_u8_22k.wav" info:10000:285000 body:295000:229348
grep -q "Check Sum Ok" "$work/out" || fail "clean decode: no Check Sum Ok"
cmp -s <(head -c 128 "$fixtures/hello.mzf") "$work/hello_u8_22k_HED.dat" || fail "header bytes differ"
cmp -s <(tail -c +129 "$fixtures/hello.mzf") "$work/hello_u8_22k_DAT.dat" || fail "body bytes differ"

mkdir "$work/piped"
(cd "$work/piped" && "$cli" decode - info:10000:285000 <"$fixtures/hello_u8_22k.wav" >/dev/null) || fail "decode -: failed"
cmp -s <(head -c 128 "$fixtures/hello.mzf") "$work/piped/stdin_HED.dat" || fail "decode -: header bytes differ"

expect_status 0 "upper-case extension" "$cli" decode --mzt "$work/upper.WAV" info:10000:285000 body:295000:229348
cmp -s "$fixtures/hello.mzf" "$work/upper.mzt" || fail "the MZT image differs from the source image"

expect_status 1 "data error" "$cli" decode --json "$work/hello_very_noisy.wav" info:10000:285000 body:295000:229348
for key in schema pass averages rate rate_bps progress result bytes checksum dump messages beeps error_wave \
  error_position files pass_ok buttons; do
  [ "$(grep -o "\"$key\":" "$work/out" | wc -l)" -eq 2 ] || fail "JSON: key $key is not in both run objects"
done
grep -q '"messages": \["Data Error"\]' "$work/out" || fail "JSON: the Data Error message is missing"
grep -q '"pass_ok": \[1, 0, 0\]' "$work/out" || fail "JSON: pass_ok after a failed body should be [1, 0, 0]"

expect_status 1 "nothing decoded" "$cli" decode "$work/hello_u8_22k.wav" info:0:100
expect_status 1 "selection outside the recording" "$cli" decode "$work/hello_u8_22k.wav" info:9000000:100
grep -q "fewer than 10 samples of the recording" "$work/out" || fail "a selection outside the recording is not explained"

mkdir "$work/hello_u8_22k_HED.dat.d" && mv "$work/hello_u8_22k_HED.dat" "$work/keep" && mkdir "$work/hello_u8_22k_HED.dat"
expect_status 1 "output path is a folder" "$cli" decode "$work/hello_u8_22k.wav" info:10000:285000
grep -q "Cannot write $work/hello_u8_22k_HED.dat" "$work/err" || fail "an unwritable output is not named on stderr"

# The JSON is a contract down to the byte: layout, key order, nulls, escapes. The golden
# files were made with relative recording names, so that paths in them do not vary.
golden="$(cd "$(dirname "$0")" && pwd)/golden"
cp "$fixtures/hello_u8_22k.wav" "$work/rec.wav" && cp "$fixtures/hello_very_noisy.wav" "$work/noisy.wav"
(cd "$work" && "$cli" decode --json rec.wav info:0:100 info:10000:285000 body:295000:229348 start:10000:285000 >clean.json)
cmp -s "$work/clean.json" "$golden/decode_clean.json" || fail "JSON of clean runs differs from the golden file"
(cd "$work" && "$cli" decode --json --mzt --reverse --threshold 100 --ratio 1.4 noisy.wav info:10000:285000 \
  body:295000:229348 body:9000000:10 >noisy.json)
cmp -s "$work/noisy.json" "$golden/decode_noisy.json" || fail "JSON of failed runs differs from the golden file"

[ "$failures" -eq 0 ] && echo "all decode command checks passed"
exit $((failures > 0))
