#!/usr/bin/env bash
# Runs the benchmark workloads through linemac, its syscall floor and its
# peers, in interleaved rounds: every round runs each tool once on each
# workload, the tools' order rotated from round to round, so that a machine's
# slow moments fall on all of them alike. Then bench/report.py prints the
# table: medians of wall and user+sys seconds, MB/s, peak memory, whether
# each peer's output lines equal linemac's; the per-round ratios linemac /
# floor and peer / linemac (median and spread) against their goals; the
# instructions each program executes (callgrind); startup; the memory a macro
# takes at each count from 10k to 2M macros (bench/macro_bytes.py); how the
# instructions grow with each size of the input (bench/scaling.py); and the
# in-memory core benchmark.
#
# The floor (bench/floor.cc) replays linemac's own reads and writes, recorded
# with strace before any timing, and does nothing else. Peers (GNU m4, gpp)
# are measured where they are installed, and hyperfine, where it is, times
# each start-up run on its own; this script installs only its own tools
# (time, strace, valgrind). ROUNDS sets the rounds (5), TIME_LIMIT the
# seconds one run may take (60), INSTRUCTIONS=0 skips callgrind, WORKLOADS
# picks some of the workloads (WORKLOADS=passthrough,expansion) and SCALE
# multiplies their sizes (SCALE=0.01 for a quick look). Each timed run stays
# on one core, PIN_CPU (by default the last one this script may run on), so
# that no run is moved to another core midway, away from its warm caches;
# PIN_CPU= (empty) leaves them free.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${ROUNDS:-5}
limit=${TIME_LIMIT:-60}
instructions=${INSTRUCTIONS:-1}
scale=${SCALE:-1}
pin=${PIN_CPU-$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')}
all=(passthrough dropped long-lines expansion large-body many-macros deep-nesting
  random-names colliding-names)
IFS=, read -r -a workloads <<<"${WORKLOADS:-$(IFS=,; echo "${all[*]}")}"
for workload in "${workloads[@]}"; do
  [[ " ${all[*]} " == *" $workload "* ]] || { echo "bench: no workload $workload (${all[*]})" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/linemac-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

need() {  # need COMMAND PACKAGE
  command -v "$1" >/dev/null && return
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    apt-get install -y -qq "$2" >/dev/null 2>&1 || { apt-get update -qq && apt-get install -y -qq "$2" >/dev/null; }
  fi
  command -v "$1" >/dev/null || { echo "bench: $1 (package $2) is needed" >&2; exit 1; }
}
need /usr/bin/time time
need strace strace
[ "$instructions" = 0 ] || need valgrind valgrind

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
# LINEMAC measures another build of linemac (an older one, say) instead.
linemac=${LINEMAC:-$PWD/build/bench/linemac}
check=${LINEMAC_CHECK:-$PWD/build/bench/linemac-check}
floor=$PWD/build/bench/bench/floor

echo "generating workloads in $work"
generated=()
for workload in "${workloads[@]}"; do
  case $workload in *-names) ;; *) generated+=("$workload") ;; esac
done
[ ${#generated[@]} -eq 0 ] || python3 bench/generate.py --scale="$scale" "$work" "${generated[@]}"
# Names built to collide under an unkeyed hash, and random ones as long
# (a birthday search of about a minute and a half), at full size only.
if [[ " ${workloads[*]} " == *-names* ]]; then
  build/bench/bench/collide "$work/colliding-names.linemac" "$work/random-names.linemac" 2>/dev/null
fi

# The floor's trace of each workload: linemac's reads of the input and writes
# of the output, in order; and linemac's output, the reference for the peers.
for workload in "${workloads[@]}"; do
  strace -o "$work/strace" -e trace=openat,read,write -s 0 \
    "$linemac" "$work/$workload.linemac" "$work/out.trace" >/dev/null
  python3 bench/trace.py "$work/strace" "$work/$workload.linemac" "$work/out.trace" \
    >"$work/$workload.trace"
  tr -d '\r' <"$work/out.trace" >"$work/$workload.reference"
done
rm -f "$work/strace" "$work/out.trace"

peers=()
for peer in m4 gpp; do
  if command -v "$peer" >/dev/null; then peers+=("$peer"); else echo "bench: $peer is not installed, skipped"; fi
done

command_for() {  # command_for TOOL WORKLOAD OUT
  local input=$work/$2.$1 options=""
  [ -f "$input.options" ] && options=$(cat "$input.options")
  case $1 in
    linemac) echo "exec $linemac $work/$2.linemac $3" ;;
    floor) echo "exec $floor $work/$2.trace $work/$2.linemac $3" ;;
    m4) echo "exec m4 -P $options $input > $3" ;;
    gpp) echo "exec gpp $options $input -o $3" ;;
  esac
}

