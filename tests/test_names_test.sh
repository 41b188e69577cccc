#!/bin/sh
# Every test has a name a person can read and look up: no parameter bytes, no bare case
# numbers, no two tests alike.
# Usage: test_names_test.sh CTEST BUILD_DIR
set -eu
names=$("$1" --test-dir "$2" -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "no tests listed in $2"; exit 1; }
status=0
bad=$(printf '%s\n' "$names" | grep -E 'object <|GetParam|/[0-9]+$' || true)
if [ -n "$bad" ]; then
  echo "tests named by their bytes or their index (give the suite a name generator):"
  printf '%s\n' "$bad"
  status=1
fi
twice=$(printf '%s\n' "$names" | sort | uniq -d)
if [ -n "$twice" ]; then
  echo "names given twice:"
  printf '%s\n' "$twice"
  status=1
fi
exit $status
