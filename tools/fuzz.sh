#!/usr/bin/env bash
# Runs each fuzz target on its regression inputs, then fuzzes it for SECONDS
# from a seed corpus. Any finding fails the run. The linemac targets start
# from the fixtures and share fuzz/regressions/; the language server's target
# starts from the framed sessions in fuzz/lsp_server/sessions/ and keeps its
# own in fuzz/lsp_server/regressions/.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
seconds=${1:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in preprocess_fuzzer line_reader_fuzzer lsp_server_fuzzer map_fuzzer; do
  binary=build/fuzz/fuzz/$target
  mkdir -p "$work/$target"
  if [ "$target" = lsp_server_fuzzer ]; then
    seeds=(fuzz/lsp_server/sessions/*)
    regressions=(fuzz/lsp_server/regressions/*)
  else
    seeds=(tests/cases/*.in examples/*.lmac tests/check/*.lmac)
    regressions=(fuzz/regressions/*)
  fi
  cp "${seeds[@]}" "${regressions[@]}" "$work/$target/"
  if [ "$target" = map_fuzzer ]; then
    # Its input: a byte for the pieces, the .lmac text, a NUL, a tool's messages.
    for seed in tests/cases/*.in examples/*.lmac tests/check/*.lmac tests/map/*.lmac; do
      { printf 'E'; cat "$seed"; printf '\0o.s:1: Error: x\no.s:2:3: see o.s:1:\no.s(3) : error: y\n'; } \
        >"$work/$target/messages-$(basename "$seed")"
    done
  fi
  if [ ${#regressions[@]} -gt 0 ]; then
    "$binary" "${regressions[@]}" >"$work/$target.regressions.log" 2>&1 ||
      { cat "$work/$target.regressions.log"; exit 1; }
  fi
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
