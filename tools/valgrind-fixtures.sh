#!/usr/bin/env bash
# Runs the binary under valgrind memcheck on every fixture and example, and on
# runs that end in a report, then linemac-check (the second argument, if
# given) on its fixtures; any memory error or leak fails.
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "$1")
checker=${2:+$(realpath "$2")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check() {  # check EXPECTED_STATUS ARGS...
  local expected=$1
  shift
  local status=0
  (cd "$work" && valgrind -q --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect,possible "${program:-$binary}" "$@" >"$work/report") ||
    status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "valgrind: $* ended with status $status, not $expected" >&2
    exit 1
  fi
}
for input in tests/cases/*.in examples/*.lmac; do check 0 "$(realpath "$input")" out; done
check 1 missing-input
printf '#macro r\n#usemacro r\n#endmacro\n#usemacro r\n' >"$work/runaway"
check 1 runaway out
if [ -n "$checker" ]; then
  program=$checker
  for input in tests/check/*.lmac; do
    expected=0
    grep -q ': error: ' "${input%.lmac}.expected" && expected=1
    check "$expected" "$(realpath "$input")"
  done
fi
echo "valgrind: no errors, no leaks"
