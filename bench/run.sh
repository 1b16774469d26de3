#!/usr/bin/env bash
# Runs the benchmark workloads through linemac, its syscall floor and its
# peers and prints one table (a run over TIME_LIMIT seconds is stopped and
# marked): wall and user+sys seconds (median of RUNS runs), MB/s of input,
# peak resident memory, whether the output lines equal linemac's; then
# linemac / floor for each workload with its goal, and the in-memory core
# benchmark. The floor (bench/floor.cc) replays linemac's own reads and
# writes, recorded with strace, and does nothing else. Peers (m4, gpp) are
# measured only where they are installed; this script installs none.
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
if ! command -v strace >/dev/null && [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  apt-get install -y -qq strace >/dev/null 2>&1 || { apt-get update -qq && apt-get install -y -qq strace >/dev/null; }
fi
command -v strace >/dev/null || { echo "bench: strace is needed for the floor" >&2; exit 1; }

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
# LINEMAC measures another build of linemac (an older one, say) instead.
linemac=${LINEMAC:-$PWD/build/bench/linemac}
floor=$PWD/build/bench/bench/floor

echo "generating workloads in $work"
python3 bench/generate.py "$work"
# Names built to collide under an unkeyed hash, and random ones as long
# (a birthday search of about a minute and a half).
build/bench/bench/collide "$work/colliding-names.linemac" "$work/random-names.linemac" 2>/dev/null
workloads=(passthrough dropped long-lines expansion large-body many-macros deep-nesting
  random-names colliding-names)

# The floor's trace of each workload: linemac's reads of the input and writes
# of the output, in order.
for workload in "${workloads[@]}"; do
  strace -o "$work/strace" -e trace=openat,read,write -s 0 \
    "$linemac" "$work/$workload.linemac" "$work/out.trace" >/dev/null
  python3 bench/trace.py "$work/strace" "$work/$workload.linemac" "$work/out.trace" \
    >"$work/$workload.trace"
done
rm -f "$work/strace" "$work/out.trace"

peers=()
for peer in m4 gpp; do
  if command -v "$peer" >/dev/null; then peers+=("$peer"); else echo "bench: $peer is not installed, skipped"; fi
done

command_for() {  # command_for TOOL WORKLOAD OUT
  local in_lm=$work/$2.linemac
  case $1 in
    linemac) echo "$linemac $in_lm $3" ;;
    floor) echo "$floor $work/$2.trace $in_lm $3" ;;
    m4) echo "m4 -P $work/$2.m4 > $3" ;;
    gpp) echo "gpp $work/$2.gpp -o $3" ;;
  esac
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A wall cpu user rss
printf '\n%-13s %-8s %8s %9s %8s %9s %8s %6s\n' workload tool wall_s user+sys MB/s peak_MB user_s lines
for workload in "${workloads[@]}"; do
  size=$(stat -c %s "$work/$workload.linemac")
  tools=(linemac floor)
  [ -f "$work/$workload.m4" ] && tools+=("${peers[@]}")
  for tool in "${tools[@]}"; do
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
      floor) same=- ;;
      *) if [ $ok = yes ] && cmp -s "$work/reference" "$out"; then same=same; else same=$ok; [ $ok = yes ] && same=differ; fi ;;
    esac
    wall[$workload.$tool]=$w; cpu[$workload.$tool]=$c; user[$workload.$tool]=$u; rss[$workload.$tool]=$m
    printf '%-13s %-8s %8.3f %9.3f %8.0f %9.1f %8.3f %6s\n' "$workload" "$tool" "$w" "$c" \
      "$(awk -v s="$size" -v w="$w" 'BEGIN { print (w > 0 ? s / 1e6 / w : 0) }')" "$m" "$u" "$same"
    rm -f "$out"
  done
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
goal() {  # goal WORKLOAD LIMIT: linemac / floor against its goal
  local r
  r=$(ratio "${wall[$1.linemac]}" "${wall[$1.floor]}")
  printf '  %-16s linemac / floor = %5s  (goal <= %s)%s\n' "$1" "$r" "$2" \
    "$(awk -v r="$r" -v g="$2" 'BEGIN { if (r > g) printf "  missed by %.0f%%", (r / g - 1) * 100 }')"
}
echo
echo "goals (wall time, median of $runs runs, $(nproc) cores):"
goal passthrough 1.10
goal long-lines 1.10
goal dropped 1.10
goal expansion 1.15
goal large-body 1.15
goal many-macros 1.5
printf '  deep-nesting     %s s, %.1f MB  (goal <= 20 MB; faster than m4%s)\n' \
  "${wall[deep-nesting.linemac]}" "${rss[deep-nesting.linemac]}" \
  "$([ -n "${wall[deep-nesting.m4]:-}" ] && echo ", m4: ${wall[deep-nesting.m4]} s" || echo ", m4 not measured")"
echo "  colliding-names  / random-names = $(ratio "${wall[colliding-names.linemac]}" "${wall[random-names.linemac]}")  (goal <= 2)"
for peer in "${peers[@]}"; do
  for workload in "${workloads[@]}"; do
    [ -n "${wall[$workload.$peer]:-}" ] &&
      echo "  $workload: $peer / linemac = $(ratio "${wall[$workload.$peer]}" "${wall[$workload.linemac]}")"
  done
done
echo
build/bench/bench/core_bench --benchmark_min_time=1
