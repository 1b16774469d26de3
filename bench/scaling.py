#!/usr/bin/env python3
"""How linemac's work grows with each size of its input: the instructions
(callgrind) per unit at one size and at eight times it, for macros, nesting
depth, body length, uses and line length, for linemac and linemac-check,
each beyond what a run on an empty input takes (the start-up). A ratio near
1 is linear; well above it, superlinear.

Usage: scaling.py LINEMAC LINEMAC-CHECK WORK_DIR"""

import os
import re
import subprocess
import sys

SIZES = {  # unit: (small size, a generator of the input for n units)
    "macros": (10_000, lambda n: "".join(f"#macro m{i}\nbody {i}\n#endmacro\n" for i in range(n)) +
               "".join(f"#usemacro m{i}\n" for i in range(n))),
    "depth": (1_000, lambda n: "".join(f"#macro n{i}\n#usemacro n{i + 1} \\0\n#endmacro\n" for i in range(n)) +
              f"#macro n{n}\nbottom \\0\n#endmacro\n#usemacro n0 x\n"),
    "body lines": (1_000, lambda n: "#macro big\n" + "".join(f"line {i} \\0\n" for i in range(n)) +
                   "#endmacro\n" + "#usemacro big x\n" * 10),
    "uses": (10_000, lambda n: "#macro m\nfirst \\0\nsecond \\1\n#endmacro\n" +
             "".join(f"#usemacro m a{i},b{i}\n" for i in range(n))),
    "line bytes": (100_000, lambda n: "#macro w\n(\\0)\n#endmacro\n#usemacro w " + "x" * n + "\n"),
}
FACTOR = 8


def instructions(work, command):
    out = os.path.join(work, "callgrind.out")
    log = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", *command],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    os.remove(out)
    return int(re.search(r"Collected : (\d+)", log).group(1))


def main():
    linemac, check, work = sys.argv[1:4]
    print(f"\nscaling: instructions per unit at n and at {FACTOR}n (ratio near 1: linear)")
    print(f"  {'unit':<12}{'n':>9}{'linemac':>12}{f'at {FACTOR}n':>12}{'ratio':>7}"
          f"{'check':>12}{f'at {FACTOR}n':>12}{'ratio':>7}")
    path = os.path.join(work, "scaling.linemac")
    output = os.path.join(work, "scaling.out")

    def run(text):
        with open(path, "w") as out:
            out.write(text)
        return instructions(work, [linemac, path, output]), instructions(work, [check, path])

    start = run("")
    for unit, (n, make) in SIZES.items():
        per_unit = {}
        for size in (n, FACTOR * n):
            counts = run(make(size))
            per_unit[size] = tuple((count - base) / size for count, base in zip(counts, start))
        small, large = per_unit[n], per_unit[FACTOR * n]
        print(f"  {unit:<12}{n:>9,}{small[0]:>12.0f}{large[0]:>12.0f}{large[0] / small[0]:>7.2f}"
              f"{small[1]:>12.0f}{large[1]:>12.0f}{large[1] / small[1]:>7.2f}")


if __name__ == "__main__":
    main()
