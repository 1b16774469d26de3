#!/usr/bin/env bash
# Runs each fuzz target on its regression inputs, then fuzzes it for SECONDS
# from a seed corpus of the fixtures. Any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in preprocess_fuzzer line_reader_fuzzer map_fuzzer; do
  binary=build/fuzz/fuzz/$target
  mkdir -p "$work/$target"
  cp tests/cases/*.in examples/*.lmac tests/check/*.lmac fuzz/regressions/* "$work/$target/"
  if [ "$target" = map_fuzzer ]; then
    # Its input: a byte for the pieces, the .lmac text, a NUL, a tool's messages.
    for seed in tests/cases/*.in examples/*.lmac tests/check/*.lmac tests/map/*.lmac; do
      { printf 'E'; cat "$seed"; printf '\0o.s:1: Error: x\no.s:2:3: see o.s:1:\no.s(3) : error: y\n'; } \
        >"$work/$target/messages-$(basename "$seed")"
    done
  fi
  "$binary" fuzz/regressions/* >"$work/$target.regressions.log" 2>&1 ||
    { cat "$work/$target.regressions.log"; exit 1; }
  echo "$target: fuzzing for ${seconds}s"
  if ! "$binary" -max_total_time="$seconds" -timeout=30 -artifact_prefix="$work/" \
      "$work/$target" >"$work/$target.log" 2>&1; then
    tail -n 40 "$work/$target.log"
    echo "$target: finding saved as:" "$work"/crash-* "$work"/oom-* "$work"/timeout-* 2>/dev/null
    trap - EXIT
    exit 1
  fi
  grep -E '^Done|^#[0-9]+.*DONE' "$work/$target.log" | tail -n 1
done
