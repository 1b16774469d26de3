#!/usr/bin/env python3
"""Prints what a macro costs in memory: for each count N, linemac's peak
resident set on an input of N macros with one short body line each (as the
many-macros workload defines them), less its peak on an input of none and
less the macros' text (each name and its body line), divided by N. Usage:
macro_bytes.py LINEMAC [N...] (by default the counts from 10k to 2M where
the table's growth falls in different places). Each figure is the least of
seven runs, since the peak can only be raised by what else the system does."""

import os
import subprocess
import sys
import tempfile

COUNTS = [10_000, 100_000, 500_000, 786_432, 790_000, 1_000_000, 1_500_000, 2_000_000]
RUNS = 7


def write_input(path, count):
    """N macros `m0000000`... of one body line each; returns the size of
    their text: the names and the body lines, without their LFs."""
    text = 0
    with open(path, "w", newline="\n") as out:
        for i in range(count):
            name, line = f"m{i:07d}", f"body {i:07d}"
            text += len(name) + len(line)
            out.write(f"#macro {name}\n{line}\n#endmacro\n")
    return text


def peak_kb(linemac, path):
    """The least peak resident set of RUNS runs of linemac on `path`, in KB."""
    peaks = []
    for _ in range(RUNS):
        with tempfile.NamedTemporaryFile("r", prefix="macro-bytes-") as figures:
            # The output goes beside the input, not to `fout` in the working folder.
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", figures.name, linemac, path,
                            path + ".out"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            peaks.append(int(figures.read().split()[-1]))
    return min(peaks)


def main():
    linemac = sys.argv[1]
    counts = [int(n) for n in sys.argv[2:]] or COUNTS
    with tempfile.TemporaryDirectory(prefix="macro-bytes-") as work:
        empty = os.path.join(work, "empty")
        write_input(empty, 0)
        base = peak_kb(linemac, empty)
        print(f"{'macros':>10} {'peak KB':>10} {'bytes a macro':>14}")
        for count in counts:
            path = os.path.join(work, "macros")
            text = write_input(path, count)
            peak = peak_kb(linemac, path)
            print(f"{count:>10} {peak:>10} {((peak - base) * 1024 - text) / count:>14.1f}")
            os.remove(path)


if __name__ == "__main__":
    sys.exit(main())
