#!/usr/bin/env python3
"""Runs one command under GNU time and timeout(1) and prints its wall
seconds, user and system seconds, peak memory in KB and exit status (124
when it passed the limit): measure.py LIMIT_SECONDS COMMAND...

The wall time is the monotonic clock around the whole run, to the
nanosecond: GNU time's own %e counts in 10 ms steps. User and system time
and the peak resident set are GNU time's %U, %S and %M; a process forked
from Python would start with Python's resident set as its peak."""

import subprocess
import sys
import tempfile
import time


def main():
    limit, command = sys.argv[1], sys.argv[2:]
    with tempfile.NamedTemporaryFile("r", prefix="measure-") as figures:
        start = time.monotonic_ns()
        status = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", figures.name,
                                 "timeout", limit, *command], stderr=subprocess.DEVNULL).returncode
        wall = time.monotonic_ns() - start
        # The last line: GNU time puts a note on a failed command before it.
        user, system, peak = figures.read().split("\n")[-2].split()
    print(f"{wall / 1e9:.6f} {user} {system} {peak} {status}")


if __name__ == "__main__":
    sys.exit(main())
