#!/usr/bin/env python3
"""Prints what a macro costs in memory: for each count N, the anonymous
memory linemac holds once it has read N macros with one short body line each
(as the many-macros workload defines them), less what it holds having read
none and less the macros' text (each name and its body line), divided by N.
Usage: macro_bytes.py LINEMAC [N...] (by default the counts from 10k to 2M
where the table's growth falls in different places).

The input comes through a pipe, which is left open once the macros are in
it: linemac then waits for more with all of them defined, its tables at
their largest, and its memory is read there (/proc/PID/smaps_rollup). Its
peak resident set would count the pages of code each run maps as well,
which move with where the libraries land (up to 190 KB from run to run) and
with the build (80 KB): up to 19 B a macro at 10k. Each figure is the least
of three runs."""

import fcntl
import os
import struct
import subprocess
import sys
import tempfile
import termios
import time

COUNTS = [10_000, 100_000, 500_000, 786_432, 790_000, 1_000_000, 1_500_000, 2_000_000]
RUNS = 3


def macros_text(count):
    """The input of N macros `m0000000`... of one body line each, and the
    size of their text: the names and the body lines, without their LFs."""
    lines, text = [], 0
    for i in range(count):
        name, line = f"m{i:07d}", f"body {i:07d}"
        text += len(name) + len(line)
        lines.append(f"#macro {name}\n{line}\n#endmacro\n")
    return "".join(lines).encode(), text


def waiting_for_input(pid, pipe):
    """Whether linemac has taken every byte from the pipe and sleeps, which
    it does only in the read that waits for more."""
    pending = struct.unpack("i", fcntl.ioctl(pipe, termios.FIONREAD, b"\0\0\0\0"))[0]
    with open(f"/proc/{pid}/stat") as stat:
        state = stat.read().rsplit(")", 1)[1].split()[0]
    return pending == 0 and state == "S"


def anonymous_kb(linemac, data, work):
    """The least anonymous memory of RUNS runs of linemac once it has read
    `data` and waits for more, in KB."""
    fifo = os.path.join(work, "input")
    figures = []
    for _ in range(RUNS):
        os.mkfifo(fifo)
        # The output goes beside the input, not to `fout` in the working folder.
        run = subprocess.Popen([linemac, fifo, fifo + ".out"], stdout=subprocess.DEVNULL)
        with open(fifo, "wb") as pipe:
            pipe.write(data)
            pipe.flush()
            while not waiting_for_input(run.pid, pipe):
                time.sleep(0.001)
            with open(f"/proc/{run.pid}/smaps_rollup") as rollup:
                anonymous = next(int(line.split()[1]) for line in rollup
                                 if line.startswith("Anonymous:"))
        if run.wait() != 0:
            sys.exit(f"{linemac} failed on {len(data)} bytes of macros")
        figures.append(anonymous)
        os.remove(fifo)
    return min(figures)


def main():
    linemac = sys.argv[1]
    counts = [int(n) for n in sys.argv[2:]] or COUNTS
    with tempfile.TemporaryDirectory(prefix="macro-bytes-") as work:
        base = anonymous_kb(linemac, b"", work)
        print(f"{'macros':>10} {'anon KB':>10} {'bytes a macro':>14}")
        for count in counts:
            data, text = macros_text(count)
            held = anonymous_kb(linemac, data, work)
            print(f"{count:>10} {held:>10} {((held - base) * 1024 - text) / count:>14.1f}")


if __name__ == "__main__":
    sys.exit(main())
