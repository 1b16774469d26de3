#!/usr/bin/env python3
"""Prints the benchmark's table from the files bench/run.sh leaves in WORK:
report.py WORK ROUNDS CORES WORKLOAD..."""

import os
import statistics
import sys

# Goals for linemac / floor, per workload (wall time, median of the rounds).
FLOOR_GOALS = {
    "passthrough": 1.05, "long-lines": 1.05, "dropped": 1.10, "large-body": 1.05,
    "expansion": 1.10, "many-macros": 1.8, "random-names": 1.5,
}
# Instructions a use of the expansion workload.
USE_GOAL_INSTRUCTIONS = 400
# The text each macro of the memory workload holds: its name and body line.
MACRO_TEXT_BYTES = len("m0000000") + len("body 0000000")
MACRO_GOAL_BYTES = 40
CHECK_GOAL = 1.5
# The workloads whose instructions are counted a byte of input.
BYTE_WORKLOADS = ("passthrough", "long-lines", "dropped")


def read_rows(path):
    with open(path) as lines:
        return [line.split() for line in lines if line.strip()]


def spread(values):
    return f"{min(values):.2f}-{max(values):.2f}"


def main():
    work, rounds, cores, workloads = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
    runs = {}  # (workload, tool) -> list of (round, wall, cpu, peak_mb, state, same)
    for workload, tool, rnd, wall, user, system, peak, state, same in read_rows(f"{work}/results"):
        runs.setdefault((workload, tool), []).append(
            (int(rnd), float(wall), float(user) + float(system), int(peak) / 1024, state, same))

    print(f"\n{'workload':<16}{'tool':<9}{'wall_s':>8}{'user+sys':>10}{'MB/s':>8}{'peak_MB':>9}  output")
    for workload in workloads:
        size = os.path.getsize(f"{work}/{workload}.linemac")
        for (w, tool), rows in runs.items():
            if w != workload:
                continue
            wall = statistics.median(r[1] for r in rows)
            cpu = statistics.median(r[2] for r in rows)
            peak = statistics.median(r[3] for r in rows)
            states = {r[4] for r in rows}
            state = "ok" if states == {"ok"} else ",".join(sorted(states - {"ok"}))
            same = {r[5] for r in rows}
            shown = state if state != "ok" else ("-" if same == {"-"} else "/".join(sorted(same)))
            print(f"{workload:<16}{tool:<9}{wall:>8.3f}{cpu:>10.3f}{size / 1e6 / wall if wall else 0:>8.0f}"
                  f"{peak:>9.1f}  {shown}")

    def per_round(workload, tool, against):
        mine = {r[0]: r[1] for r in runs.get((workload, tool), []) if r[4] == "ok"}
        theirs = {r[0]: r[1] for r in runs.get((workload, against), []) if r[4] == "ok"}
        return [mine[k] / theirs[k] for k in sorted(mine) if k in theirs and theirs[k] > 0]

    counts = {}
    if os.path.exists(f"{work}/instructions"):
        for workload, tool, count in read_rows(f"{work}/instructions"):
            counts[(workload, tool)] = int(count)
    # Uses in the workloads of uses; the others are counted a byte of input.
    uses = {}
    if os.path.exists(f"{work}/units"):
        uses = {workload: int(count) for workload, count in read_rows(f"{work}/units")}

    def per_unit(workload):
        """linemac's and the floor's instructions a use or a byte, as text."""
        lm, fl = counts.get((workload, "linemac")), counts.get((workload, "floor"))
        if not lm or workload not in uses and workload not in BYTE_WORKLOADS:
            return ""
        unit, units = ("a use", uses[workload]) if workload in uses else (
            "a byte", os.path.getsize(f"{work}/{workload}.linemac"))
        return f"; {lm / units:,.2f} instructions {unit} (floor {(fl or 0) / units:,.2f})"

    print(f"\ngoals: per-round ratios of wall times, median and spread over {rounds} rounds, {cores}")
    for workload, goal in FLOOR_GOALS.items():
        ratios = per_round(workload, "linemac", "floor")
        if not ratios:
            continue
        median = statistics.median(ratios)
        verdict = "met" if median <= goal else f"missed by {(median / goal - 1) * 100:.0f}%"
        print(f"  {workload:<16} linemac / floor {median:5.2f} ({spread(ratios)})  goal <= {goal}: {verdict}"
              f"{per_unit(workload)}")
    expansion = counts.get(("expansion", "linemac"))
    if expansion and "expansion" in uses:
        per_use = expansion / uses["expansion"]
        verdict = "met" if per_use <= USE_GOAL_INSTRUCTIONS else "missed"
        print(f"  expansion        {per_use:,.0f} instructions a use  goal <= {USE_GOAL_INSTRUCTIONS}: {verdict}")
    nesting = per_round("deep-nesting", "linemac", "m4")
    if nesting:
        faster = sum(r < 1 for r in nesting)
        peaks = {tool: statistics.median(r[3] for r in runs[("deep-nesting", tool)])
                 for tool in ("linemac", "m4")}
        print(f"  deep-nesting     linemac / m4 {statistics.median(nesting):5.2f} ({spread(nesting)}),"
              f" faster in {faster} of {len(nesting)} rounds; peak {peaks['linemac']:.1f} MB"
              f" against m4's {peaks['m4']:.1f} MB")
    collide = [a / b for a, b in zip(per_round("colliding-names", "linemac", "floor"),
                                     per_round("random-names", "linemac", "floor"))]
    if collide:
        print(f"  colliding-names  / random-names {statistics.median(collide):5.2f}  goal <= 2")
    for peer in ("m4", "gpp"):
        for workload in workloads:
            ratios = per_round(workload, peer, "linemac")
            if ratios:
                print(f"  {workload:<16} {peer} / linemac {statistics.median(ratios):5.2f} ({spread(ratios)})")

    if counts:
        print("\ninstructions (callgrind, user space)")
        print(f"  {'workload':<16}{'linemac':>15}{'linemac-check':>15}{'check/linemac':>14}{'floor':>13}")
        for workload in workloads:
            lm, ch, fl = (counts.get((workload, tool), 0) for tool in ("linemac", "linemac-check", "floor"))
            ratio = ch / lm if lm else 0
            mark = "" if ratio <= CHECK_GOAL else f"  (goal <= {CHECK_GOAL})"
            print(f"  {workload:<16}{lm:>15,}{ch:>15,}{ratio:>14.2f}{fl:>13,}{mark}")

    startup = {}
    for tool, _, nanoseconds in read_rows(f"{work}/startup"):
        startup.setdefault(tool, []).append(int(nanoseconds) / 1e6)
    print("\nstartup, a one-line input, median of the runs: " + ", ".join(
        f"{tool} {statistics.median(times):.2f} ms" for tool, times in startup.items()))

    memory = [(int(count), float(per_macro)) for count, _, per_macro in read_rows(f"{work}/memory")[1:]]
    if memory:
        worst = max(per_macro for _, per_macro in memory)
        verdict = "met" if worst <= MACRO_GOAL_BYTES else "missed"
        print(f"memory: B a macro beyond its {MACRO_TEXT_BYTES} bytes of text, goal <= {MACRO_GOAL_BYTES} at"
              f" every count: {verdict}")
        print("  " + ", ".join(f"{count:,}: {per_macro:.1f}" for count, per_macro in memory))

if __name__ == "__main__":
    main()