# One line a run: workload tool round wall user sys peak_kb status same
results=$work/results
: >"$results"
declare -A gone  # tool.workload pairs that timed out: not run again
for round in $(seq "$rounds"); do
  printf 'round %s of %s\n' "$round" "$rounds"
  for workload in "${workloads[@]}"; do
    tools=(linemac floor)
    [ -f "$work/$workload.m4" ] && tools+=("${peers[@]}")
    count=${#tools[@]}
    for ((i = 0; i < count; i++)); do
      tool=${tools[$(((i + round) % count))]}
      [ -z "${gone[$tool.$workload]:-}" ] || continue
      out=$work/out.$tool
      pinned=()
      [ -z "$pin" ] || pinned=(taskset -c "$pin")
      read -r wall user sys peak status < <(python3 bench/measure.py "$limit" \
        "${pinned[@]}" sh -c "$(command_for "$tool" "$workload" "$out")")
      case $status in
        0) state=ok ;;
        124) state=timeout; gone[$tool.$workload]=1 ;;
        *) state=failed ;;
      esac
      same=-
      case $tool in
        linemac) cmp -s <(tr -d '\r' <"$out") "$work/$workload.reference" && same=same || same=differ ;;
        m4 | gpp) cmp -s "$out" "$work/$workload.reference" && same=same || same=differ ;;
      esac
      echo "$workload $tool $round $wall $user $sys $peak $state $same" >>"$results"
      rm -f "$out"
    done
  done
done

# Instructions (callgrind) of linemac, linemac-check and the floor on each
# workload: user-space instructions, which move far less between runs than
# wall times do.
counts=$work/instructions
: >"$counts"
if [ "$instructions" != 0 ]; then
  echo "counting instructions with callgrind"
  for workload in "${workloads[@]}"; do
    for tool in linemac linemac-check floor; do
      case $tool in
        linemac) cmd=("$linemac" "$work/$workload.linemac" "$work/out.callgrind") ;;
        linemac-check) cmd=("$check" "$work/$workload.linemac") ;;
        floor) cmd=("$floor" "$work/$workload.trace" "$work/$workload.linemac" "$work/out.callgrind") ;;
      esac
      valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "${cmd[@]}" \
        >/dev/null 2>"$work/callgrind.log" || true
      ir=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.log")
      echo "$workload $tool ${ir:-0}" >>"$counts"
    done
  done
  rm -f "$work/out.callgrind" "$work/callgrind.out"
fi

# Startup: many runs on a one-line input, each writing its output to a file,
# 200 runs of each tool in each round, the tools in turn. With hyperfine,
# every run is timed on its own, without a shell; without it, a round's 200
# runs together from this shell, less exactly.
printf 'x\n' >"$work/tiny.linemac"
printf 'x\n' >"$work/tiny.m4"
cp "$work/tiny.linemac" "$work/tiny.cat"
startup=$work/startup
: >"$startup"
starters=(linemac)
for tool in m4 cat; do command -v "$tool" >/dev/null && starters+=("$tool"); done
for round in $(seq "$rounds"); do
  for tool in "${starters[@]}"; do
    case $tool in
      linemac) cmd="$linemac $work/tiny.linemac $work/tiny.out" ;;
      m4) cmd="m4 -P $work/tiny.m4" ;;
      cat) cmd="cat $work/tiny.cat" ;;
    esac
    if command -v hyperfine >/dev/null; then
      hyperfine -N --warmup 10 --runs 200 --output="$work/tiny.stdout" \
        --export-json "$work/startup.json" "$cmd" >/dev/null 2>&1
      python3 -c 'import json, sys
for seconds in json.load(open(sys.argv[3]))["results"][0]["times"]:
    print(sys.argv[1], sys.argv[2], round(seconds * 1e9))' "$tool" "$round" "$work/startup.json" >>"$startup"
    else
      start=$(date +%s%N)
      for _ in $(seq 200); do $cmd >"$work/tiny.stdout"; done
      echo "$tool $round $((($(date +%s%N) - start) / 200))" >>"$startup"
    fi
  done
done

# Memory a macro takes beyond its text, at each count from 10k to 2M.
python3 bench/macro_bytes.py "$linemac" >"$work/memory"

if [ -n "$pin" ]; then cores="each run on core $pin"; else cores="$(nproc) cores"; fi
python3 bench/report.py "$work" "$rounds" "$cores" "${workloads[@]}"
[ "$instructions" = 0 ] || python3 bench/scaling.py "$linemac" "$check" "$work"
echo
build/bench/bench/core_bench --benchmark_min_time=1
