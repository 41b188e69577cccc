#!/usr/bin/env bash
# What info --list/--disassemble/--text and scan --list-contents print, and their refusals.
# Usage: contents_cli_test.sh TAPIREX_CLI FIXTURES_DIR
set -uo pipefail
cli=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# shellcheck source=test_helpers.sh
source "$(dirname "$0")/test_helpers.sh"

basic="$fixtures/contents/advent_2021_25_v6.mzf"
code="$fixtures/hello.mzf"

expect_status 0 "info --list of BASIC" "$cli" info --list --dump 0 "$basic"
grep -qx '  listing, 1Z-013B (MZ-700):' "$work/out" || fail "the listing has no heading naming its BASIC"
grep -qx '    180 XM=10:YM=10:GN=0:CH=0' "$work/out" || fail "the listing lacks line 180"
expect_status 0 "info --list --basic" "$cli" info --list --basic sp5025 --dump 0 "$basic"
grep -q 'listing, SP-5025 (MZ-80K)' "$work/out" || fail "--basic does not choose the BASIC"
expect_status 2 "info --basic unknown" "$cli" info --list --basic gwbasic "$basic"
grep -q -- "--basic needs one of sp5025|sa5510|1z013b" "$work/err" || fail "a wrong --basic is not explained"

expect_status 0 "info --list of machine code" "$cli" info --list "$code"
grep -q '  disassembly:' "$work/out" || fail "machine code is not disassembled"
grep -q 'exec' "$work/out" || fail "the disassembly does not mark exec"
expect_status 0 "info --text" "$cli" info --text --disassemble "$basic"
grep -q '  disassembly:' "$work/out" && grep -q '  text:' "$work/out" || fail "both views are not shown"

expect_status 0 "info --list --json" "$cli" info --list --json "$basic"
grep -q '"views": \[{"kind": "listing", "basic": "1z013b", "lines": \[{"offset": 0, "length": 35, "address": 27599, "text": "10 REM' \
  "$work/out" || fail "info JSON: the listing's first line and its bytes ($(head -c 400 "$work/out"))"
expect_status 0 "info --json without a view" "$cli" info --json "$code"
grep -q '"views": \[\]' "$work/out" || fail "info JSON: no views asked for is not an empty array"

# A tape of the BASIC program: its listing follows the report.
expect_status 0 "encode" "$cli" encode "$basic" -o "$work/tape.wav"
expect_status 0 "scan --list-contents" "$cli" scan --list --list-contents "$work/tape.wav"
grep -q '^1\. "advent 2021-25 6".*verified' "$work/out" || fail "the scan report is missing"
grep -q 'program 1 "advent 2021-25 6"' "$work/out" || fail "the listing has no heading"
grep -qx '    770 RETURN' "$work/out" || fail "the listing's last line is missing ($(tail -3 "$work/out"))"
expect_status 2 "scan --basic unknown" "$cli" scan --list --list-contents --basic x "$work/tape.wav"

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "contents cli: all passed"
