#!/bin/sh
# Sixteen runs racing for one output name, round after round: every round must leave the whole
# set of files of one run. Usage: scripts/race_outputs.sh [rounds] [build folder]
set -eu
rounds="${1:-200}"
build="${2:-build}"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
# Each repetition of the test races two rounds.
if "$build/tests/vardel_tests" --gtest_brief=1 --gtest_repeat="$(((rounds + 1) / 2))" \
    --gtest_filter='vardel_executable.runs_racing_for_one_name_leave_the_whole_set_of_one' \
    >"$log" 2>&1; then
    echo "$rounds rounds of 16 runs: every round left the whole set of one run"
else
    grep -v -e '^\[  PASSED' -e '^\[====' -e '^Running main' "$log"
    echo "some rounds left files of different runs, or a temporary"
    exit 1
fi
