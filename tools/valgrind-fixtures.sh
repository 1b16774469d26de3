#!/usr/bin/env bash
# Runs the binary under valgrind memcheck on every fixture and example, and on
# runs that end in a report; any memory error or leak fails.
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check() {  # check EXPECTED_STATUS ARGS...
  local expected=$1
  shift
  local status=0
  (cd "$work" && valgrind -q --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect,possible "$binary" "$@" >"$work/report") || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "valgrind: $* ended with status $status, not $expected" >&2
    exit 1
  fi
}
for input in tests/cases/*.in examples/*.in; do check 0 "$(realpath "$input")" out; done
check 1 missing-input
printf '#macro r\n#usemacro r\n#endmacro\n#usemacro r\n' >"$work/runaway"
check 1 runaway out
echo "valgrind: no errors, no leaks"
