#!/usr/bin/env bash
# Runs the benchmark workloads through linemac and its peers and prints one
# table (a run over TIME_LIMIT seconds is stopped and marked): wall and user+sys seconds (median of RUNS runs), MB/s of input, peak
# resident memory, whether the output lines equal linemac's, and the ratios
# linemac is held to. Then the in-memory core benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
limit=${TIME_LIMIT:-60}  # seconds a single run may take before it counts as a timeout
work=$(mktemp -d "${TMPDIR:-/tmp}/linemac-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ ! -x /usr/bin/time ] && [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  apt-get install -y -qq time >/dev/null 2>&1 || { apt-get update -qq && apt-get install -y -qq time >/dev/null; }
fi
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time (package time) is needed" >&2; exit 1; }

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
linemac=$PWD/build/bench/linemac

echo "generating workloads in $work"
python3 bench/generate.py "$work"

peers=()
for peer in m4 gpp; do
  if command -v "$peer" >/dev/null; then peers+=("$peer"); else echo "bench: $peer is not installed, skipped"; fi
done

command_for() {  # command_for TOOL WORKLOAD OUT
  local in_lm=$work/$2.linemac
  case $1 in
    linemac) echo "$linemac $in_lm $3" ;;
    dd) echo "dd if=$in_lm of=$3 bs=128 status=none" ;;
    cat) echo "cat $in_lm > $3" ;;
    m4) echo "m4 -P $work/$2.m4 > $3" ;;
    gpp) echo "gpp $work/$2.gpp -o $3" ;;
  esac
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A wall cpu user rss
printf '\n%-13s %-8s %8s %9s %8s %9s %8s %6s\n' workload tool wall_s user+sys MB/s peak_MB user_s lines
for workload in passthrough expansion many-macros deep-nesting long-lines; do
  size=$(stat -c %s "$work/$workload.linemac")
  for tool in linemac dd cat "${peers[@]}"; do
    out=$work/out.$tool
    cmd=$(command_for "$tool" "$workload" "$out")
    : >"$work/times"
    ok=yes
    for _ in $(seq "$runs"); do
      status=0
      /usr/bin/time -f '%e %U %S %M' -o "$work/time" timeout "$limit" sh -c "$cmd" 2>/dev/null || status=$?
      tail -n 1 "$work/time" >>"$work/times"
      if [ $status -eq 124 ]; then ok=timeout; break; fi
      [ $status -eq 0 ] || ok=failed
    done
    w=$(awk '{ print $1 }' "$work/times" | median)
    c=$(awk '{ print $2 + $3 }' "$work/times" | median)
    u=$(awk '{ print $2 }' "$work/times" | median)
    m=$(awk '{ print $4 / 1024 }' "$work/times" | median)
    case $tool in
      linemac) tr -d '\r' <"$out" >"$work/reference"; same=- ;;
      dd | cat) same=- ;;
      *) if [ $ok = yes ] && cmp -s "$work/reference" "$out"; then same=same; else same=$ok; [ $ok = yes ] && same=differ; fi ;;
    esac
    wall[$workload.$tool]=$w; cpu[$workload.$tool]=$c; user[$workload.$tool]=$u; rss[$workload.$tool]=$m
    printf '%-13s %-8s %8.3f %9.3f %8.0f %9.1f %8.3f %6s\n' "$workload" "$tool" "$w" "$c" \
      "$(awk -v s="$size" -v w="$w" 'BEGIN { print (w > 0 ? s / 1e6 / w : 0) }')" "$m" "$u" "$same"
    rm -f "$out"
  done
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
echo
echo "goals (measured in this run, $(nproc) cores):"
echo "  passthrough: linemac / dd bs=128 wall     = $(ratio "${wall[passthrough.linemac]}" "${wall[passthrough.dd]}")  (goal <= 1.15)"
if [ -n "${wall[passthrough.m4]:-}" ]; then
  echo "  passthrough: m4 / linemac wall            = $(ratio "${wall[passthrough.m4]}" "${wall[passthrough.linemac]}")  (goal >= 1.5)"
  echo "  expansion:   m4 / linemac wall            = $(ratio "${wall[expansion.m4]}" "${wall[expansion.linemac]}")  (goal >= 4)"
fi
echo "  expansion:   linemac user / wall          = $(ratio "${user[expansion.linemac]}" "${wall[expansion.linemac]}")  (goal <= 0.25)"
echo "  many macros: per use / one-macro per use  = $(ratio "${wall[many-macros.linemac]}" "${wall[expansion.linemac]}")  (goal <= 1.5; both have 1,000,000 uses)"
printf '  deep nesting: %s s, %.1f MB  (goal < 1 s, < 100 MB)\n' "${wall[deep-nesting.linemac]}" "${rss[deep-nesting.linemac]}"
printf '  passthrough peak memory: %.1f MB  (goal <= 4 MB)\n' "${rss[passthrough.linemac]}"
echo
build/bench/bench/core_bench --benchmark_min_time=1
