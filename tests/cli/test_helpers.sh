# Shared by the command-line shell tests; sourced after `work` and `failures` are set.

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expect_status() {  # expected, description, command... (stdout in $work/out, stderr in $work/err)
  local expected=$1 description=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq "$expected" ] || fail "$description: exit $status, expected $expected ($(head -c 300 "$work/err"))"
}
