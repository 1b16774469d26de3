#!/usr/bin/env bash
# linemac-map --markers=gas against linemac on the passthrough and expansion
# workloads: wall seconds (median of RUNS runs) and peak memory of each, and
# map / linemac, whose goal is 1.5 at most.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/linemac-map-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time (package time) is needed" >&2; exit 1; }
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
linemac=$PWD/build/bench/linemac
map=$PWD/build/bench/linemac-map
python3 bench/generate.py "$work" passthrough expansion

# median COMMAND...: the median wall seconds and peak KB over RUNS runs.
median() {
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -n 1
  done | sort -n | awk '{ t[NR] = $1; m[NR] = $2 } END { i = int((NR + 1) / 2); print t[i], m[i] }'
}

printf '%-12s %10s %10s %10s %10s %8s\n' workload linemac_s linemac_KB map_s map_KB ratio
for name in passthrough expansion; do
  read -r plain_s plain_kb < <(median "$linemac" "$work/$name.linemac" "$work/plain")
  read -r map_s map_kb < <(median "$map" --markers=gas "$work/$name.linemac" "$work/marked")
  ratio=$(awk -v a="$map_s" -v b="$plain_s" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '%-12s %10s %10s %10s %10s %8s\n' "$name" "$plain_s" "$plain_kb" "$map_s" "$map_kb" "$ratio"
done
