#!/bin/sh
# Writes tests/recovery/golden/*.txt afresh from what the scan's stages make of each
# fixture recording, and shows what changed. Review the diff before committing it: every
# line that moved is a stage that reads a fixture differently.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target tapirex_recovery_tests
TAPIREX_UPDATE_STAGE_TRACES=1 "$build/tests/recovery/tapirex_recovery_tests" \
  --gtest_filter='Fixtures/StageTraceTest.*' --gtest_brief=1
git diff --stat -- tests/recovery/golden
git status --short -- tests/recovery/golden
